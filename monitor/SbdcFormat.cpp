#include "monitor/SbdcFormat.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "definitions/ValueEntry.h"
#include "platform/Csv.h"

namespace sbdc {

std::string Format(const char* format, ...) {
    char buffer[512];
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    if (n < 0) return {};
    if (size_t(n) < sizeof buffer) return std::string(buffer, size_t(n));
    std::string text(size_t(n) + 1, '\0');
    va_start(args, format);
    std::vsnprintf(text.data(), text.size(), format, args);
    va_end(args);
    text.resize(size_t(n));
    return text;
}

READ_VALUE READ_VALUE::FromWord(long word) {
    READ_VALUE v;
    v.block = false;
    v.bytes[0] = uint8_t(word & 0xFF);
    v.bytes[1] = uint8_t((word >> 8) & 0xFF);
    v.length = 2;
    return v;
}

READ_VALUE READ_VALUE::FromBlock(const uint8_t* data, long length) {
    READ_VALUE v;
    v.block = true;
    if (length < 0) length = 0;
    if (length > SBDC_BLOCK_BUFFER) length = SBDC_BLOCK_BUFFER;
    if (data != nullptr && length > 0) std::memcpy(v.bytes, data, size_t(length));
    v.length = int(length);
    return v;
}

std::string HexBytes(const uint8_t* bytes, int length, bool lastFirst) {
    std::string text;
    text.reserve(size_t(length) * 2);
    static const char kDigits[] = "0123456789ABCDEF";
    for (int i = 0; i < length; ++i) {
        uint8_t b = bytes[lastFirst ? length - 1 - i : i];
        text += kDigits[b >> 4];
        text += kDigits[b & 0x0F];
    }
    return text;
}

std::string TextBytes(const uint8_t* bytes, int length) { return EntryStringText(bytes, length, false); }

std::string BitText(const uint8_t* bytes, int length) {
    std::string text;
    for (int i = 0; i < length; ++i) {
        for (int bit = 7; bit >= 0; --bit) {
            text += (bytes[i] >> bit) & 1 ? '1' : '0';
            if (bit % 4 == 0) text += ' ';
        }
    }
    return text;
}

std::string BitTextWord(uint16_t word) {
    std::string text;
    for (int bit = 15; bit >= 0; --bit) {
        text += (word >> bit) & 1 ? '1' : '0';
        if (bit % 4 == 0) text += ' ';
    }
    return text;
}

std::string DecBlock(const uint8_t* bytes, int length, bool asSigned) {
    // The bytes, last first, as one hexadecimal number read into 32 bits: more gives the largest value.
    uint32_t value = 0;
    bool beyond = false;
    for (int i = length - 1; i >= 0; --i) {
        if (i >= 4) {
            beyond = beyond || bytes[i] != 0;
            continue;
        }
        value |= uint32_t(bytes[i]) << (8 * i);
    }
    if (beyond) value = 0xFFFFFFFFu;
    if (!asSigned) return Format("%u", value);
    int32_t s;
    if (length == 1)
        s = int8_t(value & 0xFF);
    else if (length == 2)
        s = int16_t(value & 0xFFFF);
    else
        s = int32_t(value);
    return Format("%d", s);
}

namespace {

std::string Temperature(uint32_t value) { return Format("%3.1f", double(value) / 10.0 - 273.0); }

// The year counts on above bit 9 over the whole value, so a field of three or four bytes keeps its
// high bits.
std::string Date(uint32_t value, int baseYear) {
    return Format("%04d/%02d/%02d", int(value >> 9) + baseYear, int((value >> 5) & 0x0F), int(value & 0x1F));
}

// Type 6 commands that show hex bytes instead of text, by code and destination.
bool TextAsHex(int code, std::string_view destination) {
    const bool tamber = destination == "Tamber";
    switch (code) {
        case 0x23:
            return true;
        case 0x2F:
            return !tamber;
        case 0x30:
        case 0x31:
        case 0x32:
        case 0x33:
        case 0x37:
            return tamber;
        default:
            return false;
    }
}

uint32_t LittleEndian(const uint8_t* bytes, int size) {
    uint32_t value = 0;
    for (int i = 0; i < size && i < 4; ++i) value |= uint32_t(bytes[i]) << (8 * i);
    return value;
}

}  // namespace

FORMATTED FormatCommandValue(const ST_SBDC_CMD_INFO& cmd, const READ_VALUE& value, bool bitRegisterTurn,
                             std::string_view destination) {
    FORMATTED out;
    const uint16_t word = value.Word();
    if (bitRegisterTurn && value.block) {
        uint32_t v = LittleEndian(value.bytes, 4);
        out.text = Format("%08x", v);
        out.hasRaw = true;
        out.raw = int(v);
        return out;
    }
    switch (cmd.dispType) {
        case 0:
        case 1:
        case 2:
        case 3:
        case 4:
        case 5:
        case 7:
        case 9:
            if (!value.block) {
                out.hasRaw = true;
                out.raw = word;
            }
            break;
        default:
            break;
    }
    if (std::strcmp(cmd.name, "ManufacturerAccess2") == 0) {
        out.text = HexBytes(value.bytes, value.length, true);
        return out;
    }
    switch (cmd.dispType) {
        case DISP_BASE_HEX:
            out.text = Format("%04x", word);
            break;
        case DISP_BASE_DEC:
            out.text = Format("%d", int(word));
            break;
        case DISP_BASE_SDEC:
            out.text = Format("%d", int(int16_t(word)));
            break;
        case DISP_BASE_TEMP:
            out.text = Temperature(word);
            break;
        case DISP_BASE_DATE:
            out.text = Date(word, 1980);
            break;
        case DISP_BASE_DATE_PLUS:
            out.text = Date(word, 2000);
            break;
        case DISP_BASE_TEXT:
            out.isText = !TextAsHex(cmd.code, destination);
            out.text = out.isText ? TextBytes(value.bytes, value.length)
                                  : HexBytes(value.bytes, value.length, false);
            break;
        case DISP_BASE_BYTES:
            out.text = HexBytes(value.bytes, value.length, false);
            break;
        case DISP_BASE_HEX_BLK:
            out.text = HexBytes(value.bytes, value.length, true);
            break;
        case DISP_BASE_DEC_BLK:
            out.text = DecBlock(value.bytes, value.length, false);
            break;
        case DISP_BASE_SDEC_BLK:
            out.text = DecBlock(value.bytes, value.length, true);
            break;
        default:
            out.isText = IsBlockProtocol(cmd.protocol);
            out.text = out.isText ? TextBytes(value.bytes, value.length) : Format("%04X", word);
            break;
    }
    return out;
}

std::string FormatField(const ST_SBDC_FIELD_INFO& field, const uint8_t* bytes, int available) {
    if (field.size < 1 || available < 1) return "-";
    uint8_t own[SBDC_BLOCK_BUFFER] = {};
    const int size = field.size < SBDC_BLOCK_BUFFER ? field.size : SBDC_BLOCK_BUFFER;
    std::memcpy(own, bytes, size_t(available < size ? available : size));
    const uint32_t value = LittleEndian(own, size);
    switch (field.type) {
        case DISP_BASE_HEX:
            switch (size) {
                case 2:
                    return Format("%02X", value);
                case 4:
                    return Format("%04X", value);
                default:
                    return Format("%X", value);
            }
        case DISP_BASE_DEC:
            return Format("%u", value);
        case DISP_BASE_SDEC:
            if (size == 1) return Format("%d", int(int8_t(value)));
            if (size == 2) return Format("%d", int(int16_t(value)));
            return Format("%d", int32_t(value));
        case DISP_BASE_TEMP:
            return Temperature(value);
        case DISP_BASE_DATE:
            return Date(value, 1980);
        case DISP_BASE_DATE_PLUS:
            return Date(value, 2000);
        case DISP_BASE_TEXT:
            return TextBytes(own, size);
        case DISP_BASE_BYTES: {
            std::string text;
            for (int i = 0; i < size; ++i) text += Format("%02d", own[i]);
            return text;
        }
        default:
            return Format("%u", value);
    }
}

void FormatFields(const ST_SBDC_CMD_INFO& cmd, const READ_VALUE* value, std::string* texts) {
    int offset = 0;
    const int n = cmd.nFields < 0 ? 0 : (cmd.nFields > SBDC_FIELD_MAX ? SBDC_FIELD_MAX : cmd.nFields);
    for (int k = 0; k < n; ++k) {
        const ST_SBDC_FIELD_INFO& f = cmd.field[k];
        if (value == nullptr) {
            texts[k] = "Error";
        } else {
            const int available = offset < value->length ? value->length - offset : 0;
            texts[k] =
                FormatField(f, offset < SBDC_BLOCK_BUFFER ? value->bytes + offset : value->bytes, available);
        }
        if (f.size > 0) offset += f.size;
    }
}

std::string FormatExtensionValue(COM_TYPE protocol, DISP_BASE radix, const READ_VALUE& value,
                                 bool signedWord) {
    if (protocol == COM_TYPE_BLOCK) {
        switch (radix) {
            case DISP_BASE_HEX:
                return HexBytes(value.bytes, value.length, false);
            case DISP_BASE_DEC:
                return TextBytes(value.bytes, value.length);
            case DISP_BASE_BIT:
                return BitText(value.bytes, value.length);
            case DISP_BASE_HEX_BLK:
                return HexBytes(value.bytes, value.length, true);
            case DISP_BASE_DEC_BLK:
                return DecBlock(value.bytes, value.length, false);
            case DISP_BASE_SDEC_BLK:
                return DecBlock(value.bytes, value.length, true);
            default:
                return "!! Radix Error !!";
        }
    }
    const uint16_t word = value.Word();
    switch (radix) {
        case DISP_BASE_HEX:
            return Format("%04x", word);
        case DISP_BASE_DEC:
            return signedWord ? Format("%d", int(int16_t(word))) : Format("%d", int(word));
        case DISP_BASE_BIT:
            return BitTextWord(word);
        default:
            return "!! Radix Error !!";
    }
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string_view Trim(std::string_view s) {
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return s;
}

EXT_CMD ParseExtensionCmd(std::string_view cell) {
    EXT_CMD out;
    std::string_view text = Trim(cell);
    const size_t dash = text.find('-');
    if (dash != std::string_view::npos) {
        out.signedWord = true;
        if (dash == 0) text.remove_prefix(1);
        text = Trim(text.substr(0, text.find('-')));
    }
    if (text.empty() || text.size() > 2) return out;
    int code = 0;
    for (char c : text) {
        int d = HexDigit(c);
        if (d < 0) return out;
        code = code * 16 + d;
    }
    out.valid = true;
    out.code = code;
    return out;
}

COM_TYPE ParseProtocolText(std::string_view text) {
    if (text == "Word") return COM_TYPE_WORD;
    if (text == "Block") return COM_TYPE_BLOCK;
    return COM_TYPE_INVALID;
}

DISP_BASE ParseRadixText(std::string_view text) {
    if (text == "Hex") return DISP_BASE_HEX;
    if (text == "Dec/Char") return DISP_BASE_DEC;
    if (text == "Bit") return DISP_BASE_BIT;
    if (text == "Hex(Blk)") return DISP_BASE_HEX_BLK;
    if (text == "Dec(Blk)") return DISP_BASE_DEC_BLK;
    if (text == "SDec(Blk)") return DISP_BASE_SDEC_BLK;
    return DISP_BASE_INVALID;
}

const char* RadixName(int radix) {
    switch (radix) {
        case DISP_BASE_HEX:
            return "Hex";
        case DISP_BASE_DEC:
            return "Dec/Char";
        case DISP_BASE_BIT:
            return "Bit";
        case DISP_BASE_HEX_BLK:
            return "Hex(Blk)";
        case DISP_BASE_DEC_BLK:
            return "Dec(Blk)";
        case DISP_BASE_SDEC_BLK:
            return "SDec(Blk)";
        default:
            return "Unknown";
    }
}

std::string CsvCell(std::string_view text) { return platform::CsvField(text); }

void AppendCell(std::string& line, std::string_view text) { platform::AppendCsvField(line, text); }

void AppendTextCell(std::string& line, std::string_view text) {
    line += ",";
    line += platform::CsvTextField(text);
}

}  // namespace sbdc

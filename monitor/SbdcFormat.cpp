/*
 * Turns what the logger reads from the gauge into the texts of its grid cells and log rows. Word
 * and block reads are held as READ_VALUE. FormatCommandValue, FormatFields and
 * FormatExtensionValue render them, mostly through the shared ValueText with the logger's two
 * forms. The extension grid's command, protocol and radix cells are parsed here, and CSV cells are
 * appended for the log row. The functions keep no state between calls.
 */
#include "monitor/SbdcFormat.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "definitions/ValueEntry.h"
#include "definitions/ValueText.h"
#include "platform/Csv.h"

namespace sbdc {

// Formats into a 512-byte stack buffer first. When vsnprintf reports a longer result, it formats
// again into a string of n+1 chars and drops the terminator; va_start is called again because the
// first pass used up the list. An encoding error (negative n) gives an empty string.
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

// Stores the low byte first, e.g. 0x1234 becomes bytes {0x34, 0x12} with length 2.
READ_VALUE READ_VALUE::FromWord(long word) {
    READ_VALUE v;
    v.block = false;
    v.bytes[0] = uint8_t(word & 0xFF);
    v.bytes[1] = uint8_t((word >> 8) & 0xFF);
    v.length = 2;
    return v;
}

// The length is clamped to 0..SBDC_BLOCK_BUFFER so the copy cannot run past bytes; null data
// copies nothing.
READ_VALUE READ_VALUE::FromBlock(const uint8_t* data, long length) {
    READ_VALUE v;
    v.block = true;
    if (length < 0) length = 0;
    if (length > SBDC_BLOCK_BUFFER) length = SBDC_BLOCK_BUFFER;
    if (data != nullptr && length > 0) std::memcpy(v.bytes, data, size_t(length));
    v.length = int(length);
    return v;
}

namespace {

// The logger's forms: a command's value (numbers, temperatures and dates of its word, "%3.1f" degrees) and
// a command's field (numbers of the field's bytes).
constexpr uint32_t kLoggerTypes = ValueTypes(
    {DISP_BASE_HEX, DISP_BASE_DEC, DISP_BASE_SDEC, DISP_BASE_TEMP, DISP_BASE_DATE, DISP_BASE_DATE_PLUS,
     DISP_BASE_TEXT, DISP_BASE_BYTES, DISP_BASE_HEX_BLK, DISP_BASE_DEC_BLK, DISP_BASE_SDEC_BLK});
// Command values use lower-case word hex. Fields use field-sized hex digits, binary decimals and
// unsigned text for other types.
constexpr VALUE_FORM kCommandForm{.types = kLoggerTypes, .hex = HexText::WordLower, .word = true};
constexpr VALUE_FORM kFieldForm{
    .types = ValueTypes({DISP_BASE_HEX, DISP_BASE_DEC, DISP_BASE_SDEC, DISP_BASE_TEMP, DISP_BASE_DATE,
                         DISP_BASE_DATE_PLUS, DISP_BASE_TEXT, DISP_BASE_BYTES}),
    .hex = HexText::FieldDigits,
    .binaryDecimal = true,
    .other = OtherText::Unsigned};

// A negative length becomes an empty span.
std::string BlockText(int disp, const uint8_t* bytes, int length) {
    return ValueText(disp, {bytes, size_t(std::max(length, 0))}, length, kCommandForm);
}

}  // namespace

// lastFirst picks the block hex type (last byte first); otherwise the bytes type is used.
std::string HexBytes(const uint8_t* bytes, int length, bool lastFirst) {
    return BlockText(lastFirst ? DISP_BASE_HEX_BLK : DISP_BASE_BYTES, bytes, length);
}

std::string TextBytes(const uint8_t* bytes, int length) { return EntryStringText(bytes, length, false); }

// Each byte is written most significant bit first, with a space after each nibble, e.g. 0xA5 gives
// "1010 0101 " (note the trailing space).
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

// Same layout over 16 bits, e.g. 0x8001 gives "1000 0000 0000 0001 ".
std::string BitTextWord(uint16_t word) {
    std::string text;
    for (int bit = 15; bit >= 0; --bit) {
        text += (word >> bit) & 1 ? '1' : '0';
        if (bit % 4 == 0) text += ' ';
    }
    return text;
}

std::string DecBlock(const uint8_t* bytes, int length, bool asSigned) {
    return BlockText(asSigned ? DISP_BASE_SDEC_BLK : DISP_BASE_DEC_BLK, bytes, length);
}

namespace {

// Type 6 commands that show hex bytes instead of text, by code and destination.
bool TextAsHex(int code, std::string_view destination) {
    // 0x23 is always hex; 0x2F is hex everywhere but Tamber; 0x30 to 0x33 and 0x37 are hex only on
    // Tamber.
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

}  // namespace

// On a bit-register turn a block read shows its first four bytes as a little-endian 32-bit value,
// e.g. bytes 01 02 03 04 give "04030201" and the same raw number, and formatting stops there.
FORMATTED FormatCommandValue(const ST_SBDC_CMD_INFO& cmd, const READ_VALUE& value, bool bitRegisterTurn,
                             std::string_view destination) {
    FORMATTED out;
    const uint16_t word = value.Word();
    if (bitRegisterTurn && value.block) {
        const uint32_t v = uint32_t(value.bytes[0]) | uint32_t(value.bytes[1]) << 8 |
                           uint32_t(value.bytes[2]) << 16 | uint32_t(value.bytes[3]) << 24;
        out.text = Format("%08x", v);
        out.hasRaw = true;
        out.raw = int(v);
        return out;
    }
    // The raw value a word read keeps.
    constexpr uint32_t kWordTypes =
        ValueTypes({DISP_BASE_HEX, DISP_BASE_DEC, DISP_BASE_SDEC, DISP_BASE_TEMP, DISP_BASE_DATE,
                    DISP_BASE_DATE_PLUS, DISP_BASE_NONE, DISP_BASE_BIT});
    // Only word reads whose display type is one of the word types keep the raw value.
    if (!value.block && ValueFormShows({.types = kWordTypes}, cmd.dispType)) {
        out.hasRaw = true;
        out.raw = word;
    }
    // Matched by name before the display type is looked at, so this command always shows block
    // hex; the raw value set above still stands.
    if (std::strcmp(cmd.name, "ManufacturerAccess2") == 0) {
        out.text = HexBytes(value.bytes, value.length, true);
        return out;
    }
    // Text that the destination shows as hex bytes reads as the bytes type.
    const bool hexText = cmd.dispType == DISP_BASE_TEXT && TextAsHex(cmd.code, destination);
    const int type = hexText ? int(DISP_BASE_BYTES) : cmd.dispType;
    VALUE_FORM form = kCommandForm;
    // For types the command form does not show itself, the other text is chosen by protocol: block
    // protocols read as text, word protocols as an upper-case word. isText follows the same split.
    const bool own = ValueFormShows(form, type);
    form.other = IsBlockProtocol(cmd.protocol) ? OtherText::Text : OtherText::UpperWord;
    out.isText = own ? type == DISP_BASE_TEXT : IsBlockProtocol(cmd.protocol);
    out.text = ValueText(type, {value.bytes, size_t(value.length)}, value.length, form);
    return out;
}

// Returns "-" for a zero-size field or when no bytes are left. Bytes the read did not supply stay
// zero, e.g. a 4-byte field with 2 bytes available formats with its last two bytes zero.
std::string FormatField(const ST_SBDC_FIELD_INFO& field, const uint8_t* bytes, int available) {
    if (field.size < 1 || available < 1) return "-";
    uint8_t own[SBDC_BLOCK_BUFFER] = {};
    const int size = field.size < SBDC_BLOCK_BUFFER ? field.size : SBDC_BLOCK_BUFFER;
    std::memcpy(own, bytes, size_t(available < size ? available : size));
    return ValueText(field.type, own, size, kFieldForm);
}

// Fields sit back to back: each offset is the sum of the earlier positive sizes. nFields is
// clamped to 0..SBDC_FIELD_MAX, and texts must hold that many entries. A failed read (null value)
// gives "Error" for every field. An offset at or past the length gives "-".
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

// Block reads choose their text by radix; Dec/Char on a block shows the bytes as text. Any other
// protocol formats the word. signedWord turns 0xFFFF into "-1" instead of "65535". Radixes outside
// each list give the error text.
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

// Returns -1 for any char that is not a hex digit, which makes ParseExtensionCmd reject the cell.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Strips only spaces, tabs and CRs; a newline stays.
std::string_view Trim(std::string_view s) {
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return s;
}

// Any dash marks the command as signed. A leading dash is dropped, then only the text before the
// next dash is kept, so "-0d" and "0d-" both give signed 0x0D. Anything but one or two hex digits
// leaves valid false.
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

// Exact, case-sensitive match with the grid's protocol texts.
COM_TYPE ParseProtocolText(std::string_view text) {
    if (text == "Word") return COM_TYPE_WORD;
    if (text == "Block") return COM_TYPE_BLOCK;
    return COM_TYPE_INVALID;
}

// Exact, case-sensitive match with the grid's radix texts. RadixName below gives the same texts
// back.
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

// Adds the separating comma itself, then the field in the platform's text-cell form.
void AppendTextCell(std::string& line, std::string_view text) {
    line += ",";
    line += platform::CsvTextField(text);
}

}  // namespace sbdc

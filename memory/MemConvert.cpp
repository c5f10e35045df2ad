#include "memory/MemConvert.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

#include "memory/MemDoc.h"
#include "memory/MemQ23.h"

namespace {

constexpr uint32_t kMah = 14400;  // mA250ms per mAh

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string_view Trim(std::string_view t) {
    while (!t.empty() && IsBlank(t.front())) t.remove_prefix(1);
    while (!t.empty() && IsBlank(t.back())) t.remove_suffix(1);
    return t;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool IsMah(const ST_MEM_PARAM_INFO& p) { return std::string_view(p.unit) == "mA250ms"; }
bool IsKelvin(const ST_MEM_PARAM_INFO& p) { return std::string_view(p.unit) == "0.1K"; }

int ValueBytes(int size) { return size < 4 ? size : 4; }

// Signed reading of the value by size (one byte, two bytes, otherwise 32 bits).
int64_t SignedBySize(uint32_t v, int size) {
    if (size == 1) return int8_t(v & 0xFF);
    if (size == 2) return int16_t(v & 0xFFFF);
    return int32_t(v);
}

// A temperature in 0.1 K shown in degrees, truncating toward zero and kept to 16 bits. The difference is
// taken in 64 bits and divided as a signed 32-bit number, so a four-byte value near 0x80000000 cannot
// overflow and every other value shows as before.
uint32_t DegreesOf(uint32_t raw) {
    const int64_t difference = int64_t(raw) - 2730;
    return uint32_t(int32_t(uint32_t(difference)) / 10) & 0xFFFF;
}

std::string HexBytes(const uint8_t* bytes, int size, bool lastFirst) {
    std::string out;
    out.reserve(size_t(size) * 2);
    for (int i = 0; i < size; ++i) out += MemFormat("%02X", bytes[lastFirst ? size - 1 - i : i]);
    return out;
}

std::string DateText(uint32_t v, int disp) {
    const int base = disp == DISP_DATE_PLUS ? 2000 : 1980;
    return MemFormat("%04d/%02d/%02d", int(v >> 9) + base, int(v >> 5 & 0xF), int(v & 0x1F));
}

std::string StringText(const uint8_t* bytes, int size, bool plus) {
    std::string out;
    int i = 0;
    if (!plus) {
        while (i < size && bytes[i] != 0) out += char(bytes[i++]);
        return out;
    }
    // Pieces between 0x00 bytes, joined by a space, up to the first empty piece.
    bool first = true;
    while (i < size) {
        std::string piece;
        while (i < size && bytes[i] != 0) piece += char(bytes[i++]);
        if (piece.empty()) break;
        if (!first) out += ' ';
        out += piece;
        first = false;
        ++i;  // the separating 0x00
    }
    return out;
}

// Hex digits of text into size bytes, most significant digit first; false for other characters, no
// digits or more significant digits than the bytes hold.
bool HexStringToBytes(std::string_view text, int size, uint8_t* out) {
    text = Trim(text);
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) text.remove_prefix(2);
    if (text.empty()) return false;
    for (char c : text)
        if (HexDigit(c) < 0) return false;
    while (text.size() > 1 && text.front() == '0') text.remove_prefix(1);
    if (text.size() > size_t(size) * 2) return false;
    std::vector<uint8_t> bytes(size_t(size), 0);
    for (size_t k = 0; k < text.size(); ++k) {  // k-th digit from the right
        const int d = HexDigit(text[text.size() - 1 - k]);
        bytes[k / 2] = uint8_t(bytes[k / 2] | d << (4 * (k % 2)));
    }
    std::memcpy(out, bytes.data(), size_t(size));
    return true;
}

// Two hex digits per byte, in image order. whole: one pair for every byte; otherwise up to one pair per
// byte, and the bytes after the last pair keep their values (a half byte is refused, never guessed).
bool HexPairsToBytes(std::string_view text, int size, uint8_t* out, bool whole = true) {
    text = Trim(text);
    if (whole ? text.size() != size_t(size) * 2
              : text.empty() || text.size() % 2 != 0 || text.size() > size_t(size) * 2)
        return false;
    const int pairs = int(text.size() / 2);
    std::vector<uint8_t> bytes(out, out + size);
    for (int i = 0; i < pairs; ++i) {
        const int hi = HexDigit(text[size_t(2 * i)]);
        const int lo = HexDigit(text[size_t(2 * i + 1)]);
        if (hi < 0 || lo < 0) return false;
        bytes[size_t(i)] = uint8_t(hi << 4 | lo);
    }
    std::memcpy(out, bytes.data(), size_t(size));
    return true;
}

bool StoreString(std::string_view text, int size, bool plus, uint8_t* out) {
    if (text.size() > size_t(size)) return false;
    for (int i = 0; i < size; ++i) {
        uint8_t b = size_t(i) < text.size() ? uint8_t(text[size_t(i)]) : 0;
        if (plus && b == ' ') b = 0;
        out[i] = b;
    }
    return true;
}

// Leading integer of text (blanks, sign, digits); false without digits.
bool LeadingInt(std::string_view text, int64_t& value) {
    size_t i = 0;
    while (i < text.size() && IsBlank(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    if (i >= text.size() || !std::isdigit(static_cast<unsigned char>(text[i]))) return false;
    int64_t v = 0;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])) && v < 100000000)
        v = v * 10 + (text[i++] - '0');
    value = negative ? -v : v;
    return true;
}

bool InSignedRange(int64_t v, int size) {
    const int bits = 8 * ValueBytes(size);
    const int64_t lo = -(int64_t(1) << (bits - 1));
    const int64_t hi = (int64_t(1) << (bits - 1)) - 1;
    return v >= lo && v <= hi;
}

// A file value of size bytes: an unsigned parameter takes 0 to its maximum; a signed one also its negative
// range, since files hold signed values in Dec and their raw bits in Hex.
bool Representable(const MEM_NUMBER& n, int size, bool isSigned) {
    if (n.value < 0) return isSigned && InSignedRange(n.value, size);
    return uint64_t(n.value) <= MemMaxOf(size);
}

// Parameters whose file values never carry a sign.
bool UnsignedInFiles(const ST_MEM_PARAM_INFO& p, bool index) {
    if (index) return true;
    if (MemIsQ23(p)) return false;
    return p.disp == DISP_U_NUMBER || p.disp == DISP_HEX || p.disp == DISP_BINARY;
}

// Digits of the radix after an optional sign ("0x" before hex digits); fraction: one '.' may follow.
bool NumberShaped(std::string_view t, int base, bool fraction) {
    if (!t.empty() && (t.front() == '-' || t.front() == '+')) t.remove_prefix(1);
    if (base == 16 && t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) t.remove_prefix(2);
    bool digit = false, point = false;
    for (char c : t) {
        const int d = HexDigit(c);
        if (d >= 0 && d < base) {
            digit = true;
        } else if (c == '.' && fraction && !point) {
            point = true;
        } else {
            return false;
        }
    }
    return digit;
}

// Why a value the conversion refused could not be stored; base: the radix its digits are read in.
MemRefusal RefusalOf(const ST_MEM_PARAM_INFO& p, std::string_view field, int base, bool index) {
    const std::string_view t = Trim(field);
    if (!index && !MemIsQ23(p) && (p.disp == DISP_DATE || p.disp == DISP_DATE_PLUS)) {
        const size_t s1 = t.find('/');
        const size_t s2 = s1 == t.npos ? t.npos : t.find('/', s1 + 1);
        int64_t year, month, day;
        const bool numbers = s2 != t.npos && LeadingInt(t.substr(0, s1), year) &&
                             LeadingInt(t.substr(s1 + 1, s2 - s1 - 1), month) &&
                             LeadingInt(t.substr(s2 + 1), day);
        return numbers ? MemRefusal::OutOfRange : MemRefusal::NotADate;
    }
    if (!NumberShaped(t, base, !index && MemIsCrate(p))) return MemRefusal::NotANumber;
    if (!t.empty() && t.front() == '-' && UnsignedInFiles(p, index)) return MemRefusal::Negative;
    return MemRefusal::OutOfRange;
}

bool HasBitNamesOrRegister(const ST_MEM_PARAM_INFO& p) {
    if (p.bitNamesFlag) return true;
    std::string lower(p.name);
    for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
    return lower.find("register") != std::string::npos;
}

uint32_t ParseHexValueText(const std::string& text) {
    uint64_t v = 0;
    for (char c : text) {
        const int d = HexDigit(c);
        if (d < 0) break;
        v = (v << 4 | uint64_t(d)) & 0xFFFFFFFFull;
    }
    return uint32_t(v);
}

// Integer part of a fixed-point value (after the "mA250ms" division where that unit applies).
int64_t Q23Integer(const ST_MEM_PARAM_INFO& p, const uint8_t* bytes, bool empty) {
    int64_t raw = MemQ23Raw(bytes, p.size);
    if (IsMah(p) && !empty) raw /= int64_t(kMah);
    return raw >> 9;
}

// A fixed-point entry or file value in the given radix into the parameter's bytes; false when refused.
bool Q23Store(const ST_MEM_PARAM_INFO& p, std::string_view text, int radix, bool empty, uint8_t* out) {
    int64_t raw;
    if (MemIsCrate(p)) {
        if (!MemParseCrate(text, p.size, raw)) return false;
    } else {
        MEM_NUMBER n;
        if (!MemParseNumber(text, radix, n)) return false;
        int64_t v = MemQ23Signed(n.value, p.size);
        if (!MemQ23FromInteger(v, p.size, raw)) return false;
        if (IsMah(p) && !empty) raw *= int64_t(kMah);
        const bool fits = raw >= 0 ? uint64_t(raw) <= MemMaxOf(p.size) : p.size >= 4 && raw >= INT32_MIN;
        if (!fits) return false;
    }
    MemStoreValue(out, p.size, raw);
    return true;
}

}  // namespace

std::string MemFormat(const char* format, ...) {
    char buffer[256];
    va_list args, again;
    va_start(args, format);
    va_copy(again, args);
    const int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    std::string out;
    if (n >= 0 && size_t(n) < sizeof buffer) {
        out = buffer;
    } else if (n > 0) {  // rows of long fields
        out.resize(size_t(n) + 1);
        std::vsnprintf(out.data(), out.size(), format, again);
        out.resize(size_t(n));
    }
    va_end(again);
    return out;
}

uint32_t MemValue(const uint8_t* bytes, int size) {
    uint32_t v = 0;
    for (int i = 0; i < ValueBytes(size); ++i) v |= uint32_t(bytes[i]) << (8 * i);
    return v;
}

void MemStoreValue(uint8_t* bytes, int size, int64_t value) {
    for (int i = 0; i < size; ++i)
        bytes[i] = i < 8 ? uint8_t(uint64_t(value) >> (8 * i)) : (value < 0 ? 0xFF : 0);
}

uint32_t MemMaxOf(int size) { return size >= 4 ? 0xFFFFFFFFu : (uint32_t(1) << (8 * size)) - 1; }

std::string MemValueText(const ST_MEM_PARAM_INFO& p, const uint8_t* bytes, const MEM_CONV& c) {
    if (c.index) {
        std::string out;
        for (int i = 0; i < p.size; ++i) out += MemFormat("%02X", bytes[i]);
        return out;
    }
    if (IsReservedName(p.name)) return "-";
    if (MemIsCrate(p)) return MemCrateText(MemQ23Raw(bytes, p.size));
    if (MemIsQ23(p)) return MemFormat("%X", uint32_t(Q23Integer(p, bytes, c.empty)));
    const uint32_t v = MemValue(bytes, p.size);
    switch (p.disp) {
        case DISP_HEX:
            return HexBytes(bytes, p.size, !c.hexInOrder);
        case DISP_BINARY:
            return HexBytes(bytes, p.size, false);
        case DISP_U_NUMBER:
            return MemFormat("%X", IsMah(p) && !c.empty ? v / kMah : v);
        case DISP_TEMP:
            if (p.size == 1 && !c.empty) return MemFormat("%X", (v - 0x80) & 0xFF);
            return MemFormat("%X", v);
        case DISP_DATE:
        case DISP_DATE_PLUS:
            return DateText(v, p.disp);
        case DISP_STRING:
            return StringText(bytes, p.size, false);
        case DISP_STRING_PLUS:
            return StringText(bytes, p.size, true);
        default:  // s_number and the rest
            return MemFormat("%X", v);
    }
}

std::string MemIndexByteText(uint8_t byte, int radix) {
    return MemFormat(radix == RADIX_HEX ? "%X" : "%u", byte);
}

std::string MemDisplayText(const ST_MEM_PARAM_INFO& p, const uint8_t* bytes, const MEM_CONV& c) {
    if (!c.index && IsReservedName(p.name)) return "-";
    const bool hex = c.radix == RADIX_HEX;
    if (!c.index && MemIsCrate(p)) return MemCrateText(MemQ23Raw(bytes, p.size));
    if (!c.index && MemIsQ23(p)) {
        const int64_t i = Q23Integer(p, bytes, c.empty);
        return hex ? MemFormat("%X", uint32_t(i))
                   : MemFormat("%lld", static_cast<long long>(SignedBySize(uint32_t(i), p.size)));
    }
    const uint32_t v = MemValue(bytes, p.size);
    const int disp = c.index ? DISP_U_NUMBER : p.disp;
    switch (disp) {
        case DISP_HEX:
            return HexBytes(bytes, p.size, !c.hexInOrder);
        case DISP_BINARY:
            return HexBytes(bytes, p.size, false);
        case DISP_U_NUMBER: {
            const uint32_t shown = IsMah(p) && !c.empty ? v / kMah : v;
            return MemFormat(hex ? "%X" : "%u", shown);
        }
        case DISP_S_NUMBER:
            return hex ? MemFormat("%X", v)
                       : MemFormat("%lld", static_cast<long long>(SignedBySize(v, p.size)));
        case DISP_TEMP:
            if (p.size == 1) {
                const uint32_t t = c.empty ? v : (v - 0x80) & 0xFF;
                return hex ? MemFormat("%X", t) : MemFormat("%d", int(int8_t(t)));
            } else {
                const uint32_t t = !IsKelvin(p) && !c.empty ? DegreesOf(v) : v;
                return hex ? MemFormat("%X", t) : MemFormat("%d", int(int16_t(t & 0xFFFF)));
            }
        case DISP_DATE:
        case DISP_DATE_PLUS:
            return DateText(v, disp);
        case DISP_STRING:
            return StringText(bytes, p.size, false);
        case DISP_STRING_PLUS:
            return StringText(bytes, p.size, true);
        default:
            return MemFormat("%X", v);
    }
}

bool MemParseNumber(std::string_view text, int radix, MEM_NUMBER& number) {
    text = Trim(text);
    bool negative = false;
    if (!text.empty() && text.front() == '-') {
        negative = true;
        text.remove_prefix(1);
    }
    const int base = radix == RADIX_HEX ? 16 : 10;
    if (base == 16 && text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
        text.remove_prefix(2);
    if (text.empty()) return false;
    uint64_t v = 0;
    for (char c : text) {
        const int d = HexDigit(c);
        if (d < 0 || d >= base) return false;
        v = v * uint64_t(base) + uint64_t(d);
        if (v > 0xFFFFFFFFull) return false;
    }
    number.value = negative ? -int64_t(v) : int64_t(v);
    number.bits = uint32_t(uint64_t(number.value) & 0xFFFFFFFFull);
    return true;
}

bool MemParseIndexByte(std::string_view text, int radix, uint8_t& byte) {
    MEM_NUMBER n;
    if (!MemParseNumber(text, radix, n) || n.value < 0 || n.value > 0xFF) return false;
    byte = uint8_t(n.value);
    return true;
}

bool MemParseDate(std::string_view text, int disp, int size, uint32_t& value) {
    const size_t s1 = text.find('/');
    if (s1 == std::string_view::npos) return false;
    const size_t s2 = text.find('/', s1 + 1);
    if (s2 == std::string_view::npos) return false;
    int64_t year, month, day;
    if (!LeadingInt(text.substr(0, s1), year) || !LeadingInt(text.substr(s1 + 1, s2 - s1 - 1), month) ||
        !LeadingInt(text.substr(s2 + 1), day))
        return false;
    const int64_t base = disp == DISP_DATE_PLUS ? 2000 : 1980;
    const int64_t v = ((year - base) * 16 + month) * 32 + day;
    if (v < 0 || uint64_t(v) > MemMaxOf(size)) return false;
    value = uint32_t(v);
    return true;
}

bool MemParseEntry(const ST_MEM_PARAM_INFO& p, std::string_view text, const MEM_CONV& c, uint8_t* bytes) {
    if (!c.index && IsReservedName(p.name)) return true;  // never edited
    const int size = p.size;
    std::vector<uint8_t> out(bytes, bytes + size);
    const bool hex = c.radix == RADIX_HEX;
    MEM_NUMBER n;
    const int disp = c.index ? DISP_U_NUMBER : p.disp;
    if (!c.index && MemIsQ23(p)) {
        if (!Q23Store(p, text, c.radix, c.empty, out.data())) return false;
        std::memcpy(bytes, out.data(), size_t(size));
        return true;
    }
    switch (disp) {
        case DISP_HEX:
            if (!(c.hexInOrder ? HexPairsToBytes(text, size, out.data())
                               : HexStringToBytes(text, size, out.data())))
                return false;
            break;
        case DISP_BINARY:
            if (!HexPairsToBytes(text, size, out.data(), false)) return false;
            break;
        case DISP_U_NUMBER: {
            if (!MemParseNumber(text, c.radix, n)) return false;
            uint64_t v = n.bits;
            if (IsMah(p) && !c.empty) v *= kMah;
            if (v > MemMaxOf(size)) return false;
            MemStoreValue(out.data(), size, int64_t(v));
            break;
        }
        case DISP_S_NUMBER:
            if (!MemParseNumber(text, c.radix, n)) return false;
            if (hex ? (n.value < 0 || uint64_t(n.value) > MemMaxOf(size)) : !InSignedRange(n.value, size))
                return false;
            MemStoreValue(out.data(), size, n.value);
            break;
        case DISP_TEMP:
            if (!MemParseNumber(text, c.radix, n)) return false;
            if (size == 1) {
                if (hex ? (n.value < -0x80 || n.value > 0xFF) : (n.value < -128 || n.value > 127))
                    return false;
                MemStoreValue(out.data(), 1, n.value + (c.empty ? 0 : 0x80));
            } else {
                const bool convert = !IsKelvin(p) && !c.empty;
                int64_t r;
                if (hex) {
                    if (n.value < 0 || n.value > 0xFFFF) return false;
                    r = convert ? (int64_t(int16_t(n.value)) + 273) * 10 : n.value;
                    if (r < 0 || r > 0xFFFF) return false;
                } else {
                    r = convert ? (n.value + 273) * 10 : n.value;
                    if (convert ? (r < 0 || r > 0x7FFF) : (r < -32768 || r > 32767)) return false;
                }
                MemStoreValue(out.data(), size, r);
            }
            break;
        case DISP_DATE:
        case DISP_DATE_PLUS: {
            uint32_t v;
            if (!MemParseDate(text, disp, size, v)) return false;
            MemStoreValue(out.data(), size, v);
            break;
        }
        case DISP_STRING:
        case DISP_STRING_PLUS:
            if (!StoreString(text, size, disp == DISP_STRING_PLUS, out.data())) return false;
            break;
        default:
            if (!MemParseNumber(text, RADIX_HEX, n) || n.value < 0 || uint64_t(n.value) > MemMaxOf(size))
                return false;
            MemStoreValue(out.data(), size, n.value);
            break;
    }
    std::memcpy(bytes, out.data(), size_t(size));
    return true;
}

std::string MemExportValue(const ST_MEM_PARAM_INFO& p, const std::string& valueText, const MEM_FILE_CONV& f,
                           bool index) {
    if (!index && MemIsCrate(p)) return valueText;  // decimal in either radix
    const uint32_t n = ParseHexValueText(valueText);
    // Bit registers in the custom format are decimal in either radix, so the reader (which reads them as
    // decimal whenever the format is custom) gets back what was written.
    if (!index && p.disp == DISP_HEX && f.custom && HasBitNamesOrRegister(p) && p.size <= 4)
        return MemFormat("%u", n);
    if (!f.dec) return valueText;
    if (!index && f.singleArea) {
        // The stand-alone editor writes the value texts of its entries: signed fixed-point integers,
        // one-byte temperatures and signed numbers as the byte bits of their size.
        if (MemIsQ23(p)) return MemFormat("%d", int32_t(n));
        if (p.disp == DISP_TEMP && p.size == 1) return MemFormat("%d", int(n & 0xFF));
        if (p.disp == DISP_S_NUMBER)
            return p.size >= 4 ? MemFormat("%d", int32_t(n)) : MemFormat("%u", n & MemMaxOf(p.size));
    }
    if (index) {
        std::string out;
        for (size_t i = 0; i + 1 < valueText.size(); i += 2) {
            const int hi = HexDigit(valueText[i]);
            const int lo = HexDigit(valueText[i + 1]);
            out += MemFormat("%03d", (hi < 0 ? 0 : hi) << 4 | (lo < 0 ? 0 : lo));
        }
        return out;
    }
    switch (p.disp) {
        case DISP_U_NUMBER:
            return MemFormat("%u", n);
        case DISP_S_NUMBER:
            return MemFormat("%lld", static_cast<long long>(SignedBySize(n, p.size)));
        case DISP_TEMP:
            return MemFormat("%d", p.size == 1 ? int(int8_t(n & 0xFF)) : int(int16_t(n & 0xFFFF)));
        default:
            return valueText;
    }
}

namespace {

MEM_IMPORT ImportValue(const ST_MEM_PARAM_INFO& p, std::string_view field, const MEM_FILE_CONV& f, bool index,
                       bool keepErasedTemp, uint8_t* bytes) {
    const int size = p.size;
    std::vector<uint8_t> out(bytes, bytes + size);
    const int radix = f.dec ? RADIX_DEC : RADIX_HEX;
    MEM_NUMBER n;
    if (!index && MemIsQ23(p)) {
        if (!Q23Store(p, field, radix, false, out.data())) return MEM_IMPORT_REFUSED;
    } else if (index) {
        const std::string_view t = Trim(field);
        const size_t per = f.dec ? 3 : 2;
        if (t.size() != per * size_t(size)) return MEM_IMPORT_REFUSED;
        for (int i = 0; i < size; ++i) {
            if (!MemParseIndexByte(t.substr(size_t(i) * per, per), radix, out[size_t(i)]))
                return MEM_IMPORT_REFUSED;
        }
    } else if (!MemImportStores(p, index)) {
        return MEM_IMPORT_NOTHING;
    } else {
        switch (p.disp) {
            case DISP_U_NUMBER: {
                if (!MemParseNumber(field, radix, n) || !Representable(n, size, false))
                    return MEM_IMPORT_REFUSED;
                uint64_t v = uint64_t(n.bits) & MemMaxOf(size);
                // An erased value comes back as it went out; everything else was written in mAh.
                if (IsMah(p) && v != MemMaxOf(size)) v *= kMah;
                if (v > MemMaxOf(size)) return MEM_IMPORT_REFUSED;
                MemStoreValue(out.data(), size, int64_t(v));
                break;
            }
            case DISP_HEX:
                if (HasBitNamesOrRegister(p) && f.custom && size <= 4) {
                    if (!MemParseNumber(field, RADIX_DEC, n) || n.value < 0 ||
                        uint64_t(n.value) > MemMaxOf(size))
                        return MEM_IMPORT_REFUSED;
                    MemStoreValue(out.data(), size, n.value);
                } else if (!(f.hexInOrder ? HexPairsToBytes(field, size, out.data())
                                          : HexStringToBytes(field, size, out.data()))) {
                    return MEM_IMPORT_REFUSED;
                }
                break;
            case DISP_BINARY:
                if (!HexPairsToBytes(field, size, out.data())) return MEM_IMPORT_REFUSED;
                break;
            case DISP_S_NUMBER:
            case DISP_TEMP:
                if (!MemParseNumber(field, radix, n)) return MEM_IMPORT_REFUSED;
                if (p.disp == DISP_TEMP && size == 1) {
                    if (keepErasedTemp && Trim(field) == "-1") {
                        out[0] = 0xFF;
                    } else {
                        if (n.value < -0x80 || n.value > 0xFF) return MEM_IMPORT_REFUSED;
                        out[0] = uint8_t(n.value + 0x80);
                    }
                } else {
                    if (!Representable(n, size, true)) return MEM_IMPORT_REFUSED;
                    MemStoreValue(out.data(), size, n.value);
                }
                break;
            case DISP_DATE:
            case DISP_DATE_PLUS: {
                if (field.find('/') == std::string_view::npos) return MEM_IMPORT_DATE_ERROR;
                uint32_t v;
                if (!MemParseDate(field, p.disp, size, v)) return MEM_IMPORT_REFUSED;
                MemStoreValue(out.data(), size, v);
                break;
            }
            case DISP_STRING:
            case DISP_STRING_PLUS: {
                std::string_view t = field;
                if (t.size() > size_t(size)) t = t.substr(0, size_t(size));
                StoreString(t, size, p.disp == DISP_STRING_PLUS, out.data());
                break;
            }
            default:
                return MEM_IMPORT_NOTHING;
        }
    }
    std::memcpy(bytes, out.data(), size_t(size));
    return MEM_IMPORT_STORED;
}

}  // namespace

const char* MemRefusalText(MemRefusal why) {
    switch (why) {
        case MemRefusal::OutOfRange:
            return "out of range";
        case MemRefusal::NotANumber:
            return "not a number";
        case MemRefusal::Negative:
            return "negative for an unsigned value";
        case MemRefusal::NotADate:
            return "not a date";
        case MemRefusal::OtherArea:
            return "another area";
        case MemRefusal::CutRow:
            return "the row is cut short";
        default:
            return "";
    }
}

bool MemImportStores(const ST_MEM_PARAM_INFO& p, bool index) {
    return index || MemIsQ23(p) || (p.disp >= DISP_HEX && p.disp <= DISP_BINARY);
}

MEM_IMPORT MemImportValue(const ST_MEM_PARAM_INFO& p, std::string_view field, const MEM_FILE_CONV& f,
                          bool index, bool keepErasedTemp, uint8_t* bytes, MemRefusal* why) {
    const MEM_IMPORT result = ImportValue(p, field, f, index, keepErasedTemp, bytes);
    if (why == nullptr) return result;
    *why = MemRefusal::None;
    if (result != MEM_IMPORT_REFUSED) return result;
    int base = f.dec ? 10 : 16;
    if (!index && !MemIsQ23(p) && (p.disp == DISP_HEX || p.disp == DISP_BINARY))
        base = p.disp == DISP_HEX && HasBitNamesOrRegister(p) && f.custom && p.size <= 4 ? 10 : 16;
    *why = RefusalOf(p, field, base, index);
    return result;
}

std::string MemMinText(const ST_MEM_PARAM_INFO& p) {
    const bool degC = std::string_view(p.unit) == "degC";
    switch (p.disp) {
        case DISP_HEX:
        case DISP_BINARY:
            return "0x0";
        case DISP_S_NUMBER:
        case DISP_TEMP:
            if (p.disp == DISP_TEMP && !degC) return "0";
            if (p.size == 1) return "-128";
            if (p.size == 2) return "-32768";
            if (p.size == 4) return "-2147483648";
            return "0";
        case DISP_U_NUMBER:
            return "0";
        case DISP_DATE:
            return "1980/1/1";
        case DISP_DATE_PLUS:
            return "2000/1/1";
        case DISP_STRING:
        case DISP_STRING_PLUS:
            return "0(str)";
        default:
            return "-";
    }
}

std::string MemMaxText(const ST_MEM_PARAM_INFO& p) {
    const bool degC = std::string_view(p.unit) == "degC";
    switch (p.disp) {
        case DISP_HEX:
        case DISP_BINARY: {
            std::string out = "0x";
            for (int i = 0; i < p.size; ++i) out += "FF";
            return out;
        }
        case DISP_S_NUMBER:
        case DISP_TEMP:
            if (p.disp == DISP_TEMP && !degC) return MemFormat("%u", MemMaxOf(p.size));
            if (p.size == 1) return "127";
            if (p.size == 2) return "32767";
            if (p.size == 4) return "2147483647";
            // A signed value of another size: the largest positive value it holds.
            return MemFormat("%lld",
                             static_cast<long long>((int64_t(1) << (8 * ValueBytes(p.size) - 1)) - 1));
        case DISP_U_NUMBER:
            return MemFormat("%u", MemMaxOf(p.size));
        case DISP_DATE:
            return "2107/12/31";
        case DISP_DATE_PLUS:
            return "2127/12/31";
        case DISP_STRING:
        case DISP_STRING_PLUS:
            return MemFormat("%d(str)", p.size);
        default:
            return "-";
    }
}

std::string MemUnitText(const ST_MEM_PARAM_INFO& p, bool fileColumn) {
    if (IsMah(p)) return "mAh";
    if (fileColumn && p.unit[0] == '\0') return "-";
    return p.unit;
}

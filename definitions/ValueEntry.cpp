#include "definitions/ValueEntry.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <vector>

#include "definitions/ValueEntryString.h"
#include "definitions/XmlFile.h"
#include "platform/Units.h"

namespace {

constexpr uint32_t kMah = units::kMa250msPerMah;

using Refusal = EntryRefusal;

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::string_view Trim(std::string_view t) {
    while (!t.empty() && IsBlank(t.front())) t.remove_prefix(1);
    while (!t.empty() && IsBlank(t.back())) t.remove_suffix(1);
    return t;
}

bool AllHex(std::string_view t) {
    for (char c : t)
        if (EntryHexDigit(c) < 0) return false;
    return !t.empty();
}

// The bytes of a value: the value conversions read at most four.
int ValueBytes(int size) { return size < 4 ? size : 4; }

// The numbers a decimal "s_number" cell shows: signed by one, two or four bytes; three bytes show as the
// unsigned number they hold.
void SignedShown(int size, int64_t& lo, int64_t& hi) {
    if (size == 3) {
        lo = 0;
        hi = EntryMaxOf(3);
        return;
    }
    const int bits = 8 * ValueBytes(size);
    lo = -(int64_t(1) << (bits - 1));
    hi = (int64_t(1) << (bits - 1)) - 1;
}

Refusal Outside(int64_t v, int64_t lo, int64_t hi) {
    return v < lo || v > hi ? Refusal::OutOfRange : Refusal::None;
}

// "0x" before hex digits, as files write them where a spreadsheet would read the digits as a number.
std::string_view WithoutHexPrefix(std::string_view t) {
    return t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X') ? t.substr(2) : t;
}

// Hex digits in image order as a file gives them: it may write "0x" before them.
std::string_view FileHex(std::string_view text, const ENTRY_READING& r) {
    return r.from == ENTRY_FROM::File ? WithoutHexPrefix(Trim(text)) : text;
}

// Hex digits of text into size bytes, most significant digit first (or in image order: two per byte).
Refusal HexDigitsToBytes(std::string_view text, int size, uint8_t* out) {
    text = WithoutHexPrefix(Trim(text));
    if (!text.empty() && text.front() == '-')
        return AllHex(text.substr(1)) ? Refusal::Negative : Refusal::NotANumber;
    if (!AllHex(text)) return Refusal::NotANumber;
    while (text.size() > 1 && text.front() == '0') text.remove_prefix(1);
    if (text.size() > size_t(size) * 2) return Refusal::OutOfRange;
    std::vector<uint8_t> bytes(size_t(size), 0);
    for (size_t k = 0; k < text.size(); ++k) {  // k-th digit from the right
        const int d = EntryHexDigit(text[text.size() - 1 - k]);
        bytes[k / 2] = uint8_t(bytes[k / 2] | d << (4 * (k % 2)));
    }
    std::memcpy(out, bytes.data(), size_t(size));
    return Refusal::None;
}

// Two hex digits per byte, in image order. whole: one pair for every byte; otherwise up to one pair per
// byte, and the bytes after the last pair keep their values (a half byte is refused, never guessed).
Refusal HexPairsToBytes(std::string_view text, int size, uint8_t* out, bool whole) {
    text = Trim(text);
    if (!text.empty() && text.front() == '-')
        return AllHex(text.substr(1)) ? Refusal::Negative : Refusal::NotANumber;
    if (!AllHex(text)) return Refusal::NotANumber;
    if (whole ? text.size() != size_t(size) * 2 : text.size() % 2 != 0 || text.size() > size_t(size) * 2)
        return Refusal::OutOfRange;
    for (size_t i = 0; i < text.size() / 2; ++i)
        out[i] = uint8_t(EntryHexDigit(text[2 * i]) << 4 | EntryHexDigit(text[2 * i + 1]));
    return Refusal::None;
}

Refusal EnterHex(const ENTRY_SHAPE& s, std::string_view text, const ENTRY_READING& r, uint8_t* out) {
    if (r.from == ENTRY_FROM::File && s.decimalRegister && s.size <= 4) {
        ENTRY_NUMBER n;
        if (const Refusal why = EntryParseNumber(text, true, n); why != Refusal::None) return why;
        if (n.value < 0) return Refusal::Negative;
        if (uint64_t(n.value) > EntryMaxOf(s.size)) return Refusal::OutOfRange;
        EntryStoreValue(out, s.size, n.value);
        return Refusal::None;
    }
    return s.hexInOrder ? HexPairsToBytes(FileHex(text, r), s.size, out, true)
                        : HexDigitsToBytes(text, s.size, out);
}

// How an unsigned number in mAh is kept in mA250ms.
enum class MAH { None, Always, ExceptErased };

// An unsigned number of the radix within the size.
Refusal EnterUnsigned(int size, std::string_view text, bool dec, MAH mah, uint8_t* out) {
    ENTRY_NUMBER n;
    if (const Refusal why = EntryParseNumber(text, dec, n); why != Refusal::None) return why;
    if (n.value < 0) return Refusal::Negative;
    uint64_t v = uint64_t(n.value);
    if (v > EntryMaxOf(size)) return Refusal::OutOfRange;
    // A file's erased value comes back as it went out; everything else was written in mAh.
    if (mah == MAH::Always || (mah == MAH::ExceptErased && v != EntryMaxOf(size))) v *= kMah;
    if (v > EntryMaxOf(size)) return Refusal::OutOfRange;
    EntryStoreValue(out, size, int64_t(v));
    return Refusal::None;
}

// A cell of empty data is raw; a file's value is in mAh unless erased.
MAH MahOf(const ENTRY_SHAPE& s, const ENTRY_READING& r) {
    if (!s.mah) return MAH::None;
    if (r.from == ENTRY_FROM::File) return MAH::ExceptErased;
    return r.empty ? MAH::None : MAH::Always;
}

// Dec: the numbers the cell shows; Hex: the raw bits (a file may give a negative number as its bits).
Refusal EnterSigned(const ENTRY_SHAPE& s, std::string_view text, const ENTRY_READING& r, uint8_t* out) {
    ENTRY_NUMBER n;
    if (const Refusal why = EntryParseNumber(text, r.dec, n); why != Refusal::None) return why;
    int64_t lo, hi;
    SignedShown(s.size, lo, hi);
    if (!r.dec || (r.bitsInDec && s.size < 4)) {
        lo = r.from == ENTRY_FROM::File && s.size != 3 ? lo : 0;
        hi = EntryMaxOf(s.size);
    }
    if (const Refusal why = Outside(n.value, lo, hi); why != Refusal::None) return why;
    EntryStoreValue(out, s.size, n.value);
    return Refusal::None;
}

// A one-byte temperature in degrees, kept with an offset of 0x80 unless the data is raw.
Refusal EnterByteTemp(std::string_view text, const ENTRY_READING& r, uint8_t* out) {
    if (r.from == ENTRY_FROM::File && r.keepErased && Trim(text) == "-1") {
        out[0] = 0xFF;
        return Refusal::None;
    }
    ENTRY_NUMBER n;
    if (const Refusal why = EntryParseNumber(text, r.dec, n); why != Refusal::None) return why;
    if (const Refusal why =
            r.dec && !r.bitsInDec ? Outside(n.value, -128, 127) : Outside(n.value, -0x80, 0xFF);
        why != Refusal::None)
        return why;
    out[0] = uint8_t(n.value + (r.empty ? 0 : 0x80));
    return Refusal::None;
}

// A temperature of two bytes or more: in degrees (0.1 K in the image) unless its unit is "0.1K" or the data
// is raw; a file gives the raw 0.1 K value. Its cell shows 16 bits.
Refusal EnterWordTemp(const ENTRY_SHAPE& s, std::string_view text, const ENTRY_READING& r, uint8_t* out) {
    ENTRY_NUMBER n;
    if (const Refusal why = EntryParseNumber(text, r.dec, n); why != Refusal::None) return why;
    const bool convert = r.from == ENTRY_FROM::Cell && !s.kelvin && !r.empty;
    int64_t raw = n.value;
    if (r.dec) {
        if (convert) raw = n.value * 10 + units::kZeroCelsiusDeciKelvin;
        if (const Refusal why = convert ? Outside(raw, 0, 0x7FFF) : Outside(raw, -32768, 32767);
            why != Refusal::None)
            return why;
    } else if (r.from == ENTRY_FROM::File) {  // the raw bits, as the value text holds them
        int64_t lo, hi;
        SignedShown(s.size == 3 ? 4 : s.size, lo, hi);
        if (const Refusal why = Outside(n.value, lo, EntryMaxOf(s.size)); why != Refusal::None) return why;
    } else {
        if (const Refusal why = Outside(n.value, 0, 0xFFFF); why != Refusal::None) return why;
        if (convert) raw = int64_t(int16_t(n.value)) * 10 + units::kZeroCelsiusDeciKelvin;
        if (const Refusal why = Outside(raw, 0, 0xFFFF); why != Refusal::None) return why;
    }
    EntryStoreValue(out, s.size, raw);
    return Refusal::None;
}

Refusal EnterDate(const ENTRY_SHAPE& s, std::string_view text, uint8_t* out) {
    uint32_t v;
    if (const Refusal why = EntryParseDate(text, s.disp, s.size, out, v); why != Refusal::None) return why;
    EntryStoreValue(out, s.size, v);
    return Refusal::None;
}

// A raw fixed-point value the display shows as it is: four bytes are read as a signed number, fewer bytes
// as an unsigned one.
bool Q23Fits(int64_t raw, int size) {
    return size >= 4 ? raw >= INT32_MIN && raw <= INT32_MAX : raw >= 0 && uint64_t(raw) <= EntryMaxOf(size);
}

bool NumberShaped(std::string_view t) {
    if (!t.empty() && t.front() == '-') t.remove_prefix(1);
    bool digit = false, point = false;
    for (char c : t) {
        if (IsDigit(c)) {
            digit = true;
        } else if (c == '.' && !point) {
            point = true;
        } else {
            return false;
        }
    }
    return digit;
}

Refusal EnterQ23(const ENTRY_SHAPE& s, std::string_view text, const ENTRY_READING& r, uint8_t* out) {
    int64_t raw;
    if (s.crate) {
        if (!EntryParseCrate(text, s.size, raw))
            return NumberShaped(Trim(text)) ? Refusal::OutOfRange : Refusal::NotANumber;
    } else {
        ENTRY_NUMBER n;
        if (const Refusal why = EntryParseNumber(text, r.dec, n); why != Refusal::None) return why;
        // Hex shows a negative four-byte value as its bits, and so do the files' unsigned forms.
        const bool bits = !r.dec || r.from == ENTRY_FROM::File;
        if (!EntryQ23FromInteger(bits ? EntryQ23Signed(n.value, s.size) : n.value, s.size, raw))
            return Refusal::OutOfRange;
        if (s.mah && !r.empty) raw *= int64_t(kMah);
        if (!Q23Fits(raw, s.size)) return Refusal::OutOfRange;
    }
    EntryStoreValue(out, s.size, raw);
    return Refusal::None;
}

// An index parameter: a cell is a "u_number" (one byte row in the address view); a file gives two hex or
// three decimal digits per byte.
Refusal EnterIndex(const ENTRY_SHAPE& s, std::string_view text, const ENTRY_READING& r, uint8_t* out) {
    if (r.from == ENTRY_FROM::Cell) return EnterUnsigned(s.size, text, r.dec, MahOf(s, r), out);
    std::string t(r.dec ? Trim(text) : WithoutHexPrefix(Trim(text)));
    const size_t per = r.dec ? 3 : 2;
    // Decimal digits whose leading zeros a spreadsheet dropped ("000255" saved as "255") get them back.
    if (r.dec && !t.empty() && t.size() < per * size_t(s.size) && std::all_of(t.begin(), t.end(), IsDigit))
        t.insert(0, per * size_t(s.size) - t.size(), '0');
    if (t.size() != per * size_t(s.size)) return AllHex(t) ? Refusal::OutOfRange : Refusal::NotANumber;
    for (int i = 0; i < s.size; ++i) {
        const Refusal why = EnterUnsigned(1, t.substr(size_t(i) * per, per), r.dec, MAH::None, out + i);
        if (why != Refusal::None) return why;
    }
    return Refusal::None;
}

ENTRY_RESULT Enter(const ENTRY_SHAPE& s, std::string_view text, const ENTRY_READING& r, uint8_t* out) {
    const bool file = r.from == ENTRY_FROM::File;
    auto refused = [](Refusal why) {
        return ENTRY_RESULT{why == Refusal::None ? ENTRY_OUTCOME::Stored : ENTRY_OUTCOME::Refused, why, ""};
    };
    if (s.index) return refused(EnterIndex(s, text, r, out));
    if (s.q23) return refused(EnterQ23(s, text, r, out));
    switch (s.disp) {
        case DISP_HEX:
            return refused(EnterHex(s, text, r, out));
        case DISP_BINARY:
            return refused(HexPairsToBytes(FileHex(text, r), s.size, out, file));
        case DISP_U_NUMBER:
            return refused(EnterUnsigned(s.size, text, r.dec, MahOf(s, r), out));
        case DISP_S_NUMBER:
            return refused(EnterSigned(s, text, r, out));
        case DISP_TEMP:
            return refused(s.size == 1 ? EnterByteTemp(text, r, out) : EnterWordTemp(s, text, r, out));
        case DISP_DATE:
        case DISP_DATE_PLUS:
            if (file && text.find('/') == std::string_view::npos)
                return {ENTRY_OUTCOME::NoDate, Refusal::None, ""};
            return refused(EnterDate(s, text, out));
        case DISP_STRING:
        case DISP_STRING_PLUS:
            return EntryEnterString(s, text, r, out);
        default:
            if (file) return {ENTRY_OUTCOME::Nothing, Refusal::None, ""};
            return refused(EnterUnsigned(s.size, text, false, MAH::None, out));
    }
}

// Digits only, blanks around them; false for anything else.
bool WholeField(std::string_view t, int64_t& value) {
    t = Trim(t);
    if (t.empty() || t.size() > 9) return false;
    value = 0;
    for (char c : t) {
        if (!IsDigit(c)) return false;
        value = value * 10 + (c - '0');
    }
    return true;
}

struct DATE_FIELDS {
    int64_t year = 0, month = 0, day = 0;
    bool operator==(const DATE_FIELDS&) const = default;
};

bool DateFieldsOf(std::string_view text, DATE_FIELDS& f) {
    const size_t s1 = text.find('/');
    const size_t s2 = s1 == std::string_view::npos ? s1 : text.find('/', s1 + 1);
    return s2 != std::string_view::npos && WholeField(text.substr(0, s1), f.year) &&
           WholeField(text.substr(s1 + 1, s2 - s1 - 1), f.month) && WholeField(text.substr(s2 + 1), f.day);
}

int64_t DateBase(int disp) { return disp == DISP_DATE_PLUS ? 2000 : 1980; }

// The date a parameter's bytes show: the month and the day in their bits, whatever they hold.
DATE_FIELDS ShownDate(const uint8_t* bytes, int size, int disp) {
    uint32_t v = 0;
    for (int i = 0; i < ValueBytes(size); ++i) v |= uint32_t(bytes[i]) << (8 * i);
    return {int64_t(v >> 9) + DateBase(disp), (v >> 5) & 0xF, v & 0x1F};
}

bool LeapYear(int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

bool InCalendar(const DATE_FIELDS& f) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (f.month < 1 || f.month > 12 || f.day < 1) return false;
    return f.day <= kDays[f.month - 1] + (f.month == 2 && LeapYear(f.year) ? 1 : 0);
}

Refusal DateValue(const DATE_FIELDS& f, int disp, int size, uint32_t& value) {
    const int64_t v = ((f.year - DateBase(disp)) * 16 + f.month) * 32 + f.day;
    if (v < 0 || uint64_t(v) > EntryMaxOf(size)) return Refusal::OutOfRange;
    value = uint32_t(v);
    return Refusal::None;
}

}  // namespace

int EntryHexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

uint32_t EntryMaxOf(int size) { return size >= 4 ? 0xFFFFFFFFu : (uint32_t(1) << (8 * size)) - 1; }

void EntryStoreValue(uint8_t* bytes, int size, int64_t value) {
    for (int i = 0; i < size; ++i)
        bytes[i] = i < 8 ? uint8_t(uint64_t(value) >> (8 * i)) : (value < 0 ? 0xFF : 0);
}

EntryRefusal EntryParseNumber(std::string_view text, bool dec, ENTRY_NUMBER& number) {
    text = Trim(text);
    bool negative = false;
    if (!text.empty() && text.front() == '-') {
        negative = true;
        text.remove_prefix(1);
    }
    const int base = dec ? 10 : 16;
    if (base == 16 && text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
        text.remove_prefix(2);
    if (text.empty()) return Refusal::NotANumber;
    uint64_t v = 0;
    bool beyond = false;
    for (char c : text) {
        const int d = EntryHexDigit(c);
        if (d < 0 || d >= base) return Refusal::NotANumber;
        if (!beyond) v = v * uint64_t(base) + uint64_t(d);
        beyond = beyond || v > 0xFFFFFFFFull;
    }
    if (beyond) return Refusal::OutOfRange;
    number.value = negative ? -int64_t(v) : int64_t(v);
    number.bits = uint32_t(uint64_t(number.value) & 0xFFFFFFFFull);
    return Refusal::None;
}

EntryRefusal EntryParseLeadingNumber(std::string_view text, bool dec, ENTRY_NUMBER& number) {
    text = Trim(text);
    const size_t blank = text.find_first_of(" \t");
    return EntryParseNumber(text.substr(0, blank), dec, number);
}

EntryRefusal EntryParseField(std::string_view text, bool dec, int64_t min, int64_t max, int64_t& value) {
    ENTRY_NUMBER n;
    if (const Refusal why = EntryParseLeadingNumber(text, dec, n); why != Refusal::None) return why;
    if (const Refusal why = EntryWithin(n.value, min, max); why != Refusal::None) return why;
    value = n.value;
    return Refusal::None;
}

EntryRefusal EntryWithin(int64_t value, int64_t min, int64_t max) {
    if (value < 0 && min >= 0) return Refusal::Negative;
    return Outside(value, min, max);
}

EntryRefusal EntryParseDate(std::string_view text, int disp, int size, uint32_t& value) {
    DATE_FIELDS f;
    if (!DateFieldsOf(text, f) || !InCalendar(f)) return Refusal::NotADate;
    return DateValue(f, disp, size, value);
}

EntryRefusal EntryParseDateAsKept(std::string_view text, int disp, int size, uint32_t& value) {
    DATE_FIELDS f;
    if (!DateFieldsOf(text, f) || f.month > 15 || f.day > 31) return Refusal::NotADate;
    return DateValue(f, disp, size, value);
}

EntryRefusal EntryParseDate(std::string_view text, int disp, int size, const uint8_t* current,
                            uint32_t& value) {
    DATE_FIELDS f;
    if (DateFieldsOf(text, f) && f == ShownDate(current, size, disp)) return DateValue(f, disp, size, value);
    return EntryParseDate(text, disp, size, value);
}

ENTRY_RESULT EnterValue(const ENTRY_SHAPE& shape, std::string_view text, const ENTRY_READING& reading,
                        uint8_t* bytes) {
    if (shape.reserved) return {};  // never edited
    std::vector<uint8_t> out(bytes, bytes + shape.size);
    const ENTRY_RESULT result = Enter(shape, text, reading, out.data());
    if (result.outcome == ENTRY_OUTCOME::Stored || result.outcome == ENTRY_OUTCOME::Cut)
        std::memcpy(bytes, out.data(), size_t(shape.size));
    return result;
}

const char* EntryRefusalText(EntryRefusal why) {
    switch (why) {
        case Refusal::OutOfRange:
            return "out of range";
        case Refusal::NotANumber:
            return "not a number";
        case Refusal::Negative:
            return "negative for an unsigned value";
        case Refusal::NotADate:
            return "not a date";
        case Refusal::OtherArea:
            return "another area";
        case Refusal::TooLong:
            return "longer than the parameter";
        case Refusal::LostSpaces:
            return "a blank that is not alone between two words";
        case Refusal::NotHeld:
            return "a character the parameter cannot hold";
        case Refusal::ControlCharacter:
            return "a control character";
        case Refusal::ExtraFields:
            return "more fields than the file's columns (a comma outside quotes)";
        case Refusal::OtherCharacterSet:
            return "the file was probably saved in another character set";
        case Refusal::UnicodeForm:
            return "the file was saved in UTF-16 or UTF-32";
        case Refusal::CutRow:
            return "the row is cut short";
        case Refusal::TooFine:
            return "finer than the field keeps";
        default:
            return "";
    }
}

std::string EntryReasonText(const ENTRY_RESULT& result, int size) {
    if (result.why == Refusal::UnicodeForm)
        return "The file was saved in " + result.detail + "; choose UTF-8 when saving the file.";
    if (!result.detail.empty()) return std::string(EntryRefusalText(result.why)) + ": " + result.detail;
    if (result.why != Refusal::TooLong) return EntryRefusalText(result.why);
    char text[64];
    std::snprintf(text, sizeof text, "longer than %d characters", size);
    if (result.outcome != ENTRY_OUTCOME::Cut) return text;
    return std::string(text) + ": stored as \"" + result.storedAs + "\"";
}

bool EntryQ23FromInteger(int64_t value, int size, int64_t& raw) {
    if (value > (int64_t(1) << 32) || value < -(int64_t(1) << 32)) return false;
    const int64_t shifted = value * 512;
    if (!Q23Fits(shifted, size)) return false;
    raw = shifted;
    return true;
}

int64_t EntryQ23Signed(int64_t value, int size) {
    return size >= 4 && value > INT32_MAX && value <= int64_t(UINT32_MAX) ? int64_t(int32_t(uint32_t(value)))
                                                                          : value;
}

bool EntryParseCrate(std::string_view text, int size, int64_t& raw) {
    text = Trim(text);
    bool negative = false;
    if (!text.empty() && text.front() == '-') {
        negative = true;
        text.remove_prefix(1);
    }
    int64_t units = 0;
    size_t i = 0;
    for (; i < text.size() && IsDigit(text[i]); ++i) {
        units = units * 10 + (text[i] - '0');
        if (units > (int64_t(1) << 32)) return false;
    }
    const bool unitDigits = i > 0;
    int tenths = 0;
    bool fractionDigits = false;
    if (i < text.size() && text[i] == '.') {
        for (size_t k = ++i; i < text.size() && IsDigit(text[i]); ++i) {
            if (i == k) tenths = text[i] - '0';
            fractionDigits = true;
        }
    }
    if (i != text.size() || (!unitDigits && !fractionDigits)) return false;
    // Units and the first decimal only: tenths of 512 are cut, as the gauge's tables were made.
    const int64_t magnitude = units * 512 + tenths * 512 / 10;
    const int64_t value = negative ? -magnitude : magnitude;
    if (!Q23Fits(value, size)) return false;
    raw = value;
    return true;
}

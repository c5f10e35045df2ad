/*
 * Turns a parameter's raw bytes into the texts the memory editors show, compare and write to
 * files, and turns typed or file text back into bytes. Display paths handle reserved, crate and
 * fixed-point records here first and pass the rest to the shared ValueText formatter with a form
 * built by MemForm. Entry paths build an ENTRY_SHAPE with MemEntryShape and an ENTRY_READING, then
 * hand both to EnterValue. File export starts from the value text of MemValueText and rewrites it
 * for the file's radix and for spreadsheets.
 */
#include "memory/MemConvert.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <span>
#include <string_view>
#include <vector>

#include "definitions/ValueText.h"
#include "memory/MemDoc.h"
#include "memory/MemQ23.h"
#include "platform/SheetText.h"
#include "platform/Units.h"

namespace {

bool IsKelvin(const ST_MEM_PARAM_INFO& p) { return std::string_view(p.unit) == "0.1K"; }

// Values use at most their first 4 bytes: size 6 reads 4 bytes, size 2 reads 2.
int ValueBytes(int size) { return size < 4 ? size : 4; }

std::span<const uint8_t> BytesOf(const ST_MEM_PARAM_INFO& p, const uint8_t* bytes) {
    return {bytes, size_t(p.size > 0 ? p.size : 0)};
}

// The editors' form of a record: empty data are shown raw, and so is a temperature in 0.1 K; the value
// text (hexDigits) keeps every temperature as its raw count.
VALUE_FORM MemForm(const ST_MEM_PARAM_INFO& p, const MEM_CONV& c, bool hexDigits, bool valueText) {
    // mAh conversion applies to non-empty data only. A one-byte temperature is offset by 128
    // unless the data are empty, when it reads as signed.
    return {.hexDigits = hexDigits,
            .hex = c.hexInOrder ? HexText::BytesInOrder : HexText::Bytes,
            .mah = MemIsMah(p) && !c.empty,
            .temp = !valueText && !IsKelvin(p) && !c.empty ? TempText::Degrees : TempText::Raw16,
            .byteTemp = c.empty ? ByteTempText::Signed : ByteTempText::Offset128};
}

// The match ignores case, so a name containing "Register" or "REGISTER" counts even without bit
// names.
bool HasBitNamesOrRegister(const ST_MEM_PARAM_INFO& p) {
    if (p.bitNamesFlag) return true;
    std::string lower(p.name);
    for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
    return lower.find("register") != std::string::npos;
}

// Parsing stops at the first character that is not a hex digit and keeps only the low 32 bits, so
// "123456789" yields 0x23456789. Empty text gives 0.
uint32_t ParseHexValueText(const std::string& text) {
    uint64_t v = 0;
    for (char c : text) {
        const int d = EntryHexDigit(c);
        if (d < 0) break;
        v = (v << 4 | uint64_t(d)) & 0xFFFFFFFFull;
    }
    return uint32_t(v);
}

// Integer part of a fixed-point value (after the "mA250ms" division where that unit applies).
int64_t Q23Integer(const ST_MEM_PARAM_INFO& p, const uint8_t* bytes, bool empty) {
    // The mAh division comes before the shift, and the shift drops the 9 low bits: raw 0x1400
    // gives 10.
    int64_t raw = MemQ23Raw(bytes, p.size);
    if (MemIsMah(p) && !empty) raw /= int64_t(units::kMa250msPerMah);
    return raw >> 9;
}

}  // namespace

bool MemIsMah(const ST_MEM_PARAM_INFO& p) { return std::string_view(p.unit) == units::kMa250msUnit; }

std::string MemFormat(const char* format, ...) {
    char buffer[256];
    va_list args, again;
    va_start(args, format);
    va_copy(again, args);
    // va_copy keeps a second argument list because the first vsnprintf consumes args. When the
    // text needs 256 bytes or more, the second call formats into a string sized n + 1 for the
    // terminator, which is then trimmed. A formatting error (n below 0) returns an empty string.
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
    // Bytes are little-endian: bytes 34 12 give 0x1234.
    for (int i = 0; i < ValueBytes(size); ++i) v |= uint32_t(bytes[i]) << (8 * i);
    return v;
}

void MemStoreValue(uint8_t* bytes, int size, int64_t value) { EntryStoreValue(bytes, size, value); }

uint32_t MemMaxOf(int size) { return EntryMaxOf(size); }

std::string MemValueText(const ST_MEM_PARAM_INFO& p, const uint8_t* bytes, const MEM_CONV& c) {
    // Index records show every byte as two hex digits in image order, whatever their size; this
    // check comes before the reserved-name check.
    if (c.index) {
        std::string out;
        for (int i = 0; i < p.size; ++i) out += MemFormat("%02X", bytes[i]);
        return out;
    }
    if (IsReservedName(p.name)) return "-";
    if (MemIsCrate(p)) return MemCrateText(MemQ23Raw(bytes, p.size));
    // A fixed-point value text is its integer part in hex, with no sign.
    if (MemIsQ23(p)) return MemFormat("%X", uint32_t(Q23Integer(p, bytes, c.empty)));
    return ValueText(p.disp, BytesOf(p, bytes), p.size, MemForm(p, c, true, true));
}

std::string MemIndexByteText(uint8_t byte, int radix) {
    return MemFormat(radix == RADIX_HEX ? "%X" : "%u", byte);
}

std::string MemDisplayText(const ST_MEM_PARAM_INFO& p, const uint8_t* bytes, const MEM_CONV& c) {
    // The order of checks mirrors MemValueText. Here, though, fixed-point values follow the cell's
    // radix and are shown as signed for their size in decimal. Index records go through ValueText
    // as unsigned numbers instead of byte by byte.
    if (!c.index && IsReservedName(p.name)) return "-";
    const bool hex = c.radix == RADIX_HEX;
    if (!c.index && MemIsCrate(p)) return MemCrateText(MemQ23Raw(bytes, p.size));
    if (!c.index && MemIsQ23(p)) {
        const int64_t i = Q23Integer(p, bytes, c.empty);
        return hex ? MemFormat("%X", uint32_t(i))
                   : MemFormat("%lld", static_cast<long long>(ValueSignedBySize(uint32_t(i), p.size)));
    }
    return ValueText(c.index ? DISP_U_NUMBER : p.disp, BytesOf(p, bytes), p.size, MemForm(p, c, hex, false));
}

std::string MemCsvValueText(const ST_MEM_PARAM_INFO& p, const uint8_t* bytes, const MEM_CONV& c) {
    // Numbers in decimal, a temperature as its signed raw count; the rest as the value text.
    VALUE_FORM numbers = MemForm(p, c, false, false);
    numbers.types = ValueTypes({DISP_U_NUMBER, DISP_S_NUMBER, DISP_TEMP});
    numbers.temp = TempText::RawSigned;
    // Records outside these three display types fall back to their value text.
    if (ValueFormShows(numbers, p.disp)) return ValueText(p.disp, BytesOf(p, bytes), p.size, numbers);
    return MemValueText(p, bytes, c);
}

ENTRY_RESULT MemEnterIndexByte(std::string_view text, int radix, uint8_t& byte) {
    const ENTRY_SHAPE row{.disp = DISP_U_NUMBER, .size = 1, .index = true};
    // The entry is one byte, read as decimal unless the radix is hex.
    return EnterValue(row, text, ENTRY_READING{.dec = radix != RADIX_HEX}, &byte);
}

ENTRY_SHAPE MemEntryShape(const ST_MEM_PARAM_INFO& p, bool index, bool hexInOrder, bool custom) {
    return {.disp = p.disp,
            .size = p.size,
            .reserved = !index && IsReservedName(p.name),
            .index = index,
            .q23 = !index && MemIsQ23(p),
            .crate = !index && MemIsCrate(p),
            .mah = MemIsMah(p),
            .kelvin = IsKelvin(p),
            .hexInOrder = hexInOrder,
            .decimalRegister = custom && HasBitNamesOrRegister(p)};
}

ENTRY_RESULT MemEnterCell(const ST_MEM_PARAM_INFO& p, std::string_view text, const MEM_CONV& c,
                          uint8_t* bytes) {
    const ENTRY_READING cell{.from = ENTRY_FROM::Cell, .dec = c.radix != RADIX_HEX, .empty = c.empty};
    // Typed cells never use the custom register rule (custom false), so decimalRegister is always
    // off for them.
    return EnterValue(MemEntryShape(p, c.index, c.hexInOrder, false), text, cell, bytes);
}

bool MemParseEntry(const ST_MEM_PARAM_INFO& p, std::string_view text, const MEM_CONV& c, uint8_t* bytes) {
    return MemEnterCell(p, text, c, bytes).outcome == ENTRY_OUTCOME::Stored;
}

namespace {

// A value text as a file writes it, so that a spreadsheet that opens the file keeps it: "0x" before hex
// digits it would read as another number (the readers take the prefix), "'" before a string it would
// rewrite (the string entry takes it off). Digits in image order are counted from the left, so there even
// lost leading zeros would change the value.
std::string SheetGuarded(const ST_MEM_PARAM_INFO& p, const std::string& text, const MEM_FILE_CONV& f,
                         bool index) {
    if (!index && (p.disp == DISP_STRING || p.disp == DISP_STRING_PLUS)) return platform::SheetKeptText(text);
    if (!index && (IsReservedName(p.name) || p.disp == DISP_DATE || p.disp == DISP_DATE_PLUS)) return text;
    // Index bytes, binary and in-order hex get "0x" only when SheetRewrites says a spreadsheet
    // would change them; any other hex goes through SheetSafeHex.
    const bool inOrder = index || p.disp == DISP_BINARY || (p.disp == DISP_HEX && f.hexInOrder);
    if (inOrder) return platform::SheetRewrites(text) ? "0x" + text : text;
    return platform::SheetSafeHex(text);
}

}  // namespace

std::string MemExportValue(const ST_MEM_PARAM_INFO& p, const std::string& valueText, const MEM_FILE_CONV& f,
                           bool index) {
    if (!index && MemIsCrate(p)) return valueText;  // decimal in either radix
    // The value text is parsed as hex once here and used by every branch below that writes a
    // number.
    const uint32_t n = ParseHexValueText(valueText);
    // Bit registers in the custom format are decimal in either radix, so the reader (which reads them as
    // decimal whenever the format is custom) gets back what was written.
    if (!index && p.disp == DISP_HEX && f.custom && HasBitNamesOrRegister(p) && p.size <= 4)
        return MemFormat("%u", n);
    // Hex files take the guarded value text; everything after this line applies to decimal files
    // only.
    if (!f.dec) return SheetGuarded(p, valueText, f, index);
    if (!index && f.singleArea) {
        // The stand-alone editor writes the value texts of its entries: signed fixed-point integers,
        // one-byte temperatures and signed numbers as the byte bits of their size.
        if (MemIsQ23(p)) return MemFormat("%d", int32_t(n));
        if (p.disp == DISP_TEMP && p.size == 1) return MemFormat("%d", int(n & 0xFF));
        // Signed numbers of 4 bytes or more are written as signed 32-bit values; smaller ones are
        // written as their unsigned bits, masked by MemMaxOf of their size.
        if (p.disp == DISP_S_NUMBER)
            return p.size >= 4 ? MemFormat("%d", int32_t(n)) : MemFormat("%u", n & MemMaxOf(p.size));
    }
    if (index) {
        std::string out;
        // The index text is read two hex digits at a time, and each byte is written as three
        // decimal digits: "0AFF" gives "010255". A non-hex digit counts as 0, and an odd last
        // digit is dropped.
        for (size_t i = 0; i + 1 < valueText.size(); i += 2) {
            const int hi = EntryHexDigit(valueText[i]);
            const int lo = EntryHexDigit(valueText[i + 1]);
            out += MemFormat("%03d", (hi < 0 ? 0 : hi) << 4 | (lo < 0 ? 0 : lo));
        }
        return out;
    }
    // Dec numbers from their value text, a temperature as its raw count.
    constexpr VALUE_FORM kDecFile{.types = ValueTypes({DISP_U_NUMBER, DISP_S_NUMBER, DISP_TEMP}),
                                  .temp = TempText::Raw16,
                                  .byteTemp = ByteTempText::Signed};
    if (ValueFormShows(kDecFile, p.disp)) return ValueNumberText(p.disp, n, p.size, kDecFile);
    return SheetGuarded(p, valueText, f, index);
}

const char* MemRefusalText(MemRefusal why) { return EntryRefusalText(why); }

ENTRY_RESULT MemEnterFileValue(const ST_MEM_PARAM_INFO& p, std::string_view field, const MEM_FILE_CONV& f,
                               bool index, bool keepErasedTemp, uint8_t* bytes) {
    const ENTRY_READING file{
        .from = ENTRY_FROM::File, .dec = f.dec, .keepErased = keepErasedTemp, .bitsInDec = f.singleArea};
    ENTRY_SHAPE shape = MemEntryShape(p, index, f.hexInOrder, f.custom);
    shape.reserved = false;  // a file may give a reserved parameter's bytes
    return EnterValue(shape, field, file, bytes);
}

bool MemImportStores(const ST_MEM_PARAM_INFO& p, bool index) {
    // Besides index and fixed-point records, this covers every display type from DISP_HEX to
    // DISP_BINARY in enum order, so it depends on that order.
    return index || MemIsQ23(p) || (p.disp >= DISP_HEX && p.disp <= DISP_BINARY);
}

MEM_IMPORT MemImportValue(const ST_MEM_PARAM_INFO& p, std::string_view field, const MEM_FILE_CONV& f,
                          bool index, bool keepErasedTemp, uint8_t* bytes, MemRefusal* why) {
    const ENTRY_RESULT r = MemEnterFileValue(p, field, f, index, keepErasedTemp, bytes);
    // why is set on every call, to MemRefusal::None unless the entry was refused. Every outcome
    // other than the three listed, Stored included, maps to MEM_IMPORT_STORED.
    if (why != nullptr) *why = r.outcome == ENTRY_OUTCOME::Refused ? r.why : MemRefusal::None;
    switch (r.outcome) {
        case ENTRY_OUTCOME::Refused:
            return MEM_IMPORT_REFUSED;
        case ENTRY_OUTCOME::NoDate:
            return MEM_IMPORT_DATE_ERROR;
        case ENTRY_OUTCOME::Nothing:
            return MEM_IMPORT_NOTHING;
        default:
            return MEM_IMPORT_STORED;
    }
}

std::string MemMinText(const ST_MEM_PARAM_INFO& p) {
    const bool degC = std::string_view(p.unit) == "degC";
    switch (p.disp) {
        case DISP_HEX:
        case DISP_BINARY:
            return "0x0";
        case DISP_S_NUMBER:
        case DISP_TEMP:
            // A temperature whose unit is not degC is an unsigned raw count, so its minimum is 0.
            // Signed sizes other than 1, 2 and 4 also fall back to a minimum of 0.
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
            // The hex maximum has one FF per byte: size 2 gives "0xFFFF".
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
    if (MemIsMah(p)) return "mAh";
    // mAh records show "mAh" whatever their unit text; only file columns turn an empty unit into
    // "-".
    if (fileColumn && p.unit[0] == '\0') return "-";
    return p.unit;
}

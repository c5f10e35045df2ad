/*
 * Turns a definition value's bytes into text by its display type. ValueText and ValueNumberText
 * build a VALUE_IN and hand it to TextOf. The VALUE_IN holds the number read little-endian from at
 * most four bytes, the size its formats go by, and the bytes cut to that size. TextOf first asks
 * the form's types mask whether the type has its own rule, then picks a helper for hex,
 * temperature, string, binary or block values. A type the form does not show goes to
 * OtherValueText. Every printf-style result passes through Format, so no single text is longer
 * than 63 characters.
 */
#include "definitions/ValueText.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

#include "definitions/ValueEntry.h"
#include "definitions/XmlFile.h"
#include "platform/Units.h"

namespace {

// vsnprintf returns the length the whole text would need, so a longer result is cut to the 63
// characters the buffer held; an encoding error gives an empty string.
std::string Format(const char* format, ...) {
    char buffer[64];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    return n < 0 ? std::string() : std::string(buffer, size_t(std::min<int>(n, int(sizeof buffer) - 1)));
}

// A value as the switch below sees it: its number, the size its formats go by and the bytes its byte
// lists and strings show.
struct VALUE_IN {
    uint32_t value = 0;
    int size = 0;
    std::span<const uint8_t> bytes;
};

// Reads the last byte first so each earlier byte lands lower. For example {0x34, 0x12} with size 2
// gives k=1: 0x12, then k=0: 0x1234. Sizes above 4 read only four bytes, a size of 0 or less gives
// 0, and positions past the span read as 0.
uint32_t LittleEndian(std::span<const uint8_t> bytes, int size) {
    uint32_t v = 0;
    for (int k = std::min(size, 4) - 1; k >= 0; --k)
        v = v << 8 | (size_t(k) < bytes.size() ? bytes[size_t(k)] : 0);
    return v;
}

// With lastFirst the span is walked backwards, so {0x34, 0x12} gives "1234" rather than "3412"; an
// empty span gives an empty text.
std::string HexBytes(std::span<const uint8_t> bytes, bool lastFirst) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (size_t i = 0; i < bytes.size(); ++i) {
        const uint8_t b = bytes[lastFirst ? bytes.size() - 1 - i : i];
        text += kDigits[b >> 4];
        text += kDigits[b & 0x0F];
    }
    return text;
}

// The two byte forms print the held bytes, so their digit count follows the span; the others print
// the number. A form outside the enumerators falls out of the switch to an empty text.
std::string HexValueText(const VALUE_IN& in, HexText form) {
    const uint32_t v = in.value;
    switch (form) {
        case HexText::Bytes:
            return HexBytes(in.bytes, true);
        case HexText::BytesInOrder:
            return HexBytes(in.bytes, false);
        case HexText::Digits:
            return Format("%X", v);
        case HexText::Prefixed:
            return Format("0x%X", v);
        case HexText::PrefixedWord:
            return Format(in.size == 2 ? "0x%04X" : "0x%X", v);
        case HexText::Padded:
            return Format(in.size == 2 ? "%04X" : in.size == 4 ? "%08X" : "%02X", v);
        case HexText::WordLower:
            return Format("%04x", v);
        case HexText::FieldDigits:
            return Format(in.size == 2 ? "%02X" : in.size == 4 ? "%04X" : "%X", v);
    }
    return {};
}

std::string TemperatureText(const VALUE_IN& in, const VALUE_FORM& f) {
    const uint32_t v = in.value;
    // A one-byte value with a byte rule never reaches the wide switch. Offset128 subtracts 0x80
    // modulo 256, so 0x9E becomes 0x1E and shows as 30. Both byte rules then print the result as
    // signed 8 bits, or its unsigned bits in hex.
    if (in.size == 1 && f.byteTemp != ByteTempText::AsWide) {
        const uint32_t t = f.byteTemp == ByteTempText::Offset128 ? (v - 0x80) & 0xFF : v;
        return f.hexDigits ? Format("%X", t) : Format("%d", int(int8_t(t)));
    }
    constexpr int kZero = units::kZeroCelsiusDeciKelvin;
    // Decimal text uses shown and hex text uses bits. Raw16, RawSigned and Number leave bits as
    // the whole raw value, so their hex form ignores the sign handling.
    int64_t shown = 0;  // in decimal
    uint32_t bits = v;  // in hex digits
    switch (f.temp) {
        case TempText::Tenths:
            return ValueTenthsText(v);
        case TempText::Degrees:
            // ValueDegrees already gives a 16-bit two's-complement word; taking it as int16 makes
            // negative degrees print with a minus sign.
            bits = ValueDegrees(v);
            shown = int16_t(bits);
            break;
        case TempText::DegreesWide:
            shown = int16_t((int64_t(v) - kZero) / 10);
            bits = uint16_t(shown);
            break;
        case TempText::DegreesOfSignedWord:
            shown = (int(int16_t(v)) - kZero) / 10;
            bits = uint16_t(shown);
            break;
        case TempText::Raw16:
            shown = int16_t(v & 0xFFFF);
            break;
        case TempText::RawSigned:
            shown = ValueSignedBySize(v, in.size);
            break;
        case TempText::Number:
            shown = int32_t(v);
            break;
        case TempText::LowByteOffset128:
            // Only the low byte counts: 0x64 (100) gives 100 - 128 = -28 in decimal and bits 0xE4
            // in hex.
            shown = int8_t(uint8_t((v & 0xFF) - 0x80));
            bits = uint8_t(shown);
            break;
    }
    return f.hexDigits ? Format("%X", bits) : Format("%lld", static_cast<long long>(shown));
}

// Every 0x00 followed by a later non-zero byte is a blank; the text ends where only 0x00 bytes follow.
std::string StringWithGaps(std::span<const uint8_t> bytes) {
    // Example: bytes "AB\0C\0\0" give "AB C". The first 0x00 has a later 'C', so it becomes a
    // blank; the second has only zeros after it, so the text ends. EntryBytesText then writes each
    // byte code as its UTF-8 character.
    std::string codes;
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] != 0) {
            codes += char(bytes[i]);
            continue;
        }
        if (std::all_of(bytes.begin() + std::ptrdiff_t(i), bytes.end(), [](uint8_t b) { return b == 0; }))
            break;
        codes += ' ';
    }
    return EntryBytesText(reinterpret_cast<const uint8_t*>(codes.data()), int(codes.size()));
}

// The bytes, last first, as one hexadecimal number read into 32 bits: more gives the largest value.
std::string BlockNumberText(std::span<const uint8_t> bytes, bool asSigned) {
    // Only the first four bytes build the value, little-endian. Any non-zero byte past them
    // saturates the value to 0xFFFFFFFF. Zero bytes past them change nothing.
    uint32_t value = 0;
    bool beyond = false;
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (i >= 4)
            beyond = beyond || bytes[i] != 0;
        else
            value |= uint32_t(bytes[i]) << (8 * i);
    }
    if (beyond) value = 0xFFFFFFFFu;
    if (!asSigned) return Format("%u", value);
    // The signed width comes from the byte count: one byte is 8 bits, two are 16, and any other
    // count is 32. So {0xFF} shows -1, and five bytes ending in 0x01 show -1 after saturation.
    return Format("%lld", static_cast<long long>(ValueSignedBySize(value, int(bytes.size()))));
}

std::string OtherValueText(const VALUE_IN& in, const VALUE_FORM& f) {
    switch (f.other) {
        case OtherText::Digits:
            return Format("%X", in.value);
        case OtherText::Unsigned:
            return Format("%u", in.value);
        case OtherText::UpperWord:
            return Format("%04X", in.value);
        case OtherText::Text:
            // Text stops at the first 0x00 byte, as a plain "string" does.
            return EntryStringText(in.bytes.data(), int(in.bytes.size()), false);
        case OtherText::Fixed:
            return f.otherText;
    }
    return {};
}

std::string TextOf(int disp, const VALUE_IN& in, const VALUE_FORM& f) {
    // A type outside the mask, including any code outside 0..31, never reaches the switch below
    // and shows as the form's other rule.
    if (!ValueFormShows(f, disp)) return OtherValueText(in, f);
    const uint32_t v = in.value;
    switch (disp) {
        case DISP_HEX:
            return HexValueText(in, f.hex);
        case DISP_U_NUMBER: {
            // Integer division truncates, so a count below kMa250msPerMah shows as 0.
            const uint32_t shown = f.mah ? v / units::kMa250msPerMah : v;
            return Format(f.hexDigits ? "%X" : "%u", shown);
        }
        case DISP_S_NUMBER:
            return f.hexDigits ? Format("%X", v)
                               : Format("%lld", static_cast<long long>(ValueSignedBySize(v, in.size)));
        case DISP_TEMP:
            return TemperatureText(in, f);
        case DISP_DATE:
        case DISP_DATE_PLUS:
            return ValueDateText(v, disp);
        case DISP_STRING:
            return EntryStringText(in.bytes.data(), int(in.bytes.size()), false);
        case DISP_STRING_PLUS:
            if (f.plus == PlusText::Gaps) return StringWithGaps(in.bytes);
            return EntryStringText(in.bytes.data(), int(in.bytes.size()), true);
        case DISP_BINARY: {
            if (!f.binaryDecimal) return HexBytes(in.bytes, false);
            std::string text;
            // Each byte is at least two decimal digits with no separator: {5, 123} gives "05123".
            for (uint8_t b : in.bytes) text += Format("%02d", b);
            return text;
        }
        case BASE_HEX_BLOCK:
            return HexBytes(in.bytes, true);
        case BASE_DEC_BLOCK:
        case BASE_SDEC_BLOCK:
            return BlockNumberText(in.bytes, disp == BASE_SDEC_BLOCK);
        default:
            return OtherValueText(in, f);
    }
}

}  // namespace

bool ValueFormShows(const VALUE_FORM& form, int disp) {
    // The range check keeps the shift inside 32 bits; out-of-range codes count as not shown.
    return disp >= 0 && disp < 32 && (form.types >> disp & 1) != 0;
}

std::string ValueText(int disp, std::span<const uint8_t> bytes, int size, const VALUE_FORM& form) {
    // The byte span is cut to min(span size, size). A negative size gives an empty span and a
    // value of 0.
    VALUE_IN in{.value = LittleEndian(bytes, size),
                .size = size,
                .bytes = bytes.first(std::min(bytes.size(), size_t(std::max(size, 0))))};
    // Only the number and size change; strings and byte lists still use all size bytes.
    if (form.word) {
        in.value = LittleEndian(bytes, 2);
        in.size = 2;
    }
    return TextOf(disp, in, form);
}

std::string ValueNumberText(int disp, uint32_t value, int size, const VALUE_FORM& form) {
    // The number is spread back into four little-endian bytes so byte forms can show it; the size
    // is clamped to 0..4 to stay inside that array.
    const uint8_t bytes[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16),
                              uint8_t(value >> 24)};
    const VALUE_IN in{
        .value = value, .size = size, .bytes = std::span(bytes).first(size_t(std::clamp(size, 0, 4)))};
    return TextOf(disp, in, form);
}

std::string ValueDateText(uint32_t value, int disp) {
    const int base = disp == DISP_DATE_PLUS ? 2000 : 1980;
    // The day is bits 0 to 4, the month bits 5 to 8 and the year offset the bits from 9 up. The
    // fields print as held, without a range check.
    return Format("%04d/%02d/%02d", int(value >> 9) + base, int((value >> 5) & 0x0F), int(value & 0x1F));
}

std::string ValueTenthsText(uint32_t raw) {
    return Format("%3.1f", double(raw) / 10.0 - units::kZeroCelsiusKelvin);
}

uint32_t ValueDegrees(uint32_t raw) {
    // The difference is taken in 64 bits and divided as a signed 32-bit number, so a four-byte value near
    // 0x80000000 cannot overflow.
    const int64_t difference = int64_t(raw) - units::kZeroCelsiusDeciKelvin;
    // The 0xFFFF mask keeps a negative result as its 16-bit two's-complement word.
    return uint32_t(int32_t(uint32_t(difference)) / 10) & 0xFFFF;
}

int64_t ValueSignedBySize(uint32_t value, int size) {
    if (size == 1) return int8_t(value & 0xFF);
    if (size == 2) return int16_t(value & 0xFFFF);
    // Any size other than 1 or 2, including 0, 3 and more than 4, is taken as 32 bits.
    return int32_t(value);
}

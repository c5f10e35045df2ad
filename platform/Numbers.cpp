/*
 * Leading numbers are read by hand: DigitsStart skips blanks, a sign and, for base 16, a "0x"
 * prefix, then finds the first digit. ParseInt and HasNumber both build on it, so they agree on
 * which texts hold a number, while ParseDouble skips the same blanks and hands the rest to
 * from_chars.
 */
#include "platform/Numbers.h"

#include <charconv>
#include <climits>
#include <cstddef>
#include <cstdint>

namespace platform {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

int DigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    // 99 is above every base used, so any character that is not a digit stops the scan.
    return 99;
}

// Position of the first digit and the sign; npos when there is no digit.
size_t DigitsStart(std::string_view text, int base, bool& negative) {
    size_t i = 0;
    while (i < text.size() && IsBlank(text[i])) ++i;
    negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    // The prefix is skipped only when a hex digit follows it, so "0x" alone reads as the digit 0,
    // followed by a stop at 'x'.
    if (base == 16 && i + 2 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X') &&
        DigitValue(text[i + 2]) < 16)
        i += 2;
    if (i < text.size() && DigitValue(text[i]) < base) return i;
    return std::string_view::npos;
}

}  // namespace

int ParseInt(std::string_view text, int base) {
    bool negative = false;
    size_t i = DigitsStart(text, base, negative);
    if (i == std::string_view::npos) return 0;
    int64_t value = 0;
    for (; i < text.size() && DigitValue(text[i]) < base; ++i) {
        value = value * base + DigitValue(text[i]);
        // Holding the value at INT_MAX+1 keeps the 64-bit sum from overflowing on long digit runs,
        // and still lets "-2147483648" come out exactly INT_MIN after negation.
        if (value > static_cast<int64_t>(INT_MAX) + 1) value = static_cast<int64_t>(INT_MAX) + 1;
    }
    if (negative) value = -value;
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<int>(value);
}

bool HasNumber(std::string_view text, int base) {
    bool negative = false;
    return DigitsStart(text, base, negative) != std::string_view::npos;
}

double ParseDouble(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && IsBlank(text[i])) ++i;
    // "+-5" keeps its '+', which makes from_chars fail and gives 0 rather than -5.
    if (i + 1 < text.size() && text[i] == '+' && text[i + 1] != '-') ++i;  // from_chars takes no '+'
    double value = 0.0;
    auto [end, ec] =
        std::from_chars(text.data() + i, text.data() + text.size(), value, std::chars_format::general);
    (void)end;
    if (ec != std::errc()) return 0.0;
    return value;
}

}  // namespace platform

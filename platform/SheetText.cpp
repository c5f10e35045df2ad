#include "platform/SheetText.h"

#include <algorithm>
#include <span>

#include "platform/Text.h"

namespace platform {

namespace {

bool Digit(char c) { return c >= '0' && c <= '9'; }

// The separators a locale groups thousands with.
using Groups = std::span<const std::string_view>;
constexpr std::string_view kComma[] = {","}, kPoint[] = {"."};
// A French spreadsheet's: the plain space (LibreOffice's default reading), the no-break space (its reading
// of special numbers) and the narrow no-break space (the French locale's own, in glibc and CLDR).
constexpr std::string_view kBlanks[] = {" ", "\xC2\xA0", "\xE2\x80\xAF"};

// A thousands separator and a whole group of three digits at t[j]: their length, 0 for none.
size_t GroupAt(std::string_view t, size_t j, Groups groups) {
    for (const std::string_view g : groups) {
        if (t.substr(j, g.size()) != g) continue;
        const size_t k = j + g.size();
        const bool three = k + 3 <= t.size() && Digit(t[k]) && Digit(t[k + 1]) && Digit(t[k + 2]) &&
                           (k + 3 == t.size() || !Digit(t[k + 3]));
        return three ? g.size() + 3 : 0;
    }
    return 0;
}

// Digits with thousands separators, each followed by a whole group of three ("1,234", "1000,500" with a
// comma; "1.500" with a point; "12 345 678" with blanks): the index after them, or npos when there are no
// such groups.
size_t Grouped(std::string_view t, size_t i, Groups groups) {
    size_t lead = 0;
    while (i + lead < t.size() && Digit(t[i + lead])) ++lead;
    if (lead == 0) return std::string_view::npos;
    size_t j = i + lead, found = 0;
    for (size_t n; (n = GroupAt(t, j, groups)) > 0; j += n) ++found;
    return found > 0 ? j : std::string_view::npos;
}

// The plain decimal form of a locale whose decimal separator is point and whose thousands separators are
// groups.
bool NumberIn(std::string_view t, char point, Groups groups) {
    while (!t.empty() && t.front() == ' ') t.remove_prefix(1);
    while (!t.empty() && t.back() == ' ') t.remove_suffix(1);
    size_t i = 0;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    bool digits = false;
    if (const size_t g = Grouped(t, i, groups); g != std::string_view::npos) {
        i = g;
        digits = true;
    }
    for (; i < t.size() && Digit(t[i]); ++i) digits = true;
    if (i < t.size() && t[i] == point)
        for (++i; i < t.size() && Digit(t[i]); ++i) digits = true;
    if (!digits) return false;
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        ++i;
        if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
        const size_t first = i;
        while (i < t.size() && Digit(t[i])) ++i;
        if (i == first) return false;
    }
    return i == t.size();
}

}  // namespace

bool SheetNumber(std::string_view t) {
    return NumberIn(t, '.', kComma) || NumberIn(t, ',', kPoint) || NumberIn(t, ',', kBlanks);
}

bool SheetRewrites(std::string_view field) {
    if (field.size() > 1 && field.front() == '=') return true;
    if (!SheetNumber(field)) return false;
    std::string_view t = field;
    if (!t.empty() && t.front() == '-') t.remove_prefix(1);
    const bool plain = !t.empty() && t.size() <= 15 && (t.front() != '0' || t.size() == 1);
    for (char c : t)
        if (!Digit(c)) return true;
    return !plain || field == "-0";
}

bool SheetChangesHex(std::string_view digits) {
    if (!SheetNumber(digits)) return false;
    if (digits.find_first_of("eE") != std::string_view::npos) return true;
    while (digits.size() > 1 && digits.front() == '0') digits.remove_prefix(1);
    return digits.size() > 15;
}

std::string SheetSafeHex(std::string_view digits) {
    return SheetChangesHex(digits) ? "0x" + std::string(digits) : std::string(digits);
}

namespace {

bool BeyondAscii(std::string_view text) {
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x80) return true;
    return false;
}

// The writer puts a "'" before the text: it is, after its leading "'"s, a text the spreadsheet rewrites or
// one that reads as misread UTF-8; or "'"s before a text beyond ASCII, which a spreadsheet that misreads it
// turns into such a text.
bool SheetGuards(std::string_view text) {
    const size_t quotes = std::min(text.find_first_not_of('\''), text.size());
    const std::string_view rest = text.substr(quotes);
    return SheetRewrites(rest) || MisreadUtf8(rest) || (quotes > 0 && BeyondAscii(rest));
}

}  // namespace

std::string SheetKeptText(std::string_view text) {
    return SheetGuards(text) ? "'" + std::string(text) : std::string(text);
}

std::string_view SheetTextOf(std::string_view field) {
    return !field.empty() && field.front() == '\'' && SheetGuards(field.substr(1)) ? field.substr(1) : field;
}

std::optional<std::string> SheetMisreadText(std::string_view field) {
    const std::optional<std::string> utf8 = MisreadUtf8(field);
    if (!utf8) return std::nullopt;
    const std::string_view text = field.substr(1);
    const bool writersGuard = field.front() == '\'' && !text.empty() && text.front() != '\'' &&
                              !SheetRewrites(text) && !MisreadUtf8(*utf8);
    if (writersGuard) return std::nullopt;
    return std::string(SheetTextOf(*utf8));
}

}  // namespace platform

#pragma once
// What a spreadsheet does to a CSV file that it opens and saves again with its default settings, as
// LibreOffice Calc does it in a locale with a decimal point (en-US), in one with a decimal comma (de-DE) and
// in one with a decimal comma and a blank between the thousands (fr-FR; the cases measured with soffice
// --headless --convert-to csv, under LANG=en_US.UTF-8, de_DE.UTF-8 and fr_FR.UTF-8, are the fixtures of
// tests/spreadsheet). Written apart from the tool's own CSV codec and its guard against these changes, so
// that a round trip through it tests both.
//
// Opening: every field, quoted or not, is read as a number when it is one in the plain decimal form of the
// locale (blanks around it, a sign, digits with or without thousands separators after the first group, a
// decimal separator, an exponent: "0105", "00E5", "+5", " 7", "1.50", "1,234", "1000,500", "1e3" with a
// point; "1,5", "1.500,5", ",5" with a comma; "1 500,5", "12 345 678", "1000 500" with a comma and blanks,
// where only the plain space groups thousands, not the no-break spaces, as LibreOffice 7.4 reads them by
// default under fr_FR); a field that begins with '=' is a formula and shows its result; everything else
// (dates, times, "0x1F", "'0E10", "5%", other blanks inside a text ("1 50", "1  500"), "1,2,3") stays the
// text it is. Saving: a number is written in the General format of the locale (at most 15 significant digits,
// exponent form "1E+016" from 1E16 on and for fractions below 1E-14, every integer below 2^53 in full, the
// locale's decimal separator and no thousands separators); a text as it is, quoted when it holds a comma, a
// quote or a line end; every row has as many fields as the widest row that holds text, the empty rows at the
// end are dropped, and each row ends with LF.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/SpreadsheetCsv.h"

namespace sheet {

// The locale's separators: which character is the decimal separator and which groups thousands (a comma,
// a point, a space).
enum class Locale { Point, Comma, CommaSpace };
inline constexpr Locale kLocales[] = {Locale::Point, Locale::Comma, Locale::CommaSpace};

inline const char* LocaleName(Locale l) {
    return l == Locale::Point   ? "decimal point"
           : l == Locale::Comma ? "decimal comma"
                                : "decimal comma, space";
}

namespace model {

inline bool Digit(char c) { return c >= '0' && c <= '9'; }
inline char DecimalOf(Locale l) { return l == Locale::Point ? '.' : ','; }
inline char GroupOf(Locale l) { return l == Locale::Point ? ',' : l == Locale::Comma ? '.' : ' '; }

// Digits with thousands separators, each followed by a whole group of three ("1,234", "1000,500",
// "12,345,678"), or plain digits.
inline size_t IntegerPart(std::string_view t, size_t i, char group, std::string& out) {
    const size_t start = i;
    while (i < t.size() && Digit(t[i])) out += t[i++];
    if (i == start || i >= t.size() || t[i] != group) return i;
    size_t j = i;
    std::string grouped;
    while (j + 3 < t.size() && t[j] == group && Digit(t[j + 1]) && Digit(t[j + 2]) && Digit(t[j + 3]) &&
           (j + 4 >= t.size() || !Digit(t[j + 4]))) {
        grouped += t.substr(j + 1, 3);
        j += 4;
    }
    if (grouped.empty()) return i;
    out += grouped;
    return j;
}

// The number a field is read as, if it is one.
inline std::optional<double> NumberOf(std::string_view field, Locale locale = Locale::Point) {
    std::string_view t = field;
    while (!t.empty() && t.front() == ' ') t.remove_prefix(1);
    while (!t.empty() && t.back() == ' ') t.remove_suffix(1);
    std::string plain;
    size_t i = 0;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) {
        if (t[i] == '-') plain += '-';
        ++i;
    }
    const size_t before = plain.size();
    i = IntegerPart(t, i, GroupOf(locale), plain);
    bool digits = plain.size() > before;
    if (i < t.size() && t[i] == DecimalOf(locale)) {
        plain += '.';
        ++i;
        while (i < t.size() && Digit(t[i])) {
            plain += t[i++];
            digits = true;
        }
    }
    if (!digits) return std::nullopt;
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        plain += 'e';
        ++i;
        if (i < t.size() && (t[i] == '+' || t[i] == '-')) plain += t[i++];
        const size_t first = i;
        while (i < t.size() && Digit(t[i])) plain += t[i++];
        if (i == first) return std::nullopt;
    }
    if (i != t.size()) return std::nullopt;
    errno = 0;
    const double v = std::strtod(plain.c_str(), nullptr);
    // Beyond what a double holds, or finer than its normal range: the text stays.
    if (errno == ERANGE || std::isinf(v) || (v != 0 && std::fabs(v) < 2.2250738585072014e-308))
        return std::nullopt;
    return v;
}

inline std::string StripZeros(std::string s) {
    if (s.find('.') == std::string::npos) return s;
    while (s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
    return s;
}

// The General format of a number, with a decimal point.
inline std::string General(double v) {
    if (v == 0) return "0";
    char buffer[400];
    if (std::fabs(v) < 9007199254740992.0 && v == std::floor(v)) {
        std::snprintf(buffer, sizeof buffer, "%.0f", v);
        return buffer;
    }
    std::snprintf(buffer, sizeof buffer, "%.14e", v);
    const std::string e14 = buffer;
    const size_t e = e14.find('e');
    const int exponent = std::atoi(e14.c_str() + e + 1);
    if (std::fabs(v) > 1e15 || exponent <= -15) {
        std::snprintf(buffer, sizeof buffer, "%sE%c%03d", StripZeros(e14.substr(0, e)).c_str(),
                      exponent < 0 ? '-' : '+', std::abs(exponent));
        return buffer;
    }
    std::snprintf(buffer, sizeof buffer, "%.*f", exponent >= 14 ? 0 : 14 - exponent, v);
    return StripZeros(buffer);
}

inline std::string Written(const std::string& cell) {
    if (cell.find_first_of(",\"\r\n") == std::string::npos) return cell;
    std::string out = "\"";
    for (char c : cell) out += c == '"' ? std::string("\"\"") : std::string(1, c);
    return out + "\"";
}

}  // namespace model

// The text a field holds after the spreadsheet opened and saved it (before the CSV quoting).
inline std::string DefaultCell(std::string_view field, Locale locale = Locale::Point) {
    if (field.size() > 1 && field.front() == '=') return field[1] == '=' ? "Err:520" : "#NAME?";
    if (const std::optional<double> v = model::NumberOf(field, locale)) {
        std::string written = model::General(*v);
        std::replace(written.begin(), written.end(), '.', model::DecimalOf(locale));
        return written;
    }
    return std::string(field);
}

// A CSV text as the spreadsheet saves it again.
inline std::string Defaults(std::string_view text, Locale locale = Locale::Point) {
    std::vector<std::vector<std::string>> rows = PythonRows(text);
    size_t width = 0, used = 0;
    for (size_t r = 0; r < rows.size(); ++r) {
        for (std::string& cell : rows[r]) cell = DefaultCell(cell, locale);
        for (size_t k = rows[r].size(); k > 0; --k)
            if (!rows[r][k - 1].empty()) {
                width = std::max(width, k);
                used = r + 1;
                break;
            }
    }
    std::string out;
    for (size_t r = 0; r < used; ++r) {
        for (size_t k = 0; k < width; ++k) {
            if (k > 0) out += ',';
            if (k < rows[r].size()) out += model::Written(rows[r][k]);
        }
        out += '\n';
    }
    return out;
}

}  // namespace sheet

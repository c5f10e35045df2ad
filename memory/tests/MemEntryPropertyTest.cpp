// The value entry over generated inputs: for every display type and size, a typed cell or a file's value
// field is either stored so that it shows back as the same value (or the display's own form of it), or
// refused with a reason that names it; a file's text longer than its parameter is stored cut and named.
// No entry ends any other way.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "memory/MemConvert.h"

namespace {

struct SHAPE_CASE {
    int disp;
    int size;
    const char* unit;
    bool index = false;
    bool q23 = false;
    bool empty = false;  // a cell of empty data
};

std::vector<SHAPE_CASE> Shapes() {
    std::vector<SHAPE_CASE> out;
    for (int size : {1, 2, 3, 4, 6}) {
        out.push_back({.disp = DISP_HEX, .size = size, .unit = "-"});
        out.push_back({.disp = DISP_BINARY, .size = size, .unit = "-"});
        out.push_back({.disp = DISP_U_NUMBER, .size = size, .unit = "-"});
        out.push_back({.disp = DISP_U_NUMBER, .size = size, .unit = "-", .empty = true});
        out.push_back({.disp = DISP_U_NUMBER, .size = size, .unit = "-", .index = true});
        out.push_back({.disp = DISP_S_NUMBER, .size = size, .unit = "-"});
        out.push_back({.disp = DISP_TEMP, .size = size, .unit = "degC"});
        out.push_back({.disp = DISP_TEMP, .size = size, .unit = "degC", .empty = true});
        out.push_back({.disp = DISP_STRING, .size = size, .unit = "-"});
        out.push_back({.disp = DISP_STRING_PLUS, .size = size, .unit = "-"});
    }
    for (int size : {2, 3, 4}) {
        out.push_back({.disp = DISP_TEMP, .size = size, .unit = "0.1K"});
        out.push_back({.disp = DISP_U_NUMBER, .size = size, .unit = "mA250ms"});
        out.push_back({.disp = DISP_U_NUMBER, .size = size, .unit = "mA250ms", .empty = true});
        out.push_back({.disp = DISP_U_NUMBER, .size = size, .unit = "-", .q23 = true});
        out.push_back({.disp = DISP_U_NUMBER, .size = size, .unit = "C-rate", .q23 = true});
    }
    out.push_back({.disp = DISP_STRING, .size = 12, .unit = "-"});
    for (int size : {2, 4}) {
        out.push_back({.disp = DISP_DATE, .size = size, .unit = "-"});
        out.push_back({.disp = DISP_DATE_PLUS, .size = size, .unit = "-"});
    }
    return out;
}

ST_MEM_PARAM_INFO Record(const SHAPE_CASE& s) {
    ST_MEM_PARAM_INFO p;
    p.disp = s.disp;
    p.size = s.size;
    p.q23_9 = s.q23 ? 1 : 0;
    std::snprintf(p.unit, sizeof p.unit, "%s", s.unit);
    std::snprintf(p.name, sizeof p.name, "%s", "Value");
    return p;
}

std::string Text(long long v, bool dec) {
    char out[40];
    if (dec) {
        std::snprintf(out, sizeof out, "%lld", v);
    } else {
        std::snprintf(out, sizeof out, v < 0 ? "-%llX" : "%llX", v < 0 ? -v : v);
    }
    return out;
}

// Entries of every class: each limit and one past it, far past, negatives, wrap candidates, non-numbers,
// partial numbers, empty and quoted text.
std::vector<std::string> NumberEntries(bool dec) {
    std::vector<std::string> out;
    const long long limits[] = {0,
                                1,
                                127,
                                128,
                                255,
                                256,
                                32767,
                                32768,
                                65535,
                                65536,
                                8388607,
                                8388608,
                                16777215,
                                16777216,
                                2147483647,
                                2147483648,
                                4294967295,
                                4294967296,
                                99999999999LL,
                                12,
                                3000,
                                2980,
                                25,
                                -1,
                                -40,
                                -128,
                                -129,
                                -255,
                                -256,
                                -32768,
                                -32769,
                                -65535,
                                -2147483648LL,
                                -2147483649LL,
                                -4294967295LL,
                                -4294967296LL};
    for (long long v : limits) out.push_back(Text(v, dec));
    for (const char* t : {"",     " ",      "abc", "12abc", "+12", "1.5", "1 2", "1e3", "--1", "-",   "0x",
                          "0x1F", "\"12\"", "1,2", " 42 ",  "\t7", "1.",  ".5",  "12-", "G1",  "ffff"})
        out.push_back(t);
    return out;
}

std::vector<std::string> DateEntries() {
    std::vector<std::string> out;
    for (const char* t :
         {"2030/1/5",       "2024/2/29",  "2023/2/29",  "2030/4/31", "2030/1/31",  "2030/12/31",
          "2030/0/5",       "2030/13/5",  "2030/15/5",  "2030/16/5", "2030/1/0",   "2030/1/32",
          "2030/1/45",      "2024/13/45", "1979/12/31", "1980/1/1",  "1999/12/31", "2000/1/1",
          "2107/12/31",     "2108/1/1",   "2127/12/31", "2128/1/1",  "99999/1/1",  "-2030/1/5",
          "2030/-1/5",      "2030/1/-5",  "+2030/1/5",  "20x0/5/17", "2030/1x/5",  "2030/1/5x",
          "2030-1-5",       "2030/1",     "2030/1/5/7", "",          "abc",        "\"2030/1/5\"",
          " 2030 / 1 / 5 ", "2107/15/31", "2127/15/31", "1980/0/0",  "2000/0/0",   "2030/1/",
          "/1/5",           "2030//5"})
        out.push_back(t);
    return out;
}

std::vector<std::string> StringEntries(int size) {
    std::vector<std::string> out = {"", "\"Q\"", "A B", " AB", "A  B", "AB ", "a,b"};
    const std::string letters = "ZBGIRKTAMBERXYZQWERTYUIOP";
    for (int n : {1, size - 1, size, size + 1, size + 8, 20})
        if (n > 0) out.push_back(letters.substr(0, size_t(std::min<int>(n, int(letters.size())))));
    return out;
}

std::vector<std::string> Entries(const SHAPE_CASE& s, bool dec) {
    if (s.disp == DISP_DATE || s.disp == DISP_DATE_PLUS) return DateEntries();
    if (s.disp == DISP_STRING || s.disp == DISP_STRING_PLUS) return StringEntries(s.size);
    std::vector<std::string> out = NumberEntries(dec);
    if (s.q23) out.insert(out.end(), {"1.25", "-1.5", "0.05", "1.96", "+1.5", "1..2", "-0.0"});
    if (s.disp == DISP_BINARY || s.disp == DISP_HEX)
        out.insert(out.end(), {"A0", "A0FF", "00A0FF", "ABC", "-A"});
    return out;
}

std::string Upper(std::string t) {
    for (char& c : t) c = char(std::toupper(static_cast<unsigned char>(c)));
    return t;
}

std::string Trimmed(std::string t) {
    while (!t.empty() && std::isspace(static_cast<unsigned char>(t.back()))) t.pop_back();
    size_t i = 0;
    while (i < t.size() && std::isspace(static_cast<unsigned char>(t[i]))) ++i;
    return t.substr(i);
}

bool ReadInteger(std::string t, bool dec, long long& v) {
    t = Trimmed(t);
    bool negative = !t.empty() && t[0] == '-';
    if (negative) t.erase(0, 1);
    if (!dec && t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) t.erase(0, 2);
    if (t.empty() || t.size() > 15) return false;
    unsigned long long u = 0;
    for (char c : t) {
        const int d = std::isdigit(static_cast<unsigned char>(c))    ? c - '0'
                      : std::isxdigit(static_cast<unsigned char>(c)) ? std::toupper(c) - 'A' + 10
                                                                     : 99;
        if (d >= (dec ? 10 : 16)) return false;
        u = u * (dec ? 10 : 16) + unsigned(d);
    }
    v = negative ? -static_cast<long long>(u) : static_cast<long long>(u);
    return true;
}

// Bits the display of a hex number shows.
int HexBits(const SHAPE_CASE& s) {
    if (s.disp == DISP_TEMP) return s.size == 1 ? 8 : 16;
    return 8 * std::min(s.size, 4);
}

// The entry shows back as itself: the same number (hex in the bits the display shows), the same date
// fields, the same text (a "string+" without its trailing blanks), the same digits.
// A file in Dec gives a negative four-byte fixed-point value as its unsigned bits.
// A file writes "0x" before hex digits a spreadsheet would read as another number; a Dec index is its digits,
// whatever leading zeros it lost.
bool ShowsBack(const SHAPE_CASE& s, const std::string& entry, const std::string& shown, bool dec, bool file) {
    auto unprefixed = [](std::string t) { return t.rfind("0X", 0) == 0 ? t.erase(0, 2) : t; };
    if (s.index && file && dec) {
        std::string e = Trimmed(entry), d = shown;
        while (e.size() > 1 && e[0] == '0') e.erase(0, 1);
        while (d.size() > 1 && d[0] == '0') d.erase(0, 1);
        return e == d;
    }
    switch (s.disp) {
        case DISP_HEX: {
            std::string e = unprefixed(Upper(Trimmed(entry)));
            std::string d = unprefixed(Upper(shown));
            while (e.size() > 1 && e[0] == '0') e.erase(0, 1);
            while (d.size() > 1 && d[0] == '0') d.erase(0, 1);
            return e == d;
        }
        case DISP_BINARY:  // a cell may give the first bytes only
            return unprefixed(Upper(shown))
                       .rfind(file ? unprefixed(Upper(Trimmed(entry))) : Upper(Trimmed(entry)), 0) == 0;
        case DISP_DATE:
        case DISP_DATE_PLUS: {
            int y1, m1, d1, y2, m2, d2;
            return std::sscanf(entry.c_str(), "%d / %d / %d", &y1, &m1, &d1) == 3 &&
                   std::sscanf(shown.c_str(), "%d/%d/%d", &y2, &m2, &d2) == 3 && y1 == y2 && m1 == m2 &&
                   d1 == d2;
        }
        case DISP_STRING:
            return shown == entry;
        case DISP_STRING_PLUS: {
            std::string e = entry;
            while (!e.empty() && e.back() == ' ') e.pop_back();
            return shown == e;
        }
        default:
            break;
    }
    if (s.q23 && std::string(s.unit) == "C-rate") {
        // Units and the first decimal are kept.
        std::string e = Trimmed(entry);
        const size_t dot = e.find('.');
        if (dot == std::string::npos)
            e += ".0";
        else
            e = e.substr(0, dot + 2) + (dot + 1 == e.size() ? "0" : "");
        if (e[0] == '.') e = "0" + e;
        if (e.rfind("-.", 0) == 0) e = "-0" + e.substr(1);
        return shown == e || (e == "-0.0" && shown == "0.0");
    }
    long long a, b;
    if (!ReadInteger(entry, dec, a) || !ReadInteger(shown, dec, b)) return false;
    if (dec && !(file && s.q23 && s.size >= 4)) return a == b;
    const unsigned long long mask = (1ull << HexBits(s)) - 1;
    return (static_cast<unsigned long long>(a) & mask) == (static_cast<unsigned long long>(b) & mask);
}

struct TALLY {
    int cases = 0;
    int stored = 0;
    int cut = 0;
    int refused = 0;
    int other = 0;
    void Add(const TALLY& t) {
        cases += t.cases, stored += t.stored, cut += t.cut, refused += t.refused, other += t.other;
    }
    void Print(const char* what) const {
        std::printf(
            "%-26s %7d generated, %7d stored exactly, %4d stored cut and named, %7d refused by name, %d "
            "other\n",
            what, cases, stored, cut, refused, other);
    }
};

const char* DispName(const SHAPE_CASE& s) {
    if (s.index) return "u_number (index)";
    if (s.q23) return std::string(s.unit) == "C-rate" ? "Q23.9 C-rate" : "Q23.9";
    switch (s.disp) {
        case DISP_HEX:
            return "Hex";
        case DISP_BINARY:
            return "Binary";
        case DISP_U_NUMBER:
            return "u_number";
        case DISP_S_NUMBER:
            return "s_number";
        case DISP_TEMP:
            return "temp";
        case DISP_DATE:
            return "date";
        case DISP_DATE_PLUS:
            return "date+";
        case DISP_STRING:
            return "string";
        case DISP_STRING_PLUS:
            return "string+";
        default:
            return "other";
    }
}

// What an entry is shown back as: a cell's text, or what an export in the file's radix writes.
std::string ShownBack(const SHAPE_CASE& s, const ST_MEM_PARAM_INFO& p, const uint8_t* bytes, bool dec,
                      bool file) {
    MEM_CONV c;
    c.radix = dec ? RADIX_DEC : RADIX_HEX;
    c.index = s.index;
    c.empty = s.empty;
    if (!file) return MemDisplayText(p, bytes, c);
    // An "mA250ms" maximum is the erased value of an exported empty area: it stays raw, as the area shows it.
    c.empty = std::string(s.unit) == "mA250ms" &&
              std::all_of(bytes, bytes + s.size, [](uint8_t b) { return b == 0xFF; });
    const MEM_FILE_CONV f{.dec = dec};
    return MemExportValue(p, MemValueText(p, bytes, c), f, s.index);
}

void Check(const SHAPE_CASE& s, const std::string& entry, bool dec, bool file, TALLY& tally) {
    const ST_MEM_PARAM_INFO p = Record(s);
    std::vector<uint8_t> bytes(size_t(s.size), 0x5A);
    const std::vector<uint8_t> before = bytes;
    ENTRY_RESULT r;
    if (file) {
        r = MemEnterFileValue(p, Trimmed(entry), MEM_FILE_CONV{.dec = dec}, s.index, false, bytes.data());
    } else {
        MEM_CONV c;
        c.radix = dec ? RADIX_DEC : RADIX_HEX;
        c.index = s.index;
        c.empty = s.empty;
        r = MemEnterCell(p, entry, c, bytes.data());
    }
    ++tally.cases;
    const std::string reason = EntryReasonText(r, s.size);
    SCOPED_TRACE(std::string(file ? "file " : "cell ") + (dec ? "Dec " : "Hex ") + "disp " +
                 std::to_string(s.disp) + " size " + std::to_string(s.size) + " unit " + s.unit +
                 (s.index ? " index" : "") + (s.empty ? " empty" : "") + " entry [" + entry + "]");
    switch (r.outcome) {
        case ENTRY_OUTCOME::Stored: {
            const std::string shown = ShownBack(s, p, bytes.data(), dec, file);
            EXPECT_TRUE(ShowsBack(s, file ? Trimmed(entry) : entry, shown, dec, file))
                << "shown back as [" << shown << "]";
            ++tally.stored;
            break;
        }
        case ENTRY_OUTCOME::Cut: {
            const std::string shown = ShownBack(s, p, bytes.data(), dec, file);
            EXPECT_TRUE(file);
            EXPECT_EQ(shown, r.storedAs);
            std::string beginning = Trimmed(entry).substr(0, size_t(s.size));
            while (s.disp == DISP_STRING_PLUS && !beginning.empty() && beginning.back() == ' ')
                beginning.pop_back();
            EXPECT_EQ(r.storedAs, beginning);
            EXPECT_EQ(reason, "longer than " + std::to_string(s.size) + " characters: stored as \"" +
                                  r.storedAs + "\"");
            ++tally.cut;
            break;
        }
        case ENTRY_OUTCOME::Refused:
            EXPECT_NE(r.why, EntryRefusal::None);
            EXPECT_FALSE(reason.empty());
            EXPECT_EQ(bytes, before) << "a refused entry changed the bytes";
            ++tally.refused;
            break;
        case ENTRY_OUTCOME::NoDate:  // the reader stops with its format message, nothing stored
            EXPECT_TRUE(file);
            EXPECT_EQ(entry.find('/'), std::string::npos);
            EXPECT_EQ(bytes, before);
            ++tally.refused;
            break;
        case ENTRY_OUTCOME::Nothing:
            ADD_FAILURE() << "a value of a display type that files carry stored nothing";
            ++tally.other;
            break;
    }
}

TEST(MemEntryProperty, EveryEntryIsStoredExactlyOrRefusedByName) {
    std::map<std::string, TALLY> byDisplay;
    for (const SHAPE_CASE& s : Shapes())
        for (bool dec : {true, false})
            for (bool file : {false, true}) {
                if (file && s.empty) continue;  // files have no raw cells
                for (const std::string& entry : Entries(s, dec))
                    Check(s, entry, dec, file, byDisplay[DispName(s)]);
            }
    TALLY tally;
    for (const auto& [name, t] : byDisplay) {
        t.Print(name.c_str());
        tally.Add(t);
    }
    tally.Print("value entries");
    EXPECT_EQ(tally.cases, tally.stored + tally.cut + tally.refused);
    EXPECT_EQ(tally.other, 0);
    EXPECT_GT(tally.stored, 0);
    EXPECT_GT(tally.refused, 0);
    EXPECT_GT(tally.cut, 0);
}

// ---- Dates ---------------------------------------------------------------------------------------------

struct DATE_SHAPE {
    int disp;
    int size;
    int base;  // the year of value 0
};

// The ways a date reaches the entry: a cell or a file's field, in either radix (a date reads the same in
// both: the generated dates take two of the four ways, the shown ones the other two).
struct DATE_READING {
    bool dec;
    bool file;
};
constexpr DATE_READING kGeneratedReadings[] = {{true, false}, {false, true}};
constexpr DATE_READING kShownReadings[] = {{false, false}, {true, true}};

ENTRY_RESULT EnterDate(const ST_MEM_PARAM_INFO& p, const std::string& text, DATE_READING r, uint8_t* bytes) {
    if (r.file) return MemEnterFileValue(p, text, MEM_FILE_CONV{.dec = r.dec}, false, false, bytes);
    MEM_CONV c;
    c.radix = r.dec ? RADIX_DEC : RADIX_HEX;
    return MemEnterCell(p, text, c, bytes);
}

// What the parameter shows of its bytes: a cell's text, or the field an export of that radix writes.
std::string ShownDate(const ST_MEM_PARAM_INFO& p, const uint8_t* bytes, DATE_READING r) {
    MEM_CONV c;
    c.radix = r.dec ? RADIX_DEC : RADIX_HEX;
    if (!r.file) return MemDisplayText(p, bytes, c);
    return MemExportValue(p, MemValueText(p, bytes, c), MEM_FILE_CONV{.dec = r.dec}, false);
}

struct YMD {
    long long y, m, d;
};

YMD FieldsOf(const std::string& text) {
    YMD f{-1, -1, -1};
    std::sscanf(text.c_str(), "%lld/%lld/%lld", &f.y, &f.m, &f.d);
    return f;
}

// The calendar's own answer, not the entry's.
bool CalendarHas(const YMD& f) {
    using namespace std::chrono;
    if (f.m < 0 || f.m > 255 || f.d < 0 || f.d > 255) return false;
    return year_month_day{year{int(f.y)}, month{unsigned(f.m)}, day{unsigned(f.d)}}.ok();
}

std::vector<uint8_t> DateBytes(const DATE_SHAPE& s, long long y, long long m, long long d) {
    std::vector<uint8_t> b(size_t(s.size), 0);
    MemStoreValue(b.data(), s.size, ((y - s.base) * 16 + m) * 32 + d);
    return b;
}

// One date text over current bytes: the date those bytes show comes back as they are; any other date is
// stored only when the calendar has it and the size holds its year, and then shows back as entered.
void CheckDate(const DATE_SHAPE& s, const std::vector<uint8_t>& current, const YMD& e,
               const std::string& text, DATE_READING r, TALLY& tally) {
    ST_MEM_PARAM_INFO p;
    p.disp = s.disp;
    p.size = s.size;
    std::snprintf(p.unit, sizeof p.unit, "-");
    std::snprintf(p.name, sizeof p.name, "Made");
    std::vector<uint8_t> bytes = current;
    const YMD shown = FieldsOf(ShownDate(p, current.data(), r));
    const ENTRY_RESULT result = EnterDate(p, text, r, bytes.data());
    ++tally.cases;
    auto where = [&] {  // built only for a failure: the test makes millions of cases
        return std::string(r.file ? "file " : "cell ") + (r.dec ? "Dec " : "Hex ") +
               DispName({s.disp, s.size, "-"}) + " size " + std::to_string(s.size) + " over " +
               ShownDate(p, current.data(), r) + " entry [" + text + "]";
    };
    const long long v = ((e.y - s.base) * 16 + e.m) * 32 + e.d;
    const bool same = e.y == shown.y && e.m == shown.m && e.d == shown.d;
    const bool fits = v >= 0 && v <= (long long)(MemMaxOf(s.size));
    if (result.outcome == ENTRY_OUTCOME::Refused) {
        ++tally.refused;
        EXPECT_EQ(bytes, current) << where();
        EXPECT_FALSE(same) << "the date the bytes show was refused: " << where();
        EXPECT_EQ(result.why, CalendarHas(e) ? EntryRefusal::OutOfRange : EntryRefusal::NotADate) << where();
        EXPECT_FALSE(CalendarHas(e) && fits) << where();
        return;
    }
    if (result.outcome != ENTRY_OUTCOME::Stored) {
        ++tally.other;
        ADD_FAILURE() << "neither stored nor refused: " << where();
        return;
    }
    ++tally.stored;
    EXPECT_TRUE(same || CalendarHas(e)) << "a date no calendar has was stored over another: " << where();
    if (same) {
        EXPECT_EQ(bytes, current) << "the date the bytes show did not keep them: " << where();
    }
    const YMD back = FieldsOf(ShownDate(p, bytes.data(), r));
    EXPECT_TRUE(back.y == e.y && back.m == e.m && back.d == e.d) << "shown back otherwise: " << where();
}

// Dates the calendar has and has not (leap years, months of 30 days, month and day 0, the bits' limits, the
// years each size holds and one past them), written with and without leading zeros, over bytes of ordinary,
// erased, zero and odd gauge dates; and every date of two bytes over the bytes that show it.
TEST(MemEntryProperty, ADateIsACalendarDayOrTheOneItsBytesShow) {
    const DATE_SHAPE shapes[] = {
        {DISP_DATE, 2, 1980}, {DISP_DATE_PLUS, 2, 2000}, {DISP_DATE, 4, 1980}, {DISP_DATE_PLUS, 4, 2000}};
    std::map<std::string, TALLY> byDisplay;
    for (const DATE_SHAPE& s : shapes) {
        TALLY& tally = byDisplay[std::string(s.disp == DISP_DATE ? "date" : "date+") + " (" +
                                 std::to_string(s.size) + " bytes)"];
        const std::vector<std::vector<uint8_t>> currents = {DateBytes(s, 2025, 2, 26),
                                                            std::vector<uint8_t>(size_t(s.size), 0xFF),
                                                            std::vector<uint8_t>(size_t(s.size), 0x00),
                                                            DateBytes(s, 2030, 2, 30),
                                                            DateBytes(s, 2023, 2, 29),
                                                            DateBytes(s, 2024, 4, 31),
                                                            DateBytes(s, 2024, 15, 0)};
        const long long years[] = {s.base - 1, s.base, 1999, 2000,         2023,
                                   2024,       2030,   2100, s.base + 127, s.base + 128};
        for (const std::vector<uint8_t>& current : currents)
            for (long long y : years)
                for (long long m = 0; m <= 16; ++m)
                    for (long long d : {0, 1, 28, 29, 30, 31, 32})
                        for (const char* form : {"%lld/%lld/%lld", "%04lld/%02lld/%02lld"}) {
                            char text[40];
                            std::snprintf(text, sizeof text, form, y, m, d);
                            for (DATE_READING r : kGeneratedReadings)
                                CheckDate(s, current, {y, m, d}, text, r, tally);
                        }
        // Every shown date over its own bytes: all of two bytes, a sample of four.
        std::mt19937 rnd(11);
        const uint32_t count = s.size == 2 ? 0x10000 : 4096;
        for (uint32_t i = 0; i < count; ++i) {
            std::vector<uint8_t> current(size_t(s.size));
            MemStoreValue(current.data(), s.size, s.size == 2 ? i : rnd());
            for (DATE_READING r : kShownReadings) {
                ST_MEM_PARAM_INFO p;
                p.disp = s.disp;
                p.size = s.size;
                const std::string shown = ShownDate(p, current.data(), r);
                CheckDate(s, current, FieldsOf(shown), shown, r, tally);
            }
        }
    }
    TALLY tally;
    for (const auto& [name, t] : byDisplay) {
        t.Print(name.c_str());
        tally.Add(t);
    }
    tally.Print("date entries");
    EXPECT_EQ(tally.other, 0);
    EXPECT_EQ(tally.cases, tally.stored + tally.refused);
}

}  // namespace

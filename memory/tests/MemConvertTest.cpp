// Value conversions: image to cell, cell to image, value text, file fields, Min and Max.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "memory/MemConvert.h"

namespace {

// Builds a parameter record of the given display type and size. Unit and name are copied with
// snprintf, so a text longer than the record's array is cut and still ends in a terminator. Every
// other field keeps what ST_MEM_PARAM_INFO's default construction gives it.
ST_MEM_PARAM_INFO Rec(int disp, int size, const char* unit = "-", const char* name = "Value") {
    ST_MEM_PARAM_INFO p;
    p.disp = disp;
    p.size = size;
    std::snprintf(p.unit, sizeof p.unit, "%s", unit);
    std::snprintf(p.name, sizeof p.name, "%s", name);
    return p;
}

// Conversion settings for one call: the radix, whether the area was found empty (erased), and
// whether an index record's byte-wise text is wanted, which MemValueText reads.
MEM_CONV Conv(int radix, bool empty = false, bool index = false) {
    MEM_CONV c;
    c.radix = radix;
    c.empty = empty;
    c.index = index;
    return c;
}

// One display case: the same bytes are formatted once in decimal and once in hexadecimal, and both
// texts are checked; `empty` marks bytes of an erased area.
struct ShowCase {
    const char* what;
    int disp;
    const char* unit;
    std::vector<uint8_t> bytes;
    bool empty;
    const char* dec;
    const char* hex;
};

// Two-byte degC values are raw tenths of a kelvin: 0x0BA4 is 2980, and (2980 - 2730) / 10 gives
// 25, shown as 19 in hex; with unit 0.1K the raw number is shown instead. A one-byte temperature
// is raw minus 128, so 0x99 (153) is 25. With `empty` set the value is shown raw as a signed
// number. mA250ms divides by 14400, so 43200000 is 3000. Dates count the year from 1980 (date+
// from 2000) in bits 9 up, which is why a third byte of 0x01 adds 128 years.
TEST(MemConvert, DisplayRules) {
    const ShowCase cases[] = {
        {"2-byte degC 2980", DISP_TEMP, "degC", {0xA4, 0x0B}, false, "25", "19"},
        {"2-byte 0.1K 2980", DISP_TEMP, "0.1K", {0xA4, 0x0B}, false, "2980", "BA4"},
        {"2725 truncates toward zero", DISP_TEMP, "degC", {0xA5, 0x0A}, false, "0", "0"},
        {"2720 is -1", DISP_TEMP, "degC", {0xA0, 0x0A}, false, "-1", "FFFF"},
        {"empty FF FF is raw", DISP_TEMP, "degC", {0xFF, 0xFF}, true, "-1", "FFFF"},
        {"1-byte temp 0x99", DISP_TEMP, "degC", {0x99}, false, "25", "19"},
        {"1-byte temp empty 0xFF", DISP_TEMP, "degC", {0xFF}, true, "-1", "FF"},
        {"mA250ms 3000 mAh", DISP_U_NUMBER, "mA250ms", {0x00, 0x2E, 0x93, 0x02}, false, "3000", "BB8"},
        {"mA250ms empty is raw",
         DISP_U_NUMBER,
         "mA250ms",
         {0x00, 0x2E, 0x93, 0x02},
         true,
         "43200000",
         "2932E00"},
        {"date", DISP_DATE, "-", {0x5A, 0x3A}, false, "2009/02/26", "2009/02/26"},
        {"date+", DISP_DATE_PLUS, "-", {0x5A, 0x3A}, false, "2029/02/26", "2029/02/26"},
        {"4-byte date: year over the whole value",
         DISP_DATE,
         "-",
         {0x5A, 0x3A, 0x01, 0x00},
         false,
         "2137/02/26",
         "2137/02/26"},
        {"3-byte date+: year over the whole value",
         DISP_DATE_PLUS,
         "-",
         {0x5A, 0x3A, 0x01},
         false,
         "2157/02/26",
         "2157/02/26"},
        {"4-byte degC at the top of the signed range",
         DISP_TEMP,
         "degC",
         {0xFF, 0xFF, 0xFF, 0x7F},
         false,
         "-13381",  // (0x7FFFFFFF - 2730) / 10 = 214748091 kept to 16 bits
         "CBBB"},
        {"4-byte degC 0x80000000 does not overflow",
         DISP_TEMP,
         "degC",
         {0x00, 0x00, 0x00, 0x80},
         false,
         "-13381",  // (2147483648 - 2730) / 10 = 214748091
         "CBBB"},
        {"4-byte degC 0x80000AA9, the last before the difference wraps",
         DISP_TEMP,
         "degC",
         {0xA9, 0x0A, 0x00, 0x80},
         false,
         "-13108",  // 2147483647 / 10 = 214748364
         "CCCC"},
        {"4-byte degC 0x80000AAA divides the wrapped difference",
         DISP_TEMP,
         "degC",
         {0xAA, 0x0A, 0x00, 0x80},
         false,
         "13108",  // -2147483648 / 10 = -214748364
         "3334"},
        {"4-byte degC FFFFFFFF", DISP_TEMP, "degC", {0xFF, 0xFF, 0xFF, 0xFF}, false, "-273", "FEEF"},
        {"s_number 1 byte", DISP_S_NUMBER, "-", {0x80}, false, "-128", "80"},
        {"s_number 2 bytes", DISP_S_NUMBER, "mA", {0x48, 0xF4}, false, "-3000", "F448"},
        {"Hex last byte first", DISP_HEX, "-", {0x34, 0x12}, false, "1234", "1234"},
        {"Binary first byte first", DISP_BINARY, "-", {0x34, 0x12}, false, "3412", "3412"},
        {"string stops at 0x00", DISP_STRING, "-", {'K', 'V', 'R', 0, 'X'}, false, "KVR", "KVR"},
        {"string+ pieces",
         DISP_STRING_PLUS,
         "-",
         {'A', 'B', 0, 'C', 'D', 0, 'E', 'F'},
         false,
         "AB CD EF",
         "AB CD EF"},
        {"string+ ends at an empty piece",
         DISP_STRING_PLUS,
         "-",
         {'A', 'B', 0, 0, 'C', 'D'},
         false,
         "AB",
         "AB"},
    };
    // The record's size comes from the byte count, so the one-, two-, three- and four-byte forms
    // of a type are chosen by the length of `bytes` alone.
    for (const ShowCase& c : cases) {
        const ST_MEM_PARAM_INFO p = Rec(c.disp, int(c.bytes.size()), c.unit);
        EXPECT_EQ(MemDisplayText(p, c.bytes.data(), Conv(RADIX_DEC, c.empty)), c.dec) << c.what;
        EXPECT_EQ(MemDisplayText(p, c.bytes.data(), Conv(RADIX_HEX, c.empty)), c.hex) << c.what;
    }
}

// Four-byte temperatures from 0x80000000 up to the value where the difference to 2730 leaves 31 bits: the
// difference is a positive number there, shown truncated to 16 bits in both radixes.
TEST(MemConvert, FourByteTemperatureAcrossTheSignBoundary) {
    // Each raw value is written little-endian, and the expectation recomputes the rule on its own
    // terms. It takes the difference to 2730 in unsigned 32-bit arithmetic, divides it by 10 and
    // masks it to 16 bits. Decimal reads those 16 bits as a signed number; hexadecimal prints them
    // without leading zeros. The loop covers 2730 values, ending where the difference is exactly
    // 0x7FFFFFFF.
    const ST_MEM_PARAM_INFO p = Rec(DISP_TEMP, 4, "degC");
    for (uint32_t raw = 0x80000000u; raw <= 0x80000AA9u; ++raw) {
        const uint8_t bytes[4] = {uint8_t(raw), uint8_t(raw >> 8), uint8_t(raw >> 16), uint8_t(raw >> 24)};
        const uint32_t shown = ((raw - 2730u) / 10u) & 0xFFFF;
        ASSERT_EQ(MemDisplayText(p, bytes, Conv(RADIX_HEX)), MemFormat("%X", shown)) << raw;
        ASSERT_EQ(MemDisplayText(p, bytes, Conv(RADIX_DEC)), MemFormat("%d", int(int16_t(shown)))) << raw;
    }
}

// A name of Reserved in either case, or in brackets, shows "-" in both the display text and the
// value text, whatever the bytes hold.
TEST(MemConvert, ReservedAndIndex) {
    const uint8_t bytes[] = {0xA0, 0xFF};
    for (const char* name : {"Reserved", "reserved", "[Reserved]"}) {
        const ST_MEM_PARAM_INFO p = Rec(DISP_HEX, 2, "-", name);
        EXPECT_EQ(MemDisplayText(p, bytes, Conv(RADIX_DEC)), "-") << name;
        EXPECT_EQ(MemValueText(p, bytes, Conv(RADIX_DEC)), "-") << name;
    }
    const ST_MEM_PARAM_INFO index = Rec(DISP_HEX, 2, "-", "Index");
    // With the index flag set, an Index record's value text lists its bytes first byte first in
    // hex, even though the radix is decimal; a single byte's own text follows the radix, 0xA0
    // being 160.
    EXPECT_EQ(MemValueText(index, bytes, Conv(RADIX_DEC, false, true)), "A0FF");
    EXPECT_EQ(MemIndexByteText(0xA0, RADIX_DEC), "160");
    EXPECT_EQ(MemIndexByteText(0xA0, RADIX_HEX), "A0");
}

// One entry case: the text is parsed into a record of `disp`, `size` and `unit` in the given
// radix, and `stored` is compared only when the text is accepted.
struct EntryCase {
    const char* what;
    int disp;
    int size;
    const char* unit;
    int radix;
    bool empty;
    const char* text;
    bool accepted;
    std::vector<uint8_t> stored;  // when accepted
};

// Temperatures enter the reverse way: 25 degC is 25 * 10 + 2730 = 2980, bytes A4 0B. The refusals
// are by range: 3004 gives 32770, above 0x7FFF; 6800 gives 70730, past 16 bits; -300 gives -270,
// below zero kelvin. For mA250ms, 300000 * 14400 exceeds 2^32. A date+ year of 34768 is 32768
// years past 2000, which shifted by 9 bits needs a 25th bit, so three bytes refuse it.
TEST(MemConvert, EntryRules) {
    const std::vector<EntryCase> cases = {
        {"25 degC", DISP_TEMP, 2, "degC", RADIX_DEC, false, "25", true, {0xA4, 0x0B}},
        {"-1 degC", DISP_TEMP, 2, "degC", RADIX_DEC, false, "-1", true, {0xA0, 0x0A}},
        {"FFFF degC in hex is -1", DISP_TEMP, 2, "degC", RADIX_HEX, false, "FFFF", true, {0xA0, 0x0A}},
        {"degC above 0x7FFF refused", DISP_TEMP, 2, "degC", RADIX_DEC, false, "3004", false, {}},
        {"degC wrapping 16 bits refused", DISP_TEMP, 2, "degC", RADIX_DEC, false, "6800", false, {}},
        {"degC below 0 K refused", DISP_TEMP, 2, "degC", RADIX_DEC, false, "-300", false, {}},
        {"0.1K raw", DISP_TEMP, 2, "0.1K", RADIX_DEC, false, "2980", true, {0xA4, 0x0B}},
        {"1-byte temp -40", DISP_TEMP, 1, "degC", RADIX_DEC, false, "-40", true, {0x58}},
        {"1-byte temp 128 refused", DISP_TEMP, 1, "degC", RADIX_DEC, false, "128", false, {}},
        {"1-byte temp empty is raw", DISP_TEMP, 1, "degC", RADIX_DEC, true, "-1", true, {0xFF}},
        {"mA250ms 3000 mAh",
         DISP_U_NUMBER,
         4,
         "mA250ms",
         RADIX_DEC,
         false,
         "3000",
         true,
         {0x00, 0x2E, 0x93, 0x02}},
        {"mA250ms beyond 32 bits refused",
         DISP_U_NUMBER,
         4,
         "mA250ms",
         RADIX_DEC,
         false,
         "300000",
         false,
         {}},
        {"mA250ms in 2 bytes refused", DISP_U_NUMBER, 2, "mA250ms", RADIX_DEC, false, "5", false, {}},
        {"u_number max", DISP_U_NUMBER, 2, "mV", RADIX_DEC, false, "65535", true, {0xFF, 0xFF}},
        {"u_number over max", DISP_U_NUMBER, 2, "mV", RADIX_DEC, false, "65536", false, {}},
        {"u_number beyond 32 bits refused",
         DISP_U_NUMBER,
         4,
         "mV",
         RADIX_DEC,
         false,
         "99999999999",
         false,
         {}},
        {"no digits refused", DISP_U_NUMBER, 2, "mV", RADIX_DEC, false, "abc", false, {}},
        {"blank refused", DISP_U_NUMBER, 2, "mV", RADIX_DEC, false, "  ", false, {}},
        {"trailing garbage refused", DISP_U_NUMBER, 2, "mV", RADIX_DEC, false, "12x", false, {}},
        {"s_number -128", DISP_S_NUMBER, 1, "-", RADIX_DEC, false, "-128", true, {0x80}},
        {"s_number 127", DISP_S_NUMBER, 1, "-", RADIX_DEC, false, "127", true, {0x7F}},
        {"s_number 128 refused", DISP_S_NUMBER, 1, "-", RADIX_DEC, false, "128", false, {}},
        {"s_number -129 refused", DISP_S_NUMBER, 1, "-", RADIX_DEC, false, "-129", false, {}},
        {"s_number hex FF", DISP_S_NUMBER, 1, "-", RADIX_HEX, false, "FF", true, {0xFF}},
        {"s_number 4 bytes range", DISP_S_NUMBER, 4, "-", RADIX_DEC, false, "3000000000", false, {}},
        {"Hex 2 bytes", DISP_HEX, 2, "-", RADIX_DEC, false, "1FFF", true, {0xFF, 0x1F}},
        {"Hex beyond the size refused", DISP_HEX, 2, "-", RADIX_DEC, false, "1FFFF", false, {}},
        {"Hex leading zeros", DISP_HEX, 2, "-", RADIX_HEX, false, "0001F", true, {0x1F, 0x00}},
        {"Binary pairs in order", DISP_BINARY, 2, "-", RADIX_DEC, false, "3412", true, {0x34, 0x12}},
        {"Binary too long refused", DISP_BINARY, 2, "-", RADIX_DEC, false, "341200", false, {}},
        {"Binary shorter: the bytes after the pairs stay",
         DISP_BINARY,
         2,
         "-",
         RADIX_DEC,
         false,
         "34",
         true,
         {0x34, 0x5A}},
        {"Binary half a byte refused", DISP_BINARY, 2, "-", RADIX_DEC, false, "341", false, {}},
        {"Binary not hex refused", DISP_BINARY, 2, "-", RADIX_DEC, false, "3G", false, {}},
        {"date", DISP_DATE, 2, "-", RADIX_DEC, false, "2009/2/26", true, {0x5A, 0x3A}},
        {"date month 13 day 40 is no date", DISP_DATE, 2, "-", RADIX_DEC, false, "2009/13/40", false, {}},
        // The date of erased data is no calendar day: only bytes that show it take it back.
        {"date of erased data over another date is no date",
         DISP_DATE,
         2,
         "-",
         RADIX_DEC,
         false,
         "2107/15/31",
         false,
         {}},
        {"2023 has no February 29", DISP_DATE, 2, "-", RADIX_DEC, false, "2023/2/29", false, {}},
        {"2024 has a February 29", DISP_DATE, 2, "-", RADIX_DEC, false, "2024/2/29", true, {0x5D, 0x58}},
        {"2100 has no February 29", DISP_DATE_PLUS, 2, "-", RADIX_DEC, false, "2100/2/29", false, {}},
        {"April has no day 31", DISP_DATE, 2, "-", RADIX_DEC, false, "2024/4/31", false, {}},
        {"no day 0", DISP_DATE, 2, "-", RADIX_DEC, false, "2030/1/0", false, {}},
        {"date with '-' refused", DISP_DATE, 2, "-", RADIX_DEC, false, "2009-02-26", false, {}},
        {"date before 1980 refused", DISP_DATE, 2, "-", RADIX_DEC, false, "1979/12/31", false, {}},
        {"date beyond 16 bits refused in 2 bytes",
         DISP_DATE,
         2,
         "-",
         RADIX_DEC,
         false,
         "2137/2/26",
         false,
         {}},
        {"4-byte date: year over the whole value",
         DISP_DATE,
         4,
         "-",
         RADIX_DEC,
         false,
         "2137/2/26",
         true,
         {0x5A, 0x3A, 0x01, 0x00}},
        {"4-byte date of 2009 clears the high bytes",
         DISP_DATE,
         4,
         "-",
         RADIX_DEC,
         false,
         "2009/2/26",
         true,
         {0x5A, 0x3A, 0x00, 0x00}},
        {"3-byte date+ beyond 24 bits refused",
         DISP_DATE_PLUS,
         3,
         "-",
         RADIX_DEC,
         false,
         "34768/1/1",
         false,
         {}},
        {"string pads with 00", DISP_STRING, 4, "-", RADIX_DEC, false, "AB", true, {'A', 'B', 0, 0}},
        {"string too long refused", DISP_STRING, 4, "-", RADIX_DEC, false, "ABCDE", false, {}},
        {"string+ space is 00",
         DISP_STRING_PLUS,
         6,
         "-",
         RADIX_DEC,
         false,
         "AB CD",
         true,
         {'A', 'B', 0, 'C', 'D', 0}},
    };
    // A stored 2024/2/29 traces the date layout: year 44 after 1980 in bits 9 up, month 2 in bits
    // 5 to 8, and day 29 below. That gives 0x5800 + 0x40 + 0x1D = 0x585D, stored as bytes 5D 58.
    for (const EntryCase& c : cases) {
        const ST_MEM_PARAM_INFO p = Rec(c.disp, c.size, c.unit);
        // The target starts as 0x5A bytes so that a refused entry is seen to leave every byte
        // unchanged. It also lets the shorter Binary entry show its trailing byte kept at 0x5A.
        std::vector<uint8_t> bytes(size_t(c.size), 0x5A);
        const std::vector<uint8_t> before = bytes;
        const bool ok = MemParseEntry(p, c.text, Conv(c.radix, c.empty), bytes.data());
        EXPECT_EQ(ok, c.accepted) << c.what;
        EXPECT_EQ(bytes, c.accepted ? c.stored : before) << c.what;
    }
}

TEST(MemConvert, ShownValuesStoreBackUnchanged) {
    // For the exact formats a shown value parsed back gives the same bytes in both radixes.
    struct Case {
        int disp;
        std::vector<uint8_t> bytes;
        const char* unit;
    };
    const Case cases[] = {{DISP_U_NUMBER, {0x34, 0x12}, "mV"},
                          {DISP_S_NUMBER, {0x48, 0xF4}, "mA"},
                          {DISP_HEX, {0x03, 0x00}, "-"},
                          {DISP_BINARY, {0x01, 0x02, 0x03}, "-"},
                          {DISP_TEMP, {0x99}, "degC"},
                          {DISP_TEMP, {0xA4, 0x0B}, "degC"},
                          {DISP_DATE_PLUS, {0x21, 0x30}, "-"},
                          {DISP_STRING, {'L', 'I', 'O', 'N'}, "-"},
                          {DISP_DATE, {0x5A, 0x3A, 0x01, 0x00}, "-"}};
    for (const Case& c : cases)
        for (int radix : {RADIX_HEX, RADIX_DEC}) {
            const ST_MEM_PARAM_INFO p = Rec(c.disp, int(c.bytes.size()), c.unit);
            const std::string shown = MemDisplayText(p, c.bytes.data(), Conv(radix));
            // The target is zeroed rather than copied, so a match proves every byte came from the
            // parsed text. Formats whose display drops information, such as mA250ms, are not among
            // these cases.
            std::vector<uint8_t> back(c.bytes.size(), 0);
            ASSERT_TRUE(MemParseEntry(p, shown, Conv(radix), back.data())) << shown;
            EXPECT_EQ(back, c.bytes) << shown;
        }
}

TEST(MemConvert, FileValues) {
    // MEM_FILE_CONV's first field picks decimal file values (a later test names it `dec`). The
    // second, set in `custom`, makes a hex register export and import in decimal whatever the
    // first says. Two-byte temperatures are written as their raw number, 0xBA4 giving 2980, not as
    // degC.
    const MEM_FILE_CONV dec{true, false}, hex{false, false};
    const ST_MEM_PARAM_INFO temp = Rec(DISP_TEMP, 2, "degC");
    EXPECT_EQ(MemExportValue(temp, "BA4", dec, false), "2980");  // two-byte temperatures stay raw 0.1 K
    EXPECT_EQ(MemExportValue(temp, "BA4", hex, false), "BA4");
    const ST_MEM_PARAM_INFO index = Rec(DISP_HEX, 3, "-", "Index");
    // An Index record exports each byte as its decimal number in order: A0 A0 FF becomes 160, 160
    // and 255 run together, and importing with the index flag splits it back into three bytes.
    EXPECT_EQ(MemExportValue(index, "A0A0FF", dec, true), "160160255");
    uint8_t bytes[3] = {};
    EXPECT_EQ(MemImportValue(index, "160160255", dec, true, false, bytes), MEM_IMPORT_STORED);
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 3), (std::vector<uint8_t>{0xA0, 0xA0, 0xFF}));

    const ST_MEM_PARAM_INFO t1 = Rec(DISP_TEMP, 1, "degC");
    uint8_t b = 0;
    // The fifth argument marks the area as empty. Then "-1" is taken raw as 0xFF, while for a
    // filled area it is a temperature, -1 + 128 = 127.
    EXPECT_EQ(MemImportValue(t1, "-1", dec, false, true, &b), MEM_IMPORT_STORED);
    EXPECT_EQ(b, 0xFF);  // an exported empty area reads back empty
    EXPECT_EQ(MemImportValue(t1, "-1", dec, false, false, &b), MEM_IMPORT_STORED);
    EXPECT_EQ(b, 0x7F);

    const ST_MEM_PARAM_INFO mah = Rec(DISP_U_NUMBER, 2, "mA250ms");
    uint8_t w[2] = {};
    // Both bytes end up 0xFF, the erased pattern, instead of 65535 * 14400, which would not fit in
    // a word.
    EXPECT_EQ(MemImportValue(mah, "65535", dec, false, false, w), MEM_IMPORT_STORED);  // erased stays erased
    EXPECT_EQ(w[0] & w[1], 0xFF);

    ST_MEM_PARAM_INFO reg = Rec(DISP_HEX, 2, "-", "Status Register");
    const MEM_FILE_CONV custom{true, true};
    // 0x8001 is 32769; with the second flag set, the same decimal text is exported whether or not
    // the first flag is set, and importing it gives 0x8001 again.
    EXPECT_EQ(MemExportValue(reg, "8001", custom, false), "32769");
    EXPECT_EQ(MemExportValue(reg, "8001", MEM_FILE_CONV{false, true}, false), "32769");
    EXPECT_EQ(MemImportValue(reg, "32769", MEM_FILE_CONV{false, true}, false, false, w), MEM_IMPORT_STORED);
    EXPECT_EQ(MemValue(w, 2), 0x8001u);

    const ST_MEM_PARAM_INFO date = Rec(DISP_DATE, 2);
    // A date field needs '/' between its parts; the '-' form yields the date error, not the
    // general refusal.
    EXPECT_EQ(MemImportValue(date, "2009-02-26", dec, false, false, w), MEM_IMPORT_DATE_ERROR);

    // A four-byte date keeps its year above 2107 from the value text through the file and back.
    const ST_MEM_PARAM_INFO date4 = Rec(DISP_DATE, 4);
    // The four-byte date 0x00013A5A has 157 in its year bits, so 1980 + 157 = 2137, past the 2107
    // that two bytes can hold, and the value survives export text and import unchanged.
    const uint8_t date4Bytes[4] = {0x5A, 0x3A, 0x01, 0x00};
    EXPECT_EQ(MemValueText(date4, date4Bytes, Conv(RADIX_HEX)), "2137/02/26");
    uint8_t back[4] = {};
    EXPECT_EQ(MemImportValue(date4, "2137/02/26", dec, false, false, back), MEM_IMPORT_STORED);
    EXPECT_EQ(std::vector<uint8_t>(back, back + 4), std::vector<uint8_t>(date4Bytes, date4Bytes + 4));
}

// A file value is stored only when it fits the parameter as its display type reads it; the reason of a
// refusal names what is wrong with it.
TEST(MemConvert, FileValuesThatDoNotFitAreRefusedWithTheirReason) {
    struct Case {
        const char* what;
        ST_MEM_PARAM_INFO p;
        const char* field;
        bool dec;
        MemRefusal why;  // None: stored
    };
    // A signed byte accepts FF in hex as raw bits but refuses 0x1F6, which needs nine bits. A
    // three-byte unsigned value takes its full 16777215, which is 2^24 - 1.
    const Case cases[] = {
        {"negative for an unsigned word", Rec(DISP_U_NUMBER, 2, "mA"), "-5", true, MemRefusal::Negative},
        {"one byte holds no 300", Rec(DISP_U_NUMBER, 1), "300", true, MemRefusal::OutOfRange},
        {"a word", Rec(DISP_U_NUMBER, 2), "fast", true, MemRefusal::NotANumber},
        {"hex digits beyond the size", Rec(DISP_HEX, 2), "1FFFF", false, MemRefusal::OutOfRange},
        {"no hex digits", Rec(DISP_HEX, 2), "zz", false, MemRefusal::NotANumber},
        {"a signed byte holds no 0x1F6", Rec(DISP_S_NUMBER, 1), "1F6", false, MemRefusal::OutOfRange},
        {"a signed byte takes -128", Rec(DISP_S_NUMBER, 1), "-128", true, MemRefusal::None},
        {"a signed byte takes its raw bits", Rec(DISP_S_NUMBER, 1), "FF", false, MemRefusal::None},
        {"a signed word below its range", Rec(DISP_S_NUMBER, 2), "-32769", true, MemRefusal::OutOfRange},
        {"a temperature word takes a sign", Rec(DISP_TEMP, 2, "degC"), "-1", true, MemRefusal::None},
        {"binary with too many digits", Rec(DISP_BINARY, 2), "123456", false, MemRefusal::OutOfRange},
        {"a date past 2107", Rec(DISP_DATE, 2), "2200/1/1", true, MemRefusal::OutOfRange},
        {"a date of words", Rec(DISP_DATE, 2), "soon/1/1", true, MemRefusal::NotADate},
        {"an unsigned maximum", Rec(DISP_U_NUMBER, 3), "16777215", true, MemRefusal::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The bytes start as 0x11 and `why` as OtherArea. This shows that a refusal stores nothing
        // and that each call, a stored one included, overwrites the reason.
        uint8_t bytes[4] = {0x11, 0x11, 0x11, 0x11};
        MemRefusal why = MemRefusal::OtherArea;
        // Only `dec` is set in the file conversion and the index and empty flags are false, so
        // each field is read as a value of the record's own display type.
        const MEM_IMPORT result =
            MemImportValue(c.p, c.field, MEM_FILE_CONV{.dec = c.dec}, false, false, bytes, &why);
        EXPECT_EQ(why, c.why) << MemRefusalText(why);
        EXPECT_EQ(result, c.why == MemRefusal::None ? MEM_IMPORT_STORED : MEM_IMPORT_REFUSED);
        if (c.why != MemRefusal::None) {
            EXPECT_EQ(MemValue(bytes, 4), 0x11111111u) << "nothing stored";
        }
    }
}

// Hex limits carry a 0x prefix, and strings give lengths marked "(str)". Dates give the first and
// last day each base allows: 1980 + 127 = 2107 and 2000 + 127 = 2127.
TEST(MemConvert, MinMaxColumns) {
    struct Case {
        int disp, size;
        const char* unit;
        const char* min;
        const char* max;
    };
    const Case cases[] = {
        {DISP_HEX, 2, "-", "0x0", "0xFFFF"},           {DISP_U_NUMBER, 2, "mV", "0", "65535"},
        {DISP_S_NUMBER, 1, "-", "-128", "127"},        {DISP_S_NUMBER, 4, "-", "-2147483648", "2147483647"},
        {DISP_TEMP, 1, "degC", "-128", "127"},         {DISP_TEMP, 2, "0.1K", "0", "65535"},
        {DISP_DATE, 2, "-", "1980/1/1", "2107/12/31"}, {DISP_DATE_PLUS, 2, "-", "2000/1/1", "2127/12/31"},
        {DISP_STRING, 12, "-", "0(str)", "12(str)"},   {DISP_S_NUMBER, 3, "-", "0", "8388607"},
    };
    for (const Case& c : cases) {
        const ST_MEM_PARAM_INFO p = Rec(c.disp, c.size, c.unit);
        EXPECT_EQ(MemMinText(p), c.min);
        EXPECT_EQ(MemMaxText(p), c.max);
    }
}

}  // namespace

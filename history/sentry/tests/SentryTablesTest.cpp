// The Sentry tables: fixed shapes of the first two generations, the value formats and their parsers, and
// the definitions that cannot be shown.
#include <gtest/gtest.h>

#include <random>

#include "history/sentry/SentryTables.h"
#include "history/sentry/tests/SentryWorld.h"

namespace {

using sentry::Cell;
using sentry::CellKind;

// Adds up Size over every table of a generation.
int Total(const std::vector<sentry::Table>& tables) {
    int sum = 0;
    for (const auto& t : tables) sum += t.Size();
    return sum;
}

TEST(SentryTables, FixedGenerationsHaveTheirSizes) {
    // The bool picks between two variants of each fixed generation: 910 against 908 for the
    // second, and 350 against 310 for the first.
    EXPECT_EQ(Total(sentry::SecondGenerationTables(true)), 910);
    EXPECT_EQ(Total(sentry::SecondGenerationTables(false)), 908);
    EXPECT_EQ(Total(sentry::FirstGenerationTables(true)), 350);
    EXPECT_EQ(Total(sentry::FirstGenerationTables(false)), 310);
    EXPECT_EQ(sentry::FirstGenerationTables(false).size(), 8u);
    const auto t = sentry::SecondGenerationTables(true);
    // The eight sizes sum to 910, the total above.
    const std::vector<int> sizes = {128, 110, 144, 26, 60, 32, 90, 320};
    for (size_t i = 0; i < sizes.size(); ++i) EXPECT_EQ(t[i].Size(), sizes[i]) << i;
    // Table 3: discharge "6-15%" has no value under "<=5% "; charge "6-15%" only in the first two columns.
    EXPECT_EQ(t[2].cells[2][1].kind, CellKind::NoValue);
    EXPECT_EQ(t[2].cells[2][2].kind, CellKind::Data);
    EXPECT_TRUE(t[2].HeaderRow(9));
    EXPECT_EQ(t[2].cells[11][2].kind, CellKind::Data);
    EXPECT_EQ(t[2].cells[11][3].kind, CellKind::NoValue);
    EXPECT_EQ(t[3].cells[1][7].kind, CellKind::NoValue);
    EXPECT_TRUE(t[3].HeaderRow(2));
}

TEST(SentryValues, FormatsAndParsersAgree) {
    struct Case {
        Cell cell;
        std::vector<uint8_t> bytes;
        std::string text;
    };
    // The date packs the year offset in bits 9–15, the month in bits 5–8 and the day in bits 0–4:
    // 38, 3 and 1. disp 4 shows it as 2018 and disp 5 as 2038, so the two formats count the year
    // from bases 20 years apart.
    const uint16_t date = uint16_t((38 << 9) | (3 << 5) | 1);
    const Case cases[] = {
        {.cell = {.kind = CellKind::Data, .size = 2, .disp = 3}, .bytes = {0xA4, 0x0B}, .text = "25"},
        {.cell = {.kind = CellKind::Data, .size = 2, .disp = 3}, .bytes = {0x8C, 0x0A}, .text = "-3"},
        {.cell = {.kind = CellKind::Data, .size = 1, .disp = 3}, .bytes = {100}, .text = "-28"},
        {.cell = {.kind = CellKind::Data, .size = 2, .disp = 4},
         .bytes = {uint8_t(date), uint8_t(date >> 8)},
         .text = "2018/03/01"},
        {.cell = {.kind = CellKind::Data, .size = 2, .disp = 5},
         .bytes = {uint8_t(date), uint8_t(date >> 8)},
         .text = "2038/03/01"},
        {.cell = {.kind = CellKind::Data, .size = 4, .disp = 7}, .bytes = {'A', 'B', 0, 'C'}, .text = "AB C"},
        {.cell = {.kind = CellKind::Data, .size = 4, .disp = 6}, .bytes = {'A', 'B', 0, 0}, .text = "AB"},
        // Each byte of a text the character of its code, as the memory editor shows a string.
        {.cell = {.kind = CellKind::Data, .size = 4, .disp = 6},
         .bytes = {'C', 0xE9, 0, 0},
         .text = "C\xC3\xA9"},
        {.cell = {.kind = CellKind::Data, .size = 4, .disp = 7},
         .bytes = {0xE9, 0, '1', 0xFF},
         .text = "\xC3\xA9 1\xC3\xBF"},
        {.cell = {.kind = CellKind::Data, .size = 2, .disp = 0}, .bytes = {0x1F, 0x00}, .text = "0x1F"},
        {.cell = {.kind = CellKind::Data, .size = 2, .disp = 2}, .bytes = {0xFE, 0xFF}, .text = "-2"},
        {.cell = {.kind = CellKind::Data, .size = 4, .disp = 2},
         .bytes = {0xFF, 0xFF, 0xFF, 0xFF},
         .text = "-1"},
        {.cell = {.kind = CellKind::Data, .size = 3, .disp = 8},
         .bytes = {0x01, 0xAB, 0x00},
         .text = "01AB00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(sentry::ValueText(c.bytes.data(), c.cell), c.text);
        // Pre-filled with 0x55, so any byte a parse leaves unwritten shows as a mismatch.
        std::vector<uint8_t> back(c.bytes.size(), 0x55);
        std::string message;
        ASSERT_TRUE(sentry::ParseValue(c.text, c.cell, back.data(), "", message));
        EXPECT_EQ(back, c.bytes);
    }
    // 2981 tenths is one tenth above 25 degrees, and the display drops that tenth.
    const uint8_t t2981[] = {0xA5, 0x0B};  // tenths of a kelvin are cut toward zero
    EXPECT_EQ(sentry::ValueText(t2981, {.kind = CellKind::Data, .size = 2, .disp = 3}), "25");
    std::string message;
    uint8_t b[2];
    // A date must use slashes; a hyphenated date fails with the general format error and no
    // location.
    EXPECT_FALSE(
        sentry::ParseValue("2018-03-01", {.kind = CellKind::Data, .size = 2, .disp = 4}, b, "", message));
    EXPECT_EQ(message, "File format error !");
    // A character no byte holds is refused by name.
    uint8_t text[4] = {1, 2, 3, 4};
    EXPECT_FALSE(sentry::ParseValue("A\xE6\x97\xA5", {.kind = CellKind::Data, .size = 4, .disp = 6}, text,
                                    "[T: row = 1, col = 2]", message));
    EXPECT_EQ(
        message,
        "Import data is wrong !\n[T: row = 1, col = 2]: \"A\xE6\x97\xA5\" (a character the parameter cannot "
        "hold: \"\xE6\x97\xA5\" (U+65E5))");
    EXPECT_EQ(text[0], 1);
}

// What a numeric or date text means, whatever its blanks and leading zeros: the numbers in it, or nothing.
std::vector<long long> Meaning(const std::string& text, int disp) {
    std::vector<long long> numbers;
    std::string t = text;
    // Only disp 0 is hex, and its optional 0x prefix is removed before the pieces are read.
    if (disp == 0 && t.rfind("0x", 0) == 0) t = t.substr(2);
    size_t at = 0;
    // Splits on '/'. A text without a slash yields one number and a date yields three; the final
    // piece runs to the end of the text.
    while (at <= t.size()) {
        const size_t end = std::min(t.find('/', at), t.size());
        // stoll skips leading blanks and accepts leading zeros, so " 007" and "7" mean the same.
        numbers.push_back(std::stoll(t.substr(at, end - at), nullptr, disp == 0 ? 16 : 10));
        at = end + 1;
    }
    return numbers;
}

// Every text an import gives is stored so that its cell shows it back (the same numbers), or refused by
// name with the bytes untouched; and every value a cell can show reads back as itself.
TEST(SentryValues, ImportsStoreWhatTheCellShowsOrRefuseByName) {
    // A fixed seed makes every run draw the same texts.
    std::mt19937 random(7);
    const std::vector<std::string> marks = {"", " ", "+", "x", "0x", "abc", ".5", "e3", "-", "--"};
    // Values at the limits of 1-, 2-, 3- and 4-byte ranges, signed and unsigned, together with a
    // few nearby pairs.
    const long long edges[] = {
        0,        1,     9,    127,  128,        255,          256,          32767,        32768,
        65535,    65536, 6280, 6281, 2147483647, 2147483648LL, 4294967295LL, 4294967296LL, 16777215,
        16777216, 273,   274};
    auto number = [&] {
        // Two draws in three take an edge value and the rest take a number below 100000; two in
        // three stay positive.
        const long long n =
            random() % 3 ? edges[random() % std::size(edges)] : static_cast<long long>(random() % 100000);
        return random() % 3 ? n : -n;
    };
    auto text = [&](int disp) {
        std::string t;
        if (disp == 4 || disp == 5) {
            // Years 1975–2144, months 0–17 and days 0–34 reach past valid dates and past either
            // year base. One text in eight gets a mark inserted somewhere.
            t = std::to_string(1975 + random() % 170) + "/" + std::to_string(random() % 18) + "/" +
                std::to_string(random() % 35);
            if (random() % 8 == 0) t.insert(random() % t.size(), marks[random() % marks.size()]);
            return t;
        }
        const long long n = number();
        char digits[32];
        // Hex prints the magnitude, so a negative number loses its sign for disp 0.
        std::snprintf(digits, sizeof digits, disp == 0 ? "%llX" : "%lld", n < 0 && disp == 0 ? -n : n);
        t = (disp == 0 && random() % 2 ? "0x" : "") + std::string(digits);
        if (random() % 6 == 0) t = marks[random() % marks.size()] + t;
        if (random() % 6 == 0) t += marks[random() % marks.size()];
        if (random() % 10 == 0) t = "0" + t;
        return t;
    };
    int stored = 0, refused = 0;
    for (int disp : {0, 1, 2, 3, 4, 5}) {
        for (int size : {1, 2, 3, 4}) {
            // The date formats apply only to 2- and 4-byte cells.
            if ((disp == 4 || disp == 5) && size != 2 && size != 4) continue;
            const Cell cell{.kind = CellKind::Data, .size = size, .disp = disp};
            for (int i = 0; i < 1000; ++i) {
                const std::string t = text(disp);
                SCOPED_TRACE(testing::Message() << "disp " << disp << " size " << size << " [" << t << "]");
                std::vector<uint8_t> bytes(size_t(size), 0x5A);
                std::string message;
                // A refusal must leave the 0x5A fill intact. Its message is either the general
                // format error or one that names the location and quotes the text.
                if (!sentry::ParseValue(t, cell, bytes.data(), "[T: row = 1, col = 2]", message)) {
                    ++refused;
                    EXPECT_EQ(bytes, std::vector<uint8_t>(size_t(size), 0x5A));
                    if (message != "File format error !") {
                        EXPECT_EQ(message.rfind(
                                      "Import data is wrong !\n[T: row = 1, col = 2]: \"" + t + "\" (", 0),
                                  0u)
                            << message;
                    }
                    continue;
                }
                ++stored;
                const std::string shown = sentry::ValueText(bytes.data(), cell);
                // A stored text must show back with the same numbers, and what it shows must
                // itself parse and show identically.
                EXPECT_EQ(Meaning(shown, disp), Meaning(t, disp)) << shown;
                std::vector<uint8_t> again(size_t(size), 0);
                ASSERT_TRUE(sentry::ParseValue(shown, cell, again.data(), "", message)) << message;
                EXPECT_EQ(sentry::ValueText(again.data(), cell), shown);
            }
            for (int i = 0; i < 500; ++i) {  // every value a gauge can hand out
                std::vector<uint8_t> bytes(static_cast<size_t>(size));
                for (auto& b : bytes) b = uint8_t(random());
                // Dates keep 16 bits; a temperature shows 16 bits of whole degrees.
                if ((disp == 3 || disp == 4 || disp == 5) && size > 2) bytes[2] = bytes[size_t(size) - 1] = 0;
                const std::string shown = sentry::ValueText(bytes.data(), cell);
                std::vector<uint8_t> back(size_t(size), 0);
                std::string message;
                ASSERT_TRUE(sentry::ParseValue(shown, cell, back.data(), "", message))
                    << "disp " << disp << " size " << size << " [" << shown << "] " << message;
                EXPECT_EQ(sentry::ValueText(back.data(), cell), shown);
            }
        }
    }
    // Both paths must be taken thousands of times, or the generator is not testing both.
    EXPECT_GT(stored, 3000);
    EXPECT_GT(refused, 3000);
}

TEST(SentryTables, DefinitionCellsAndWidths) {
    sentrytest::SentryWorld w("3.02");
    std::vector<sentry::Table> tables;
    std::string problem;
    // The 3.02 definition yields two tables, the first with three columns of width 200.
    ASSERT_TRUE(sentry::ConfigTables(XmlFile.SENTRY3_info, tables, problem)) << problem;
    ASSERT_EQ(tables.size(), 2u);
    EXPECT_EQ(tables[0].widths, (std::vector<int>{200, 200, 200}));
    EXPECT_EQ(tables[0].cells[0][1].text, "<10C");
    EXPECT_EQ(tables[0].cells[2][2].kind, CellKind::NoValue);
    EXPECT_EQ(tables[1].cells[4][1].disp, 0);
}

TEST(SentryTables, DefinitionsThatCannotBeShownAreRefused) {
    sentrytest::SentryWorld w("3.02");
    using sentrytest::TableDef;
    const TableDef good = sentrytest::PrynTables()[1];
    auto with = [&](auto change) {
        TableDef t = good;
        change(t);
        return t;
    };
    struct Case {
        const char* name;
        TableDef table;
        int blocks;
    };
    // Each case breaks one limit of the good table. The block count is the one given to SetTables:
    // 0 leaves the table beyond the blocks, and 256 is refused.
    const std::vector<Case> cases = {
        {"no columns", with([](TableDef& t) { t.cols = 0; }), 2},
        {"16 columns", with([](TableDef& t) { t.cols = 16; }), 2},
        {"26 rows", with([](TableDef& t) { t.rows = 26; }), 2},
        {"337 items", with([](TableDef& t) { t.dataNum = 337; }), 2},
        {"size differs", with([](TableDef& t) { t.size = 10; }), 2},
        {"beyond the blocks", good, 0},
        {"256 blocks", good, 256},
        {"numeric of 5 bytes", with([](TableDef& t) { t.sizes[0] = 5; }), 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sentrytest::SetTables({c.table}, c.blocks);
        std::vector<sentry::Table> tables;
        std::string problem;
        EXPECT_FALSE(sentry::ConfigTables(XmlFile.SENTRY3_info, tables, problem));
        EXPECT_FALSE(problem.empty());
        CSentryDoc doc(SentryGeneration::Definition);
        // A document on a refused definition reports its tables unusable, and its Read returns 0
        // before sending anything.
        EXPECT_FALSE(doc.TablesUsable());
        EXPECT_EQ(doc.Read(), 0);  // nothing is sent
    }
}

}  // namespace

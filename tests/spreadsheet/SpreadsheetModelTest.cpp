// The spreadsheet model against LibreOffice: each fixture file in fixtures/in was opened and saved again by
// soffice --headless --convert-to csv with its default settings; its output is in fixtures/libreoffice
// (LANG=en_US.UTF-8), under a locale with a decimal comma (LANG=de_DE.UTF-8) in
// fixtures/libreoffice-comma-decimal, and under one with a decimal comma and a space between the thousands
// (LANG=fr_FR.UTF-8) in fixtures/libreoffice-space-group.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/Files.h"
#include "platform/SheetText.h"
#include "tests/support/SpreadsheetModel.h"
#include "tests/support/TestFolders.h"

namespace {

std::string Fixtures() { return std::string(testfolders::SourceDir()) + "/tests/spreadsheet/fixtures"; }

// The fixtures, each in both locales.
struct Fixture {
    std::string name;
    sheet::Locale locale;
};

const char* FolderOf(sheet::Locale locale) {
    return locale == sheet::Locale::Point   ? "/libreoffice/"
           : locale == sheet::Locale::Comma ? "/libreoffice-comma-decimal/"
                                            : "/libreoffice-space-group/";
}

std::vector<Fixture> FixtureNames() {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(Fixtures() + "/in"))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    std::vector<Fixture> out;
    for (sheet::Locale locale : sheet::kLocales)
        for (const std::string& name : names) out.push_back({name, locale});
    return out;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t from = 0;
    for (size_t nl; (nl = text.find('\n', from)) != std::string::npos; from = nl + 1)
        lines.push_back(text.substr(from, nl - from));
    if (from < text.size()) lines.push_back(text.substr(from));
    return lines;
}

class SpreadsheetModel : public testing::TestWithParam<Fixture> {};

TEST_P(SpreadsheetModel, SavesWhatLibreOfficeSaved) {
    const Fixture& f = GetParam();
    const std::string in = platform::ReadWholeFile(Fixtures() + "/in/" + f.name);
    const std::string out = platform::ReadWholeFile(Fixtures() + FolderOf(f.locale) + f.name);
    ASSERT_FALSE(in.empty());
    ASSERT_FALSE(out.empty()) << "no LibreOffice output for " << f.name;
    const std::vector<std::string> want = Lines(out), got = Lines(sheet::Defaults(in, f.locale));
    for (size_t k = 0; k < std::max(want.size(), got.size()); ++k)
        EXPECT_EQ(k < got.size() ? got[k] : "(none)", k < want.size() ? want[k] : "(none)")
            << "line " << k + 1;
}

INSTANTIATE_TEST_SUITE_P(Fixtures, SpreadsheetModel, testing::ValuesIn(FixtureNames()),
                         [](const testing::TestParamInfo<Fixture>& info) {
                             const sheet::Locale l = info.param.locale;
                             std::string name = l == sheet::Locale::Point   ? ""
                                                : l == sheet::Locale::Comma ? "Comma_"
                                                                            : "CommaSpace_";
                             for (char c : info.param.name) name += std::isalnum(uint8_t(c)) ? c : '_';
                             return name;
                         });

// The tool's own guard against these changes, written apart from the model, against what LibreOffice did to
// each measured field in every locale: every field it saved as other text is one the guard says it
// rewrites, and hex digits whose value changed are guarded.
void KnowsEveryFieldChangedIn(const char* folder);

TEST(SpreadsheetGuard, KnowsEveryFieldLibreOfficeChanged) {
    for (sheet::Locale locale : sheet::kLocales) KnowsEveryFieldChangedIn(FolderOf(locale));
}

void KnowsEveryFieldChangedIn(const char* folder) {
    SCOPED_TRACE(folder);
    const auto in = sheet::PythonRows(platform::ReadWholeFile(Fixtures() + "/in/cells.csv"));
    const auto out = sheet::PythonRows(platform::ReadWholeFile(Fixtures() + folder + "cells.csv"));
    ASSERT_EQ(in.size(), out.size());
    int changed = 0;
    for (size_t k = 0; k < in.size(); ++k) {
        ASSERT_EQ(in[k].size(), 1u) << "line " << k + 1;
        const std::string& was = in[k][0];
        const std::string& now = out[k].empty() ? std::string() : out[k][0];
        SCOPED_TRACE("\"" + was + "\" saved as \"" + now + "\"");
        if (now != was) {
            ++changed;
            EXPECT_TRUE(platform::SheetRewrites(was));
        }
        const bool hex = !was.empty() && was.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos;
        if (hex) {
            std::string a = was, b = now;
            for (std::string* t : {&a, &b}) {
                while (t->size() > 1 && (*t)[0] == '0') t->erase(0, 1);
                for (char& c : *t) c = char(std::toupper(uint8_t(c)));
            }
            // Kept values may be guarded too (integers of 16 digits, numbers too large to be one), never
            // the plain short ones a file writes every day.
            if (a != b) {
                EXPECT_TRUE(platform::SheetChangesHex(was));
            } else if (a.size() <= 15 && a.find('E') == std::string::npos) {
                EXPECT_FALSE(platform::SheetChangesHex(was));
            }
        }
    }
    EXPECT_GT(changed, 50);
}

// The guard of texts: every measured field, and each with one and two "'" before it, is written in a form
// the spreadsheet of either locale keeps and read back as itself. A "'" before a text that the guard leaves
// alone (a file written before might hold "'abc") is read as it stands, and written so unless the text holds
// a character beyond ASCII ("'é"), which one more "'" keeps from reading, saved in another character set, as
// the writer's
// "'" before a misread text.
TEST(SpreadsheetGuard, KeepsEveryTextAndReadsItBack) {
    int guarded = 0, asTheyStand = 0;
    for (const auto& row : sheet::PythonRows(platform::ReadWholeFile(Fixtures() + "/in/cells.csv"))) {
        ASSERT_EQ(row.size(), 1u);
        for (const std::string& text : {row[0], "'" + row[0], "''" + row[0]}) {
            SCOPED_TRACE("[" + text + "]");
            const std::string kept = platform::SheetKeptText(text);
            for (sheet::Locale locale : sheet::kLocales)
                EXPECT_EQ(sheet::DefaultCell(kept, locale), kept) << sheet::LocaleName(locale);
            EXPECT_EQ(platform::SheetTextOf(kept), text);
            guarded += kept != text ? 1 : 0;
            const std::string after = text.substr(std::min<size_t>(1, text.size()));
            if (text.rfind('\'', 0) == 0 && after.rfind('\'', 0) != 0 && !platform::SheetRewrites(after)) {
                ++asTheyStand;
                const bool ascii =
                    std::all_of(after.begin(), after.end(), [](char c) { return uint8_t(c) < 0x80; });
                EXPECT_EQ(kept == text, ascii);
                EXPECT_EQ(platform::SheetTextOf(text), text);
            }
        }
    }
    EXPECT_GT(guarded, 100);
    EXPECT_GT(asTheyStand, 50);
}

// A text that a spreadsheet with a decimal comma reads as a number gets the guard as "0123" does, whether
// that spreadsheet writes it back in its own form ("1,50" as "1,5", "1.500,5" as "1500,5") or as it stood
// ("1,5"): opened where the point is the decimal separator, or saved in that form, it is another text. A
// text that no locale reads as a number is written as it stands.
TEST(SpreadsheetGuard, GuardsWhatEitherLocaleReadsAsANumber) {
    const struct {
        const char* text;
        bool guarded;
    } cases[] = {
        {"1,5", true},          {"1,50", true},       {"01,5", true},       {"1.500,5", true},
        {"1.234.567,89", true}, {"1000.500,5", true}, {"-1,5", true},       {"+1,5", true},
        {",5", true},           {"-,5", true},        {"5,", true},         {"1.500,", true},
        {"1,5E3", true},        {"1,5e-3", true},     {" 1,5 ", true},      {"12,34", true},
        {"1.500", true},        {"1000,500", true},   {"1000,500.5", true}, {"0123", true},
        {"1,2,3", false},       {"1.23,4", false},    {"12.34,5", false},   {"1.0005,5", false},
        {"1.5,5", false},       {"1,000,5", false},   {"1,5 V", false},     {"- 1,5", false},
        {"1,5E", false},        {"1,5%", false},      {"(1,5)", false},     {"1,0005.5", false},
        {"a,b", false},         {"abc", false},       {"1.2.3", false},     {",", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("[") + c.text + "]");
        EXPECT_EQ(platform::SheetRewrites(c.text), c.guarded);
        EXPECT_EQ(platform::SheetKeptText(c.text), (c.guarded ? "'" : "") + std::string(c.text));
        EXPECT_EQ(platform::SheetTextOf(platform::SheetKeptText(c.text)), c.text);
    }
}

// Numbers whose thousands a blank separates, as a French spreadsheet reads them: digits, then groups of three
// each after a space, a no-break space or a narrow no-break space, with or without a decimal comma, a sign or
// an exponent, get the guard. LibreOffice 7.4 under fr_FR takes the space so with its default settings, the
// no-break space when it detects special numbers, and the narrow one is the French thousands separator of
// glibc and CLDR. A blank that separates no whole group of three, or two blanks, leave a text as it stands.
TEST(SpreadsheetGuard, GuardsSpaceGroupedNumbers) {
    const struct {
        const char* text;
        bool guarded;
    } cases[] = {
        {"1 500", true},
        {"1 500,5", true},
        {"12 345 678", true},
        {"1000 500", true},
        {"0 500", true},
        {"-1 500", true},
        {"+1 500", true},
        {"1 500,", true},
        {" 1 500 ", true},
        {"1 500E3", true},
        {"1 500 000,25", true},
        {"1\u00A0500", true},
        {"1\u00A0500,5", true},
        {"12\u00A0345\u00A0678", true},
        {"-1\u00A0500", true},
        {"1\u202F500", true},
        {"1\u202F500,5", true},
        {"12\u202F345\u202F678", true},
        {"1 500\u00A0000", true},
        {"1 50", false},
        {"1  500", false},
        {"1 5000", false},
        {"1 500 5", false},
        {"1 500.5", false},
        {"- 1 500", false},
        {"1 50,5", false},
        {"1 5", false},
        {"12 34", false},
        {"1 500%", false},
        {"1 500 V", false},
        {"1\t500", false},
        {"1\u00A050", false},
        {"1\u00A0\u00A0500", false},
        {"1\u00A0 500", false},
        {"1\u202F5000", false},
        {"\u00A01500\u00A0", false},
        {"00 01 02", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("[") + c.text + "]");
        EXPECT_EQ(platform::SheetRewrites(c.text), c.guarded);
        EXPECT_EQ(platform::SheetKeptText(c.text), (c.guarded ? "'" : "") + std::string(c.text));
        EXPECT_EQ(platform::SheetTextOf(platform::SheetKeptText(c.text)), c.text);
    }
}

}  // namespace

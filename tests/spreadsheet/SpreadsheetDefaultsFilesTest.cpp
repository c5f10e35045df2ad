// The other files the tool writes and reads again, opened and saved by a spreadsheet with its default
// settings, in a locale with a decimal point, in one with a decimal comma and in one that also groups
// thousands with a space: the console's continuous
// table, the lifetime extension text, the black box's decoded and raw CSV, the Sentry text and CSV files and
// the assistant's parameter file. Each comes back with what it held, or it is refused by name and nothing it
// no longer holds is shown, stored or sent.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <random>

#include "assistant/tests/EverymanWorld.h"
#include "history/blackbox/tests/BbWorld.h"
#include "history/lifetime/tests/LfexWorld.h"
#include "history/sentry/tests/SentryWorld.h"
#include "monitor/SmbusCom2.h"
#include "monitor/tests/MonitorWorld.h"
#include "platform/Csv.h"
#include "platform/Files.h"
#include "sim/SimLifetime.h"
#include "tests/spreadsheet/SheetDump.h"
#include "tests/support/SpreadsheetModel.h"

namespace {

using monitortest::MonitorWorld;

using sheet::kLocales;
using sheet::LocaleName;

// Bytes made mostly of decimal digits and E, so that their hex and decimal texts tease a spreadsheet.
void Tease(uint8_t* bytes, size_t n, unsigned seed) {
    // Each nibble is drawn from these twelve entries, so E comes up three times in twelve and 0
    // twice. A draw of 1 then 0xE, for example, makes the byte 0x1E, whose hex text is "1E".
    static constexpr uint8_t kDigits[] = {0, 1, 2, 3, 5, 7, 9, 0xE, 0xE, 0xE, 0, 0xA};
    // The Mersenne Twister's output for a seed is fixed by the standard, so a case's seed gives
    // the same bytes on every run and a failure repeats.
    std::mt19937 rnd(seed);
    // Two draws per byte, the first for the high nibble. `sizeof kDigits` is the entry count only
    // because each entry is one byte.
    for (size_t i = 0; i < n; ++i)
        bytes[i] = uint8_t(kDigits[rnd() % sizeof kDigits] << 4 | kDigits[rnd() % sizeof kDigits]);
}

// How many fields of a file the spreadsheet saves as other text.
int ChangedFields(const std::string& text) {
    // A count of zero means the spreadsheet model would save the file unchanged, which
    // ExpectAssistantReadsBack refuses to count as a test.
    int n = 0;
    // A field counts once for each time DefaultCell gives it back as other text, over every field
    // of every row PythonRows gives.
    for (const auto& row : sheet::PythonRows(text))
        for (const std::string& field : row) n += sheet::DefaultCell(field) != field ? 1 : 0;
    return n;
}

// ---- The console's continuous table ----------------------------------------------------------------------

constexpr const char* kConsoleIni =
    "[COMMON]\nREC_INI=0\n[OPTIONS]\nEXEC_CONTINUOUS_COMM_NUM=4\n[SELECT]\nSBDC_LOG=1\n";

// The row under test, which SendsWhatTheTableHeld puts first in a four-row table.
struct ConsoleCase {
    const char* name;
    CONSOLE_ROW row;
};

// Lets gtest print a case by its name in failure messages.
void PrintTo(const ConsoleCase& c, std::ostream* os) { *os << c.name; }

// A ticked row with an empty Result, so a Result seen after Exec is one that run wrote.
CONSOLE_ROW Row(const char* cmd, const char* protocol, const char* data, const char* radix) {
    return {.ticked = 1, .cmd = cmd, .protocol = protocol, .data = data, .radix = radix, .result = ""};
}

// What the gauge received, write by write.
std::vector<std::string> Writes(const sim::CSimGauge& gauge) {
    // Reads are left out, so two runs compare only what was sent to the gauge.
    std::vector<std::string> out;
    for (const sim::LogEntry& e : gauge.Log()) {
        if (e.kind != smbus::Kind::WriteWord && e.kind != smbus::Kind::WriteBlock) continue;
        // One string per write: the kind's number, the command and each sent byte followed by a
        // space. A write of bytes 5 and 1 to command 97 reads as "<kind>:97:5 1 ".
        std::string w = std::to_string(int(e.kind)) + ":" + std::to_string(e.command) + ":";
        for (uint8_t b : e.sent) w += std::to_string(b) + " ";
        out.push_back(w);
    }
    return out;
}

// The fixture runs each case once per locale. Each case gets its own world and engine.
class SpreadsheetDefaultsConsole : public testing::TestWithParam<ConsoleCase> {
  protected:
    // Runs before every test body, so each case starts from the sample.
    SpreadsheetDefaultsConsole() { world.LoadSample(); }
    void SendsWhatTheTableHeld(sheet::Locale locale);
    // Runs the table and gives what it wrote to the gauge and each row's Result.
    std::pair<std::vector<std::string>, std::vector<std::string>> Run(const std::vector<CONSOLE_ROW>& rows) {
        engine.Controls().rows = rows;
        world.gauge->ClearLog();
        engine.OnClickedExec();
        std::vector<std::string> results;
        for (const CONSOLE_ROW& r : engine.Controls().rows) results.push_back(r.result);
        return {Writes(*world.gauge), results};
    }
    // Declared before engine, so it is constructed first and destroyed last.
    MonitorWorld world{kConsoleIni};
    CSmbusCom2Engine engine;
};

// SCOPED_TRACE adds the locale's name to every failure inside the loop.
TEST_P(SpreadsheetDefaultsConsole, SendsWhatTheTableHeldOrRefusesByName) {
    for (sheet::Locale locale : kLocales) {
        SCOPED_TRACE(LocaleName(locale));
        SendsWhatTheTableHeld(locale);
    }
}

void SpreadsheetDefaultsConsole::SendsWhatTheTableHeld(sheet::Locale locale) {
    const CONSOLE_ROW& row = GetParam().row;
    // An unticked row with no command sits between the others, so the load must keep a row that
    // Exec skips.
    CONSOLE_ROW unticked = Row("", "ReadWord", "", "Hex");
    unticked.ticked = 0;
    const std::vector<CONSOLE_ROW> table = {row, Row("92", "ReadWord", "", "Hex"), unticked,
                                            Row("97", "WriteWord", "0105", "Hex")};
    // The table as the console writes it. The spreadsheet model below turns this text into what a
    // spreadsheet would save.
    const std::string text = CSmbusCom2Engine::TableText(table);
    sheetdump::Keep(std::string("console") + GetParam().name + ".csv", text);
    // A locale whose spreadsheet leaves the file as it was would test nothing, so it stops the
    // case.
    ASSERT_NE(sheet::Defaults(text, locale), text) << "the spreadsheet left the file as it was";
    const std::string path = world.dir.Write("table.csv", sheet::Defaults(text, locale));
    // The rows are reset and the UI record cleared before the load, so the empty-Texts check below
    // sees only this load's boxes.
    engine.OnClickedAllReset();
    world.ui.ClearRecord();
    world.ui.ExpectFile(path);
    engine.OnClickedLoad();
    // Any box here means the load was refused or warned, and the rows would not be worth
    // comparing.
    ASSERT_TRUE(world.ui.Texts().empty()) << world.ui.LastText();
    const std::vector<CONSOLE_ROW> loaded = engine.Controls().rows;
    // Only whether a command is empty, the protocol and the radix are compared cell by cell. The
    // command's and Data's text may come back written otherwise, and they are judged by what Exec
    // sends below.
    for (size_t r = 0; r < table.size(); ++r) {
        EXPECT_EQ(loaded[r].cmd.empty(), table[r].cmd.empty()) << r;
        EXPECT_EQ(loaded[r].protocol, table[r].protocol) << r;
        EXPECT_EQ(loaded[r].radix, table[r].radix) << r;
    }
    // The same transactions, and a row refused before is refused the same way.
    const auto sent = Run(table);
    const auto again = Run(loaded);
    EXPECT_EQ(again.first, sent.first);
    EXPECT_EQ(again.second, sent.second);
}

// The order matters: ATableSavedBeforeLoadsAsItDid matches the fixture's rows to the first cases
// here by index. New cases go at the end.
const ConsoleCase kConsoleCases[] = {
    {"HexWordWithE", Row("97", "WriteWord", "0E10", "Hex")},
    {"HexWordLeadingZeros", Row("97", "WriteWord", "00E5", "Hex")},
    {"HexWordE", Row("97", "WriteWord", "1E3", "Hex")},
    {"HexWordPrefixed", Row("97", "WriteWord", "0x0E10", "Hex")},
    {"HexWordBlanks", Row("97", "WriteWord", " 0E10 ", "Hex")},
    {"HexWordTooLarge", Row("97", "WriteWord", "1E10", "Hex")},
    {"DecWordLeadingZeros", Row("97", "WriteWord", "0100", "Dec/Char")},
    {"DecWordExponent", Row("97", "WriteWord", "1E3", "Dec/Char")},
    {"DecWordPlus", Row("97", "WriteWord", "+5", "Dec/Char")},
    {"DecWordThousands", Row("97", "WriteWord", "1,234", "Dec/Char")},
    {"DecWordFraction", Row("97", "WriteWord", "1.50", "Dec/Char")},
    {"DecWordNegativeZero", Row("97", "WriteWord", "-0", "Dec/Char")},
    {"HexBlockDigits", Row("98", "WriteBlock", "000102", "Hex")},
    {"HexBlockE", Row("98", "WriteBlock", "0E10", "Hex")},
    {"HexBlockLong", Row("98", "WriteBlock", "12345678901234567890", "Hex")},
    {"HexBlockSpaced", Row("98", "WriteBlock", "00 01 02", "Hex")},
    {"CharBlockDigits", Row("98", "WriteBlock", "007", "Dec/Char")},
    {"CharBlockExponent", Row("98", "WriteBlock", "1E5", "Dec/Char")},
    {"CharBlockFormula", Row("98", "WriteBlock", "=abc", "Dec/Char")},
    {"CharBlockThousands", Row("98", "WriteBlock", "1,234", "Dec/Char")},
    {"CharBlockApostrophe", Row("98", "WriteBlock", "'007", "Dec/Char")},
    {"CharBlockTwoApostrophes", Row("98", "WriteBlock", "''x", "Dec/Char")},
    {"CharBlockBlanks", Row("98", "WriteBlock", " 12 ", "Dec/Char")},
    {"CharBlockText", Row("98", "WriteBlock", "a,\"b\"", "Dec/Char")},
    {"CharBlockDecimalComma", Row("98", "WriteBlock", "1,50", "Dec/Char")},
    {"CharBlockGroupedDecimalComma", Row("98", "WriteBlock", "1.500,5", "Dec/Char")},
    {"CharBlockCommaFraction", Row("98", "WriteBlock", ",5", "Dec/Char")},
    {"CmdLeadingZero", Row("09", "ReadWord", "", "Hex")},
    {"CmdExponent", Row("0E1", "ReadWord", "", "Hex")},
    {"CmdTooLarge", Row("1E1", "ReadBlock", "", "Hex")},
    {"CmdPlus", Row("+9", "ReadWord", "", "Hex")},
    {"CharBlockSpaceGrouped", Row("98", "WriteBlock", "1 500,5", "Dec/Char")},
    {"CharBlockSpaceGroups", Row("98", "WriteBlock", "12 345 678", "Dec/Char")},
    {"CharBlockNoBreakGrouped", Row("98", "WriteBlock", "1\u00A0500,5", "Dec/Char")},
    {"CharBlockSpaceNoGroup", Row("98", "WriteBlock", "1 50", "Dec/Char")},
    {"DecWordSpaceGrouped", Row("97", "WriteWord", "1 500", "Dec/Char")},
    {"HexBlockSpaceGrouped", Row("98", "WriteBlock", "1 234", "Hex")},
};

// gtest needs each name to be unique and made only of letters, digits and underscores, which the
// case names keep.
INSTANTIATE_TEST_SUITE_P(Rows, SpreadsheetDefaultsConsole, testing::ValuesIn(kConsoleCases),
                         [](const testing::TestParamInfo<ConsoleCase>& info) { return info.param.name; });

void EveryRowSends(const std::vector<CONSOLE_ROW>& table, const std::string& resaved);

// Every row in one table: each reads back as a row that sends what it sent, or is refused as it was.
TEST(SpreadsheetDefaultsConsoleTable, EveryRowSendsWhatItSent) {
    // All cases in one file, in kConsoleCases' order, which EveryRowSends relies on for its trace
    // names.
    std::vector<CONSOLE_ROW> table;
    for (const ConsoleCase& c : kConsoleCases) table.push_back(c.row);
    const std::string text = CSmbusCom2Engine::TableText(table);
    sheetdump::Keep("consoleAll.csv", text);
    for (sheet::Locale locale : kLocales) EveryRowSends(table, sheet::Defaults(text, locale));
}

void EveryRowSends(const std::vector<CONSOLE_ROW>& table, const std::string& resaved) {
    // The vector is sized to the table before parsing, as every ParseTable call here is given one
    // of the expected size.
    std::vector<CONSOLE_ROW> loaded(table.size());
    // ParseTable gives an empty message when it takes the text.
    ASSERT_EQ(CSmbusCom2Engine::ParseTable(resaved, loaded), "");
    const CSmbusCom2Engine engine;
    for (size_t r = 0; r < table.size(); ++r) {
        SCOPED_TRACE(kConsoleCases[r].name);
        // StoreInputData turns a row into what Exec would send. The original row and the loaded
        // one must give the same decision.
        const _ST_CONTI_PARAMS was = engine.StoreInputData(table[r]), is = engine.StoreInputData(loaded[r]);
        EXPECT_EQ(is.valid, was.valid);
        // Only whether a row is refused must match. The refusal's text may differ, and a refused
        // row is not compared further.
        EXPECT_EQ(is.refusal.empty(), was.refusal.empty()) << is.refusal << " / " << was.refusal;
        if (!was.refusal.empty()) continue;
        EXPECT_EQ(is.command, was.command);
        EXPECT_EQ(is.protocol, was.protocol);
        EXPECT_EQ(is.radix, was.radix);
        EXPECT_EQ(is.word, was.word);
        EXPECT_EQ(is.bytes, was.bytes);
    }
}

// A table the console saved before it guarded its cells loads as it did: every cell as it was written,
// except that one leading "'" goes from a Data that is "'" before a number or before another "'".
TEST(SpreadsheetDefaultsConsoleTable, ATableSavedBeforeLoadsAsItDid) {
    // A table written by the console before, kept under the source tree.
    const std::string fixture = platform::ReadWholeFile(
        std::string(testfolders::SourceDir()) + "/tests/spreadsheet/fixtures/in/console-table-old.csv");
    std::vector<CONSOLE_ROW> loaded(std::size(kConsoleCases));
    ASSERT_EQ(CSmbusCom2Engine::ParseTable(fixture, loaded), "");
    // The table holds the cases there were when it was saved, the first ones.
    const size_t saved = platform::CsvRecords(fixture).size() - 2;
    for (size_t r = 0; r < saved; ++r) {
        const CONSOLE_ROW& was = kConsoleCases[r].row;
        SCOPED_TRACE(kConsoleCases[r].name);
        EXPECT_EQ(loaded[r].cmd, was.cmd);
        EXPECT_EQ(loaded[r].protocol, was.protocol);
        EXPECT_EQ(loaded[r].radix, was.radix);
        // The guard rule: a Data longer than one character that begins with "'" and then has
        // either another "'" or a text DefaultCell would change. For "''x", the second character
        // is "'", so "'x" is expected.
        const bool guardLike =
            was.data.size() > 1 && was.data[0] == '\'' &&
            (was.data[1] == '\'' || sheet::DefaultCell(was.data.substr(1)) != was.data.substr(1));
        // A Read row's Data loads as a single space. Any other Data loads exactly as written.
        EXPECT_EQ(loaded[r].data, guardLike                        ? was.data.substr(1)
                                  : was.protocol.find("Read") == 0 ? " "
                                                                   : was.data);
    }
}

// ---- The lifetime extension text ------------------------------------------------------------------------

struct LfexCase {
    const char* name;
    // Each item is "block:size:radix:unit". An empty list loads the JOT definition instead.
    std::vector<const char*> items;  // "block:size:radix:unit"; none: the JOT definition's own
    unsigned seed;
};

void PrintTo(const LfexCase& c, std::ostream* os) { *os << c.name; }

// Lfex is already a gtest fixture, so adding WithParamInterface lets TEST_P run the same world
// once per definition.
class SpreadsheetDefaultsLifetimeEx : public lfextest::Lfex, public testing::WithParamInterface<LfexCase> {};

TEST_P(SpreadsheetDefaultsLifetimeEx, ShowsWhatTheFileHeld) {
    const LfexCase& c = GetParam();
    Load(c.items.empty() ? lfextest::JotXml() : lfextest::WithLfex(c.items));
    std::vector<uint8_t>& ram = world.gauge->Feature<sim::CLifetime>().LfexRam();
    // The gauge's extension RAM is filled with teasing bytes before the read, so the export holds
    // values a spreadsheet may rewrite.
    Tease(ram.data(), ram.size(), c.seed);
    ASSERT_EQ(engine->OnBtnClickedRAM(), 1);
    // The shown values before export are what every re-saved file must bring back.
    std::vector<std::string> shown;
    for (int i = 0; i < int(List().items.size()); ++i) shown.push_back(engine->Shown(i));
    world.ui.ExpectFile(world.dir.PathOf("lfex.txt"));
    ASSERT_EQ(engine->OnBtnClickedExport(), 1);
    const std::string text = world.Read(world.dir.PathOf("lfex.txt"));
    sheetdump::Keep(std::string("lfex") + c.name + ".txt", text);
    for (sheet::Locale locale : kLocales) {
        SCOPED_TRACE(LocaleName(locale));
        ASSERT_NE(sheet::Defaults(text, locale), text) << "the spreadsheet left the file as it was";
        const std::string path = world.dir.Write("resaved.txt", sheet::Defaults(text, locale));
        // A new engine with its own sink and a list built again from XmlFile. Anything it shows
        // can only have come from the imported file.
        lfextest::Sink other;
        CLifetimeExEngine fresh(BuildLfexList(XmlFile), other);
        world.ui.ExpectFile(path);
        ASSERT_EQ(fresh.OnBtnClickedImport(), 1) << world.ui.LastText();
        for (int i = 0; i < int(List().items.size()); ++i) EXPECT_EQ(fresh.Shown(i), shown[size_t(i)]) << i;
    }
}

// EveryRadixAgain is EveryRadix without its last two items, with another seed.
const LfexCase kLfexCases[] = {
    {"Jot", {}, 3},
    {"EveryRadix",
     {"1:1:Hex:x", "1:2:Hex:x", "1:4:Hex:x", "1:2:u_number:mV", "1:4:u_number:h", "2:1:s_number:mA",
      "2:2:s_number:mA", "2:4:s_number:mA", "2:1:temp:degC", "2:2:temp:0.1K", "2:2:temp:degC", "3:2:Hex:-",
      "3:2:date:-"},
     5},
    {"EveryRadixAgain",
     {"1:1:Hex:x", "1:2:Hex:x", "1:4:Hex:x", "1:2:u_number:mV", "1:4:u_number:h", "2:1:s_number:mA",
      "2:2:s_number:mA", "2:4:s_number:mA", "2:1:temp:degC", "2:2:temp:0.1K", "2:2:temp:degC"},
     11},
};

INSTANTIATE_TEST_SUITE_P(Definitions, SpreadsheetDefaultsLifetimeEx, testing::ValuesIn(kLfexCases),
                         [](const testing::TestParamInfo<LfexCase>& info) { return info.param.name; });

// ---- The black box ---------------------------------------------------------------------------------------

struct BbCase {
    const char* name;
    const char* version;
    bool definition;
    // Form 1 passes true as Codes' third argument for both export and import. Form 2 writes the
    // raw file with Analyze instead of exporting.
    int form;  // 0 decoded, 1 decoded and scrambled, 2 raw
    unsigned seed;
};

void PrintTo(const BbCase& c, std::ostream* os) { *os << c.name; }

class SpreadsheetDefaultsBlackBox : public testing::TestWithParam<BbCase> {};

TEST_P(SpreadsheetDefaultsBlackBox, ShowsWhatTheFileHeldOrRefusesByName) {
    const BbCase& c = GetParam();
    bbtest::BbWorld w(c.version, c.definition ? bbtest::PrynItems() : std::vector<bb::DefItem>{});
    // Payloads of digits and E after their first byte (an event's fault code stays as the gauge made it),
    // the check word kept.
    for (auto source : {sim::CSimBlackBox::DataFlash, sim::CSimBlackBox::Ram}) {
        auto& packets = w.Box().Packets(source);
        for (size_t k = 3; k < packets.size(); ++k)
            Tease(packets[k].data() + 3, std::min<size_t>(packets[k][1], 62) - 1, c.seed + unsigned(k));
        // Balance comes after Tease, so it sees the changed bytes.
        sim::CSimBlackBox::Balance(packets);
    }
    CBlackBoxDoc doc;
    std::string path;
    const BbCodes codes = bbtest::Codes("3C", "7F", c.form == 1);
    // The raw form is read from the file Analyze writes, under the name it has in this world.
    if (c.form == 2) {
        ASSERT_EQ(doc.Analyze(), 1) << w.Ui().LastText();
        path = w.Path("BBdataFlash_20240108090503.csv");
    } else {
        path = w.Path("bb.csv");
        ASSERT_EQ(doc.Read(DUMP_DATA_FLASH, bbtest::Codes()), 1) << w.Ui().LastText();
        ASSERT_EQ(doc.ExportTo(path, codes), 1) << w.Ui().LastText();
    }
    // The untouched file's import is the reference each re-saved file is judged against. A raw
    // file is read with the default codes, a decoded one with those it was written with.
    CBlackBoxDoc plain;
    ASSERT_EQ(plain.ImportFrom(path, c.form == 2 ? bbtest::Codes() : codes), 1) << w.Ui().LastText();
    const std::string text = w.world.Read(path);
    sheetdump::Keep(std::string("blackbox") + c.name + ".csv", text);
    for (sheet::Locale locale : kLocales) {
        SCOPED_TRACE(LocaleName(locale));
        ASSERT_NE(sheet::Defaults(text, locale), text) << "the spreadsheet left the file as it was";
        w.world.dir.Write("resaved.csv", sheet::Defaults(text, locale));
        CBlackBoxDoc resaved;
        w.Ui().ClearRecord();
        // Either the re-saved file imports as the original did, or it is refused with a message
        // and the document shows what a new one shows.
        if (resaved.ImportFrom(w.Path("resaved.csv"), c.form == 2 ? bbtest::Codes() : codes) == 1) {
            bbtest::ExpectSameScreen(resaved.Screen(true), plain.Screen(true));
        } else {
            EXPECT_FALSE(w.Ui().Texts().empty()) << "a refused file says why";
            bbtest::ExpectSameScreen(resaved.Screen(true),
                                     CBlackBoxDoc().Screen(true));  // nothing of it is shown
        }
    }
}

const BbCase kBbCases[] = {
    {"Decoded105", "1.05", false, 0, 1},       {"Scrambled105", "1.05", false, 1, 2},
    {"Decoded108", "1.08", false, 0, 3},       {"Scrambled108", "1.08", false, 1, 4},
    {"Decoded400", "4.00", false, 0, 5},       {"Scrambled400", "4.00", false, 1, 6},
    {"DecodedDefinition", "3.02", true, 0, 7}, {"ScrambledDefinition", "3.02", true, 1, 8},
    {"Raw108", "1.08", false, 2, 9},           {"Raw400", "4.00", false, 2, 10},
    {"RawDefinition", "3.02", true, 2, 11},
};

INSTANTIATE_TEST_SUITE_P(Forms, SpreadsheetDefaultsBlackBox, testing::ValuesIn(kBbCases),
                         [](const testing::TestParamInfo<BbCase>& info) { return info.param.name; });

// ---- Sentry analytics
// --------------------------------------------------------------------------------------

struct SentryCase {
    const char* name;
    const char* version;
    SentryGeneration generation;
    const char* file;
    unsigned seed;
    // At most four bytes are copied, with the terminator if it fits. "1E3" fills all four bytes
    // with its terminator, while "0123" and "=1+2" fill them without one.
    const char* text = nullptr;  // the definition's four-character text, when given
};

void PrintTo(const SentryCase& c, std::ostream* os) { *os << c.name; }

class SpreadsheetDefaultsSentry : public testing::TestWithParam<SentryCase> {};

TEST_P(SpreadsheetDefaultsSentry, ShowsWhatTheFileHeldOrRefusesByName) {
    const SentryCase& c = GetParam();
    sentrytest::SentryWorld w(c.version);
    std::vector<uint8_t>& image = w.Sentry().Image();
    // The whole image is teased. A definition then has its second table's bytes set over that.
    Tease(image.data(), image.size(), c.seed);
    if (c.generation == SentryGeneration::Definition) {
        // The date and the text of the definition's second table as a gauge keeps them.
        const uint8_t extremes[] = {0xA5, 0x0B, 0x61, 0x4C, 'A', 'B', 0, 'C', 0x7F};
        std::copy(std::begin(extremes), std::end(extremes), image.begin() + 12);
        if (c.text != nullptr)
            std::copy_n(c.text, std::min<size_t>(std::strlen(c.text) + 1, 4), image.begin() + 16);
    }
    CSentryDoc doc(c.generation);
    ASSERT_EQ(doc.Read(), 1) << w.Ui().LastText();
    ASSERT_EQ(doc.ExportTo(w.Path(c.file)), 1) << w.Ui().LastText();
    // A first import of the untouched file, the reference for each locale's re-saved one.
    CSentryDoc plain(c.generation);
    ASSERT_EQ(plain.ImportFrom(w.Path(c.file)), 1) << w.Ui().LastText();
    const std::string text = w.world.Read(w.Path(c.file));
    sheetdump::Keep(std::string("sentry") + c.name + std::strrchr(c.file, '.'), text);
    // The re-saved file keeps the original's extension, ".txt" or ".csv".
    const std::string resaved = "resaved" + std::string(std::strrchr(c.file, '.'));
    for (sheet::Locale locale : kLocales) {
        SCOPED_TRACE(LocaleName(locale));
        ASSERT_NE(sheet::Defaults(text, locale), text) << "the spreadsheet left the file as it was";
        w.world.dir.Write(resaved, sheet::Defaults(text, locale));
        CSentryDoc again(c.generation);
        w.Ui().ClearRecord();
        // Only a taken file's tables are compared. A refused one must say why and leave no data.
        if (again.ImportFrom(w.Path(resaved)) == 1) {
            for (size_t t = 0; t < plain.Tables().size(); ++t)
                EXPECT_EQ(again.Texts(int(t)), plain.Texts(int(t))) << t;
        } else {
            EXPECT_FALSE(w.Ui().Texts().empty()) << "a refused file says why";
            EXPECT_FALSE(again.DataPresent()) << "nothing of a refused file is shown";
        }
    }
}

// The seeds differ across cases, so the "Again" cases test other bytes under the same definition.
const SentryCase kSentryCases[] = {
    {"FirstText", "1.12", SentryGeneration::First, "s.txt", 1},
    {"FirstTextAgain", "1.12", SentryGeneration::First, "s.txt", 2},
    {"SecondCsv", "3.00", SentryGeneration::Second, "s.csv", 3},
    {"SecondCsvAgain", "3.00", SentryGeneration::Second, "s.csv", 4},
    {"DefinitionCsv", "3.02", SentryGeneration::Definition, "s.csv", 5},
    {"DefinitionCsvAgain", "3.02", SentryGeneration::Definition, "s.csv", 6},
    // Texts a spreadsheet would read as a number or a formula.
    {"DefinitionCsvNumberText", "3.02", SentryGeneration::Definition, "s.csv", 7, "1E3"},
    {"DefinitionCsvDigitsText", "3.02", SentryGeneration::Definition, "s.csv", 8, "0123"},
    {"DefinitionCsvFormulaText", "3.02", SentryGeneration::Definition, "s.csv", 9, "=1+2"},
};

INSTANTIATE_TEST_SUITE_P(Generations, SpreadsheetDefaultsSentry, testing::ValuesIn(kSentryCases),
                         [](const testing::TestParamInfo<SentryCase>& info) { return info.param.name; });

// ---- The assistant's parameter file
// ------------------------------------------------------------------------

// The assistant's export after prepare, saved again by the spreadsheet of every locale, imports as the
// export itself does.
void ExpectAssistantReadsBack(const std::function<void(egui_test::World&)>& prepare) {
    egui_test::World w;
    w.Read();
    // prepare changes the engine's values between the gauge read and the export.
    prepare(w);
    const std::string path = w.mem.dir.PathOf("pack.txt");
    ASSERT_TRUE(w.engine->ExportTo(path, CEverymanEngine::Filter::All)) << w.mem.ui.LastText();
    // What the file holds: a first import of it.
    auto first = std::make_unique<CEverymanEngine>();
    w.engine = std::move(first);
    w.Read();
    ASSERT_TRUE(w.engine->ImportFrom(path)) << w.mem.ui.LastText();
    const std::vector<uint8_t> held = w.engine->image;
    const std::string text = memtest::ReadFile(path);
    sheetdump::Keep("assistant.txt", text);
    // Without a field the spreadsheet model would change, the loop below would test nothing.
    EXPECT_GT(ChangedFields(text), 0) << "no value a spreadsheet would change";
    for (sheet::Locale locale : kLocales) {
        SCOPED_TRACE(LocaleName(locale));
        const std::string resaved = w.mem.dir.Write("resaved.txt", sheet::Defaults(text, locale));
        // Each locale imports into a new engine after a gauge read, as the first import did, so
        // held and the result start from the same place.
        w.engine = std::make_unique<CEverymanEngine>();
        w.Read();
        w.mem.ui.ClearRecord();
        ASSERT_TRUE(w.engine->ImportFrom(resaved)) << w.mem.ui.LastText();
        EXPECT_EQ(w.engine->image, held);
    }
}

TEST(SpreadsheetDefaultsAssistant, ReadsBackWhatItExported) {
    // Seed 13 teases the whole image before export.
    ExpectAssistantReadsBack(
        [](egui_test::World& w) { Tease(w.engine->image.data(), w.engine->image.size(), 13); });
}

// Names a spreadsheet would read as a number or a formula come back as they were, also those only a
// spreadsheet with a decimal comma reads as a number, with or without a space between the thousands.
TEST(SpreadsheetDefaultsAssistant, NamesComeBackAsTheyWere) {
    // Each set fills the maker name, the item after it and the chemistry. The second and third
    // sets are texts a spreadsheet with a decimal comma, and one that groups thousands with a
    // space, would read as numbers.
    const std::array<const char*, 3> nameSets[] = {
        {"0123", "=1+2", "1E3"}, {"1,50", "1.500,5", "-,5"}, {"1 500,5", "12 345", "1 50"}};
    for (const auto& names : nameSets) {
        SCOPED_TRACE(names[0]);
        ExpectAssistantReadsBack([&names](egui_test::World& w) {
            CEguiPage& page = w.engine->pages[EGUI_PAGE_PACK_SPEC];
            std::string why;
            EXPECT_TRUE(page.Enter(EGUI_ITEM_MAKER_NAME, names[0], &why)) << why;
            EXPECT_TRUE(page.Enter(EGUI_ITEM_MAKER_NAME + 1, names[1], &why)) << why;
            EXPECT_TRUE(page.Enter(EGUI_ITEM_CHEMISTRY, names[2], &why)) << why;
            // Called after the three entries, before ExpectAssistantReadsBack exports.
            ASSERT_TRUE(w.engine->GetParamFromChildDlg(&why)) << why;
        });
    }
}

}  // namespace

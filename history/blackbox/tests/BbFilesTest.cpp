// The black-box files: round trips of every layout plain and scrambled, the raw form against the direct
// read, the legacy text form, and malformed files that leave the shown data alone.
#include <gtest/gtest.h>

#include "history/blackbox/tests/BbWorld.h"
#include "platform/TextLines.h"
#include "tests/support/SpreadsheetCsv.h"

namespace {

using bbtest::BbWorld;
using bbtest::Codes;
using bbtest::ExpectSameScreen;

struct RoundTrip {
    const char* version;
    bool definition;
    bool scrambled;
};

class BbRoundTrip : public testing::TestWithParam<RoundTrip> {};

// Reads the data flash with the gauge's default codes, exports it with the codes 3C and 7F
// (scrambled or not, as the case says), and then imports that file into a fresh document. The
// imported screen must match the directly read one.
TEST_P(BbRoundTrip, ExportThenImportRestoresTheData) {
    const RoundTrip& c = GetParam();
    BbWorld w(c.version, c.definition ? bbtest::PrynItems() : std::vector<bb::DefItem>{});
    CBlackBoxDoc doc;
    // Codes() gives the enabled pair 05 and A0, the codes the simulated gauge is read with.
    ASSERT_EQ(doc.Read(DUMP_DATA_FLASH, Codes()), 1);
    const BbCodes exportCodes = Codes("3C", "7F", c.scrambled);
    ASSERT_EQ(doc.ExportTo(w.Path("bb.csv"), exportCodes), 1);
    const std::string text = w.world.Read(w.Path("bb.csv"));
    // The exported file must record whether it is scrambled, with the line end included, so TRUE
    // cannot match a longer word.
    EXPECT_NE(text.find(c.scrambled ? "*Encrypted,TRUE\n" : "*Encrypted,FALSE\n"), std::string::npos);
    // In a scrambled file the plain packet label does not appear at all, so finding it means the
    // lines were left readable.
    EXPECT_EQ(text.find("Packet No.0,") == std::string::npos, c.scrambled);

    CBlackBoxDoc other;
    ASSERT_EQ(other.ImportFrom(w.Path("bb.csv"), exportCodes), 1) << w.Ui().LastText();
    // The imported document is compared through ExpectSameScreen, which leaves out the check
    // state. An import therefore passes even though it shows kBbCheckNotChecked and not the read's
    // result.
    ExpectSameScreen(other.Screen(true), doc.Screen(false));
    // Re-saved by a spreadsheet, every field quoted, it reads the same.
    w.world.dir.Write("resaved.csv", sheet::Resaved(text));
    CBlackBoxDoc resaved;
    ASSERT_EQ(resaved.ImportFrom(w.Path("resaved.csv"), exportCodes), 1) << w.Ui().LastText();
    ExpectSameScreen(resaved.Screen(true), doc.Screen(false));
    // Only the scrambled file depends on the codes; a plain file would read with any pair, so the
    // wrong-codes check is skipped for it.
    if (c.scrambled) {  // other codes do not read it
        CBlackBoxDoc wrong;
        // The codes differ from the export pair only in the last digit of the second code, yet the
        // import still fails, and it fails at the first packet line.
        EXPECT_EQ(wrong.ImportFrom(w.Path("bb.csv"), Codes("3C", "7E")), 0);
        EXPECT_EQ(w.Ui().LastText(), "Import data is wrong ! (Packet:No0)");
    }
}

// Each version is tried plain and scrambled, except 1.04, which appears only unscrambled. Only
// 3.02 is built from the PrynItems definition; the others use their version's fixed layout.
INSTANTIATE_TEST_SUITE_P(Layouts, BbRoundTrip,
                         testing::Values(RoundTrip{"1.05", false, false}, RoundTrip{"1.05", false, true},
                                         RoundTrip{"1.08", false, false}, RoundTrip{"1.08", false, true},
                                         RoundTrip{"4.00", false, false}, RoundTrip{"4.00", false, true},
                                         RoundTrip{"3.02", true, false}, RoundTrip{"3.02", true, true},
                                         RoundTrip{"1.04", false, false}));

// Checks which row and position each scrambled line is encrypted with by calling EncryptExportData
// directly with the same codes 0x11 and 0x22.
TEST(BbFiles, ScrambledLinesUseTheirRowAndPosition) {
    bb::Layout l;
    std::string problem;
    ASSERT_TRUE(bb::MakeLayout(1.08, {}, l, problem));
    const auto names = bb::FaultNames({});
    // The packets are left default-constructed; only the layout and the codes shape the lines
    // checked here.
    bb::Packets p;
    std::string text;
    ASSERT_TRUE(
        bb::ExportCsvFile(p, {l, names}, true, 0x11, 0x22, "Mon Jan  8 09:05:03 2024\n", text, problem));
    const auto lines = platform::SplitLines(text);
    // The file has 7 header lines, 8 event lines (indices 7 to 14) and one lifetime heading,
    // followed by 33 lifetime lines from index 16, the count the 1.08 layout has.
    ASSERT_EQ(lines.size(), 7u + 8u + 1u + 33u);
    // First event line: row 0, position 13; every character and the line end as two digits.
    EXPECT_EQ(lines[7].substr(0, 2), bb::EncryptExportData('P', 0, 13, 0x11, 0x22));
    EXPECT_EQ(lines[7].size() % 2, 0u);
    // The twelfth lifetime line wraps to position 0; the fourteenth to row 0.
    EXPECT_EQ(lines[16 + 11].substr(0, 2), bb::EncryptExportData('L', 14, 0, 0x11, 0x22));
    EXPECT_EQ(lines[16 + 13].substr(0, 2), bb::EncryptExportData('L', 0, 2, 0x11, 0x22));
}

// For each version, the raw file written by Analyze, imported with the gauge's own codes, must
// show exactly what a direct data flash read shows.
TEST(BbFiles, RawFormWithTheGaugeCodesEqualsTheDirectRead) {
    for (const char* version : {"1.08", "4.00"}) {
        SCOPED_TRACE(version);
        BbWorld w(version);
        CBlackBoxDoc doc;
        // Analyze runs before Read, so the raw file exists on disk; the document's screen comes
        // from the Read that follows.
        ASSERT_EQ(doc.Analyze(), 1);
        ASSERT_EQ(doc.Read(DUMP_DATA_FLASH, Codes()), 1);
        CBlackBoxDoc other;
        ASSERT_EQ(other.ImportFrom(w.Path("BBdataFlash_20240108090503.csv"), Codes()), 1)
            << w.Ui().LastText();
        ExpectSameScreen(other.Screen(true), doc.Screen(false));
        // Re-saved by a spreadsheet, every field quoted, it reads the same.
        w.world.dir.Write("resaved.csv",
                          sheet::Resaved(w.world.Read(w.Path("BBdataFlash_20240108090503.csv"))));
        CBlackBoxDoc resaved;
        ASSERT_EQ(resaved.ImportFrom(w.Path("resaved.csv"), Codes()), 1) << w.Ui().LastText();
        ExpectSameScreen(resaved.Screen(true), doc.Screen(false));
    }
}

// Same check as above for the definition-driven 3.02 layout, using the RAM source and its raw
// file.
TEST(BbFiles, RawDefinitionFormEqualsTheDirectRead) {
    BbWorld w("3.02", bbtest::PrynItems());
    CBlackBoxDoc doc;
    ASSERT_EQ(doc.Analyze(), 1);
    ASSERT_EQ(doc.Read(DUMP_RAM, Codes()), 1);
    CBlackBoxDoc other;
    ASSERT_EQ(other.ImportFrom(w.Path("BBdataRAM_20240108090503.csv"), Codes()), 1) << w.Ui().LastText();
    ExpectSameScreen(other.Screen(true), doc.Screen(false));
    // Re-saved by a spreadsheet, every field quoted, it reads the same.
    w.world.dir.Write("resaved.csv", sheet::Resaved(w.world.Read(w.Path("BBdataRAM_20240108090503.csv"))));
    CBlackBoxDoc resaved;
    ASSERT_EQ(resaved.ImportFrom(w.Path("resaved.csv"), Codes()), 1) << w.Ui().LastText();
    ExpectSameScreen(resaved.Screen(true), doc.Screen(false));
}

TEST(BbFiles, RawFormRefusesAPpidWithALineEnd) {
    BbWorld w("1.08");
    // The scrambled PPID byte that reaches the file is a line feed.
    w.Box().Packets(sim::CSimBlackBox::DataFlash)[0][3] = bb::Descramble('\n', 0x05, 0xA0);
    CBlackBoxDoc doc;
    // The whole analysis is refused, and the message shown mentions the line end.
    EXPECT_EQ(doc.Analyze(), 0);
    EXPECT_TRUE(w.Ui().Shown("line end"));
}

// A file of the legacy text form of version 1.05 with its PPID's bytes.
std::string LegacyText(const std::string& ppid) {
    // Header lines end in CRLF, so the reader must accept that line end.
    std::string text =
        "PPID " + ppid +
        "\r\nManufacturerData 4B5652\r\nCurrent Packet Number No data\r\nBB interval time 10\r\n";
    // Eight event lines with identical values after the item name; the check below reads the last
    // one.
    for (int e = 0; e < 8; ++e)
        text += "Item" + std::to_string(e) +
                ",5 (x),120 min,12AB,3600 mV,3601 mV,3602 mV,3603 mV,-45 mA,25 degC,50 %,14400 mV,10,42\r\n";
    text += "Lifetime\r\n";
    bb::Layout l;
    std::string problem;
    EXPECT_TRUE(bb::MakeLayout(1.05, {}, l, problem));
    // One lifetime line per item of the 1.05 fixed layout, each with the value 7 followed by the
    // item's unit.
    for (const bb::LtItem& item : l.items) text += item.name + ",7 " + item.unit + "\r\n";
    return text;
}

// The PPID is the gauge's bytes: shown as the memory editor shows a string's bytes (each byte the character
// of its code), while the files keep the bytes as they stand.
TEST(BbFiles, ThePpidShowsByTheStringRule) {
    BbWorld w("1.05");
    // The two high bytes test the conversion of bytes to characters.
    w.world.dir.Write("old.TXT", LegacyText("ABC\xE9\xFF"));
    CBlackBoxDoc doc;
    ASSERT_EQ(doc.ImportFrom(w.Path("old.TXT"), Codes()), 1) << w.Ui().LastText();
    // Each byte is taken as the character of its code and written in UTF-8, so each of the two
    // bytes above 0x7F becomes two bytes, and ABC stays as it is.
    EXPECT_EQ(doc.Screen(true).ppid, "ABC\xC3\xA9\xC3\xBF");
}

TEST(BbFiles, LegacyTextForm) {
    BbWorld w("1.05");
    w.world.dir.Write("old.TXT", LegacyText("ABC123"));
    CBlackBoxDoc doc;
    ASSERT_EQ(doc.ImportFrom(w.Path("old.TXT"), Codes()), 1) << w.Ui().LastText();
    // The screen's event columns are the line's fields shifted by one, with the item name dropped
    // and units stripped. Field 3 (12AB) is column 2, field 8 (-45 mA) is column 7, and field 13
    // (42) is column 12.
    const BbScreen s = doc.Screen(true);
    EXPECT_EQ(s.ppid, "ABC123");
    EXPECT_EQ(s.manufacturerData, "4B5652");
    EXPECT_EQ(s.currentPacket, "No data");
    EXPECT_EQ(s.events[7][2], "12AB");
    EXPECT_EQ(s.events[7][7], "-45");
    EXPECT_EQ(s.events[7][12], "42");  // FCC as written
    // 25 values is the lifetime count of the 1.05 layout, each value shown without its unit.
    EXPECT_EQ(s.lifetimeValues, std::vector<std::string>(25, "7"));
}

struct Refusal {
    const char* file;
    std::string text;
    const char* message;
};

// Each file is refused with its message, and the shown data stays.
template <size_t N>
void ExpectRefused(BbWorld& w, CBlackBoxDoc& doc, const Refusal (&cases)[N]) {
    // The snapshot is taken once, before the first case. Each later case is compared with it, so
    // no refusal may change the decoded packets, not even partly.
    const bb::Packets before = doc.Decoded();
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.file);
        w.world.dir.Write(c.file, c.text);
        EXPECT_EQ(doc.ImportFrom(w.Path(c.file), Codes()), 0);
        EXPECT_EQ(w.Ui().LastText(), c.message);
        EXPECT_EQ(doc.Decoded().p, before.p);
    }
}

// Each case is built from one good plain export of a RAM read, either with one line replaced
// (with) or cut after a number of lines (cut).
TEST(BbFiles, MalformedFilesLeaveTheShownDataAlone) {
    BbWorld w("1.08");
    CBlackBoxDoc doc;
    ASSERT_EQ(doc.Read(DUMP_RAM, Codes()), 1);
    ASSERT_EQ(doc.ExportTo(w.Path("good.csv"), Codes("0", "0", false)), 1);
    const auto good = platform::SplitLines(w.world.Read(w.Path("good.csv")));
    // Returns the good file with line index `line` replaced, every line ending in a line feed.
    auto with = [&](size_t line, const std::string& replacement) {
        auto lines = good;
        lines[line] = replacement;
        std::string text;
        for (const auto& l : lines) text += l + "\n";
        return text;
    };
    auto cut = [&](size_t lines) {
        std::string text;
        for (size_t i = 0; i < lines; ++i) text += good[i] + "\n";
        return text;
    };
    // The texts are matched exactly. Cut after one line and cut after five lines give read-error
    // texts that differ in the space before the mark, and each is expected as written.
    const Refusal cases[] = {
        {.file = "a.csv", .text = cut(1), .message = ".csv file read error !"},
        {.file = "b.csv", .text = cut(5), .message = ".csv file read error!"},
        {.file = "c.csv", .text = with(2, "*PPID"), .message = "Import data is wrong ! (PPID)"},
        {.file = "d.csv",
         .text = with(3, "*ManufacturerData,ZZ"),
         .message = "Import data is wrong ! (ManufacturerData)"},
        {.file = "e.csv",
         .text = with(9, "Packet No.1 missing"),
         .message = "Import data is wrong ! (Packet:No2)"},
        {.file = "f.csv",
         .text = with(8, "Packet No.1,5 (x),1 min"),
         .message = "Import data is wrong ! (BB packet:Item1)"},
        {.file = "g.csv",
         .text = with(20, "Nothing,5 mV"),
         .message = "Import data is wrong ! (Cell 1 min voltage)"},
        {.file = "h.csv", .text = cut(30), .message = ".csv file read error!"},
        {.file = "raw.csv",
         .text = "* Date,x\n*Encrypted,TRUE(Org)\n*PPID,A\n*ManufacturerData,00\n*Current Packet "
                 "Number,1\n*BB interval time,1\n0G\n",
         .message = "Import data is wrong ! (BB packet:Item0, Packet Fault Type: \"0G\", not a number)"},
        {.file = "noextension", .text = "x\n", .message = "File type error !"},
    };
    ExpectRefused(w, doc, cases);
    w.world.dir.Write("x.dat", "whatever");
    EXPECT_EQ(doc.ImportFrom(w.Path("x.dat"), Codes()), 0);  // silently ignored
}

// Line i of lines with its comma field f replaced, as a file text.
std::string WithField(std::vector<std::string> lines, size_t i, size_t f, const std::string& value) {
    // Splits on every comma, keeping empty fields: "a,,b" gives three fields, "a", "" and "b". f
    // must index a field that exists.
    std::vector<std::string> fields;
    for (size_t start = 0;;) {
        const size_t comma = lines[i].find(',', start);
        fields.push_back(
            lines[i].substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    fields[f] = value;
    // The line is rebuilt from its fields with commas between them, and every line of the text
    // gets a line feed.
    lines[i].clear();
    for (size_t k = 0; k < fields.size(); ++k) lines[i] += (k ? "," : "") + fields[k];
    std::string text;
    for (const auto& l : lines) text += l + "\n";
    return text;
}

// A value the packets cannot hold is refused by the name of its field, never cut, wrapped or read as 0.
TEST(BbFiles, ValuesThePacketsCannotHoldAreRefusedByName) {
    BbWorld w("1.08");
    CBlackBoxDoc doc;
    // Analyze writes the raw data flash file read below; the Read then fills the document so that
    // it has shown data to keep.
    ASSERT_EQ(doc.Analyze(), 1);
    ASSERT_EQ(doc.Read(DUMP_RAM, Codes()), 1);
    ASSERT_EQ(doc.ExportTo(w.Path("good.csv"), Codes("0", "0", false)), 1);
    const auto csv = platform::SplitLines(w.world.Read(w.Path("good.csv")));
    const auto raw = platform::SplitLines(w.world.Read(w.Path("BBdataFlash_20240108090503.csv")));
    // 126 hex digits are 63 bytes, one more than the 124 digits accepted in
    // ValuesAtTheLimitsAreKept.
    const std::string hex63(126, 'A');
    const Refusal cases[] = {
        {"ppid.csv", WithField(csv, 2, 1, std::string(63, 'P')), "Import data is wrong ! (PPID)"},
        {"md.csv", WithField(csv, 3, 1, hex63), "Import data is wrong ! (ManufacturerData)"},
        {"cpn.csv", WithField(csv, 4, 1, "300"),
         "Import data is wrong ! (Current Packet Number: \"300\", out of range)"},
        {"cpn2.csv", WithField(csv, 4, 1, "many"),
         "Import data is wrong ! (Current Packet Number: \"many\", not a number)"},
        {"bbi.csv", WithField(csv, 5, 1, "-1"),
         "Import data is wrong ! (BB interval time: \"-1\", negative for an unsigned value)"},
        {"trt.csv", WithField(csv, 8, 2, "xyz min"),
         "Import data is wrong ! (BB packet:Item1, Time: \"xyz min\", not a number)"},
        {"trt2.csv", WithField(csv, 8, 2, "65536 min"),
         "Import data is wrong ! (BB packet:Item1, Time: \"65536 min\", out of range)"},
        {"trt3.csv", WithField(csv, 8, 2, "12abc min"),
         "Import data is wrong ! (BB packet:Item1, Time: \"12abc min\", not a number)"},
        {"mac.csv", WithField(csv, 7, 3, "1FFFF"),
         "Import data is wrong ! (BB packet:Item0, Mac Data: \"1FFFF\", out of range)"},
        {"cell.csv", WithField(csv, 9, 4, "-5 mV"),
         "Import data is wrong ! (BB packet:Item2, Cell Voltage 1: \"-5 mV\", negative for an unsigned "
         "value)"},
        {"cur.csv", WithField(csv, 10, 8, "12800 mA"),
         "Import data is wrong ! (BB packet:Item3, Current: \"12800 mA\", out of range)"},
        // Between two steps of 100 mA (beyond what a gauge's mA current may be): nothing would keep it.
        {"cur2.csv", WithField(csv, 10, 8, "-12750 mA"),
         "Import data is wrong ! (BB packet:Item3, Current: \"-12750 mA\", finer than the field keeps)"},
        {"cur3.csv", WithField(csv, 10, 8, "150 mA"),
         "Import data is wrong ! (BB packet:Item3, Current: \"150 mA\", finer than the field keeps)"},
        {"pv.csv", WithField(csv, 10, 11, "14450 mV"),
         "Import data is wrong ! (BB packet:Item3, PackVoltage: \"14450 mV\", finer than the field keeps)"},
        {"temp.csv", WithField(csv, 11, 9, "128 degC"),
         "Import data is wrong ! (BB packet:Item4, Temperature: \"128 degC\", out of range)"},
        {"fcc.csv", WithField(csv, 14, 13, "25600 mAh"),
         "Import data is wrong ! (BB packet:Item7, FCC: \"25600 mAh\", out of range)"},
        {"lt.csv", WithField(csv, 16, 1, "70000 mV"),
         "Import data is wrong ! (Cell 1 max voltage: \"70000 mV\", out of range)"},
        {"lt2.csv", WithField(csv, 16, 1, "none"),
         "Import data is wrong ! (Cell 1 max voltage: \"none\", not a number)"},
        {"ltT.csv", WithField(csv, 16 + 30, 1, "-129 degC"),
         "Import data is wrong ! (Experience of max T: \"-129 degC\", out of range)"},
        {"rawppid.csv", WithField(raw, 2, 1, std::string(63, 'P')), "Import data is wrong ! (PPID)"},
        {"rawmd.csv", WithField(raw, 3, 1, hex63), "Import data is wrong ! (ManufacturerData)"},
        {"rawcpn.csv", WithField(raw, 4, 1, "300"),
         "Import data is wrong ! (Current Packet Number: \"300\", out of range)"},
        {"odd.csv", WithField(csv, 3, 1, "4B56520012345"), "Import data is wrong ! (ManufacturerData)"},
        {"rawodd.csv", WithField(raw, 3, 1, "4B56520012345"), "Import data is wrong ! (ManufacturerData)"},
        {"rawev.csv", WithField(raw, 6, 0, raw[6] + "00"), "Import data is wrong ! (BB packet:Item0)"},
        {"rawlt.csv", WithField(raw, 14, 0, raw[14] + "00"), "Import data is wrong ! (Lifetime data)"},
    };
    ExpectRefused(w, doc, cases);
    // The legacy text form refuses the same way.
    w.world.dir.Write("old.txt",
                      "PPID A\nManufacturerData 00\nCurrent Packet Number 300\nBB interval time 1\n");
    EXPECT_EQ(doc.ImportFrom(w.Path("old.txt"), Codes()), 0);
    EXPECT_EQ(w.Ui().LastText(), "Import data is wrong ! (Current Packet Number: \"300\", out of range)");
    // Half a byte after the whole ones is refused, not dropped.
    w.world.dir.Write(
        "odd.txt", "PPID A\nManufacturerData 4B56520012345\nCurrent Packet Number 1\nBB interval time 1\n");
    EXPECT_EQ(doc.ImportFrom(w.Path("odd.txt"), Codes()), 0);
    EXPECT_EQ(w.Ui().LastText(), "Import data is wrong ! (ManufacturerData)");
}

// The widest values that fit are kept as written.
TEST(BbFiles, ValuesAtTheLimitsAreKept) {
    BbWorld w("1.08");
    CBlackBoxDoc doc;
    ASSERT_EQ(doc.Read(DUMP_RAM, Codes()), 1);
    ASSERT_EQ(doc.ExportTo(w.Path("good.csv"), Codes("0", "0", false)), 1);
    auto lines = platform::SplitLines(w.world.Read(w.Path("good.csv")));
    // 62 PPID characters and 124 hex digits (62 bytes) are each one below the refused sizes.
    lines[2] = "*PPID," + std::string(62, 'P');
    lines[3] = "*ManufacturerData," + std::string(124, 'A');
    lines[4] = "*Current Packet Number,254";
    std::string text = WithField(lines, 8, 8, "-12800 mA");
    // WithField returns text, so the lines are split again before the second edit, keeping the
    // first.
    lines = platform::SplitLines(text);
    text = WithField(lines, 16 + 24, 1, "-2147483648 hour");
    w.world.dir.Write("edge.csv", text);
    ASSERT_EQ(doc.ImportFrom(w.Path("edge.csv"), Codes()), 1) << w.Ui().LastText();
    const BbScreen s = doc.Screen(true);
    EXPECT_EQ(s.ppid, std::string(62, 'P'));
    EXPECT_EQ(s.manufacturerData, std::string(124, 'A'));
    EXPECT_EQ(s.currentPacket, "254");
    EXPECT_EQ(s.events[1][7], "-12800");
    EXPECT_EQ(s.lifetimeValues[24], "-2147483648");
}

}  // namespace

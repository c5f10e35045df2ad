// The stand-alone Q7V/K-Tide editor: values as the gauge holds them, entries checked and refused without
// leaving the shown tab, its read and write against the simulated gauge, and its text and S-record files.
#include <gtest/gtest.h>

#include <cstring>

#include "link/BootProtocol.h"
#include "memory/tests/MemWorld.h"
#include "tests/support/SpreadsheetCsv.h"

namespace {

using namespace memtest;

// Tests the stand-alone Q7V/K-Tide editor against the four-area editor's Q7V tab on the same area
// bytes, then checks that refused entries leave tab, display mode and image alone. Editors are
// built from MemVariantQ7VOnly() inside a MemWorld, which holds the simulated gauge, the recorded
// user interface and a file directory. Each test builds its definition through DefBuilder or a
// sample file first, because the editor reads the global XmlFile when it is made. Load stands in
// for a read so that value tests need no gauge traffic. The transfer tests drive the real read and
// write buttons against the simulated gauge, and the file tests round-trip text and S-record
// exports through ImportFrom.
constexpr const char* kNolt = "GLX7-K_Hollicor_Nolt_None_3.00#MEM.xml";
constexpr const char* kUserCsv = "GLX7-M_User_Sample_1.02_3_mem.csv";
constexpr int kArea = 0;    // the editor's one area
constexpr int kQ7VOf4 = 3;  // the Q7V area of the four-area editor

// The confirmation text the write button asks; world.ui.Expect is given it with a Yes answer
// before the write, so the write goes ahead.
std::string WriteQuestion() { return "Do you write Q7V/K-Tide data ?"; }

// Splits on '\n' only, keeping any '\r'; a final newline adds no empty line, and an empty text
// gives no lines.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    size_t pos = 0;
    while (pos < text.size()) {
        const size_t eol = text.find('\n', pos);
        out.push_back(text.substr(pos, eol == std::string::npos ? std::string::npos : eol - pos));
        if (eol == std::string::npos) break;
        pos = eol + 1;
    }
    return out;
}

// A small Q7V area: a "Hex" word, a two-byte temperature, a fixed-point C-rate, a one-byte count, and a
// SUM word in a second category.
void SmallQ7V() {
    // Sizes add up to a 14-byte Q7V area (2+2+2+1+3+4), which the value tests fill completely.
    DefBuilder()
        .Area(AREA_FIXED, 0xD800, {{"F", 4}})
        .Area(AREA_Q7V, 0x1F000,
              {{"Word", 2, DISP_HEX, "-", "G"},
               {"Temp", 2, DISP_TEMP, "degC", "G"},
               {"Rate", 2, DISP_U_NUMBER, "C-rate", "G"},
               {"Count", 1, DISP_U_NUMBER, "-", "G"},
               {"Pad", 3, DISP_HEX, "-", "G"},
               {"SUM", 4, DISP_HEX, "-", "H"}});
    // Index 2 is Rate. Its Q23_9 flag makes entries scale by 512, as the cases below trace: "1.5"
    // becomes 768, stored 0x00 0x03.
    XmlFile.MemParam[XmlFile.MemArea[AREA_Q7V].firstParam + 2].Q23_9 = 1;
}

// Puts bytes at the start of an editor's area as a read would and shows them.
void Load(Editor& e, int area, const std::vector<uint8_t>& bytes) {
    // Copies the bytes at the area's offset in the whole image, so they must fit the area. Setting
    // readFlag, then EmptyCheck and SaveToInternalStruct before ShowValues, follows the order a
    // read takes to reach the shown cells.
    const MEM_DOC_AREA& a = e->Area(area);
    std::copy(bytes.begin(), bytes.end(), e->image.begin() + a.offset);
    e->readFlag[size_t(area)] = 1;
    e->EmptyCheck(area);
    e->SaveToInternalStruct(area);
    e->ShowValues();
}

// ---------------------------------------------------------------------------------------------------------
// Values

TEST(MemQ7VOnly, ShowsValuesAsTheGaugeHoldsThem) {
    MemWorld world;
    SmallQ7V();
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;  // the area
        const char* name;
        const char* single;  // the stand-alone editor
        const char* four;    // the four-area editor
    };
    // Both vectors are 14 bytes, the whole area. Word is 12 34, Temp A4 0B, Rate F4 03 and Count
    // 07; the rest is zero.
    const std::vector<uint8_t> erased(14, 0xFF);
    const std::vector<uint8_t> written = {0x12, 0x34, 0xA4, 0x0B, 0xF4, 0x03, 0x07, 0, 0, 0, 0, 0, 0, 0};
    // Rate's F4 03 is 1012 low byte first, and 1012/512 is about 1.977, which the tenths carry
    // shows as "2.0". Erased 0xFFFF Temp is converted like any value by the stand-alone editor,
    // but shown as -1 by the four-area one.
    const Case cases[] = {
        {"Hex bytes in image order", written, "Word", "1234", "3412"},
        {"a converted temperature", written, "Temp", "25", "25"},
        {"a tenths carry", written, "Rate", "2.0", "2.0"},
        {"an erased temperature is converted", erased, "Temp", "6280", "-1"},
        {"an erased count", erased, "Count", "255", "255"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Fresh editors per case keep one case's cells from leaking into the next. The four-area
        // editor must first switch to its Q7V area, or Load would fill the area that is not shown.
        Editor single(MemVariantQ7VOnly()), four(MemVariantQ7V());
        four->OnAreaButton(kQ7VOf4);
        Load(single, kArea, c.bytes);
        Load(four, kQ7VOf4, c.bytes);
        EXPECT_EQ(ValueCell(*single, kArea, c.name)->text, c.single);
        EXPECT_EQ(ValueCell(*four, kQ7VOf4, c.name)->text, c.four);
    }
}

TEST(MemQ7VOnly, EntriesAreStoredInTheGaugesOrder) {
    MemWorld world;
    SmallQ7V();
    Editor e(MemVariantQ7VOnly());
    // Starts from zeros so that only the typed parameters change. Count is left out of the six
    // bytes compared.
    Load(e, kArea, std::vector<uint8_t>(14, 0x00));
    Type(*e, kArea, "Word", "ABCD");
    Type(*e, kArea, "Temp", "25");
    Type(*e, kArea, "Rate", "1.5");
    ASSERT_TRUE(e->StoreShownInput()) << world.ui.LastText();
    const std::vector<uint8_t> bytes = AreaBytes(*e, kArea);
    // "ABCD" is kept in image order as AB CD. "25" gives A4 0B, the same bytes the value test
    // shows as 25, and "1.5" gives 0x0300 low byte first.
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 6),
              (std::vector<uint8_t>{0xAB, 0xCD, 0xA4, 0x0B, 0x00, 0x03}));
}

// A refused entry is neither stored nor left behind: the tab, the display mode and the image stay, and the
// user is told.
TEST(MemQ7VOnly, ARefusedEntryKeepsTheViewAndSaysSo) {
    MemWorld world;
    SmallQ7V();
    struct Case {
        const char* name;
        const char* text;
        const char* reason;
    };
    // Temp "9999" and Rate "200" are refused on range, not syntax. 200 scaled is 200*512 = 102400,
    // above the 65535 two bytes hold.
    const Case cases[] = {
        {"Count", "256", "out of range"},                                   // beyond one byte
        {"Count", "abc", "not a number"}, {"Word", "123", "out of range"},  // "Hex" takes two digits per byte
        {"Rate", "200", "out of range"},                                    // 200 << 9 does not fit two bytes
        {"Rate", "fast", "not a number"}, {"Temp", "9999", "out of range"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + c.text);
        // Clearing the record makes LastText belong to this case alone.
        world.ui.ClearRecord();
        Editor e(MemVariantQ7VOnly());
        Load(e, kArea, std::vector<uint8_t>(14, 0x00));
        const std::vector<uint8_t> before = e->image;
        // Two tabs, so a tab change is a real change that the editor can veto.
        ASSERT_EQ(e->tabNames.size(), 2u);
        Type(*e, kArea, c.name, c.text);
        // OnSelChangingTab returning false keeps the tab. The box names the parameter, the typed
        // text and the reason on one indented line.
        EXPECT_FALSE(e->OnSelChangingTab());
        const std::string named = std::string("\n - ") + c.name + ": \"" + c.text + "\" (" + c.reason + ")";
        EXPECT_EQ(world.ui.LastText(), "Save Input Data Error (SC)" + named);
        EXPECT_EQ(e->curTab, 0);
        // Switching the display mode is refused too, with kInputError over the same detail. The
        // image stays byte for byte as loaded.
        e->OnBnClickedButtonAddress();
        EXPECT_EQ(e->dispMode, DISP_MODE_GENRE);
        EXPECT_EQ(world.ui.LastText(), kInputError + named);
        EXPECT_EQ(e->image, before);
        EXPECT_EQ(ValueCell(*e, kArea, c.name)->text, c.text) << "the typed text stays for the user to mend";
    }
}

// ---------------------------------------------------------------------------------------------------------
// Transfers

class MemQ7VOnlyTransfer : public ::testing::Test {
  protected:
    // Every transfer test starts with the sample definition and 0x400 bytes of Pattern(0x400, 9)
    // in flash at 0x1F000, the Q7V area's start.
    void SetUp() override {
        world.LoadSample(kNolt);
        world.gauge->LoadFlash(0x1F000, Pattern(0x400, 9));
    }
    // Only commands logged in boot mode are kept, so normal-mode traffic before entering boot does
    // not count.
    static std::vector<std::vector<uint8_t>> Sent(const sim::CSimGauge& gauge, uint8_t command) {
        std::vector<std::vector<uint8_t>> out;
        for (const sim::LogEntry& entry : gauge.Log())
            if (entry.command == command && entry.mode == sim::Mode::Boot) out.push_back(entry.sent);
        return out;
    }
    MemWorld world;
};

TEST_F(MemQ7VOnlyTransfer, ReadEditWriteLeavesTheEditAndItsSum) {
    Editor e(MemVariantQ7VOnly());
    EXPECT_EQ(e.doc->title, "Q7V/K-Tide");
    // Writing stays disabled until a read has filled the area.
    EXPECT_FALSE(e->Ctrl(IDC_BTN_WRITE_MCU).enabled);
    e->OnBnClickedButtonReadMcu();
    ASSERT_EQ(e->lastExitCode, THREAD_EXIT_SUCCESS) << world.ui.LastText();
    EXPECT_EQ(e->progress.text, "Read Complete !");
    EXPECT_EQ(AreaBytes(*e, kArea), Pattern(0x400, 9));
    EXPECT_TRUE(e->Ctrl(IDC_BTN_WRITE_MCU).enabled);
    EXPECT_TRUE(e->Ctrl(IDC_BTN_WRITE_MOT).enabled);

    ShowTabOf(*e, "C-rate");
    Type(*e, kArea, "Charge Rate Limit", "1.5");
    // Clearing the log leaves Sent with only the write's commands. That is why exactly one
    // erase-code command, with the payload shown, is expected.
    world.gauge->ClearLog();
    world.ui.Expect(platform::Answer::Yes, WriteQuestion());
    e->OnBnClickedButtonWriteMcu();
    ASSERT_EQ(e->lastExitCode, THREAD_EXIT_SUCCESS) << world.ui.LastText();
    EXPECT_EQ(e->progress.text, "Write Complete !!");
    EXPECT_EQ(Sent(*world.gauge, boot::kCmdEraseCode), (std::vector<std::vector<uint8_t>>{{0x7C, 0x7C}}));
    const std::vector<uint8_t> flash = world.gauge->ReadFlash(0x1F000, 0x400);
    // The parameter's offset within the area, used to index the flash read back from 0x1F000.
    const int rate = Param(*e, kArea, "Charge Rate Limit").address - 0x1F000;
    EXPECT_EQ(flash[size_t(rate)], 0x00);
    EXPECT_EQ(flash[size_t(rate + 1)], 0x03);
    // Every other byte as read, the "[Reserved]" block included (no fill), up to the SUM word.
    std::vector<uint8_t> expected = Pattern(0x400, 9);
    expected[size_t(rate)] = 0x00;
    expected[size_t(rate + 1)] = 0x03;
    // The last four bytes are left out because the write replaces them with the SUM word.
    EXPECT_TRUE(std::equal(expected.begin(), expected.end() - 4, flash.begin()));
    uint32_t sum = 0;
    // 0x400 bytes give 256 little-endian words. Their uint32_t sum wraps modulo 2^32, and the SUM
    // word makes it come to 0.
    for (size_t i = 0; i < flash.size(); i += 4) sum += MemValue(flash.data() + i, 4);
    EXPECT_EQ(sum, 0u) << "the SUM word makes the area's words add up to 0";
}

TEST_F(MemQ7VOnlyTransfer, AFailedReadNamesItsCauseAndKeepsTheImage) {
    struct Case {
        sim::Fault fault;
        const char* progress;
        const char* box;  // "" none
    };
    // One fault stops entering boot mode and shows no box. The other fails a page-data command in
    // boot mode and also shows a read-error box naming the area.
    const Case cases[] = {
        {sim::Fault::FailCommand(boot::kCmdEnterBoot, -1, LINK_ERR_NACK, sim::Mode::Normal),
         "Read Failure !!\nFail Cause <Into FlashUpdate mode>", ""},
        {sim::Fault::FailCommand(boot::kCmdPageData, 2, LINK_ERR_NACK, sim::Mode::Boot),
         "Read Failure !!\nFail Cause <Read Memory>", "Read Error !\n  <Q7V/K-Tide data area>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.progress);
        world.ui.ClearRecord();
        // Faults are cleared per case, since the gauge outlives each editor.
        world.gauge->ClearFaults();
        Editor e(MemVariantQ7VOnly());
        const std::vector<uint8_t> before = e->image;
        world.gauge->InjectFault(c.fault);
        e->OnBnClickedButtonReadMcu();
        EXPECT_EQ(e->progress.text, c.progress);
        // An empty box text means the case checks the progress text only.
        if (*c.box != '\0') {
            EXPECT_TRUE(world.ui.Shown(c.box)) << world.ui.LastText();
        }
        // A failed read leaves the image, readFlag and the disabled write button as the fresh
        // editor had them.
        EXPECT_EQ(e->image, before);
        EXPECT_EQ(e->readFlag[kArea], 0);
        EXPECT_FALSE(e->Ctrl(IDC_BTN_WRITE_MCU).enabled);
    }
}

// ---------------------------------------------------------------------------------------------------------
// Files

class MemQ7VOnlyFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        world.LoadSample(kNolt);
        XmlFile.curDest = 0;  // no SUM word: the file holds the image as it is
    }
    MemWorld world;
};

TEST_F(MemQ7VOnlyFiles, TextExportHasItsOwnTitleAndDecimalRows) {
    Editor e(MemVariantQ7VOnly());
    std::vector<uint8_t> bytes(0x400, 0x00);
    bytes[0] = 0x12;  // Q7V Version
    bytes[1] = 0x34;
    Load(e, kArea, bytes);
    const std::string path = world.dir.PathOf("q7v.txt");
    ASSERT_EQ(e->ExportTo(path, 1), 1) << world.ui.LastText();
    const std::vector<std::string> lines = Lines(ReadFile(path));
    ASSERT_GT(lines.size(), 8u);
    EXPECT_EQ(lines[0], "* Corvane Electronics Corp. Q7V/K-Tide data File");
    EXPECT_EQ(lines[1].rfind("* File created ", 0), 0u);
    EXPECT_EQ(lines[2], "* ");
    EXPECT_EQ(lines[3].rfind("* Device name : ", 0), 0u);
    EXPECT_EQ(lines[6], "* ");
    EXPECT_EQ(lines[7], "Class,Category,Parameter Name,Value,Unit,Size,Address,Min,Max");
    for (size_t i = 8; i < lines.size(); ++i)
        if (!lines[i].empty()) {
            EXPECT_EQ(lines[i].rfind(" ,", 0), 0u) << lines[i];
        }
    // Hex values are written as shown (1234), with the address in lower-case hex.
    EXPECT_NE(ReadFile(path).find(" ,K-Tide,Q7V Version,1234,-,2,0x1f000,"), std::string::npos);
    EXPECT_NE(ReadFile(path).find(",Impedance Table[0],0,mohm,"), std::string::npos);
}

// An image made of what the format holds; exporting it and importing the file into a fresh editor gives it
// back byte for byte. "Txt" is no text extension here: it gets S-records.
TEST_F(MemQ7VOnlyFiles, ExportThenImportRestoresTheArea) {
    // Filters 1, 2 and 3 are text, mot and q7v. Extension matching is case-sensitive, so
    // "round.Txt" gets S-records, and "round" gets ".mot" appended by the mot filter.
    struct Case {
        const char* name;
        int filter;
        bool sRecords;
    };
    const Case cases[] = {
        {"round.txt", 1, false}, {"round.mot", 2, true}, {"round.q7v", 3, true},
        {"round.Txt", 1, true},  {"round", 2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Editor source(MemVariantQ7VOnly()), copy(MemVariantQ7VOnly()), again(MemVariantQ7VOnly());
        Load(source, kArea, Pattern(0x400, 5));
        const std::string first = world.dir.PathOf(std::string("first-") + c.name);
        ASSERT_EQ(source->ExportTo(first, c.filter), 1) << world.ui.LastText();
        // The path the export actually wrote, with ".mot" added where the name had no dot.
        const std::string written = std::strchr(c.name, '.') != nullptr ? first : first + ".mot";
        EXPECT_EQ(ReadFile(written).rfind("S0", 0) == 0, c.sRecords);
        ASSERT_EQ(copy->ImportFrom(written), 1) << world.ui.LastText();
        const std::string path = world.dir.PathOf(c.name);
        ASSERT_EQ(copy->ExportTo(path, c.filter), 1) << world.ui.LastText();
        // The text comes back the second time re-saved by a spreadsheet, every field quoted.
        if (!c.sRecords) world.dir.Write(c.name, sheet::Resaved(ReadFile(path)));
        ASSERT_EQ(again->ImportFrom(std::strchr(c.name, '.') != nullptr ? path : path + ".mot"), 1)
            << world.ui.LastText();
        // Both imports must agree. Only the S-record cases must also give back the source's bytes.
        EXPECT_EQ(AreaBytes(*again, kArea), AreaBytes(*copy, kArea));
        if (c.sRecords) {
            EXPECT_EQ(AreaBytes(*copy, kArea), AreaBytes(*source, kArea));
        }
    }
}

TEST_F(MemQ7VOnlyFiles, DialogsOfferItsOwnFilters) {
    Editor e(MemVariantQ7VOnly());
    auto descriptions = [](const std::vector<platform::FileFilter>& filters) {
        std::vector<std::string> out;
        for (const platform::FileFilter& f : filters) out.push_back(f.description);
        return out;
    };
    // The open dialog (true) and the save dialog (false) differ only in the third filter's
    // description.
    EXPECT_EQ(descriptions(e->FileFilters(true)),
              (std::vector<std::string>{"Text File(*.txt)", "mot File(*.mot)", "Q7V/K-Tide File(*.q7v)",
                                        "All File(*.*)"}));
    EXPECT_EQ(descriptions(e->FileFilters(false)),
              (std::vector<std::string>{"Text File(*.txt)", "mot File(*.mot)", "q7v File(*.q7v)",
                                        "All File(*.*)"}));
    // A name without extension takes the preselected filter's: S-records.
    Load(e, kArea, Pattern(0x400, 3));
    // The dialog answers with a bare name; the mot export adds ".mot" and writes S-records.
    world.ui.ExpectFile(world.dir.PathOf("data"));
    e->OnBnClickedButtonWriteMot();
    EXPECT_EQ(ReadFile(world.dir.PathOf("data.mot")).rfind("S0", 0), 0u) << world.ui.LastText();
}

// An enciphered S-record outside the areas: the memory view names the enciphered file, the variants call it
// a mot file error.
TEST(MemVariantWording, EncipheredAddressErrorPerEditor) {
    struct Case {
        const char* sample;
        const MEM_VARIANT* variant;
        const char* message;
    };
    const Case cases[] = {
        {kNolt, &MemVariant3(), "Encrypted File Error (Address wrong[0x0000])"},
        {kNolt, &MemVariantQ7V(), "Mot File Error (Address wrong[0x0000])"},
        {kUserCsv, &MemVariantExt(), "Mot File Error (Address wrong[0x0000])"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        MemWorld world;
        world.LoadSample(c.sample);
        std::string enciphered;
        // The S2 record sits at address 0, outside every area, which the message reports as
        // [0x0000]. The import returns 0, and only the wording differs by variant.
        ASSERT_EQ(XmlFile.Encript("S0030000FC\nS20800000001020304ED\nS804000000FB\n", enciphered), 1);
        world.dir.Write("outside.vqf", enciphered);
        Editor e(*c.variant);
        EXPECT_EQ(e->ImportFrom(world.dir.PathOf("outside.vqf")), 0);
        EXPECT_TRUE(world.ui.Shown(c.message)) << world.ui.LastText();
    }
}

// The text export lists every parameter in definition order, the reserved one included, with the value
// texts of the editor's entries; a fresh editor reads the file back to the same bytes without a word.
TEST(MemQ7VOnlyText, RowsInDefinitionOrderWithTheEntryForms) {
    MemWorld world;
    // "[Reserved]" has no unit and no category, so its row has an empty Category field and "-" as
    // its value.
    DefBuilder()
        .Area(AREA_FIXED, 0xD800, {{"Design", 2, DISP_U_NUMBER, "-", "A"}})
        .Area(AREA_Q7V, 0x1F000,
              {{"Zeta", 2, DISP_U_NUMBER, "-", "B"},
               {"[Reserved]", 2, DISP_HEX},
               {"Alpha", 4, DISP_U_NUMBER, "-", "A"},
               {"Cold", 1, DISP_TEMP, "degC", "B"},
               {"Shift", 1, DISP_S_NUMBER, "-", "A"},
               {"Warm", 2, DISP_TEMP, "degC", "B"}});
    // Alpha's bytes 00 00 FE FF read low byte first as 0xFFFFFE00. Taken as -512 and divided by
    // 512, this gives the "-1" its row expects. Warm's A4 0B appears as 2980, the bytes'
    // unconverted value.
    XmlFile.MemParam[XmlFile.MemArea[AREA_Q7V].firstParam + 2].Q23_9 = 1;  // Alpha
    XmlFile.curDest = 0;
    const std::vector<uint8_t> bytes = {0x05, 0x00, 0x00, 0x00, 0x00, 0xFE,
                                        0xFF, 0xFF, 0x58, 0xFB, 0xA4, 0x0B};
    Editor e(MemVariantQ7VOnly());
    Load(e, kArea, bytes);
    const std::string path = world.dir.PathOf("q7v.txt");
    ASSERT_EQ(e->ExportTo(path, 1), 1) << world.ui.LastText();
    const std::string text = ReadFile(path);
    const char* rows[] = {" ,B,Zeta,5,",   " ,,[Reserved],-,", " ,A,Alpha,-1,",
                          " ,B,Cold,216,", " ,A,Shift,251,",   " ,B,Warm,2980,"};
    // Each row is searched from where the previous one was found. A row out of order is then not
    // found, which checks definition order.
    size_t at = 0;
    for (const char* row : rows) {
        const size_t found = text.find(std::string("\n") + row, at);
        EXPECT_NE(found, std::string::npos) << row << " after " << at << " in\n" << text;
        if (found != std::string::npos) at = found;
    }
    Editor copy(MemVariantQ7VOnly());
    // 0x33 everywhere shows which bytes the import writes: all but the reserved pair are
    // overwritten with the file's values.
    Load(copy, kArea, std::vector<uint8_t>(bytes.size(), 0x33));
    world.ui.ClearRecord();
    ASSERT_EQ(copy->ImportFrom(path), 1) << world.ui.LastText();
    // An import that takes every row shows no message at all.
    EXPECT_TRUE(world.ui.Texts().empty()) << world.ui.LastText();
    std::vector<uint8_t> expected = bytes;
    expected[2] = expected[3] = 0x33;  // the reserved bytes are not taken from a file
    EXPECT_EQ(AreaBytes(*copy, kArea), expected);
    EXPECT_TRUE(copy->importMissing.empty());
}

}  // namespace

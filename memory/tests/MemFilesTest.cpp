// Export and import: golden parameter lists, round trips of every format and radix, S-records and their
// enciphered form, damaged files, name matching and the import marks.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "link/SRecord.h"
#include "memory/tests/MemWorld.h"
#include "tests/support/SpreadsheetCsv.h"

namespace {

using namespace memtest;

// Splits on '\n' only, and a final newline adds no empty line: "a\nb\n" gives {"a", "b"}, "a\n\nb"
// gives {"a", "", "b"}, and an empty text gives no lines. A '\r' stays at the end of its line.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t eol = text.find('\n', pos);
        if (eol == std::string::npos) eol = text.size();
        lines.push_back(text.substr(pos, eol - pos));
        pos = eol + 1;
    }
    return lines;
}

// The file without its "File created" line, which holds the time of the export.
std::string WithoutDate(const std::string& text) {
    // Drops the line at index 1 wherever it is and writes "\n" after every kept line, so the
    // result always ends in a newline even when the input did not.
    std::vector<std::string> lines = Lines(text);
    std::string out;
    for (size_t i = 0; i < lines.size(); ++i)
        if (i != 1) out += lines[i] + "\n";
    return out;
}

// Eight Fixed parameters of 2, 2, 2, 2, 2, 2, 4 and 2 bytes sit at offsets 0 to 16 from 0xD800,
// which is why "Made" shows at 0xd80a and "Flags" at 0xd810. The memory file name set here
// reappears in the "Configuration(memory)" title line of every golden export.
void GoldenDefinition() {
    DefBuilder()
        .Area(AREA_FIXED, 0xD800,
              {{"Firmware Version", 2, DISP_HEX, "-", "Version", {}, "0105"},
               {"Design Capacity", 2, DISP_U_NUMBER, "mAh", "Pack", {}, "4400"},
               {"Over Temp", 2, DISP_TEMP, "degC", "Pack", {}, "60"},
               {"Current Ref", 2, DISP_S_NUMBER, "mA", "Pack", {}, "-3000"},
               {"[Reserved]", 2, DISP_HEX},
               {"Made", 2, DISP_DATE_PLUS, "-", "Version"},
               {"Maker", 4, DISP_STRING, "-", "Pack", {}, "KVR"},
               {"Flags", 2, DISP_HEX, "-", "Pack", {"A", "B", "-"}, "0003"}})
        .Area(AREA_OWN, 0xF1800, {{"Gain", 2, DISP_U_NUMBER, "-", "Cal"}});
    XmlFile.curDest = 11;
    theApp.memoryFileName = "TEST#MEM.bin";
}

// Multi-byte values are stored low byte first: 0x30,0x11 is 0x1130 = 4400; 0x48,0xF4 is 0xF448,
// which is -3000 as a signed 16-bit value. "Made" is 0x3021 = 12321 = ((2024-2000)*16+1)*32+1,
// which gives 2024/01/01. Bytes 8 and 9 are the reserved word.
const std::vector<uint8_t> kGoldenBytes = {0x05, 0x01, 0x30, 0x11, 0xA4, 0x0B, 0x48, 0xF4, 0x77,
                                           0x77, 0x21, 0x30, 'K',  'V',  'R',  0x00, 0x03, 0x00};

class MemFiles : public ::testing::Test {
  protected:
    // Puts raw bytes into an area as if they had been read. The copy comes first, and the read
    // flag, empty check, flexible reload, internal save and grid rebuild follow it. Nothing checks
    // that the bytes fit the area.
    void Load(CMemEditor& e, int area, const std::vector<uint8_t>& bytes) {
        const MEM_DOC_AREA& a = e.Area(area);
        std::copy(bytes.begin(), bytes.end(), e.image.begin() + a.offset);
        e.readFlag[size_t(area)] = 1;
        e.EmptyCheck(area);
        if (area == e.FlexArea()) e.FlexibleReloaded();
        e.SaveToInternalStruct(area);
        e.RebuildGrids();
    }
    // Reads back the path it was given. A filter that appends its own extension, as filter 4 does
    // in SRecordLines, writes a different file, so those tests call ExportTo directly. A failed
    // export reports the last UI text.
    std::string Export(CMemEditor& e, const std::string& name, int filter = 3) {
        const std::string path = world.dir.PathOf(name);
        EXPECT_EQ(e.ExportTo(path, filter), 1) << world.ui.LastText();
        return ReadFile(path);
    }
    // Each test gets a fresh world, which holds the temporary folder and the recorded UI messages
    // the tests query.
    MemWorld world;
};

TEST_F(MemFiles, GoldenParameterLists) {
    GoldenDefinition();
    Editor e;
    Load(*e, DISP_VIEW_FIXED, kGoldenBytes);
    const std::string title =
        "* Corvane Electronics Corp. Fixed data File\n"
        "* TVK_RAZA2 for Sample Ror6.31\n"
        "* Device name : GLX7-N\n"
        "* Firmware version : Rev.1.05_1A\n"
        "* Configuration(memory) : TEST#MEM.bin\n";
    // Text exports list the Version category before Pack and leave out the reserved row. The title
    // lines are identical in every format, which lets one title string serve all three files.
    EXPECT_EQ(WithoutDate(Export(*e, "dec.txt")),
              title +
                  "* Output format : Dec\n* \n"
                  "Class,Category,Parameter Name,Value,Unit,Size,Address,Min,Max\n"
                  "Fixed,Version,Firmware Version,0105,-,2,0xd800,0x0,0xFFFF\n"
                  "Fixed,Version,Made,2024/01/01,-,2,0xd80a,2000/1/1,2127/12/31\n"
                  "Fixed,Pack,Design Capacity,4400,mAh,2,0xd802,0,65535\n"
                  "Fixed,Pack,Over Temp,2980,degC,2,0xd804,-32768,32767\n"
                  "Fixed,Pack,Current Ref,-3000,mA,2,0xd806,-32768,32767\n"
                  "Fixed,Pack,Maker,KVR,-,4,0xd80c,0(str),4(str)\n"
                  "Fixed,Pack,Flags,0003,-,2,0xd810,0x0,0xFFFF\n");
    // Only the prefix and the length of the creation line are compared, because its time changes
    // with every run.
    const std::string created = Lines(ReadFile(world.dir.PathOf("dec.txt")))[1];
    EXPECT_EQ(created.rfind("* File created ", 0), 0u);
    EXPECT_EQ(created.size(), std::string("* File created Mon Jan  8 09:05:03 2024").size());

    // In Hex, the values become the hex of their bytes, such as BA4 for 2980 and F448 for -3000. A
    // Default column appears, and the date and text fields stay as they were.
    e->OnSelChangeDispBase(RADIX_HEX);
    EXPECT_EQ(WithoutDate(Export(*e, "hex.csv")),
              title +
                  "* Output format : Hex\n* \n"
                  "Class,Category,Parameter Name,Value,Unit,Size,Default,Address,Min,Max\n"
                  "Fixed,Version,Firmware Version,0105,-,2,0105,0xd800,0x0,0xFFFF\n"
                  "Fixed,Version,Made,2024/01/01,-,2,-,0xd80a,2000/1/1,2127/12/31\n"
                  "Fixed,Pack,Design Capacity,1130,mAh,2,4400,0xd802,0,65535\n"
                  "Fixed,Pack,Over Temp,BA4,degC,2,60,0xd804,-32768,32767\n"
                  "Fixed,Pack,Current Ref,F448,mA,2,-3000,0xd806,-32768,32767\n"
                  "Fixed,Pack,Maker,KVR,-,4,KVR,0xd80c,0(str),4(str)\n"
                  "Fixed,Pack,Flags,0003,-,2,0003,0xd810,0x0,0xFFFF\n");
    e->OnSelChangeDispBase(RADIX_DEC);
    // The .df form keeps definition order rather than grouping by category, and it carries the
    // reserved row with "-" in place of its name, value and unit.
    EXPECT_EQ(WithoutDate(Export(*e, "dec.df")), title +
                                                     "* Output format : Dec\n* \n"
                                                     "Class,Category,Parameter Name,Value,Unit\n"
                                                     "Fixed,Version,Firmware Version,0105,-\n"
                                                     "Fixed,Pack,Design Capacity,4400,mAh\n"
                                                     "Fixed,Pack,Over Temp,2980,degC\n"
                                                     "Fixed,Pack,Current Ref,-3000,mA\n"
                                                     "Fixed,Reserved,Reserved,-,-\n"
                                                     "Fixed,Version,Made,2024/01/01,-\n"
                                                     "Fixed,Pack,Maker,KVR,-\n"
                                                     "Fixed,Pack,Flags,0003,-\n");
    // The reserved fill went into the image before the export.
    EXPECT_EQ(AreaBytes(*e, DISP_VIEW_FIXED)[8], 0x00);
}

TEST_F(MemFiles, SRecordLines) {
    GoldenDefinition();
    Editor e;
    Load(*e, DISP_VIEW_FIXED, kGoldenBytes);
    e->Ctrl(IDC_CHECK_EXPORT_EMPTY).checked = 1;
    // Filter 4 adds the ".fix" extension itself. With 18 bytes, the first S2 line has count 0x14
    // (3 address bytes, 16 data bytes and 1 checksum byte), and the second line has count 0x06,
    // holding the remaining 2 bytes at 0xD810.
    ASSERT_EQ(e->ExportTo(world.dir.PathOf("fixed"), 4), 1);
    const std::vector<std::string> lines =
        Lines(ReadFile(world.dir.PathOf("fixed.fix")));  // the filter's extension
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "S0030000FC");
    EXPECT_EQ(lines[1].substr(0, 10), "S21400D800");
    EXPECT_EQ(lines[2].substr(0, 10), "S20600D810");
    EXPECT_EQ(lines[3], "S804000000FB");
}

// Parameter values a gauge could hold: every format's value survives its file representation.
void Realistic(CMemEditor& e, int area, unsigned seed) {
    // The byte generator captures the same engine by reference, so GaugeLikeValues and the
    // generator draw from one stream, and a seed always gives the same image.
    std::mt19937 rnd(seed);
    GaugeLikeValues(e, area, rnd, [&rnd] { return uint8_t(rnd()); });
}

// A single export-then-import case: file extension, export filter, radix, area, the
// customExportFormat setting, and whether a spreadsheet re-saved the file in between.
struct RoundTrip {
    const char* ext;
    int filter;
    int radix;
    int area;
    int custom;
    bool resaved = false;  // re-saved by a spreadsheet, every field quoted
};

class MemFilesRoundTrip : public MemFiles, public ::testing::WithParamInterface<RoundTrip> {};

TEST_P(MemFilesRoundTrip, RestoresTheImage) {
    const RoundTrip& c = GetParam();
    world.LoadSample();
    theApp.customExportFormat = c.custom;
    Editor e;
    const MEM_DOC_AREA& a = e->Area(c.area);
    Realistic(*e, c.area, 7);
    if (c.area == DISP_VIEW_FLEXIBLE) {
        // Records 1 and 3 written, 2 and 4 empty.
        const int half = a.size / 2;
        // Each half of the area is a bank with two index bytes followed by 255-byte records. Only
        // the first record of each bank is kept, and everything from offset 2+255 up to the end of
        // the bank is erased to 0xFF.
        std::fill(e->image.begin() + a.offset + 2 + 255, e->image.begin() + a.offset + half, 0xFF);
        std::fill(e->image.begin() + a.offset + half + 2 + 255, e->image.begin() + a.offset + a.size, 0xFF);
        e->image[size_t(a.offset)] = e->image[size_t(a.offset + half)] = 0xA0;
        e->image[size_t(a.offset + 1)] = e->image[size_t(a.offset + half + 1)] = 0xFF;
        e->Ctrl(IDC_CHECK_EXPORT_EMPTY).checked = 1;
    }
    // Loads the edited image back into the same area so the empty check and flexible reload see
    // the records as they now stand.
    Load(*e, c.area, AreaBytes(*e, c.area));
    e->OnAreaButton(c.area);
    e->OnSelChangeDispBase(c.radix);
    const std::string exported = Export(*e, std::string("out.") + c.ext, c.filter);
    if (c.resaved) world.dir.Write(std::string("out.") + c.ext, sheet::Resaved(exported));
    // The expected bytes are taken after the export, because an export can write into the image
    // (see the reserved fill in the golden test).
    std::vector<uint8_t> expected = AreaBytes(*e, c.area);
    // The SUM word sits at offset 0x1FC. It is recomputed here because the image's own word need
    // not match what MakeSum writes into the S-records.
    if (c.area == DISP_VIEW_FIXED && (std::string(c.ext) == "mot" || std::string(c.ext) == "vqf")) {
        // The S-records carry the SUM word of the dual-bank destination, computed afresh.
        MemStoreValue(expected.data() + 0x1FC, 4, uint32_t(e->MakeSum()));
    }

    // Both the bytes and the read flag are cleared, so the checks below prove that the import
    // itself restored them.
    std::fill(e->image.begin() + a.offset, e->image.begin() + a.offset + a.size, 0xFF);
    e->readFlag[size_t(c.area)] = 0;
    ASSERT_EQ(e->ImportFrom(world.dir.PathOf(std::string("out.") + c.ext)), 1) << world.ui.LastText();
    for (const MEM_SEARCH_HIT& m : e->importMissing)
        ADD_FAILURE() << "missing " << m.name << " " << m.category;
    // Applies the reserved fill to this area, selected by its bit, before the comparison. The
    // expected bytes were taken after the export had written that same fill.
    e->ChangeReservedValue(1 << c.area);
    EXPECT_EQ(AreaBytes(*e, c.area), expected);
    EXPECT_EQ(e->readFlag[size_t(c.area)], 1);
    EXPECT_EQ(e->importActive, 0) << "every parameter was in the file";
}

std::vector<RoundTrip> RoundTrips() {
    std::vector<RoundTrip> out;
    const std::pair<const char*, int> formats[] = {{"txt", 1}, {"vqf", 2}, {"mot", 3}, {"csv", 6}, {"df", 7}};
    for (int area : {DISP_VIEW_FIXED, DISP_VIEW_FLEXIBLE, DISP_VIEW_OWN})
        for (const auto& [ext, filter] : formats)
            for (int radix : {RADIX_HEX, RADIX_DEC}) {
                int f = filter;
                // Outside the flexible area there is one filter fewer, so csv and df become
                // filters 5 and 6.
                if (area != DISP_VIEW_FLEXIBLE && f >= 6) --f;  // one area filter fewer
                out.push_back({ext, f, radix, area, 0});
                // Only txt, csv and df are re-saved by a spreadsheet, never vqf or mot. That makes
                // 30 plain cases and 18 re-saved ones, and the two custom-format cases bring the
                // total to 50.
                if (f != 2 && f != 3) out.push_back({ext, f, radix, area, 0, true});
            }
    out.push_back({"txt", 1, RADIX_HEX, DISP_VIEW_FIXED, 1});
    out.push_back({"txt", 1, RADIX_DEC, DISP_VIEW_OWN, 1});
    return out;
}

// Each name combines extension, radix, area number and the custom and resaved flags, which keeps
// all 50 names distinct, as gtest requires.
INSTANTIATE_TEST_SUITE_P(FormatRadixArea, MemFilesRoundTrip, ::testing::ValuesIn(RoundTrips()),
                         [](const ::testing::TestParamInfo<RoundTrip>& info) {
                             return std::string(info.param.ext) +
                                    (info.param.radix == RADIX_HEX ? "Hex" : "Dec") + "Area" +
                                    std::to_string(info.param.area) + (info.param.custom ? "Custom" : "") +
                                    (info.param.resaved ? "Resaved" : "");
                         });

TEST_F(MemFiles, EncipheredFixedExportHoldsTheSumLine) {
    world.LoadSample();
    Editor e;
    Realistic(*e, DISP_VIEW_FIXED, 3);
    Load(*e, DISP_VIEW_FIXED, AreaBytes(*e, DISP_VIEW_FIXED));
    const std::string cipher = Export(*e, "fixed.vqf", 2);
    std::string plain;
    // The enciphered file must decipher to plain S-records.
    ASSERT_EQ(XmlFile.Decript(cipher, EN_DECRYPT_DATA, plain), 1);
    const std::vector<std::string> lines = Lines(plain);
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines.back(), "S804000000FB");
    // Count 0x08 is 3 address bytes, 4 data bytes and 1 checksum byte. The address 0xD9FC is
    // 0xD800 + 0x1FC, the SUM word.
    EXPECT_EQ(lines[lines.size() - 2].substr(0, 10), "S20800D9FC");
    // No plain S2 record may be visible in the file as stored.
    EXPECT_EQ(WithoutDate(ReadFile(world.dir.PathOf("fixed.vqf"))).find("S2"), std::string::npos);
}

TEST_F(MemFiles, DamagedSRecordsAreRefusedAndChangeNothing) {
    GoldenDefinition();
    Editor e;
    Load(*e, DISP_VIEW_FIXED, kGoldenBytes);
    const auto before = e->image;
    const std::string good = srec::FormatRecord(2, 0xD800, kGoldenBytes.data(), 16);
    std::string bad = good;
    // Toggling the last checksum digit between '0' and '1' always changes it, whatever it was.
    bad.back() = bad.back() == '0' ? '1' : '0';
    struct Case {
        std::string text;
        const char* message;
    };
    // The cases are, in turn: a bad checksum, an address outside the area, no S8 terminator, and
    // an S5 record.
    const Case cases[] = {
        {"S0030000FC\n" + bad + "\nS804000000FB\n", ".mot file error ! (sum error)"},
        {"S0030000FC\n" + srec::FormatRecord(2, 0xE000, kGoldenBytes.data(), 4) + "\nS804000000FB\n",
         "Mot File Error (Address wrong[0xe000])"},
        {"S0030000FC\n" + good + "\n", "Mot file Error"},
        {"S0030000FC\nS5030001FB\nS804000000FB\n", ".mot file error ! (format wrong)"},
    };
    for (const Case& c : cases) {
        world.ui.ClearRecord();
        world.dir.Write("bad.mot", c.text);
        EXPECT_EQ(e->ImportFrom(world.dir.PathOf("bad.mot")), 0) << c.message;
        EXPECT_TRUE(world.ui.Shown(c.message)) << c.message << " / " << world.ui.LastText();
        // Whatever the first message was, each case ends with the general read error, and the
        // image stays unchanged.
        EXPECT_EQ(world.ui.LastText(), kReadFileError);
        EXPECT_EQ(e->image, before) << c.message;
    }
}

TEST_F(MemFiles, SRecordBytesOfOtherAreasAreIgnored) {
    GoldenDefinition();
    Editor e;
    Load(*e, DISP_VIEW_FIXED, kGoldenBytes);
    const uint8_t own[2] = {0x12, 0x34};
    // 0xF1800 is the Own area's address, so while the Fixed area is selected the file holds
    // nothing for it.
    world.dir.Write("own.mot", "S0030000FC\n" + srec::FormatRecord(2, 0xF1800, own, 2) + "\nS804000000FB\n");
    EXPECT_EQ(e->ImportFrom(world.dir.PathOf("own.mot")), 0);
    EXPECT_TRUE(world.ui.Shown("The file holds no byte of the Fixed data."));
    EXPECT_EQ(AreaBytes(*e, DISP_VIEW_FIXED), kGoldenBytes);
    e->OnBnClickedButtonOwnData();
    EXPECT_EQ(e->ImportFrom(world.dir.PathOf("own.mot")), 1);
    EXPECT_EQ(AreaBytes(*e, DISP_VIEW_OWN), (std::vector<uint8_t>{0x12, 0x34}));
}

TEST_F(MemFiles, AFolderNameIsAFileThatCannotBeOpened) {
    GoldenDefinition();
    Editor e;
    Load(*e, DISP_VIEW_FIXED, kGoldenBytes);
    // Writing a file inside "folder.mot" makes that name a directory.
    world.dir.Write("folder.mot/inside", "");
    EXPECT_EQ(e->ImportFrom(world.dir.PathOf("folder.mot")), 0);
    EXPECT_TRUE(world.ui.Shown(kFileCantOpen));
    EXPECT_EQ(AreaBytes(*e, DISP_VIEW_FIXED), kGoldenBytes);
}

TEST_F(MemFiles, FlexibleBytesWithoutIndexImportAsOneRecord) {
    world.LoadSample();
    Editor e;
    e->OnBnClickedButtonFlexibleData();
    // The two data words are 0x0005 and 0x1098 = 4248. The file has no index bytes, so the import
    // writes them itself.
    const uint8_t record[4] = {0x05, 0x00, 0x98, 0x10};  // Cycle Count 5, Full Charge Capacity 4248
    world.dir.Write("flex.mot",
                    "S0030000FC\n" + srec::FormatRecord(2, 0xF1002, record, 4) + "\nS804000000FB\n");
    ASSERT_EQ(e->ImportFrom(world.dir.PathOf("flex.mot")), 1) << world.ui.LastText();
    EXPECT_EQ(AreaBytes(*e, DISP_VIEW_FLEXIBLE)[0], 0xA0) << "the index repair";
    EXPECT_EQ(e->flexEffective, 1);
    EXPECT_EQ(e->tabNames, std::vector<std::string>{"1(Latest)"});
    EXPECT_EQ(ValueCell(*e, DISP_VIEW_FLEXIBLE, "Full Charge Capacity")->text, "4248");
}

TEST_F(MemFiles, NamesMatchExactlyFirst) {
    // "Design" is a prefix of "Design Capacity", so a row for the longer name must not land on the
    // shorter one at offset 0.
    DefBuilder()
        .Area(AREA_FIXED, 0xD800,
              {{"Design", 2, DISP_U_NUMBER, "-", "Misc"},
               {"Design Capacity", 2, DISP_U_NUMBER, "mAh", "Misc"},
               {"Other", 2, DISP_U_NUMBER, "-", "Misc"}})
        .Area(AREA_OWN, 0xF1800, {{"Gain", 2, DISP_U_NUMBER, "-", "Cal"}});
    Editor e;
    Load(*e, DISP_VIEW_FIXED, std::vector<uint8_t>(6, 0x00));
    // The head mirrors the golden layout: title line, creation line, four more lines, "Output
    // format" at index 6, "* " at index 7, and the column names after them.
    const std::string head =
        "* Corvane Electronics Corp. Fixed data File\n* File created\n* x\n* x\n* x\n* x\n* Output format : "
        "Dec\n* \n"
        "Class,Category,Parameter Name,Value,Unit,Size,Address,Min,Max\n";
    world.dir.Write("p.txt", head + "Fixed,Misc,Design Capacity,4400,mAh,2,0xd802,0,65535\n");
    ASSERT_EQ(e->ImportFrom(world.dir.PathOf("p.txt")), 1);
    EXPECT_EQ(MemValue(e->image.data() + 2, 2), 4400u);
    EXPECT_EQ(MemValue(e->image.data(), 2), 0u);
    // The parameters the file lacks are marked, rows and tab.
    ASSERT_EQ(e->importMissing.size(), 2u);
    EXPECT_EQ(e->tabTexts[0], "**Misc");
    EXPECT_EQ(ValueCell(*e, DISP_VIEW_FIXED, "Design")->back, MEM_CLR_IMPORT_MISSING);
    EXPECT_NE(ValueCell(*e, DISP_VIEW_FIXED, "Design Capacity")->back, MEM_CLR_IMPORT_MISSING);
    EXPECT_TRUE(e->Ctrl(IDC_BTN_COMPARE).enabled);
    // A row whose name field is no parameter's name falls back to a name found in the row.
    world.dir.Write("q.txt", head + "Fixed,Misc,Other value,7,-,2,0xd804,0,65535\n");
    ASSERT_EQ(e->ImportFrom(world.dir.PathOf("q.txt")), 1);
    EXPECT_EQ(MemValue(e->image.data() + 4, 2), 7u);
}

TEST_F(MemFiles, FilesThatImportNothingSaySo) {
    GoldenDefinition();
    Editor e;
    Load(*e, DISP_VIEW_FIXED, kGoldenBytes);
    const auto before = e->image;
    struct Case {
        const char* name;
        std::string text;
        const char* message;
    };
    // The cases are: no title lines, no column header line, an empty file, "Output format" without
    // its colon, a date written with '-', and a row with too few fields.
    const Case cases[] = {
        {"notitle.txt",
         "Class,Category,Parameter Name,Value,Unit,Size,Address,Min,Max\nFixed,Pack,Maker,AB,-,4,0,0,0\n",
         "No parameter of the Fixed data was found in the file."},
        {"noclass.csv",
         "* Corvane Electronics Corp. Fixed data File\n*\n*\n*\n*\n*\n* Output format : Dec\n* \nFixed,x\n",
         "Csv File Error (Other .csv format)"},
        {"empty.txt", "", "Text File Error (EOF)"},
        {"format.df", "* Corvane Electronics Corp. Fixed data File\n*\n*\n*\n*\n*\n* Output format Dec\n",
         "Csv file format error !(Output format)"},
        {"date.txt",
         "* Corvane Electronics Corp. Fixed data File\n*\n*\n*\n*\n*\n* Output format : Dec\n* \n"
         "Class,Category,Parameter "
         "Name,Value,Unit,Size,Address,Min,Max\nFixed,Version,Made,2024-01-01,-,2,0,0,0\n",
         "Text file format error !(Output format)"},
        {"commas.txt",
         "* Corvane Electronics Corp. Fixed data File\n*\n*\n*\n*\n*\n* Output format : Dec\n* \n"
         "Class,Category,Parameter Name,Value,Unit,Size,Address,Min,Max\nFixed,Pack,Maker,AB\n",
         "Text File Error (format error(,))"},
    };
    for (const Case& c : cases) {
        world.ui.ClearRecord();
        world.dir.Write(c.name, c.text);
        EXPECT_EQ(e->ImportFrom(world.dir.PathOf(c.name)), 0) << c.name;
        EXPECT_TRUE(world.ui.Shown(c.message)) << c.name << ": " << world.ui.LastText();
        // Every refused file must leave the image exactly as it was loaded.
        EXPECT_EQ(e->image, before) << c.name;
    }
}

TEST_F(MemFiles, TheFlexibleCsvCannotBeImported) {
    world.LoadSample();
    Editor e;
    e->OnBnClickedButtonFlexibleData();
    std::vector<uint8_t> flex(0x400, 0xFF);
    // Index bytes 0xA0, 0xA0 mark two written records in the first bank, with cycle counts 5 and
    // 6. The second record, #2, is the latest, and the csv lists it first.
    flex[0] = flex[1] = 0xA0;
    flex[2] = 5;
    flex[3] = 0;
    flex[2 + 255] = 6;
    flex[3 + 255] = 0;
    Load(*e, DISP_VIEW_FLEXIBLE, flex);
    const std::vector<std::string> lines = Lines(Export(*e, "records.csv", 5));
    ASSERT_GT(lines.size(), 8u);
    EXPECT_EQ(lines[0], "* Corvane Electronics Corp. Flexible data File");
    EXPECT_EQ(lines[6], "* ");
    EXPECT_EQ(lines[7], ",,#2(Latest),#1");
    EXPECT_EQ(lines[8].substr(0, std::string("Cycle Count,[cycle],6,5").size()), "Cycle Count,[cycle],6,5");
    EXPECT_EQ(e->ImportFrom(world.dir.PathOf("records.csv")), 0);
    EXPECT_TRUE(world.ui.Shown("Csv File Error (Other .csv format)"));
}

TEST_F(MemFiles, FlexibleExportsNeedAWrittenRecord) {
    world.LoadSample();
    Editor e;
    e->OnBnClickedButtonFlexibleData();
    // An all-0xFF flexible area has no written record, so the export stops before any file is
    // requested.
    Load(*e, DISP_VIEW_FLEXIBLE, std::vector<uint8_t>(0x400, 0xFF));
    e->OnBnClickedButtonWriteMot();
    EXPECT_EQ(world.ui.LastText(), kFlexNothingToExport);
    EXPECT_TRUE(world.ui.FileRequests().empty());
}

TEST_F(MemFiles, LatestOnlyFlexibleRoundTrip) {
    world.LoadSample();
    Editor e;
    e->OnBnClickedButtonFlexibleData();
    std::vector<uint8_t> flex(0x400, 0xFF);
    // Bank 2 holds the latest record: bank 1 one record, bank 2 two.
    flex[0] = 0xA0;
    // Bank 1 has one index mark and bank 2 has two, so three records are in effect.
    flex[0x200] = flex[0x201] = 0xA0;
    flex[2] = 1;
    flex[0x202] = 3;
    flex[0x202 + 255] = 4;
    Load(*e, DISP_VIEW_FLEXIBLE, flex);
    ASSERT_EQ(e->flexEffective, 3);
    for (const char* name : {"latest.df", "latest.mot"}) {
        Export(*e, name, 3);
        ASSERT_EQ(e->ImportFrom(world.dir.PathOf(name)), 1) << name << world.ui.LastText();
        const auto got = AreaBytes(*e, DISP_VIEW_FLEXIBLE);
        EXPECT_EQ(got[0], 0xA0) << name;
        EXPECT_EQ(got[1], 0xFF) << name;
        // The record the "(Latest)" tab showed: bank 1's only record, written after bank 2 filled up.
        EXPECT_EQ(got[2], 1) << name;
        EXPECT_EQ(e->flexEffective, 1) << name;
        // Restores the three-record image so the next format exports the same data.
        Load(*e, DISP_VIEW_FLEXIBLE, flex);
    }
}

// The limit counts characters, so a path in another script has the room of an ASCII one.
TEST_F(MemFiles, PathsOf260CharactersAreRefused) {
    GoldenDefinition();
    Editor e;
    Load(*e, DISP_VIEW_FIXED, kGoldenBytes);
    // 260 characters plus ".mot" is over the limit.
    EXPECT_EQ(e->ExportTo(world.dir.PathOf(std::string(260, 'a') + ".mot"), 3), 0);
    EXPECT_EQ(world.ui.LastText(), kPathTooLong);

    // Two folders of 80 three-byte characters each (a file name holds at most 255 bytes), then ASCII up to
    // the length asked.
    std::string kanji;
    // U+65E5 is three bytes in UTF-8, so 80 of them make 240 bytes, under a name's 255.
    for (int i = 0; i < 80; ++i) kanji += "\u65E5";
    const std::string folder = world.dir.PathOf(kanji) + "/" + kanji;
    std::filesystem::create_directories(folder);
    const auto pathOf = [&](size_t characters) {
        // Each folder adds a separator and 80 characters, the file adds a separator, and ".mot"
        // adds 4. The result is counted in characters, not bytes.
        const size_t used = world.dir.Path().size() + 2 * (1 + 80) + 1 + 4;
        return folder + "/" + std::string(characters - used, 'a') + ".mot";
    };
    const std::string fits = pathOf(259);
    // 160 three-byte characters already make 480 bytes, so this path is far longer in bytes than
    // in characters.
    ASSERT_GT(fits.size(), 400u);
    EXPECT_EQ(e->ExportTo(fits, 3), 1) << world.ui.LastText();
    EXPECT_TRUE(std::filesystem::exists(fits));
    world.ui.ClearRecord();
    EXPECT_EQ(e->ExportTo(pathOf(260), 3), 0);
    EXPECT_EQ(world.ui.LastText(), kPathTooLong);
}

}  // namespace

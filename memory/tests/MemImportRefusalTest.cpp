// Parameter files with values that cannot be stored: every editor names each refused value (parameter,
// the file's text, the reason) in one box, stores nothing of it, keeps the rest of the import and does not
// mark a refused parameter as absent from the file. S-records that run past an area's end keep the bytes
// inside it.
#include <gtest/gtest.h>

#include "link/SRecord.h"
#include "memory/tests/MemWorld.h"

namespace {

using namespace memtest;

// Start addresses given to the definition builder; the S-record test places its record from
// kFixedStart, so that test and the Fixed area must agree on it.
constexpr int kFixedStart = 0xD800;
constexpr int kOwnStart = 0xF1800;
constexpr int kQ7VStart = 0x1F000;

// Builds three areas in a fresh store. Fixed holds 2+1+2+2+1+2+2 = 12 bytes, which is the size the
// S-record test reads back. The Q7V area's four parameters serve the fixed-point test.
void RefusalDefinition() {
    DefBuilder()
        .Area(AREA_FIXED, kFixedStart,
              {{"Charge Over Current 1", 2, DISP_U_NUMBER, "mA", "Prot"},
               {"Level", 1, DISP_U_NUMBER, "-", "Prot"},
               {"Mode", 2, DISP_U_NUMBER, "-", "Prot"},
               {"Key", 2, DISP_HEX, "-", "Prot"},
               {"Offset", 1, DISP_S_NUMBER, "-", "Prot"},
               {"Made", 2, DISP_DATE, "-", "Prot"},
               {"Good", 2, DISP_U_NUMBER, "-", "Prot"}})
        .Area(AREA_OWN, kOwnStart, {{"Gain", 2, DISP_U_NUMBER, "-", "Cal"}})
        .Area(AREA_Q7V, kQ7VStart,
              {{"Rate", 2, DISP_U_NUMBER, "C-rate", "K-Tide"},
               {"Big", 3, DISP_U_NUMBER, "-", "K-Tide"},
               {"Count", 1, DISP_U_NUMBER, "-", "K-Tide"},
               {"Fine", 2, DISP_U_NUMBER, "-", "K-Tide"}});
    // Q7V parameters are numbered from the area's firstParam in the order given above, so q7v is
    // Rate and q7v + 1 is Big.
    const int q7v = XmlFile.MemArea[AREA_Q7V].firstParam;
    XmlFile.MemParam[q7v].Q23_9 = 1;      // Rate
    XmlFile.MemParam[q7v + 1].Q23_9 = 1;  // Big
    XmlFile.curDest = 11;
    theApp.memoryFileName = "TEST#MEM.bin";
}

// The three parameter file formats. Header and Row give each its own column count, and Extension
// gives each its own file name.
enum FORMAT { TXT, CSV, DF };

// The star-prefixed block ahead of the header row. The area text goes into its first line, and
// RowsOfAnotherArea relies on that. The dec flag writes the line that sets the radix for the
// values, so "1FFFF" with dec false is read as 131071.
std::string Title(const char* area, bool dec) {
    return std::string("* Corvane Electronics Corp. ") + area +
           " File\n* File created\n* x\n* x\n* x\n* x\n" +
           (dec ? "* Output format : Dec\n" : "* Output format : Hex\n") + "* \n";
}

// DF ends at Unit with five columns. A DF row that stops before a complete Unit therefore has
// fewer fields than the header, which is what CutDfRows relies on.
std::string Header(FORMAT f) {
    switch (f) {
        case TXT:
            return "Class,Category,Parameter Name,Value,Unit,Size,Address,Min,Max\n";
        case CSV:
            return "Class,Category,Parameter Name,Value,Unit,Size,Default,Address,Min,Max\n";
        default:
            return "Class,Category,Parameter Name,Value,Unit\n";
    }
}

// Matches Header's columns for the same format. Category, Unit, Size, Address, Min and Max are the
// same on every row, whatever parameter the row names.
std::string Row(FORMAT f, const std::string& cls, const std::string& name, const std::string& value) {
    switch (f) {
        case TXT:
            return cls + ",Prot," + name + "," + value + ",-,2,0xd800,0,0\n";
        case CSV:
            return cls + ",Prot," + name + "," + value + ",-,2,-,0xd800,0,0\n";
        default:
            return cls + ",Prot," + name + "," + value + ",-\n";
    }
}

const char* Extension(FORMAT f) { return f == TXT ? ".txt" : f == CSV ? ".csv" : ".df"; }

// The fill byte makes values easy to predict: with 0x11 a two-byte parameter reads 0x1111, and
// with 0x22 it reads 0x2222.
void Load(CMemEditor& e, int area, uint8_t fill) { ShowFilled(e, area, fill); }

// Finds the named parameter in the area's records and reads its p.size bytes from the editor's
// image. The read starts at the area's offset plus the parameter's offset within the area.
uint32_t ValueOf(CMemEditor& e, int area, const std::string& name) {
    const MEM_DOC_AREA& a = e.Area(area);
    const ST_MEM_PARAM_INFO& p = a.params[size_t(ParamIndex(e, area, name))];
    return MemValue(e.image.data() + a.offset + a.OffsetOf(p), p.size);
}

// Scans importMissing by name; a parameter the file holds, even a refused one, must not be found
// here.
bool MarkedMissing(CMemEditor& e, const std::string& name) {
    for (const MEM_SEARCH_HIT& hit : e.importMissing)
        if (hit.name == name) return true;
    return false;
}

// The line each test looks for in the box, for example Listed("Level", "300", "out of range")
// gives ` - Level: "300" (out of range)`.
std::string Listed(const std::string& name, const std::string& text, const char* reason) {
    return " - " + name + ": \"" + text + "\" (" + reason + ")";
}

struct Refusal {
    const char* name;
    const char* value;
    bool dec;  // the file's radix
    const char* reason;
};

// The values today's files may carry that no parameter of the Fixed area can hold.
const Refusal kFixedRefusals[] = {
    {"Charge Over Current 1", "-5", true, "negative for an unsigned value"},
    {"Level", "300", true, "out of range"},
    {"Mode", "fast", true, "not a number"},
    {"Key", "1FFFF", false, "out of range"},
    {"Key", "zz", false, "not a number"},
    {"Offset", "1F6", false, "out of range"},
    {"Made", "2200/01/01", true, "out of range"},
    {"Made", "soon/1/1", true, "not a date"},
};

// Three editors times three formats times eight refusals is 72 runs. Each run builds its own
// world, definition and editor, so no stored value carries over from one run to the next.
TEST(MemImportRefusal, EveryEditorNamesTheRefusedValueAndKeepsTheRest) {
    const struct {
        const char* name;
        const MEM_VARIANT& variant;
    } editors[] = {
        {"memory view", MemVariant3()}, {"Q7V editor", MemVariantQ7V()}, {"user CSV", MemVariantExt()}};
    for (const auto& editor : editors)
        for (FORMAT f : {TXT, CSV, DF})
            for (const Refusal& c : kFixedRefusals) {
                SCOPED_TRACE(std::string(editor.name) + Extension(f) + " " + c.name + "=" + c.value);
                MemWorld world;
                RefusalDefinition();
                Editor e(editor.variant);
                Load(*e, DISP_VIEW_FIXED, 0x11);
                // Taken after the 0x11 fill, so a refused value shows up as any change from this.
                const uint32_t before = ValueOf(*e, DISP_VIEW_FIXED, c.name);
                const std::string file = world.dir.PathOf(std::string("p") + Extension(f));
                // Each file holds the refused row and a Good row. The import therefore returns 1
                // because Good is stored, and the refusal must not cancel it.
                world.dir.Write(std::string("p") + Extension(f), Title("Fixed data", c.dec) + Header(f) +
                                                                     Row(f, "Fixed", c.name, c.value) +
                                                                     Row(f, "Fixed", "Good", "7"));
                ASSERT_EQ(e->ImportFrom(file), 1) << world.ui.LastText();
                // All refusals of one import share a single box, so exactly one text is shown.
                ASSERT_EQ(world.ui.Texts().size(), 1u) << world.ui.LastText();
                EXPECT_NE(world.ui.LastText().find(Listed(c.name, c.value, c.reason)), std::string::npos)
                    << world.ui.LastText();
                EXPECT_EQ(ValueOf(*e, DISP_VIEW_FIXED, c.name), before);
                EXPECT_EQ(ValueOf(*e, DISP_VIEW_FIXED, "Good"), 7u);
                EXPECT_FALSE(MarkedMissing(*e, c.name)) << "the file holds it";
                // The file never holds Level, so Level must be marked missing. The exception is
                // the cases whose refused row is Level itself, since the file then holds it.
                EXPECT_TRUE(MarkedMissing(*e, "Level") || std::string(c.name) == "Level");
            }
}

// Both Q7V editors take the same cases. Big's 8388608 fits three plain bytes (at most 16777215),
// so its refusal comes from the Q23_9 flag set in RefusalDefinition.
TEST(MemImportRefusal, FixedPointAndOneAreaValues) {
    const Refusal cases[] = {
        {"Rate", "200", true, "out of range"},  // 200 C needs more than two bytes
        {"Rate", "quick", true, "not a number"}, {"Big", "8388608", true, "out of range"},
        {"Count", "300", true, "out of range"},  {"Count", "-1", true, "negative for an unsigned value"},
    };
    for (bool single : {false, true})
        for (const Refusal& c : cases) {
            SCOPED_TRACE(std::string(single ? "one-area " : "four-area ") + c.name + "=" + c.value);
            MemWorld world;
            RefusalDefinition();
            Editor e(single ? MemVariantQ7VOnly() : MemVariantQ7V());
            // The one-area editor shows its single area as index 0. The four-area editor has to be
            // switched to area 3 before the area is filled and read.
            const int area = single ? 0 : 3;
            if (!single) e->OnAreaButton(area);
            Load(*e, area, 0x00);
            const uint32_t before = ValueOf(*e, area, c.name);
            // The one-area file leaves Class as a blank, while the four-area file names Q7V.
            const std::string cls = single ? " " : "Q7V";
            world.dir.Write("q.txt", Title("Q7V data", true) + Header(TXT) + Row(TXT, cls, c.name, c.value) +
                                         Row(TXT, cls, "Fine", "9"));
            ASSERT_EQ(e->ImportFrom(world.dir.PathOf("q.txt")), 1) << world.ui.LastText();
            EXPECT_NE(world.ui.LastText().find(Listed(c.name, c.value, c.reason)), std::string::npos)
                << world.ui.LastText();
            EXPECT_EQ(ValueOf(*e, area, c.name), before);
            EXPECT_EQ(ValueOf(*e, area, "Fine"), 9u);
        }
}

// A row whose Class names an area the import does not take is named, unless the file announces that area
// in its title (a file of several areas); the one-area editor reads its Class column too.
TEST(MemImportRefusal, RowsOfAnotherArea) {
    MemWorld world;
    RefusalDefinition();
    Editor e;
    Load(*e, DISP_VIEW_FIXED, 0x11);
    // Own is filled with 0x22 so that a wrongly stored Gain would no longer read 0x2222.
    Load(*e, DISP_VIEW_OWN, 0x22);
    e->OnAreaButton(DISP_VIEW_FIXED);
    const std::string rows = Row(TXT, "Fixed", "Good", "7") + Row(TXT, "Calibration", "Gain", "5");
    world.dir.Write("one.txt", Title("Fixed data", true) + Header(TXT) + rows);
    ASSERT_EQ(e->ImportFrom(world.dir.PathOf("one.txt")), 1);
    EXPECT_NE(world.ui.LastText().find(Listed("Gain", "5", "another area")), std::string::npos)
        << world.ui.LastText();
    EXPECT_EQ(ValueOf(*e, DISP_VIEW_OWN, "Gain"), 0x2222u);

    world.ui.ClearRecord();
    // Same rows, but the title announces both areas, so the Calibration row is taken rather than
    // named and no box appears.
    world.dir.Write("two.txt", Title("Fixed data. Calibration data", true) + Header(TXT) + rows);
    ASSERT_EQ(e->ImportFrom(world.dir.PathOf("two.txt")), 1);
    EXPECT_TRUE(world.ui.Texts().empty()) << world.ui.LastText();

    // The one-area editor also checks the Class column. A Q7V parameter in a row classed Fixed is
    // refused, and Count keeps the 0x00 of the fill.
    Editor single(MemVariantQ7VOnly());
    Load(*single, 0, 0x00);
    world.ui.ClearRecord();
    world.dir.Write("q.txt", Title("Q7V data", true) + Header(TXT) + Row(TXT, " ", "Fine", "9") +
                                 Row(TXT, "Fixed", "Count", "4"));
    ASSERT_EQ(single->ImportFrom(world.dir.PathOf("q.txt")), 1);
    EXPECT_NE(world.ui.LastText().find(Listed("Count", "4", "another area")), std::string::npos)
        << world.ui.LastText();
    EXPECT_EQ(ValueOf(*single, 0, "Count"), 0u);
    EXPECT_EQ(ValueOf(*single, 0, "Fine"), 9u);
}

// A file whose every value is refused imports nothing: the box names them and the image stays.
TEST(MemImportRefusal, NothingStoredNothingImported) {
    MemWorld world;
    RefusalDefinition();
    Editor e;
    Load(*e, DISP_VIEW_FIXED, 0x11);
    const auto before = e->image;
    world.dir.Write("p.txt", Title("Fixed data", true) + Header(TXT) + Row(TXT, "Fixed", "Level", "300"));
    // Zero means nothing was imported. The box listing the refusal is shown first, and then
    // kReadFileError is shown as the last text.
    EXPECT_EQ(e->ImportFrom(world.dir.PathOf("p.txt")), 0);
    EXPECT_TRUE(world.ui.Shown(Listed("Level", "300", "out of range")));
    EXPECT_EQ(world.ui.LastText(), kReadFileError);
    // The whole image is compared byte for byte, not only the refused parameter.
    EXPECT_EQ(e->image, before);
}

// A DF file cut inside a row: a row with fewer fields than the format has, or a last line without its end
// whose Unit is cut, is named and stores nothing; whole rows before it are stored.
TEST(MemImportRefusal, CutDfRowsAreNamed) {
    // Each tail follows a complete Good row. A row without a Unit field has four of DF's five
    // fields. "m" or an empty field after the last comma is a Unit cut at the file's end. A cut
    // row before its value is listed with an empty value.
    const struct {
        const char* tail;  // the file's end after a whole row of Good
        const char* listed;
    } cases[] = {
        {.tail = "Fixed,Prot,Charge Over Current 1,22", .listed = "Charge Over Current 1: \"22\""},
        {.tail = "Fixed,Prot,Charge Over Current 1,22\nFixed,Prot,Level,3,-\n",
         .listed = "Charge Over Current 1: \"22\""},
        {.tail = "Fixed,Prot,Charge Over Current 1,22856,m", .listed = "Charge Over Current 1: \"22856\""},
        {.tail = "Fixed,Prot,Charge Over Current 1,22856,", .listed = "Charge Over Current 1: \"22856\""},
        {.tail = "Fixed,Prot,Charge Ove", .listed = "Charge Ove: \"\""},
        {.tail = "Fixed", .listed = "Fixed: \"\""},  // cut before its name
    };
    // Three editors times six tails is 18 runs. Charge Over Current 1 keeps its 0x1111 fill in
    // each run while Good still becomes 7.
    for (const MEM_VARIANT* variant : {&MemVariant3(), &MemVariantQ7V(), &MemVariantExt()})
        for (const auto& c : cases) {
            SCOPED_TRACE(c.tail);
            MemWorld world;
            RefusalDefinition();
            Editor e(*variant);
            Load(*e, DISP_VIEW_FIXED, 0x11);
            world.dir.Write("p.df",
                            Title("Fixed data", true) + Header(DF) + Row(DF, "Fixed", "Good", "7") + c.tail);
            ASSERT_EQ(e->ImportFrom(world.dir.PathOf("p.df")), 1) << world.ui.LastText();
            EXPECT_NE(world.ui.LastText().find(std::string(" - ") + c.listed + " (the row is cut short)"),
                      std::string::npos)
                << world.ui.LastText();
            EXPECT_EQ(ValueOf(*e, DISP_VIEW_FIXED, "Charge Over Current 1"), 0x1111u);
            EXPECT_EQ(ValueOf(*e, DISP_VIEW_FIXED, "Good"), 7u);
        }
    // A whole last row without its line end is whole.
    MemWorld world;
    RefusalDefinition();
    Editor e;
    Load(*e, DISP_VIEW_FIXED, 0x11);
    world.dir.Write("p.df",
                    Title("Fixed data", true) + Header(DF) + "Fixed,Prot,Charge Over Current 1,22856,mA");
    ASSERT_EQ(e->ImportFrom(world.dir.PathOf("p.df")), 1) << world.ui.LastText();
    EXPECT_EQ(ValueOf(*e, DISP_VIEW_FIXED, "Charge Over Current 1"), 22856u);
}

// A parameter file saved with a UTF-8 byte-order mark (as spreadsheets save) reads as without it.
TEST(MemImportRefusal, AByteOrderMarkIsSkipped) {
    // The UTF-8 byte-order mark EF BB BF is put in front of the title. The import still has to
    // find the title, header and row behind it for every format.
    for (FORMAT f : {TXT, CSV, DF}) {
        MemWorld world;
        RefusalDefinition();
        Editor e;
        Load(*e, DISP_VIEW_FIXED, 0x11);
        const std::string name = std::string("p") + Extension(f);
        world.dir.Write(
            name, "\xEF\xBB\xBF" + Title("Fixed data", true) + Header(f) + Row(f, "Fixed", "Good", "7"));
        ASSERT_EQ(e->ImportFrom(world.dir.PathOf(name)), 1) << world.ui.LastText();
        EXPECT_EQ(ValueOf(*e, DISP_VIEW_FIXED, "Good"), 7u);
    }
}

// A record that starts in the area and runs past its end: the bytes inside are stored, the rest ignored.
TEST(MemImportRefusal, SRecordRunningPastTheAreaEndKeepsItsBytesInside) {
    const uint8_t bytes[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    for (bool fourArea : {false, true}) {
        SCOPED_TRACE(fourArea ? "four-area" : "memory view");
        MemWorld world;
        RefusalDefinition();
        Editor e(fourArea ? MemVariantQ7V() : MemVariant3());
        Load(*e, DISP_VIEW_FIXED, 0x11);
        const int size = e->Area(DISP_VIEW_FIXED).size;  // 12 bytes
        // With the 12-byte area this gives 0xD800 + 12 - 4 = 0xD808. The 16 data bytes then cover
        // 0xD808 to 0xD817: bytes 1 to 4 fall in the area's last four bytes, and the other twelve
        // fall past its end.
        const int start = kFixedStart + size - 4;
        world.dir.Write(
            "x.mot", "S0030000FC\n" + srec::FormatRecord(2, uint32_t(start), bytes, 16) + "\nS804000000FB\n");
        ASSERT_EQ(e->ImportFrom(world.dir.PathOf("x.mot")), 1) << world.ui.LastText();
        const std::vector<uint8_t> area = AreaBytes(*e, DISP_VIEW_FIXED);
        // Only the first four record bytes are inside the area, so they must be its last four
        // bytes.
        EXPECT_EQ(std::vector<uint8_t>(area.end() - 4, area.end()), (std::vector<uint8_t>{1, 2, 3, 4}));
        EXPECT_EQ(area[0], 0xFF) << "the other bytes of the area as the file leaves them";
    }
}

}  // namespace

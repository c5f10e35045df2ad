// Values that the display cannot show back as given: every editor refuses them by name, whether typed into a
// cell or read from a parameter file, and keeps the parameter's bytes; a file's text longer than its
// parameter is stored cut and named in the box.
#include <gtest/gtest.h>

#include "memory/tests/MemWorld.h"

namespace {

using namespace memtest;

constexpr int kFixedStart = 0xD800;
constexpr int kQ7VStart = 0x1F000;

std::vector<P> EntryParams() {
    return {{"Discharge Over Temperature (H)", 1, DISP_S_NUMBER, "-", "Prot"},
            {"Signed Word", 2, DISP_S_NUMBER, "-", "Prot"},
            {"Signed Long", 4, DISP_S_NUMBER, "-", "Prot"},
            {"Byte Temp", 1, DISP_TEMP, "degC", "Prot"},
            {"Made", 2, DISP_DATE, "-", "Prot"},
            {"Manufacturer Name", 12, DISP_STRING, "-", "Prot"},
            {"Count", 2, DISP_U_NUMBER, "-", "Prot"},
            {"Good", 2, DISP_U_NUMBER, "-", "Prot"}};
}

void EntryDefinition() {
    DefBuilder().Area(AREA_FIXED, kFixedStart, EntryParams()).Area(AREA_Q7V, kQ7VStart, EntryParams());
    XmlFile.curDest = 11;
    theApp.memoryFileName = "TEST#MEM.bin";
}

struct EDITOR {
    const char* name;
    const MEM_VARIANT& (*variant)();
    int area;
    const char* cls;  // the Class column of its files
    const char* title;
};

const EDITOR kEditors[] = {
    {.name = "memory view",
     .variant = MemVariant3,
     .area = DISP_VIEW_FIXED,
     .cls = "Fixed",
     .title = "Fixed data"},
    {.name = "four-area",
     .variant = MemVariantQ7V,
     .area = DISP_VIEW_FIXED,
     .cls = "Fixed",
     .title = "Fixed data"},
    {.name = "user CSV",
     .variant = MemVariantExt,
     .area = DISP_VIEW_FIXED,
     .cls = "Fixed",
     .title = "Fixed data"},
    {.name = "single-area", .variant = MemVariantQ7VOnly, .area = 0, .cls = " ", .title = "Q7V data"},
};

struct ENTRY_CASE {
    const char* name;
    const char* text;
    const char* reason;  // as the import box names it
    // The one-area editor's files give signed numbers and one-byte temperatures as their bits: these bytes.
    std::vector<uint8_t> singleAreaBits = {};
};

const ENTRY_CASE kRefused[] = {
    {"Discharge Over Temperature (H)", "128", "out of range", {0x80}},
    {"Discharge Over Temperature (H)", "255", "out of range", {0xFF}},
    {"Signed Word", "32768", "out of range", {0x00, 0x80}},
    {"Signed Word", "65535", "out of range", {0xFF, 0xFF}},
    {"Signed Long", "2147483648", "out of range"},
    {"Byte Temp", "200", "out of range", {0x48}},
    {"Made", "2030/1/45", "not a date"},
    {"Made", "2024/13/45", "not a date"},
    {"Made", "2030/2/30", "not a date"},
    {"Made", "2023/02/29", "not a date"},
    {"Made", "2024/4/31", "not a date"},
    {"Made", "2030/1/0", "not a date"},
    {"Made", "20x0/5/17", "not a date"},
    {"Count", "+12", "not a number"},
};

void Load(CMemEditor& e, int area) {
    const MEM_DOC_AREA& a = e.Area(area);
    std::fill(e.image.begin() + a.offset, e.image.begin() + a.offset + a.size, 0x11);
    e.readFlag[size_t(area)] = 1;
    e.EmptyCheck(area);
    e.SaveToInternalStruct(area);
    e.RebuildGrids();
}

std::vector<uint8_t> BytesOf(CMemEditor& e, int area, const std::string& name) {
    const MEM_DOC_AREA& a = e.Area(area);
    const ST_MEM_PARAM_INFO& p = Param(e, area, name);
    const uint8_t* at = e.image.data() + a.offset + a.OffsetOf(p);
    return {at, at + p.size};
}

std::string File(const EDITOR& ed, const std::string& name, const std::string& value) {
    auto row = [&](const std::string& n, const std::string& v) {
        return std::string(ed.cls) + ",Prot," + n + "," + v + ",-,2,0xd800,0,0\n";
    };
    return std::string("* Corvane Electronics Corp. ") + ed.title +
           " File\n* File created\n* x\n* x\n* x\n* x\n* Output format : Dec\n* \n" +
           "Class,Category,Parameter Name,Value,Unit,Size,Address,Min,Max\n" + row(name, value) +
           row("Good", "7");
}

struct EditorWorld {
    explicit EditorWorld(const EDITOR& ed) : e((EntryDefinition(), ed.variant())) { Load(*e, ed.area); }
    MemWorld world;
    Editor e;
};

TEST(MemEntryEditors, FileValuesTheDisplayCannotShowAreRefusedByName) {
    for (const EDITOR& ed : kEditors)
        for (const ENTRY_CASE& c : kRefused) {
            SCOPED_TRACE(std::string(ed.name) + " " + c.name + "=" + c.text);
            EditorWorld w(ed);
            const std::vector<uint8_t> before = BytesOf(*w.e, ed.area, c.name);
            w.world.dir.Write("p.txt", File(ed, c.name, c.text));
            ASSERT_EQ(w.e->ImportFrom(w.world.dir.PathOf("p.txt")), 1) << w.world.ui.LastText();
            const std::string listed =
                std::string(" - ") + c.name + ": \"" + c.text + "\" (" + c.reason + ")";
            if (ed.variant == MemVariantQ7VOnly && !c.singleAreaBits.empty()) {
                EXPECT_TRUE(w.world.ui.Texts().empty()) << w.world.ui.LastText();
                EXPECT_EQ(BytesOf(*w.e, ed.area, c.name), c.singleAreaBits);
            } else {
                EXPECT_TRUE(w.world.ui.Shown(listed)) << w.world.ui.LastText();
                EXPECT_EQ(BytesOf(*w.e, ed.area, c.name), before);
            }
            EXPECT_EQ(BytesOf(*w.e, ed.area, "Good"), (std::vector<uint8_t>{7, 0}));
        }
}

TEST(MemEntryEditors, TypedValuesTheDisplayCannotShowAreRefused) {
    for (const EDITOR& ed : kEditors)
        for (const ENTRY_CASE& c : kRefused) {
            SCOPED_TRACE(std::string(ed.name) + " " + c.name + "=" + c.text);
            EditorWorld w(ed);
            const std::vector<uint8_t> before = BytesOf(*w.e, ed.area, c.name);
            Type(*w.e, ed.area, c.name, c.text);
            Type(*w.e, ed.area, "Good", "7");
            EXPECT_FALSE(w.e->StoreShownInput());
            EXPECT_EQ(BytesOf(*w.e, ed.area, c.name), before);
            EXPECT_EQ(ValueCell(*w.e, ed.area, c.name)->back, MEM_CLR_REFUSED);
            // The box keeps its words and names the value and why.
            EXPECT_EQ(w.world.ui.LastText(), std::string(kInputError) + "\n - " + c.name + ": \"" + c.text +
                                                 "\" (" + c.reason + ")");
        }
}

// A gauge keeps dates no calendar has (erased data, a day 0, a day its firmware wrote): each editor shows
// them, reads its own file of them back unchanged and takes them back typed, but only over the bytes that
// show them.
TEST(MemEntryEditors, AGaugesOddDateComesBackOnlyWhereItIs) {
    const std::vector<uint8_t> odd[] = {{0xFF, 0xFF}, {0x00, 0x00}, {0x5E, 0x64}, {0x9F, 0x88}};
    for (const EDITOR& ed : kEditors)
        for (const std::vector<uint8_t>& bytes : odd) {
            EditorWorld w(ed);
            const ST_MEM_PARAM_INFO& made = Param(*w.e, ed.area, "Made");
            uint8_t* at = w.e->image.data() + w.e->Area(ed.area).offset + w.e->Area(ed.area).OffsetOf(made);
            std::copy(bytes.begin(), bytes.end(), at);
            w.e->SaveToInternalStruct(ed.area);
            w.e->RebuildGrids();
            const std::string shown = ValueCell(*w.e, ed.area, "Made")->text;
            SCOPED_TRACE(std::string(ed.name) + " " + shown);
            uint32_t value = 0;
            ASSERT_EQ(EntryParseDate(shown, DISP_DATE, 2, value), EntryRefusal::NotADate) << "a calendar day";

            w.world.dir.Write("p.txt", File(ed, "Made", shown));
            ASSERT_EQ(w.e->ImportFrom(w.world.dir.PathOf("p.txt")), 1) << w.world.ui.LastText();
            EXPECT_TRUE(w.world.ui.Texts().empty()) << w.world.ui.LastText();
            EXPECT_EQ(BytesOf(*w.e, ed.area, "Made"), bytes);
            Type(*w.e, ed.area, "Made", shown);
            EXPECT_TRUE(w.e->StoreShownInput()) << w.world.ui.LastText();
            EXPECT_EQ(BytesOf(*w.e, ed.area, "Made"), bytes);

            // Over another date, the same text is no date.
            EditorWorld other(ed);
            const std::vector<uint8_t> before = BytesOf(*other.e, ed.area, "Made");
            other.world.dir.Write("p.txt", File(ed, "Made", shown));
            ASSERT_EQ(other.e->ImportFrom(other.world.dir.PathOf("p.txt")), 1) << other.world.ui.LastText();
            EXPECT_TRUE(other.world.ui.Shown(" - Made: \"" + shown + "\" (not a date)"))
                << other.world.ui.LastText();
            EXPECT_EQ(BytesOf(*other.e, ed.area, "Made"), before);
        }
}

TEST(MemEntryEditors, ALongTextIsStoredCutAndNamed) {
    const std::string twenty = "ZBGIRKTAMBERXYZQWERT";
    for (const EDITOR& ed : kEditors) {
        SCOPED_TRACE(ed.name);
        EditorWorld w(ed);
        w.world.dir.Write("p.txt", File(ed, "Manufacturer Name", twenty));
        ASSERT_EQ(w.e->ImportFrom(w.world.dir.PathOf("p.txt")), 1) << w.world.ui.LastText();
        const std::vector<uint8_t> stored = BytesOf(*w.e, ed.area, "Manufacturer Name");
        EXPECT_EQ(std::string(stored.begin(), stored.end()), twenty.substr(0, 12));
        EXPECT_TRUE(w.world.ui.Shown(" - Manufacturer Name: \"" + twenty +
                                     "\" (longer than 12 characters: stored as \"ZBGIRKTAMBER\")"))
            << w.world.ui.LastText();
        EXPECT_EQ(BytesOf(*w.e, ed.area, "Good"), (std::vector<uint8_t>{7, 0}));

        // Typed, the same text is refused, as a cell refuses a text longer than its parameter.
        w.world.ui.ClearRecord();
        Type(*w.e, ed.area, "Manufacturer Name", twenty);
        EXPECT_FALSE(w.e->StoreShownInput());
        EXPECT_EQ(BytesOf(*w.e, ed.area, "Manufacturer Name"), stored);
    }
}

}  // namespace

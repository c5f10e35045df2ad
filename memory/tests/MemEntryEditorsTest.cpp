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
            {"Good", 2, DISP_U_NUMBER, "-", "Prot"},
            {"Chemistry", 4, DISP_STRING, "-", "Prot"},
            {"Words", 8, DISP_STRING_PLUS, "-", "Prot"}};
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
    for (const ST_MEM_PARAM_INFO& p : a.params)  // texts a file can carry
        if (p.disp == DISP_STRING || p.disp == DISP_STRING_PLUS)
            std::fill_n(e.image.begin() + a.offset + a.OffsetOf(p), p.size, 'Q');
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

// ---- Strings: one byte per character, every blank kept ---------------------------------------------------

// A string parameter's bytes: the text's character codes, then 0x00.
std::vector<uint8_t> Codes(const std::vector<uint8_t>& codes, size_t size) {
    std::vector<uint8_t> out = codes;
    out.resize(size, 0x00);
    return out;
}
std::vector<uint8_t> TextCodes(const std::string& ascii, size_t size) {
    return Codes(std::vector<uint8_t>(ascii.begin(), ascii.end()), size);
}

// A file with one row for name whose value field is written as the tool writes a text.
std::string TextFile(const EDITOR& ed, const std::string& name, const std::string& text) {
    return File(ed, name, platform::CsvTextField(text));
}

// Exports the editor's area to a file of kind ext and imports it into a fresh editor of the same variant.
std::vector<uint8_t> ThroughExport(const EDITOR& ed, EditorWorld& from, const std::string& ext,
                                   const std::string& name, std::string* exported = nullptr) {
    const std::string path = from.world.dir.PathOf("out." + ext);
    EXPECT_EQ(from.e->ExportTo(path, 1), 1) << from.world.ui.LastText();
    const std::string text = ReadFile(path);
    if (exported != nullptr) *exported = text;
    Editor to(ed.variant());
    Load(*to, ed.area);
    from.world.ui.ClearRecord();
    EXPECT_EQ(to->ImportFrom(path), 1) << from.world.ui.LastText();
    EXPECT_TRUE(from.world.ui.Texts().empty()) << from.world.ui.LastText();
    return BytesOf(*to, ed.area, name);
}

// The parameter-list kinds an editor writes and reads.
std::vector<std::string> ListKinds(const EDITOR& ed) {
    if (ed.variant == MemVariantQ7VOnly) return {"txt"};
    return {"txt", "csv", "df"};
}

TEST(MemEntryEditors, StringBlanksAreKeptOnEveryPath) {
    for (const EDITOR& ed : kEditors)
        for (const std::string text : {" lead", "trail ", " ", "  in  two  "}) {
            SCOPED_TRACE(std::string(ed.name) + " [" + text + "]");
            EditorWorld read(ed);  // a file as a user writes it: the field as it stands, no quotes
            read.world.dir.Write("p.txt", File(ed, "Manufacturer Name", text));
            ASSERT_EQ(read.e->ImportFrom(read.world.dir.PathOf("p.txt")), 1) << read.world.ui.LastText();
            EXPECT_TRUE(read.world.ui.Texts().empty()) << read.world.ui.LastText();
            EXPECT_EQ(BytesOf(*read.e, ed.area, "Manufacturer Name"), TextCodes(text, 12));

            EditorWorld typed(ed);
            Type(*typed.e, ed.area, "Manufacturer Name", text);
            ASSERT_TRUE(typed.e->StoreShownInput()) << typed.world.ui.LastText();
            EXPECT_EQ(BytesOf(*typed.e, ed.area, "Manufacturer Name"), TextCodes(text, 12));
            for (const std::string& kind : ListKinds(ed)) {
                std::string exported;
                EXPECT_EQ(ThroughExport(ed, typed, kind, "Manufacturer Name", &exported), TextCodes(text, 12))
                    << kind;
                EXPECT_NE(exported.find(",\"" + text + "\","), std::string::npos) << exported;
            }
        }
}

TEST(MemEntryEditors, ACommaOrAQuoteInAStringComesBackFromTheExport) {
    for (const EDITOR& ed : kEditors)
        for (const std::string text : {"a,b", "say \"hi\"", ",", "\""}) {
            SCOPED_TRACE(std::string(ed.name) + " [" + text + "]");
            EditorWorld typed(ed);
            Type(*typed.e, ed.area, "Manufacturer Name", text);
            ASSERT_TRUE(typed.e->StoreShownInput()) << typed.world.ui.LastText();
            for (const std::string& kind : ListKinds(ed)) {
                std::string exported;
                EXPECT_EQ(ThroughExport(ed, typed, kind, "Manufacturer Name", &exported), TextCodes(text, 12))
                    << kind;
                EXPECT_NE(exported.find("," + platform::CsvField(text) + ","), std::string::npos) << exported;
            }
        }
}

// A row whose value holds a comma outside quotes has more fields than the file's columns: the value the
// file means is unknown, so nothing of it is stored.
TEST(MemEntryEditors, ABareCommaInAValueIsRefusedByName) {
    for (const EDITOR& ed : kEditors)
        for (const char* name : {"Manufacturer Name", "Count"}) {
            SCOPED_TRACE(std::string(ed.name) + " " + name);
            EditorWorld w(ed);
            const std::vector<uint8_t> before = BytesOf(*w.e, ed.area, name);
            w.world.dir.Write("p.txt", File(ed, name, "1,5"));
            ASSERT_EQ(w.e->ImportFrom(w.world.dir.PathOf("p.txt")), 1) << w.world.ui.LastText();
            EXPECT_TRUE(w.world.ui.Shown(std::string(" - ") + name +
                                         ": \"1,5,-,2,0xd800,0,0\" (more fields than the file's columns (a "
                                         "comma outside quotes))"))
                << w.world.ui.LastText();
            EXPECT_EQ(BytesOf(*w.e, ed.area, name), before);
            EXPECT_EQ(BytesOf(*w.e, ed.area, "Good"), (std::vector<uint8_t>{7, 0}));
            EXPECT_EQ(w.e->importActive, 1) << "the parameters the file did not hold are marked";
        }
}

// Typed or read from a file, the same text puts the same bytes on the gauge, or is refused with the same
// reason: a character is one byte, its code.
struct AGREE_CASE {
    const char* name;
    std::string text;
    std::vector<uint8_t> bytes = {};  // stored; empty: refused
    const char* reason = "";
};

const AGREE_CASE kAgree[] = {
    {.name = "Manufacturer Name", .text = "Caf\xC3\xA9", .bytes = Codes({'C', 'a', 'f', 0xE9}, 12)},
    {.name = "Manufacturer Name",
     .text = "\xC3\xBF\xC3\x9F\xC2\xA0!",
     .bytes = Codes({0xFF, 0xDF, 0xA0, '!'}, 12)},
    {.name = "Manufacturer Name",
     .text = "\xE6\x97\xA5\xE6\x9C\xAC",
     .reason = "a character the parameter cannot hold: \"\xE6\x97\xA5\" (U+65E5)"},
    {.name = "Manufacturer Name",
     .text = "5\xE2\x82\xAC",
     .reason = "a character the parameter cannot hold: \"\xE2\x82\xAC\" (U+20AC)"},
    {.name = "Manufacturer Name", .text = "A\tB", .reason = "a control character: U+0009"},
    {.name = "Manufacturer Name", .text = "A\xC2\x85", .reason = "a control character: U+0085"},
    // Four bytes hold four characters; the first would be cut inside its bytes in UTF-8.
    {.name = "Chemistry",
     .text = "\xE6\x97\xA5\xE6\x9C\xAC",
     .reason = "a character the parameter cannot hold: \"\xE6\x97\xA5\" (U+65E5)"},
    {.name = "Chemistry", .text = "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", .bytes = {0xE9, 0xE9, 0xE9, 0xE9}},
    {.name = "Words", .text = "A B", .bytes = Codes({'A', 0, 'B'}, 8)},
    {.name = "Words", .text = " AB", .reason = "a blank that is not alone between two words"},
    {.name = "Words", .text = "AB ", .reason = "a blank that is not alone between two words"},
    {.name = "Words", .text = "A  B", .reason = "a blank that is not alone between two words"},
    {.name = "Discharge Over Temperature (H)", .text = "+5", .reason = "not a number"},
    {.name = "Discharge Over Temperature (H)", .text = "-5", .bytes = {0xFB}},
};

TEST(MemEntryEditors, TheWindowAndTheImportStoreTheSameBytesOrGiveTheSameReason) {
    for (const EDITOR& ed : kEditors)
        for (const AGREE_CASE& c : kAgree) {
            SCOPED_TRACE(std::string(ed.name) + " " + c.name + " [" + c.text + "]");
            EditorWorld typed(ed);
            const std::vector<uint8_t> before = BytesOf(*typed.e, ed.area, c.name);
            Type(*typed.e, ed.area, c.name, c.text);
            const bool taken = typed.e->StoreShownInput();
            EditorWorld read(ed);
            read.world.dir.Write("p.txt", TextFile(ed, c.name, c.text));
            ASSERT_EQ(read.e->ImportFrom(read.world.dir.PathOf("p.txt")), 1) << read.world.ui.LastText();
            if (!c.bytes.empty()) {
                EXPECT_TRUE(taken) << typed.world.ui.LastText();
                EXPECT_EQ(BytesOf(*typed.e, ed.area, c.name), c.bytes);
                EXPECT_TRUE(read.world.ui.Texts().empty()) << read.world.ui.LastText();
                EXPECT_EQ(BytesOf(*read.e, ed.area, c.name), c.bytes);
                continue;
            }
            const std::string listed =
                std::string(" - ") + c.name + ": \"" + c.text + "\" (" + c.reason + ")";
            EXPECT_FALSE(taken);
            EXPECT_EQ(typed.world.ui.LastText(), std::string(kInputError) + "\n" + listed);
            EXPECT_EQ(BytesOf(*typed.e, ed.area, c.name), before);
            EXPECT_TRUE(read.world.ui.Shown(listed)) << read.world.ui.LastText();
            EXPECT_EQ(BytesOf(*read.e, ed.area, c.name), before);
        }
}

// A text longer than its parameter is refused typed and cut by the import at the parameter's size, which
// counts characters: never inside one, and named in characters.
TEST(MemEntryEditors, ALongStringIsCutBetweenCharacters) {
    const std::string six = "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9";  // six characters é
    const std::string four = six.substr(0, 8);
    for (const EDITOR& ed : kEditors) {
        SCOPED_TRACE(ed.name);
        EditorWorld w(ed);
        w.world.dir.Write("p.txt", TextFile(ed, "Chemistry", six));
        ASSERT_EQ(w.e->ImportFrom(w.world.dir.PathOf("p.txt")), 1) << w.world.ui.LastText();
        EXPECT_EQ(BytesOf(*w.e, ed.area, "Chemistry"), (std::vector<uint8_t>{0xE9, 0xE9, 0xE9, 0xE9}));
        EXPECT_TRUE(w.world.ui.Shown(" - Chemistry: \"" + six + "\" (longer than 4 characters: stored as \"" +
                                     four + "\")"))
            << w.world.ui.LastText();

        w.world.ui.ClearRecord();
        Type(*w.e, ed.area, "Chemistry", six);
        EXPECT_FALSE(w.e->StoreShownInput());
        EXPECT_EQ(w.world.ui.LastText(),
                  std::string(kInputError) + "\n - Chemistry: \"" + six + "\" (longer than 4 characters)");
    }
}

std::string Repeated(const std::string& text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += text;
    return out;
}

// Every byte a gauge holds is a character: an erased field and a field another tool wrote come back from an
// export as they were, and a file written before, which carried a string's bytes as they stand, still reads.
TEST(MemEntryEditors, AStringsBytesComeBackFromItsExport) {
    struct HELD {
        std::vector<uint8_t> bytes;
        std::string shown;  // in the cell and in the file, UTF-8
    };
    const HELD held[] = {
        {std::vector<uint8_t>(12, 0xFF), Repeated("\xC3\xBF", 12)},  // erased
        {Codes({'C', 'a', 'f', 0xE9}, 12), "Caf\xC3\xA9"},
        {Codes({0xA0, 0xB5, 0xFE}, 12), "\xC2\xA0\xC2\xB5\xC3\xBE"},
    };
    for (const EDITOR& ed : kEditors)
        for (const HELD& h : held) {
            EditorWorld w(ed);
            const MEM_DOC_AREA& a = w.e->Area(ed.area);
            std::copy(h.bytes.begin(), h.bytes.end(),
                      w.e->image.begin() + a.offset + a.OffsetOf(Param(*w.e, ed.area, "Manufacturer Name")));
            w.e->SaveToInternalStruct(ed.area);
            w.e->RebuildGrids();
            SCOPED_TRACE(std::string(ed.name) + " [" + h.shown + "]");
            EXPECT_EQ(ValueCell(*w.e, ed.area, "Manufacturer Name")->text, h.shown);
            for (const std::string& kind : ListKinds(ed)) {
                std::string exported;
                EXPECT_EQ(ThroughExport(ed, w, kind, "Manufacturer Name", &exported), h.bytes) << kind;
                EXPECT_NE(exported.find("," + h.shown + ","), std::string::npos) << exported;
            }
            std::string raw;
            for (uint8_t b : h.bytes)
                if (b != 0) raw += char(b);
            EditorWorld before(ed);
            before.world.dir.Write("p.txt", File(ed, "Manufacturer Name", raw));
            ASSERT_EQ(before.e->ImportFrom(before.world.dir.PathOf("p.txt")), 1)
                << before.world.ui.LastText();
            EXPECT_EQ(BytesOf(*before.e, ed.area, "Manufacturer Name"), h.bytes);
        }
}

// A file that a spreadsheet opened in Latin-1 and saved again holds "cafÃ©" for "café": every editor's import
// refuses it by name and keeps the bytes. Typed into a cell it is the user's own text, and stored; its bytes,
// the UTF-8 of "café", come back from every export, which writes the text guarded.
TEST(MemEntryEditors, UTF8ReadAsLatin1IsRefusedByTheImport) {
    const std::string misread = "caf\xC3\x83\xC2\xA9";
    const std::vector<uint8_t> bytes = Codes({'c', 'a', 'f', 0xC3, 0xA9}, 12);
    for (const EDITOR& ed : kEditors) {
        SCOPED_TRACE(ed.name);
        EditorWorld w(ed);
        const std::vector<uint8_t> before = BytesOf(*w.e, ed.area, "Manufacturer Name");
        w.world.dir.Write("p.txt", TextFile(ed, "Manufacturer Name", misread));
        ASSERT_EQ(w.e->ImportFrom(w.world.dir.PathOf("p.txt")), 1) << w.world.ui.LastText();
        EXPECT_TRUE(w.world.ui.Shown(" - Manufacturer Name: \"" + misread +
                                     "\" (the file was probably saved in another character set: in UTF-8 it "
                                     "reads \"caf\xC3\xA9\"; choose UTF-8 when opening the file)"))
            << w.world.ui.LastText();
        EXPECT_EQ(BytesOf(*w.e, ed.area, "Manufacturer Name"), before);
        EXPECT_EQ(BytesOf(*w.e, ed.area, "Good"), (std::vector<uint8_t>{7, 0}));

        EditorWorld typed(ed);
        Type(*typed.e, ed.area, "Manufacturer Name", misread);
        ASSERT_TRUE(typed.e->StoreShownInput()) << typed.world.ui.LastText();
        EXPECT_EQ(BytesOf(*typed.e, ed.area, "Manufacturer Name"), bytes);
        for (const std::string& kind : ListKinds(ed)) {
            std::string exported;
            EXPECT_EQ(ThroughExport(ed, typed, kind, "Manufacturer Name", &exported), bytes) << kind;
            EXPECT_NE(exported.find(",'" + misread + ","), std::string::npos) << exported;
        }
    }
}

}  // namespace

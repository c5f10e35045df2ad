// The assistant's imports read values as every memory editor does: a value the display cannot show back as
// the file gives it is refused by name and changes nothing; a name longer than its parameter is stored cut
// and named.
#include <gtest/gtest.h>

#include "assistant/tests/EverymanWorld.h"

namespace {

using egui_test::World;

// The exported text with one parameter's value field replaced.
std::string WithValue(std::string text, const std::string& name, const std::string& value) {
    const std::string head = "," + name + ",";
    const size_t at = text.find(head);
    EXPECT_NE(at, std::string::npos) << name;
    if (at == std::string::npos) return text;
    const size_t from = at + head.size();
    return text.replace(from, text.find(',', from) - from, value);
}

// The exported row of a parameter with its value replaced.
std::string Row(const std::string& exported, const std::string& name, const std::string& value) {
    const size_t row = exported.rfind('\n', exported.find("," + name + ",")) + 1;
    return WithValue(exported.substr(row, exported.find('\n', row) + 1 - row), name, value);
}

// A Dec file of the exported title and header with the row of a parameter, its value replaced, and a row
// that imports.
std::string DecRow(const std::string& exported, const std::string& name, const std::string& value) {
    std::string text = exported.substr(0, exported.find("\nClass,") + 1);
    const size_t format = text.find("Output format : Hex");
    EXPECT_NE(format, std::string::npos);
    if (format != std::string::npos) text.replace(format, 19, "Output format : Dec");
    const std::string header =
        exported.substr(text.size(), exported.find('\n', text.size()) + 1 - text.size());
    return text + header + Row(exported, name, value) + Row(exported, "Charge Over Temperature (H)", "44");
}

std::string Exported(World& w) {
    const std::string path = w.mem.dir.Path() + "/pack.txt";
    EXPECT_TRUE(w.engine->ExportTo(path, CEverymanEngine::Filter::Text)) << w.mem.ui.LastText();
    return memtest::ReadFile(path);
}

TEST(EverymanEntry, ValuesTheDisplayCannotShowAreRefusedByName) {
    const struct {
        const char* name;
        const char* value;
        const char* reason;
        bool dec;  // a Dec file of that row alone; else the assistant's own Hex export, edited
    } cases[] = {
        {"Discharge Over Temperature (H)", "128", "out of range", true},
        {"Discharge Over Temperature (H)", "255", "out of range", true},
        {"Manufacture Date", "2030/1/45", "not a date", false},
        {"Manufacture Date", "2024/13/45", "not a date", false},
        {"Manufacture Date", "20x0/5/17", "not a date", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + "=" + c.value);
        World w;
        w.Read();
        const std::string exported = Exported(w);
        w.mem.dir.Write("edited.txt",
                        c.dec ? DecRow(exported, c.name, c.value) : WithValue(exported, c.name, c.value));
        const std::vector<uint8_t> before = w.engine->image;
        w.mem.ui.ClearRecord();
        ASSERT_TRUE(w.engine->ImportFrom(w.mem.dir.Path() + "/edited.txt")) << w.mem.ui.LastText();
        EXPECT_TRUE(w.mem.ui.Shown(std::string(" - ") + c.name + ": \"" + c.value + "\" (" + c.reason + ")"))
            << w.mem.ui.LastText();
        std::vector<uint8_t> expected = before;
        if (c.dec) {  // the row that imports
            const ST_EGUI_KEY* key = nullptr;
            for (const ST_EGUI_KEY& k : w.engine->keys.page)
                if (k.name == "Charge Over Temperature (H)") key = &k;
            ASSERT_NE(key, nullptr);
            expected[size_t(key->offset)] = 44;
        }
        EXPECT_EQ(w.engine->image, expected);
    }
}

TEST(EverymanEntry, ALongNameIsStoredCutAndNamed) {
    World w;
    w.Read();
    w.mem.dir.Write("edited.txt", WithValue(Exported(w), "Manufacturer Name", "ZBGIRKTAMBERXYZQWERT"));
    w.mem.ui.ClearRecord();
    ASSERT_TRUE(w.engine->ImportFrom(w.mem.dir.Path() + "/edited.txt")) << w.mem.ui.LastText();
    EXPECT_TRUE(
        w.mem.ui.Shown(" - Manufacturer Name: \"ZBGIRKTAMBERXYZQWERT\" (longer than 12 characters: stored as "
                       "\"ZBGIRKTAMBER\")"))
        << w.mem.ui.LastText();
    EXPECT_EQ(w.engine->pages[EGUI_PAGE_PACK_SPEC].Field(EGUI_ITEM_MAKER_NAME), "ZBGIRKTAMBER");
}

// The bytes the memory editor's window stores for a text typed into a Fixed parameter's cell, over the
// bytes of the image given.
std::vector<uint8_t> TypedInMemoryEditor(const std::vector<uint8_t>& fixed, const std::string& name,
                                         const std::string& text) {
    memtest::Editor e;
    e->OnAreaButton(DISP_VIEW_FIXED);
    const MEM_DOC_AREA& a = e->Area(DISP_VIEW_FIXED);
    std::copy_n(fixed.begin(), a.size, e->image.begin() + a.offset);
    e->readFlag[DISP_VIEW_FIXED] = 1;
    e->EmptyCheck(DISP_VIEW_FIXED);
    e->SaveToInternalStruct(DISP_VIEW_FIXED);
    e->RebuildGrids();
    memtest::ShowTabOf(*e, "Pack Specification");
    memtest::Type(*e, DISP_VIEW_FIXED, name, text);
    EXPECT_TRUE(e->StoreShownInput()) << text;
    return memtest::AreaBytes(*e, DISP_VIEW_FIXED);
}

// A name typed into the assistant goes to the gauge as the same bytes as the same text typed into the memory
// editor (one byte per character, its code), shows back as typed after a read, and what a string parameter
// cannot hold is refused by name under the page's box, as the memory editor refuses it.
TEST(EverymanEntry, NamesTakeTheMemoryEditorsBytesForTheSameText) {
    const struct {
        int item;
        const char* name;
        std::string text;
    } stored[] = {
        {EGUI_ITEM_MAKER_NAME, "Manufacturer Name", "Caf\xC3\xA9 \xC3\x96l"},  // "Café Öl": E9, D6
        {EGUI_ITEM_MAKER_NAME + 1, "Device Name",
         "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"
         "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"},     // 12 x "é"
        {EGUI_ITEM_CHEMISTRY, "Device Chemistry", "\xC2\xB5Li"},  // "µLi"
    };
    for (const auto& c : stored) {
        SCOPED_TRACE(c.name);
        World w;
        w.Read();
        CEguiPage& page = w.engine->pages[EGUI_PAGE_PACK_SPEC];
        std::string why;
        ASSERT_TRUE(page.Enter(c.item, c.text, &why)) << why;
        const std::vector<uint8_t> before = w.engine->image;
        ASSERT_TRUE(w.engine->GetParamFromChildDlg(&why)) << why;
        const std::vector<uint8_t> window = TypedInMemoryEditor(before, c.name, c.text);
        const int at = w.Offset(c.name);
        const std::vector<uint8_t> got(w.engine->image.begin() + at, w.engine->image.begin() + at + 12);
        EXPECT_EQ(std::vector<uint8_t>(got.begin(), got.begin() + (c.item == EGUI_ITEM_CHEMISTRY ? 4 : 12)),
                  std::vector<uint8_t>(window.begin() + at,
                                       window.begin() + at + (c.item == EGUI_ITEM_CHEMISTRY ? 4 : 12)));
        // Written and read again, the page shows the text.
        w.Write();
        auto again = std::make_unique<CEverymanEngine>();
        w.engine = std::move(again);
        w.Read();
        EXPECT_EQ(w.engine->pages[EGUI_PAGE_PACK_SPEC].Field(c.item), c.text);
    }

    const struct {
        int item;
        std::string text;
        const char* shown;
    } refused[] = {
        {EGUI_ITEM_MAKER_NAME + 1, "\xE6\x97\xA5\xE6\x9C\xAC",
         " - Device Name: \"\xE6\x97\xA5\xE6\x9C\xAC\" (a character the parameter cannot hold: "
         "\"\xE6\x97\xA5\" (U+65E5))"},
        {EGUI_ITEM_MAKER_NAME, "A\tB", " - Manufacturer Name: \"A\tB\" (a control character: U+0009)"},
        {EGUI_ITEM_CHEMISTRY, "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9",
         " - Device Chemistry: \"\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\" (longer than 4 characters)"},
    };
    World w;
    w.Read();
    CEguiPage& page = w.engine->pages[EGUI_PAGE_PACK_SPEC];
    for (const auto& c : refused) {
        SCOPED_TRACE(c.text);
        const std::string before = page.Field(c.item);
        std::string why;
        EXPECT_FALSE(page.Enter(c.item, c.text, &why));
        EXPECT_EQ(why.substr(0, why.find('\n')), kEguiOutOfRange);
        EXPECT_EQ(why.substr(why.find('\n') + 1), c.shown);
        EXPECT_EQ(page.Field(c.item), before);
    }
}

// A name the gauge holds in bytes above 0x7F shows as the memory editor shows it.
TEST(EverymanEntry, NamesShowTheGaugesBytesAsTheMemoryEditorDoes) {
    World w;
    std::vector<uint8_t> fixed = w.defaults;
    const uint8_t name[] = {'C', 'a', 'f', 0xE9, 0xFF};
    w.Read();
    const int at = w.Offset("Manufacturer Name");
    std::fill_n(fixed.begin() + at, 12, 0);
    std::copy(std::begin(name), std::end(name), fixed.begin() + at);
    w.mem.gauge->LoadFlash(w.start, fixed);
    w.Read();
    EXPECT_EQ(w.engine->pages[EGUI_PAGE_PACK_SPEC].Field(EGUI_ITEM_MAKER_NAME), "Caf\xC3\xA9\xC3\xBF");
    // Unchanged, it goes back as the same bytes.
    std::string why;
    ASSERT_TRUE(w.engine->GetParamFromChildDlg(&why)) << why;
    EXPECT_TRUE(std::equal(std::begin(name), std::end(name), w.engine->image.begin() + at));
}

}  // namespace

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

}  // namespace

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
    } cases[] = {
        {"Discharge Over Temperature (H)", "128", "out of range"},
        {"Discharge Over Temperature (H)", "255", "out of range"},
        {"Manufacture Date", "2030/1/45", "not a date"},
        {"Manufacture Date", "2024/13/45", "not a date"},
        {"Manufacture Date", "20x0/5/17", "not a date"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + "=" + c.value);
        World w;
        w.Read();
        w.mem.dir.Write("edited.txt", WithValue(Exported(w), c.name, c.value));
        const std::vector<uint8_t> before = w.engine->image;
        w.mem.ui.ClearRecord();
        ASSERT_TRUE(w.engine->ImportFrom(w.mem.dir.Path() + "/edited.txt")) << w.mem.ui.LastText();
        EXPECT_TRUE(w.mem.ui.Shown(std::string(" - ") + c.name + ": \"" + c.value + "\" (" + c.reason + ")"))
            << w.mem.ui.LastText();
        EXPECT_EQ(w.engine->image, before);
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

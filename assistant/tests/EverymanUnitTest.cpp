// The assistant's write of values read from one unit onto another of the same model: it looks at the unit on
// the port before it erases anything and asks, naming both; No writes nothing, Yes writes. An image that
// came whole from a file was read from no unit.
#include <gtest/gtest.h>

#include "assistant/tests/EverymanWorld.h"

namespace {

using egui_test::World;
using memtest::TwoUnits;

constexpr const char* kQuestion =
    "The Fixed data were read from the unit on COM1, not from the one on COM2:\n"
    "  read from:    COM1, GLX7-A, serial number 0x0A11, manufacture date 2023-05-06\n"
    "  on the port:  COM2, GLX7-A, serial number 0x0B22, manufacture date 2024-07-08\n"
    "Writing puts the data of the unit they were read from on the unit on COM2.\nDo you write them ?";

// Unit B on COM2 holds the defaults with another Charge Over Current 1.
struct Units {
    Units() : units(w.mem) {
        std::vector<uint8_t> b = w.defaults;
        const int co1 = w.Offset("Charge Over Current 1");
        b[size_t(co1)] = 0x88;
        b[size_t(co1 + 1)] = 0x13;
        units.b.LoadFlash(w.start, b);
    }
    World w;
    TwoUnits units;
};

TEST(EverymanUnit, AnotherUnitIsNamedBeforeAnythingIsErased) {
    Units u;
    u.w.Read();
    ASSERT_EQ(u.w.engine->lastExitCode, THREAD_EXIT_SUCCESS) << u.w.mem.ui.LastText();
    ASSERT_TRUE(u.w.engine->pages[EGUI_PAGE_CHG_CURR_PROT].Enter(0, "6500"));
    TwoUnits::SwitchTo("COM2");
    const std::vector<uint8_t> before = u.units.b.ReadFlash(u.w.start, u.w.size);
    u.units.b.ClearLog();
    u.w.mem.ui.Expect(platform::Answer::No, kQuestion, true);
    u.w.Write();
    EXPECT_EQ(u.units.b.ReadFlash(u.w.start, u.w.size), before);
    EXPECT_EQ(TwoUnits::FlashChanges(u.units.b), 0) << "nothing erased, nothing written";
    EXPECT_EQ(u.w.engine->lastExitCode, -1);
    EXPECT_FALSE(Serial.Leased());
    // Yes: unit B takes the values read from A, the edit among them.
    u.w.mem.ui.Expect(platform::Answer::Yes, kQuestion, true);
    u.w.Write();
    ASSERT_EQ(u.w.engine->lastExitCode, THREAD_EXIT_SUCCESS) << u.w.mem.ui.LastText();
    const std::vector<uint8_t> image(u.w.engine->image.begin(), u.w.engine->image.begin() + long(u.w.size));
    EXPECT_EQ(u.units.b.ReadFlash(u.w.start, u.w.size), image);
    EXPECT_EQ(MemValue(image.data() + u.w.Offset("Charge Over Current 1"), 2), 6500u);
}

TEST(EverymanUnit, TheUnitReadOnItsPortWritesWithoutAsking) {
    Units u;
    u.w.Read();
    u.w.Write();
    ASSERT_EQ(u.w.engine->lastExitCode, THREAD_EXIT_SUCCESS) << u.w.mem.ui.LastText();
    EXPECT_TRUE(u.w.mem.ui.Texts().empty());
}

// A file that gave every byte leaves nothing of the unit read; one that gives less keeps that unit's rest.
TEST(EverymanUnit, OnlyAnImageReadFromAUnitIsAskedFor) {
    Units u;
    const std::string txt = u.w.mem.dir.PathOf("pack.txt"), mot = u.w.mem.dir.PathOf("pack.mot");
    u.w.Read();
    ASSERT_TRUE(u.w.engine->ExportTo(txt, CEverymanEngine::Filter::Text));
    ASSERT_TRUE(u.w.engine->ExportTo(mot, CEverymanEngine::Filter::Mot));
    TwoUnits::SwitchTo("COM2");
    ASSERT_TRUE(u.w.engine->ImportFrom(txt)) << u.w.mem.ui.LastText();
    u.w.mem.ui.Expect(platform::Answer::No, kQuestion, true);
    u.w.Write();
    EXPECT_EQ(TwoUnits::FlashChanges(u.units.b), 0);
    ASSERT_TRUE(u.w.engine->ImportFrom(mot)) << u.w.mem.ui.LastText();
    u.w.Write();
    EXPECT_EQ(u.w.engine->lastExitCode, THREAD_EXIT_SUCCESS) << u.w.mem.ui.LastText();
    EXPECT_EQ(u.units.b.ReadFlash(u.w.start, u.w.size), u.w.defaults);
}

}  // namespace

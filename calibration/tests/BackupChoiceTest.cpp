// The choice among copies of Own data says what the copies are: one copy reads as one, the unit's label is
// named only where the Unit Serial Numbers tell the copies apart, and after None the form says that the
// unit's Own area still reads erased and in which files its copies wait. Pack A (COM1) reads erased; the
// copies are set-aside files of A's identity.
#include <gtest/gtest.h>

#include <ostream>

#include "calibration/Sample2Engine.h"
#include "calibration/tests/CalibWorld.h"

namespace {

using namespace calibtest;

// A set-aside copy of A's identity, taken on port, holding own.
std::string WriteAside(const CalibWorld& world, int n, const std::string& port,
                       const std::vector<uint8_t>& own) {
    const OWN_BACKUP_FILE copy{.pending = true,
                               .taken = 1600000000 + n,
                               .id = {.device = world.gauge->Config().DeviceName(),
                                      .serial = 0x0123,
                                      .date = uint16_t((2024 - 1980) << 9 | 3 << 5 | 15),
                                      .port = port},
                               .start = kOwnStart,
                               .data = own};
    const std::string name = "InitCalib_OwnBackup_aside_2020091" + std::to_string(n) + "_122640.bin";
    EXPECT_TRUE(ownfile::Write(world.dir.PathOf(name), copy));
    return name;
}

// A's Own data with another gain: a unit alike even in its Unit Serial Number.
std::vector<uint8_t> AlikeInSerial() {
    std::vector<uint8_t> own = UnitOwn();
    own[kSerialOffset + 2] ^= 0x11;
    return own;
}

struct CHOICE_CASE {
    const char* name;
    // The copies: A's own, and where given a second one (C's, or one alike in A's serial number).
    std::vector<std::vector<uint8_t>> copies;
    bool hint;  // the label is named
};

const CHOICE_CASE kChoiceCases[] = {
    // A single copy taken on a port that is gone: one row.
    {.name = "OneCopy", .copies = {UnitOwn()}, .hint = true},
    {.name = "SerialsDiffer", .copies = {UnitOwn(), UnitOwn(1)}, .hint = true},
    {.name = "SerialsAlike", .copies = {UnitOwn(), AlikeInSerial()}, .hint = false},
};

void PrintTo(const CHOICE_CASE& c, std::ostream* os) { *os << c.name; }

class CopiesChoice : public ::testing::TestWithParam<CHOICE_CASE> {};

TEST_P(CopiesChoice, TheChoiceSaysWhatTheCopiesAreAndNoneSaysWhereTheyWait) {
    const CHOICE_CASE& c = GetParam();
    CalibWorld world;
    world.gauge->LoadFlash(kOwnStart, kErased);
    const bool one = c.copies.size() == 1;
    std::vector<std::string> names;
    for (size_t i = 0; i < c.copies.size(); ++i)
        names.push_back(WriteAside(world, int(i), one ? "COM9" : kPortA, c.copies[i]));
    world.ui.ExpectChoice("");
    CSample2Engine e;
    e.OnInitialUpdate();
    // The choice, and the box after it.
    std::string choice, none;
    for (const platform::ScriptedUi::Box& box : world.ui.Boxes()) {
        if (box.choice)
            choice = box.text;
        else if (!choice.empty() && none.empty())
            none = box.text;
    }
    ASSERT_FALSE(choice.empty()) << world.ui.LastText();
    EXPECT_NE(choice.find(one ? "the copy below may be its own" : "each of the copies below may be its own"),
              std::string::npos)
        << choice;
    EXPECT_EQ(choice.find("each of") == std::string::npos, one) << choice;
    EXPECT_EQ(choice.find("every other copy") == std::string::npos, one) << choice;
    EXPECT_EQ(choice.find("(the unit's label shows its Unit Serial Number)") != std::string::npos, c.hint)
        << choice;
    // None: the unit's Own area still reads erased, and the copies wait in their files.
    EXPECT_NE(none.find("nothing is written, and the Own area of the gauge connected (" +
                        world.gauge->Config().DeviceName()),
              std::string::npos)
        << none;
    EXPECT_NE(none.find(") still reads erased (all 0xFF)."), std::string::npos) << none;
    for (const std::string& name : names) EXPECT_NE(none.find(name), std::string::npos) << none;
    EXPECT_EQ(world.Own(), kErased);
}

INSTANTIATE_TEST_SUITE_P(BackupUnits, CopiesChoice, ::testing::ValuesIn(kChoiceCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

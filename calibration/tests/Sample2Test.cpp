// The calibration form with Own-data backup, headless against the simulated gauge: Ready, Cal and Ref,
// Finish, and the fault runs that must never lose the Own data.
#include <gtest/gtest.h>

#include "calibration/Sample2Engine.h"
#include "calibration/tests/CalibWorld.h"
#include "link/BootProtocol.h"

namespace {

using namespace calibtest;
using Op = CSample2Engine::Op;

uint16_t WordAt(const std::vector<uint8_t>& own, int offset) {
    return uint16_t(own[size_t(offset)] | own[size_t(offset + 1)] << 8);
}

// What the form shows after Ready: the references of the backup.
TEST(Sample2, ReadyShowsBackupReferencesAndErasesOwn) {
    CalibWorld world;
    CSample2Engine e;
    e.OnInitialUpdate();
    EXPECT_EQ(e.Series(), 10);
    ASSERT_EQ(e.Run(Op::Ready), SAMPLE_EXIT_OK) << world.ui.LastText();
    EXPECT_EQ(world.gauge->OperationStatus() & 0xFF, 0x20);
    EXPECT_EQ(world.Own(), std::vector<uint8_t>(kOwnSize, 0xFF));
    EXPECT_EQ(e.State().slot[SLOT_LOW + 2].text, "2300");
    EXPECT_EQ(e.State().slot[SLOT_HIGH + 9].text, "4200");
    EXPECT_EQ(e.State().slot[SLOT_TOTAL_H].text, "42000");
    EXPECT_EQ(e.State().slot[SLOT_TEMPERATURE].text, "25.1");
    EXPECT_TRUE(e.State().finish);
    EXPECT_FALSE(e.State().ready);
    EXPECT_EQ(e.finished, 0);  // the close guard asks from here
    OWN_BACKUP_FILE file;
    ASSERT_EQ(ownfile::Read(world.dir.Path() + "/" + kOwnBackupFile, file), BackupFileRead::Ok);
    EXPECT_TRUE(file.pending);
    EXPECT_EQ(file.data, UnitOwn());
    EXPECT_EQ(file.start, kOwnStart);
    EXPECT_EQ(file.id.device, world.gauge->Config().DeviceName());
    EXPECT_EQ(file.id.serial, std::optional<uint16_t>(0x0123));
}

TEST(Sample2, CalibrationKeepsEverythingElseOfTheOwnData) {
    CalibWorld world;
    const std::vector<uint8_t> before = world.Own();
    CSample2Engine e;
    e.OnInitialUpdate();
    ASSERT_EQ(e.Run(Op::Ready), SAMPLE_EXIT_OK);
    e.State().slot[SLOT_LOW + 0].text = "2400";
    ASSERT_EQ(e.Run(Op::CalRef, SLOT_LOW + 0), 0);
    EXPECT_EQ(e.Status(), "Calibration Succeeded !");
    EXPECT_FALSE(e.State().slot[SLOT_LOW].enabled);
    ASSERT_EQ(e.Run(Op::CalRef, SLOT_ZERO), 0);
    e.State().slot[SLOT_TEMPERATURE].text = "25.06";
    ASSERT_EQ(e.Run(Op::CalRef, SLOT_TEMPERATURE), 0);
    ASSERT_EQ(e.Run(Op::Finish), SAMPLE_EXIT_OK) << world.ui.LastText();
    EXPECT_EQ(e.Status(), "Calibration Complete");
    EXPECT_EQ(e.finished, 1);

    std::vector<uint8_t> expected = before;
    auto word = [&](int offset, int v) {
        expected[size_t(offset)] = uint8_t(v);
        expected[size_t(offset + 1)] = uint8_t(v >> 8);
    };
    word(0, 0x4000);            // result of target 0
    word(2 * 14, 0x4000 + 14);  // 0 A
    word(2 * 16, 0x4000 + 16);
    word(0x60, 2400);
    word(0x60 + 2 * 16, 2980);
    EXPECT_EQ(world.Own(), expected);
    EXPECT_EQ(WordAt(world.Own(), kSerialOffset), 0x1234);
    EXPECT_NE(world.gauge->OperationStatus() & 0xFF, 0x20);
}

TEST(Sample2, BadReferenceSendsNothing) {
    CalibWorld world;
    CSample2Engine e;
    e.OnInitialUpdate();
    ASSERT_EQ(e.Run(Op::Ready), SAMPLE_EXIT_OK);
    const int executes = world.Calib().executes;
    for (const char* text : {"", "abc", "9999", "65535"}) {
        e.State().slot[SLOT_LOW + 1].text = text;
        e.Run(Op::CalRef, SLOT_LOW + 1);
        EXPECT_TRUE(e.State().slot[SLOT_LOW + 1].enabled) << text;
    }
    EXPECT_EQ(world.Calib().executes, executes);
    EXPECT_EQ(world.ui.Texts().size(), 4u);
}

// Ready fails after the erase (the gauge does not come up in calibration mode); Ready again reuses the kept
// backup instead of backing up the erased area; Finish restores the unit's data.
TEST(Sample2, RepeatedReadyReusesTheBackup) {
    CalibWorld world;
    const std::vector<uint8_t> before = world.Own();
    CSample2Engine e;
    e.OnInitialUpdate();
    world.Calib().modeOnBlank = false;
    EXPECT_EQ(e.Run(Op::Ready), SAMPLE_EXIT_NOT_CALIB_MODE);
    EXPECT_TRUE(world.ui.Shown("Failed to move Init Calib mode"));
    EXPECT_TRUE(world.ui.Shown("The Own data area is left erased"));
    EXPECT_TRUE(e.State().finish);
    EXPECT_EQ(e.finished, 0);
    world.Calib().modeOnBlank = true;
    world.ui.Expect(platform::Answer::Yes, "Do you use them again ?");
    ASSERT_EQ(e.Run(Op::Ready), SAMPLE_EXIT_OK) << world.ui.LastText();
    EXPECT_EQ(e.State().slot[SLOT_LOW].text, "2300");  // from the first backup, not the erased area
    ASSERT_EQ(e.Run(Op::Finish), SAMPLE_EXIT_OK) << world.ui.LastText();
    EXPECT_EQ(world.Own(), before);
}

// Finish fails: a page write (the gauge left in the boot firmware, the area partly written), or the mode
// check after the write (the gauge back in its normal firmware, where a target is redone). Finish again
// reads the area again: the new calibration values, the redone one included, and the unit's data survive.
TEST(Sample2, RepeatedFinishKeepsTheNewCalibration) {
    struct CASE {
        const char* name;
        sim::Fault (*fault)();
        int code;
        bool redo;
    };
    const CASE cases[] = {
        {.name = "page write",
         .fault =
             [] { return sim::Fault::FailCommand(boot::kCmdPageWrite, 2, LINK_ERR_NACK, sim::Mode::Boot); },
         .code = SAMPLE_EXIT_WRITE,
         .redo = false},
        {.name = "mode check",
         .fault =
             [] {
                 return sim::Fault::FailCommand(Serial.OperationStatusCmd, 1, LINK_ERR_NACK,
                                                sim::Mode::Normal);
             },
         .code = SAMPLE_EXIT_STATUS,
         .redo = true},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        CalibWorld world;
        CSample2Engine e;
        e.OnInitialUpdate();
        ASSERT_EQ(e.Run(Op::Ready), SAMPLE_EXIT_OK);
        e.State().slot[SLOT_HIGH + 4].text = "4000";
        ASSERT_EQ(e.Run(Op::CalRef, SLOT_HIGH + 4), 0);
        world.gauge->InjectFault(c.fault());
        EXPECT_EQ(e.Run(Op::Finish), c.code);
        EXPECT_EQ(world.ui.Shown("Own data area is left"), c.code == SAMPLE_EXIT_WRITE);
        EXPECT_EQ(e.finished, 0);
        EXPECT_TRUE(e.State().finish);
        if (c.redo) {
            e.State().slot[SLOT_HIGH + 2].text = "4100";
            ASSERT_EQ(e.Run(Op::CalRef, SLOT_HIGH + 2), 0);
            EXPECT_EQ(e.Status(), "Calibration Succeeded !");
        }
        ASSERT_EQ(e.Run(Op::Finish), SAMPLE_EXIT_OK) << world.ui.LastText();
        const std::vector<uint8_t> own = world.Own();
        EXPECT_EQ(WordAt(own, 2 * 36), 0x4000 + 36);
        EXPECT_EQ(WordAt(own, 0x60 + 2 * 36), 4000);
        EXPECT_EQ(WordAt(own, 0x60 + 2 * 34), c.redo ? 4100 : 4200);
        EXPECT_EQ(WordAt(own, 0x60 + 2 * 35), 4200);  // not redone: the backup's
        EXPECT_EQ(WordAt(own, kSerialOffset), 0x1234);
        EXPECT_EQ(e.finished, 1);
    }
}

TEST(Sample2, CalibAllLayoutAndChains) {
    std::string ini = kIni;
    ini.replace(ini.find("CALIB_ALL=0"), 11, "CALIB_ALL=1");
    CalibWorld world(ini);
    CSample2Engine e;
    e.OnInitialUpdate();
    EXPECT_TRUE(e.CalibAll());
    EXPECT_EQ(e.State().slot[SLOT_LOW].caption, "Each Cell (L)");
    EXPECT_EQ(e.State().slot[SLOT_LOW + 3].caption, "TotalCellVoltage (L)");
    EXPECT_FALSE(e.State().slot[SLOT_LOW + 1].visible);
    EXPECT_FALSE(e.State().slot[SLOT_TOTAL_L].visible);
    EXPECT_EQ(e.TargetsOf(SLOT_LOW + 3), (std::vector<int>{44, 10}));  // GLX7-N
    EXPECT_EQ(e.TargetsOf(SLOT_HIGH + 3), (std::vector<int>{45, 42, 43, 11}));
    EXPECT_EQ(e.TargetsOf(SLOT_LOW), (std::vector<int>{12}));
    EXPECT_EQ(Sample2ModelOf("GLX7-A").lowChain, (std::vector<int>{10}));
}

TEST(Sample2, GetAdListsTheModelsEntries) {
    CalibWorld world;
    CSample2Engine e;
    e.OnInitialUpdate();
    ASSERT_EQ(e.Run(Op::GetAd), 0);
    ASSERT_EQ(e.State().adLines.size(), 16u);
    EXPECT_EQ(e.State().adLines[0], "[Cell 1] 0x6A10");
    EXPECT_EQ(e.State().adLines[14].rfind("[Current] 0x", 0), 0u) << e.State().adLines[14];
    EXPECT_EQ(e.State().adLines[15], "Finish\n");
}

}  // namespace

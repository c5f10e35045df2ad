// Paths one step aside from the backup's usual ones: a "No" after reopening, a kill in Finish, a Finish
// that failed, a refused Ready, a file of another unit with the same name and serial number, a Ready that
// failed before Finish. Each must keep the unit's Own data and say only what is true.
#include <gtest/gtest.h>

#include <filesystem>

#include "calibration/EasyEngine.h"
#include "calibration/OwnBackupFile.h"
#include "calibration/Sample2Engine.h"
#include "calibration/tests/EasyWorld.h"
#include "link/BootProtocol.h"

namespace {

using namespace calibtest;
using platform::Answer;
using S2 = CSample2Engine::Op;

// Ready and two targets calibrated on the backup form.
void ReadyAndTwoTargets(CSample2Engine& e, const CalibWorld& world) {
    e.OnInitialUpdate();
    ASSERT_EQ(e.Run(S2::Ready), SAMPLE_EXIT_OK) << world.ui.LastText();
    e.State().slot[SLOT_LOW + 0].text = "2400";
    ASSERT_EQ(e.Run(S2::CalRef, SLOT_LOW + 0), 0);
    e.State().slot[SLOT_HIGH + 0].text = "4100";
    ASSERT_EQ(e.Run(S2::CalRef, SLOT_HIGH + 0), 0);
}

// A Finish whose page writes fail: the Own area is left erased in the boot firmware.
void FailedFinish(CSample2Engine& e, const CalibWorld& world) {
    world.gauge->InjectFault(
        sim::Fault::FailCommand(boot::kCmdPageWrite, -1, LINK_ERR_NACK, sim::Mode::Boot));
    ASSERT_EQ(e.Run(S2::Finish), SAMPLE_EXIT_WRITE);
    world.gauge->ClearFaults();
}

// "No" to the question of a reopened form sets the backup aside; the Own area now holds only the two new
// results and references, which must never become the backup. The aside file is named to the user.
TEST(BackupPaths, NoAfterReopeningNeverBacksUpTheCalibratedArea) {
    CalibWorld world;
    {
        CSample2Engine e;
        ReadyAndTwoTargets(e, world);
    }  // closed with OK
    const std::vector<uint8_t> calibrated = world.Own();
    world.ui.Expect(Answer::No, kFoundQuestion);
    CSample2Engine e;
    e.OnInitialUpdate();
    std::vector<std::string> aside = AsideFiles(world);
    ASSERT_EQ(aside.size(), 1u);
    aside[0] = std::filesystem::path(aside[0]).filename().string();
    EXPECT_TRUE(world.ui.Shown(aside[0]));
    // The set-aside file is what Ready offers for the unit: No leaves everything as it is.
    world.ui.Expect(Answer::No, aside[0]);
    EXPECT_EQ(e.Run(S2::Ready), -1);
    EXPECT_TRUE(world.ui.Shown("Ready erases nothing"));
    EXPECT_EQ(world.Own(), calibrated);
    EXPECT_FALSE(std::filesystem::exists(FilePath(world)));
    OWN_BACKUP_FILE f;
    ASSERT_EQ(ownfile::Read(world.dir.Path() + "/" + aside[0], f), BackupFileRead::Ok);
    EXPECT_EQ(f.data, UnitOwn());
    EXPECT_FALSE(e.State().finish);
    EXPECT_NE(e.Status(), "Calibration Complete");
}

// Killed right after Finish's erase: the run's calibrations are gone with the tool. Continuing with the
// kept backup writes the unit's data back, tells the engineer to redo the targets and never claims the
// calibration complete.
TEST(BackupPaths, FinishAfterAKillInFinishDoesNotClaimTheCalibration) {
    CalibWorld world(kIni, true);
    {
        CSample2Engine e;
        ReadyAndTwoTargets(e, world);
        FailedFinish(e, world);
    }  // killed: the gauge in the boot firmware, its Own area erased
    world.Restart();
    ASSERT_EQ(world.Own(), kErased);
    world.ui.ClearRecord();
    world.ui.Expect(Answer::Cancel, kFoundQuestion);
    CSample2Engine e;
    e.OnInitialUpdate();
    EXPECT_TRUE(world.ui.Shown(kRedoTargetsText));
    ASSERT_EQ(e.Run(S2::Finish), SAMPLE_EXIT_OK) << world.ui.LastText();
    EXPECT_EQ(world.Own(), UnitOwn());
    EXPECT_EQ(e.Status(), kNotCalibratedText);
    EXPECT_FALSE(world.ui.Shown("Calibration Complete"));
    EXPECT_TRUE(world.ui.Shown(kNotCalibratedText));
}

// A failed Finish enables only Finish and the calibration controls: Ready would erase again.
TEST(BackupPaths, AfterAFailedFinishReadyStaysDisabled) {
    CalibWorld world;
    CSample2Engine e;
    ReadyAndTwoTargets(e, world);
    FailedFinish(e, world);
    EXPECT_FALSE(e.State().ready);
    EXPECT_TRUE(e.State().finish);
    EXPECT_TRUE(e.State().slot[SLOT_HIGH + 1].enabled);
    ASSERT_EQ(e.Run(S2::Finish), SAMPLE_EXIT_OK) << world.ui.LastText();
    EXPECT_EQ(e.Status(), "Calibration Complete");
    EXPECT_TRUE(e.State().ready);
}

// A Ready refused before its erase leaves the gauge in its normal firmware: Check Mode reads the mode.
TEST(BackupPaths, ARefusedReadyLeavesTheGaugeInTheNormalFirmware) {
    CalibWorld world;
    world.gauge->LoadFlash(kOwnStart, kErased);
    CSample2Engine e;
    e.OnInitialUpdate();
    EXPECT_EQ(e.Run(S2::Ready), SAMPLE_EXIT_BLANK);
    EXPECT_EQ(world.gauge->GetMode(), sim::Mode::Normal);
    e.OnBtnCheckMode();
    EXPECT_EQ(e.State().mode, "Not calibration");
    EXPECT_EQ(world.Own(), kErased);
}

// A Ready refused where even the escape fails says where the gauge is.
TEST(BackupPaths, ARefusedReadyWhoseEscapeFailsSaysTheGaugeIsInTheBootFirmware) {
    CalibWorld world;
    world.gauge->LoadFlash(kOwnStart, kErased);
    CSample2Engine e;
    e.OnInitialUpdate();
    world.gauge->InjectFault(sim::Fault::FailCommand(boot::kCmdLeave, -1, LINK_ERR_NACK, sim::Mode::Boot));
    EXPECT_EQ(e.Run(S2::Ready), SAMPLE_EXIT_BLANK);
    world.gauge->ClearFaults();
    EXPECT_TRUE(world.ui.Shown("SMBus boot firmware"));
}

// Unit A's backup found on unit B, which has the same DeviceName and serial number but another
// manufacture date: never offered for writing back; the question names what identifies both.
TEST(BackupPaths, AnotherUnitWithTheSameNameAndSerialIsToldApart) {
    CalibWorld world;
    const std::string device = world.gauge->Config().DeviceName();
    OWN_BACKUP_FILE a{.pending = true,
                      .taken = 1700000000,
                      .id = {.device = device,
                             .serial = 0x0123,
                             .date = uint16_t((2023 - 1980) << 9 | 1 << 5 | 2),
                             .port = "COM1"},
                      .start = kOwnStart,
                      .data = std::vector<uint8_t>(kOwnSize, 0x5A)};
    ASSERT_TRUE(ownfile::Write(FilePath(world), a));
    CSample2Engine e;
    e.OnInitialUpdate();
    EXPECT_TRUE(world.ui.Shown("belongs to another gauge"));
    EXPECT_FALSE(world.ui.Shown(kFoundQuestion));
    EXPECT_TRUE(world.ui.Shown("manufacture date 2023-01-02"));
    EXPECT_TRUE(world.ui.Shown("manufacture date 2024-03-15"));
    EXPECT_FALSE(e.RestoreAsked());
    EXPECT_EQ(world.Own(), UnitOwn());

    // The same unit, its Own area erased, is offered, with what identifies it and the file.
    a.id.date = uint16_t((2024 - 1980) << 9 | 3 << 5 | 15);
    a.data = UnitOwn();
    world.gauge->LoadFlash(kOwnStart, kErased);
    ASSERT_TRUE(ownfile::Write(FilePath(world), a));
    world.ui.ClearRecord();
    world.ui.Expect(Answer::Yes, kFoundQuestion);
    CSample2Engine same;
    same.OnInitialUpdate();
    ASSERT_FALSE(world.ui.Texts().empty());
    const std::string question = world.ui.Texts().front();
    for (const char* part :
         {"serial number 0x0123", "manufacture date 2024-03-15", "taken 2023-11-14", "The gauge connected ("})
        EXPECT_NE(question.find(part), std::string::npos) << part << " in " << question;
    EXPECT_TRUE(same.RestoreAsked());
}

// A kept backup is checked against the gauge again before Ready erases: a pack changed in between is
// refused and keeps its Own data.
TEST(BackupPaths, AKeptBackupIsNotUsedOnAnotherPack) {
    CalibWorld world;
    CSample2Engine e;
    e.OnInitialUpdate();
    ASSERT_EQ(e.Run(S2::Ready), SAMPLE_EXIT_OK) << world.ui.LastText();
    // Another pack: its own Own data, the same name and serial number, another manufacture date.
    std::vector<uint8_t> other = UnitOwn();
    other[0x200] ^= 0x5A;
    world.gauge->LoadFlash(kOwnStart, other);
    world.gauge->SetWord(0x1B, uint16_t((2025 - 1980) << 9 | 6 << 5 | 1));
    // Not asked whether to use the backup again (No would drop it): refused, the backup kept.
    EXPECT_EQ(e.Run(S2::Ready), -1);
    EXPECT_TRUE(world.ui.Shown("is not the unit"));
    EXPECT_TRUE(BackupFileRestores(world, UnitOwn()));
    EXPECT_EQ(world.Own(), other);
}

// A Ready that failed after its erase, then Finish: the Own data come back, but nothing was calibrated.
TEST(BackupPaths, FinishAfterAFailedReadyDoesNotClaimTheCalibration) {
    CalibWorld world;
    world.Calib().modeOnBlank = false;
    CSample2Engine e;
    e.OnInitialUpdate();
    ASSERT_EQ(e.Run(S2::Ready), SAMPLE_EXIT_NOT_CALIB_MODE);
    world.Calib().modeOnBlank = true;
    ASSERT_TRUE(e.State().finish);
    ASSERT_EQ(e.Run(S2::Finish), SAMPLE_EXIT_OK) << world.ui.LastText();
    EXPECT_EQ(world.Own(), UnitOwn());
    EXPECT_EQ(e.Status(), kNotCalibratedText);
}

TEST(BackupPaths, EasyFinishAfterAFailedReadyDoesNotClaimTheCalibration) {
    CalibWorld world(kEasyIni);
    DefineEasy(world, true, "GLX7-L");
    const std::vector<uint8_t> unit = world.Own();
    world.Calib().modeOnBlank = false;
    CEasyEngine e(EasyFamily::FiveCell);
    e.OnInitialUpdate();
    world.gauge->InjectFault(sim::Fault::FailCommand(boot::kCmdLeave, -1, LINK_ERR_NACK, sim::Mode::Boot));
    ASSERT_NE(e.Run(CEasyEngine::Op::Ready), SAMPLE_EXIT_OK);
    world.gauge->ClearFaults();
    ASSERT_TRUE(e.State().finish);
    ASSERT_EQ(e.Run(CEasyEngine::Op::Finish), SAMPLE_EXIT_OK) << world.ui.LastText();
    EXPECT_EQ(world.Own(), unit);
    EXPECT_EQ(e.Status(), std::string("[Status]\n") + kNotCalibratedText);
}

// A backup file names its unit as the unit check does: its DeviceName's bytes shown each as the character of
// its code, so a name with a byte above 0x7F stays readable in the message.
TEST(BackupPaths, TheFileNamesItsUnitAsTheUnitCheckDoes) {
    OWN_BACKUP_ID id;
    id.device = "Caf\xE9\xFF";
    EXPECT_EQ(ownfile::Describe(id),
              "Caf\xC3\xA9\xC3\xBF, serial number not read, manufacture date not read");
}

}  // namespace

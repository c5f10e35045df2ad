// Which unit, which file: the backup goes back only onto the unit it was taken from, and its file says
// only what was done. The board holds pack A (COM1) and unit C (COM2), alike in DeviceName, serial number
// and manufacture date, with other Own data (Unit Serial Number, gain, references); a pack put on A's port
// in A's place is told apart by its Own area alone.
#include <gtest/gtest.h>

#include <filesystem>

#include "calibration/EasyEngine.h"
#include "calibration/Sample2Engine.h"
#include "calibration/SampleEngine.h"
#include "calibration/tests/EasyWorld.h"
#include "calibration/tests/SampleWorld.h"
#include "link/BootProtocol.h"
#include "platform/Files.h"

namespace {

using namespace calibtest;
using platform::Answer;
using S2 = CSample2Engine::Op;

// Whether the gauge took an erase or a page write since its log was cleared.
bool Written(const sim::CSimGauge& gauge) {
    for (const sim::LogEntry& e : gauge.Log())
        if (e.mode == sim::Mode::Boot &&
            (e.command == boot::kCmdEraseData || e.command == boot::kCmdPageWrite))
            return true;
    return false;
}

// How the other unit comes to face the tool: on another port chosen in Setting > Port, or put on A's port
// in A's place (the same port, so only its Own area tells it apart).
enum class Swap { OtherPort, SamePort };
const char* SwapName(Swap s) { return s == Swap::OtherPort ? "OtherPort" : "SamePort"; }

// Puts unit C before the tool; the gauge now facing it.
sim::CSimGauge& FaceUnitC(CalibWorld& world, Swap swap) {
    if (swap == Swap::OtherPort) {
        CalibWorld::SwitchPort(kPortC);
        return *world.GaugeOn(kPortC);
    }
    world.gauge->LoadFlash(kOwnStart, UnitOwn(1));
    return *world.gauge;
}

class UnitSwap : public ::testing::TestWithParam<Swap> {};

// Ready on A, then C faces the tool: Finish erases nothing on C, says nothing of a completed calibration,
// and keeps A's backup pending; back on A, Finish writes A's Own data back.
TEST_P(UnitSwap, FinishAfterAnotherUnitCameToThePortIsRefused) {
    CalibWorld world;
    world.AddUnits();
    CSample2Engine e;
    e.OnInitialUpdate();
    ASSERT_EQ(e.Run(S2::Ready), SAMPLE_EXIT_OK) << world.ui.LastText();
    sim::CSimGauge& c = FaceUnitC(world, GetParam());
    c.ClearLog();
    world.ui.ClearRecord();
    // On another port C's identity is A's: refused by its port before its Own area is read, the tool cannot
    // say it is not A.
    const bool samePort = GetParam() == Swap::SamePort;
    EXPECT_EQ(e.Run(S2::Finish), samePort ? SAMPLE_EXIT_OTHER_UNIT : SAMPLE_EXIT_OTHER_PORT);
    EXPECT_FALSE(Written(c));
    EXPECT_EQ(c.ReadFlash(kOwnStart, kOwnSize), UnitOwn(1));
    EXPECT_NE(e.Status(), "Calibration Complete");
    EXPECT_TRUE(world.ui.Shown(samePort ? "is not the unit" : "may not be the unit")) << world.ui.LastText();
    if (GetParam() == Swap::SamePort) {  // both sides named
        EXPECT_TRUE(world.ui.Shown("Serial Number 0x2345 (the backup's: Serial Number 0x1234)"))
            << world.ui.LastText();
    }
    EXPECT_TRUE(ReadFile(world).pending);
    EXPECT_EQ(ReadFile(world).data, UnitOwn());
    EXPECT_TRUE(e.State().finish);
    EXPECT_EQ(e.finished, 0);

    // A faces the tool again.
    if (GetParam() == Swap::OtherPort)
        CalibWorld::SwitchPort(kPortA);
    else
        world.gauge->LoadFlash(kOwnStart, kErased);
    ASSERT_EQ(e.Run(S2::Finish), SAMPLE_EXIT_OK) << world.ui.LastText();
    EXPECT_EQ(e.Status(), "Calibration Complete");
    EXPECT_EQ(world.Own(), UnitOwn());
    EXPECT_FALSE(ReadFile(world).pending);
}

// A kept backup's Ready erases only its own unit.
TEST_P(UnitSwap, ReadyWithAKeptBackupIsRefusedOnAnotherUnit) {
    CalibWorld world;
    world.AddUnits();
    CSample2Engine e;
    e.OnInitialUpdate();
    ASSERT_EQ(e.Run(S2::Ready), SAMPLE_EXIT_OK) << world.ui.LastText();
    world.Calib().modeOnBlank = false;  // the next Ready fails after its erase: the backup stays kept
    sim::CSimGauge& c = FaceUnitC(world, GetParam());
    c.ClearLog();
    EXPECT_EQ(e.Run(S2::Ready), -1);
    EXPECT_FALSE(world.ui.Shown("Do you use them again"));
    EXPECT_FALSE(Written(c));
    EXPECT_EQ(c.ReadFlash(kOwnStart, kOwnSize), UnitOwn(1));
    EXPECT_EQ(ReadFile(world).data, UnitOwn());
}

INSTANTIATE_TEST_SUITE_P(Swaps, UnitSwap, ::testing::Values(Swap::OtherPort, Swap::SamePort),
                         [](const auto& info) { return std::string(SwapName(info.param)); });

// Ready on C, the tool killed and started again on A, whose Own area is intact: C's backup is never offered
// for writing onto A, and the question says what A's Own area holds.
TEST_P(UnitSwap, AFoundBackupIsNeverOfferedOntoAnIntactUnit) {
    CalibWorld world;
    world.AddUnits();
    if (GetParam() == Swap::OtherPort) {
        CalibWorld::SwitchPort(kPortC);
    } else {  // C on A's port, then A put back there before the restart
        world.gauge->LoadFlash(kOwnStart, UnitOwn(1));
    }
    {
        CSample2Engine e;
        e.OnInitialUpdate();
        ASSERT_EQ(e.Run(S2::Ready), SAMPLE_EXIT_OK) << world.ui.LastText();
    }  // killed
    if (GetParam() == Swap::SamePort) world.gauge->LoadFlash(kOwnStart, UnitOwn());
    world.Restart();
    ASSERT_EQ(CalibWorld::Port(), kPortA);
    ASSERT_EQ(world.Own(), UnitOwn());
    world.ui.ClearRecord();
    CSample2Engine e;
    e.OnInitialUpdate();
    EXPECT_FALSE(world.ui.Shown(kFoundQuestion));
    EXPECT_TRUE(world.ui.Shown("The backup stays as it is and nothing is erased"));
    EXPECT_FALSE(e.RestoreAsked());
    if (GetParam() == Swap::SamePort) {
        EXPECT_TRUE(
            world.ui.Shown("holds another unit's Own data: Serial Number 0x1234 (the backup's: Serial "
                           "Number 0x2345); they differ in "))
            << world.ui.LastText();
    }
    EXPECT_EQ(world.Own(), UnitOwn());
    EXPECT_EQ(ReadFile(world).data, UnitOwn(1));  // C's backup stays for C
    EXPECT_TRUE(ReadFile(world).pending);
}

// Where the found backup is offered, the question says what the gauge's Own area holds now.
TEST(UnitFile, TheRestoreQuestionSaysWhatTheOwnAreaHolds) {
    CalibWorld world;
    {
        CSample2Engine e;
        e.OnInitialUpdate();
        ASSERT_EQ(e.Run(S2::Ready), SAMPLE_EXIT_OK) << world.ui.LastText();
        e.State().slot[SLOT_LOW].text = "2400";
        ASSERT_EQ(e.Run(S2::CalRef, SLOT_LOW), 0);
    }
    world.Restart();
    world.ui.ClearRecord();
    world.ui.Expect(Answer::Cancel, kFoundQuestion);
    CSample2Engine e;
    e.OnInitialUpdate();
    EXPECT_TRUE(
        world.ui.Shown("may be that unit: its Own area reads erased but for 2 calibration parameters "
                       "written since,"))
        << world.ui.Texts().front();
}

// Finish writes the Own data back while the folder takes no file: the calibration is complete, and a box
// says that the file could not be marked and what the next start does. The tool started again (the folder
// writable again) does not offer to undo that calibration: it marks the file.
TEST(UnitFile, AFinishWhoseFileCannotBeMarkedIsNeverUndone) {
    CalibWorld world;  // the gauges keep their sessions in memory: the folder takes no file
    std::vector<uint8_t> calibrated;
    {
        CSample2Engine e;
        e.OnInitialUpdate();
        ASSERT_EQ(e.Run(S2::Ready), SAMPLE_EXIT_OK) << world.ui.LastText();
        e.State().slot[SLOT_LOW].text = "2400";
        ASSERT_EQ(e.Run(S2::CalRef, SLOT_LOW), 0);
        world.ui.ClearRecord();
        {
            UnwritableFolder folder(world.dir.Path());
            ASSERT_EQ(e.Run(S2::Finish), SAMPLE_EXIT_OK) << world.ui.LastText();
        }
        EXPECT_EQ(e.Status(), "Calibration Complete");
        EXPECT_TRUE(world.ui.Shown(kFileNotMarkedText));
        calibrated = world.Own();
        EXPECT_EQ(OwnWord(calibrated, 0x60), 2400);
        EXPECT_TRUE(ReadFile(world).pending);
    }  // killed
    world.Restart();
    world.ui.ClearRecord();
    CSample2Engine e;
    e.OnInitialUpdate();
    EXPECT_FALSE(world.ui.Shown(kFoundQuestion));
    EXPECT_FALSE(e.RestoreAsked());
    EXPECT_TRUE(world.ui.Shown("with the calibration a Finish wrote: nothing is written back"));
    EXPECT_EQ(world.Own(), calibrated);
    EXPECT_FALSE(ReadFile(world).pending);
    EXPECT_TRUE(e.State().ready);
}

// The file went between Ready and Finish, and the folder takes no file: Finish still writes the Own data
// back, and the form closes only once they are on the gauge.
TEST(UnitFile, AFormHoldingTheOnlyCopyClosesOnlyAfterFinish) {
    CalibWorld world;
    CSample2Engine e;
    e.OnInitialUpdate();
    ASSERT_EQ(e.Run(S2::Ready), SAMPLE_EXIT_OK) << world.ui.LastText();
    std::filesystem::remove(FilePath(world));
    {
        UnwritableFolder folder(world.dir.Path());
        world.ui.ClearRecord();
        EXPECT_FALSE(e.MayClose());
        EXPECT_TRUE(world.ui.Shown(kCloseLosesBackupText));
        ASSERT_EQ(e.Run(S2::Finish), SAMPLE_EXIT_OK) << world.ui.LastText();
        EXPECT_EQ(world.Own(), UnitOwn());
        EXPECT_TRUE(e.MayClose());
    }
    // With the folder writable a form puts the file back before it closes.
    CSample2Engine again;
    again.OnInitialUpdate();
    ASSERT_EQ(again.Run(S2::Ready), SAMPLE_EXIT_OK) << world.ui.LastText();
    std::filesystem::remove(FilePath(world));
    EXPECT_TRUE(again.MayClose());
    EXPECT_TRUE(ReadFile(world).pending);
    EXPECT_EQ(ReadFile(world).data, UnitOwn());
}

// The backup file went bad while the form holds its backup: before the form writes the backup again (when it
// is to close, or at Finish) it sets the damaged file aside, since its bytes may be all that is left of some
// unit's Own data, and a box says so; the damaged file is never offered back.
enum class PutBack { Close, Finish };
class DamagedFile : public ::testing::TestWithParam<PutBack> {};

TEST_P(DamagedFile, ADamagedFileIsSetAsideBeforeTheBackupIsWrittenAgain) {
    CalibWorld world;
    CSample2Engine e;
    e.OnInitialUpdate();
    ASSERT_EQ(e.Run(S2::Ready), SAMPLE_EXIT_OK) << world.ui.LastText();
    std::string damaged = platform::ReadWholeFile(FilePath(world));
    damaged[100] = char(damaged[100] ^ 0x5A);
    ASSERT_EQ(platform::WriteWholeFile(FilePath(world), damaged), platform::FileWrite::Written);
    world.ui.ClearRecord();
    if (GetParam() == PutBack::Close) {
        EXPECT_TRUE(e.MayClose());
        EXPECT_TRUE(BackupFileRestores(world, UnitOwn()));
    } else {
        ASSERT_EQ(e.Run(S2::Finish), SAMPLE_EXIT_OK) << world.ui.LastText();
        EXPECT_EQ(world.Own(), UnitOwn());
    }
    const std::vector<std::string> aside = AsideFiles(world);
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(platform::ReadWholeFile(aside.front()), damaged);
    EXPECT_TRUE(
        world.ui.Shown(std::string(kOwnBackupFile) + ", which is damaged (checksum), was set aside as"))
        << world.ui.LastText();
}

INSTANTIATE_TEST_SUITE_P(UnitFile, DamagedFile, ::testing::Values(PutBack::Close, PutBack::Finish),
                         [](const auto& info) { return info.param == PutBack::Close ? "Close" : "Finish"; });

// "No" to the question about a kept backup sets its file aside: a file that went is written again first,
// so the backup is never dropped with nothing left of it.
TEST(UnitFile, TheKeptBackupIsInItsFileBeforeItsQuestion) {
    CalibWorld world;
    world.Calib().modeOnBlank = false;
    CSample2Engine e;
    e.OnInitialUpdate();
    ASSERT_EQ(e.Run(S2::Ready), SAMPLE_EXIT_NOT_CALIB_MODE);  // erased, the backup kept
    std::filesystem::remove(FilePath(world));
    world.ui.Expect(Answer::No, "Do you use them again");
    e.Run(S2::Ready);
    std::vector<std::string> aside;
    for (const auto& f : std::filesystem::directory_iterator(world.dir.Path()))
        if (f.path().filename().string().rfind("InitCalib_OwnBackup_aside_", 0) == 0)
            aside.push_back(f.path().string());
    ASSERT_EQ(aside.size(), 1u);
    OWN_BACKUP_FILE f;
    ASSERT_EQ(ownfile::Read(aside[0], f), BackupFileRead::Ok);
    EXPECT_EQ(f.data, UnitOwn());
}

// The steps that calibrate refuse a gauge on another port than the one their Ready prepared: the backup
// form's Cal and Ref, the easy forms' execute buttons and the step-by-step forms' Calib and Ref.
TEST(UnitPort, CalibrationStepsStayOnTheUnitReadyPrepared) {
    {
        SCOPED_TRACE("backup form");
        CalibWorld world;
        world.AddUnits();
        CSample2Engine e;
        e.OnInitialUpdate();
        ASSERT_EQ(e.Run(S2::Ready), SAMPLE_EXIT_OK) << world.ui.LastText();
        CalibWorld::SwitchPort(kPortC);
        e.State().slot[SLOT_LOW].text = "2400";
        EXPECT_EQ(e.Run(S2::CalRef, SLOT_LOW), -1);
        EXPECT_TRUE(world.ui.Shown("switch the port back to COM1"));
        EXPECT_EQ(world.OwnOn(kPortC), UnitOwn(1));
    }
    {
        SCOPED_TRACE("easy form");
        CalibWorld world(kEasyIni);
        world.AddUnits();
        DefineEasy(world, false, "GLX7-N", {.series = 10});
        CEasyEngine e(EasyFamily::TenCell);
        e.OnInitialUpdate();
        ASSERT_EQ(e.Run(CEasyEngine::Op::Ready), SAMPLE_EXIT_OK) << world.ui.LastText();
        CalibWorld::SwitchPort(kPortC);
        const int step = e.StepIndex("Temp1");
        e.State().step[size_t(step)].ref = "25";
        EXPECT_EQ(e.Run(CEasyEngine::Op::Execute, step), -1);
        EXPECT_TRUE(world.ui.Shown("switch the port back to COM1"));
        EXPECT_EQ(world.OwnOn(kPortC), UnitOwn(1));
    }
    {
        SCOPED_TRACE("step-by-step form");
        CalibWorld world;
        world.AddUnits();
        CSampleEngine e(TenCellFamily());
        e.OnInitialUpdate();
        ASSERT_EQ(e.Run(CSampleEngine::Op::Ready), SAMPLE_READY_CALIB) << world.ui.LastText();
        CalibWorld::SwitchPort(kPortC);
        EXPECT_EQ(e.Run(CSampleEngine::Op::Calib, TenCellFamily().controls.front().target), -1);
        EXPECT_TRUE(world.ui.Shown("Ready erased the data flash of the gauge on COM1"));
        EXPECT_EQ(world.OwnOn(kPortC), UnitOwn(1));
    }
}

}  // namespace

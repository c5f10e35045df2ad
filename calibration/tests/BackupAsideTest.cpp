// A backup never ends up where its unit cannot get it back: a question asked while another unit is
// connected sets nothing aside, a set-aside copy is offered again to its unit once that unit's Own area reads
// erased (before any other port's backup), a unit back under another port name is asked for instead of
// refused, and a backup another tool wrote back while it was asked about is not written again. The board
// holds pack A (COM1), unit C (COM2: A's DeviceName, serial number and manufacture date, other Own data) and
// unit B (COM3: another manufacture date).
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "calibration/Sample2Engine.h"
#include "calibration/tests/CalibWorld.h"
#include "tests/support/ChangingUi.h"

namespace {

using namespace calibtest;
using platform::Answer;
using S2 = CSample2Engine::Op;

// Whether a box said whose Own data wait: A's port and Unit Serial Number.
bool ToldWhose(const CalibWorld& world) {
    return world.ui.Shown("the unit on COM1 (Serial Number 0x1234; ") && world.ui.Shown("taken ");
}

// Ready on A, the tool killed and started again: the form keeps A's backup (Cancel); the port is set to
// another unit; Ready, and Ready again. Neither asks whether to drop A's backup: both are refused, and say
// whose backup waits and where it goes back. Back on A the question says whose data they are, and Finish
// writes A's Own data back.
class SetAsideOnAnotherUnit : public ::testing::TestWithParam<const char*> {};

TEST_P(SetAsideOnAnotherUnit, AKeptBackupIsNeverDroppedByAQuestionAskedOnAnotherUnit) {
    CalibWorld world;
    world.AddUnits();
    {
        CSample2Engine e;
        e.OnInitialUpdate();
        ASSERT_EQ(e.Run(S2::Ready), SAMPLE_EXIT_OK) << world.ui.LastText();
    }  // killed
    world.Restart();
    world.ui.Expect(Answer::Cancel, kFoundQuestion);
    CSample2Engine e;
    e.OnInitialUpdate();
    CalibWorld::SwitchPort(GetParam());
    const std::vector<uint8_t> other = world.OwnOn(GetParam());
    for (int press = 0; press < 2; ++press) {
        world.ui.ClearRecord();
        EXPECT_NE(e.Run(S2::Ready), SAMPLE_EXIT_OK);
        EXPECT_FALSE(world.ui.Shown("Do you use them again")) << press;
        EXPECT_TRUE(ToldWhose(world) || world.ui.Shown("backup: ")) << world.ui.LastText();
        EXPECT_TRUE(world.ui.Shown("It is written back on COM1") ||
                    world.ui.Shown("(on COM1: Setting > Port)"))
            << world.ui.LastText();
    }
    EXPECT_EQ(world.OwnOn(GetParam()), other);
    EXPECT_TRUE(AsideFiles(world).empty());
    EXPECT_TRUE(BackupFileRestores(world, UnitOwn()));

    CalibWorld::SwitchPort(kPortA);
    world.ui.ClearRecord();
    world.ui.Expect(Answer::Yes, "Do you use them again");
    ASSERT_EQ(e.Run(S2::Ready), SAMPLE_EXIT_OK) << world.ui.LastText();
    EXPECT_TRUE(ToldWhose(world));
    EXPECT_TRUE(world.ui.Shown("its Own area reads erased")) << world.ui.Texts().front();
    ASSERT_EQ(e.Run(S2::Finish), SAMPLE_EXIT_OK) << world.ui.LastText();
    EXPECT_EQ(world.Own(), UnitOwn());
}

INSTANTIATE_TEST_SUITE_P(BackupUnits, SetAsideOnAnotherUnit, ::testing::Values(kPortC, kPortB),
                         [](const auto& info) { return std::string(info.param); });

// Ready on A, killed; another unit's Own data on A's port, the tool started again: the found backup is not
// offered to be set aside, only told whose it is. A back, the tool started again: A gets its data back.
TEST(BackupUnits, SetAsideIsNotOfferedForAFoundBackupWhileAnotherUnitIsOnItsPort) {
    CalibWorld world;
    {
        CSample2Engine e;
        e.OnInitialUpdate();
        ASSERT_EQ(e.Run(S2::Ready), SAMPLE_EXIT_OK) << world.ui.LastText();
    }
    world.gauge->LoadFlash(kOwnStart, UnitOwn(1));
    world.Restart();
    world.ui.ClearRecord();
    {
        CSample2Engine e;
        e.OnInitialUpdate();
        EXPECT_TRUE(world.ui.Shown("was taken from another unit than the one connected"));
        EXPECT_TRUE(ToldWhose(world)) << world.ui.LastText();
        EXPECT_EQ(e.Run(S2::Ready), -1);
        EXPECT_EQ(world.Own(), UnitOwn(1));
    }
    EXPECT_TRUE(AsideFiles(world).empty());
    EXPECT_TRUE(BackupFileRestores(world, UnitOwn()));

    world.gauge->LoadFlash(kOwnStart, kErased);  // A back
    world.Restart();
    world.ui.Expect(Answer::Yes, kFoundQuestion);
    CSample2Engine e;
    e.OnInitialUpdate();
    ASSERT_TRUE(e.RestoreAsked());
    ASSERT_EQ(e.Run(S2::Restore), SAMPLE_EXIT_OK) << world.ui.LastText();
    EXPECT_EQ(world.Own(), UnitOwn());
}

// A's backup set aside (No to the question on finding it, asked on A): the next Ready on A, whose Own area
// reads erased, offers that file, named; No leaves everything as it was, Yes writes A's Own data back and
// marks the file written back, so it is never offered again. Of two set-aside files of A the newer one is
// offered.
TEST(BackupUnits, SetAsideCopyIsOfferedBackToItsUnitWhoseAreaReadsErased) {
    CalibWorld world;
    std::vector<uint8_t> older = UnitOwn();
    older[kSerialOffset + 2] ^= 0x11;  // A's gain as an older backup held it
    OWN_BACKUP_FILE old{.pending = true,
                        .taken = 1600000000,
                        .id = {.device = world.gauge->Config().DeviceName(),
                               .serial = 0x0123,
                               .date = uint16_t((2024 - 1980) << 9 | 3 << 5 | 15),
                               .port = kPortA},
                        .start = kOwnStart,
                        .data = older};
    ASSERT_TRUE(ownfile::Write(world.dir.Path() + "/InitCalib_OwnBackup_aside_20200913_122640.bin", old));
    {
        CSample2Engine e;
        e.OnInitialUpdate();
        ASSERT_EQ(e.Run(S2::Ready), SAMPLE_EXIT_OK) << world.ui.LastText();
    }
    world.Restart();
    world.ui.Expect(Answer::No, kFoundQuestion);
    CSample2Engine e;
    e.OnInitialUpdate();
    ASSERT_EQ(AsideFiles(world).size(), 2u);
    std::string newer;
    for (const std::string& path : AsideFiles(world))
        if (path.find("20200913") == std::string::npos) newer = path;
    const std::string name = std::filesystem::path(newer).filename().string();

    world.ui.ClearRecord();
    world.ui.Expect(Answer::No, name);
    EXPECT_EQ(e.Run(S2::Ready), -1);
    EXPECT_TRUE(ToldWhose(world)) << world.ui.LastText();
    EXPECT_TRUE(world.ui.Shown("reads erased"));
    EXPECT_EQ(world.Own(), kErased);
    EXPECT_EQ(AsideFiles(world).size(), 2u);

    world.ui.ClearRecord();
    world.ui.Expect(Answer::Yes, name);
    EXPECT_EQ(e.Run(S2::Ready), SAMPLE_EXIT_OK) << world.ui.LastText();
    EXPECT_EQ(e.Status(), kOwnRestoredText);
    EXPECT_EQ(world.Own(), UnitOwn());
    OWN_BACKUP_FILE f;
    ASSERT_EQ(ownfile::Read(newer, f), BackupFileRead::Ok);
    EXPECT_FALSE(f.pending);
    EXPECT_FALSE(ReadFile(world).pending);

    // A calibrated and erased again by hand: the older file, the one still pending, is what is offered.
    world.gauge->LoadFlash(kOwnStart, kErased);
    world.ui.ClearRecord();
    world.ui.Expect(Answer::Yes, "InitCalib_OwnBackup_aside_20200913_122640.bin");
    EXPECT_EQ(e.Run(S2::Ready), SAMPLE_EXIT_OK) << world.ui.LastText();
    EXPECT_EQ(world.Own(), older);
}

// Ready on A (COM1), killed; A comes back under the port name COM14. Its found backup is offered with both
// ports named: Yes writes it back and the file names COM14; No keeps the file as it was. A gauge there that
// holds another unit's Own data is still refused, and asked nothing.
enum class Back { Yes, No, OtherData };
class BackUnderAnotherPort : public ::testing::TestWithParam<Back> {};

TEST_P(BackUnderAnotherPort, AUnitBackUnderAnotherPortNameIsOfferedItsBackup) {
    CalibWorld world;
    {
        CSample2Engine e;
        e.OnInitialUpdate();
        ASSERT_EQ(e.Run(S2::Ready), SAMPLE_EXIT_OK) << world.ui.LastText();
    }
    world.RenamePort(kPortA, "COM14");
    if (GetParam() == Back::OtherData) world.gauge->LoadFlash(kOwnStart, UnitOwn(1));
    const std::vector<uint8_t> before = world.Own();
    const std::string file = platform::ReadWholeFile(FilePath(world));
    world.Restart();
    ASSERT_EQ(CalibWorld::Port(), "COM14");
    world.ui.ClearRecord();
    if (GetParam() != Back::OtherData)
        world.ui.Expect(GetParam() == Back::Yes ? Answer::Yes : Answer::No,
                        "back under another port name (COM1 before, COM14 now)");
    CSample2Engine e;
    e.OnInitialUpdate();
    if (GetParam() == Back::Yes) {
        EXPECT_TRUE(ToldWhose(world)) << world.ui.LastText();
        ASSERT_TRUE(e.RestoreAsked());
        ASSERT_EQ(e.Run(S2::Restore), SAMPLE_EXIT_OK) << world.ui.LastText();
        EXPECT_EQ(world.Own(), UnitOwn());
        EXPECT_FALSE(ReadFile(world).pending);
        EXPECT_EQ(ReadFile(world).id.port, "COM14");
        return;
    }
    EXPECT_FALSE(e.RestoreAsked());
    if (GetParam() == Back::No) world.ui.Expect(Answer::No, "(COM1 before, COM14 now)");
    if (GetParam() == Back::OtherData) EXPECT_TRUE(world.ui.Shown("is not that unit")) << world.ui.LastText();
    EXPECT_EQ(e.Run(S2::Ready), -1);
    EXPECT_EQ(world.Own(), before);
    EXPECT_EQ(platform::ReadWholeFile(FilePath(world)), file);
}

INSTANTIATE_TEST_SUITE_P(BackupUnits, BackUnderAnotherPort,
                         ::testing::Values(Back::Yes, Back::No, Back::OtherData), [](const auto& info) {
                             return info.param == Back::Yes  ? std::string("Yes")
                                    : info.param == Back::No ? std::string("No")
                                                             : std::string("OtherData");
                         });

// The form that holds the backup follows its unit to a new port name when the user says it is that unit:
// Finish writes A's Own data back there.
TEST(BackupUnits, FinishFollowsItsUnitToANewPortName) {
    CalibWorld world;
    CSample2Engine e;
    e.OnInitialUpdate();
    ASSERT_EQ(e.Run(S2::Ready), SAMPLE_EXIT_OK) << world.ui.LastText();
    world.RenamePort(kPortA, "COM14");
    world.ui.Expect(Answer::Yes, "(COM1 before, COM14 now)");
    ASSERT_EQ(e.Run(S2::Finish), SAMPLE_EXIT_OK) << world.ui.LastText();
    EXPECT_EQ(world.Own(), UnitOwn());
    EXPECT_FALSE(ReadFile(world).pending);
}

// The pending files of the folder (the backup file and the set-aside ones) that hold a unit's Own data.
std::vector<OWN_BACKUP_FILE> PendingWith(const CalibWorld& world, const std::vector<uint8_t>& own) {
    std::vector<std::string> paths = AsideFiles(world);
    paths.push_back(FilePath(world));
    std::vector<OWN_BACKUP_FILE> found;
    for (const std::string& path : paths)
        if (OWN_BACKUP_FILE f; ownfile::Read(path, f) == BackupFileRead::Ok && f.pending && f.data == own)
            found.push_back(f);
    return found;
}

// Ready on the unit the tool is on, and the tool killed.
void ReadyAndKill(CalibWorld& world) {
    CSample2Engine e;
    e.OnInitialUpdate();
    ASSERT_EQ(e.Run(S2::Ready), SAMPLE_EXIT_OK) << world.ui.LastText();
}

// Unit A (COM1): Ready, killed, started again, No: A's backup is set aside, pending for COM1. Unit C (COM2,
// A's identity): Ready, killed: the backup file waits for COM2. COM2 gone from the board (C answers as COM9),
// the tool started again on A, which reads erased: A's own set-aside copy is offered, and A is not asked
// about as C back under another port name. Yes writes A's Own data back and sets C's backup aside for C,
// which gets it once back on COM2; No changes nothing.
class OwnCopyFirst : public ::testing::TestWithParam<Answer> {};

TEST_P(OwnCopyFirst, TheUnitsOwnSetAsideCopyComesBeforeAnotherPortsBackup) {
    CalibWorld world;
    world.AddUnits();
    ReadyAndKill(world);
    world.Restart();
    world.ui.Expect(Answer::No, kFoundQuestion);
    {
        CSample2Engine opened;
        opened.OnInitialUpdate();
    }
    ASSERT_EQ(AsideFiles(world).size(), 1u);
    const std::string aside = AsideFiles(world).front();
    const std::string name = std::filesystem::path(aside).filename().string();
    CalibWorld::SwitchPort(kPortC);
    ReadyAndKill(world);
    world.RenamePort(kPortC, "COM9");
    world.Restart();
    ASSERT_EQ(CalibWorld::Port(), kPortA);

    world.ui.ClearRecord();
    world.ui.Expect(GetParam(), name);
    CSample2Engine e;
    e.OnInitialUpdate();
    EXPECT_FALSE(world.ui.Shown("back under another port name")) << world.ui.Texts().front();
    EXPECT_TRUE(ToldWhose(world)) << world.ui.LastText();
    if (GetParam() == Answer::No) {
        EXPECT_FALSE(e.RestoreAsked());
        world.ui.Expect(Answer::No, name);
        EXPECT_EQ(e.Run(S2::Ready), -1);
        EXPECT_EQ(world.Own(), kErased);
        EXPECT_EQ(world.OwnOn("COM9"), kErased);
        EXPECT_TRUE(BackupFileRestores(world, UnitOwn(1)));
        EXPECT_EQ(ReadFile(world).id.port, kPortC);
        EXPECT_EQ(PendingWith(world, UnitOwn()).size(), 1u);
        return;
    }
    ASSERT_TRUE(e.RestoreAsked());
    ASSERT_EQ(e.Run(S2::Restore), SAMPLE_EXIT_OK) << world.ui.LastText();
    EXPECT_EQ(world.Own(), UnitOwn());
    OWN_BACKUP_FILE a;
    ASSERT_EQ(ownfile::Read(aside, a), BackupFileRead::Ok);
    EXPECT_FALSE(a.pending);
    const std::vector<OWN_BACKUP_FILE> c = PendingWith(world, UnitOwn(1));
    ASSERT_EQ(c.size(), 1u);
    EXPECT_EQ(c.front().id.port, kPortC);

    // C back on COM2: its own backup is offered to it.
    world.RenamePort("COM9", kPortC);
    CalibWorld::SwitchPort(kPortC);
    world.ui.Expect(Answer::Yes, "set aside earlier");
    CSample2Engine onC;
    onC.OnInitialUpdate();
    ASSERT_TRUE(onC.RestoreAsked());
    ASSERT_EQ(onC.Run(S2::Restore), SAMPLE_EXIT_OK) << world.ui.LastText();
    EXPECT_EQ(world.OwnOn(kPortC), UnitOwn(1));
    EXPECT_EQ(world.Own(), UnitOwn());
}

INSTANTIATE_TEST_SUITE_P(BackupUnits, OwnCopyFirst, ::testing::Values(Answer::Yes, Answer::No),
                         [](const auto& info) { return std::string(platform::ToString(info.param)); });

// A's backup waits (found in its file at opening, or kept by the form) while C, A's identity on COM2 with
// COM1 still on the board, reads erased: the tool cannot tell C from A, and its boxes say C may not be A.
enum class Waits { Found, Kept };
class MayNotBeThatUnit : public ::testing::TestWithParam<Waits> {};

TEST_P(MayNotBeThatUnit, AUnitAlikeOnAnotherPortIsNotSaidToBeAnother) {
    CalibWorld world;
    world.AddUnits();
    world.GaugeOn(kPortC)->LoadFlash(kOwnStart, kErased);
    std::unique_ptr<CSample2Engine> e = std::make_unique<CSample2Engine>();
    e->OnInitialUpdate();
    ASSERT_EQ(e->Run(S2::Ready), SAMPLE_EXIT_OK) << world.ui.LastText();
    world.ui.ClearRecord();
    CalibWorld::SwitchPort(kPortC);
    if (GetParam() == Waits::Found) {
        e = std::make_unique<CSample2Engine>();
        e->OnInitialUpdate();
    }
    EXPECT_EQ(e->Run(S2::Ready), -1);
    EXPECT_TRUE(world.ui.Shown("may not be that unit")) << world.ui.LastText();
    EXPECT_FALSE(world.ui.Shown("is not that unit") || world.ui.Shown("is not the unit"))
        << world.ui.LastText();
    EXPECT_EQ(world.OwnOn(kPortC), kErased);
    EXPECT_TRUE(BackupFileRestores(world, UnitOwn()));
}

INSTANTIATE_TEST_SUITE_P(BackupUnits, MayNotBeThatUnit, ::testing::Values(Waits::Found, Waits::Kept),
                         [](const auto& info) { return info.param == Waits::Found ? "Found" : "Kept"; });

// Two tools started from one folder are asked about one backup of A's, and tool 1 writes it back while tool
// 2's question is still open; tool 2's Yes then writes nothing, and says that the backup changed. Aside and
// FoundMoved: twins, A (COM1, now COM14) and C (COM2, A's identity), both reading erased, the backup set
// aside or in the backup file for COM1, gone from the board, so both are asked about it; FoundUnit: both
// tools on A, the backup found in its file.
enum class Offer { Aside, FoundMoved, FoundUnit };
class AnsweredMeanwhile : public ::testing::TestWithParam<Offer> {};

TEST_P(AnsweredMeanwhile, ABackupAnotherToolWroteBackWhileItWasAskedAboutIsNotWrittenAgain) {
    CalibWorld world;
    world.AddUnits();
    ReadyAndKill(world);
    world.Restart();
    std::string question = kFoundQuestion;
    if (GetParam() == Offer::Aside) {
        world.ui.Expect(Answer::No, kFoundQuestion);
        CSample2Engine opened;
        opened.OnInitialUpdate();
        ASSERT_EQ(AsideFiles(world).size(), 1u);
        question = std::filesystem::path(AsideFiles(world).front()).filename().string();
    }
    std::string port1 = kPortA, port2 = kPortA;
    if (GetParam() != Offer::FoundUnit) {
        world.GaugeOn(kPortC)->LoadFlash(kOwnStart, kErased);
        world.RenamePort(kPortA, "COM14");
        port1 = "COM14";
        port2 = kPortC;
        if (GetParam() == Offer::FoundMoved) question = "back under another port name (COM1 before, ";
    }
    const std::vector<uint8_t> left = GetParam() == Offer::FoundUnit ? UnitOwn() : kErased;
    world.ui.Expect(Answer::Yes, question);  // tool 1's, asked while tool 2's is open
    world.ui.Expect(Answer::Yes, question);  // tool 2's
    std::unique_ptr<CSample2Engine> first;
    CSample2Engine second;
    {
        ChangingUi meanwhile(world.ui, question, [&] {
            CalibWorld::SwitchPort(port1);
            first = std::make_unique<CSample2Engine>();
            first->OnInitialUpdate();
            EXPECT_TRUE(first->RestoreAsked() && first->Run(S2::Restore) == SAMPLE_EXIT_OK)
                << world.ui.LastText();
            CalibWorld::SwitchPort(port2);
        });
        CalibWorld::SwitchPort(port2);
        world.ui.ClearRecord();
        second.OnInitialUpdate();
        ASSERT_TRUE(meanwhile.Changed());
    }
    EXPECT_EQ(world.OwnOn(port1), UnitOwn());
    EXPECT_FALSE(second.RestoreAsked());
    if (second.RestoreAsked()) second.Run(S2::Restore);  // what its Yes would write
    EXPECT_EQ(world.OwnOn(port2), left);
    EXPECT_TRUE(world.ui.Shown("changed since the question was asked")) << world.ui.LastText();
    // Only the identity tells C from A here: the offer says no more than the tool knows.
    if (GetParam() == Offer::Aside)
        EXPECT_TRUE(world.ui.Shown("may be that unit back under another port name (COM1 before, COM2 now)"));
    EXPECT_TRUE(PendingWith(world, UnitOwn()).empty());
    EXPECT_EQ(ReadFile(world).id.port, port1);
}

INSTANTIATE_TEST_SUITE_P(BackupUnits, AnsweredMeanwhile,
                         ::testing::Values(Offer::Aside, Offer::FoundMoved, Offer::FoundUnit),
                         [](const auto& info) {
                             return info.param == Offer::Aside        ? std::string("Aside")
                                    : info.param == Offer::FoundMoved ? std::string("FoundMoved")
                                                                      : std::string("FoundUnit");
                         });

}  // namespace

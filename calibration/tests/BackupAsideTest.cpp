// A backup never ends up where its unit cannot get it back: a question asked while another unit is
// connected sets nothing aside, a set-aside copy is offered again to its unit once that unit's Own area reads
// erased, every copy that may be a unit's is listed in one choice where the tool cannot tell whose it is (a
// unit back under another port name, twins alike in every identity), and a backup another tool wrote back
// while it was asked about is not written again. The board
// holds pack A (COM1), unit C (COM2: A's DeviceName, serial number and manufacture date, other Own data) and
// unit B (COM3: another manufacture date).
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "calibration/Sample2Engine.h"
#include "calibration/tests/CalibWorld.h"
#include "calibration/tests/TwinCopies.h"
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

// Two set-aside copies of A's (the newer one as Ready took it, an older one with another gain) wait while A's
// Own area reads erased: a form opened on A, and its Ready, list both in one choice, each with the Own words
// that tell them apart. None leaves everything as it was; taking the newer one writes A's Own data back and
// marks that file written back, so it is never offered again; the older one is then asked about alone.
TEST(BackupUnits, SetAsideCopyIsOfferedBackToItsUnitWhoseAreaReadsErased) {
    CalibWorld world;
    OWN_BACKUP_FILE copy{.pending = true,
                         .taken = 1600000000,
                         .id = {.device = world.gauge->Config().DeviceName(),
                                .serial = 0x0123,
                                .date = uint16_t((2024 - 1980) << 9 | 3 << 5 | 15),
                                .port = kPortA},
                         .start = kOwnStart,
                         .data = UnitOwn()};
    copy.data[kSerialOffset + 2] ^= 0x11;  // A's gain as an older backup held it
    const std::vector<uint8_t> older = copy.data;
    const std::string olderName = "InitCalib_OwnBackup_aside_20200913_122640.bin";
    const std::string newerName = "InitCalib_OwnBackup_aside_20201013_122640.bin";
    ASSERT_TRUE(ownfile::Write(world.dir.PathOf(olderName), copy));
    copy.data = UnitOwn();
    copy.taken += 30 * 86400;
    ASSERT_TRUE(ownfile::Write(world.dir.PathOf(newerName), copy));
    world.gauge->LoadFlash(kOwnStart, kErased);

    world.ui.ExpectChoice("", "each of the copies below may be its own");
    CSample2Engine e;
    e.OnInitialUpdate();
    world.ui.ClearRecord();
    world.ui.ExpectChoice("", newerName);
    EXPECT_EQ(e.Run(S2::Ready), -1);
    // The newest first, each with its port and the gain that tells them apart beside the serial number.
    const std::vector<std::string> rows = {
        "1. Copy: " + newerName +
            "; Taken on port: COM1; Taken: 2020-10-13 12:26:40 UTC; Own data: Serial Number "
            "0x1234; CC Gain 0x",
        "2. Copy: " + olderName +
            "; Taken on port: COM1; Taken: 2020-09-13 12:26:40 UTC; Own data: Serial Number "
            "0x1234; CC Gain 0x"};
    for (const std::string& row : rows) EXPECT_TRUE(world.ui.Shown(row)) << world.ui.LastText();
    EXPECT_TRUE(world.ui.Shown("reads erased"));
    EXPECT_EQ(world.Own(), kErased);
    EXPECT_EQ(AsideFiles(world).size(), 2u);

    world.ui.ClearRecord();
    world.ui.ExpectChoice(newerName);
    EXPECT_EQ(e.Run(S2::Ready), SAMPLE_EXIT_OK) << world.ui.LastText();
    EXPECT_EQ(e.Status(), kOwnRestoredText);
    EXPECT_EQ(world.Own(), UnitOwn());
    OWN_BACKUP_FILE f;
    ASSERT_EQ(ownfile::Read(world.dir.PathOf(newerName), f), BackupFileRead::Ok);
    EXPECT_FALSE(f.pending);
    EXPECT_FALSE(ReadFile(world).pending);
    ASSERT_EQ(ownfile::Read(world.dir.PathOf(olderName), f), BackupFileRead::Ok);
    EXPECT_TRUE(f.pending);

    // A calibrated and erased again by hand: the older file, the one still pending, is what is offered.
    world.gauge->LoadFlash(kOwnStart, kErased);
    world.ui.ClearRecord();
    world.ui.Expect(Answer::Yes, olderName);
    EXPECT_EQ(e.Run(S2::Ready), SAMPLE_EXIT_OK) << world.ui.LastText();
    EXPECT_EQ(world.Own(), older);
}

// Ready on A (COM1), killed; A comes back under the port name COM14. Its found backup is offered in a choice
// that names the port it was taken on: taking it writes it back and the file names COM14; None keeps the
// file as it was. A gauge there that holds another unit's Own data is still refused, and asked nothing.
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
    constexpr const char* kOffered = "Taken on port: COM1 (the gauge is on COM14 now)";
    if (GetParam() != Back::OtherData)
        world.ui.ExpectChoice(GetParam() == Back::Yes ? kOwnBackupFile : "", "the copy below may be its own");
    CSample2Engine e;
    e.OnInitialUpdate();
    if (GetParam() == Back::Yes) {
        EXPECT_TRUE(world.ui.Shown(kOffered)) << world.ui.LastText();
        EXPECT_TRUE(world.ui.Shown("Own data: Serial Number 0x1234")) << world.ui.LastText();
        ASSERT_TRUE(e.RestoreAsked());
        ASSERT_EQ(e.Run(S2::Restore), SAMPLE_EXIT_OK) << world.ui.LastText();
        EXPECT_EQ(world.Own(), UnitOwn());
        EXPECT_FALSE(ReadFile(world).pending);
        EXPECT_EQ(ReadFile(world).id.port, "COM14");
        return;
    }
    EXPECT_FALSE(e.RestoreAsked());
    if (GetParam() == Back::No) world.ui.ExpectChoice("", kOffered);
    if (GetParam() == Back::OtherData) {
        EXPECT_TRUE(world.ui.Shown("is not that unit")) << world.ui.LastText();
    }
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

// The form that holds the backup follows its unit to a new port name when the user takes the backup for it:
// Finish writes A's Own data back there.
TEST(BackupUnits, FinishFollowsItsUnitToANewPortName) {
    CalibWorld world;
    CSample2Engine e;
    e.OnInitialUpdate();
    ASSERT_EQ(e.Run(S2::Ready), SAMPLE_EXIT_OK) << world.ui.LastText();
    world.RenamePort(kPortA, "COM14");
    world.ui.ExpectChoice("the backup this form keeps", "the copy below may be its own");
    ASSERT_EQ(e.Run(S2::Finish), SAMPLE_EXIT_OK) << world.ui.LastText();
    EXPECT_TRUE(world.ui.Shown("Taken on port: COM1 (the gauge is on COM14 now)")) << world.ui.LastText();
    EXPECT_EQ(world.Own(), UnitOwn());
    EXPECT_FALSE(ReadFile(world).pending);
}

// Twins: pack A and unit C share every identity the gauge reports; only their Own data differ. Each leaves a
// copy that may be the other's, and the tool cannot tell which is whose:
//   OnePort: A on COM1: Ready, killed, started again, No (A's copy set aside for COM1); C put on COM1:
//     Ready, killed (the backup file waits for COM1 with C's data); A back on COM1, reading erased.
//   VanishedPorts: C on COM2: Ready, killed, No (C's copy set aside for COM2); A on COM1: Ready, killed (the
//     backup file waits for COM1); both adapters come back under other names (A on COM14, C on COM9), and
//     the tool opens on C.
// The form lists both copies in one choice, each with its port and Unit Serial Number. Taking the unit's
// own writes it back and marks it written back, sets the other unit's backup file aside for that unit
// (renamed, not deleted), and that unit gets its copy back in turn; None writes nothing and changes no file.
enum class Twins { OnePort, VanishedPorts };
struct SEVERAL {
    Twins twins;
    bool take;
};
class SeveralCopies : public ::testing::TestWithParam<SEVERAL> {};

TEST_P(SeveralCopies, EveryCopyThatMayBeTheUnitsIsListedAndOnlyTheOneTakenIsWritten) {
    const bool onePort = GetParam().twins == Twins::OnePort;
    CalibWorld world;
    world.AddUnits();
    // The first unit's Ready: A on COM1, or C on COM2; its copy set aside after the restart.
    const std::string aside = ReadyKilledSetAside(world, onePort ? kPortA : kPortC);
    ASSERT_FALSE(aside.empty());
    const std::string asideName = std::filesystem::path(aside).filename().string();
    // The second unit's Ready: C put on COM1, or A on COM1.
    CalibWorld::SwitchPort(kPortA);
    if (onePort) world.gauge->LoadFlash(kOwnStart, UnitOwn(1));
    ReadyAndKill(world);
    std::string port = kPortA, otherPort = kPortA;  // the unit the tool faces, and the other one
    const std::vector<uint8_t> unit = onePort ? UnitOwn(0) : UnitOwn(1),
                               other = onePort ? UnitOwn(1) : UnitOwn(0);
    if (onePort) {
        world.gauge->LoadFlash(kOwnStart, kErased);  // A back on COM1
    } else {
        world.RenamePort(kPortA, "COM14");
        world.RenamePort(kPortC, "COM9");
        port = "COM9";
        otherPort = "COM14";
    }
    world.Restart();
    CalibWorld::SwitchPort(port);
    const std::string file = platform::ReadWholeFile(FilePath(world)),
                      asideBytes = platform::ReadWholeFile(aside);

    world.ui.ClearRecord();
    const std::string own = onePort ? "Serial Number 0x1234" : "Serial Number 0x2345";
    world.ui.ExpectChoice(GetParam().take ? own : "", "each of the copies below may be its own");
    std::unique_ptr<CSample2Engine> e = std::make_unique<CSample2Engine>();
    e->OnInitialUpdate();
    const std::string found = std::string("Copy: ") + kOwnBackupFile + "; Taken on port: " +
                              (onePort ? "COM1; " : "COM1 (the gauge is on COM9 now); ");
    const std::string set = "Copy: " + asideName +
                            "; Taken on port: " + (onePort ? "COM1; " : "COM2 (the gauge is on COM9 now); ");
    EXPECT_TRUE(world.ui.Shown(found)) << world.ui.LastText();
    EXPECT_TRUE(world.ui.Shown(set)) << world.ui.LastText();
    EXPECT_TRUE(world.ui.Shown("Own data: Serial Number 0x1234")) << world.ui.LastText();
    EXPECT_TRUE(world.ui.Shown("Own data: Serial Number 0x2345")) << world.ui.LastText();
    if (!GetParam().take) {
        EXPECT_FALSE(e->RestoreAsked());
        world.ui.ExpectChoice("", asideName);
        EXPECT_EQ(e->Run(S2::Ready), -1);
        EXPECT_EQ(world.OwnOn(port), kErased);
        EXPECT_EQ(platform::ReadWholeFile(FilePath(world)), file);
        EXPECT_EQ(platform::ReadWholeFile(aside), asideBytes);
        EXPECT_EQ(AsideFiles(world).size(), 1u);
        return;
    }
    ASSERT_TRUE(e->RestoreAsked());
    ASSERT_EQ(e->Run(S2::Restore), SAMPLE_EXIT_OK) << world.ui.LastText();
    EXPECT_EQ(world.OwnOn(port), unit);
    OWN_BACKUP_FILE f;
    ASSERT_EQ(ownfile::Read(aside, f), BackupFileRead::Ok);
    EXPECT_FALSE(f.pending);
    const std::vector<OWN_BACKUP_FILE> waiting = PendingWith(world, other);
    ASSERT_EQ(waiting.size(), 1u);  // the other unit's backup, set aside for it
    EXPECT_EQ(waiting.front().id.port, kPortA);

    // The other unit before the tool: its own copy is offered to it.
    e.reset();
    if (onePort) world.gauge->LoadFlash(kOwnStart, kErased);  // C back on COM1
    CalibWorld::SwitchPort(otherPort);
    if (onePort)
        world.ui.Expect(Answer::Yes, "set aside earlier");
    else
        world.ui.ExpectChoice("Serial Number 0x1234", "the copy below may be its own");
    CSample2Engine onOther;
    onOther.OnInitialUpdate();
    ASSERT_TRUE(onOther.RestoreAsked());
    ASSERT_EQ(onOther.Run(S2::Restore), SAMPLE_EXIT_OK) << world.ui.LastText();
    EXPECT_EQ(world.OwnOn(otherPort), other);
    EXPECT_EQ(world.OwnOn(port), onePort ? other : unit);  // one gauge on COM1: the other unit now
    EXPECT_TRUE(PendingWith(world, other).empty());
    EXPECT_TRUE(PendingWith(world, unit).empty());
}

INSTANTIATE_TEST_SUITE_P(BackupUnits, SeveralCopies,
                         ::testing::Values(SEVERAL{.twins = Twins::OnePort, .take = true},
                                           SEVERAL{.twins = Twins::OnePort, .take = false},
                                           SEVERAL{.twins = Twins::VanishedPorts, .take = true},
                                           SEVERAL{.twins = Twins::VanishedPorts, .take = false}),
                         [](const auto& info) {
                             return std::string(info.param.twins == Twins::OnePort ? "OnePort"
                                                                                   : "VanishedPorts") +
                                    (info.param.take ? "_Take" : "_None");
                         });

// A form keeps one twin's backup while the other twin, reading erased, has a copy of its own waiting; the
// form never writes the kept backup there unasked: Finish (and Ready) list both in one choice.
//   OnePort: A's copy set aside for COM1; C put on COM1 in A's place: Ready (the form keeps C's backup);
//     A back on COM1. Finish: A's copy taken (C's backup goes aside for C); Ready: None, nothing written.
//   Moved: C's copy set aside for COM2; A on COM1: Ready (the form keeps A's backup); COM1 goes (A answers as
//     COM14) and the port is switched to C. Finish: C's copy taken; A gets its backup back on COM14.
enum class KeptTwin { OnePortFinish, OnePortReadyNone, MovedFinish };
const char* KeptTwinName(KeptTwin k) {
    return k == KeptTwin::OnePortFinish ? "OnePortFinish"
           : k == KeptTwin::MovedFinish ? "MovedFinish"
                                        : "OnePortReadyNone";
}
class SeveralCopiesKept : public ::testing::TestWithParam<KeptTwin> {};

TEST_P(SeveralCopiesKept, AKeptBackupIsWrittenOnlyWhereTheUserTakesItAmongTheUnitsCopies) {
    const bool onePort = GetParam() != KeptTwin::MovedFinish;
    CalibWorld world;
    world.AddUnits();
    const std::string aside = ReadyKilledSetAside(world, onePort ? kPortA : kPortC);
    ASSERT_FALSE(aside.empty());
    CalibWorld::SwitchPort(kPortA);
    if (onePort) world.gauge->LoadFlash(kOwnStart, UnitOwn(1));  // C on COM1
    CSample2Engine e;
    e.OnInitialUpdate();
    ASSERT_EQ(e.Run(S2::Ready), SAMPLE_EXIT_OK) << world.ui.LastText();
    const std::vector<uint8_t> kept = onePort ? UnitOwn(1) : UnitOwn(0),
                               unit = onePort ? UnitOwn(0) : UnitOwn(1);
    std::string port = kPortA;
    if (onePort) {
        world.gauge->LoadFlash(kOwnStart, kErased);  // A back on COM1
    } else {
        world.RenamePort(kPortA, "COM14");
        port = kPortC;
        CalibWorld::SwitchPort(port);
    }
    world.ui.ClearRecord();
    const bool take = GetParam() != KeptTwin::OnePortReadyNone;
    world.ui.ExpectChoice(take ? ownunit::SerialText(unit, ownunit::Params()) : "",
                          "each of the copies below");
    const int code = e.Run(GetParam() == KeptTwin::OnePortReadyNone ? S2::Ready : S2::Finish);
    EXPECT_TRUE(
        world.ui.Shown(std::string("Copy: the backup this form keeps (") + kOwnBackupFile +
                       "); Taken on port: " + (onePort ? "COM1; " : "COM1 (the gauge is on COM2 now); ")))
        << world.ui.LastText();
    EXPECT_TRUE(world.ui.Shown("Copy: " + std::filesystem::path(aside).filename().string()))
        << world.ui.LastText();
    if (!take) {
        EXPECT_EQ(code, -1);
        EXPECT_EQ(world.OwnOn(port), kErased);
        EXPECT_TRUE(BackupFileRestores(world, kept));
        EXPECT_TRUE(e.Backup().BackupKept());
        EXPECT_EQ(AsideFiles(world).size(), 1u);
        return;
    }
    ASSERT_EQ(code, SAMPLE_EXIT_OK) << world.ui.LastText();
    EXPECT_EQ(e.Status(), kOwnRestoredText);
    EXPECT_EQ(world.OwnOn(port), unit);
    OWN_BACKUP_FILE f;
    ASSERT_EQ(ownfile::Read(aside, f), BackupFileRead::Ok);
    EXPECT_FALSE(f.pending);
    const std::vector<OWN_BACKUP_FILE> waiting = PendingWith(world, kept);
    ASSERT_EQ(waiting.size(), 1u);  // the kept backup, set aside for its unit
    if (onePort) return;
    // A on COM14 gets it back.
    CalibWorld::SwitchPort("COM14");
    world.ui.ExpectChoice("Serial Number 0x1234", "the copy below may be its own");
    CSample2Engine onA;
    onA.OnInitialUpdate();
    ASSERT_TRUE(onA.RestoreAsked());
    ASSERT_EQ(onA.Run(S2::Restore), SAMPLE_EXIT_OK) << world.ui.LastText();
    EXPECT_EQ(world.OwnOn("COM14"), UnitOwn());
    EXPECT_EQ(world.OwnOn(kPortC), UnitOwn(1));
}

INSTANTIATE_TEST_SUITE_P(BackupUnits, SeveralCopiesKept,
                         ::testing::Values(KeptTwin::OnePortFinish, KeptTwin::OnePortReadyNone,
                                           KeptTwin::MovedFinish),
                         [](const auto& info) { return std::string(KeptTwinName(info.param)); });

// A's backup waits (found in its file at opening, or kept by the form) while C, A's identity on COM2 with
// COM1 still on the board, reads erased: the tool cannot tell C from A, and offers A's copy as one that may
// be C's, its port named; it never says C is not A. None writes nothing.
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
    constexpr const char* kOffered = "Taken on port: COM1 (the gauge is on COM2 now)";
    if (GetParam() == Waits::Found) {
        world.ui.ExpectChoice("", kOffered);
        e = std::make_unique<CSample2Engine>();
        e->OnInitialUpdate();
    }
    world.ui.ExpectChoice("", kOffered);
    EXPECT_EQ(e->Run(S2::Ready), -1);
    EXPECT_TRUE(world.ui.Shown("the copy below may be its own")) << world.ui.LastText();
    EXPECT_TRUE(world.ui.Shown(kOffered)) << world.ui.LastText();
    EXPECT_FALSE(world.ui.Shown("is not that unit") || world.ui.Shown("is not the unit"))
        << world.ui.LastText();
    EXPECT_EQ(world.OwnOn(kPortC), kErased);
    EXPECT_TRUE(BackupFileRestores(world, UnitOwn()));
}

INSTANTIATE_TEST_SUITE_P(BackupUnits, MayNotBeThatUnit, ::testing::Values(Waits::Found, Waits::Kept),
                         [](const auto& info) { return info.param == Waits::Found ? "Found" : "Kept"; });

// Two tools started from one folder are asked about one backup of A's, and tool 1 writes it back while tool
// 2's question is still open; tool 2's taking it then writes nothing, and says that the backup changed. Aside
// and FoundMoved: twins, A (COM1, now COM14) and C (COM2, A's identity), both reading erased, the backup set
// aside or in the backup file for COM1, gone from the board, so both are asked about it; FoundUnit: both
// tools on A, the backup found in its file.
// FoundUnitNo: tool 2 answers No (set the file aside), which sets nothing aside: the file is no longer the
// one its question named.
enum class Offer { Aside, FoundMoved, FoundUnit, FoundUnitNo };
const char* OfferName(Offer o) {
    return o == Offer::Aside        ? "Aside"
           : o == Offer::FoundMoved ? "FoundMoved"
           : o == Offer::FoundUnit  ? "FoundUnit"
                                    : "FoundUnitNo";
}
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
    const bool onA = GetParam() == Offer::FoundUnit || GetParam() == Offer::FoundUnitNo;
    std::string port1 = kPortA, port2 = kPortA;
    if (!onA) {
        world.GaugeOn(kPortC)->LoadFlash(kOwnStart, kErased);
        world.RenamePort(kPortA, "COM14");
        port1 = "COM14";
        port2 = kPortC;
        if (GetParam() == Offer::FoundMoved) question = kOwnBackupFile;
    }
    const std::vector<uint8_t> left = onA ? UnitOwn() : kErased;
    // Each tool takes the copy; on twins that is a choice of one, the port it was taken on named.
    for (int tool = 0; tool < 2; ++tool) {  // tool 1's, asked while tool 2's is open; tool 2's
        if (onA)
            world.ui.Expect(GetParam() == Offer::FoundUnitNo && tool == 1 ? Answer::No : Answer::Yes,
                            question);
        else
            world.ui.ExpectChoice(question);
    }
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
    if (GetParam() == Offer::FoundUnitNo) {
        EXPECT_TRUE(world.ui.Shown("is not set aside: it changed since it was looked at"))
            << world.ui.LastText();
        EXPECT_TRUE(AsideFiles(world).empty());
        EXPECT_FALSE(ReadFile(world).pending);
    } else {
        EXPECT_TRUE(world.ui.Shown("changed since the question was asked")) << world.ui.LastText();
    }
    // Only the identity tells C from A here: the offer says no more than the tool knows.
    if (!onA) {
        EXPECT_TRUE(world.ui.Shown("the copy below may be its own")) << world.ui.LastText();
        EXPECT_TRUE(world.ui.Shown("Taken on port: COM1 (the gauge is on COM2 now)")) << world.ui.LastText();
    }
    EXPECT_TRUE(PendingWith(world, UnitOwn()).empty());
    EXPECT_EQ(ReadFile(world).id.port, port1);
}

INSTANTIATE_TEST_SUITE_P(BackupUnits, AnsweredMeanwhile,
                         ::testing::Values(Offer::Aside, Offer::FoundMoved, Offer::FoundUnit,
                                           Offer::FoundUnitNo),
                         [](const auto& info) { return std::string(OfferName(info.param)); });

}  // namespace

// The calibration backup survives the tool: after Ready the tool is killed (the process objects dropped
// without Finish, the gauge brought back from its state file), and the form opened in the restarted tool
// finds the backup file and gets the unit's Own data back. A file that is damaged or another gauge's is
// never used nor overwritten; an erased area is never backed up; backup reads use PEC where the board has
// it.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "calibration/EasyEngine.h"
#include "calibration/Sample2Engine.h"
#include "calibration/tests/EasyWorld.h"
#include "link/BootProtocol.h"
#include "platform/TempFolder.h"

namespace {

using namespace calibtest;
using platform::Answer;

std::vector<uint8_t> ReadBytes(const std::string& path) {
    const std::string text = platform::ReadWholeFile(path);
    return {text.begin(), text.end()};
}

// The three answers to the question a restarted form asks.
enum class Choice { Restore, Keep, SetAside };
Answer AnswerOf(Choice c) {
    return c == Choice::Restore ? Answer::Yes : c == Choice::SetAside ? Answer::No : Answer::Cancel;
}

// ---- the form with Own-data backup ----

using S2 = CSample2Engine::Op;

class Sample2Restart : public ::testing::TestWithParam<Choice> {};

TEST_P(Sample2Restart, KilledAfterReadyTheRestartedFormGetsTheOwnDataBack) {
    CalibWorld world(kIni, true);
    {
        CSample2Engine e;
        e.OnInitialUpdate();
        ASSERT_EQ(e.Run(S2::Ready), SAMPLE_EXIT_OK) << world.ui.LastText();
    }  // killed: no Finish
    world.Restart();
    ASSERT_EQ(world.Own(), kErased);
    world.ui.ClearRecord();
    world.ui.Expect(AnswerOf(GetParam()), kFoundQuestion);
    CSample2Engine e;
    e.OnInitialUpdate();
    EXPECT_TRUE(world.ui.Shown(world.gauge->Config().DeviceName() + ", serial number 0x0123"));
    switch (GetParam()) {
        case Choice::Restore:
            ASSERT_TRUE(e.RestoreAsked());
            EXPECT_EQ(e.finished, 0);
            ASSERT_EQ(e.Run(S2::Restore), SAMPLE_EXIT_OK) << world.ui.LastText();
            EXPECT_EQ(e.Status(), kOwnRestoredText);
            break;
        case Choice::Keep:
            EXPECT_EQ(e.finished, 0);
            EXPECT_TRUE(e.State().finish);
            // Ready goes on with the kept backup (no question), never with the erased area.
            ASSERT_EQ(e.Run(S2::Ready), SAMPLE_EXIT_OK) << world.ui.LastText();
            EXPECT_EQ(e.State().slot[SLOT_LOW + 2].text, "2300");
            EXPECT_EQ(ReadFile(world).data, UnitOwn());
            ASSERT_EQ(e.Run(S2::Finish), SAMPLE_EXIT_OK) << world.ui.LastText();
            break;
        case Choice::SetAside: {
            // The erased area is never taken as the unit's data; the set-aside file still holds them, and
            // Ready offers it (No: nothing changes).
            world.ui.Expect(Answer::No, "set aside earlier");
            EXPECT_EQ(e.Run(S2::Ready), -1);
            EXPECT_EQ(world.Own(), kErased);
            EXPECT_FALSE(std::filesystem::exists(FilePath(world)));
            const std::vector<std::string> aside = AsideFiles(world);
            ASSERT_EQ(aside.size(), 1u);
            OWN_BACKUP_FILE f;
            ASSERT_EQ(ownfile::Read(aside[0], f), BackupFileRead::Ok);
            EXPECT_EQ(f.data, UnitOwn());
            return;
        }
    }
    EXPECT_EQ(world.Own(), UnitOwn());
    EXPECT_EQ(e.finished, 1);
    EXPECT_FALSE(ReadFile(world).pending);
    // The next unit's Ready may take the file again: it holds the data Ready read, not 0xFF.
    world.ui.ClearRecord();
    ASSERT_EQ(e.Run(S2::Ready), SAMPLE_EXIT_OK) << world.ui.LastText();
    EXPECT_FALSE(world.ui.Shown(kFoundQuestion));
    EXPECT_EQ(ReadFile(world).data, UnitOwn());
    EXPECT_TRUE(ReadFile(world).pending);
}

INSTANTIATE_TEST_SUITE_P(Choices, Sample2Restart,
                         ::testing::Values(Choice::Restore, Choice::Keep, Choice::SetAside));

// ---- the easy forms ----

using EO = CEasyEngine::Op;

struct EASY_FORM {
    const char* name;
    EasyFamily family;
    const char* device;
    FIXED_DATA fixed;
};

const EASY_FORM kEasyForms[] = {
    {.name = "TenCell", .family = EasyFamily::TenCell, .device = "GLX7-N", .fixed = {.series = 10}},
    {.name = "FiveCell", .family = EasyFamily::FiveCell, .device = "GLX7-L", .fixed = {}},
};

class EasyRestart : public ::testing::TestWithParam<std::tuple<EASY_FORM, Choice>> {
  protected:
    const EASY_FORM& Form() const { return std::get<0>(GetParam()); }
    void Define(CalibWorld& world) const {
        DefineEasy(world, Form().family == EasyFamily::FiveCell, Form().device, Form().fixed);
    }
};

TEST_P(EasyRestart, KilledAfterReadyTheRestartedFormGetsTheOwnDataBack) {
    const Choice choice = std::get<1>(GetParam());
    CalibWorld world(kEasyIni, true);
    Define(world);
    const std::vector<uint8_t> unit = world.Own();
    {
        CEasyEngine e(Form().family);
        e.OnInitialUpdate();
        ASSERT_EQ(e.Run(EO::Ready), SAMPLE_EXIT_OK) << world.ui.LastText();
    }
    world.Restart();
    Define(world);
    ASSERT_NE(world.Own(), unit);  // calibration parameters blank
    world.ui.ClearRecord();
    world.ui.Expect(AnswerOf(choice), kFoundQuestion);
    CEasyEngine e(Form().family);
    e.OnInitialUpdate();
    if (choice == Choice::Restore) {
        ASSERT_TRUE(e.RestoreAsked());
        ASSERT_EQ(e.Run(EO::Restore), SAMPLE_EXIT_OK) << world.ui.LastText();
        EXPECT_EQ(e.Status(), std::string("[Status]\n") + kOwnRestoredText + ".");
    } else if (choice == Choice::Keep) {
        // Finish straight away merges the gauge's blank calibration words with the backup: the data are
        // back, but no calibration ran in this form, which the engineer is told.
        EXPECT_TRUE(world.ui.Shown(kRedoTargetsText));
        ASSERT_TRUE(e.State().finish);
        ASSERT_EQ(e.Run(EO::Finish), SAMPLE_EXIT_OK) << world.ui.LastText();
        EXPECT_EQ(e.Status(), std::string("[Status]\n") + kNotCalibratedText);
    } else {
        // Set aside: a new Ready backs up what the gauge holds now; the old file is kept aside, whole.
        ASSERT_EQ(AsideFiles(world).size(), 1u);
        OWN_BACKUP_FILE f;
        ASSERT_EQ(ownfile::Read(AsideFiles(world)[0], f), BackupFileRead::Ok);
        EXPECT_EQ(f.data, unit);
        return;
    }
    EXPECT_EQ(world.Own(), unit);
    EXPECT_EQ(e.finished, 1);
    EXPECT_FALSE(ReadFile(world).pending);
}

INSTANTIATE_TEST_SUITE_P(FormsAndChoices, EasyRestart,
                         ::testing::Combine(::testing::ValuesIn(kEasyForms),
                                            ::testing::Values(Choice::Restore, Choice::Keep,
                                                              Choice::SetAside)),
                         [](const auto& info) {
                             const Choice c = std::get<1>(info.param);
                             return std::string(std::get<0>(info.param).name) +
                                    (c == Choice::Restore ? "Restore"
                                     : c == Choice::Keep  ? "Keep"
                                                          : "SetAside");
                         });

// Ready's write-back fails: the box names it, and a reopened form (same tool, or restarted) never overwrites
// that backup; continuing with it brings every byte of the unit's Own data back.
TEST(EasyRestartCases, FailedWriteBackInReadyKeepsItsBackupAcrossReopening) {
    for (const bool restart : {false, true}) {
        SCOPED_TRACE(restart ? "restarted tool" : "form reopened");
        CalibWorld world(kEasyIni, true);
        DefineEasy(world, true, "GLX7-L");
        const std::vector<uint8_t> unit = world.Own();
        {
            CEasyEngine e(EasyFamily::FiveCell);
            e.OnInitialUpdate();
            world.gauge->InjectFault(
                sim::Fault::FailCommand(boot::kCmdPageWrite, -1, LINK_ERR_NACK, sim::Mode::Boot));
            EXPECT_EQ(e.Run(EO::Ready), SAMPLE_EXIT_WRITE);
            world.gauge->ClearFaults();
            EXPECT_EQ(world.ui.LastText().rfind("Operation Failure ! <Write Memory>\n", 0), 0u)
                << world.ui.LastText();
            EXPECT_TRUE(world.ui.Shown("backup is kept"));
            EXPECT_EQ(e.Status(), "[Status]\nOperation Failure ! <Write Memory>");
        }
        if (restart) {
            world.Restart();
            DefineEasy(world, true, "GLX7-L");
        }
        world.ui.Expect(Answer::Cancel, kFoundQuestion);
        CEasyEngine e(EasyFamily::FiveCell);
        e.OnInitialUpdate();
        std::vector<uint8_t> expected = unit;
        if (restart) {
            // As the box said: Finish writes it back.
            ASSERT_EQ(e.Run(EO::Finish), SAMPLE_EXIT_OK) << world.ui.LastText();
        } else {
            ASSERT_EQ(e.Run(EO::Ready), SAMPLE_EXIT_OK) << world.ui.LastText();
            EXPECT_EQ(ReadFile(world).data, unit);
            e.State().step[size_t(e.StepIndex("Hv1"))].ref = "4000";
            ASSERT_EQ(e.Run(EO::Execute, e.StepIndex("Hv1")), 0);
            ASSERT_EQ(e.Run(EO::Finish), SAMPLE_EXIT_OK) << world.ui.LastText();
            // Block mode: all cells (13) and Vin12 (11) at series times the value.
            SetOwnWord(expected, 2 * 13, 0x4000 + 13);
            SetOwnWord(expected, 0x60 + 2 * 13, 4000);
            SetOwnWord(expected, 2 * 11, 0x4000 + 11);
            SetOwnWord(expected, 0x60 + 2 * 11, 5 * 4000);
        }
        EXPECT_EQ(world.Own(), expected);
        EXPECT_FALSE(ReadFile(world).pending);
    }
}

// ---- files that are never used ----

struct BAD_FILE {
    const char* name;
    const char* shown;
    void (*field)(OWN_BACKUP_FILE& f);          // a file written whole with another unit's record
    void (*bytes)(std::vector<uint8_t>& file);  // a file spoilt afterwards
};

const BAD_FILE kBadFiles[] = {
    {.name = "a byte changed",
     .shown = "is damaged (checksum)",
     .field = nullptr,
     .bytes = [](std::vector<uint8_t>& b) { b[200] ^= 0x01; }},
    {.name = "cut short",
     .shown = "is damaged (length)",
     .field = nullptr,
     .bytes = [](std::vector<uint8_t>& b) { b.resize(b.size() - 100); }},
    {.name = "another unit's serial number",
     .shown = "belongs to another gauge",
     .field = [](OWN_BACKUP_FILE& f) { f.id.serial = 0x0456; },
     .bytes = nullptr},
    {.name = "another device",
     .shown = "belongs to another gauge",
     .field = [](OWN_BACKUP_FILE& f) { f.id.device = "GLX7-Q"; },
     .bytes = nullptr},
    {.name = "another Own area",
     .shown = "belongs to another gauge or Own area",
     .field = [](OWN_BACKUP_FILE& f) { f.start = 0xF1C00; },
     .bytes = nullptr},
};

// A damaged file is set aside when the user agrees; another unit's is never set aside while that unit is
// not connected (it may be its only copy): it stays for its unit.
TEST(BackupFile, DamagedOrForeignFilesAreRefusedAndOnlySetAside) {
    for (const BAD_FILE& bad : kBadFiles) {
        SCOPED_TRACE(bad.name);
        CalibWorld world;
        OWN_BACKUP_FILE f{.pending = true,
                          .taken = 1700000000,
                          .id = {.device = world.gauge->Config().DeviceName(),
                                 .serial = 0x0123,
                                 .date = std::nullopt,
                                 .port = ""},
                          .start = kOwnStart,
                          .data = std::vector<uint8_t>(kOwnSize, 0x5A)};
        if (bad.field) bad.field(f);
        ASSERT_TRUE(ownfile::Write(FilePath(world), f));
        std::vector<uint8_t> bytes = ReadBytes(FilePath(world));
        if (bad.bytes) bad.bytes(bytes);
        world.dir.Write(kOwnBackupFile, std::string(bytes.begin(), bytes.end()));

        // Kept where it is: Ready is refused and nothing is read, erased or written.
        const bool foreign = bad.field != nullptr;
        if (!foreign) world.ui.Expect(Answer::No, bad.shown);
        CSample2Engine e;
        e.OnInitialUpdate();
        if (!foreign) world.ui.Expect(Answer::No, bad.shown);
        EXPECT_EQ(e.Run(S2::Ready), -1);
        EXPECT_TRUE(world.ui.Shown(bad.shown));
        EXPECT_TRUE(world.ui.Shown("nothing was erased"));
        EXPECT_EQ(world.Own(), UnitOwn());
        EXPECT_EQ(ReadBytes(FilePath(world)), bytes);
        if (foreign) {
            EXPECT_EQ(e.Run(S2::Ready), -1);
            EXPECT_TRUE(AsideFiles(world).empty());
            EXPECT_EQ(ReadBytes(FilePath(world)), bytes);
            continue;
        }

        // Set aside at the next Ready: renamed with its bytes, and a new backup is taken.
        world.ui.Expect(Answer::Yes, bad.shown);
        ASSERT_EQ(e.Run(S2::Ready), SAMPLE_EXIT_OK) << world.ui.LastText();
        const std::vector<std::string> aside = AsideFiles(world);
        ASSERT_EQ(aside.size(), 1u);
        EXPECT_EQ(ReadBytes(aside[0]), bytes);
        EXPECT_EQ(ReadFile(world).data, UnitOwn());
        ASSERT_EQ(e.Run(S2::Finish), SAMPLE_EXIT_OK);
        EXPECT_EQ(world.Own(), UnitOwn());
    }
}

// A file some other run left while this form's Ready runs is not overwritten either.
TEST(BackupFile, ReadyNeverOverwritesAFileItDoesNotHold) {
    CalibWorld world;
    CSample2Engine e;
    e.OnInitialUpdate();
    OWN_BACKUP_FILE f{.pending = true, .taken = 1, .id = {}, .start = kOwnStart, .data = UnitOwn()};
    f.data[3] = 0x77;
    ASSERT_TRUE(ownfile::Write(FilePath(world), f));
    EXPECT_EQ(e.Backup().Ready_Process(), SAMPLE_EXIT_KEPT_FILE);
    EXPECT_EQ(ReadFile(world).data, f.data);
    EXPECT_EQ(world.Own(), UnitOwn());
}

// ---- PEC ----

// The same byte of the first page comes back inverted in both reads of the backup (its PEC is the one over
// the right bytes). Where the board talks PEC the reads fail and are read again; without PEC the two reads
// agree and only the check of a later step could tell.
TEST(BackupPec, AByteCorruptedAlikeInBothReadsStaysOutOfTheBackupWithPec) {
    for (const bool pec : {true, false}) {
        SCOPED_TRACE(pec ? "board with PEC" : "board without PEC");
        CalibWorld world;
        for (int i = 0; i < Serial.portCount; ++i) {
            Serial.portInfo[i].versionChecked = 1;
            Serial.portInfo[i].pecSupported = pec ? 1 : 0;
        }
        CSample2Engine e;
        e.OnInitialUpdate();
        const int pages = (kOwnSize + 159) / 160;
        for (const int skip : {0, pages}) {
            sim::Fault f;
            f.kind = sim::FaultKind::CorruptByte;
            f.command = boot::kCmdPageData;
            f.mode = sim::Mode::Boot;
            f.value = 5;
            f.skip = skip;
            world.gauge->InjectFault(f);
        }
        ASSERT_EQ(e.Run(S2::Ready), SAMPLE_EXIT_OK) << world.ui.LastText();
        std::vector<uint8_t> corrupted = UnitOwn();
        corrupted[5] ^= 0xFF;
        EXPECT_EQ(ReadFile(world).data, pec ? UnitOwn() : corrupted);
        bool pecReads = false;
        for (const sim::LogEntry& entry : world.gauge->Log())
            if (entry.command == boot::kCmdPageData) pecReads = pecReads || entry.pec;
        EXPECT_EQ(pecReads, pec);
    }
}

}  // namespace

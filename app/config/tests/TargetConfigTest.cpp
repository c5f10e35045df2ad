/*
 * Checks the configuration-selection flow over ConfigWorld and the simulated gauge. It covers the
 * SBS choice for a memory row, and loading a pair with ReadXmlFile or ReadCsvFile. It also covers
 * the per-destination password, the Select menu (OnXmlSelect), the start-up choice in
 * FirstConfiguration (remembered, manual or recognised) and Read from FGIC (OnReadVersion). Each
 * test calls Start, queues the shell's dialog answers and the UI's expected boxes, then acts. It
 * then checks the current key, file names, XmlFile counters, messages and the exact order of shell
 * hook calls. A load at start-up (argument 1) runs only UpdateDisableFunc; a later load (argument
 * 0) also runs kSwitchOver.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "app/TVK_RAZA2App.h"
#include "app/config/tests/ConfigWorld.h"
#include "definitions/XmlFile.h"
#include "link/BootProtocol.h"
#include "link/Serial.h"

namespace {

using platform::Answer;
using Calls = std::vector<std::string>;

// Hook order after a successful load outside start-up; it always follows UpdateDisableFunc in the
// expected lists.
const Calls kSwitchOver{"UpdateMenu", "UpdateExecButton", "SetToCurrentInfoForSb", "CloseOpenedDocument",
                        "OpenFirstEnabledFunction"};

Calls Concat(std::initializer_list<Calls> parts) {
    Calls all;
    for (const Calls& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

// The length check comes first, so text.size() - end.size() never wraps around for a short text.
bool EndsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

std::string Sbs(const char* key) { return std::string(key) + "#SBS.bin"; }
std::string Mem(const char* key) { return std::string(key) + "#MEM.bin"; }

// The re-selection hint that a failed load shows as its last message.
std::string Hint() { return kReselectHint; }

// ---------------------------------------------------------------------------------------------------------
// SBS choice over the store's lists

class SbsFileChoice : public ConfigWorld {};

TEST_F(SbsFileChoice, ChoosesFromTheScannedLists) {
    Start();
    std::string sbs;
    ASSERT_EQ(GetSbsFileName(MemIndex(kWisp201Key), sbs), 1);
    // Fallback example: the memory row is Wisp 2.01, no 2.01 SBS exists, so the 2.00 SBS of the
    // same device is chosen.
    EXPECT_EQ(sbs, Sbs(kWisp200Key));  // 2.01 has no SBS of its own: the greatest below it
    ASSERT_EQ(GetSbsFileName(MemIndex(kMicaKey), sbs), 1);
    EXPECT_EQ(sbs, "KVR_Corvane_Mica#SBS.bin");  // the SBS definition for every device
    sbs = "unchanged";
    // On any failure, including indices -1 and MemBinNum just past the end, the result is 0 and
    // the output string is left as it was.
    EXPECT_EQ(GetSbsFileName(MemIndex(kNoltKey), sbs), 0);
    EXPECT_EQ(GetSbsFileName(-1, sbs), 0);
    EXPECT_EQ(GetSbsFileName(XmlFile.MemBinNum, sbs), 0);
    EXPECT_EQ(sbs, "unchanged");
    ASSERT_EQ(GetSbsFileName_CSV(0, sbs), 1);
    EXPECT_EQ(sbs, "GLX7-N_user_sbs.csv");
    // There is only one CSV row, so index 1 is out of range.
    EXPECT_EQ(GetSbsFileName_CSV(1, sbs), 0);
}

// ---------------------------------------------------------------------------------------------------------
// Loading the selected pair

class Loading : public ConfigWorld {};

TEST_F(Loading, SelectedPairBecomesCurrentAndSwitchesOver) {
    Start();
    XmlFile.selMemIndex = MemIndex(kMicaKey);
    ASSERT_EQ(ReadXmlFile(0), 1);
    EXPECT_EQ(CurrentKey(), kMicaKey);
    EXPECT_EQ(XmlFile.curDest, DEST_CORVANE);
    EXPECT_EQ(theApp.sbsFileName, "KVR_Corvane_Mica#SBS.bin");
    EXPECT_EQ(theApp.memoryFileName, Mem(kMicaKey));
    EXPECT_TRUE(EndsWith(theApp.memoryPath, "/configuration/memory/" + Mem(kMicaKey)));
    EXPECT_EQ(XmlFile.MemBinCur, MemIndex(kMicaKey));
    EXPECT_EQ(XmlFile.MemParamNum, 1);
    // SealCmd="50" in the definition is taken as hex, giving 0x50.
    EXPECT_EQ(Serial.SealCmd, 0x50);  // the common command codes follow the new definition
    // Mica's definition has an empty password, so its destination is marked accepted without a
    // prompt.
    EXPECT_EQ(theApp.passwordAccepted[DEST_CORVANE], 1);
    EXPECT_EQ(shell->calls, Concat({{"UpdateDisableFunc"}, kSwitchOver}));
    EXPECT_TRUE(ui->Texts().empty());
}

TEST_F(Loading, AtStartupNothingIsSwitchedOver) {
    Start();
    XmlFile.selMemIndex = MemIndex(kKiteKey);
    ASSERT_EQ(ReadXmlFile(1), 1);
    EXPECT_EQ(CurrentKey(), kKiteKey);
    // At start-up only UpdateDisableFunc runs; none of the switch-over hooks do.
    EXPECT_EQ(shell->calls, Calls{"UpdateDisableFunc"});
}

TEST_F(Loading, FailuresSayWhyAndKeepTheCurrentRecord) {
    Start();
    XmlFile.selMemIndex = MemIndex(kKiteKey);
    // Kite is loaded first, so each failure below can be checked against it staying current.
    ASSERT_EQ(ReadXmlFile(1), 1);
    ui->ClearRecord();

    XmlFile.selMemIndex = -1;
    EXPECT_EQ(ReadXmlFile(0), 0);
    // An index of -1 gives a single message and no hint.
    EXPECT_EQ(ui->Texts(), std::vector<std::string>{kNoConfigFile});

    ui->ClearRecord();
    XmlFile.selMemIndex = MemIndex(kNoltKey);
    EXPECT_EQ(ReadXmlFile(0), 0);
    // The Nolt row has no SBS definition, so the message is followed by the hint.
    EXPECT_EQ(ui->Texts(), (std::vector<std::string>{kNoSbsForSelection, Hint()}));

    ui->ClearRecord();
    // The file is removed after the scan, so the row still exists but its memory definition cannot
    // be read.
    std::filesystem::remove(dir.PathOf("configuration/memory/" + Mem(kMicaKey)));
    XmlFile.selMemIndex = MemIndex(kMicaKey);
    EXPECT_EQ(ReadXmlFile(0), 0);
    ASSERT_GE(ui->Texts().size(), 2u);
    EXPECT_EQ(ui->Texts()[ui->Texts().size() - 2], kMemoryFilesError);
    EXPECT_EQ(ui->LastText(), Hint());

    EXPECT_EQ(CurrentKey(), kKiteKey);
    EXPECT_EQ(shell->Count("OpenFirstEnabledFunction"), 0);
}

TEST_F(Loading, UserCsvPairIsASampleConfiguration) {
    Start();
    XmlFile.selCsvIndex = 0;
    XmlFile.userCsvFlag = 1;
    ASSERT_EQ(ReadCsvFile(0), 1);
    const ST_INFO& cur = XmlFile.curInfo;
    // A user CSV pair gets fixed Customer, Sample and Model fields in its key, an empty password,
    // Memory 0 and end block 0x3F.
    EXPECT_EQ(CurrentKey(), "GLX7-N_Customer_Sample_Model_1.05_1A");
    EXPECT_EQ(FieldText(cur.Pass), "");
    EXPECT_EQ(cur.Memory, 0);
    EXPECT_EQ(cur.endBlockNo, 0x3F);
    EXPECT_EQ(XmlFile.curDest, DEST_SAMPLE);
    EXPECT_EQ(XmlFile.userCsvFlag, 1);
    EXPECT_EQ(XmlFile.MemCsvCur, 0);
    EXPECT_EQ(theApp.sbsFileName, "GLX7-N_user_sbs.csv");
    EXPECT_EQ(theApp.memoryFileName, kUserCsvMem);
    EXPECT_EQ(theApp.passwordAccepted[DEST_SAMPLE], 1);
    EXPECT_EQ(shell->calls, Concat({{"UpdateDisableFunc"}, kSwitchOver}));
}

TEST_F(Loading, UserCsvMemoryFileErrorNamesTheFile) {
    Start();
    // Overwrites the CSV memory file after Start with text it does not accept.
    dir.Write(std::string("configuration/memory/") + kUserCsvMem, "Device,GLX7-N\nBogus,1\n");
    XmlFile.selCsvIndex = 0;
    EXPECT_EQ(ReadCsvFile(1), 0);
    EXPECT_TRUE(ui->Shown(std::string("MEM Configuration File Error!\n - ") + kUserCsvMem));
    EXPECT_EQ(ui->LastText(), Hint());
}

// ---------------------------------------------------------------------------------------------------------
// Password

class Password : public ConfigWorld {};

TEST_F(Password, AskedUntilRightThenOncePerDestination) {
    Start();
    XmlFile.selMemIndex = MemIndex(kMicaKey);
    ASSERT_EQ(ReadXmlFile(1), 1);
    shell->calls.clear();

    // Three queued answers, one for each prompt below. Only the third matches kWispPass, so the
    // capitalised second answer is refused as well.
    shell->passwords = {{true, "wrong"}, {true, "Wisp!"}, {true, kWispPass}};
    XmlFile.selMemIndex = MemIndex(kWisp200Key);
    EXPECT_EQ(ReadXmlFile(0), 0);
    EXPECT_EQ(ui->LastText(), kPasswordInvalid);
    // Cleared out: nothing is current any more.
    EXPECT_EQ(CurrentKey(), "____");
    EXPECT_EQ(theApp.sbsFileName, "");
    EXPECT_EQ(theApp.memoryFileName, "");
    EXPECT_EQ(XmlFile.curDest, DEST_OTHER);
    EXPECT_EQ(XmlFile.MemParamNum, 0);
    // A refused password closes the open document and clears the configuration, then refreshes
    // menus and buttons without the two final switch-over hooks.
    EXPECT_EQ(shell->calls, (Calls{"RunPassword", "CloseOpenedDocument", "UpdateDisableFunc", "UpdateMenu",
                                   "UpdateExecButton", "SetToCurrentInfoForSb"}));

    XmlFile.selMemIndex = MemIndex(kWisp200Key);
    EXPECT_EQ(ReadXmlFile(0), 0);  // the same wrong answer is asked again
    // The destination is still not accepted, so the second load prompts again and uses up the
    // second queued answer.
    EXPECT_EQ(shell->Count("RunPassword"), 2);

    XmlFile.selMemIndex = MemIndex(kWisp200Key);
    ASSERT_EQ(ReadXmlFile(0), 1);
    EXPECT_EQ(CurrentKey(), kWisp200Key);
    EXPECT_EQ(theApp.passwordAccepted[DEST_WISP], 1);

    XmlFile.selMemIndex = MemIndex(kWisp201Key);  // same destination: not asked again
    ASSERT_EQ(ReadXmlFile(0), 1);
    EXPECT_EQ(CurrentKey(), kWisp201Key);
    // The 2.01 load shares the Wisp destination already accepted, so the count stays at 3.
    EXPECT_EQ(shell->Count("RunPassword"), 3);
}

TEST_F(Password, ClosingTheDialogCountsAsWrong) {
    Start();
    // The dialog returns false with the right text typed; that still counts as refused.
    shell->passwords = {{false, kWispPass}};
    XmlFile.selMemIndex = MemIndex(kWisp200Key);
    EXPECT_EQ(ReadXmlFile(0), 0);
    EXPECT_EQ(ui->Texts(), std::vector<std::string>{kPasswordInvalid});
    EXPECT_EQ(theApp.passwordAccepted[DEST_WISP], 0);
}

// ---------------------------------------------------------------------------------------------------------
// Menu Select

class MenuSelect : public ConfigWorld {};

TEST_F(MenuSelect, ChosenRowIsLoadedAndRemembered) {
    // CRLF line ends in the option file; the remembered key replaces the stored "0".
    Start("[COMMON]\r\nCONFIG_SPECIFIC=0\r\n");
    shell->picks = {{MemIndex(kTamberKey), -1, true}};
    shell->passwords = {{true, kTamberPass}};
    OnXmlSelect();
    EXPECT_EQ(CurrentKey(), kTamberKey);
    EXPECT_EQ(Option("CONFIG_SPECIFIC"), kTamberKey);
    // The document is closed before the password prompt. After the load and switch-over,
    // OnXmlSelect itself ends with UpdateExecButton and SetToCurrentInfoForSb.
    EXPECT_EQ(shell->calls,
              Concat({{"RunTargetSelect", "CloseOpenedDocument", "RunPassword", "UpdateDisableFunc"},
                      kSwitchOver,
                      {"UpdateExecButton", "SetToCurrentInfoForSb"}}));
}

TEST_F(MenuSelect, CancelChangesNothing) {
    Start();
    shell->picks = {{-1, -1, false, true}};
    OnXmlSelect();
    EXPECT_EQ(CurrentKey(), "____");
    // Cancel skips closing and loading, but the closing two hooks of OnXmlSelect still run.
    EXPECT_EQ(shell->calls, (Calls{"RunTargetSelect", "UpdateExecButton", "SetToCurrentInfoForSb"}));
}

TEST_F(MenuSelect, KeptDocumentAbandonsTheSwitchOver) {
    Start("[COMMON]\nCONFIG_SPECIFIC=0\n");
    XmlFile.selMemIndex = MemIndex(kMicaKey);
    ASSERT_EQ(ReadXmlFile(1), 1);
    const int micaParams = XmlFile.MemParamNum;
    shell->calls.clear();
    // A refused close abandons the load before the password prompt. selMemIndex goes back to Mica,
    // and the ticked choice is not stored.
    shell->closeSucceeds = false;  // the calibration close guard answered Cancel
    shell->picks = {{MemIndex(kKiteKey), -1, true}};
    OnXmlSelect();
    EXPECT_EQ(CurrentKey(), kMicaKey);
    EXPECT_EQ(XmlFile.selMemIndex, MemIndex(kMicaKey));
    EXPECT_EQ(XmlFile.MemParamNum, micaParams);
    EXPECT_EQ(theApp.memoryFileName, Mem(kMicaKey));
    EXPECT_EQ(Option("CONFIG_SPECIFIC"), "0");
    EXPECT_EQ(shell->calls,
              (Calls{"RunTargetSelect", "CloseOpenedDocument", "UpdateExecButton", "SetToCurrentInfoForSb"}));
}

TEST_F(MenuSelect, UserCsvRowIsRememberedByItsFileName) {
    Start();
    // memRow -1 with csvRow 0 picks the user row; with always ticked it is stored by the CSV file
    // name.
    shell->picks = {{-1, 0, true}};
    OnXmlSelect();
    EXPECT_EQ(XmlFile.userCsvFlag, 1);
    EXPECT_EQ(XmlFile.curDest, DEST_SAMPLE);
    EXPECT_EQ(Option("CONFIG_SPECIFIC"), kUserCsvMem);
}

TEST_F(MenuSelect, RescansFirstWhenTheOptionAsks) {
    // CONFIG_SELECT_LOAD=1 makes OnXmlSelect run the preparation rescan before Target Select.
    Start("[COMMON]\nCONFIG_SELECT_LOAD=1\n");
    XmlFile.selMemIndex = MemIndex(kMicaKey);
    ASSERT_EQ(ReadXmlFile(1), 1);
    const int before = XmlFile.MemBinNum;
    // Its name sorts before every other memory file, so each existing row index moves up by one
    // after the rescan.
    WriteMem("AAA_first#MEM.bin", {"GLX7-A", "STD", "Kerf", "None", "1.00", "", ""});  // sorts first
    shell->calls.clear();
    shell->picks = {{-1, -1, false, true}};
    OnXmlSelect();
    EXPECT_EQ(shell->calls.front(), "RunPreparation");
    EXPECT_EQ(XmlFile.MemBinNum, before + 1);
    // The current entry still names the loaded file in the rebuilt list.
    ASSERT_EQ(XmlFile.MemBinCur, MemIndex(kMicaKey));
    EXPECT_EQ(FieldText(XmlFile.MemBinList[XmlFile.MemBinCur]), Mem(kMicaKey));
    EXPECT_EQ(XmlFile.selMemIndex, XmlFile.MemBinCur);
}

// The documents are closed before a chosen pair is loaded; when the load then fails, the configuration in
// use stays whole (record, file names, tables, user CSV flag) instead of half of the refused pair.
TEST_F(MenuSelect, FailedLoadKeepsThePreviousConfiguration) {
    Start();
    XmlFile.selMemIndex = MemIndex(kMicaKey);
    ASSERT_EQ(ReadXmlFile(1), 1);
    // One case per way a chosen pair can fail after the documents were closed.
    struct Row {
        const char* name;
        std::string damaged;  // definition made unreadable before the choice ("" none)
        FakeShell::Pick pick;
        std::string failure;  // the load's own message
    };
    const Row rows[] = {
        {"no SBS definition fits the row", "", {MemIndex(kNoltKey)}, kNoSbsForSelection},
        {"damaged memory definition",
         "configuration/memory/" + Mem(kKiteKey),
         {MemIndex(kKiteKey)},
         kMemoryFilesError},
        {"damaged user CSV memory definition",
         std::string("configuration/memory/") + kUserCsvMem,
         {-1, 0},
         std::string("MEM Configuration File Error!\n - ") + kUserCsvMem},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The damage stays in the folder for the rows that follow.
        if (!row.damaged.empty()) dir.Write(row.damaged, "Device,GLX7-N\nBogus,1\n");
        shell->calls.clear();
        ui->ClearRecord();
        shell->picks = {row.pick};
        OnXmlSelect();
        EXPECT_TRUE(ui->Shown(row.failure));
        // The previous pair is parsed again without a message of its own, so the hint remains the
        // last text.
        EXPECT_EQ(ui->LastText(), Hint());  // the previous pair parsed again without a word
        EXPECT_EQ(CurrentKey(), kMicaKey);
        EXPECT_EQ(theApp.memoryFileName, Mem(kMicaKey));
        EXPECT_EQ(XmlFile.MemBinCur, MemIndex(kMicaKey));
        EXPECT_EQ(XmlFile.userCsvFlag, 0);
        EXPECT_EQ(XmlFile.MemParamNum, 1);
        EXPECT_EQ(XmlFile.curDest, DEST_CORVANE);
        // The call record is cleared for each row, so this count is per selection.
        EXPECT_EQ(shell->Count("UpdateMenu"), 1);
        EXPECT_EQ(shell->Count("OpenFirstEnabledFunction"), 0);
    }

    // The previous pair is gone as well: nothing is current rather than a record without its tables.
    std::filesystem::remove(dir.PathOf("configuration/memory/" + Mem(kMicaKey)));
    // Picks Nolt again, which fails, but Mica's memory file is now gone, so restoring the previous
    // pair fails too.
    shell->picks = {{MemIndex(kNoltKey)}};
    OnXmlSelect();
    EXPECT_EQ(CurrentKey(), "____");
    EXPECT_EQ(theApp.memoryFileName, "");
    // Nothing is current: MemBinCur is -1 and the destination is DEST_OTHER.
    EXPECT_EQ(XmlFile.MemBinCur, -1);
    EXPECT_EQ(XmlFile.curDest, DEST_OTHER);
}

TEST_F(MenuSelect, RescanKeepsTheUserCsvConfigurationCurrent) {
    Start("[COMMON]\nCONFIG_SELECT_LOAD=1\n");
    XmlFile.selCsvIndex = 0;
    XmlFile.userCsvFlag = 1;
    // The user CSV pair is loaded at start-up, so the rescan has to carry it over.
    ASSERT_EQ(ReadCsvFile(1), 1);
    shell->calls.clear();
    shell->picks = {{-1, -1, false, true}};
    OnXmlSelect();
    EXPECT_EQ(shell->calls.front(), "RunPreparation");
    EXPECT_EQ(XmlFile.userCsvFlag, 1);
    EXPECT_EQ(XmlFile.MemCsvCur, 0);
    // After the rescan the CSV entry stays current and no binary entry is.
    EXPECT_EQ(XmlFile.MemBinCur, -1);
}

TEST_F(MenuSelect, RefusedWithoutMemoryDefinitions) {
    Start();
    // Emptying both counts makes the wrapper refuse before any dialog is shown.
    XmlFile.MemBinNum = 0;
    XmlFile.MemCsvNum = 0;
    EXPECT_EQ(wrapper_XmlSelect(), 0);
    EXPECT_EQ(ui->Texts(), std::vector<std::string>{kNoMemoryConfig});
    EXPECT_EQ(shell->Count("RunTargetSelect"), 0);
}

// ---------------------------------------------------------------------------------------------------------
// Start-up: remembered configuration and manual selection

class Startup : public ConfigWorld {};

TEST_F(Startup, RememberedConfigurationAsksItsPassword) {
    Start(std::string("[COMMON]\nCONFIG_SPECIFIC=") + kTamberKey + "\n");
    shell->passwords = {{true, kTamberPass}};
    EXPECT_EQ(FirstConfiguration(), FIRST_CONFIG_LOADED);
    EXPECT_EQ(CurrentKey(), kTamberKey);
    EXPECT_EQ(theApp.memoryFileName, Mem(kTamberKey));
    EXPECT_EQ(theApp.sbsFileName, Sbs(kTamberKey));
    EXPECT_EQ(theApp.passwordAccepted[DEST_TAMBER], 1);
    // A remembered configuration with a password prompts for it at start-up, then loads with the
    // start-up hooks only.
    EXPECT_EQ(shell->calls, (Calls{"RunPassword", "UpdateDisableFunc"}));
    EXPECT_TRUE(ui->Texts().empty());
}

TEST_F(Startup, RememberedTextIsFoundInsideKeys) {
    // The stored text is part of both Wisp keys; the 2.00 record is the one taken.
    Start("[COMMON]\nCONFIG_SPECIFIC=GLX7-L_KVR_Wisp_None_2.0\n");
    shell->passwords = {{true, kWispPass}};
    EXPECT_EQ(FirstConfiguration(), FIRST_CONFIG_LOADED);
    EXPECT_EQ(CurrentKey(), kWisp200Key);
}

TEST_F(Startup, RememberedUserCsv) {
    Start(std::string("[COMMON]\nCONFIG_SPECIFIC=") + kUserCsvMem + "\n");
    EXPECT_EQ(FirstConfiguration(), FIRST_CONFIG_LOADED);
    EXPECT_EQ(XmlFile.userCsvFlag, 1);
    EXPECT_EQ(theApp.memoryFileName, kUserCsvMem);
    // The user CSV has no password, and a start-up load never opens a function.
    EXPECT_EQ(shell->Count("OpenFirstEnabledFunction"), 0);
}

TEST_F(Startup, RememberedButNotListed) {
    Start("[COMMON]\nCONFIG_SPECIFIC=GLX7-Z_Nobody\n");
    EXPECT_EQ(FirstConfiguration(), FIRST_CONFIG_FAILED);
    EXPECT_EQ(ui->Texts(), std::vector<std::string>{kNoMatchingConfig});
}

// Nolt is remembered but no SBS fits it, so two messages come before Target Select is offered and
// Mica is picked.
TEST_F(Startup, RememberedWithoutSbsOffersAnotherSelection) {
    Start(std::string("[COMMON]\nCONFIG_SPECIFIC=") + kNoltKey + "\n");
    shell->picks = {{MemIndex(kMicaKey), -1, false}};
    EXPECT_EQ(FirstConfiguration(), FIRST_CONFIG_LOADED);
    EXPECT_EQ(ui->Texts(), (std::vector<std::string>{kSpecificSbsError, kSelectAnother}));
    EXPECT_EQ(CurrentKey(), kMicaKey);
    EXPECT_EQ(theApp.memoryFileName, Mem(kMicaKey));
    EXPECT_EQ(shell->Count("OpenFirstEnabledFunction"), 0);
}

TEST_F(Startup, RememberedWithoutSbsAndNoOtherChoice) {
    Start(std::string("[COMMON]\nCONFIG_SPECIFIC=") + kNoltKey + "\n");
    shell->picks = {{-1, -1, false, true}};
    EXPECT_EQ(FirstConfiguration(), FIRST_CONFIG_FAILED);
    // Cancelling the offered selection leaves nothing current.
    EXPECT_EQ(CurrentKey(), "____");
}

struct ManualCase {
    const char* name;
    const char* ini;
};

class ManualStartup : public ConfigWorld, public ::testing::WithParamInterface<ManualCase> {};

TEST_P(ManualStartup, AsksTheUserToSelect) {
    // Every option set in the table below leads to a manual selection: first the prompt box, then
    // Target Select.
    Start(GetParam().ini);
    shell->picks = {{MemIndex(kKiteKey), -1, false}};
    EXPECT_EQ(FirstConfiguration(), FIRST_CONFIG_LOADED);
    ASSERT_EQ(ui->Boxes().size(), 1u);
    EXPECT_EQ(ui->Boxes()[0].text, kSelectTargetPrompt);
    EXPECT_EQ(ui->Boxes()[0].caption, kSelectCaption);
    EXPECT_EQ(CurrentKey(), kKiteKey);
    EXPECT_EQ(shell->calls, (Calls{"RunTargetSelect", "UpdateDisableFunc"}));
}

INSTANTIATE_TEST_SUITE_P(Options, ManualStartup,
                         ::testing::Values(ManualCase{"NoOptions", ""},
                                           ManualCase{"BothZero",
                                                      "[COMMON]\nAUTO_CONFIG_LOAD=0\nCONFIG_SPECIFIC=0\n"},
                                           ManualCase{"EmptyRemembered", "[COMMON]\nCONFIG_SPECIFIC=\n"}),
                         [](const ::testing::TestParamInfo<ManualCase>& info) { return info.param.name; });

TEST_F(Startup, ManualCancelFails) {
    Start();
    shell->picks = {{-1, -1, false, true}};
    EXPECT_EQ(FirstConfiguration(), FIRST_CONFIG_FAILED);
}

TEST_F(Startup, ManualWithDamagedStandardSbsEndsTheProgram) {
    Start();
    // The standard SBS is damaged after Start, so only the parse that this selection triggers
    // meets it, and the program is told to end.
    dir.Write("configuration/sbs/SBS_STD.bin", "0123\n");
    shell->picks = {{MemIndex(kKiteKey), -1, false}};
    EXPECT_EQ(FirstConfiguration(), FIRST_CONFIG_FATAL);
    EXPECT_EQ(ui->LastText(), kSbsStdInvalid);
}

TEST_F(Startup, ManualWithoutMemoryDefinitions) {
    Start();
    // With both counts at zero, the manual path refuses with one message.
    XmlFile.MemBinNum = 0;
    XmlFile.MemCsvNum = 0;
    EXPECT_EQ(FirstConfiguration(), FIRST_CONFIG_FAILED);
    EXPECT_EQ(ui->Texts(), std::vector<std::string>{kNoMemoryConfig});
}

// ---------------------------------------------------------------------------------------------------------
// Automatic recognition against the simulated gauge

class Recognition : public ConfigWorld {
  protected:
    // Turns on recognition; simIni lines override the identity of the simulated gauge.
    void StartAuto(const std::string& simIni = "") { Start("[COMMON]\nAUTO_CONFIG_LOAD=1\n", simIni); }
    int VersionReads() const {
        int n = 0;
        // Counts the version-block reads in the gauge's command log, so a test can tell whether
        // identification reached the gauge.
        for (const sim::LogEntry& e : board->Gauge().Log()) n += e.command == VERSION_BLOCK_CMD;
        return n;
    }
};

TEST_F(Recognition, DefaultGaugeIsRecognisedWithoutPassword) {
    StartAuto();
    EXPECT_EQ(FirstConfiguration(), FIRST_CONFIG_LOADED);
    EXPECT_EQ(CurrentKey(), kTamberKey);
    EXPECT_EQ(theApp.sbsFileName, Sbs(kTamberKey));
    EXPECT_EQ(theApp.memoryFileName, Mem(kTamberKey));
    EXPECT_EQ(XmlFile.curDest, DEST_TAMBER);
    // A recognised configuration loads without a password prompt and without marking its
    // destination accepted.
    EXPECT_EQ(theApp.passwordAccepted[DEST_TAMBER], 0);
    EXPECT_EQ(shell->calls, Calls{"UpdateDisableFunc"});
    EXPECT_TRUE(ui->Texts().empty());
    EXPECT_EQ(VersionReads(), 1);
    // The port is closed again once recognition ends.
    EXPECT_FALSE(board->IsOpen());
}

TEST_F(Recognition, BootModeAnsweredNoLeavesEverything) {
    StartAuto();
    board->Gauge().SetMode(sim::Mode::Boot);
    // The gauge is in boot mode, so the user is asked whether to leave it; No fails without
    // reading the version.
    ui->Expect(Answer::No, kEscapeForRecognition, true);
    EXPECT_EQ(FirstConfiguration(), FIRST_CONFIG_FAILED);
    EXPECT_EQ(board->Gauge().GetMode(), sim::Mode::Boot);
    EXPECT_EQ(CurrentKey(), "____");
    EXPECT_EQ(VersionReads(), 0);
    EXPECT_FALSE(board->IsOpen());
}

TEST_F(Recognition, BootModeAnsweredYesLeavesItAndWaits) {
    StartAuto();
    board->Gauge().SetMode(sim::Mode::Boot);
    ui->Expect(Answer::Yes, kEscapeForRecognition, true);
    const int64_t start = platform::NowMs();
    EXPECT_EQ(FirstConfiguration(), FIRST_CONFIG_LOADED);
    EXPECT_EQ(board->Gauge().GetMode(), sim::Mode::Normal);
    // Measured in virtual time: the load waits at least waitAfterEscape after leaving boot mode.
    EXPECT_GE(platform::NowMs() - start, theApp.waitAfterEscape);
    EXPECT_EQ(CurrentKey(), kTamberKey);
}

TEST_F(Recognition, BootModeWhoseEscapeFailsEndsWithTheCommunicationError) {
    StartAuto();
    board->Gauge().SetMode(sim::Mode::Boot);
    // Only the first leave command fails, with a NACK, and the gauge stays in boot mode.
    board->Gauge().InjectFault(sim::Fault::FailCommand(boot::kCmdLeave, 1, LINK_ERR_NACK, sim::Mode::Boot));
    ui->Expect(Answer::Yes, kEscapeForRecognition, true);
    const int64_t start = platform::NowMs();
    EXPECT_EQ(FirstConfiguration(), FIRST_CONFIG_FAILED);
    // A failed escape skips the wait, and the version is never read.
    EXPECT_LT(platform::NowMs() - start, theApp.waitAfterEscape);
    EXPECT_EQ(board->Gauge().GetMode(), sim::Mode::Boot);
    const std::vector<std::string> texts = ui->Texts();
    ASSERT_GE(texts.size(), 2u);
    EXPECT_EQ(texts[0], kEscapeForRecognition);
    EXPECT_EQ(texts[1], kCommunicationError);
    EXPECT_EQ(VersionReads(), 0);
    EXPECT_FALSE(board->IsOpen());
}

struct GaugeCase {
    const char* name;
    const char* simIni;
    const char* expectedKey;  // nullptr: nothing matches
};

class RecognitionTable : public Recognition, public ::testing::WithParamInterface<GaugeCase> {};

TEST_P(RecognitionTable, FindsTheConfigurationOfTheGauge) {
    StartAuto(GetParam().simIni);
    // A case with a null expected key is the one with no fitting definition, and it checks the
    // single refusal message.
    if (GetParam().expectedKey == nullptr) {
        EXPECT_EQ(FirstConfiguration(), FIRST_CONFIG_FAILED);
        EXPECT_EQ(ui->Texts(), std::vector<std::string>{kNoFilesForIc});
        return;
    }
    EXPECT_EQ(FirstConfiguration(), FIRST_CONFIG_LOADED);
    EXPECT_EQ(CurrentKey(), GetParam().expectedKey);
}

INSTANTIATE_TEST_SUITE_P(
    Gauges, RecognitionTable,
    ::testing::Values(GaugeCase{"ModelGroup", "", kTamberKey},
                      GaugeCase{"ChipModelText",
                                "DEVICE=GLX7-M\nPC_MODEL=Corvane\nVERSION=1.10\nSUB_VERSION=0\n", kMicaKey},
                      GaugeCase{"ChipModelTextOfGLX7K",
                                "DEVICE=GLX7-K\nPC_MODEL=Corvane\nVERSION=1.00\nSUB_VERSION=0\n", kKiteKey},
                      GaugeCase{"NoDefinition",
                                "DEVICE=GLX7-A\nPC_MODEL=Corvane\nVERSION=1.00\nSUB_VERSION=0\n", nullptr}),
    [](const ::testing::TestParamInfo<GaugeCase>& info) { return info.param.name; });

TEST_F(Recognition, FailedLoadLeavesTheStandardDefinitionAlone) {
    // The gauge's SBS definition (two commands) parses, its memory definition does not.
    WriteEnciphered(
        "configuration/sbs/" + Sbs(kTamberKey),
        "<?xml version=\"1.0\"?>\n<SBS>\n  <Info num=\"2\" Device=\"GLX7-N\" ver=\"1.05\" "
        "sub_ver=\"1A\" Customer=\"KVR\" Destination=\"Tamber\" Model=\"MXQ\" Pass=\"\"/>\n"
        "  <Code cmd=\"09\" Name=\"Voltage\" Unit=\"mV\" Unit2=\"\" Base=\"Dec\" Access=\"Read Word\"/>\n"
        "  <Code cmd=\"0A\" Name=\"Current\" Unit=\"mA\" Unit2=\"\" Base=\"Dec\" Access=\"Read Word\"/>\n"
        "</SBS>\n");
    StartAuto();
    // The command count of the standard definition; a failed load must not leave it changed.
    const int standardCommands = XmlFile.SbsCmdNum;
    dir.Write("configuration/memory/" + Mem(kTamberKey), "0123");
    shell->picks = {{-1, -1, false, true}};  // the offered re-selection is cancelled
    EXPECT_EQ(FirstConfiguration(), FIRST_CONFIG_FAILED);
    EXPECT_TRUE(ui->Shown(kSpecificMemError)) << ::testing::PrintToString(ui->Texts());
    EXPECT_EQ(CurrentKey(), "____");
    // The standard definition's command count is unchanged, and no memory parameters are loaded.
    EXPECT_EQ(XmlFile.SbsCmdNum, standardCommands);
    EXPECT_EQ(XmlFile.MemParamNum, 0);
}

TEST_F(Recognition, ShortVersionBlockIsRefused) {
    StartAuto();
    // The gauge answers the version command with a short block, and the refusal names the byte
    // count it received.
    board->Gauge().InjectFault(sim::Fault::ShortBlockOn(VERSION_BLOCK_CMD, 4));
    EXPECT_EQ(FirstConfiguration(), FIRST_CONFIG_FAILED);
    ASSERT_EQ(ui->Texts().size(), 1u);
    EXPECT_NE(ui->LastText().find("(3 bytes)"), std::string::npos) << ui->LastText();
    EXPECT_EQ(CurrentKey(), "____");
}

TEST_F(Recognition, PcModelOutsideTheTableIsRefused) {
    StartAuto();
    // Replaces the gauge's version handler with a fixed block whose PC model lies outside the
    // table, so identification refuses it and closes the port.
    board->Gauge().SetHandler(sim::Mode::Normal, VERSION_BLOCK_CMD, [](sim::Call& call) {
        call.out = {0x05, 0x01, 20, 0x16, 0x1A, 0xFF, 0xFF};
        return LINK_STATUS_OK;
    });
    EXPECT_EQ(FirstConfiguration(), FIRST_CONFIG_FAILED);
    EXPECT_EQ(ui->Texts(), std::vector<std::string>{kFixedDataInvalid});
    EXPECT_FALSE(board->IsOpen());
}

TEST_F(Recognition, FailedReadIsACommunicationError) {
    StartAuto();
    board->Gauge().InjectFault(sim::Fault::FailCommand(VERSION_BLOCK_CMD));
    EXPECT_EQ(FirstConfiguration(), FIRST_CONFIG_FAILED);
    EXPECT_EQ(ui->Texts(), std::vector<std::string>{kCommunicationError});
    EXPECT_FALSE(board->IsOpen());
}

// ---------------------------------------------------------------------------------------------------------
// Read from FGIC

class ReadVersion : public Recognition {
  protected:
    // Loads a configuration as at start-up without a password prompt. It first marks as accepted
    // the destination that GetSpecifiedDest returns, if the definition has a password. It then
    // clears the call and message records so each test sees only OnReadVersion.
    void LoadAtStartup(const char* key) {
        XmlFile.selMemIndex = MemIndex(key);
        if (FieldText(XmlFile.MemBinInfo[XmlFile.selMemIndex].Pass).size()) {
            theApp.passwordAccepted[GetSpecifiedDest()] = 1;
        }
        ASSERT_EQ(ReadXmlFile(1), 1);
        shell->calls.clear();
        ui->ClearRecord();
    }
};

TEST_F(ReadVersion, MatchingConfigurationIsConfirmed) {
    Start();
    LoadAtStartup(kTamberKey);
    OnReadVersion();
    ASSERT_EQ(ui->Boxes().size(), 1u);
    EXPECT_EQ(ui->Boxes()[0].text, kSettingCorrect);
    EXPECT_EQ(ui->Boxes()[0].icon, platform::Icon::Information);
    // The gauge matches the loaded Tamber configuration, so only an information box is shown and
    // no hook runs.
    EXPECT_TRUE(shell->calls.empty());
}

TEST_F(ReadVersion, OtherConfigurationIsReplacedOnYes) {
    Start();
    LoadAtStartup(kMicaKey);
    // Every accepted flag is cleared, yet the recognised configuration still loads without a
    // prompt.
    theApp.passwordAccepted.fill(0);
    ui->Expect(Answer::Yes, kSettingNotCorrect, true);
    OnReadVersion();
    EXPECT_EQ(CurrentKey(), kTamberKey);  // no password asked
    EXPECT_EQ(theApp.memoryFileName, Mem(kTamberKey));
    // The document is closed before the load, and the switch-over runs because this is not
    // start-up.
    EXPECT_EQ(shell->calls, Concat({{"CloseOpenedDocument", "UpdateDisableFunc"}, kSwitchOver}));
}

TEST_F(ReadVersion, AnsweredNoKeepsTheConfiguration) {
    Start();
    LoadAtStartup(kMicaKey);
    ui->Expect(Answer::No, kSettingNotCorrect, true);
    OnReadVersion();
    EXPECT_EQ(CurrentKey(), kMicaKey);
    EXPECT_TRUE(shell->calls.empty());
}

TEST_F(ReadVersion, BootModeAnsweredNoKeepsTheConfiguration) {
    Start();
    LoadAtStartup(kMicaKey);
    board->Gauge().SetMode(sim::Mode::Boot);
    ui->Expect(Answer::No, kEscapeForRecognition, true);
    OnReadVersion();
    EXPECT_EQ(CurrentKey(), kMicaKey);
    EXPECT_EQ(board->Gauge().GetMode(), sim::Mode::Boot);
    // Answering No in boot mode leaves the mode and the configuration unchanged, with no hook
    // called.
    EXPECT_TRUE(shell->calls.empty());
}

TEST_F(ReadVersion, KeptDocumentKeepsTheConfiguration) {
    Start();
    LoadAtStartup(kMicaKey);
    const int params = XmlFile.MemParamNum;
    shell->closeSucceeds = false;
    ui->Expect(Answer::Yes, kSettingNotCorrect, true);
    OnReadVersion();
    EXPECT_EQ(CurrentKey(), kMicaKey);
    EXPECT_EQ(XmlFile.MemParamNum, params);
    // A refused close stops the replacement right after CloseOpenedDocument.
    EXPECT_EQ(shell->calls, Calls{"CloseOpenedDocument"});
}

// Setting > Port moved to another pack, then "Read from FGIC"; the close guard kept the open calibration:
// the configuration stays, and the port goes back to the pack it was taken on, with a word to the user.
TEST_F(ReadVersion, KeptDocumentPutsThePortBackToTheConfiguration) {
    Start();
    LoadAtStartup(kMicaKey);
    const std::string first = Serial.currentPort;
    ASSERT_FALSE(first.empty());
    // A second port whose gauge has the same setup, so only the port choice differs.
    ASSERT_TRUE(board->AddPort("COM9", std::make_shared<sim::CSimGauge>(board->Gauge().Config())));
    std::snprintf(Serial.currentPort, sizeof Serial.currentPort, "%s", "COM9");
    shell->closeSucceeds = false;
    ui->Expect(Answer::Yes, kSettingNotCorrect, true);
    OnReadVersion();
    EXPECT_EQ(CurrentKey(), kMicaKey);
    EXPECT_EQ(std::string(Serial.currentPort), first);
    // Builds the expected text from kPortSetBack with the original port name.
    char setBack[256];
    std::snprintf(setBack, sizeof setBack, kPortSetBack, first.c_str());
    EXPECT_EQ(ui->LastText(), setBack);
    // The same by hand: Select another configuration, Cancel at the guard.
    std::snprintf(Serial.currentPort, sizeof Serial.currentPort, "%s", "COM9");
    shell->picks = {{MemIndex(kKiteKey), -1, true}};
    OnXmlSelect();
    EXPECT_EQ(CurrentKey(), kMicaKey);
    EXPECT_EQ(std::string(Serial.currentPort), first);
}

TEST_F(ReadVersion, FailedLoadKeepsTheConfiguration) {
    Start();
    LoadAtStartup(kMicaKey);
    dir.Write("configuration/memory/" + Mem(kTamberKey), "0123");
    ui->Expect(Answer::Yes, kSettingNotCorrect, true);
    // Cancels the re-selection offered after the failed memory load, so the previous Mica pair
    // must be put back.
    shell->picks = {{-1, -1, false, true}};
    OnReadVersion();
    EXPECT_TRUE(ui->Shown(kSpecificMemError));
    EXPECT_EQ(CurrentKey(), kMicaKey);
    EXPECT_EQ(theApp.memoryFileName, Mem(kMicaKey));
    EXPECT_EQ(XmlFile.MemParamNum, 1);
    // One switch-over attempt, and no function is opened.
    EXPECT_EQ(shell->Count("UpdateMenu"), 1);
    EXPECT_EQ(shell->Count("OpenFirstEnabledFunction"), 0);
}

TEST_F(ReadVersion, NarrowerChipModelTexts) {
    // Recognition finds the GLX7-K definition by its chip model text; "Read from FGIC" does not look for it.
    Start("", "DEVICE=GLX7-K\nPC_MODEL=Corvane\nVERSION=1.00\nSUB_VERSION=0\n");
    LoadAtStartup(kMicaKey);
    ui->Expect(Answer::Yes, kSettingNotCorrect, true);
    OnReadVersion();
    // OnReadVersion finds no matching definition, so it says so and keeps Mica current.
    EXPECT_EQ(ui->LastText(), kNoMatchingConfig);
    EXPECT_EQ(CurrentKey(), kMicaKey);
}

}  // namespace

#pragma once
// Test world of the configuration selection: an application folder with option files, a key file and
// small enciphered definitions; the four process-wide objects over the simulated gauge; the scripted user,
// virtual time and a fake shell that records what it was asked to do.
#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "app/config/ShellHooks.h"
#include "app/config/TargetConfig.h"
#include "platform/ScriptedUi.h"
#include "platform/TempFolder.h"
#include "platform/VirtualClock.h"
#include "sim/SimBoard.h"

// The shell as a recorder. Dialog answers are queued by the test; an unexpected dialog fails the test.
class FakeShell : public CShellHooks {
  public:
    struct Pick {
        int memRow = -1;
        int csvRow = -1;
        bool always = false;
        bool cancel = false;
    };
    struct Password {
        bool ok;
        std::string text;
    };

    FakeShell() { SetShellHooks(this); }
    ~FakeShell() override {
        SetShellHooks(nullptr);
        EXPECT_TRUE(picks.empty()) << "Target Select was never shown for a queued choice";
        EXPECT_TRUE(passwords.empty()) << "Input Password was never shown for a queued answer";
    }

    void UpdateDisableFunc() override { calls.push_back("UpdateDisableFunc"); }
    void UpdateMenu() override { calls.push_back("UpdateMenu"); }
    void UpdateExecButton() override { calls.push_back("UpdateExecButton"); }
    void SetToCurrentInfoForSb() override { calls.push_back("SetToCurrentInfoForSb"); }
    bool CloseOpenedDocument() override {
        calls.push_back("CloseOpenedDocument");
        return closeSucceeds;
    }
    void OpenFirstEnabledFunction() override { calls.push_back("OpenFirstEnabledFunction"); }
    bool RunTargetSelect() override {
        calls.push_back("RunTargetSelect");
        if (picks.empty()) {
            ADD_FAILURE() << "unexpected Target Select";
            return false;
        }
        const Pick pick = picks.front();
        picks.pop_front();
        return !pick.cancel && ApplyTargetSelection(pick.memRow, pick.csvRow, pick.always);
    }
    bool RunPassword(std::string& typed) override {
        calls.push_back("RunPassword");
        if (passwords.empty()) {
            ADD_FAILURE() << "unexpected Input Password";
            return false;
        }
        const Password answer = passwords.front();
        passwords.pop_front();
        typed = answer.text;
        return answer.ok;
    }
    // Scans as the preparation dialog does.
    bool RunPreparation() override;

    int Count(const std::string& call) const;

    std::vector<std::string> calls;
    std::deque<Pick> picks;
    std::deque<Password> passwords;
    bool closeSucceeds = true;
};

// One configuration of the test folder.
struct TestConfig {
    const char* device;
    const char* customer;
    const char* destination;
    const char* model;
    const char* ver;
    const char* subVer;
    const char* pass;
};

class ConfigWorld : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Writes the standard definitions, the key file and the sample configurations of these tests.
    void WriteDefinitions();
    void WriteSbs(const std::string& fileName, const TestConfig& c);
    void WriteMem(const std::string& fileName, const TestConfig& c);
    void WriteEnciphered(const std::string& relative, const std::string& plain);
    // Builds the objects (options first: TVK_RAZA2.ini and TVK_RAZA2_sim.ini) and scans the folder as
    // start-up does.
    void Start(const std::string& ini = "", const std::string& simIni = "");

    int MemIndex(const std::string& key) const;  // index of the memory record with that key
    std::string CurrentKey() const;
    std::string Option(const char* key) const;

    platform::TempFolder dir;
    std::unique_ptr<platform::ScriptedUi> ui;
    std::unique_ptr<platform::ScopedVirtualClock> clock;
    std::unique_ptr<FakeShell> shell;
    std::shared_ptr<sim::CSimBoard> board;

  private:
    std::string previousFolder_;
    bool built_ = false;
};

// Keys of the test configurations.
inline constexpr const char* kTamberKey = "GLX7-N_KVR_Tamber_MXQ_1.05_1A";
inline constexpr const char* kWisp200Key = "GLX7-L_KVR_Wisp_None_2.00";
inline constexpr const char* kWisp201Key = "GLX7-L_KVR_Wisp_None_2.01";
inline constexpr const char* kMicaKey = "GLX7-M_KVR_Corvane_Mica_1.10";
inline constexpr const char* kNoltKey = "GLX7-Q_KVR_Nolt_None_1.00";
inline constexpr const char* kKiteKey = "GLX7-K_KVR_Corvane_Kite_1.00";
inline constexpr const char* kTamberPass = "tamber";
inline constexpr const char* kWispPass = "wisp!";
inline constexpr const char* kUserCsvMem = "GLX7-N_User_Sample_1.05_1A_mem.csv";

#include "app/shell/Startup.h"

#include <cstring>
#include <memory>

#include "app/TVK_RAZA2App.h"
#include "app/config/TargetConfig.h"
#include "app/shell/MainFrame.h"
#include "app/shell/SettingsDialogs.h"
#include "app/shell/ShellState.h"
#include "definitions/XmlFile.h"
#include "link/Serial.h"
#include "platform/AppFolder.h"
#include "platform/Profile.h"
#include "platform/Ui.h"

namespace {

std::unique_ptr<CMainFrame> g_mainFrame;
std::unique_ptr<CMailSettingDlg> g_mailDialog;

// Section FRAME: which function each key opens at start, in this order. (The key SMBCOM opens the logger
// and the key SBDC the command console.)
struct FrameKey {
    const char* key;
    const char* def;
    int function;
};
constexpr FrameKey kFrameKeys[] = {
    {"SMBCOM", "1", FUNC_SBDC},
    {"INITCALIB", "0", FUNC_INIT_CALIB},
    {"SBDC", "0", FUNC_SMBUS_COMMAND},
    {"RMA", "0", FUNC_RMA},
};

void OpenFrameWindows() {
    for (const FrameKey& k : kFrameKeys) {
        const std::string value = platform::GetProfileString(theApp.iniPath, "FRAME", k.key, k.def, 1);
        if (value == "1" && theApp.functionTable[k.function].enabled == 1)
            (g_mainFrame.get()->*pCreateFunc[k.function])();
    }
}

void ClearCurrentConfiguration() {
    std::memset(&XmlFile.curInfo, 0, sizeof XmlFile.curInfo);
    theApp.sbsFileName.clear();
    theApp.memoryFileName.clear();
    XmlFile.curDest = GetNowDest();
    theApp.SetCommonCmd();
    UpdateDisableFunc();
}

int Fail() {
    SetShellHooks(nullptr);
    g_mainFrame.reset();
    return 0;
}

}  // namespace

CMainFrame* MainFrame() { return g_mainFrame.get(); }

int InitInstance() {
    // The tool keeps no framework state between runs (toolbar layout, placement, recent files): nothing
    // is stored, so nothing has to be deleted at exit.
    PreLoadState();
    theApp.ReadStartOptions();
    if (theApp.mailPresent) {
        g_mailDialog = std::make_unique<CMailSettingDlg>(theApp.appFolder);
        theApp.mailSettingsDialog = g_mailDialog.get();
    }

    g_mainFrame = std::make_unique<CMainFrame>();
    SetShellHooks(g_mainFrame.get());
    g_mainFrame->DispSampleMenu();

    Serial.ChangeI2cClock(CLOCK_100KHZ);
    if (!XmlFile.ParseXmlFile_SBS_STD(platform::PathIn("configuration/sbs/SBS_STD.bin"))) {
        platform::Message(kSbsStdInvalid);
        return Fail();
    }
    XmlFile.CreateXmlList();
    g_mainFrame->RunPreparation();

    ClearCurrentConfiguration();
    const FIRST_CONFIG_RESULT first = FirstConfiguration();
    if (first == FIRST_CONFIG_FATAL) return Fail();

    g_mainFrame->UpdateMenu();
    g_mainFrame->UpdateExecButton();
    g_mainFrame->update();
    g_mainFrame->SetToCurrentInfoForSb();

    if (first == FIRST_CONFIG_LOADED && XmlFile.MemBinNum != 0 && XmlFile.SbsBinNum != 0) OpenFrameWindows();
    g_mainFrame->show();
    g_mainFrame->raise();
    return 1;
}

int ExitInstance() {
    if (TheAppAlive()) {
        theApp.consoleRecords.clear();
        theApp.gpibLibrary.Unload();
        theApp.gpibPresent = 0;
        theApp.gpibFunctions.fill(nullptr);
        theApp.mailSettingsDialog = nullptr;
    }
    g_mailDialog.reset();
    if (TheAppAlive()) {
        theApp.mailLibrary.Unload();
        theApp.mailPresent = 0;
        theApp.mailFunctions.fill(nullptr);
    }
    SetShellHooks(nullptr);
    g_mainFrame.reset();
    return 0;
}

/*
 * Drives start-up and shutdown around the event loop, owning the main frame and the optional mail
 * dialog. InitInstance registers the context menus, builds the frame and installs it as the shell
 * hooks, then parses SBS_STD.bin and scans the definition list. It then clears the current
 * configuration, picks the first one and refreshes the menu, toolbar and status bar. Only then are
 * the windows listed in section FRAME opened. Any failure runs Fail, which detaches the hooks
 * before destroying the frame. ExitInstance unloads the optional libraries while theApp is still
 * alive and destroys the frame last.
 */
#include "app/shell/Startup.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "app/TVK_RAZA2App.h"
#include "app/config/ConfigRules.h"
#include "app/config/LinkHandOff.h"
#include "app/config/TargetConfig.h"
#include "app/shell/MainFrame.h"
#include "app/shell/SettingsDialogs.h"
#include "app/shell/ShellState.h"
#include "definitions/XmlFile.h"
#include "link/Serial.h"
#include "platform/AppFolder.h"
#include "platform/Profile.h"
#include "platform/Ui.h"
#include "platform/qt/WindowFit.h"

namespace {

// Owns the frame; MainFrame hands out the raw pointer, which is null outside a run.
std::unique_ptr<CMainFrame> g_mainFrame;
std::unique_ptr<CMailSettingDlg> g_mailDialog;

// Section FRAME: the functions whose entry names a key open at start, in the function table's order.
void OpenFrameWindows() {
    for (const FUNCTION_INFO& f : Functions()) {
        // Functions with an empty frameKey are never opened at start.
        if (*f.frameKey == '\0') continue;
        const std::string value =
            platform::GetProfileString(theApp.iniPath, "FRAME", f.frameKey, f.frameDefault, 1);
        // The key must read exactly "1" and the function must be enabled, so a disabled function
        // listed in FRAME stays closed.
        if (value == "1" && theApp.functionTable[f.function].enabled == 1)
            g_mainFrame->OpenFunction(f.function);
    }
}

// Clearing both file names makes CurrentShellConfig skip the stale memory areas. The availability
// recompute therefore has to come after the clearing and after the destination reset.
void ClearCurrentConfiguration() {
    std::memset(&XmlFile.curInfo, 0, sizeof XmlFile.curInfo);
    theApp.sbsFileName.clear();
    theApp.memoryFileName.clear();
    XmlFile.curDest = GetNowDest();
    SetCommonCmd();
    UpdateDisableFunc();
}

int Fail() {
    // The hooks are detached before the frame is destroyed, so nothing calls into a deleted frame.
    SetShellHooks(nullptr);
    g_mainFrame.reset();
    return 0;
}

}  // namespace

CMainFrame* MainFrame() { return g_mainFrame.get(); }

int InitInstance() {
    InstallDialogFitting();
    // The tool keeps no framework state between runs (toolbar layout, placement, recent files): nothing
    // is stored, so nothing has to be deleted at exit.
    PreLoadState();
    // The start options are read first, because they set mailPresent, which decides whether the
    // mail dialog is created.
    theApp.ReadStartOptions();
    if (theApp.mailPresent) {
        g_mailDialog = std::make_unique<CMailSettingDlg>(theApp.appFolder);
        theApp.mailSettingsDialog = g_mailDialog.get();
    }

    g_mainFrame = std::make_unique<CMainFrame>();
    // The hooks point at the frame before any configuration step can call back through them.
    SetShellHooks(g_mainFrame.get());
    g_mainFrame->DispSampleMenu();

    Serial.ChangeI2cClock(CLOCK_100KHZ);
    if (!XmlFile.ParseXmlFile_SBS_STD(platform::PathIn(kSbsStdPath))) {
        // Started from another folder, a newcomer learns where the tool's own files are.
        const START_PLACE place = ThisStartPlace(platform::AppFolder());
        const std::string advice = StartFolderAdvice(place);
        if (!advice.empty()) std::fprintf(stderr, "TVK_RAZA2: %s\n", advice.c_str());
        platform::Message(SbsStdInvalidText(place));
        return Fail();
    }
    XmlFile.CreateXmlList();
    g_mainFrame->RunPreparation();

    ClearCurrentConfiguration();
    const FIRST_CONFIG_RESULT first = FirstConfiguration();
    // Only a fatal result ends start-up; every other result goes on with the current
    // configuration.
    if (first == FIRST_CONFIG_FATAL) return Fail();

    g_mainFrame->UpdateMenu();
    g_mainFrame->UpdateExecButton();
    g_mainFrame->update();
    g_mainFrame->SetToCurrentInfoForSb();

    // Windows are opened only after a configuration has loaded and both definition lists are
    // non-empty.
    if (first == FIRST_CONFIG_LOADED && XmlFile.MemBinNum != 0 && XmlFile.SbsBinNum != 0) OpenFrameWindows();
    g_mainFrame->show();
    g_mainFrame->raise();
    return 1;
}

int ExitInstance() {
    // Every theApp access is guarded, so exiting still works once the application object is gone.
    if (TheAppAlive()) {
        theApp.consoleRecords.clear();
        theApp.gpibLibrary.Unload();
        theApp.gpibPresent = 0;
        theApp.gpibFunctions.fill(nullptr);
        theApp.mailSettingsDialog = nullptr;
    }
    // The dialog is destroyed before the mail library is unloaded. Destroying it is a no-op when
    // InitInstance never created one.
    g_mailDialog.reset();
    if (TheAppAlive()) {
        theApp.mailLibrary.Unload();
        theApp.mailPresent = 0;
        theApp.mailFunctions.fill(nullptr);
        if (SerialObjectAlive()) HandLinkSettings();
    }
    SetShellHooks(nullptr);
    g_mainFrame.reset();
    return 0;
}

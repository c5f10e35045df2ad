#pragma once
// What the configuration selection needs from the GUI shell. The shell implements this interface and
// installs it once at start (SetShellHooks); tests install a fake that records the calls. With nothing
// installed every call is a no-op: the dialogs count as cancelled, closing documents succeeds.
//
// Every call is made on the interface thread.
#include <string>

class CShellHooks {
  public:
    virtual ~CShellHooks() = default;

    // Recomputes the enabled flags of the function table from the current configuration.
    virtual void UpdateDisableFunc() = 0;
    // Rebuilds the Window menu.
    virtual void UpdateMenu() = 0;
    // Rebuilds the toolbar.
    virtual void UpdateExecButton() = 0;
    // Writes "%s / %s" (theApp.sbsFileName, theApp.memoryFileName) into the status pane.
    virtual void SetToCurrentInfoForSb() = 0;
    // Closes every open document of every template. false: the user kept a document open (the
    // calibration close guard answered Cancel); the caller then abandons its switch-over and changes
    // nothing.
    virtual bool CloseOpenedDocument() = 0;
    // Opens the first function of the function table whose enabled flag is 1.
    virtual void OpenFirstEnabledFunction() = 0;
    // Runs the Target Select dialog (RunTargetSelectDialog of tvk_app_config_qt does all of it). true
    // when the user confirmed a selection; the dialog has then written the selection fields and, with
    // "Always select" ticked, the remembered configuration (ApplyTargetSelection).
    virtual bool RunTargetSelect() = 0;
    // Runs the Input Password dialog (RunPasswordDialog of tvk_app_config_qt). true when closed with OK;
    // typed receives at most 31 bytes of the field.
    virtual bool RunPassword(std::string& typed) = 0;
    // Runs the preparation dialog: the information scan of every listed definition file (the caller has
    // rebuilt the lists with CreateXmlList). true when the scan read every file.
    virtual bool RunPreparation() = 0;
    // Tells the user which step of a configuration load runs, while the load holds the interface: a busy
    // cursor and the step in the status bar. An empty step ends the load's progress. Shows nothing by
    // default.
    virtual void ShowLoadStep(const std::string& step) { (void)step; }
};

// The installed hooks (nullptr: none). The shell owns the object; it stays installed until replaced.
void SetShellHooks(CShellHooks* hooks);
CShellHooks& ShellHooks();

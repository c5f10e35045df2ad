#pragma once
// The main window: an MDI frame with the menu bar, one toolbar and the status bar. It opens the
// functions (one window per document template), rebuilds menu and toolbar after a configuration change
// and runs the commands of the Configuration, Setting and Help menus. It is the shell that the
// configuration selection talks to (CShellHooks).
#include <QAction>
#include <QLabel>
#include <QMainWindow>
#include <QMdiArea>
#include <QPointer>
#include <QToolBar>
#include <array>
#include <set>
#include <vector>

#include "app/config/ShellHooks.h"
#include "app/shell/ChildFrame.h"
#include "app/shell/ShellIds.h"
#include "app/shell/ShellModel.h"

// The toolbar: the buttons of the loaded toolbar resource, the active function's button drawn active.
class CMyToolBar : public QToolBar {
    Q_OBJECT
  public:
    explicit CMyToolBar(QWidget* parent = nullptr);

    // The framework loads a toolbar resource: every button of it.
    void LoadToolbar(int resource);
    // The resource is loaded without its buttons, for a caller that sets the buttons next.
    void SelectResource(int resource) { resource_ = resource; }
    int Resource() const { return resource_; }
    // Shows these buttons of the loaded resource in this order. The buttons shown already are kept when
    // they are the same, with the same one drawn active.
    void SetButtons(const std::vector<int>& commands);
    std::vector<int> Buttons() const { return buttons_; }
    int ActiveCommand() const { return ActiveCommandOf(resource_); }
    // The toolbar of this tool cannot be closed by the user.
    bool CanBeClosed() const { return false; }
    // Buttons the user hid in the customisation dialog; they stay hidden across rebuilds of this run.
    void SetHiddenButtons(const std::set<int>& commands);
    bool IsButtonShown(int command) const { return hidden_.count(command) == 0; }
    const std::set<int>& HiddenButtons() const { return hidden_; }

  signals:
    void Command(int id);

  private:
    void ShowButtonStates();

    int resource_ = 128;
    std::vector<int> buttons_;
    int drawnActive_ = 0;  // the command whose button was drawn active when the buttons were built
    std::set<int> hidden_;
};

class CMainFrame : public QMainWindow, public CShellHooks {
    Q_OBJECT
  public:
    explicit CMainFrame(QWidget* parent = nullptr);
    ~CMainFrame() override;

    // ---- Functions (one window per template) ----
    // The create handler of every command of the function table (and of Q7V/K-Tide): opens the window of
    // the template its entry chooses, one window per template, or runs its command.
    void OnFunctionCreate(const FUNCTION_INFO& function);
    // The create handler of a function of the function table (AppFunction).
    void OpenFunction(int function);

    // Opens the template's window or activates the one that is open, then loads the toolbar of command
    // (0: keep the toolbar).
    void OpenTemplate(int templateNo, int command);
    // The window of a template, or null when it has none open.
    CChildFrame* FunctionWindow(int templateNo) const;
    QMdiArea* MdiArea() const { return mdi_; }
    CMyToolBar* ToolBar() const { return toolBar_; }
    QLabel* FilesPane() const { return filesPane_; }

    // Runs a command as its menu item or toolbar button does.
    void OnCommand(int id);

    // ---- Menu, toolbar and status bar ----
    void DispSampleMenu();
    void ChangeToolBar(int command);
    void ControlBar(int show);
    void PutStatusBarOrg(int paneId, const QString& text);
    const MENU_BAR& Menu() const { return menu_; }

    // ---- CShellHooks ----
    void UpdateDisableFunc() override;
    void UpdateMenu() override;
    void UpdateExecButton() override;
    void SetToCurrentInfoForSb() override;
    bool CloseOpenedDocument() override;
    void OpenFirstEnabledFunction() override;
    bool RunTargetSelect() override;
    bool RunPassword(std::string& typed) override;
    bool RunPreparation() override;
    void ShowLoadStep(const std::string& step) override;

    // ---- Setting and Help commands ----
    void OnPortSetting();
    void OnColorSetting();
    void OnGridFontSetting();
    void OnMailSetting();
    void OnCurrentInfo();
    void OnAppAbout();
    void OnWindowManager();

    // ---- Toolbar customisation ----
    void OnViewCustomize();
    // A toolbar the user creates: the chosen commands' buttons; null when no command was chosen.
    QToolBar* CreateUserToolbar(const QString& name, const std::vector<int>& commands);
    // A newly created user toolbar gets the customise button as its last button.
    void OnToolbarCreateNew(QToolBar* bar);
    std::vector<QToolBar*> UserToolbars() const;
    // The toolbar context menu: the toolbars, then the customise command.
    QMenu* createPopupMenu() override;

  protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    void RenderMenu();
    void CascadeChildren();
    void TileChildren(bool horizontal);
    // Closes every function window without asking; false when one of them stayed open.
    bool CloseAllWindows();
    bool AnyWindowOpen() const;

    QMdiArea* mdi_;
    CMyToolBar* toolBar_;
    QLabel* filesPane_;
    bool loadBusy_ = false;  // a configuration load set the busy cursor
    MENU_BAR menu_;
    std::array<QPointer<CChildFrame>, kTemplateCount + 1> functionWindows_{};
    std::vector<QPointer<QToolBar>> userToolBars_;
};

// A toolbar button of a command: its picture, prompt and id (data); the caller connects it.
QAction* AddCommandButton(QToolBar* bar, int command, bool active);

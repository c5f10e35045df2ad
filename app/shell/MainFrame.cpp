/*
 * Runs the application's MDI main window and its command toolbar. A command id comes from a menu
 * action, a toolbar button or a user toolbar and reaches OnCommand. OnCommand either resolves it
 * to a function entry, which OnFunctionCreate turns into a template window through OpenTemplate
 * and a toolbar switch through ChangeToolBar, or runs a setting, help or window-arrangement
 * handler. functionWindows_ holds at most one child per template number and is cleared when a
 * child reports Closed. After a configuration change, UpdateMenu and UpdateExecButton rebuild the
 * menu and the buttons from CurrentShellConfig and CurrentEnabledFlags. Closing the frame or
 * switching configuration asks the calibration guard before every child is closed.
 */
#include "app/shell/MainFrame.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QScreen>
#include <QStatusBar>
#include <algorithm>
#include <cmath>

#include "app/TVK_RAZA2App.h"
#include "app/config/TargetConfig.h"
#include "app/config/qt/PassDlg.h"
#include "app/config/qt/XmlSelUserDlg.h"
#include "app/shell/Artwork.h"
#include "app/shell/FrameDialogs.h"
#include "app/shell/PortDlg.h"
#include "app/shell/SettingsDialogs.h"
#include "app/shell/SharedDialogs.h"
#include "app/shell/ShellIds.h"
#include "app/shell/ShellState.h"
#include "app/shell/ViewTable.h"
#include "platform/qt/WindowFit.h"

// ---- CMyToolBar ----

CMyToolBar::CMyToolBar(QWidget* parent) : QToolBar(QStringLiteral("Standard"), parent) {
    setObjectName(QStringLiteral("toolBar"));
    setIconSize(QSize(41, 31));
    setMovable(true);
    setFloatable(false);
    // CanBeClosed is fixed at false, so the toolbar's entry in the context menu cannot hide it.
    toggleViewAction()->setEnabled(CanBeClosed());
}

// Stores the resource first, because ToolbarResourceButtons and ActiveCommand both read it, then
// builds every button of that resource.
void CMyToolBar::LoadToolbar(int resource) {
    resource_ = resource;
    SetButtons(ToolbarResourceButtons(resource));
}

// The command id goes into data(), and ShowButtonStates, SetHiddenButtons and UpdateExecButton
// read it back from there. The status tip repeats the prompt, so hovering a button shows it in
// pane 0 through messageChanged.
QAction* AddCommandButton(QToolBar* bar, int command, bool active) {
    QAction* action = bar->addAction(ToolbarIcon(command, active), QString::fromUtf8(CommandPrompt(command)));
    action->setObjectName(QStringLiteral("tool%1").arg(command));
    action->setData(command);
    action->setStatusTip(action->text());
    return action;
}

// Rebuilds only when the command list, the active command or the action count differs from the
// last build. Otherwise it refreshes the checked and visible states of the buttons it already has.
void CMyToolBar::SetButtons(const std::vector<int>& commands) {
    const int active = ActiveCommand();
    // A configuration switch sets the same buttons several times: each rebuild draws every button anew and
    // has the frame laid out again once the replaced buttons are gone.
    if (commands == buttons_ && active == drawnActive_ && actions().size() == qsizetype(commands.size())) {
        ShowButtonStates();
        return;
    }
    // The toolbar owns its buttons' actions: removed, they are deleted, not left behind as its children.
    // A click on a button runs this rebuild from inside that button's trigger, so they go once the event
    // loop has them again, as the toolbar's own button widgets do.
    const QList<QAction*> old = actions();
    clear();
    for (QAction* action : old)
        if (action->parent() == this) action->deleteLater();
    // Recorded before the buttons are built, so the next call can compare against this build.
    buttons_ = commands;
    drawnActive_ = active;
    for (int id : commands) {
        QAction* action = AddCommandButton(this, id, id == active);
        // Checkable buttons let the active one be drawn pressed. Qt toggles the check on a click,
        // so the lambda puts it back: with command 3 active, clicking button 5 leaves 5 unchecked.
        action->setCheckable(true);
        connect(action, &QAction::triggered, this, [this, id, action] {
            action->setChecked(id == ActiveCommand());  // a click never changes which button is drawn active
            emit Command(id);
        });
    }
    ShowButtonStates();
}

// Touches only the checked and visible flags; the buttons themselves stay as they are.
void CMyToolBar::ShowButtonStates() {
    const int active = ActiveCommand();
    for (QAction* action : actions()) {
        const int id = action->data().toInt();
        action->setChecked(id == active);
        action->setVisible(IsButtonShown(id));
    }
}

// Changes only visibility; the checked states and buttons_ stay as they are.
void CMyToolBar::SetHiddenButtons(const std::set<int>& commands) {
    hidden_ = commands;
    for (QAction* action : actions()) action->setVisible(IsButtonShown(action->data().toInt()));
}

// ---- CMainFrame ----

CMainFrame::CMainFrame(QWidget* parent) : QMainWindow(parent) {
    setObjectName(QStringLiteral("mainFrame"));
    setWindowIcon(AppIcon());
    mdi_ = new QMdiArea(this);
    mdi_->setObjectName(QStringLiteral("mdiArea"));
    setCentralWidget(mdi_);
    // When the last child goes, the signal can carry null; qobject_cast then yields null and
    // nothing runs.
    connect(mdi_, &QMdiArea::subWindowActivated, this, [](QMdiSubWindow* w) {
        if (auto* child = qobject_cast<CChildFrame*>(w)) child->ActivateFrame();
    });

    toolBar_ = new CMyToolBar(this);
    addToolBar(Qt::TopToolBarArea, toolBar_);
    toolBar_->LoadToolbar(IDR_MAINFRAME);
    connect(toolBar_, &CMyToolBar::Command, this, &CMainFrame::OnCommand);

    // Pane 0 shows the prompts of the commands ("Ready" when idle); pane 126 the definition files.
    auto* messagePane = new QLabel(QStringLiteral("Ready"), this);
    messagePane->setObjectName(QStringLiteral("pane0"));
    filesPane_ = new QLabel(this);
    filesPane_->setObjectName(QStringLiteral("pane%1").arg(ID_INDICATOR_FILES));
    filesPane_->setMinimumWidth(500);
    statusBar()->addPermanentWidget(messagePane, 1);
    statusBar()->addPermanentWidget(filesPane_, 1);
    // Both status tips and showMessage arrive here, so pane 0 mirrors whatever the status bar
    // would show.
    connect(statusBar(), &QStatusBar::messageChanged, messagePane, [messagePane](const QString& text) {
        messagePane->setText(text.isEmpty() ? QStringLiteral("Ready") : text);
    });

    // F6 and Shift+F6 go to the next and the previous window.
    auto* next = new QAction(this);
    next->setShortcut(QKeySequence(Qt::Key_F6));
    connect(next, &QAction::triggered, mdi_, &QMdiArea::activateNextSubWindow);
    auto* previous = new QAction(this);
    previous->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F6));
    connect(previous, &QAction::triggered, mdi_, &QMdiArea::activatePreviousSubWindow);
    // The shortcuts fire only while their actions belong to a widget in the active window, so they
    // are added to the frame.
    addActions({next, previous});

    // The menu starts from the resource menu; UpdateMenu later replaces menu_ with the computed
    // one.
    menu_ = ResourceMenu();
    RenderMenu();
    setWindowTitle(QString::fromUtf8(kAppTitle));
    // A smaller screen would hide the status bar below its edge.
    QSize size(1280, 860);
    // For example, an available area of 1366x728 gives a 1280x728 window.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        size = size.boundedTo(screen->availableGeometry().size());
    resize(size);
}

CMainFrame::~CMainFrame() {
    // Clears the global hooks only if they point at this frame; a registration made by another
    // frame stays. The cast compares the address of the CShellHooks base part.
    if (&ShellHooks() == static_cast<CShellHooks*>(this)) SetShellHooks(nullptr);
}

void CMainFrame::changeEvent(QEvent* event) {
    // The title stays fixed: a maximised child does not add its name to it.
    if (event->type() == QEvent::WindowTitleChange && windowTitle() != QString::fromUtf8(kAppTitle))
        setWindowTitle(QString::fromUtf8(kAppTitle));
    QMainWindow::changeEvent(event);
}

// ---- Functions ----

void CMainFrame::OpenFunction(int function) {
    // An unknown function number gives no entry and does nothing.
    if (const FUNCTION_INFO* f = FunctionInfo(function)) OnFunctionCreate(*f);
}

void CMainFrame::OnFunctionCreate(const FUNCTION_INFO& f) {
    // Entries with a run callback do their work directly and open no window.
    if (f.run) {
        f.run();
        return;
    }
    // Reread from the ini file before the template is chosen, so chooseTemplate sees the current
    // value.
    if (f.command == ID_FLASHUPDATE_CREATE) theApp.easyFlashUpdate = ReadEasyFlashUpdate(theApp.iniPath);
    // An entry without a chooser gives template 0, which OpenTemplate rejects, so only the toolbar
    // rule below could matter, and it is never reached.
    const int templateNo =
        f.chooseTemplate ? f.chooseTemplate(CurrentShellConfig(), theApp.easyFlashUpdate) : 0;
    // A function without a toolbar of its own (OperationStatus, LifeTime) leaves the toolbar as it is.
    OpenTemplate(templateNo, f.button.activeResource != 0 ? f.command : 0);
}

void CMainFrame::OpenTemplate(int templateNo, int command) {
    // Slot 0 of functionWindows_ is never used; valid template numbers run from 1 to
    // kTemplateCount.
    if (templateNo < 1 || templateNo > kTemplateCount) return;
    // The QPointer turns null once its child is deleted, so a closed window is never reactivated.
    if (CChildFrame* open = functionWindows_[templateNo]) {
        mdi_->setActiveSubWindow(open);
        open->ActivateFrame();
    } else {
        auto* child = new CChildFrame(templateNo, CreateTemplateView(templateNo, nullptr));
        // Clears the slot only if it still holds this child, so a newer window for the same
        // template is not lost.
        connect(child, &CChildFrame::Closed, this, [this](CChildFrame* closed) {
            const int t = closed->TemplateNo();
            if (functionWindows_[t] == closed) functionWindows_[t] = nullptr;
        });
        mdi_->addSubWindow(child);
        child->showMaximized();
        mdi_->setActiveSubWindow(child);
        functionWindows_[templateNo] = child;
        // The slot is filled before the menu is recomputed from the current configuration and
        // enabled flags.
        UpdateMenu();
    }
    // The toolbar switches both when a window is opened and when an existing one is reactivated.
    if (command != 0) ChangeToolBar(command);
}

CChildFrame* CMainFrame::FunctionWindow(int templateNo) const {
    if (templateNo < 1 || templateNo > kTemplateCount) return nullptr;
    return functionWindows_[templateNo];
}

void CMainFrame::OnCommand(int id) {
    // Function-table commands take precedence: an id found there never reaches the switch.
    if (const FUNCTION_INFO* f = CommandInfo(id)) {
        OnFunctionCreate(*f);
        return;
    }
    switch (id) {
        case ID_XML_SELECT:
            ::OnXmlSelect();
            break;
        case ID_PORT_SETTING:
            OnPortSetting();
            break;
        case ID_COLOR_SETTING:
            OnColorSetting();
            break;
        case ID_GRID_HEIGHT:
            OnGridFontSetting();
            break;
        case ID_MAIL_SETTING:
            OnMailSetting();
            break;
        case ID_CURRENT_INFO:
            OnCurrentInfo();
            break;
        case ID_APP_ABOUT:
            OnAppAbout();
            break;
        case ID_WINDOW_CASCADE:
            CascadeChildren();
            break;
        case ID_WINDOW_TILE_HORZ:
            TileChildren(true);
            break;
        case ID_WINDOW_TILE_VERT:
            TileChildren(false);
            break;
        case ID_WINDOW_MANAGER:
            OnWindowManager();
            break;
        case ID_VIEW_CUSTOMIZE:
            OnViewCustomize();
            break;
        // Any other id is ignored.
        default:
            break;
    }
}

void CMainFrame::CascadeChildren() {
    // Each window one title bar below and to the right of the one before, all of one size that leaves
    // every title readable (the framework's cascade shrinks windows that were maximised to a sliver).
    QList<QMdiSubWindow*> windows = mdi_->subWindowList();
    if (windows.isEmpty()) return;
    // The active window ends in front.
    if (QMdiSubWindow* active = mdi_->activeSubWindow(); windows.removeOne(active)) windows.append(active);
    const QRect area = mdi_->viewport()->rect();
    const int step = TitleBarHeight(windows.front());
    const int n = static_cast<int>(windows.size());
    // For example, 3 windows in a 1000x700 area with a 25-pixel title bar give width 950, unless a
    // title needs more, and height 650 at (0,0), (25,25) and (50,50). The height never drops below
    // four title bars.
    int width = area.width() - step * (n - 1);
    for (QMdiSubWindow* w : windows) width = std::max(width, TitleBarWidth(w));
    const int height = std::max(area.height() - step * (n - 1), 4 * step);
    for (int i = 0; i < n; ++i) {
        QMdiSubWindow* w = windows[i];
        // A maximised or minimised window is first returned to normal state so that the geometry
        // applies.
        w->showNormal();
        w->setGeometry(step * i, step * i, width, height);
        // Windows are raised in list order, so the last one, the active window, ends on top.
        w->raise();
    }
}

void CMainFrame::TileChildren(bool horizontal) {
    const QList<QMdiSubWindow*> windows = mdi_->subWindowList();
    if (windows.isEmpty()) return;
    const QRect area = mdi_->viewport()->rect();
    const int n = static_cast<int>(windows.size());
    for (int i = 0; i < n; ++i) {
        QMdiSubWindow* w = windows[i];
        w->showNormal();
        if (horizontal)  // one above the other, each the full width
            w->setGeometry(0, area.height() * i / n, area.width(), area.height() / n);
        else
            w->setGeometry(area.width() * i / n, 0, area.width() / n, area.height());
    }
}

// ---- Menu, toolbar, status bar ----

void CMainFrame::RenderMenu() {
    QMenuBar* bar = menuBar();
    // The whole bar is rebuilt from menu_: popups are named menu<index> and items cmd<id>. An item
    // id of 0 becomes a separator, and a greyed popup is disabled as a whole.
    bar->clear();
    for (size_t p = 0; p < menu_.popups.size(); ++p) {
        const MENU_POPUP& popup = menu_.popups[p];
        QMenu* menu = bar->addMenu(QString::fromStdString(popup.title));
        menu->setObjectName(QStringLiteral("menu%1").arg(p));
        menu->menuAction()->setEnabled(!popup.greyed);
        for (const MENU_ITEM& item : popup.items) {
            if (item.id == 0) {
                menu->addSeparator();
                continue;
            }
            QAction* action = menu->addAction(QString::fromStdString(item.text));
            action->setObjectName(QStringLiteral("cmd%1").arg(item.id));
            action->setData(item.id);
            action->setStatusTip(QString::fromUtf8(CommandPrompt(item.id)));
            const int id = item.id;
            connect(action, &QAction::triggered, this, [this, id] { OnCommand(id); });
        }
    }
}

// The scope operator calls the free function; unqualified, the call would find this member and
// recurse.
void CMainFrame::UpdateDisableFunc() { ::UpdateDisableFunc(); }

void CMainFrame::UpdateMenu() {
    menu_ = ComputeMenu(CurrentShellConfig(), CurrentEnabledFlags());
    RenderMenu();
}

void CMainFrame::UpdateExecButton() {
    // The buttons are computed for the resource already selected, so ChangeToolBar must select the
    // resource before calling this.
    toolBar_->SetButtons(ComputeToolbar(toolBar_->Resource(), CurrentShellConfig(), CurrentEnabledFlags()));
    // A user toolbar offers only what the frame's toolbar offers: no button opens an unavailable function.
    const std::vector<int> offered = toolBar_->Buttons();
    for (QToolBar* bar : UserToolbars())
        for (QAction* action : bar->actions()) {
            const int id = action->data().toInt();
            // Buttons are hidden rather than removed, so they reappear on a later call once they
            // are offered again. The customise button is never hidden.
            if (id != ID_VIEW_CUSTOMIZE)
                action->setVisible(std::find(offered.begin(), offered.end(), id) != offered.end());
        }
}

void CMainFrame::DispSampleMenu() {
    // The sample toolbar replaces the buttons, and the frame ends shown in normal, not maximised,
    // state.
    toolBar_->SetButtons(ComputeSampleToolbar(CurrentShellConfig(), CurrentEnabledFlags()));
    showMaximized();
    hide();
    showNormal();
}

void CMainFrame::ChangeToolBar(int command) {
    // Painting stops while the resource is swapped and the buttons are rebuilt, and resumes once
    // they are complete.
    ControlBar(0);
    // The resource's buttons are narrowed to the available functions before any is built.
    toolBar_->SelectResource(ToolbarResourceOf(command));
    UpdateExecButton();
    ControlBar(1);
}

// 0 suspends painting; any other value re-docks the bar if it is no longer in a toolbar area, then
// repaints and shows it.
void CMainFrame::ControlBar(int show) {
    // The buttons are rebuilt between the two calls; the bar is docked again afterwards.
    if (show == 0) {
        toolBar_->setUpdatesEnabled(false);
        return;
    }
    if (toolBarArea(toolBar_) == Qt::NoToolBarArea) addToolBar(Qt::TopToolBarArea, toolBar_);
    toolBar_->setUpdatesEnabled(true);
    toolBar_->show();
}

void CMainFrame::PutStatusBarOrg(int paneId, const QString& text) {
    // Only the files pane is addressable; any other pane id is ignored.
    if (paneId == ID_INDICATOR_FILES) filesPane_->setText(text);
}

// loadBusy_ keeps the override cursor, which Qt stacks, pushed once per load however many steps
// arrive. It is popped once when the empty step ends the load.
void CMainFrame::ShowLoadStep(const std::string& step) {
    if (step.empty()) {
        if (loadBusy_) QApplication::restoreOverrideCursor();
        loadBusy_ = false;
        statusBar()->clearMessage();
        return;
    }
    if (!loadBusy_) QApplication::setOverrideCursor(Qt::WaitCursor);
    loadBusy_ = true;
    statusBar()->showMessage(QString::fromStdString(step));
    // The load holds the event loop: paint the step now.
    if (auto* pane = statusBar()->findChild<QLabel*>(QStringLiteral("pane0"))) pane->repaint();
}

void CMainFrame::SetToCurrentInfoForSb() {
    PutStatusBarOrg(ID_INDICATOR_FILES,
                    QString::fromStdString(StatusPaneText(theApp.sbsFileName, theApp.memoryFileName)));
}

// ---- Closing ----

bool CMainFrame::CloseAllWindows() {
    bool allClosed = true;
    for (QPointer<CChildFrame>& window : functionWindows_)
        if (window && !window->CloseWithoutAsking()) allClosed = false;
    return allClosed;
}

bool CMainFrame::AnyWindowOpen() const {
    for (const QPointer<CChildFrame>& window : functionWindows_)
        if (window) return true;
    return false;
}

bool CMainFrame::CloseOpenedDocument() {
    // The calibration guard covers closing all windows too: a configuration switch must not drop the
    // backed-up Own data of an unfinished calibration without the user's word.
    if (AnyWindowOpen() && !CalibrationCloseAllowed(*MdiArea())) return false;
    return CloseAllWindows();
}

void CMainFrame::closeEvent(QCloseEvent* event) {
    // The same guard as CloseOpenedDocument; ignoring the event keeps the application running.
    if ((AnyWindowOpen() && !CalibrationCloseAllowed(*MdiArea())) || !CloseAllWindows()) {
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
}

void CMainFrame::OpenFirstEnabledFunction() {
    // Opens only the first function whose enabled flag is exactly 1; if none has it, nothing
    // opens.
    for (int f = 0; f < FUNC_COUNT; ++f)
        if (theApp.functionTable[f].enabled == 1) {
            OpenFunction(f);
            return;
        }
}

// ---- Dialogs of the configuration selection ----

bool CMainFrame::RunTargetSelect() { return RunTargetSelectDialog(this); }
bool CMainFrame::RunPassword(std::string& typed) { return RunPasswordDialog(this, typed); }

bool CMainFrame::RunPreparation() {
    CPreparationProgDlg dialog(this);
    // Success is a return value of 0 from Run.
    return dialog.Run() == 0;
}

// ---- Setting and Help ----

void CMainFrame::OnPortSetting() {
    CPortDlg dialog(this);
    dialog.exec();
}

void CMainFrame::OnColorSetting() {
    // The dialog edits a copy of the four colours. After exec the copy is written back whatever
    // way the dialog closed, and bitColorsChanged goes from 0 to 1.
    ST_COLOR_PARAM colors{theApp.bitColorOn, theApp.bitColorOff, theApp.bitColorError,
                          theApp.bitColorReserved};
    theApp.bitColorsChanged = 0;
    CColorSetting dialog(colors, this);
    dialog.exec();
    theApp.bitColorOn = colors.ON;
    theApp.bitColorOff = colors.OFF;
    theApp.bitColorError = colors.ERROR;
    theApp.bitColorReserved = colors.RESERVED;
    theApp.bitColorsChanged = 1;
}

void CMainFrame::OnGridFontSetting() {
    CGridFontSettingDlg dialog(this);
    dialog.exec();
}

void CMainFrame::OnMailSetting() {
    // The mail dialog belongs to theApp and is reused; nothing happens without mail support or
    // that dialog.
    if (!theApp.mailPresent || theApp.mailSettingsDialog == nullptr) return;
    static_cast<CMailSettingDlg*>(theApp.mailSettingsDialog)->exec();
}

void CMainFrame::OnCurrentInfo() {
    CInfoDlg dialog(this);
    dialog.exec();
}

void CMainFrame::OnAppAbout() {
    CAboutDlg dialog(this);
    dialog.exec();
}

void CMainFrame::OnWindowManager() {
    CWindowManagerDlg dialog(mdi_, this);
    dialog.exec();
}

// ---- Toolbar customisation ----

void CMainFrame::OnViewCustomize() {
    CToolbarCustomizeDlg dialog(this);
    dialog.exec();
}

QToolBar* CMainFrame::CreateUserToolbar(const QString& name, const std::vector<int>& commands) {
    // An empty command list creates nothing and returns null.
    if (commands.empty()) return nullptr;
    auto* bar = new QToolBar(name.trimmed(), this);
    // The vector keeps entries for deleted bars too, so names keep counting: after two bars, the
    // third is userToolBar3.
    bar->setObjectName(QStringLiteral("userToolBar%1").arg(userToolBars_.size() + 1));
    bar->setIconSize(toolBar_->iconSize());
    for (int id : commands)
        connect(AddCommandButton(bar, id, false), &QAction::triggered, this, [this, id] { OnCommand(id); });
    addToolBar(Qt::TopToolBarArea, bar);
    userToolBars_.emplace_back(bar);
    // The customise button is added after the commands, so it comes last.
    OnToolbarCreateNew(bar);
    return bar;
}

void CMainFrame::OnToolbarCreateNew(QToolBar* bar) {
    QAction* customize = bar->addAction(QString::fromUtf8(kCustomizeText));
    customize->setObjectName(QStringLiteral("tool%1").arg(ID_VIEW_CUSTOMIZE));
    customize->setData(int(ID_VIEW_CUSTOMIZE));
    connect(customize, &QAction::triggered, this, &CMainFrame::OnViewCustomize);
}

std::vector<QToolBar*> CMainFrame::UserToolbars() const {
    std::vector<QToolBar*> bars;
    // Bars that have been deleted are skipped.
    for (const QPointer<QToolBar>& bar : userToolBars_)
        if (bar) bars.push_back(bar);
    return bars;
}

QMenu* CMainFrame::createPopupMenu() {
    QMenu* menu = QMainWindow::createPopupMenu();
    // When the base class gives no menu, an empty one owned by the frame still offers the
    // customise command.
    if (menu == nullptr) menu = new QMenu(this);
    menu->addSeparator();
    QAction* customize = menu->addAction(QString::fromUtf8(kCustomizeText));
    customize->setObjectName(QStringLiteral("cmd%1").arg(ID_VIEW_CUSTOMIZE));
    customize->setData(int(ID_VIEW_CUSTOMIZE));
    connect(customize, &QAction::triggered, this, &CMainFrame::OnViewCustomize);
    return menu;
}

// The whole application started offscreen in a copy of the sample application folder, on the simulated
// gauge, and the shell's dialogs driven through their controls.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPointer>
#include <QScreen>
#include <QStatusBar>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>

#include "app/TVK_RAZA2App.h"
#include "app/config/TargetConfig.h"
#include "app/shell/ChildFrame.h"
#include "app/shell/FrameDialogs.h"
#include "app/shell/MainFrame.h"
#include "app/shell/PortDlg.h"
#include "app/shell/ProcessObjects.h"
#include "app/shell/SettingsDialogs.h"
#include "app/shell/SharedDialogs.h"
#include "app/shell/ShellIds.h"
#include "app/shell/Startup.h"
#include "app/shell/ViewTable.h"
#include "app/shell/testing/Edition.h"
#include "app/shell/testing/FrameHooks.h"
#include "calibration/qt/StepRunner.h"
#include "definitions/XmlFile.h"
#include "link/Serial.h"
#include "platform/AppFolder.h"
#include "platform/Files.h"
#include "platform/Profile.h"
#include "platform/ScriptedUi.h"
#include "platform/TempFolder.h"
#include "platform/qt/testing/Shots.h"
#include "tests/support/TestFolders.h"

namespace fs = std::filesystem;

namespace {

// The sample folder without the program and without a simulator session of an earlier run.
void CopySampleFolder(const std::string& to) {
    const fs::path from(testfolders::AppDir());
    for (const char* name : {"TVK_RAZA2.ini", "zelt2.ini", "TVK_RAZA2_sim.ini"})
        if (fs::exists(from / name)) fs::copy_file(from / name, fs::path(to) / name);
    fs::copy(from / "configuration", fs::path(to) / "configuration", fs::copy_options::recursive);
}

// A calibration form among the windows, as the frames' guard finds it: finished 0 while it has erased the
// Own data and not written them back.
struct CalibForm {
    explicit CalibForm(QWidget* windows, int finished) : view(windows), finished(finished) {
        (new CStepRunner(&view, nullptr))->GuardOwnData([this] { return this->finished == 0; });
    }
    QWidget view;
    int finished;
};

std::vector<int> MenuIds(QMenu* menu) {
    std::vector<int> ids;
    for (QAction* a : menu->actions())
        if (!a->isSeparator()) ids.push_back(a->data().toInt());
    return ids;
}

std::vector<int> ToolbarIds(QToolBar* bar) {
    std::vector<int> ids;
    for (QAction* a : bar->actions()) ids.push_back(a->data().toInt());
    return ids;
}

std::vector<int> WindowFunctionIds(CMainFrame& frame) {
    QMenu* window = frame.menuBar()->actions().at(0)->menu();
    std::vector<int> ids;
    for (int id : MenuIds(window))
        if (id != ID_WINDOW_CASCADE && id != ID_WINDOW_TILE_HORZ && id != ID_WINDOW_TILE_VERT &&
            id != ID_WINDOW_MANAGER)
            ids.push_back(id);
    return ids;
}

// The items of the edition this build is: the evaluation edition keeps Q7V/K-Tide (32964) in the Window
// menu and the toolbar.
std::vector<int> ThisEdition(std::vector<int> standard, std::vector<int> evaluation) {
    return kEvaluationBuild ? evaluation : standard;
}

QAction* ButtonOf(QToolBar* bar, int command) {
    for (QAction* a : bar->actions())
        if (a->data().toInt() == command) return a;
    return nullptr;
}

int RowOf(QListWidget* list, const QString& text) {
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->text() == text) return i;
    return -1;
}

// Runs a command that opens a modal dialog and closes the dialog as soon as it shows; its object name.
QString ModalDialogOf(const std::function<void()>& command) {
    QString seen;
    QTimer::singleShot(0, [&seen] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible()) {
                seen = d->objectName();
                d->reject();
            }
    });
    command();
    return seen;
}

int OpenWindowCount(CMainFrame& frame) {
    int n = 0;
    for (QMdiSubWindow* w : frame.MdiArea()->subWindowList())
        if (w->isVisible()) ++n;
    return n;
}

// The frame's own hooks, with Configuration > Select picking the Wisp pack and each step of a load
// recorded as the user sees it: the step, the status bar's message pane and whether the cursor is busy.
struct WatchLoad : CFrameHooks {
    struct Seen {
        std::string step, pane;
        bool busy;
    };
    std::vector<Seen> seen;
    using CFrameHooks::CFrameHooks;
    bool RunTargetSelect() override { return SelectMemoryDefinition("Wisp"); }
    void ShowLoadStep(const std::string& step) override {
        frame_.ShowLoadStep(step);
        const QCursor* cursor = QApplication::overrideCursor();
        seen.push_back({.step = step,
                        .pane = frame_.statusBar()->findChild<QLabel*>("pane0")->text().toStdString(),
                        .busy = cursor != nullptr && cursor->shape() == Qt::WaitCursor});
    }
};

class ShellGui : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        static int argc = 1;
        static char name[] = "tvk_app_shell_gui_tests";
        static char* argv[] = {name, nullptr};
        if (!QApplication::instance()) app_ = new QApplication(argc, argv);
    }
    static void TearDownTestSuite() {
        delete app_;
        app_ = nullptr;
    }

    void SetUp() override {
        CopySampleFolder(folder_.Path());
        platform::SetAppFolder(folder_.Path());
    }
    void TearDown() override {
        ExitInstance();
        DestroyProcessObjects();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Builds the process objects and starts the application; the frame it shows.
    CMainFrame& Start() {
        CreateProcessObjects();
        EXPECT_EQ(InitInstance(), 1);
        CMainFrame* frame = MainFrame();
        EXPECT_NE(frame, nullptr);
        return *frame;
    }

    static void Settle() {
        QApplication::processEvents();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // The actions a toolbar owns once the event loop ran: the buttons taken away go then.
    static qsizetype OwnActions(QToolBar* bar) {
        Settle();
        return bar->findChildren<QAction*>(Qt::FindDirectChildrenOnly).size();
    }

    static inline QApplication* app_ = nullptr;
    platform::TempFolder folder_;
    platform::ScriptedUi ui_;
};

TEST_F(ShellGui, StartsOnTheSimulatedGaugeWithItsConfigurationRecognised) {
    CMainFrame& frame = Start();
    EXPECT_EQ(frame.windowTitle().toStdString(), "TVK_RAZA2 for Sample Ror6.31");
    EXPECT_EQ(frame.FilesPane()->text().toStdString(),
              "GLX7-N_KVR_Tamber_MXQ_1.05#SBS.bin / GLX7-N_KVR_Tamber_MXQ_1.05_1A#MEM.bin");
    EXPECT_EQ(XmlFile.curDest, 1);
    // Destination 1 without KZF or lifetime extension.
    EXPECT_EQ(WindowFunctionIds(frame),
              ThisEdition({32771, 32772, 32789, 32774, 32775, 32777, 32778, 32779, 32811, 32856},
                          {32771, 32772, 32789, 32774, 32775, 32777, 32778, 32779, 32811, 32856, 32964}));
    // FRAME SMBCOM=1 opened the logger (titled by its document), whose toolbar draws its button active.
    ASSERT_NE(frame.FunctionWindow(1), nullptr);
    EXPECT_EQ(frame.FunctionWindow(1)->windowTitle().toStdString(), "Smart Battery Data Communication");
    EXPECT_EQ(frame.ToolBar()->Resource(), 129);
    EXPECT_EQ(ToolbarIds(frame.ToolBar()),
              ThisEdition({32771, 32772, 32789, 32774, 32777, 32778, 32811, 32779, 32775, 32875},
                          {32771, 32772, 32964, 32789, 32774, 32777, 32778, 32811, 32779, 32775, 32875}));
    EXPECT_TRUE(frame.ToolBar()->actions().at(0)->isChecked());
    EXPECT_TRUE(ui_.Boxes().empty()) << ui_.LastText();
    // The whole frame, status bar included, fits the screen it starts on.
    const QRect screen = frame.screen()->availableGeometry();
    EXPECT_LE(frame.width(), screen.width());
    EXPECT_LE(frame.height(), screen.height());
}

// Configuration > Select and Read from FGIC hold the window for a while: each step shows in the status bar
// under a busy cursor, and both go when the load ends.
TEST_F(ShellGui, ConfigurationLoadsShowTheirSteps) {
    CMainFrame& frame = Start();
    WatchLoad watch(frame);
    SetShellHooks(&watch);
    OnXmlSelect();
    const std::vector<WatchLoad::Seen> select = watch.seen;
    watch.seen.clear();
    std::strncpy(Serial.currentPort, "COM1", sizeof Serial.currentPort - 1);
    ui_.Expect(platform::Answer::Yes, "Change to a correct setting ?");
    OnReadVersion();
    const std::vector<WatchLoad::Seen> read = watch.seen;
    SetShellHooks(&frame);
    EXPECT_EQ(ui_.PendingAnswers(), 0u);
    EXPECT_EQ(ui_.Texts().size(), 1u) << ui_.LastText();
    const std::string sbs = "Loading " + theApp.sbsFileName + " ...";
    const std::string memory = "Loading " + theApp.memoryFileName + " ...";
    EXPECT_NE(theApp.memoryFileName.find("Tamber"), std::string::npos);
    auto steps = [](const std::vector<WatchLoad::Seen>& seen) {
        std::vector<std::string> out;
        for (const WatchLoad::Seen& s : seen) {
            out.push_back(s.step);
            EXPECT_EQ(s.busy, !s.step.empty()) << s.step;
            EXPECT_EQ(s.pane, s.step.empty() ? "Ready" : s.step);
        }
        return out;
    };
    ASSERT_EQ(steps(select).size(), 5u);
    EXPECT_EQ(steps(select)[0], "Loading SBS_STD.bin ...");
    EXPECT_EQ(steps(select)[3], "Opening the first window ...");
    EXPECT_EQ(steps(select)[4], "");
    EXPECT_EQ(steps(read), (std::vector<std::string>{"Reading the version block of the gauge ...", "",
                                                     "Loading SBS_STD.bin ...", sbs, memory,
                                                     "Opening the first window ...", ""}));
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(ShellGui, FrameWindowsOpenOnlyWithAConfiguration) {
    platform::WriteProfileString(folder_.PathOf("TVK_RAZA2.ini"), "FRAME", "SBDC", "1");
    {
        CMainFrame& frame = Start();
        ASSERT_NE(frame.FunctionWindow(1), nullptr);
        ASSERT_NE(frame.FunctionWindow(15), nullptr);
        EXPECT_EQ(frame.MdiArea()->activeSubWindow(), frame.FunctionWindow(15));  // the console opened last
        EXPECT_EQ(frame.ToolBar()->ActiveCommand(), ID_SMBUSCOMMAND_CREATE);
        ExitInstance();
        DestroyProcessObjects();
    }
    // Without the simulated board nothing answers: no configuration, no FRAME windows, the menu of an
    // empty configuration.
    platform::WriteProfileString(folder_.PathOf("TVK_RAZA2_sim.ini"), "BOARD", "SIMULATED", "0");
    CMainFrame& frame = Start();
    EXPECT_EQ(OpenWindowCount(frame), 0);
    EXPECT_EQ(frame.FilesPane()->text().toStdString(), " / ");
    EXPECT_EQ(XmlFile.curDest, 17);
    EXPECT_EQ(WindowFunctionIds(frame), ThisEdition({32771, 32777, 33083}, {32771, 32777, 33083, 32964}));
    EXPECT_EQ(ToolbarIds(frame.ToolBar()), ThisEdition({32771, 32777}, {32771, 32964, 32777}));
    EXPECT_FALSE(ui_.Texts().empty());  // the link and the recognition said why
}

TEST_F(ShellGui, OneWindowPerFunction) {
    CMainFrame& frame = Start();
    frame.OnCommand(ID_MEM_CREATE);
    CChildFrame* memory = frame.FunctionWindow(3);
    ASSERT_NE(memory, nullptr);
    EXPECT_EQ(frame.ToolBar()->ActiveCommand(), ID_MEM_CREATE);
    frame.OnCommand(ID_SMBUSCOMMAND_CREATE);
    EXPECT_NE(frame.MdiArea()->activeSubWindow(), memory);
    const int open = OpenWindowCount(frame);

    frame.OnCommand(ID_MEM_CREATE);  // the second command activates the first window
    EXPECT_EQ(frame.FunctionWindow(3), memory);
    EXPECT_EQ(frame.MdiArea()->activeSubWindow(), memory);
    EXPECT_EQ(OpenWindowCount(frame), open);
    EXPECT_TRUE(memory->isMaximized());
    EXPECT_EQ(frame.windowTitle().toStdString(), "TVK_RAZA2 for Sample Ror6.31");

    // OperationStatus keeps the toolbar of the function before it.
    frame.OnCommand(ID_OPERATIONSTATUS_CREATE);
    EXPECT_NE(frame.FunctionWindow(21), nullptr);
    EXPECT_EQ(frame.ToolBar()->ActiveCommand(), ID_MEM_CREATE);

    // EASY_FU changed while Flash Update is open: the next command opens the folder update as well.
    frame.OnCommand(ID_FLASHUPDATE_CREATE);
    ASSERT_NE(frame.FunctionWindow(12), nullptr);
    platform::WriteProfileString(theApp.iniPath, "OPTIONS", "EASY_FU", "1");
    frame.OnCommand(ID_FLASHUPDATE_CREATE);
    EXPECT_NE(frame.FunctionWindow(13), nullptr);
    EXPECT_NE(frame.FunctionWindow(12), nullptr);

    // A restored frame still shows its children maximised; the pane follows the frame's width.
    frame.showNormal();
    frame.resize(900, 600);
    Settle();
    const int narrow = frame.FilesPane()->width();
    frame.resize(1400, 600);
    Settle();
    EXPECT_GT(frame.FilesPane()->width(), narrow);
    frame.OnCommand(ID_MEM_CREATE);
    EXPECT_TRUE(frame.FunctionWindow(3)->isMaximized());
}

// Every function's window and every configuration switch rebuild the toolbar: the buttons always follow the
// active function and open their functions, and the toolbar keeps no buttons it no longer shows.
TEST_F(ShellGui, ToolbarRebuildsKeepOnlyTheButtonsShown) {
    CMainFrame& frame = Start();
    CMyToolBar* bar = frame.ToolBar();
    const auto atStart = OwnActions(bar);
    const std::vector<int> loggerButtons = ToolbarIds(bar);
    WatchLoad hooks(frame);
    SetShellHooks(&hooks);
    for (int round = 0; round < 3; ++round) {
        frame.OnCommand(ID_MEM_CREATE);
        EXPECT_EQ(bar->ActiveCommand(), ID_MEM_CREATE);
        frame.OnCommand(ID_SMBUSCOMMAND_CREATE);
        frame.UpdateExecButton();
        OnXmlSelect();  // to the Wisp pack and back by its version block
        std::strncpy(Serial.currentPort, "COM1", sizeof Serial.currentPort - 1);
        ui_.Expect(platform::Answer::Yes, "Change to a correct setting ?");
        OnReadVersion();
        Settle();
    }
    SetShellHooks(&frame);
    EXPECT_EQ(ui_.PendingAnswers(), 0u);
    frame.OnCommand(ID_SMBCOM_CREATE);
    EXPECT_EQ(ToolbarIds(bar), loggerButtons);
    EXPECT_EQ(OwnActions(bar), atStart);
    for (QAction* action : bar->actions())
        EXPECT_EQ(action->isChecked(), action->data().toInt() == ID_SMBCOM_CREATE) << action->data().toInt();

    // A button kept through the rebuilds still opens its function, drawn active as before.
    frame.OnCommand(ID_MEM_CREATE);
    frame.UpdateExecButton();
    QAction* console = ButtonOf(bar, ID_SMBUSCOMMAND_CREATE);
    ASSERT_NE(console, nullptr);
    console->trigger();
    EXPECT_EQ(frame.MdiArea()->activeSubWindow(), frame.FunctionWindow(15));
    EXPECT_EQ(bar->ActiveCommand(), ID_SMBUSCOMMAND_CREATE);
    for (QAction* action : bar->actions())
        EXPECT_EQ(action->isChecked(), action->data().toInt() == ID_SMBUSCOMMAND_CREATE)
            << action->data().toInt();
}

// A click on a button whose function draws another toolbar rebuilds the toolbar while the click still runs:
// the clicked button's action and the others taken away live until the click is over, then go.
TEST_F(ShellGui, ToolbarButtonOutlivesTheRebuildItsClickRuns) {
    CMainFrame& frame = Start();
    CMyToolBar* bar = frame.ToolBar();
    const auto atStart = OwnActions(bar);
    ASSERT_EQ(bar->ActiveCommand(), ID_SMBCOM_CREATE);
    std::vector<QPointer<QAction>> before;
    for (QAction* action : bar->actions()) before.emplace_back(action);
    QAction* memory = ButtonOf(bar, ID_MEM_CREATE);
    ASSERT_NE(memory, nullptr);
    QWidget* button = bar->widgetForAction(memory);
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton);

    EXPECT_EQ(frame.MdiArea()->activeSubWindow(), frame.FunctionWindow(3));
    EXPECT_EQ(bar->ActiveCommand(), ID_MEM_CREATE);
    for (const QPointer<QAction>& action : before) EXPECT_FALSE(action.isNull());
    EXPECT_EQ(OwnActions(bar), atStart);
    for (const QPointer<QAction>& action : before) EXPECT_TRUE(action.isNull());
}

// Every registered view is the view of a template, and that template opens it instead of a placeholder.
TEST_F(ShellGui, RegisteredViewsOpenFromTheirTemplates) {
    ASSERT_FALSE(RegisteredViews().empty());
    for (const VIEW_REGISTRATION& v : RegisteredViews()) {
        int found = 0;
        for (int t = 1; t <= kTemplateCount; ++t)
            if (std::string_view(TemplateInfo(t).view) == v.view) {
                found = t;
                EXPECT_EQ(ViewFactoryOf(t), v.make) << v.view;
            }
        EXPECT_NE(found, 0) << "no template names the view " << v.view;
    }
    // A template without a view yet opens the placeholder.
    int unbuilt = 0;
    for (int t = 1; t <= kTemplateCount && unbuilt == 0; ++t)
        if (ViewFactoryOf(t) == nullptr) unbuilt = t;
    if (unbuilt != 0) {
        std::unique_ptr<QWidget> placeholder(CreateTemplateView(unbuilt, nullptr));
        EXPECT_EQ(placeholder->objectName().toStdString(), "placeholder" + std::to_string(unbuilt));
    }
}

TEST_F(ShellGui, CalibrationGuardCoversChildMainWindowAndSwitchOver) {
    CMainFrame& frame = Start();
    frame.OnCommand(ID_MEM_CREATE);
    CalibForm erased(frame.MdiArea(), 0);
    CalibForm later(frame.MdiArea(), 1);  // a form opened later with nothing pending does not hide it
    const std::string question = kCalibrationCloseQuestion;

    ui_.Expect(platform::Answer::Cancel, question, true);
    EXPECT_FALSE(frame.FunctionWindow(3)->close());
    ui_.Expect(platform::Answer::Cancel, question, true);
    EXPECT_FALSE(frame.close());
    EXPECT_TRUE(frame.isVisible());
    ui_.Expect(platform::Answer::Cancel, question, true);
    EXPECT_FALSE(frame.CloseOpenedDocument());
    Settle();
    EXPECT_NE(frame.FunctionWindow(1), nullptr);
    EXPECT_NE(frame.FunctionWindow(3), nullptr);

    // Switching the configuration: Cancel keeps the windows and the configuration.
    WatchLoad hooks(frame);
    SetShellHooks(&hooks);
    const std::string before = frame.FilesPane()->text().toStdString();
    ui_.Expect(platform::Answer::Cancel, question, true);
    OnXmlSelect();
    Settle();
    EXPECT_EQ(frame.FilesPane()->text().toStdString(), before);
    EXPECT_EQ(XmlFile.curDest, 1);
    EXPECT_NE(frame.FunctionWindow(3), nullptr);

    ui_.Expect(platform::Answer::Ok, question, true);
    OnXmlSelect();
    Settle();
    SetShellHooks(&frame);
    EXPECT_EQ(XmlFile.curDest, 2);
    EXPECT_NE(frame.FilesPane()->text().toStdString(), before);
    EXPECT_EQ(frame.FunctionWindow(3), nullptr);
    ASSERT_NE(frame.FunctionWindow(1), nullptr);  // the first enabled function
    EXPECT_EQ(OpenWindowCount(frame), 1);
    EXPECT_EQ(WindowFunctionIds(frame),
              ThisEdition({32771, 32772, 32789, 32774, 32777, 32778, 32853, 32811, 32856},
                          {32771, 32772, 32789, 32774, 32777, 32778, 32853, 32811, 32856, 32964}));

    // Restored Own data: no question any more.
    erased.finished = 1;
    EXPECT_TRUE(frame.FunctionWindow(1)->close());
    EXPECT_EQ(ui_.PendingAnswers(), 0u);
}

TEST_F(ShellGui, ClearedOutConfigurationOffersWhatAnEmptyOneDoes) {
    CMainFrame& frame = Start();
    ASSERT_NE(XmlFile.MemArea[AREA_FIXED].genreNum, 0);  // the recognised definition has Fixed categories
    // As after a refused password.
    ClearOut();
    Settle();
    EXPECT_EQ(frame.FilesPane()->text().toStdString(), " / ");
    EXPECT_EQ(XmlFile.curDest, 17);
    EXPECT_EQ(OpenWindowCount(frame), 0);
    EXPECT_EQ(WindowFunctionIds(frame), ThisEdition({32771, 32777, 33083}, {32771, 32777, 33083, 32964}));
    EXPECT_EQ(ToolbarIds(frame.ToolBar()), ThisEdition({32771, 32777}, {32771, 32964, 32777}));
}

TEST_F(ShellGui, MissingOrDamagedStandardDefinitionEndsTheProgram) {
    for (const char* content : {"", "0123ABCD not a definition"}) {
        SCOPED_TRACE(content);
        const std::string std = folder_.PathOf("configuration/sbs/SBS_STD.bin");
        fs::remove(std);
        if (*content) folder_.Write("configuration/sbs/SBS_STD.bin", content);
        CreateProcessObjects();
        ui_.ClearRecord();
        EXPECT_EQ(InitInstance(), 0);
        EXPECT_EQ(MainFrame(), nullptr);
        EXPECT_EQ(ui_.LastText(), "SBS_STD.bin does not exist!\n Or content is invalid!");
        ExitInstance();
        DestroyProcessObjects();
    }
}

TEST_F(ShellGui, GridHeightDialogKeepsTheRatioSane) {
    CreateProcessObjects();
    theApp.fontRatio = 0.1f;
    CGridFontSettingDlg dialog;
    auto* ratio = dialog.findChild<QLineEdit*>(QStringLiteral("edit_ratio"));
    auto* grid = dialog.findChild<QTableWidget*>(QStringLiteral("grid_sample"));
    ASSERT_TRUE(ratio && grid);
    EXPECT_EQ(ratio->text().toStdString(), "0.1");
    dialog.OnSpin(false);
    EXPECT_EQ(ratio->text().toStdString(), "0.1");
    dialog.OnSpin(true);
    EXPECT_EQ(ratio->text().toStdString(), "0.2");
    EXPECT_FLOAT_EQ(theApp.fontRatio, 0.2f);
    EXPECT_EQ(grid->rowHeight(1), 4);  // 20 x 0.2

    ratio->setText(QStringLiteral("0"));
    dialog.OnOK();
    EXPECT_EQ(ui_.LastText(), kFontRatioInvalid);
    EXPECT_EQ(dialog.result(), 0);
    EXPECT_EQ(platform::GetProfileString(theApp.iniPath, "COMMON", "FONT_RATIO", "", 15), "1.0");

    ratio->setText(QStringLiteral("1.25"));
    dialog.OnOK();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(platform::GetProfileString(theApp.iniPath, "COMMON", "FONT_RATIO", "", 15), "1.3");
    EXPECT_FLOAT_EQ(theApp.fontRatio, 1.3f);
}

TEST_F(ShellGui, SettingsTheOptionFileDoesNotTakeAreToldAndHoldForThisRun) {
    CreateProcessObjects();
    theApp.iniPath = folder_.Write("file", "") + "/TVK_RAZA2.ini";  // under a file: no one can write it
    const std::string told = platform::OptionNotSavedText(theApp.iniPath);
    {
        CGridFontSettingDlg dialog;
        dialog.findChild<QLineEdit*>(QStringLiteral("edit_ratio"))->setText(QStringLiteral("1.5"));
        ui_.ClearRecord();
        dialog.OnOK();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_FLOAT_EQ(theApp.fontRatio, 1.5f);
        EXPECT_EQ(ui_.Texts(), std::vector<std::string>{told});
    }
    {
        ST_COLOR_PARAM colors{0x0000FF, 0x00FF00, 0xFFFFFF, 0xDCDCDC};
        CColorSetting dialog(colors);
        dialog.findChild<QComboBox*>(QStringLiteral("combo_off"))->setCurrentIndex(4);
        ui_.ClearRecord();
        dialog.OnOK();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(colors.OFF, 0xFF0000u);
        EXPECT_EQ(ui_.Texts(), std::vector<std::string>{told});  // four keys, one box
    }
}

TEST_F(ShellGui, PortDialogOnTheSimulatedBoard) {
    CreateProcessObjects();
    ASSERT_GE(Serial.portCount, 1);
    {
        CPortDlg dialog;
        auto* combo = dialog.findChild<QComboBox*>(QStringLiteral("combo_port"));
        auto* status = dialog.findChild<QLabel*>(QStringLiteral("label_status"));
        ASSERT_TRUE(combo && status);
        EXPECT_EQ(combo->currentText().toStdString(), Serial.currentPort);
        EXPECT_EQ(status->text().toStdString(),
                  Serial.portCount == 1
                      ? "Detected 1 communication board."
                      : "Detected " + std::to_string(Serial.portCount) + " communication boards.");
        dialog.OnBnClickedGetCommVer();
        EXPECT_EQ(ui_.LastText(), "KBX-4410 SIM V3.00 simulated board");
        combo->setCurrentIndex(-1);
        combo->setEditText(QStringLiteral("USB1"));
        dialog.OnBnClickedGetCommVer();
        EXPECT_EQ(ui_.LastText(), "Input port name is invalid !");
        dialog.OnBnClickedOk();
        EXPECT_EQ(ui_.LastText(), "An invalid value was entered");
        EXPECT_STREQ(Serial.currentPort, "COM1");
    }
    {
        CPortDlg dialog;
        auto* combo = dialog.findChild<QComboBox*>(QStringLiteral("combo_port"));
        combo->setCurrentIndex(-1);
        combo->setEditText(QStringLiteral("COM15"));
        ui_.ClearRecord();
        dialog.OnBnClickedOk();  // the port cannot be opened: the link says so, the port is taken anyway
        EXPECT_STREQ(Serial.currentPort, "COM15");
        EXPECT_EQ(Serial.portCount, 1);
        EXPECT_STREQ(Serial.portList[0], "COM15");
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
    }
}

// The dialog opens on the current port, so that OK with nothing changed keeps the tool on its unit: a
// sorted list begins with "COM1", whose text "COM10" to "COM16" contain.
TEST_F(ShellGui, PortDialogOpensOnTheCurrentPort) {
    CreateProcessObjects();
    std::vector<std::string> com;
    for (int i = 1; i <= PORT_LIST_MAX; ++i) com.push_back("COM" + std::to_string(i));
    const std::vector<std::string> i2c = {"COMI2C1", "COMI2C10", "COMI2C2"};
    struct Case {
        const std::vector<std::string>* ports;
        const char* current;
        int entry;  // -1: no entry, the name shows as typed
    };
    const Case cases[] = {
        {.ports = &com, .current = "COM1", .entry = 0},
        {.ports = &com, .current = "COM10", .entry = 1},
        {.ports = &com, .current = "COM16", .entry = 7},
        {.ports = &i2c, .current = "COMI2C1", .entry = 0},
        {.ports = &i2c, .current = "COMI2C10", .entry = 1},
        {.ports = &i2c, .current = "COMI2C12", .entry = -1},
        {.ports = &com, .current = "COM99", .entry = -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.current);
        std::memset(Serial.portList, 0, sizeof Serial.portList);
        for (size_t i = 0; i < c.ports->size(); ++i)
            std::strncpy(Serial.portList[i], (*c.ports)[i].c_str(), PORT_NAME_SIZE - 1);
        Serial.portCount = static_cast<int>(c.ports->size());
        std::memset(Serial.currentPort, 0, sizeof Serial.currentPort);
        std::strncpy(Serial.currentPort, c.current, sizeof Serial.currentPort - 1);
        CPortDlg dialog;
        auto* combo = dialog.findChild<QComboBox*>(QStringLiteral("combo_port"));
        ASSERT_TRUE(combo);
        EXPECT_EQ(combo->currentIndex(), c.entry);
        EXPECT_EQ(combo->currentText().toStdString(), c.current);
        platform::SaveShot(dialog, QStringLiteral("port_dialog_") + QString::fromUtf8(c.current));
        dialog.OnBnClickedOk();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_STREQ(Serial.currentPort, c.current);
    }
    // A new search that finds the current port again keeps it selected.
    std::strncpy(Serial.currentPort, "COM10", sizeof Serial.currentPort - 1);
    CPortDlg dialog;
    dialog.OnBnClickedPort();
    EXPECT_EQ(dialog.findChild<QComboBox*>(QStringLiteral("combo_port"))->currentText().toStdString(),
              "COM10");
}

TEST_F(ShellGui, SettingsAndInformationDialogs) {
    CMainFrame& frame = Start();
    {
        ST_COLOR_PARAM colors{0x000000, 0x00FF00, 0xFFFFFF, 0xFFFFFF};
        CColorSetting dialog(colors);
        auto* on = dialog.findChild<QComboBox*>(QStringLiteral("combo_on"));
        auto* off = dialog.findChild<QComboBox*>(QStringLiteral("combo_off"));
        ASSERT_TRUE(on && off);
        EXPECT_EQ(on->currentIndex(), -1);  // black is none of the six
        EXPECT_EQ(off->currentText().toStdString(), "GREEN");
        off->setCurrentIndex(4);
        dialog.OnOK();
        EXPECT_EQ(colors.ON, 0u);
        EXPECT_EQ(colors.OFF, 0xFF0000u);
        EXPECT_EQ(platform::GetProfileString(theApp.iniPath, "BIT_COLOR", "COLOR_OFF", "", 15), "BLUE");
        EXPECT_EQ(platform::GetProfileString(theApp.iniPath, "BIT_COLOR", "COLOR_ON", "", 15), "RED");
    }
    {
        CInfoDlg dialog(&frame);
        auto* grid = dialog.findChild<QTableWidget*>(QStringLiteral("grid_info"));
        ASSERT_NE(grid, nullptr);
        ASSERT_EQ(grid->rowCount(), 7);
        EXPECT_EQ(grid->item(1, 1)->text().toStdString(), "GLX7-N");
        EXPECT_EQ(grid->item(2, 1)->text().toStdString(), "Tamber");
        EXPECT_EQ(grid->item(6, 0)->text().toStdString(), "Sub Version");
        EXPECT_EQ(grid->item(6, 1)->text().toStdString(), "1A");
    }
    {
        CAboutDlg dialog(&frame);
        EXPECT_EQ(dialog.findChild<QLabel*>(QStringLiteral("label_version"))->text().toStdString(),
                  "TVK_RAZA2 for Sample Ror6.31");
    }
    // Without the mail library the Mail item is absent.
    EXPECT_EQ(frame.Menu().Find(ID_MAIL_SETTING), nullptr);
}

TEST_F(ShellGui, MailLibraryOffersTheMailSetting) {
    fs::copy_file(FAKE_MAIL_LIBRARY, folder_.PathOf(kMailLibraryFile));
    CMainFrame& frame = Start();
    ASSERT_EQ(theApp.mailPresent, 1);
    EXPECT_NE(frame.Menu().Find(ID_MAIL_SETTING), nullptr);
    auto* dialog = static_cast<CMailSettingDlg*>(theApp.mailSettingsDialog);
    ASSERT_NE(dialog, nullptr);
    char path[260];
    EXPECT_EQ(dialog->GetIniName(path), 1);
    EXPECT_EQ(std::string(path), folder_.PathOf("MailCtrl.ini"));

    dialog->show();
    dialog->findChild<QLineEdit*>(QStringLiteral("edit_address"))->setText(QStringLiteral("me@example.com"));
    dialog->findChild<QLineEdit*>(QStringLiteral("edit_password"))->setText(QStringLiteral("secret"));
    dialog->findChild<QTableWidget*>(QStringLiteral("grid_recipients"))
        ->item(7, 1)
        ->setText(QStringLiteral("to@x.org"));
    dialog->OnOK();
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    const std::string ini = folder_.PathOf("MailCtrl.ini");
    EXPECT_EQ(platform::GetProfileString(ini, "MAIL_USER_INFO", "Password", "", 254), "terces");
    EXPECT_EQ(platform::GetProfileString(ini, "MAIL_SEND_INFO", "Address_7", "", 254), "to@x.org");
    EXPECT_EQ(platform::GetProfileString(ini, "MAIL_SETTING", "Subject", "", 254),
              "Abnormality occurrence in the TVK_RAZA2.");
}

}  // namespace

TEST_F(ShellGui, ToolbarCustomizationHidesButtonsAndCreatesToolbars) {
    CMainFrame& frame = Start();
    CMyToolBar* bar = frame.ToolBar();
    const std::vector<int> offered = bar->Buttons();
    ASSERT_NE(ButtonOf(bar, ID_MEM_CREATE), nullptr);
    ASSERT_NE(ButtonOf(bar, ID_SMBUSCOMMAND_CREATE), nullptr);
    {
        CToolbarCustomizeDlg dialog(&frame);
        auto* list = dialog.findChild<QListWidget*>(QStringLiteral("list_buttons"));
        ASSERT_NE(list, nullptr);
        ASSERT_EQ(list->count(), static_cast<int>(offered.size()));
        for (int i = 0; i < list->count(); ++i) EXPECT_EQ(list->item(i)->checkState(), Qt::Checked);
        list->item(RowOf(list, QString::fromUtf8(CommandPrompt(ID_MEM_CREATE))))
            ->setCheckState(Qt::Unchecked);
        QTest::mouseClick(dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok),
                          Qt::LeftButton);
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
    }
    EXPECT_FALSE(ButtonOf(bar, ID_MEM_CREATE)->isVisible());
    frame.OnCommand(ID_SMBUSCOMMAND_CREATE);  // loads another toolbar resource: the button stays hidden
    ASSERT_NE(ButtonOf(bar, ID_MEM_CREATE), nullptr);
    EXPECT_FALSE(ButtonOf(bar, ID_MEM_CREATE)->isVisible());
    EXPECT_TRUE(ButtonOf(bar, ID_SMBUSCOMMAND_CREATE)->isVisible());

    // A new toolbar needs a name and at least one command; its last button is the customise button.
    {
        CToolbarCustomizeDlg dialog(&frame);
        auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("edit_toolbarName"));
        auto* commands = dialog.findChild<QListWidget*>(QStringLiteral("list_newCommands"));
        auto* create = dialog.findChild<QPushButton*>(QStringLiteral("button_newToolbar"));
        ASSERT_TRUE(name && commands && create);
        EXPECT_FALSE(create->isEnabled());
        QTest::keyClicks(name, QStringLiteral("  "));
        commands->item(RowOf(commands, QString::fromUtf8(CommandPrompt(ID_MEM_CREATE))))
            ->setCheckState(Qt::Checked);
        EXPECT_FALSE(create->isEnabled());  // a blank name
        QTest::keyClicks(name, QStringLiteral("Mine"));
        EXPECT_TRUE(create->isEnabled());
        QTest::mouseClick(create, Qt::LeftButton);
        EXPECT_FALSE(create->isEnabled());  // ready for the next one
        QTest::mouseClick(dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel),
                          Qt::LeftButton);
    }
    ASSERT_EQ(frame.UserToolbars().size(), 1u);
    QToolBar* mine = frame.UserToolbars()[0];
    EXPECT_EQ(mine->windowTitle().toStdString(), "Mine");
    EXPECT_EQ(ToolbarIds(mine), (std::vector<int>{ID_MEM_CREATE, ID_VIEW_CUSTOMIZE}));
    EXPECT_EQ(mine->actions().back()->text().toStdString(), "Customize...");
    EXPECT_FALSE(ButtonOf(bar, ID_MEM_CREATE)->isVisible());  // Cancel kept the frame's toolbar as it was
    ButtonOf(mine, ID_MEM_CREATE)->trigger();
    EXPECT_EQ(frame.MdiArea()->activeSubWindow(), frame.FunctionWindow(3));

    // The customise button, the toolbar context menu and command 126 open the dialog.
    std::unique_ptr<QMenu> menu(frame.createPopupMenu());
    QAction* customize = menu->findChild<QAction*>(QStringLiteral("cmd126"));
    ASSERT_NE(customize, nullptr);
    EXPECT_EQ(ModalDialogOf([&] { customize->trigger(); }), QStringLiteral("toolbarCustomize"));
    EXPECT_EQ(ModalDialogOf([&] { mine->actions().back()->trigger(); }), QStringLiteral("toolbarCustomize"));
    EXPECT_EQ(ModalDialogOf([&] { frame.OnCommand(ID_VIEW_CUSTOMIZE); }), QStringLiteral("toolbarCustomize"));
}

TEST_F(ShellGui, WindowListActivatesAndClosesFunctionWindows) {
    CMainFrame& frame = Start();
    frame.OnCommand(ID_MEM_CREATE);
    frame.OnCommand(ID_SMBUSCOMMAND_CREATE);
    CChildFrame* memory = frame.FunctionWindow(3);
    ASSERT_NE(memory, nullptr);
    const int open = OpenWindowCount(frame);
    {
        CWindowManagerDlg dialog(frame.MdiArea(), &frame);
        auto* list = dialog.findChild<QListWidget*>(QStringLiteral("list_windows"));
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->count(), open);
        EXPECT_EQ(list->currentItem()->text(), frame.MdiArea()->activeSubWindow()->windowTitle());
        list->setCurrentRow(RowOf(list, memory->windowTitle()), QItemSelectionModel::ClearAndSelect);
        QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("button_activate")), Qt::LeftButton);
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(frame.MdiArea()->activeSubWindow(), memory);
    }
    {
        CWindowManagerDlg dialog(frame.MdiArea(), &frame);
        auto* list = dialog.findChild<QListWidget*>(QStringLiteral("list_windows"));
        auto* close = dialog.findChild<QPushButton*>(QStringLiteral("button_close"));
        const QString title = memory->windowTitle();
        // The calibration question still guards each window: Cancel keeps it listed.
        CalibForm form(frame.MdiArea(), 0);
        ui_.Expect(platform::Answer::Cancel, kCalibrationCloseQuestion, true);
        list->setCurrentRow(RowOf(list, title), QItemSelectionModel::ClearAndSelect);
        QTest::mouseClick(close, Qt::LeftButton);
        EXPECT_EQ(list->count(), open);
        form.finished = 1;
        list->setCurrentRow(RowOf(list, title), QItemSelectionModel::ClearAndSelect);
        QTest::mouseClick(close, Qt::LeftButton);
        EXPECT_EQ(list->count(), open - 1);
        EXPECT_EQ(RowOf(list, title), -1);
        Settle();
        EXPECT_EQ(frame.FunctionWindow(3), nullptr);
        EXPECT_EQ(dialog.result(), 0);  // still open
    }
    EXPECT_EQ(ModalDialogOf([&] { frame.OnCommand(ID_WINDOW_MANAGER); }), QStringLiteral("windowManager"));
}

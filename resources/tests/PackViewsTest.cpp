// Every window of every shipped sample pack, opened as a user opens it: the application starts on the
// laid-out sample folder, the pack's port is chosen and its configuration recognised or selected, and each
// function of the Window menu opens through the function table, at both screen sizes the tool is used at,
// without a message box, with its grids' texts whole, its buttons whole, no tab without a name, no group
// stretched beyond its content and without scrolling sideways. The windows that grow with what they show
// are checked again at the smaller size after the state that grows them (a read, a long status text).
// With TVK_SHOTS_DIR set, a picture of the frame with each window goes there (for a person to look at).
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabBar>
#include <QTableWidget>
#include <algorithm>
#include <cstring>
#include <string>

#include "app/TVK_RAZA2App.h"
#include "app/config/ShellHooks.h"
#include "app/config/TargetConfig.h"
#include "app/shell/FunctionTable.h"
#include "app/shell/MainFrame.h"
#include "app/shell/ProcessObjects.h"
#include "app/shell/ShellIds.h"
#include "app/shell/ShellModel.h"
#include "app/shell/ShellState.h"
#include "app/shell/Startup.h"
#include "app/shell/testing/Edition.h"
#include "app/shell/testing/FrameHooks.h"
#include "link/Serial.h"
#include "platform/ScriptedUi.h"
#include "platform/TempFolder.h"
#include "platform/qt/testing/FormFit.h"
#include "platform/qt/testing/GridFit.h"
#include "platform/qt/testing/Shots.h"
#include "resources/tests/SampleFolder.h"
#include "resources/tests/SamplePacks.h"

namespace {

using samplepacks::Choice;
using samplepacks::PackCase;

struct ScreenSize {
    const char* name;
    int width;
    int height;
};
constexpr ScreenSize kSizes[] = {{"1280x800", 1280, 800}, {"1920x1080", 1920, 1080}};

// The states that grow a window, each run on the view it names.
struct GrowingState {
    const char* view;  // the view's object name
    const char* name;
    void (*enter)(QWidget& view);
};

template <class T>
T* Child(QWidget& view, const char* name) {
    T* child = view.findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(child, nullptr) << name;
    return child;
}

void ReadBlackBoxRam(QWidget& view) {
    // No codes: the packets show as the gauge holds them.
    if (auto* decrypt = Child<QCheckBox>(view, "checkDecrypt")) decrypt->setChecked(false);
    if (auto* ram = Child<QPushButton>(view, "buttonRAM")) ram->click();
}

// A two-channel meter that refuses a function on one channel and is silent on the other, as the logger
// shows it once the meter is set (the label is shown only with the GPIB library).
void LongGpibStatus(QWidget& view) {
    if (auto* status = Child<QLabel>(view, "labelGpibStatus")) {
        status->setText(QStringLiteral("Ach (DCV) : function refused by the meter\n"
                                       "Bch (ACV) : the meter does not answer"));
        status->show();
    }
}

// The analytics as the pack's gauge holds them; a tabbed view shows its widest table after its first.
void ReadSentry(QWidget& view) {
    if (auto* read = Child<QPushButton>(view, "buttonRead")) read->click();
}
void ReadSentryLastTab(QWidget& view) {
    ReadSentry(view);
    if (auto* tabs = Child<QTabBar>(view, "tabTables")) tabs->setCurrentIndex(tabs->count() - 1);
}

constexpr GrowingState kGrowingStates[] = {
    {.view = "CBlackBoxView", .name = "after_RAM_read", .enter = ReadBlackBoxRam},
    {.view = "CSentry3View", .name = "after_read", .enter = ReadSentry},
    {.view = "CSentry3_2View", .name = "after_read", .enter = ReadSentry},
    {.view = "CSentry3_2View", .name = "after_read_last_table", .enter = ReadSentryLastTab},
    {.view = "CSentry3_ConfigView", .name = "after_read", .enter = ReadSentry},
    {.view = "CSbdcView", .name = "with_GPIB_status", .enter = LongGpibStatus},
};

// The width a button's text needs: its longest line, and the frame of a push button or the box of a
// check box beside it.
int TextWidth(const QAbstractButton& button) {
    int width = 0;
    for (const QString& line : button.text().remove(QLatin1Char('&')).split(QLatin1Char('\n')))
        width = std::max(width, button.fontMetrics().horizontalAdvance(line));
    return width + (qobject_cast<const QPushButton*>(&button) != nullptr ? 8 : 16);
}

// A window shows each of its controls whole and nothing lies beyond its right edge.
void ExpectLegible(QMdiSubWindow& window) {
    for (QTableWidget* grid : window.findChildren<QTableWidget*>())
        if (grid->isVisible()) platform::ExpectColumnsFit(*grid);
    // Nothing of a window lies beyond its right edge: a wide grid scrolls inside itself.
    for (QScrollArea* area : window.findChildren<QScrollArea*>())
        EXPECT_FALSE(area->horizontalScrollBar()->isVisible());
    const QRect inside = window.contentsRect();
    for (QAbstractButton* button : window.findChildren<QAbstractButton*>()) {
        if (!button->isVisible() || button->text().isEmpty() || qobject_cast<QAbstractButton*>(button->parent()))
            continue;
        const QRect place(button->mapTo(&window, QPoint(0, 0)), button->size());
        EXPECT_TRUE(place.left() >= inside.left() && place.right() <= inside.right())
            << button->objectName().toStdString() << " lies beyond its window's edge";
        EXPECT_GE(button->width(), TextWidth(*button))
            << button->objectName().toStdString() << " \"" << button->text().toStdString() << "\" is cut";
    }
    for (QTabBar* tabs : window.findChildren<QTabBar*>()) {
        if (!tabs->isVisible()) continue;
        for (int t = 0; t < tabs->count(); ++t)
            EXPECT_FALSE(tabs->tabText(t).trimmed().isEmpty()) << tabs->objectName().toStdString() << " tab " << t;
    }
    platform::ExpectGroupsFitContent(window);
}

// The Zephyrine configuration asks for its password.
constexpr const char* kPackPassword = "zephyr";

// The frame's own behaviour, but Configuration > Select picks the pack's row and the password is typed.
class PickPack : public CFrameHooks {
  public:
    PickPack(CMainFrame& frame, const PackCase& pack) : CFrameHooks(frame), pack_(pack) {}
    bool RunTargetSelect() override {
        const int row = samplepacks::SelectionRow(pack_);
        return pack_.choice == Choice::UserCsv ? ApplyTargetSelection(-1, row, false) == 1
                                               : ApplyTargetSelection(row, -1, false) == 1;
    }
    bool RunPassword(std::string& typed) override {
        typed = kPackPassword;
        return true;
    }

  private:
    const PackCase& pack_;
};

class PackViews : public ::testing::TestWithParam<PackCase> {
  protected:
    static void SetUpTestSuite() {
        static int argc = 1;
        static char name[] = "test_pack_views";
        static char* argv[] = {name, nullptr};
        if (!QApplication::instance()) new QApplication(argc, argv);
    }

    void SetUp() override {
        StartInSampleFolderCopy(folder_.Path());
        ASSERT_EQ(InitInstance(), 1) << ui_.LastText();
        frame_ = MainFrame();
        ASSERT_NE(frame_, nullptr);
    }
    void TearDown() override {
        SetShellHooks(frame_);
        ExitInstance();
        DestroyProcessObjects();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    static void Settle() {
        for (int i = 0; i < 3; ++i) QApplication::processEvents();
    }

    // Setting > Port, then Read from FGIC or Configuration > Select, as the README's table says.
    void SwitchTo(const PackCase& pack) {
        std::strncpy(Serial.currentPort, pack.port, sizeof Serial.currentPort - 1);
        if (pack.choice == Choice::Recognised) {
            if (std::string(pack.port) == "COM1") return;  // recognised at start
            ui_.Expect(platform::Answer::Yes, "Change to a correct setting ?");
            OnReadVersion();
        } else {
            PickPack hooks(*frame_, pack);
            SetShellHooks(&hooks);
            OnXmlSelect();
            SetShellHooks(frame_);
        }
        Settle();
        if (pack.choice != Choice::UserCsv) {
            EXPECT_EQ(samplepacks::KeyOf(XmlFile.curInfo), pack.definition);
        }
        // Read from FGIC asks its question; nothing else is said.
        EXPECT_EQ(ui_.Texts().size(), pack.choice == Choice::Recognised ? 1u : 0u) << ui_.LastText();
        EXPECT_EQ(ui_.PendingAnswers(), 0u);
        ui_.ClearRecord();
    }

    // The states of kGrowingStates that the window's view has, each checked after it is entered. Their
    // messages are the gauge's business (another test's), not this one's.
    void EnterGrowingStates(QMdiSubWindow& window, const QString& shot) {
        for (const GrowingState& state : kGrowingStates) {
            QWidget* view = window.findChild<QWidget*>(QString::fromLatin1(state.view));
            if (view == nullptr) continue;
            SCOPED_TRACE(state.name);
            state.enter(*view);
            Settle();
            ui_.ClearRecord();
            ExpectLegible(window);
            platform::SaveShot(*frame_, shot + "-" + QString::fromLatin1(state.name));
        }
    }

    // The functions of the Window menu that open a window.
    static std::vector<int> WindowCommands() {
        std::vector<int> commands;
        const MENU_BAR menu = ComputeMenu(CurrentShellConfig(), CurrentEnabledFlags());
        for (int id : WindowFunctionItems(menu)) {
            const FUNCTION_INFO* info = CommandInfo(id);
            if (info != nullptr && info->run == nullptr) commands.push_back(id);
        }
        return commands;
    }

    // The evaluation edition offers every window a configuration holds.
    const CScopedEdition edition_{true};
    platform::TempFolder folder_;
    platform::ScriptedUi ui_;
    CMainFrame* frame_ = nullptr;
};

TEST_P(PackViews, EveryWindowOpensLegibly) {
    const PackCase& pack = GetParam();
    SwitchTo(pack);
    ASSERT_FALSE(HasFailure());
    const std::vector<int> commands = WindowCommands();
    ASSERT_FALSE(commands.empty());
    for (const ScreenSize& size : kSizes) {
        frame_->showNormal();
        frame_->setGeometry(0, 0, size.width, size.height);
        Settle();
        for (int command : commands) {
            const std::string name = CommandInfo(command)->name;
            SCOPED_TRACE(std::string(size.name) + " " + name);
            frame_->OnCommand(command);
            Settle();
            EXPECT_TRUE(ui_.Texts().empty()) << ui_.LastText();
            ui_.ClearRecord();
            QMdiSubWindow* window = frame_->MdiArea()->activeSubWindow();
            ASSERT_NE(window, nullptr);
            ExpectLegible(*window);
            const QString shot = QStringLiteral("%1-%2-%3").arg(QString::fromLatin1(pack.port),
                                                                QString::fromLatin1(size.name),
                                                                QString::fromStdString(name).replace(' ', '_'));
            platform::SaveShot(*frame_, shot);
            if (size.width == kSizes[0].width) EnterGrowingStates(*window, shot);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(EveryPack, PackViews, ::testing::ValuesIn(samplepacks::kPacks),
                         [](const auto& info) { return std::string(info.param.port); });

}  // namespace

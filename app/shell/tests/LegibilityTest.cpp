// Every function window and dialog at the two screen sizes the tool is used at: no text cut short, no
// dialog narrower than its title or smaller than its content, cascaded windows with readable titles.
// With TVK_SHOTS_DIR set, each window is also saved there as a PNG (a dialog with the title bar a window
// manager would give it, the title elided as it would be).
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMdiSubWindow>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QTableWidget>
#include <filesystem>
#include <functional>
#include <memory>

#include "app/TVK_RAZA2App.h"
#include "app/config/qt/PassDlg.h"
#include "app/config/qt/XmlSelUserDlg.h"
#include "app/shell/FrameDialogs.h"
#include "app/shell/MainFrame.h"
#include "app/shell/PortDlg.h"
#include "app/shell/ProcessObjects.h"
#include "app/shell/SettingsDialogs.h"
#include "app/shell/SharedDialogs.h"
#include "app/shell/ShellIds.h"
#include "app/shell/Startup.h"
#include "app/widgets/QtHelpers.h"
#include "platform/AppFolder.h"
#include "platform/ScriptedUi.h"
#include "platform/TempFolder.h"
#include "platform/qt/WindowFit.h"
#include "platform/qt/testing/GridFit.h"
#include "platform/qt/testing/Shots.h"
#include "tests/support/TestFolders.h"

namespace fs = std::filesystem;

namespace {

// A screen size the frame is tested at; name goes into the traces and the screenshot file names.
struct ScreenSize {
    const char* name;
    int width;
    int height;
};
// 1280x800 and 1920x1080.
constexpr ScreenSize kSizes[] = {{"1280x800", 1280, 800}, {"1920x1080", 1920, 1080}};

// Each test copies into a fresh folder; a sample ini that is missing is skipped, but the
// configuration folder must exist, or std::filesystem::copy throws.
void CopySampleFolder(const std::string& to) {
    const fs::path from(testfolders::AppDir());
    for (const char* name : {"TVK_RAZA2.ini", "zelt2.ini", "TVK_RAZA2_sim.ini"})
        if (fs::exists(from / name)) fs::copy_file(from / name, fs::path(to) / name);
    fs::copy(from / "configuration", fs::path(to) / "configuration", fs::copy_options::recursive);
}

// A dialog as the user sees it: a title bar (icon, title, close button) above its client area.
QPixmap WithTitleBar(QWidget* dialog) {
    const QPixmap client = dialog->grab();
    // The bold title font of MDI sub-window title bars stands in for the title font a window
    // manager would draw.
    QFont titleFont = QApplication::font("QMdiSubWindowTitleBar");
    titleFont.setBold(true);
    const QFontMetrics fm(titleFont);
    const int bar = TitleBarHeight(dialog);
    // The picture is one title bar taller than the dialog, with the client drawn below the bar.
    QPixmap framed(client.width(), client.height() + bar);
    framed.fill(QColor(60, 60, 70));
    QPainter p(&framed);
    p.setFont(titleFont);
    p.setPen(Qt::white);
    // Four bar heights are kept from the title: with a 20-pixel bar, a 300-pixel dialog leaves 220
    // pixels for the title before it is elided.
    const int reserved = 4 * bar;  // icon on the left, three buttons on the right
    const QString title = fm.elidedText(dialog->windowTitle(), Qt::ElideRight, client.width() - reserved);
    // The title starts one bar height in, past the icon's square.
    p.drawText(QRect(bar, 0, client.width() - reserved, bar), Qt::AlignVCenter | Qt::AlignLeft, title);
    p.drawPixmap(0, bar, client);
    return framed;
}

// The title fits the title bar; the content fits the dialog.
void ExpectLegibleDialog(QDialog* dialog) {
    SCOPED_TRACE(dialog->objectName().toStdString());
    // The dialog must be at least as wide as its whole title needs in a title bar.
    EXPECT_GE(dialog->width(), TitleBarWidth(dialog)) << "title cut: " << dialog->windowTitle().toStdString();
    const QSize needed = dialog->sizeHint();
    EXPECT_GE(dialog->width(), needed.width());
    EXPECT_GE(dialog->height(), needed.height()) << "a clipped strip at the bottom";
    // The widest item of column 0 must fit inside the list's viewport, so no entry is cut on the
    // right.
    for (QListWidget* list : dialog->findChildren<QListWidget*>())
        EXPECT_LE(list->sizeHintForColumn(0), list->viewport()->width()) << list->objectName().toStdString();
}

class Legibility : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        // QApplication keeps references to argc and argv, so both are static and outlive it.
        static int argc = 1;
        static char name[] = "tvk_app_shell_gui_tests";
        static char* argv[] = {name, nullptr};
        // The QApplication is created only once per process; another suite in the same binary may
        // already have made it.
        if (!QApplication::instance()) app_ = new QApplication(argc, argv);
    }

    // Each test starts from a fresh copy of the sample folder, and InitInstance must succeed
    // before the frame is taken.
    void SetUp() override {
        CopySampleFolder(folder_.Path());
        platform::SetAppFolder(folder_.Path());
        CreateProcessObjects();
        ASSERT_EQ(InitInstance(), 1);
        frame_ = MainFrame();
    }
    // Teardown runs in the reverse order of SetUp; flushing deferred deletes destroys the objects
    // released with deleteLater before the next test builds new ones.
    void TearDown() override {
        ExitInstance();
        DestroyProcessObjects();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    static void Settle() {
        // Three passes let events posted while handling earlier ones, such as layout updates, run
        // too.
        for (int i = 0; i < 3; ++i) QApplication::processEvents();
    }

    void Resize(const ScreenSize& s) {
        // The frame is restored first so that the size set next applies to a normal window.
        frame_->showNormal();
        frame_->setGeometry(0, 0, s.width, s.height);
        Settle();
    }

    static inline QApplication* app_ = nullptr;
    platform::TempFolder folder_;
    platform::ScriptedUi ui_;
    CMainFrame* frame_ = nullptr;
};

TEST_F(Legibility, FunctionWindowsShowTheirTextsWhole) {
    const int commands[] = {ID_SMBCOM_CREATE,          ID_MEM_CREATE,       ID_SEAL_CREATE,
                            ID_OPERATIONSTATUS_CREATE, ID_INITCALIB_CREATE, ID_FLASHUPDATE_CREATE,
                            ID_SMBUSCOMMAND_CREATE};
    for (const ScreenSize& s : kSizes) {
        SCOPED_TRACE(s.name);
        Resize(s);
        for (int command : commands) {
            // Each function window is opened in turn and saved as "<size>-window-<command id>".
            frame_->OnCommand(command);
            Settle();
            platform::SaveShot(*frame_, QStringLiteral("%1-window-%2").arg(s.name).arg(command));
        }
        // The logger is made active again so that its grids are the visible ones measured below;
        // grids in windows behind it are skipped.
        frame_->OnCommand(ID_SMBCOM_CREATE);
        Settle();
        int grids = 0;
        for (QTableWidget* grid : frame_->findChildren<QTableWidget*>())
            if (grid->isVisible()) {
                platform::ExpectColumnsFit(*grid);
                ++grids;
            }
        EXPECT_GE(grids, 3);  // the logger's two command grids and its bit grid at least

        // Cascaded windows keep their titles readable.
        frame_->OnCommand(ID_WINDOW_CASCADE);
        Settle();
        platform::SaveShot(*frame_, QStringLiteral("%1-cascade").arg(s.name));
        for (QMdiSubWindow* w : frame_->MdiArea()->subWindowList()) {
            EXPECT_GE(w->width(), TitleBarWidth(w)) << w->windowTitle().toStdString();
            // A cascaded window must be at least four title bars tall.
            EXPECT_GE(w->height(), 4 * TitleBarHeight(w));
        }
    }
}

// The first window a newcomer sees: the logger in the frame's first size shows its controls, legends and
// bit rows without scrolling the window.
TEST_F(Legibility, LoggerFitsTheFirstWindow) {
    // 860 pixels high.
    Resize({"first", 1280, 860});
    frame_->OnCommand(ID_SMBCOM_CREATE);
    Settle();
    QMdiSubWindow* window = frame_->MdiArea()->activeSubWindow();
    ASSERT_NE(window, nullptr);
    auto* scroll = window->findChild<QScrollArea*>();
    ASSERT_NE(scroll, nullptr);
    // A scroll bar maximum of 0 means the content fits without scrolling in that direction.
    EXPECT_EQ(scroll->horizontalScrollBar()->maximum(), 0) << "the logger is cut on the right";
    EXPECT_EQ(scroll->verticalScrollBar()->maximum(), 0) << "the logger is cut at the bottom";
    // The four legends are found by their object names labelLegend0 to labelLegend3.
    for (int k = 0; k < 4; ++k) {
        auto* legend = window->findChild<QLabel*>(QStringLiteral("labelLegend%1").arg(k));
        ASSERT_NE(legend, nullptr);
        EXPECT_TRUE(legend->isVisible());
        EXPECT_GE(legend->width(), legend->sizeHint().width()) << legend->text().toStdString();
    }
    auto* bits = window->findChild<QTableWidget*>(QStringLiteral("gridBit"));
    ASSERT_NE(bits, nullptr);
    EXPECT_GE(bits->viewport()->height(), 3 * bits->rowHeight(0)) << "fewer than three bit rows show";
    platform::SaveShot(*frame_, QStringLiteral("first-window-logger"));
}

TEST_F(Legibility, DialogsFitTheirTitlesAndContent) {
    using Make = std::function<QDialog*()>;
    // Static, so the text the limit dialog is built on outlives the lambda that builds it.
    static char value[16] = "25";
    const std::pair<const char*, Make> dialogs[] = {
        {"port", [&] { return new CPortDlg(frame_); }},
        {"colours",
         [&] {
             // Static because the colour dialog works on the structure it is given, which must
             // outlive the lambda.
             static ST_COLOR_PARAM colors{};
             return new CColorSetting(colors, frame_);
         }},
        {"gridfont", [&] { return new CGridFontSettingDlg(frame_); }},
        {"targetselect", [&] { return new CXmlSelUserDlg(frame_); }},
        {"password", [&] { return new CPassDlg(frame_); }},
        {"limit",
         [&] {
             return new CLimitDlg(ST_LIMIT_PARAM{value, 80, -20, 3}, frame_);
         }},
        {"progress", [&] { return new CProgDlg(frame_); }},
        {"about", [&] { return new CAboutDlg(frame_); }},
        {"info", [&] { return new CInfoDlg(frame_); }},
        {"toolbarcustomize", [&] { return new CToolbarCustomizeDlg(frame_); }},
        {"windowlist", [&] { return new CWindowManagerDlg(frame_->MdiArea(), frame_); }},
        {"preparation", [&] { return new CPreparationProgDlg(frame_); }},
    };
    // A second function window is opened beside the logger before the dialogs, so the window list
    // dialog has it to show as well.
    frame_->OnCommand(ID_MEM_CREATE);
    for (const ScreenSize& s : kSizes) {
        Resize(s);
        for (const auto& [name, make] : dialogs) {
            // Each dialog has the frame as parent but is deleted at the end of its loop pass, so
            // dialogs do not pile up over the two sizes.
            std::unique_ptr<QDialog> dialog(make());
            dialog->show();
            Settle();
            ExpectLegibleDialog(dialog.get());
            // Saved as "<size>-dialog-<name>" with the drawn title bar above it.
            platform::SaveShot(WithTitleBar(dialog.get()), QStringLiteral("%1-dialog-%2").arg(s.name, name));
            dialog->hide();
        }
    }
}

}  // namespace

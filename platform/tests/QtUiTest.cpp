/*
 * Runs QtUi against a real QApplication on the offscreen platform, with one 1280 x 800 screen set
 * up per test process. Each test arms a QTimer that polls every 5 ms for the active modal widget,
 * inspects it and closes it with a button. This is needed because the call under test blocks in
 * the dialog's own event loop until the dialog closes. OnWorker makes the call from another thread
 * while the test thread runs an event loop, checking that boxes, the clipboard and choices from a
 * worker are served on the interface thread. The fixture keeps what the last message box showed in
 * shownText_, shownCaption_ and shownIcon_.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QEventLoop>
#include <QFileDialog>
#include <QFontMetrics>
#include <QHeaderView>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "platform/qt/QtUi.h"
#include "platform/qt/testing/Shots.h"

namespace platform {
namespace {

// Fixture that shares one QApplication across the suite and has one QtUi per test. That QtUi also
// parents the polling timers, so they are destroyed with it.
class QtUiTest : public ::testing::Test {
  protected:
    // The offscreen screen is a laptop's, 1280 x 800, so a test sees what fits there.
    static void SetUpTestSuite() {
        // The screen layout is written once per process to a JSON file named with the pid, so test
        // processes running at once do not overwrite one another's file.
        static const std::string config = [] {
            const std::string path = (std::filesystem::temp_directory_path() /
                                      ("tvk_qt_screen_" + std::to_string(getpid()) + ".json"))
                                         .string();
            std::ofstream(path) << R"({"screens": [{"name": "Laptop", "x": 0, "y": 0, "width": 1280, )"
                                   R"("height": 800, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})";
            return path;
        }();
        // platform, argc and the arrays are static because QApplication keeps argc and argv and
        // needs them valid for its whole life.
        static std::string platform = "offscreen:configfile=" + config;
        static int argc = 3;
        static char name[] = "tvk_platform_qt_tests";
        static char option[] = "-platform";
        static char* argv[] = {name, option, platform.data(), nullptr};
        // An application that already exists is reused and left alone: app_ stays null, so
        // TearDownTestSuite deletes nothing.
        if (!QApplication::instance()) app_ = new QApplication(argc, argv);
    }
    static void TearDownTestSuite() {
        delete app_;
        app_ = nullptr;
    }

    // Presses `button` of the next modal message box as soon as the interface thread shows one, and
    // records what it showed.
    void PressWhenShown(QMessageBox::StandardButton button) {
        // The timer starts before the blocking call and fires inside the box's modal event loop.
        // It polls until a box is active, records it, stops itself so it acts only once, and then
        // clicks.
        auto* timer = new QTimer(&ui_);
        QObject::connect(timer, &QTimer::timeout, [this, timer, button] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box) return;
            shownText_ = box->text().toStdString();
            shownCaption_ = box->windowTitle().toStdString();
            shownIcon_ = box->icon();
            timer->stop();
            box->button(button)->click();
        });
        timer->start(5);
    }

    // Runs work on a thread of its own while this thread serves its boxes in an event loop, which the
    // worker ends when it is done.
    static void OnWorker(const std::function<void()>& work) {
        // The quit is queued to the loop's thread. If the worker finishes before exec starts, the
        // queued call waits and still ends the loop once exec runs.
        QEventLoop loop;
        std::thread worker([&] {
            work();
            QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
        });
        loop.exec();
        // Joining after the loop ends also makes everything the worker wrote visible to the test
        // thread.
        worker.join();
    }

    static inline QApplication* app_ = nullptr;
    QtUi ui_;
    std::string shownText_, shownCaption_;
    // NoIcon until a box is seen, so a box that never appeared fails the icon check.
    QMessageBox::Icon shownIcon_ = QMessageBox::NoIcon;
};

// Called on the test thread, which created the application; Icon::Warning must appear as
// QMessageBox::Warning.
TEST_F(QtUiTest, AsksOnTheInterfaceThread) {
    PressWhenShown(QMessageBox::No);
    EXPECT_EQ(ui_.MessageBox("Do you escape?", "Confirmation", Buttons::YesNo, Icon::Warning), Answer::No);
    EXPECT_EQ(shownText_, "Do you escape?");
    EXPECT_EQ(shownCaption_, "Confirmation");
    EXPECT_EQ(shownIcon_, QMessageBox::Warning);
}

TEST_F(QtUiTest, WorkerQuestionIsShownOnTheInterfaceThreadAndAnswered) {
    PressWhenShown(QMessageBox::Retry);
    // Written by the worker and read here; -1 stands for not yet answered.
    std::atomic<int> answer{-1};
    OnWorker([&] {
        answer = static_cast<int>(
            ui_.MessageBox("<b>Write failed</b>", "Error", Buttons::RetryCancel, Icon::Error));
    });
    EXPECT_EQ(static_cast<Answer>(answer.load()), Answer::Retry);
    EXPECT_EQ(shownText_, "<b>Write failed</b>");
    // Icon::Error is shown as QMessageBox::Critical.
    EXPECT_EQ(shownIcon_, QMessageBox::Critical);
}

TEST_F(QtUiTest, ClipboardFromAWorker) {
    std::string seen;
    // Both calls come from the worker; seen is read only after OnWorker has joined it.
    OnWorker([&] {
        ui_.SetClipboardText("0x0B");
        seen = ui_.ClipboardText();
    });
    EXPECT_EQ(seen, "0x0B");
}

// The tool's filter names already show their patterns; the dialog lists them once, starts on the
// preselected one and reports the one the user chose. The name comes back as typed.
TEST_F(QtUiTest, FileDialogListsEachFilterOnceAndReportsTheChosenOne) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QStringList shown;
    QString preselected;
    // Reads the filters as the dialog shows them, picks the first instead of the preselected
    // second, and enters a name without an extension before accepting.
    auto* timer = new QTimer(&ui_);
    QObject::connect(timer, &QTimer::timeout, [&, timer] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog) return;
        timer->stop();
        shown = dialog->nameFilters();
        preselected = dialog->selectedNameFilter();
        dialog->selectNameFilter(shown[0]);
        dialog->selectFile(dir.filePath("params"));
        static_cast<QDialog*>(dialog)->accept();  // QFileDialog::accept, as its button runs it
    });
    timer->start(5);
    const FileChoice choice =
        ui_.SaveFile({.initial = "*.mot",
                      .filters = {{.description = "Text File(*.txt)", .patterns = {"*.txt"}},
                                  {.description = "mot File(*.mot)", .patterns = {"*.mot"}},
                                  {.description = "SMBus command data(*.csv)", .patterns = {"*.csv"}},
                                  {.description = "dump data", .patterns = {"*.mot", "*.fix"}}},
                      .preselected = 1});
    // Descriptions that already hold their pattern are listed unchanged; only dump data gets its
    // patterns appended in parentheses.
    EXPECT_EQ(shown, (QStringList{"Text File(*.txt)", "mot File(*.mot)", "SMBus command data(*.csv)",
                                  "dump data (*.mot *.fix)"}));
    EXPECT_EQ(preselected, "mot File(*.mot)");
    // The filter comes back as its index in the request, here 0 for the text filter picked.
    EXPECT_EQ(choice.filter, 0u);
    EXPECT_EQ(choice.path, dir.filePath("params").toStdString());
}

// The file list shows every column whole as the dialog opens: Size, Type and Date are not cut at its right
// edge, and none is narrower than its title.
TEST_F(QtUiTest, FileDialogShowsEveryColumnWhole) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    bool seen = false;
    auto* timer = new QTimer(&ui_);
    QObject::connect(timer, &QTimer::timeout, [&, timer] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        // Waiting until the dialog is visible ensures the header has been laid out.
        if (!dialog || !dialog->isVisible()) return;
        timer->stop();
        seen = true;
        // The detail list is looked up by its object name; a dialog without it fails the
        // expectation below.
        auto* list = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
        EXPECT_TRUE(list != nullptr && list->isVisible());
        if (list != nullptr) {
            const QHeaderView* header = list->header();
            // Name, Size, Type and Date make at least four columns.
            EXPECT_GE(header->count(), 4);
            for (int c = 0; c < header->count(); ++c) {
                if (header->isSectionHidden(c)) continue;
                const QString title = header->model()->headerData(c, Qt::Horizontal).toString();
                // A column is cut when its right edge, in viewport coordinates, passes the
                // viewport's width.
                EXPECT_LE(header->sectionViewportPosition(c) + header->sectionSize(c),
                          header->viewport()->width())
                    << title.toStdString() << " is cut";
                // A section narrower than its size hint clips its title.
                EXPECT_GE(header->sectionSize(c), header->sectionSizeHint(c)) << title.toStdString();
            }
        }
        // Rejecting closes the dialog so that SaveFile returns; seen shows the checks ran at all.
        dialog->reject();
    });
    timer->start(5);
    ui_.SaveFile({.initial = dir.filePath("export.csv").toStdString(),
                  .filters = {{.description = "CSV File(*.csv)", .patterns = {"*.csv"}}}});
    EXPECT_TRUE(seen);
}

// A choice from a worker: the rows show in a table on the interface thread, the take button works only once a
// row is selected, and the row selected comes back; None takes none.
TEST_F(QtUiTest, ChoiceShowsEveryRowAndTakesTheSelectedOne) {
    const Choice choice{
        .text =
            "Which copy <is> this unit's? Each of the copies below may be its own: the tool "
            "cannot tell which; take the one whose Own data are this unit's, or none.",
        .columns = {"Copy", "Taken on port", "Taken", "Own data"},
        .rows = {{"first.bin", "COM1", "2026-12-16 21:38:13 UTC", "Unit Serial Number 0x1234"},
                 {"second.bin", "COM3 (the gauge is on COM1 now)", "2026-12-16 21:40:02 UTC",
                  "Unit Serial Number 0x2345"}},
        .take = "Write the selected copy back",
        .none = "None"};
    // Runs once picking row 1 and once pressing None, each time with its own dialog and timer.
    for (const std::optional<size_t> pick : {std::optional<size_t>(1), std::optional<size_t>()}) {
        bool takeWasOff = false;
        QStringList cells;
        auto* timer = new QTimer(&ui_);
        QObject::connect(timer, &QTimer::timeout, [&, timer] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            // The dialog is matched by its object name, so no other modal is inspected.
            if (!dialog || dialog->objectName() != "choiceDialog") return;
            timer->stop();
            auto* table = dialog->findChild<QTableWidget*>("choiceTable");
            auto* take = dialog->findChild<QPushButton*>("choiceTake");
            for (int r = 0; r < table->rowCount(); ++r) cells << table->item(r, 0)->text();
            // Take must be disabled before any row is selected.
            takeWasOff = !take->isEnabled();
            if (pick) {
                table->selectRow(int(*pick));
                SaveShot(*dialog, "choice-dialog");
                take->click();
            } else {
                dialog->findChild<QPushButton*>("choiceNone")->click();
            }
            // deleteLater frees this round's timer, which would otherwise stay a child of ui_
            // until the test ends.
            timer->deleteLater();
        });
        timer->start(5);
        // 7 is not a row index here, so only a value Choose returned can match pick.
        std::optional<size_t> taken = 7;
        OnWorker([&] { taken = ui_.Choose(choice); });
        EXPECT_EQ(taken, pick);
        EXPECT_TRUE(takeWasOff);
        EXPECT_EQ(cells, (QStringList{"first.bin", "second.bin"}));
    }
}

// Six copies as the calibration lists them, with their long file names and texts.
Choice SixCopies() {
    Choice choice{
        .text =
            "The gauge connected (GLX7-N, serial number 0x0123, manufacture date 2024-03-15, port COM3) "
            "does not hold its Own data, and each of the copies below may be its own. Units alike in "
            "DeviceName, serial number and manufacture date (made from one image) differ only in their "
            "Own data, and a unit may come back under another port name: the tool cannot tell which copy "
            "is this unit's.\n\nTake the copy that holds this unit's Own data: it is written back to the "
            "gauge and marked written back; every other copy stays as it is and is offered again later."
            "\nNone: nothing is written, and every copy stays as it is.",
        .columns = {"Copy", "Taken on port", "Taken", "Own data", "The gauge's Own area against it"},
        .rows = {},
        .take = "Write the selected copy back",
        .none = "None"};
    // Row 0 is the form's own backup and the rest are dated copies. Odd and even rows get the two
    // different own-area texts, so both text lengths are measured.
    for (int r = 0; r < 6; ++r) {
        const std::string n = std::to_string(r);
        choice.rows.push_back(
            {r == 0 ? "the backup this form keeps (InitCalib_OwnBackup.bin)"
                    : "InitCalib_OwnBackup_aside_2026121" + n + "_022531_2.bin",
             "COM1" + n + " (the gauge is on COM3 now)", "2026-12-1" + n + " 02:25:31 UTC",
             "Unit Serial Number 0x0A0A; Cell1 Voltage Gain 8000; Cell1 Voltage Offset " + n,
             r % 2
                 ? "is written only in part (312 of the unit's 412 bytes outside the calibration parameters "
                   "read 0xFF)"
                 : "reads erased but for 12 calibration parameters written since"});
    }
    return choice;
}

// Every heading and every word of the table shows whole, with no horizontal scroll bar, and every row whole.
void ExpectTableWhole(QTableWidget& table) {
    // A horizontal scroll bar would mean the columns together are wider than the view.
    EXPECT_FALSE(table.horizontalScrollBar()->isVisible());
    QHeaderView* header = table.horizontalHeader();
    int columns = 0;
    for (int c = 0; c < table.columnCount(); ++c) {
        EXPECT_GE(header->sectionSize(c), header->sectionSizeHint(c)) << "heading " << c << " is cut";
        columns += header->sectionSize(c);
    }
    // The columns' widths added together must fit the viewport.
    EXPECT_LE(columns, table.viewport()->width());
    // Text wraps between words, so each word must fit its column beside the cell's margins.
    const QFontMetrics metrics(table.font());
    // A cell's text is inset on each side by the style's focus frame margin plus one pixel.
    const int margins = 2 * (table.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &table) + 1);
    for (int r = 0; r < table.rowCount(); ++r)
        for (int c = 0; c < table.columnCount(); ++c)
            for (const QString& word : table.item(r, c)->text().split(' ', Qt::SkipEmptyParts))
                EXPECT_LE(metrics.horizontalAdvance(word) + margins, header->sectionSize(c))
                    << word.toStdString() << " is cut";
    // Each row as high as its wrapped text asks, and inside the table's view.
    std::vector<int> heights;
    // Heights are saved before resizeRowsToContents sets each row to the height its wrapped text
    // asks. A saved height at least that large means nothing was cut.
    for (int r = 0; r < table.rowCount(); ++r) heights.push_back(table.rowHeight(r));
    table.resizeRowsToContents();
    for (int r = 0; r < table.rowCount(); ++r) {
        EXPECT_GE(heights[size_t(r)], table.rowHeight(r)) << "row " << r << " is cut";
        // After the resize each row must start at or below the view's top and end within its
        // height, so six rows fit without scrolling.
        EXPECT_GE(table.rowViewportPosition(r), 0) << r;
        EXPECT_LE(table.rowViewportPosition(r) + table.rowHeight(r), table.viewport()->height())
            << "row " << r << " is cut";
    }
}

// Six copies on a 1280 x 800 screen: the dialog fits the screen and shows its table whole.
TEST_F(QtUiTest, ChoiceOfSixRowsShowsEveryRowAndHeadingWholeOnALaptopScreen) {
    bool seen = false;
    auto* timer = new QTimer(&ui_);
    QObject::connect(timer, &QTimer::timeout, [&, timer] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog || dialog->objectName() != "choiceDialog") return;
        timer->stop();
        seen = true;
        SaveShot(*dialog, "choice-six-rows");
        // The available geometry must equal the 1280 x 800 screen configured in SetUpTestSuite.
        const QRect screen = dialog->screen()->availableGeometry();
        EXPECT_EQ(screen.size(), QSize(1280, 800));
        // The whole frame, not only the client area, must lie on the screen.
        EXPECT_TRUE(screen.contains(dialog->frameGeometry())) << dialog->width() << "x" << dialog->height();
        ExpectTableWhole(*dialog->findChild<QTableWidget*>("choiceTable"));
        dialog->findChild<QPushButton*>("choiceNone")->click();
        timer->deleteLater();
    });
    timer->start(5);
    const Choice choice = SixCopies();
    // The expectation runs on the worker thread; gtest records failures from other threads too.
    OnWorker([&] { EXPECT_EQ(ui_.Choose(choice), std::nullopt); });
    EXPECT_TRUE(seen);
}

}  // namespace
}  // namespace platform

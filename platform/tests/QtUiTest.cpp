#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QEventLoop>
#include <QFileDialog>
#include <QHeaderView>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>
#include <atomic>
#include <functional>
#include <thread>

#include "platform/qt/QtUi.h"
#include "platform/qt/testing/Shots.h"

namespace platform {
namespace {

class QtUiTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        static int argc = 1;
        static char name[] = "tvk_platform_qt_tests";
        static char* argv[] = {name, nullptr};
        if (!QApplication::instance()) app_ = new QApplication(argc, argv);
    }
    static void TearDownTestSuite() {
        delete app_;
        app_ = nullptr;
    }

    // Presses `button` of the next modal message box as soon as the interface thread shows one, and
    // records what it showed.
    void PressWhenShown(QMessageBox::StandardButton button) {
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
        QEventLoop loop;
        std::thread worker([&] {
            work();
            QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
        });
        loop.exec();
        worker.join();
    }

    static inline QApplication* app_ = nullptr;
    QtUi ui_;
    std::string shownText_, shownCaption_;
    QMessageBox::Icon shownIcon_ = QMessageBox::NoIcon;
};

TEST_F(QtUiTest, AsksOnTheInterfaceThread) {
    PressWhenShown(QMessageBox::No);
    EXPECT_EQ(ui_.MessageBox("Do you escape?", "Confirmation", Buttons::YesNo, Icon::Warning), Answer::No);
    EXPECT_EQ(shownText_, "Do you escape?");
    EXPECT_EQ(shownCaption_, "Confirmation");
    EXPECT_EQ(shownIcon_, QMessageBox::Warning);
}

TEST_F(QtUiTest, WorkerQuestionIsShownOnTheInterfaceThreadAndAnswered) {
    PressWhenShown(QMessageBox::Retry);
    std::atomic<int> answer{-1};
    OnWorker([&] {
        answer = static_cast<int>(
            ui_.MessageBox("<b>Write failed</b>", "Error", Buttons::RetryCancel, Icon::Error));
    });
    EXPECT_EQ(static_cast<Answer>(answer.load()), Answer::Retry);
    EXPECT_EQ(shownText_, "<b>Write failed</b>");
    EXPECT_EQ(shownIcon_, QMessageBox::Critical);
}

TEST_F(QtUiTest, ClipboardFromAWorker) {
    std::string seen;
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
    EXPECT_EQ(shown, (QStringList{"Text File(*.txt)", "mot File(*.mot)", "SMBus command data(*.csv)",
                                  "dump data (*.mot *.fix)"}));
    EXPECT_EQ(preselected, "mot File(*.mot)");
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
        if (!dialog || !dialog->isVisible()) return;
        timer->stop();
        seen = true;
        auto* list = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
        EXPECT_TRUE(list != nullptr && list->isVisible());
        if (list != nullptr) {
            const QHeaderView* header = list->header();
            EXPECT_GE(header->count(), 4);
            for (int c = 0; c < header->count(); ++c) {
                if (header->isSectionHidden(c)) continue;
                const QString title = header->model()->headerData(c, Qt::Horizontal).toString();
                EXPECT_LE(header->sectionViewportPosition(c) + header->sectionSize(c),
                          header->viewport()->width())
                    << title.toStdString() << " is cut";
                EXPECT_GE(header->sectionSize(c), header->sectionSizeHint(c)) << title.toStdString();
            }
        }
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
    for (const std::optional<size_t> pick : {std::optional<size_t>(1), std::optional<size_t>()}) {
        bool takeWasOff = false;
        QStringList cells;
        auto* timer = new QTimer(&ui_);
        QObject::connect(timer, &QTimer::timeout, [&, timer] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!dialog || dialog->objectName() != "choiceDialog") return;
            timer->stop();
            auto* table = dialog->findChild<QTableWidget*>("choiceTable");
            auto* take = dialog->findChild<QPushButton*>("choiceTake");
            for (int r = 0; r < table->rowCount(); ++r) cells << table->item(r, 0)->text();
            takeWasOff = !take->isEnabled();
            if (pick) {
                table->selectRow(int(*pick));
                SaveShot(*dialog, "choice-dialog");
                take->click();
            } else {
                dialog->findChild<QPushButton*>("choiceNone")->click();
            }
            timer->deleteLater();
        });
        timer->start(5);
        std::optional<size_t> taken = 7;
        OnWorker([&] { taken = ui_.Choose(choice); });
        EXPECT_EQ(taken, pick);
        EXPECT_TRUE(takeWasOff);
        EXPECT_EQ(cells, (QStringList{"first.bin", "second.bin"}));
    }
}

}  // namespace
}  // namespace platform

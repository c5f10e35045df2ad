// The FW Update view offscreen: a send from the window, the buttons while it runs, the list, a release
// file run, and a picture of the window.
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>

#include "platform/qt/testing/FormFit.h"
#include "platform/qt/testing/Shots.h"
#include "update/fwupdate/qt/FwUpdateView.h"
#include "update/fwupdate/tests/FwWorld.h"

using namespace fwtest;

namespace {

template <class T>
T* Find(QWidget& view, const char* name) {
    // A missing widget records a failure that names it, and the caller gets nullptr.
    T* w = view.findChild<T*>(QString::fromUtf8(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
}

// Lets the event loop serve the view's timers for ms; the thread sleeps while no event comes.
void RunEventsFor(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

void WaitIdle(CFwUpdateView& view) {
    QElapsedTimer t;
    // Polls Busy in 20 ms slices for at most 60 s. The final processEvents delivers whatever was
    // posted as the send ended.
    t.start();
    while (view.Doc().Busy() && t.elapsed() < 60000) RunEventsFor(20);
    QApplication::processEvents();
}

}  // namespace

TEST(FwUpdateView, SendsFromTheWindow) {
    sim::GaugeConfig fast;
    fast.eraseBlockMs = 1;
    FwWorld w("", fast);
    w.WriteSampleFiles();
    CFwUpdateView view;
    view.resize(900, 520);
    Find<QLineEdit>(view, "editFile")->setText("fw.mot fixed.mot");
    Find<QLineEdit>(view, "editKey")->setText("4");
    Find<QLineEdit>(view, "editVersion")->setText("1.1");
    Find<QPushButton>(view, "buttonReady")->click();
    Find<QPushButton>(view, "buttonUpdateFw")->click();
    // While the send runs, Ready is disabled, and a close request is refused.
    EXPECT_FALSE(Find<QPushButton>(view, "buttonReady")->isEnabled());
    // A new QCloseEvent starts accepted. It is still unaccepted after sendEvent only because the
    // busy view ignored it.
    QCloseEvent close;
    QApplication::sendEvent(&view, &close);
    EXPECT_FALSE(close.isAccepted());
    WaitIdle(view);
    EXPECT_TRUE(Find<QPushButton>(view, "buttonReady")->isEnabled());
    EXPECT_EQ(view.Doc().LastSendExit(), SendExit::Completed);
    auto* list = Find<QListWidget>(view, "listLog");
    ASSERT_GT(list->count(), 2);
    EXPECT_EQ(list->item(list->count() - 1)->text(), "Completed.");
    // The list keeps its last line, "Completed.", selected.
    EXPECT_EQ(list->currentRow(), list->count() - 1);
    Find<QPushButton>(view, "buttonBatteryInfo")->click();
    EXPECT_EQ(Find<QLineEdit>(view, "editBatteryInfo")->text(), "0105 001A 1011 0000");
    Find<QPushButton>(view, "buttonUpdateStatus")->click();
    EXPECT_EQ(Find<QLineEdit>(view, "editUpdateStatus")->text(), "0000");
    platform::SaveShot(view, QStringLiteral("fwupdate"));
    Find<QPushButton>(view, "buttonClear")->click();
    EXPECT_EQ(list->count(), 0);
}

// In a large window only the log grows: the groups keep the size of their controls.
TEST(FwUpdateView, OnlyTheLogGrowsInALargeWindow) {
    FwWorld w;
    CFwUpdateView view;
    view.resize(1600, 1000);
    view.show();
    QApplication::processEvents();
    // Each group must keep the size of its controls. The 1000-pixel height then goes mostly to the
    // log, so the log exceeds 800.
    platform::ExpectGroupsFitContent(view);
    auto* list = Find<QListWidget>(view, "listLog");
    EXPECT_GT(list->height(), 800);
    platform::SaveShot(view, QStringLiteral("fwupdate-1600x1000"));
}

TEST(FwUpdateView, ManyFilesShowTheirProgress) {
    FwWorld w;
    w.WriteSampleFiles();
    CFwUpdateView view;
    Find<QLineEdit>(view, "editFile")->setText("fw.mot fixed.mot");
    Find<QLineEdit>(view, "editKey")->setText("1");
    Find<QLineEdit>(view, "editVersion")->setText("1.0");
    // A create count of 2 makes two files from the chosen name. ExpectFile answers the save dialog
    // with many.bin.
    Find<QLineEdit>(view, "editCreateNum")->setText("2");
    auto* label = Find<QLabel>(view, "labelProgress");
    EXPECT_FALSE(label->isVisibleTo(&view));
    w.ui.ExpectFile(w.dir.PathOf("many.bin"));
    Find<QPushButton>(view, "buttonMakeFiles")->click();
    WaitIdle(view);
    QElapsedTimer t;
    t.start();
    while (label->text() != "Complete !" && t.elapsed() < 5000) RunEventsFor(20);
    EXPECT_EQ(label->text(), "Complete !");
    EXPECT_TRUE(label->isVisibleTo(&view));
    // The second file's name is the chosen stem plus an underscore and the count padded to five
    // digits.
    EXPECT_TRUE(QFile::exists(QString::fromStdString(w.dir.PathOf("many_00002.bin"))));
}

int main(int argc, char** argv) {
    // The offscreen platform is used only when QT_QPA_PLATFORM is unset, so the view tests run
    // without a display. A set value is left alone.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

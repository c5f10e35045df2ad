// The GPIB Setting dialog and the logger's GPIB and mail controls on the offscreen platform, with the
// tool's own libraries and simulated SCPI-99 meters; the window's answer time while a meter is silent.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

#include "monitor/SbdcMail.h"
#include "monitor/qt/SbdcGpibSettingDlg.h"
#include "monitor/qt/SbdcView.h"
#include "monitor/tests/MonitorWorld.h"
#include "optional/testing/FakeServers.h"
#include "platform/qt/testing/Shots.h"

using namespace monitortest;

namespace {


void Shot(QWidget& w, const char* name) {
    platform::SaveShot(w, QString::fromUtf8(name));
}

// The logger view over a folder holding both libraries, a one- and a two-channel meter listed.
struct GpibViewWorld {
    explicit GpibViewWorld(int timeoutMs = 500) : single("34461A", 1), dual("7352A", 2), world(kDefaultIni) {
        namespace fs = std::filesystem;
        fs::copy_file(GPIB_LIBRARY, world.dir.PathOf(kGpibLibraryFile));
        fs::copy_file(MAIL_LIBRARY, world.dir.PathOf(kMailLibraryFile));
        world.dir.Write("KtxGpibCtrl.ini",
                        "[OPTIONS]\nTIMEOUT_MS=" + std::to_string(timeoutMs) +
                            "\n[INSTRUMENTS]\nINSTR_1=lan:127.0.0.1:" + std::to_string(single.Port()) +
                            "\nINSTR_2=lan:127.0.0.1:" + std::to_string(dual.Port()) + "\n");
        CreateTheApp();
        theApp.ReadStartOptions();
        world.LoadSample();
    }
    ktxtest::FakeScpiMeter single, dual;
    MonitorWorld world;
};

using Clock = std::chrono::steady_clock;

// Runs the event loop until done() holds, at most ms.
template <class F>
bool RunUntil(F done, int ms) {
    const auto end = Clock::now() + std::chrono::milliseconds(ms);
    // Blocks until an event comes; the single shot bounds each wait, so done() is looked at every 5 ms.
    while (!done() && Clock::now() < end) {
        QTimer::singleShot(5, [] {});
        QApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return done();
}

// The Setting button: the instruments are listed on a worker, then the dialog opens and use() works it
// (it ends with OK or Cancel). true once the measurement thread was asked to configure.
bool Setting(CSbdcView& view, std::function<void(CSbdcGpibSettingDlg&)> use) {
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (auto* dialog = qobject_cast<CSbdcGpibSettingDlg*>(QApplication::activeModalWidget())) {
            watch.stop();
            use(*dialog);
        }
    });
    watch.start(5);
    const int before = view.Engine().Gpib().Configured();
    view.findChild<QPushButton*>("buttonGpibSetting")->click();
    EXPECT_FALSE(view.findChild<QPushButton*>("buttonGpibSetting")->isEnabled());  // while listing
    return RunUntil([&] { return view.Engine().Gpib().Configured() > before || !watch.isActive(); }, 10000) &&
           view.Engine().Gpib().Configured() > before;
}

// The dialog's choice of instrument (by its position in the combo), then OK.
void Choose(CSbdcGpibSettingDlg& dialog, int instrument) {
    dialog.findChild<QComboBox*>("comboInstrument")->setCurrentIndex(instrument);
    dialog.findChild<QPushButton*>("buttonOk")->click();
}

// How long this thread has waited for a processor so far (ns), from the scheduler's statistics; 0 where
// the system keeps none.
int64_t RunQueueWaitNs() {
    std::ifstream in("/proc/thread-self/schedstat");
    int64_t onCpu = 0, waiting = 0;
    return in >> onCpu >> waiting ? waiting : 0;
}

// The longest time the event loop leaves a posted event waiting, over ms: a 5 ms timer records the gaps
// between its calls. The time the thread only waited for a processor of a busy machine is not counted: it
// is the machine's, not the window's; a wait for a meter counts in full.
int WorstEventGapMs(int ms) {
    QTimer probe;
    auto last = Clock::now();
    int64_t lastQueued = RunQueueWaitNs();
    int64_t worst = 0;
    const auto note = [&] {
        const auto now = Clock::now();
        const int64_t queued = RunQueueWaitNs();
        const int64_t gap = std::chrono::duration_cast<std::chrono::nanoseconds>(now - last).count();
        worst = std::max(worst, gap - (queued - lastQueued));
        last = now;
        lastQueued = queued;
    };
    QObject::connect(&probe, &QTimer::timeout, note);
    probe.start(5);
    RunUntil([] { return false; }, ms);
    note();  // a stall that outlasts the window ends it before the timer can call again
    return int(worst / 1000000);
}

TEST(GpibView, SettingDialogOffersTheMetersAndChannelB) {
    GpibViewWorld w;
    ASSERT_EQ(theApp.gpibPresent, 1);
    CSbdcView view;
    for (const char* name : {"buttonGpibSetting", "checkWaitComp", "labelGpibStatus", "buttonTestMail"}) {
        QWidget* control = view.findChild<QWidget*>(QString::fromUtf8(name));
        ASSERT_NE(control, nullptr) << name;
        EXPECT_FALSE(control->isHidden()) << name;
    }
    EXPECT_EQ(view.findChild<QLabel*>("labelGpibStatus")->text(), "Please Setting");

    // The dialog picks the two-channel meter with DCV / DCC in milli units, then OK.
    ASSERT_TRUE(Setting(view, [](CSbdcGpibSettingDlg& dialog) {
        auto* instruments = dialog.findChild<QComboBox*>("comboInstrument");
        auto* functionB = dialog.findChild<QComboBox*>("comboFunctionB");
        ASSERT_EQ(instruments->count(), 2);
        EXPECT_EQ(instruments->itemText(0), "34461A");
        EXPECT_FALSE(functionB->isEnabled());
        EXPECT_EQ(dialog.findChild<QComboBox*>("comboResolution")->currentText(), "Milli");
        instruments->setCurrentIndex(1);
        EXPECT_TRUE(functionB->isEnabled());
        functionB->setCurrentText("DCC");
        Shot(dialog, "gpib-setting");
        dialog.findChild<QPushButton*>("buttonOk")->click();
    }));
    EXPECT_EQ(view.Engine().Gpib().Settings().selected, 1);
    EXPECT_EQ(view.findChild<QLabel*>("labelGpibStatus")->text(), "Ach (DCV)\nBch (DCC)\n");

    w.dual.SetReading(0, 3.25);
    w.dual.SetReading(1, 0.5);
    view.findChild<QCheckBox*>("checkWaitComp")->setChecked(true);
    view.findChild<QPushButton*>("buttonGetData")->click();
    ASSERT_TRUE(RunUntil([&] { return !view.Engine().RowHeld(); }, 5000));
    EXPECT_EQ(view.findChild<QLabel*>("labelGpibStatus")->text(),
              "Ach (DCV) : 3250[mV]\nBch (DCC) : 500[mA]");
    view.resize(1400, 900);
    Shot(view, "logger-gpib");
}

// What the meter made of the configuration shows in the status as soon as it is known.
TEST(GpibView, ShowsARefusedFunction) {
    GpibViewWorld w;
    w.single.Lacks("VOLT:DC");
    CSbdcView view;
    ASSERT_TRUE(Setting(view, [](CSbdcGpibSettingDlg& dialog) { Choose(dialog, 0); }));
    auto* status = view.findChild<QLabel*>("labelGpibStatus");
    EXPECT_TRUE(RunUntil([&] { return status->text() == "Ach (DCV) : function refused by the meter"; }, 5000))
        << status->text().toStdString();
}

// A meter that falls silent while the logger acquires with Wait comp: the window keeps answering events
// within 100 ms, the status says the meter does not answer, and closing the logger waits at most about
// one read time-out of the library.
TEST(GpibView, StaysResponsiveWithASilentMeter) {
    constexpr int kTimeoutMs = 1000;
    GpibViewWorld w(kTimeoutMs);
    auto view = std::make_unique<CSbdcView>();
    ASSERT_TRUE(Setting(*view, [](CSbdcGpibSettingDlg& dialog) { Choose(dialog, 0); }));
    auto* status = view->findChild<QLabel*>("labelGpibStatus");
    view->findChild<QCheckBox*>("checkWaitComp")->setChecked(true);
    view->findChild<QLineEdit*>("editInterval")->setText("100");
    w.single.SetReading(0, 1.25);
    view->findChild<QPushButton*>("buttonStart")->click();
    ASSERT_TRUE(view->Engine().Acquiring());
    ASSERT_TRUE(RunUntil([&] { return status->text() == "Ach (DCV) : 1250[mV]"; }, 5000))
        << status->text().toStdString();

    w.single.SetSilent(true);
    // Each window spans two silent reads; the best of three discounts a machine too busy to run the test,
    // while a window that waited for the meter would show a gap of a whole time-out in each.
    int best = INT_MAX;
    for (int round = 0; round < 3 && best >= 100; ++round)
        best = std::min(best, WorstEventGapMs(2 * kTimeoutMs));
    EXPECT_LT(best, 100);
    EXPECT_EQ(status->text(), "Ach (DCV) : the meter does not answer");
    EXPECT_TRUE(view->Engine().Acquiring());

    const auto start = Clock::now();
    view.reset();
    const auto closing = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    EXPECT_LT(closing, kTimeoutMs + 500);
}

// A mail server that takes the connection and never speaks.
class MuteServer : public ktxtest::LineServer {
  public:
    MuteServer() { Start(); }
    ~MuteServer() override { Stop(); }

  private:
    void OnLine(Client&, const std::string&) override {}
};

// Test Mail to a server that never answers: the mail goes on the post's thread, the window keeps answering
// events within 100 ms for the whole time-out, and the failure is told as before once the time-out ends.
TEST(GpibView, MailToASilentServerNeverHoldsTheWindow) {
    constexpr int kTimeoutSec = 2;
    GpibViewWorld w;
    MuteServer server;
    namespace fs = std::filesystem;
    fs::create_directories(w.world.dir.PathOf("configuration"));
    fs::copy_file(KEY_FILE, w.world.dir.PathOf("configuration/tvkcrypt.key"));
    w.world.dir.Write("KtxMailCtrl.ini", "[SMTP]\nSERVER=127.0.0.1\nPORT=" + std::to_string(server.Port()) +
                                             "\nSECURITY=NONE\nTIMEOUT_SEC=" + std::to_string(kTimeoutSec) +
                                             "\n");
    auto encrypt = theApp.MailEntry<KTX_MAIL_EncryptParam_t>(MAIL_KTX_MAIL_EncryptParam);
    char stored[KTX_MAIL_TEXT_SIZE] = {};
    ASSERT_EQ(encrypt("pw-1234", stored), 0);
    w.world.dir.Write(kMailIniName,
                      std::string("[MAIL_USER_INFO]\nAddress=logger@example.com\nPassword=") + stored + "\n");
    CSbdcView view;
    const std::string failure = "[Mail Function Error]\nFailed to send e-mail!";
    // The best of three mails discounts a machine too busy to run the test, while a window that waited for
    // the server would show a gap of the whole time-out in each.
    int best = INT_MAX;
    for (int round = 0; round < 3 && best >= 100; ++round) {
        w.world.ui.ClearRecord();
        w.world.ui.Expect(platform::Answer::Yes, kTestMailQuestion, true);
        // Clicked from the event loop whose gaps are measured.
        QTimer::singleShot(0, &view, [&view] { view.findChild<QPushButton*>("buttonTestMail")->click(); });
        best = std::min(best, WorstEventGapMs(kTimeoutSec * 1000 / 2));
        EXPECT_TRUE(view.Engine().MailPending());
        EXPECT_TRUE(RunUntil([&] { return w.world.ui.LastText() == failure; }, kTimeoutSec * 1000 + 5000))
            << w.world.ui.LastText();
        EXPECT_FALSE(view.Engine().MailPending());
    }
    EXPECT_LT(best, 100);
}

}  // namespace

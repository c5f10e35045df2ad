// The GPIB Setting dialog and the logger's GPIB and mail controls on the offscreen platform, with the
// tool's own libraries and a simulated SCPI meter.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <filesystem>

#include "monitor/qt/SbdcGpibSettingDlg.h"
#include "monitor/qt/SbdcView.h"
#include "monitor/tests/MonitorWorld.h"
#include "optional/testing/FakeServers.h"

using namespace monitortest;

namespace {

constexpr const char* kShots = "/work/wt/shots/i10b";

void Shot(QWidget& w, const char* name) {
    QDir().mkpath(QString::fromUtf8(kShots));
    w.grab().save(QString::fromUtf8(kShots) + "/" + QString::fromUtf8(name));
}

// The logger view over a folder holding both libraries, a one- and a two-channel meter listed.
struct GpibViewWorld {
    GpibViewWorld() : single("34461A", 1), dual("7352A", 2), world(kDefaultIni) {
        namespace fs = std::filesystem;
        fs::copy_file(GPIB_LIBRARY, world.dir.PathOf(kGpibLibraryFile));
        fs::copy_file(MAIL_LIBRARY, world.dir.PathOf(kMailLibraryFile));
        world.dir.Write("KtxGpibCtrl.ini",
                        "[OPTIONS]\nTIMEOUT_MS=500\n[INSTRUMENTS]\nINSTR_1=lan:127.0.0.1:" +
                            std::to_string(single.Port()) +
                            "\nINSTR_2=lan:127.0.0.1:" + std::to_string(dual.Port()) + "\n");
        CreateTheApp();
        theApp.ReadStartOptions();
        world.LoadSample();
    }
    ktxtest::FakeScpiMeter single, dual;
    MonitorWorld world;
};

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
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<CSbdcGpibSettingDlg*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        auto* instruments = dialog->findChild<QComboBox*>("comboInstrument");
        auto* functionB = dialog->findChild<QComboBox*>("comboFunctionB");
        ASSERT_EQ(instruments->count(), 2);
        EXPECT_EQ(instruments->itemText(0), "34461A");
        EXPECT_FALSE(functionB->isEnabled());
        EXPECT_EQ(dialog->findChild<QComboBox*>("comboResolution")->currentText(), "Milli");
        instruments->setCurrentIndex(1);
        EXPECT_TRUE(functionB->isEnabled());
        functionB->setCurrentText("DCC");
        Shot(*dialog, "gpib-setting.png");
        dialog->findChild<QPushButton*>("buttonOk")->click();
    });
    view.findChild<QPushButton*>("buttonGpibSetting")->click();
    EXPECT_EQ(view.Engine().Gpib().Settings().selected, 1);
    EXPECT_EQ(view.findChild<QLabel*>("labelGpibStatus")->text(), "Ach (DCV)\nBch (DCC)\n");

    w.dual.SetReading(0, 3.25);
    w.dual.SetReading(1, 0.5);
    view.findChild<QCheckBox*>("checkWaitComp")->setChecked(true);
    view.findChild<QPushButton*>("buttonGetData")->click();
    EXPECT_EQ(view.findChild<QLabel*>("labelGpibStatus")->text(),
              "Ach (DCV) : 3250[mV]\nBch (DCC) : 500[mA]");
    view.resize(1400, 900);
    Shot(view, "logger-gpib.png");
}

}  // namespace

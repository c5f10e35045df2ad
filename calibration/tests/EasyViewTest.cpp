// The easy calibration views offscreen: both families through Ready, an execute and Finish, the rows the
// device and the definition show, and the close guard in between.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QtTest/QTest>

#include "calibration/qt/EasyView.h"
#include "calibration/qt/StepRunner.h"
#include "calibration/tests/EasyWorld.h"
#include "calibration/tests/FormViewTest.h"

namespace {

using namespace calibtest;

void Click(CInitCalibEasyView& view, const char* button) {
    QTest::mouseClick(Find<QPushButton>(view, button), Qt::LeftButton);
    view.WaitForStep();
}

TEST(EasyView, FiveCellReadyExecuteFinish) {
    CalibWorld world(kEasyIni);
    DefineEasy(world, true, "GLX7-L", {.series = 4});
    std::unique_ptr<QWidget> owner(CreateInitCalibEasyView2(nullptr));
    auto& view = static_cast<CInitCalibEasyView&>(*owner);
    EXPECT_EQ(view.objectName(), "CInitCalibEasyView2");
    view.resize(1000, 760);
    view.show();
    EXPECT_FALSE(Find<QPushButton>(view, "btnLv2")->isVisibleTo(&view));  // block mode
    EXPECT_EQ(Find<QPushButton>(view, "btnLv1")->text(), "Volt");
    EXPECT_FALSE(Find<QGroupBox>(view, "group4")->isVisibleTo(&view));  // BAT SP on this model
    EXPECT_FALSE(Find<QPushButton>(view, "btnTemp3")->isVisibleTo(&view));
    EXPECT_FALSE(Find<QPushButton>(view, "btnFinish")->isEnabled());
    Click(view, "btnReady");
    EXPECT_TRUE(OwnDataPendingIn(view));  // the frame asks before closing from here
    EXPECT_TRUE(Find<QPushButton>(view, "btnFinish")->isEnabled());
    EXPECT_FALSE(Find<QRadioButton>(view, "radioIndividual")->isEnabled());
    EXPECT_EQ(Find<QLineEdit>(view, "refLv1")->text(), "2300");
    Save(view, "easy5_ready");
    // A click on the reference box opens the range dialog; it takes only a value within 0..40 degrees C.
    QTimer::singleShot(0, [] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        auto* edit = dialog->findChild<QLineEdit*>("edit_value");
        edit->setText("24.5");
        QTest::mouseClick(dialog->findChild<QPushButton*>("button_ok"), Qt::LeftButton);
    });
    QTest::mouseClick(Find<QLineEdit>(view, "refTemp1"), Qt::LeftButton);
    EXPECT_EQ(Find<QLineEdit>(view, "refTemp1")->text(), "24.5");
    Click(view, "btnTemp1");
    EXPECT_EQ(Find<QLineEdit>(view, "resTemp1")->text(), "OK");
    EXPECT_FALSE(Find<QPushButton>(view, "btnTemp1")->isEnabled());
    Click(view, "btnFinish");
    EXPECT_EQ(Find<QLabel>(view, "statusLabel")->text(), "[Status]\nInitial Calibration was successful !");
    EXPECT_EQ(Find<QLineEdit>(view, "resDsg")->text(), "-");
    EXPECT_FALSE(OwnDataPendingIn(view));
    EXPECT_EQ(OwnWord(world.Own(), 0x60 + 2 * 16), 2975);
    Save(view, "easy5_finished");
}

TEST(EasyView, FiveCellIndividualRowsAndBatSp) {
    CalibWorld world(kEasyIni);
    DefineEasy(world, true, "GLW7-A");
    CInitCalibEasyView view(EasyFamily::FiveCell);
    view.resize(1000, 860);
    view.show();
    EXPECT_FALSE(Find<QGroupBox>(view, "group5")->isVisibleTo(&view));  // BAT SN
    EXPECT_TRUE(Find<QGroupBox>(view, "group4")->isVisibleTo(&view));
    view.Engine().SetBlockMode(false);
    view.Refresh();
    EXPECT_TRUE(Find<QPushButton>(view, "btnHv5")->isVisibleTo(&view));
    Save(view, "easy5_individual");
}

TEST(EasyView, TenCellReadyFinish) {
    CalibWorld world(kEasyIni);
    DefineEasy(world, false, "GLX7-N", {.series = 10});
    std::unique_ptr<QWidget> owner(CreateInitCalib90EasyView2(nullptr));
    auto& view = static_cast<CInitCalibEasyView&>(*owner);
    EXPECT_EQ(view.objectName(), "CInitCalib90EasyView2");
    view.resize(900, 640);
    view.show();
    EXPECT_FALSE(Find<QRadioButton>(view, "radioBlock")->isVisibleTo(&view));  // no block choice
    EXPECT_FALSE(Find<QPushButton>(view, "btnReady")->isEnabled() == false);
    Click(view, "btnReady");
    EXPECT_EQ(Find<QLineEdit>(view, "refVoltL")->text(), "2300");
    EXPECT_TRUE(Find<QLabel>(view, "infoLabel")->text().contains("Series Num\t: 10 cell"));
    Save(view, "easy10_ready");
    Click(view, "btnFinish");
    EXPECT_EQ(Find<QLabel>(view, "statusLabel")->text(), "[Status]\nInitial Calibration was successful !");
    EXPECT_FALSE(OwnDataPendingIn(view));
}

// Ready, then the tool goes without Finish; the restarted ten-cell form writes the kept backup back once it
// is up, and the calibration words are the unit's again.
TEST(EasyView, TenCellRestartedFormWritesTheKeptBackupBack) {
    CalibWorld world(kEasyIni, true);
    DefineEasy(world, false, "GLX7-N", {.series = 10});
    const std::vector<uint8_t> unit = world.Own();
    {
        std::unique_ptr<QWidget> owner(CreateInitCalib90EasyView2(nullptr));
        auto& view = static_cast<CInitCalibEasyView&>(*owner);
        view.show();
        Click(view, "btnReady");
        ASSERT_TRUE(OwnDataPendingIn(view));
    }
    world.Restart();
    DefineEasy(world, false, "GLX7-N", {.series = 10});
    world.ui.Expect(platform::Answer::Yes, "no Finish has written back");
    std::unique_ptr<QWidget> owner(CreateInitCalib90EasyView2(nullptr));
    auto& view = static_cast<CInitCalibEasyView&>(*owner);
    view.resize(900, 640);
    view.show();
    QTest::qWait(1);
    view.WaitForStep();
    EXPECT_EQ(Find<QLabel>(view, "statusLabel")->text(), QString("[Status]\n") + kOwnRestoredText + ".");
    EXPECT_EQ(world.Own(), unit);
    EXPECT_FALSE(OwnDataPendingIn(view));
    EXPECT_TRUE(Find<QPushButton>(view, "btnReady")->isEnabled());
    Save(view, "easy10_restored");
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

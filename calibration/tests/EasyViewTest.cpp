// The easy calibration views offscreen: both families through Ready, an execute and Finish, the rows the
// device and the definition show, and the close guard in between.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QtTest/QTest>

#include "app/widgets/SharedDialogs.h"
#include "calibration/qt/EasyView.h"
#include "calibration/qt/StepRunner.h"
#include "calibration/tests/EasyWorld.h"
#include "calibration/tests/FormViewTest.h"
#include "link/BootProtocol.h"

namespace {

using namespace calibtest;

// Clicks a named button, then waits for the step it starts, so the next assertion sees the
// finished run.
void Click(CInitCalibEasyView& view, const char* button) {
    QTest::mouseClick(Find<QPushButton>(view, button), Qt::LeftButton);
    view.WaitForStep();
}

TEST(EasyView, FiveCellReadyExecuteFinish) {
    CalibWorld world(kEasyIni);
    DefineEasy(world, true, "GLX7-L", {.series = 4});
    // Built by the factory with no parent. The unique_ptr owns it, and the static_cast treats it
    // as the easy view.
    std::unique_ptr<QWidget> owner(CreateInitCalibEasyView2(nullptr));
    auto& view = static_cast<CInitCalibEasyView&>(*owner);
    // The object name tells which factory made the view; the ten-cell factory gives another one.
    EXPECT_EQ(view.objectName(), "CInitCalibEasyView2");
    view.resize(1000, 760);
    view.show();
    // In block mode the LV2 button is hidden and LV1 is captioned Volt.
    EXPECT_FALSE(Find<QPushButton>(view, "btnLv2")->isVisibleTo(&view));  // block mode
    EXPECT_EQ(Find<QPushButton>(view, "btnLv1")->text(), "Volt");
    EXPECT_FALSE(Find<QGroupBox>(view, "group4")->isVisibleTo(&view));  // BAT SP on this model
    EXPECT_FALSE(Find<QPushButton>(view, "btnTemp3")->isVisibleTo(&view));
    // Finish stays disabled until Ready has run.
    EXPECT_FALSE(Find<QPushButton>(view, "btnFinish")->isEnabled());
    Click(view, "btnReady");
    EXPECT_TRUE(OwnDataPendingIn(view));  // the frame asks before closing from here
    EXPECT_TRUE(Find<QPushButton>(view, "btnFinish")->isEnabled());
    // The block or individual choice is locked once Ready has run.
    EXPECT_FALSE(Find<QRadioButton>(view, "radioIndividual")->isEnabled());
    EXPECT_EQ(Find<QLineEdit>(view, "refLv1")->text(), "2300");
    Save(view, "easy5_ready");
    // A click on the reference box opens the range dialog; it takes only a value within 0..40 degrees C.
    QTimer::singleShot(0, [] {
        // Runs from a zero timer inside the modal loop that the click below opens, so the active
        // modal widget is that dialog.
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        // A failing ASSERT here only returns from the lambda; the click below would then wait on
        // an unanswered dialog.
        ASSERT_NE(dialog, nullptr);
        auto* edit = dialog->findChild<QLineEdit*>("edit_value");
        // 24.5 lies within the 0..40 range the dialog accepts.
        edit->setText("24.5");
        QTest::mouseClick(dialog->findChild<QPushButton*>("button_ok"), Qt::LeftButton);
    });
    // Returns only after the queued answer has closed the dialog, so the field already holds the
    // value.
    QTest::mouseClick(Find<QLineEdit>(view, "refTemp1"), Qt::LeftButton);
    EXPECT_EQ(Find<QLineEdit>(view, "refTemp1")->text(), "24.5");
    // Executes the first thermistor step; afterwards its result reads OK and its button is
    // disabled.
    Click(view, "btnTemp1");
    EXPECT_EQ(Find<QLineEdit>(view, "resTemp1")->text(), "OK");
    EXPECT_FALSE(Find<QPushButton>(view, "btnTemp1")->isEnabled());
    Click(view, "btnFinish");
    EXPECT_EQ(Find<QLabel>(view, "statusLabel")->text(), "[Status]\nInitial Calibration was successful !");
    EXPECT_EQ(Find<QLineEdit>(view, "resDsg")->text(), "-");
    EXPECT_FALSE(OwnDataPendingIn(view));
    // The reference of target 16 sits at 0x60 + 2 * 16 = 0x80 in the Own bytes; after Finish that
    // word reads 2975.
    EXPECT_EQ(OwnWord(world.Own(), 0x60 + 2 * 16), 2975);
    Save(view, "easy5_finished");
}

TEST(EasyView, FiveCellIndividualRowsAndBatSp) {
    CalibWorld world(kEasyIni);
    // On this model the BAT SP group is shown and BAT SN hidden, unlike the model in the previous
    // test.
    DefineEasy(world, true, "GLW7-A");
    CInitCalibEasyView view(EasyFamily::FiveCell);
    view.resize(1000, 860);
    view.show();
    EXPECT_FALSE(Find<QGroupBox>(view, "group5")->isVisibleTo(&view));  // BAT SN
    EXPECT_TRUE(Find<QGroupBox>(view, "group4")->isVisibleTo(&view));
    // Block mode is switched off through the engine, so Refresh is needed before the view shows
    // individual rows such as HV5.
    view.Engine().SetBlockMode(false);
    view.Refresh();
    EXPECT_TRUE(Find<QPushButton>(view, "btnHv5")->isVisibleTo(&view));
    Save(view, "easy5_individual");
}

// The Own names pick the thermistor rows: a cell and a FET thermistor, no third one. The "After calibration"
// rows follow; the groups carry their explanations; each transfer shows its progress box.
TEST(EasyView, ThermistorLabelsExplanationsAndProgressBox) {
    CalibWorld world(kEasyIni);
    DefineEasy(world, true, "GLW7-A");
    // Parameters 64 and 65 hold the references of targets 16 and 17, after the 48 result words.
    std::snprintf(XmlFile.MemParam[48 + 16].Name, 128, "Reference of cell thermistor");
    std::snprintf(XmlFile.MemParam[48 + 17].Name, 128, "Reference of FET thermistor");
    CInitCalibEasyView view(EasyFamily::FiveCell);
    view.resize(1000, 860);
    view.show();
    EXPECT_EQ(Find<QPushButton>(view, "btnTemp1")->text(), "Cell");
    EXPECT_EQ(Find<QPushButton>(view, "btnTemp2")->text(), "FET");
    EXPECT_EQ(Find<QLabel>(view, "afterLabel2")->text(), "Cell Temp.");
    EXPECT_EQ(Find<QLabel>(view, "afterLabel3")->text(), "FET Temp.");
    EXPECT_TRUE(Find<QLineEdit>(view, "after3")->isVisibleTo(&view));
    // Without a third thermistor, its "after" row, its label and its button are all hidden.
    EXPECT_FALSE(Find<QLineEdit>(view, "after4")->isVisibleTo(&view));  // no third thermistor
    EXPECT_FALSE(Find<QLabel>(view, "afterLabel4")->isVisibleTo(&view));
    EXPECT_FALSE(Find<QPushButton>(view, "btnTemp3")->isVisibleTo(&view));
    const std::pair<const char*, const char*> texts[] = {
        {"textgroup3",
         "Execute initial calibration of Temperature.\nPlease input a reference value of "
         "temperature, and execute."},
        {"textgroup4",
         "Execute initial calibration of BAT SP.\nPlease input a reference value of BAT SP, and "
         "execute."},
        {"textgroup2",
         "Execute initial calibration of Current(0[A] and Discharge).\nPlease input and pass a "
         "reference value, and execute."},
    };
    for (const auto& [name, text] : texts) EXPECT_EQ(Find<QLabel>(view, name)->text(), text) << name;
    EXPECT_TRUE(Find<QLabel>(view, "textgroup4")->isVisibleTo(&view));
    Click(view, "btnReady");
    // The progress box is found by its object name among the view's children.
    auto* box = view.findChild<CProgDlg*>("progDlg");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->Label()->text(), "[Write]Preparation Compleate !");
    EXPECT_EQ(box->Bar()->value(), 100);
    // A successful box closes by itself; QTRY polls for up to 2000 ms.
    QTRY_VERIFY_WITH_TIMEOUT(box->isHidden(), 2000);  // closes by itself
    Save(view, "easy5_cell_fet");
    // A failed Own read keeps its box with the cause until the user closes it.
    world.gauge->InjectFault(sim::Fault::FailCommand(boot::kCmdPageData, -1, LINK_ERR_NACK, sim::Mode::Boot));
    Click(view, "btnFinish");
    // Lets the event loop show the failure box.
    QTest::qWait(1);
    box = nullptr;
    // Several boxes can carry the same name; the visible one is the failure box.
    for (CProgDlg* b : view.findChildren<CProgDlg*>("progDlg"))
        if (b->isVisible()) box = b;
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->Label()->text(), "[Read]Failure !!\nFail Cause <Read Memory>");
    EXPECT_TRUE(box->OkButton()->isVisible());
    // A success box would have closed by now, but the failure box stays until OK is clicked.
    QTest::qWait(400);
    EXPECT_TRUE(box->isVisible());
    QTest::mouseClick(box->OkButton(), Qt::LeftButton);
    EXPECT_TRUE(box->isHidden());
}

TEST(EasyView, TenCellReadyFinish) {
    CalibWorld world(kEasyIni);
    DefineEasy(world, false, "GLX7-N", {.series = 10});
    std::unique_ptr<QWidget> owner(CreateInitCalib90EasyView2(nullptr));
    auto& view = static_cast<CInitCalibEasyView&>(*owner);
    EXPECT_EQ(view.objectName(), "CInitCalib90EasyView2");
    view.resize(900, 640);
    view.show();
    // The ten-cell form offers no block choice.
    EXPECT_FALSE(Find<QRadioButton>(view, "radioBlock")->isVisibleTo(&view));  // no block choice
    // Ready is enabled from the start.
    EXPECT_FALSE(Find<QPushButton>(view, "btnReady")->isEnabled() == false);
    Click(view, "btnReady");
    EXPECT_EQ(Find<QLineEdit>(view, "refVoltL")->text(), "2300");
    // The cell count in the info label comes from the series field of the Fixed area, here 10.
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
    // The unit's Own bytes before any Ready, to compare with after the restart.
    const std::vector<uint8_t> unit = world.Own();
    {
        std::unique_ptr<QWidget> owner(CreateInitCalib90EasyView2(nullptr));
        auto& view = static_cast<CInitCalibEasyView&>(*owner);
        view.show();
        Click(view, "btnReady");
        // Leaving this scope destroys the view with the backup still pending, since Finish never
        // ran.
        ASSERT_TRUE(OwnDataPendingIn(view));
    }
    world.Restart();
    // The restarted world needs the easy definition again before the form is created.
    DefineEasy(world, false, "GLX7-N", {.series = 10});
    // Yes is set as the answer to the question about no Finish having written back.
    world.ui.Expect(platform::Answer::Yes, "no Finish has written back");
    std::unique_ptr<QWidget> owner(CreateInitCalib90EasyView2(nullptr));
    auto& view = static_cast<CInitCalibEasyView&>(*owner);
    view.resize(900, 640);
    view.show();
    // Gives the form's startup a turn of the event loop, then waits for the write-back step it
    // starts.
    QTest::qWait(1);
    view.WaitForStep();
    EXPECT_EQ(Find<QLabel>(view, "statusLabel")->text(), QString("[Status]\n") + kOwnRestoredText + ".");
    // The Own bytes are the unit's original bytes again, and nothing is left pending.
    EXPECT_EQ(world.Own(), unit);
    EXPECT_FALSE(OwnDataPendingIn(view));
    EXPECT_TRUE(Find<QPushButton>(view, "btnReady")->isEnabled());
    Save(view, "easy10_restored");
}

}  // namespace

// The QApplication must exist before any test creates a widget; InitGoogleTest takes out the gtest
// flags first.
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

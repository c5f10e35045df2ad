// The calibration views offscreen: the form with Own-data backup through Ready, Cal and Ref and Finish, the
// rows the device and CALIB_ALL show, and the close guard in between.
#include <gtest/gtest.h>

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QtTest/QTest>
#include <filesystem>

#include "calibration/qt/CalibViews.h"
#include "calibration/qt/StepRunner.h"
#include "calibration/tests/CalibWorld.h"
#include "calibration/tests/FormViewTest.h"

namespace {

using namespace calibtest;

// A question as the user reads it, for a look.
void ShowQuestion(const platform::ScriptedUi::Box& box, const char* name) {
    QMessageBox question(QMessageBox::Warning, QString::fromStdString(box.caption),
                         QString::fromStdString(box.text),
                         QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    question.show();
    Save(question, name);
}

TEST(CalibView, Sample2ReadyCalRefFinish) {
    CalibWorld world;
    CInitCalib90SampleView2 view;
    view.resize(1100, 820);
    view.show();
    EXPECT_FALSE(OwnDataPendingIn(view));
    EXPECT_FALSE(Find<QPushButton>(view, "btnFinish")->isEnabled());
    EXPECT_FALSE(Find<QPushButton>(view, "calref0")->isEnabled());
    QTest::mouseClick(Find<QPushButton>(view, "btnReady"), Qt::LeftButton);
    view.WaitForStep();
    EXPECT_TRUE(Find<QPushButton>(view, "btnFinish")->isEnabled());
    EXPECT_EQ(Find<QLineEdit>(view, "ref0")->text(), "2300");
    EXPECT_TRUE(OwnDataPendingIn(view));  // the frame asks before closing from here
    Save(view, "sample2_ready");
    QLineEdit* edit = Find<QLineEdit>(view, "ref22");
    edit->clear();
    QTest::keyClicks(edit, "3050");
    QTest::mouseClick(Find<QPushButton>(view, "calref22"), Qt::LeftButton);
    view.WaitForStep();
    EXPECT_FALSE(Find<QPushButton>(view, "calref22")->isEnabled());
    QTest::mouseClick(Find<QPushButton>(view, "btnFinish"), Qt::LeftButton);
    view.WaitForStep();
    EXPECT_EQ(Find<QLabel>(view, "statusLabel")->text(), "Calibration Complete");
    EXPECT_FALSE(OwnDataPendingIn(view));
    EXPECT_EQ(world.Own()[kSerialOffset], 0x34);
}

// Ready, then the frame closes (after the close guard's question) and the tool goes; the form of the
// restarted tool asks about the kept backup and writes it back as soon as it is up.
TEST(CalibView, Sample2ReopenedAfterCloseWritesTheBackupBack) {
    CalibWorld world(kIni, true);
    {
        CInitCalib90SampleView2 view;
        view.show();
        QTest::mouseClick(Find<QPushButton>(view, "btnReady"), Qt::LeftButton);
        view.WaitForStep();
        ASSERT_TRUE(OwnDataPendingIn(view));
    }
    world.Restart();
    ASSERT_EQ(world.Own(), std::vector<uint8_t>(kOwnSize, 0xFF));
    world.ui.Expect(platform::Answer::Yes, "no Finish has written back");
    CInitCalib90SampleView2 view;
    view.resize(1100, 820);
    view.show();
    ShowQuestion(world.ui.Boxes().back(), "sample2_kept_backup_question");
    QTest::qWait(1);
    view.WaitForStep();
    EXPECT_EQ(Find<QLabel>(view, "statusLabel")->text(), kOwnRestoredText);
    EXPECT_EQ(world.Own(), UnitOwn());
    EXPECT_FALSE(OwnDataPendingIn(view));
    EXPECT_TRUE(Find<QPushButton>(view, "btnReady")->isEnabled());
    Save(view, "sample2_restored");
}

// Ready, then the backup file goes. Closing the form's window puts the file back first; where the folder
// takes no file the window stays open until Finish has written the Own data back.
TEST(CalibView, Sample2ClosedAfterTheFileWentKeepsTheBackup) {
    CalibWorld world;
    const std::string file = world.dir.Path() + "/" + kOwnBackupFile;
    QMdiArea area;
    auto* view = new CInitCalib90SampleView2;
    QPointer<QMdiSubWindow> frame = area.addSubWindow(view);
    area.show();
    frame->show();
    QTest::mouseClick(Find<QPushButton>(*view, "btnReady"), Qt::LeftButton);
    view->WaitForStep();
    ASSERT_EQ(world.Own(), std::vector<uint8_t>(kOwnSize, 0xFF));
    std::filesystem::remove(file);
    {
        UnwritableFolder folder(world.dir.Path());
        frame->close();
        ASSERT_FALSE(frame.isNull());
        EXPECT_TRUE(frame->isVisible());
        EXPECT_TRUE(world.ui.Shown(kCloseLosesBackupText));
    }
    frame->close();
    EXPECT_TRUE(frame.isNull() || !frame->isVisible());
    EXPECT_TRUE(BackupFileRestores(world, UnitOwn()));
}

TEST(CalibView, Sample2CalibAllHidesRows) {
    std::string ini = kIni;
    ini.replace(ini.find("CALIB_ALL=0"), 11, "CALIB_ALL=1");
    CalibWorld world(ini);
    CInitCalib90SampleView2 view;
    view.resize(1100, 820);
    view.show();
    EXPECT_FALSE(Find<QLineEdit>(view, "ref1")->isVisibleTo(&view));
    EXPECT_TRUE(Find<QLineEdit>(view, "ref3")->isVisibleTo(&view));
    EXPECT_FALSE(Find<QLineEdit>(view, "ref20")->isVisibleTo(&view));
    Save(view, "sample2_calib_all");
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

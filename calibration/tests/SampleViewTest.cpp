// The step-by-step calibration forms offscreen: Ready, the reference entry on a click, Calib and Ref, the
// rows a family and the series count show, and the close guard while the calibration is incomplete.
#include <gtest/gtest.h>

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QtTest/QTest>

#include "calibration/qt/SampleView.h"
#include "calibration/tests/CalibWorld.h"
#include "calibration/tests/FormViewTest.h"

namespace {

using namespace calibtest;

void Click(CSampleCalibView& view, const QString& name) {
    QTest::mouseClick(Find<QWidget>(view, name), Qt::LeftButton);
    view.WaitForStep();
    QApplication::processEvents();
}

// The entry dialog as a script: the range it was opened with, and the text it accepts.
struct EntryScript {
    EntryScript() {
        SetSampleEntryDialog([this](const SAMPLE_ENTRY& e, QWidget*) -> std::optional<std::string> {
            ++opened;
            range = e.range;
            return answer;
        });
    }
    ~EntryScript() { SetSampleEntryDialog({}); }
    int opened = 0;
    REF_RANGE range{};
    std::string answer;
};

TEST(SampleView, TenCellReadyEntryCalibRefAndCloseGuard) {
    CalibWorld world;
    EntryScript entry;
    QMdiArea area;
    auto* view = new CInitCalib90SampleView;
    QMdiSubWindow* frame = area.addSubWindow(view);
    area.resize(1600, 900);
    area.show();
    frame->showMaximized();
    EXPECT_FALSE(Find<QPushButton>(*view, "calib0")->isEnabled());
    EXPECT_FALSE(Find<QPushButton>(*view, "btnEraseDF")->isEnabled());
    Click(*view, "edit0");
    EXPECT_EQ(entry.opened, 0);  // closed before Ready
    Click(*view, "btnReady");
    EXPECT_EQ(Find<QLabel>(*view, "seriesLabel")->text(), "Series number : 10");
    EXPECT_EQ(Find<QLineEdit>(*view, "modeBox")->text(), "Calib");
    EXPECT_TRUE(Find<QPushButton>(*view, "calib0")->isEnabled());
    EXPECT_TRUE(Find<QLineEdit>(*view, "edit0")->styleSheet().contains("#FFFF00"));
    entry.answer = "2350";
    Click(*view, "edit0");
    EXPECT_EQ(entry.opened, 1);
    EXPECT_EQ(entry.range.min, 2000);
    EXPECT_EQ(Find<QLineEdit>(*view, "edit0")->text(), "2350");
    EXPECT_TRUE(Find<QLineEdit>(*view, "edit0")->styleSheet().contains("#FFFFFF"));
    Click(*view, "calib0");
    Click(*view, "ref0");
    EXPECT_EQ(Find<QLineEdit>(*view, "calibResult0")->text(), "OK");
    EXPECT_EQ(Find<QLineEdit>(*view, "refResult0")->text(), "OK");
    EXPECT_EQ(Find<QLineEdit>(*view, "calibResult12")->text(), "-");
    EXPECT_FALSE(Find<QPushButton>(*view, "ref12")->isEnabled());
    Save(*view, "ten_cell");

    world.ui.Expect(platform::Answer::Cancel, "not every target is calibrated");
    frame->close();
    EXPECT_TRUE(frame->isVisible());
    world.ui.Expect(platform::Answer::Ok, "not every target is calibrated");
    frame->close();
    EXPECT_FALSE(frame->isVisible());
}

TEST(SampleView, FiveCellRowsAndSeries) {
    CalibWorld world;
    world.gauge->SetWord(0x5C, 3);
    EntryScript entry;
    CInitCalibSampleView view;
    view.resize(1400, 760);
    view.show();
    EXPECT_EQ(view.findChild<QGroupBox*>("group42"), nullptr);  // no MCU BG on five cells
    EXPECT_TRUE(Find<QLineEdit>(view, "edit10")->isReadOnly());
    Click(view, "btnReady");
    EXPECT_FALSE(Find<QPushButton>(view, "calib3")->isEnabled());  // cell 4 above the series count
    EXPECT_EQ(Find<QLineEdit>(view, "calibResult8")->text(), "-");
    EXPECT_TRUE(Find<QPushButton>(view, "calib2")->isEnabled());
    entry.answer = "7000";
    Click(view, "edit10");
    EXPECT_EQ(entry.range.min, 6000);  // VIN12 Low: three cells
    EXPECT_EQ(entry.range.max, 7800);
    Save(view, "five_cell");
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

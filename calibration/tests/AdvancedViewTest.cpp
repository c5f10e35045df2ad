// The advanced calibration views offscreen: the rows each device shows, a store pass typed into the edits,
// a target button.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDir>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest/QTest>
#include <memory>

#include "calibration/qt/AdvancedView.h"
#include "calibration/tests/EasyWorld.h"
#include "calibration/tests/FormViewTest.h"

namespace {

using namespace calibtest;

// The device name is set before the view is built, so the view picks its rows from it. The Own
// words at 0x60 are filled with 0xFF first, so each checked word starts from a value the typed
// writes must replace.
TEST(AdvancedView, FiveCellChargerDeviceStoresTypedValues) {
    CalibWorld world;
    std::snprintf(XmlFile.curInfo.Device, sizeof XmlFile.curInfo.Device, "GLX7-V");
    world.gauge->LoadFlash(kOwnStart + 0x60, std::vector<uint8_t>(2 * sim::CSimCalibration::kTargets, 0xFF));
    // The factory returns a plain QWidget, which the unique_ptr owns. It is cast to the concrete
    // view to reach WaitForStep.
    std::unique_ptr<QWidget> owner(CreateInitCalibAdvancedView(nullptr));
    auto& view = static_cast<CInitCalibAdvancedView&>(*owner);
    EXPECT_EQ(view.objectName(), "CInitCalibAdvancedView");
    view.resize(900, 700);
    view.show();
    // For this device the fifth low-cell button and the one-point check stay hidden, while the
    // charger group shows with its Charge Voltage title.
    EXPECT_FALSE(Find<QPushButton>(view, "btnLowCell_4")->isVisibleTo(&view));
    EXPECT_TRUE(Find<QGroupBox>(view, "groupCharger")->isVisibleTo(&view));
    EXPECT_EQ(Find<QGroupBox>(view, "group3")->title(), "Charge Voltage");
    EXPECT_FALSE(Find<QCheckBox>(view, "check1Point")->isVisibleTo(&view));
    QTest::keyClicks(Find<QLineEdit>(view, "editTemp"), "25.06");
    QTest::mouseClick(Find<QPushButton>(view, "btnWriteRefVal"), Qt::LeftButton);
    // Blocks until the write step ends, so the flash and status text are final before they are
    // checked.
    view.WaitForStep();
    EXPECT_EQ(world.ui.LastText(), "Completed");
    // Word 16 of the table, at byte 0x60 + 32.
    EXPECT_EQ(OwnWord(world.Own(), 0x60 + 2 * 16), 2980);
    QTest::keyClicks(Find<QLineEdit>(view, "editIcd"), "1.5");
    QTest::mouseClick(Find<QPushButton>(view, "btnWriteRefValChg"), Qt::LeftButton);
    view.WaitForStep();
    // Word 37, at byte 0x60 + 74: the typed 1.5 is stored as 1500.
    EXPECT_EQ(OwnWord(world.Own(), 0x60 + 2 * 37), 1500);
    Save(view, "advanced5_glx7v");
}

TEST(AdvancedView, TenCellOnePointAndTarget) {
    // CALIB1P=1 makes the one-point check start checked, which disables btnLowCell_1 until the
    // click unchecks it.
    CalibWorld world(kIni + std::string("CALIB1P=1\n"));
    CInitCalibAdvancedView view(AdvancedFamily::TenCell);
    EXPECT_EQ(view.objectName(), "CInitCalib90AdvancedView");
    view.resize(900, 760);
    view.show();
    EXPECT_TRUE(Find<QCheckBox>(view, "check1Point")->isChecked());
    EXPECT_FALSE(Find<QPushButton>(view, "btnLowCell_1")->isEnabled());
    // The ten-cell view has no charger write button at all.
    EXPECT_FALSE(view.findChild<QPushButton*>("btnWriteRefValChg"));
    QTest::mouseClick(Find<QCheckBox>(view, "check1Point"), Qt::LeftButton);
    EXPECT_TRUE(Find<QPushButton>(view, "btnLowCell_1")->isEnabled());
    // The count is taken before the click, so exactly one execute is expected from btnMcuBg.
    const int executes = world.Calib().executes;
    QTest::mouseClick(Find<QPushButton>(view, "btnMcuBg"), Qt::LeftButton);
    view.WaitForStep();
    EXPECT_EQ(world.Calib().executes, executes + 1);
    Save(view, "advanced10");
}

}  // namespace

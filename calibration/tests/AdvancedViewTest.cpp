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

namespace {

using namespace calibtest;

template <class T>
T* Get(QWidget& view, const QString& name) {
    T* w = view.findChild<T*>(name);
    EXPECT_NE(w, nullptr) << name.toStdString();
    return w;
}

void Shot(QWidget& view, const char* name) {
    const QString dir = QStringLiteral("/work/wt/shots/i13c");
    if (QDir().mkpath(dir)) view.grab().save(dir + "/" + name + ".png");
}

TEST(AdvancedView, FiveCellChargerDeviceStoresTypedValues) {
    CalibWorld world;
    std::snprintf(XmlFile.curInfo.Device, sizeof XmlFile.curInfo.Device, "GLX7-V");
    world.gauge->LoadFlash(kOwnStart + 0x60, std::vector<uint8_t>(2 * sim::CSimCalibration::kTargets, 0xFF));
    std::unique_ptr<QWidget> owner(CreateInitCalibAdvancedView(nullptr));
    auto& view = static_cast<CInitCalibAdvancedView&>(*owner);
    EXPECT_EQ(view.objectName(), "CInitCalibAdvancedView");
    view.resize(900, 700);
    view.show();
    EXPECT_FALSE(Get<QPushButton>(view, "btnLowCell_4")->isVisibleTo(&view));
    EXPECT_TRUE(Get<QGroupBox>(view, "groupCharger")->isVisibleTo(&view));
    EXPECT_EQ(Get<QGroupBox>(view, "group3")->title(), "Charge Voltage");
    EXPECT_FALSE(Get<QCheckBox>(view, "check1Point")->isVisibleTo(&view));
    QTest::keyClicks(Get<QLineEdit>(view, "editTemp"), "25.06");
    QTest::mouseClick(Get<QPushButton>(view, "btnWriteRefVal"), Qt::LeftButton);
    view.WaitForStep();
    EXPECT_EQ(world.ui.LastText(), "Completed");
    EXPECT_EQ(OwnWord(world.Own(), 0x60 + 2 * 16), 2980);
    QTest::keyClicks(Get<QLineEdit>(view, "editIcd"), "1.5");
    QTest::mouseClick(Get<QPushButton>(view, "btnWriteRefValChg"), Qt::LeftButton);
    view.WaitForStep();
    EXPECT_EQ(OwnWord(world.Own(), 0x60 + 2 * 37), 1500);
    Shot(view, "advanced5_glx7v");
}

TEST(AdvancedView, TenCellOnePointAndTarget) {
    CalibWorld world(kIni + std::string("CALIB1P=1\n"));
    CInitCalibAdvancedView view(AdvancedFamily::TenCell);
    EXPECT_EQ(view.objectName(), "CInitCalib90AdvancedView");
    view.resize(900, 760);
    view.show();
    EXPECT_TRUE(Get<QCheckBox>(view, "check1Point")->isChecked());
    EXPECT_FALSE(Get<QPushButton>(view, "btnLowCell_1")->isEnabled());
    EXPECT_FALSE(view.findChild<QPushButton*>("btnWriteRefValChg"));
    QTest::mouseClick(Get<QCheckBox>(view, "check1Point"), Qt::LeftButton);
    EXPECT_TRUE(Get<QPushButton>(view, "btnLowCell_1")->isEnabled());
    const int executes = world.Calib().executes;
    QTest::mouseClick(Get<QPushButton>(view, "btnMcuBg"), Qt::LeftButton);
    view.WaitForStep();
    EXPECT_EQ(world.Calib().executes, executes + 1);
    Shot(view, "advanced10");
}

}  // namespace

// The lifetime view on the offscreen platform against the simulated gauge.
#include <gtest/gtest.h>

#include <QPushButton>
#include <QTableWidget>

#include "app/widgets/GridStyle.h"
#include "history/lifetime/qt/LifeTimeView.h"
#include "history/tests/HistoryViewTest.h"
#include "monitor/tests/MonitorWorld.h"
#include "platform/qt/testing/GridFit.h"
#include "platform/qt/testing/Shots.h"
#include "sim/SimLifetime.h"

using namespace historytest;
using namespace monitortest;

namespace {

TEST(LifeTimeViewTest, TwoGridsFilledFromTheDataFlash) {
    MonitorWorld world(kDefaultIni, ModelConfig(4));  // Wisp
    ASSERT_EQ(ParseMemXml("GLX7-M_Quorra_Wisp_None_2.10_3#MEM.xml"), 1);
    // The operating time is a four-byte count, wider than the other values.
    const uint8_t flash[] = {0x68, 0x10, 0xC4, 0x09, 0xD0, 0x07, 0x30, 0xF8,
                             45,   0xF6, 0x00, 0x00, 0xFE, 0xFF, 0xFF, 0xFF};
    // Little-endian words give 4200, 2500, 2000 and the signed -2000, then the bytes 45 and 0xF6
    // (-10 signed), a zero word, and FE FF FF FF at offset 12, the four-byte item heading the
    // right grid.
    world.gauge->LoadFlash(sim::kLifetimeStart, flash);
    CLifeTimeView view;
    view.show();
    auto* left = view.findChild<QTableWidget*>("gridLeft");
    auto* right = view.findChild<QTableWidget*>("gridRight");
    ASSERT_TRUE(left && right);
    EXPECT_EQ(left->rowCount(), 7);
    EXPECT_EQ(right->rowCount(), 6);
    EXPECT_EQ(left->item(0, 0)->text(), "Max Cell Voltage");
    // Before any read, row 1 already carries the 0xDCDCDC background.
    EXPECT_EQ(left->item(1, 0)->background().color(), ColorRefToQColor(0xDCDCDC));
    view.findChild<QPushButton*>("buttonFlash")->click();
    EXPECT_EQ(left->item(0, 1)->text(), "4200");
    EXPECT_EQ(left->item(2, 1)->text(), "2000");
    EXPECT_EQ(left->item(3, 1)->text(), "-2000");
    EXPECT_EQ(left->item(4, 1)->text(), "45");
    EXPECT_EQ(left->item(5, 1)->text(), "-10");
    EXPECT_EQ(left->item(4, 2)->text(), "degC");
    EXPECT_EQ(right->item(0, 0)->text(), "Total Operating Time");
    EXPECT_EQ(right->item(0, 1)->text(), "4294967294");  // unsigned, all 32 bits
    // Both grids are checked for column fit after the values are filled, and the shot records the
    // filled view.
    platform::ExpectColumnsFit(*left);
    platform::ExpectColumnsFit(*right);
    platform::SaveShot(view, QStringLiteral("lifetime"));
}

}  // namespace

// The tests run through historytest::RunViewTests instead of the default gtest main.
int main(int argc, char** argv) { return historytest::RunViewTests(argc, argv); }

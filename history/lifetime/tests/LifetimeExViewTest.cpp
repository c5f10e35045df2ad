// The lifetime extension view on the offscreen platform against the simulated gauge.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTableWidget>
#include <QTimer>

#include "history/lifetime/qt/LifetimeExView.h"
#include "history/tests/HistoryViewTest.h"
#include "monitor/tests/MonitorWorld.h"
#include "platform/qt/testing/Shots.h"
#include "sim/SimLifetime.h"

using namespace historytest;
using namespace monitortest;

namespace {

TEST(LifetimeExViewTest, TabsPerBlockRamReadAndTheLogButtons) {
    MonitorWorld world(kDefaultIni, ModelConfig(17));  // JOT
    ASSERT_EQ(ParseMemXml("GLX7-P_Vantoka_JOT_None_2.00#MEM.xml"), 1);
    CLifetimeExView view;
    view.show();
    auto* tabs = view.findChild<QTabBar*>("tabBlocks");
    auto* left = view.findChild<QTableWidget*>("gridLeft");
    auto* right = view.findChild<QTableWidget*>("gridRight");
    ASSERT_TRUE(tabs && left && right);
    // The JOT definition gives three tabs, one per block. Block 1's ten items fill the left grid
    // only, so the right grid is hidden, and its values stay empty until a read.
    EXPECT_EQ(tabs->count(), 3);
    EXPECT_EQ(tabs->tabText(1), "Block 2");
    EXPECT_EQ(left->rowCount(), 10);
    EXPECT_TRUE(right->isHidden());
    EXPECT_EQ(left->item(0, 1)->text(), "");
    // The RAM button fills block 1's values from the gauge.
    view.findChild<QPushButton*>("buttonRam")->click();
    const std::vector<uint8_t>& ram = world.gauge->Feature<sim::CLifetime>().LfexRam();
    EXPECT_EQ(left->item(0, 1)->text(), QString::number(ram[0] | ram[1] << 8));
    // Tab index 2 shows block 3, whose first value is the little-endian word at byte 256 of the
    // RAM image.
    tabs->setCurrentIndex(2);
    EXPECT_EQ(left->item(0, 0)->text(), "Over Voltage Count");
    EXPECT_EQ(left->item(0, 1)->text(), QString::number(ram[256] | ram[257] << 8));
    tabs->setCurrentIndex(0);
    platform::SaveShot(view, QStringLiteral("lifetime_ex"));
    view.findChild<QLineEdit*>("editInterval")->setText("2");
    // While the log runs, its timer is active, RAM is disabled and Stop is enabled; Stop reverses
    // all three.
    view.findChild<QPushButton*>("buttonStart")->click();
    EXPECT_TRUE(view.findChild<QTimer*>("timerLog")->isActive());
    EXPECT_FALSE(view.findChild<QPushButton*>("buttonRam")->isEnabled());
    EXPECT_TRUE(view.findChild<QPushButton*>("buttonStop")->isEnabled());
    view.findChild<QPushButton*>("buttonStop")->click();
    EXPECT_FALSE(view.findChild<QTimer*>("timerLog")->isActive());
    EXPECT_TRUE(view.findChild<QPushButton*>("buttonRam")->isEnabled());
}

}  // namespace

// The BMR view on the offscreen platform: a read on its worker, the record grids, the graph.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include "history/bmr/qt/BmrView.h"
#include "history/tests/HistoryViewTest.h"
#include "monitor/tests/MonitorWorld.h"
#include "platform/qt/testing/Shots.h"
#include "sim/SimBmr.h"

using namespace historytest;
using namespace monitortest;

namespace {

// Drives the BMR view against a simulated JOT gauge whose memory definition is parsed first. Each
// test clicks a button, then polls timerRead in 5 ms waits, at most 2000 times (about 10 s), until
// the worker ends. It then checks the view's labels and grids against the simulated gauge's
// records.
TEST(BmrViewTest, ReadShowsTheNewestRecordsAndDraws) {
    MonitorWorld world(kDefaultIni, ModelConfig(17));  // JOT
    ASSERT_EQ(ParseMemXml("GLX7-P_Vantoka_JOT_None_2.00#MEM.xml"), 1);
    CBMRView view;
    view.resize(1200, 900);
    view.show();
    auto* grid1 = view.findChild<QTableWidget*>("gridItem1");
    ASSERT_NE(grid1, nullptr);
    // The grid has its nine rows before any read, and Draw stays disabled while no records are
    // held.
    EXPECT_EQ(grid1->rowCount(), 9);
    EXPECT_FALSE(view.findChild<QPushButton*>("buttonDraw")->isEnabled());
    view.findChild<QPushButton*>("buttonRead")->click();
    auto* timer = view.findChild<QTimer*>("timerRead");
    for (int k = 0; k < 2000 && timer->isActive(); ++k) {
        QTest::qWait(5);
    }
    ASSERT_FALSE(timer->isActive());
    EXPECT_EQ(view.findChild<QLabel*>("labelStatus")->text(), "Complete !");
    sim::CBmr& bmr = world.gauge->Feature<sim::CBmr>();
    const auto records = bmr.Records(0);
    const std::vector<uint8_t>& newest = records.back();
    // Bytes 4 and 5 of a record hold the cycle count, low byte first: 0x10 and 0x02 give 0x0210 =
    // 528.
    EXPECT_EQ(grid1->item(1, 1)->text(), QString::number(newest[4] | newest[5] << 8));  // Cycle Count
    // The count label reports how many records ring 0 holds.
    EXPECT_EQ(view.findChild<QLabel*>("labelCount1")->text(), QString("/ %1 data").arg(records.size()));
    auto* combo = view.findChild<QComboBox*>("comboRecord1");
    // Index 0 with Set shows the oldest record, records.front(), in place of the newest.
    combo->setCurrentIndex(0);
    view.findChild<QPushButton*>("buttonSet1")->click();
    EXPECT_EQ(grid1->item(1, 1)->text(), QString::number(records.front()[4] | records.front()[5] << 8));
    auto* param = view.findChild<QComboBox*>("comboParam");
    param->setCurrentIndex(8);  // Average Current
    view.findChild<QPushButton*>("buttonDraw")->click();
    // Drawing parameter 8 names it with its unit, and labelLast equals the record count.
    EXPECT_EQ(view.findChild<QLabel*>("labelParameter")->text(), "Average Current[mA]");
    EXPECT_EQ(view.findChild<QLabel*>("labelLast")->text(), QString::number(records.size()));
    platform::SaveShot(view, QStringLiteral("bmr"));
}

// The erase polls on the worker: the window stays live and its frame does not close until the erase ended.
TEST(BmrViewTest, EraseRunsOnTheWorkerAndHoldsTheFrame) {
    MonitorWorld world(kDefaultIni, ModelConfig(17));  // JOT: one erase command per ring
    ASSERT_EQ(ParseMemXml("GLX7-P_Vantoka_JOT_None_2.00#MEM.xml"), 1);
    QMdiArea area;
    auto* view = new CBMRView;
    QMdiSubWindow* frame = area.addSubWindow(view);
    area.resize(1200, 900);
    area.show();
    frame->show();
    // The erase asks its question first; the scripted Yes lets it go on.
    world.ui.Expect(platform::Answer::Yes, kBmrEraseQuestion, true);
    view->findChild<QPushButton*>("buttonErase")->click();
    // While the worker runs, Read is disabled and closing the frame is refused.
    EXPECT_TRUE(view->Running());
    EXPECT_FALSE(view->findChild<QPushButton*>("buttonRead")->isEnabled());
    EXPECT_FALSE(frame->close());
    auto* timer = view->findChild<QTimer*>("timerRead");
    for (int k = 0; k < 2000 && timer->isActive(); ++k) QTest::qWait(5);
    ASSERT_FALSE(timer->isActive());
    EXPECT_EQ(world.ui.LastText(), "Erase complete !\nAll data is blank.");
    // After the erase the status returns to waiting, and rings 0 and 1 both hold no records.
    EXPECT_EQ(view->findChild<QLabel*>("labelStatus")->text(), "Wait operation...");
    EXPECT_TRUE(view->findChild<QPushButton*>("buttonRead")->isEnabled());
    sim::CBmr& bmr = world.gauge->Feature<sim::CBmr>();
    EXPECT_TRUE(bmr.Records(0).empty());
    EXPECT_TRUE(bmr.Records(1).empty());
    // Once the erase has ended, the frame may close.
    EXPECT_TRUE(frame->close());
}

}  // namespace

int main(int argc, char** argv) { return historytest::RunViewTests(argc, argv); }

// The PF log view on the offscreen platform against the simulated gauge.
#include <gtest/gtest.h>

#include <QPushButton>
#include <QTableWidget>

#include "history/pflog/qt/PfLogView.h"
#include "history/tests/HistoryViewTest.h"
#include "monitor/tests/MonitorWorld.h"
#include "platform/qt/testing/Shots.h"

using namespace monitortest;

namespace {

// The raw grid starts empty, and the click runs the whole read against the simulated gauge.
TEST(PfLogViewTest, ReadFillsBothGrids) {
    MonitorWorld world;
    world.LoadSample();
    CPfLogView view;
    view.show();
    auto* hex = view.findChild<QTableWidget*>("gridHex");
    auto* param = view.findChild<QTableWidget*>("gridParam");
    ASSERT_TRUE(hex && param);
    EXPECT_EQ(hex->rowCount(), 3);
    EXPECT_EQ(param->rowCount(), 8);
    EXPECT_EQ(param->item(7, 3)->text(), "degC");
    EXPECT_EQ(hex->item(1, 1)->text(), "");
    view.findChild<QPushButton*>("buttonRead")->click();
    EXPECT_EQ(hex->item(0, 0)->text(), "0x31");
    EXPECT_TRUE(hex->item(2, 1)->text().startsWith("0011,2233"));
    // Row 0 column 1 is the 0x31 time stamp, and row 5 column 2 is the 0x32 current.
    EXPECT_EQ(param->item(0, 1)->text(), "1523");
    EXPECT_EQ(param->item(6, 1)->text(), "45.0");  // the warmest the pack has been
    EXPECT_EQ(param->item(5, 2)->text(), "0");
    platform::SaveShot(view, QStringLiteral("pflog"));
}

}  // namespace

int main(int argc, char** argv) { return historytest::RunViewTests(argc, argv); }

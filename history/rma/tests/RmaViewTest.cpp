// The RMA views of both formats on the offscreen platform against the simulated gauge.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

#include "history/rma/qt/RmaView.h"
#include "history/rma/tests/RmaWorld.h"
#include "history/tests/HistoryViewTest.h"
#include "platform/qt/testing/Shots.h"

using namespace rmatest;

namespace {

TEST(RmaViewTest, SecondFormatReadsExportsAndErases) {
    RmaWorld w;
    w.Fill();
    CRmaNewView view;
    view.show();
    auto* bma = view.findChild<QTableWidget*>("gridBma");
    auto* snap = view.findChild<QTableWidget*>("gridSnap");
    auto* exportButton = view.findChild<QPushButton*>("buttonExport");
    ASSERT_TRUE(bma && snap && exportButton);
    EXPECT_EQ(bma->rowCount(), 7);
    EXPECT_EQ(snap->rowCount(), 8);
    EXPECT_FALSE(exportButton->isEnabled());
    view.findChild<QPushButton*>("buttonReadRma")->click();
    EXPECT_EQ(snap->item(0, 0)->text(), "PF Status");
    EXPECT_EQ(snap->item(0, 1)->text(), "261F1811");
    EXPECT_FALSE(bma->item(0, 1)->text().isEmpty());
    EXPECT_TRUE(exportButton->isEnabled());
    view.findChild<QPushButton*>("buttonReadMode")->click();
    EXPECT_EQ(view.findChild<QLineEdit*>("editStatus")->text(), "0000");
    platform::SaveShot(view, QStringLiteral("rma_new"));
    w.world.ui.Expect(platform::Answer::Ok, kRmaEraseQuestion, true);
    view.findChild<QPushButton*>("buttonErase")->click();
    EXPECT_EQ(snap->item(0, 1)->text(), "");
    EXPECT_EQ(snap->item(0, 0)->text(), "PF Status");
    EXPECT_FALSE(exportButton->isEnabled());
}

TEST(RmaViewTest, FirstFormatShowsOneGrid) {
    RmaWorld w(
        RmaElement(false, "F1C00", "F1C13",
                   {"Cell:2:u_number", "Temp:2:temp", "Reserved:2:Hex", "Cell:2:u_number", "Temp:2:temp",
                    "Reserved:2:Hex", "Cell:2:u_number", "Temp:2:temp", "Reserved:2:Hex", "Reserved:2:Hex"}));
    const uint8_t bytes[] = {0x68, 0x10, 0xA5, 0x0B, 0,    0,    0x04, 0x10,
                             0xAF, 0x0B, 0,    0,    0xA0, 0x0F, 0xB9, 0x0B};
    w.world.gauge->LoadFlash(0xF1C00, bytes);
    CRmaView view;
    view.show();
    EXPECT_EQ(view.objectName(), "CRmaView");
    EXPECT_EQ(view.findChild<QTableWidget*>("gridSnap"), nullptr);
    auto* bma = view.findChild<QTableWidget*>("gridBma");
    EXPECT_EQ(bma->rowCount(), 2);
    view.findChild<QPushButton*>("buttonReadRma")->click();
    EXPECT_EQ(bma->item(0, 1)->text(), "4200");
    EXPECT_EQ(bma->item(0, 2)->text(), "4100");
    EXPECT_EQ(bma->item(0, 3)->text(), "4000");
    EXPECT_EQ(bma->item(1, 1)->text(), "25.1");
    EXPECT_EQ(bma->item(1, 3)->text(), "27.1");
    platform::SaveShot(view, QStringLiteral("rma"));
}

}  // namespace

int main(int argc, char** argv) { return historytest::RunViewTests(argc, argv); }

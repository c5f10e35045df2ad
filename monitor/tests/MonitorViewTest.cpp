// The monitor views on the offscreen platform: the logger started, ticked on virtual time and stopped; the
// detail, sealing and operation status views against the simulated gauge.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <cstdlib>

#include "app/widgets/GridStyle.h"
#include "monitor/qt/MonitorViews.h"
#include "monitor/qt/OperationStatusView.h"
#include "monitor/qt/SbdcDetailView.h"
#include "monitor/qt/SbdcView.h"
#include "monitor/qt/SealView.h"
#include "monitor/tests/MonitorWorld.h"
#include "platform/qt/testing/Shots.h"

using namespace monitortest;

namespace {

// Logging on at a 500 interval, a set of ticked commands, and one extended row that reads 0x09
// under the name Pack voltage. The tests below rely on TIMER=500 for the timer interval and on
// 0x08 being left unticked.
constexpr const char* kViewIni =
    "[OPTIONS]\nABORT=0\n[SELECT]\nLOG=1\nTIMER=500\nMODECHK=1\nDATA09=1\nDATA0A=1\nDATA16=1\nDATA21="
    "1\nDATA41=1\n"
    "DATA0F=1\nDATA03=1\nEXTDATA00=1\nEXTCMD00=09\nEXTNAME00=Pack voltage\n";

// Finds a named child of type T. A missing child records a failure under its name, and the null
// from findChild is returned as is.
template <class T>
T* Find(QWidget& view, const char* name) {
    T* w = view.findChild<T*>(QString::fromUtf8(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
}

// The grid cell of a command's value.
QTableWidgetItem* ValueItem(CSbdcView& view, int code, int column = kValueColumn) {
    CSbdcDoc& doc = view.Doc();
    for (int i = 0; i < doc.cmdCount; ++i) {
        if (doc.cmd[i].code != code) continue;
        const SBDC_ROW_PLACE& p = doc.Layout().place[size_t(i)];
        auto* grid = Find<QTableWidget>(view, p.grid == 0 ? "gridLeft" : "gridRight");
        return grid->item(p.row - 1, column);
    }
    ADD_FAILURE() << "no command " << code;
    return nullptr;
}

// 0x16 set to 0x00C0 has bits 6 and 7 on and bit 5 off, which the bit grid paints with the on and
// off colours.
TEST(SbdcViewTest, StartTicksStopAndShowsTheGaugesValues) {
    MonitorWorld world(kViewIni);
    world.LoadSample();
    world.gauge->SetWord(0x09, 12345);
    world.gauge->SetWord(0x16, 0x00C0);
    CSbdcView view;
    view.resize(1500, 900);
    view.show();
    auto* start = Find<QPushButton>(view, "buttonStart");
    auto* stop = Find<QPushButton>(view, "buttonStop");
    // The view's tick timer; its interval comes from the ini's TIMER.
    auto* timer = Find<QTimer>(view, "timerTick");
    EXPECT_TRUE(start->isEnabled());
    EXPECT_FALSE(stop->isEnabled());
    // Column 0 holds the tick box: 0x09 is ticked by the ini and 0x08 is not.
    EXPECT_EQ(ValueItem(view, 0x09, 0)->checkState(), Qt::Checked);
    EXPECT_EQ(ValueItem(view, 0x08, 0)->checkState(), Qt::Unchecked);
    EXPECT_EQ(Find<QTableWidget>(view, "gridExt")->item(0, 2)->text(), "Pack voltage");

    start->click();
    EXPECT_TRUE(view.Engine().Acquiring());
    EXPECT_TRUE(timer->isActive());
    EXPECT_EQ(timer->interval(), 500);
    EXPECT_FALSE(start->isEnabled());
    EXPECT_TRUE(stop->isEnabled());
    for (int i = 0; i < 3; ++i) {
        // Each tick advances the virtual clock and calls OnTimer directly, so the test never waits
        // on real time.
        world.clock.Advance(500'000);
        view.Engine().OnTimer(1);  // what the timer's timeout calls
    }
    EXPECT_EQ(ValueItem(view, 0x09)->text(), "12345");
    EXPECT_EQ(ValueItem(view, 0x21)->text(), "GLX7-N");
    EXPECT_EQ(ValueItem(view, 0x0F, kUnitColumn)->text(), "mAh");
    EXPECT_EQ(Find<QLineEdit>(view, "editMode")->text(), "Initial");

    // The bit grid paints BatteryStatus: INI and D set, FC clear.
    const sbdc::BIT_GRID_LAYOUT& layout = view.Engine().BitLayout();
    int battery = -1;
    // Finds the row of BitRegisters that holds 0x16; BitCell maps that row and a bit number to a
    // grid cell.
    for (size_t r = 0; r < view.Engine().BitRegisters().regs.size(); ++r)
        if (view.Engine().BitRegisters().regs[r].code == 0x16) battery = int(r);
    ASSERT_GE(battery, 0);
    auto* bits = Find<QTableWidget>(view, "gridBit");
    auto background = [&](int bit) {
        const sbdc::BIT_CELL c = sbdc::BitCell(layout, battery, bit);
        return bits->item(c.row, c.column)->background().color();
    };
    EXPECT_EQ(background(7), ColorRefToQColor(theApp.bitColorOn));
    EXPECT_EQ(background(6), ColorRefToQColor(theApp.bitColorOn));
    EXPECT_EQ(background(5), ColorRefToQColor(theApp.bitColorOff));
    EXPECT_EQ(
        bits->item(sbdc::BitCell(layout, battery, 7).row, sbdc::BitCell(layout, battery, 7).column)->text(),
        "INI");

    platform::SaveShot(view, QStringLiteral("logger"));

    // Stop ends acquisition, stops the timer, and leaves three ticks counted; the log file they
    // wrote holds ten lines.
    stop->click();
    EXPECT_FALSE(view.Engine().Acquiring());
    EXPECT_FALSE(timer->isActive());
    EXPECT_TRUE(start->isEnabled());
    EXPECT_EQ(view.Engine().TicksRun(), 3);
    EXPECT_EQ(Lines(world.Read(view.Doc().LogName())).size(), 10u);
}

// Stop clicked while a tick reads: the window answers between the tick's transactions, so the click takes
// effect before the next transaction, and the frame cannot close under the tick.
TEST(SbdcViewTest, StopDuringATickTakesEffectBeforeTheNextTransaction) {
    MonitorWorld world(kViewIni);
    world.LoadSample();
    CSbdcView view;
    view.show();
    auto* stop = Find<QPushButton>(view, "buttonStop");
    Find<QPushButton>(view, "buttonStart")->click();
    ASSERT_TRUE(view.Engine().Acquiring());
    world.clock.Advance(500'000);
    const int64_t before = int64_t(world.gauge->TransactionCount());
    // -1 and true are values the queued lambda must overwrite, so the checks prove it ran and that
    // close was refused.
    int64_t atClick = -1;
    bool closed = true;
    // Waiting in the window's queue when the tick begins, as a click during a slow read does.
    QMetaObject::invokeMethod(
        stop,
        [&] {
            atClick = int64_t(world.gauge->TransactionCount());
            closed = view.close();
            stop->click();
        },
        Qt::QueuedConnection);
    view.Engine().OnTimer(1);
    ASSERT_GE(atClick, 0) << "the window did not answer during the tick";
    // At least one transaction ran before the window answered, and none ran after the click.
    EXPECT_GT(atClick, before);
    EXPECT_FALSE(closed);
    EXPECT_FALSE(view.Engine().Acquiring());
    EXPECT_EQ(int64_t(world.gauge->TransactionCount()), atClick);
    EXPECT_TRUE(Find<QPushButton>(view, "buttonStart")->isEnabled());
}

// Ticking 0x08 in the grid sets the engine's ticked flag at that command's index. All Clear clears
// the grid's boxes and also the Operation status check.
TEST(SbdcViewTest, ClicksInTheGridsReachTheAcquisition) {
    MonitorWorld world(kViewIni);
    world.LoadSample();
    CSbdcView view;
    QTableWidgetItem* check = ValueItem(view, 0x08, 0);
    const int index = [&] {
        for (int i = 0; i < view.Doc().cmdCount; ++i)
            if (view.Doc().cmd[i].code == 0x08) return i;
        return -1;
    }();
    check->setCheckState(Qt::Checked);
    EXPECT_EQ(view.Engine().Controls().ticked[size_t(index)], 1);
    Find<QPushButton>(view, "buttonAllClear")->click();
    EXPECT_EQ(check->checkState(), Qt::Unchecked);
    EXPECT_FALSE(Find<QCheckBox>(view, "checkOperationStatus")->isChecked());

    // Extended entry 1 is edited in row 2 of gridExt, with its command in column 1 and its tick in
    // column 0. After one Get Data its value appears in row 3, column 2, with 0x0102 shown as four
    // hex digits.
    auto* ext = Find<QTableWidget>(view, "gridExt");
    ext->item(2, 1)->setText("0A");
    ext->item(2, 0)->setCheckState(Qt::Checked);
    EXPECT_EQ(view.Engine().Controls().ext[1].cmd, "0A");
    EXPECT_EQ(view.Engine().Controls().ext[1].ticked, 1);
    world.gauge->SetWord(0x0A, 0x0102);
    Find<QPushButton>(view, "buttonGetData")->click();
    EXPECT_EQ(ext->item(3, 2)->text(), "0102");
    EXPECT_TRUE(Find<QPushButton>(view, "buttonGetData")->isEnabled());

    // An interval of 0 is refused with a message, and acquisition does not start.
    Find<QLineEdit>(view, "editInterval")->setText("0");
    Find<QPushButton>(view, "buttonStart")->click();
    EXPECT_FALSE(view.Engine().Acquiring());
    EXPECT_EQ(world.ui.LastText(), "Please set the interval time !");
}

// The detail grid row named BatteryStatus shows 0000 before any read. After the logger reads
// 0x00C3 it shows 0011 with its state text, once pending events have been processed.
TEST(SbdcDetailViewTest, RefillsAfterEachTickOfTheLogger) {
    MonitorWorld world(kViewIni);
    world.LoadSample();
    CSbdcView logger;
    CSbdcDetailView detail;
    auto* grid = Find<QTableWidget>(detail, "gridDetail");
    ASSERT_GT(grid->rowCount(), 0);
    int row = -1;
    for (int r = 0; r < grid->rowCount(); ++r)
        if (grid->item(r, 0)->text() == "BatteryStatus") row = r;
    ASSERT_GE(row, 0);
    EXPECT_EQ(grid->item(row, 2)->text(), "0000");  // Error Code, nothing read yet
    world.gauge->SetWord(0x16, 0x00C3);
    logger.OnBnClickedButtonGetData();
    QApplication::processEvents();
    EXPECT_EQ(grid->item(row, 2)->text(), "0011");
    EXPECT_EQ(grid->item(row, 3)->text(), "Unsupported Command");
}

TEST(SealViewTest, UnsealsWithTheTypedKey) {
    MonitorWorld world;
    world.LoadSample();
    // CreateSealView hands back a widget that the caller deletes at the end.
    QWidget* widget = CreateSealView(nullptr);
    auto& view = *static_cast<CSealView*>(widget);
    // Unseal sends the typed key; the status field then reads 0001 (Unseal) and the simulated
    // gauge is no longer sealed, while Seal brings back 0000 (Seal).
    Find<QLineEdit>(view, "editKey")->setText("04143672");
    Find<QPushButton>(view, "buttonUnseal")->click();
    EXPECT_EQ(Find<QLineEdit>(view, "editStatus")->text(), "0001 (Unseal)");
    EXPECT_FALSE(world.gauge->Sealed());
    Find<QPushButton>(view, "buttonSeal")->click();
    EXPECT_EQ(Find<QLineEdit>(view, "editStatus")->text(), "0000 (Seal)");
    delete widget;
}

// The view reads the operation status when it opens and again on Read. 0x0203 and 0x0002 set on
// the gauge appear as the mode and reason texts.
TEST(OperationStatusViewTest, ReadsWhenItOpensAndOnRead) {
    MonitorWorld world;
    world.LoadSample();
    world.gauge->SetOperationStatus(0x0203);
    COperationStatusView view;
    QApplication::processEvents();
    EXPECT_EQ(Find<QLineEdit>(view, "editMode")->text(), "Discharging");
    EXPECT_EQ(Find<QLineEdit>(view, "editReason")->text(), "Cell under voltage");
    world.gauge->SetOperationStatus(0x0002);
    Find<QPushButton>(view, "buttonRead")->click();
    EXPECT_EQ(Find<QLineEdit>(view, "editMode")->text(), "Charging");
    EXPECT_EQ(Find<QLineEdit>(view, "editReason")->text(), "Normal Operation");
}

}  // namespace

// setenv with overwrite 0 keeps any platform already given in the environment, and it must come
// before QApplication is built. QApplication removes its own options from argv before
// InitGoogleTest reads the rest.
int main(int argc, char** argv) {
    // The views are tested off screen, also when the test list is read.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

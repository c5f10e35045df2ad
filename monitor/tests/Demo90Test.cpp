// The demonstration screen against the simulated gauge: passes, early ends, the display rules and the
// three IC buttons.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "link/GaugeProtocol.h"
#include "monitor/Demo90.h"
#include "monitor/tests/MonitorWorld.h"

using namespace monitortest;

namespace {

// Builds the engine over the sample world with a chosen device name, which is copied into the
// shared XmlFile record before OnInitialUpdate runs, so the initial update sees it; the four-cell
// name in the next test gives a four-row grid.
class Demo {
  public:
    explicit Demo(const char* device = "GLX7-N") {
        world.LoadSample();
        std::snprintf(XmlFile.curInfo.Device, sizeof XmlFile.curInfo.Device, "%s", device);
        engine.OnInitialUpdate();
    }
    // Lists the command codes of the word reads in the simulated gauge's log, in order, leaving
    // out writes and other transactions, so a test counts only what a pass read.
    std::vector<uint8_t> CommandsRead() const {
        std::vector<uint8_t> codes;
        for (const sim::LogEntry& e : world.gauge->Log())
            if (e.kind == smbus::Kind::ReadWord) codes.push_back(e.command);
        return codes;
    }
    MonitorWorld world;
    CDemo90Engine engine;
};

// Animate carries the state and both counters between calls. A current above 10 charges, below -10
// discharges, and anything from -10 to 10 is idle and zeroes both counters. Discharging counts
// phase2 to 5 first, then phase1. A switch from discharging at (2, 5) to charging restarts at (1,
// 0), as a finished charging cycle does.
TEST(DemoAnimation, ArrowsFollowTheCurrent) {
    struct Step {
        int current;
        DemoAnimation state;
        int phase1, phase2;
    };
    // Charging counts the first counter to 5, then the second past 5, then starts again.
    const std::vector<Step> steps = {
        {10, DemoAnimation::Idle, 0, 0},          {11, DemoAnimation::Charging, 1, 0},
        {500, DemoAnimation::Charging, 2, 0},     {500, DemoAnimation::Charging, 3, 0},
        {500, DemoAnimation::Charging, 4, 0},     {500, DemoAnimation::Charging, 5, 1},
        {500, DemoAnimation::Charging, 5, 2},     {500, DemoAnimation::Charging, 5, 3},
        {500, DemoAnimation::Charging, 5, 4},     {500, DemoAnimation::Charging, 5, 5},
        {500, DemoAnimation::Charging, 1, 0},     {-10, DemoAnimation::Idle, 0, 0},
        {-11, DemoAnimation::Discharging, 0, 1},  {-900, DemoAnimation::Discharging, 0, 2},
        {-900, DemoAnimation::Discharging, 0, 3}, {-900, DemoAnimation::Discharging, 0, 4},
        {-900, DemoAnimation::Discharging, 1, 5}, {-900, DemoAnimation::Discharging, 2, 5},
        {300, DemoAnimation::Charging, 1, 0},
    };
    // The state and counters live outside the loop like the engine's own fields, so each row
    // checks one step taken from the previous row's values.
    DemoAnimation state = DemoAnimation::Idle;
    int p1 = 0, p2 = 0;
    for (size_t i = 0; i < steps.size(); ++i) {
        // Tags any failure with the row index.
        SCOPED_TRACE(i);
        CDemo90Engine::Animate(steps[i].current, state, p1, p2);
        EXPECT_EQ(state, steps[i].state);
        EXPECT_EQ(p1, steps[i].phase1);
        EXPECT_EQ(p2, steps[i].phase2);
    }
}

// The words written to the gauge are what one pass shows. 2982 at 0x08 is shown as 25.2. The
// signed -1500 at 0x0A shows both as the current and as the discharging animation. 0x0005 at 0x46
// gives balancing on for cell 0 and off for cell 1. 0x0002 at 0x45 gives charge FET off and
// discharge FET on.
TEST(DemoRead, APassShowsThePacksValues) {
    Demo d;
    d.world.gauge->SetWord(0x08, 2982);
    d.world.gauge->SetWord(0x0A, uint16_t(-1500));
    d.world.gauge->SetWord(0x46, 0x0005);
    d.world.gauge->SetWord(0x45, 0x0002);
    d.engine.OnBtnGetDataOneTime();
    const DEMO_DISPLAY& s = d.engine.Display();
    EXPECT_EQ(s.temperature, "25.2");
    EXPECT_EQ(s.current, "-1500");
    EXPECT_EQ(s.animation, DemoAnimation::Discharging);
    EXPECT_FALSE(s.chargeFet);
    EXPECT_TRUE(s.dischargeFet);
    EXPECT_EQ(d.engine.CellCount(), 4);  // the gauge's 0x5C
    EXPECT_EQ(s.cells[0].balancing, "On");
    EXPECT_TRUE(s.cells[0].red);
    EXPECT_EQ(s.cells[1].balancing, "Off");
    EXPECT_EQ(s.cells[4].voltage, "-");  // beyond the pack's cells
    EXPECT_NE(s.cells[3].voltage, "Error");
    EXPECT_EQ(d.CommandsRead().size(), 1u + 17u);  // 0x5C, then the list
    // A pass that succeeds posts no message.
    EXPECT_TRUE(d.world.ui.Texts().empty());
}

// The four-cell device is sized from its name at the initial update. With the log cleared after
// that, its pass reads eleven words, six fewer than the full seventeen, and never 0x34.
TEST(DemoRead, AFourCellDeviceReadsFourCellsAndAFailedCountFallsBackToTheDevice) {
    Demo four("GLX7-A");
    EXPECT_EQ(four.engine.GridRows(), 4);
    four.world.gauge->ClearLog();
    four.engine.OnBtnGetDataOneTime();
    const std::vector<uint8_t> read = four.CommandsRead();
    EXPECT_EQ(std::count(read.begin(), read.end(), 0x34), 0);
    EXPECT_EQ(read.size(), 17u - 6u);

    // A second world with an eight-cell device name. The injected failure hits the first
    // transaction on any command (command -1), so the cell count is not read and falls back to the
    // eight the device name gives.
    MonitorWorld world;
    world.LoadSample();
    std::snprintf(XmlFile.curInfo.Device, sizeof XmlFile.curInfo.Device, "GLX7-M");
    world.gauge->InjectFault(sim::Fault{.kind = sim::FaultKind::Fail, .command = -1, .mode = {}, .nth = 1});
    CDemo90Engine m;
    m.OnInitialUpdate();
    EXPECT_EQ(m.CellCount(), 8);
    // GetDataOnce drives one pass directly; index 8 lies beyond the eight cells and shows "-".
    m.GetDataOnce();
    EXPECT_EQ(m.Display().cells[8].voltage, "-");
    EXPECT_EQ(m.Display().cells[7].balancing, "Off");
}

// Setting > Port after the view opened: the passes read another pack, whose cells are its own count, not
// the count the pack of the opening told.
TEST(DemoRead, APassOnAnotherPortAsksThatPackForItsCells) {
    Demo d;  // the pack on COM1 has four cells
    // A second simulated pack that reports ten cells and sets bit 9 of 0x46, which is cell 10 at
    // index 9.
    const auto other = std::make_shared<sim::CSimGauge>();
    other->SetWord(0x5C, 10);
    other->SetWord(0x46, 0x0200);  // cell 10 balancing
    ASSERT_TRUE(d.world.board->AddPort("COM2", other));
    // Points the shared serial settings at COM2 after the engine's initial update has already read
    // the COM1 pack.
    std::snprintf(Serial.currentPort, sizeof Serial.currentPort, "%s", "COM2");
    // Counts only the cell-count reads that reached the COM2 pack.
    auto counts = [&other] {
        int n = 0;
        for (const sim::LogEntry& e : other->Log())
            n += e.kind == smbus::Kind::ReadWord && e.command == gauge::kSeriesCellCountCmd;
        return n;
    };

    // Start followed by a direct OnTimer runs one pass against COM2.
    d.engine.OnBtnStart();
    d.engine.OnTimer(0);
    EXPECT_EQ(d.engine.CellCount(), 10);
    EXPECT_NE(d.engine.Display().cells[9].voltage, "-");
    EXPECT_EQ(d.engine.Display().cells[9].balancing, "On");
    d.engine.OnTimer(0);
    EXPECT_EQ(counts(), 1);  // asked once per port, not at every pass
}

// A first good pass fills cell 0 with 3700 and balancing on. The next pass fails its second, third
// and fourth transactions, and the third failure ends that pass.
TEST(DemoRead, APassThatFailsAtItsThirdFailedReadMarksTheRestErrorAndStops) {
    Demo d;
    d.world.gauge->SetWord(0x30, 3700);
    d.world.gauge->SetWord(0x46, 0x0001);
    // A numeric interval, so that Start runs the timer.
    d.engine.interval = "100";
    d.engine.OnBtnStart();
    ASSERT_TRUE(d.engine.TimerRunning());
    d.engine.OnTimer(0);
    EXPECT_EQ(d.engine.Display().cells[0].voltage, "3700");
    EXPECT_EQ(d.engine.Display().cells[0].balancing, "On");

    for (int nth : {2, 3, 4})  // 0x09, 0x0A, 0x16 of the next pass
        d.world.gauge->InjectFault(
            sim::Fault{.kind = sim::FaultKind::Fail, .command = -1, .mode = {}, .nth = nth});
    d.engine.OnTimer(0);
    // The pass's first read succeeded, so the temperature keeps a value. Every value after the
    // third failure, cells included, reads Error instead of keeping the last pass's value. The
    // FETs show off, and the timer stops with Start enabled again.
    const DEMO_DISPLAY& s = d.engine.Display();
    EXPECT_NE(s.temperature, "Error");
    EXPECT_EQ(s.voltage, "Error");
    EXPECT_EQ(s.cells[0].voltage, "Error");  // not last pass's 3700
    EXPECT_EQ(s.cells[0].balancing, "Error");
    EXPECT_EQ(s.status, "Error");
    EXPECT_FALSE(s.chargeFet);
    EXPECT_FALSE(d.engine.TimerRunning());
    EXPECT_TRUE(d.engine.Buttons().start);
}

// The empty text gets its own message. "0", letters, and a number with trailing letters share the
// invalid message, and none of them starts the timer.
TEST(DemoButtons, IntervalsThatCannotTimeAreRefused) {
    for (const char* text : {"", "0", "abc", "12x"}) {
        SCOPED_TRACE(text);
        // A fresh engine for each text keeps one refusal from affecting the next.
        Demo d;
        d.engine.interval = text;
        d.engine.OnBtnStart();
        EXPECT_FALSE(d.engine.TimerRunning());
        EXPECT_EQ(d.world.ui.LastText(),
                  std::string(text).empty() ? kDemoIntervalEmpty : kDemoIntervalInvalid);
    }
}

// Each button sends its word to its register: S/W Reset one word to 0x5D, Sleep one word to 0x00,
// and Force PowerDown two words to 0x00 in order. Each success posts its own message.
TEST(DemoButtons, IcButtonsSendTheirWordsAndNameTheFailingWrite) {
    Demo d;
    d.world.gauge->ClearLog();
    d.engine.OnBtnSwReset();
    d.engine.OnBtnSleep();
    d.engine.OnBtnPowerDown();
    std::vector<std::pair<int, int>> writes;
    for (const sim::LogEntry& e : d.world.gauge->Log()) writes.push_back({e.command, e.Word()});
    EXPECT_EQ(writes, (std::vector<std::pair<int, int>>{{0x5D, gauge::kSoftwareResetWord},
                                                        {0x00, gauge::kSleepWord},
                                                        {0x00, gauge::kPowerDownWord1},
                                                        {0x00, gauge::kPowerDownWord2}}));
    EXPECT_EQ(d.world.ui.Texts(), (std::vector<std::string>{"Sent S/W Reset command.", "Sent Sleep command.",
                                                            "Sent Force PowerDown command."}));
    // The injected failure hits the second transaction after injection, the second PowerDown word,
    // and the message names that write as (2).
    d.world.gauge->InjectFault(sim::Fault{.kind = sim::FaultKind::Fail, .command = -1, .mode = {}, .nth = 2});
    d.engine.OnBtnPowerDown();
    EXPECT_EQ(d.world.ui.LastText(), "Failed to send Force PowerDown command ! (2)");
}

}  // namespace

// The one pack history every reader of the simulated gauge is encoded from: its lifetime extremes hold
// whatever the pack's measured cycle reaches, LifetimeData (0x70) answers them and the operating hours as
// the tool reads them back, and the records of the history stay within them.
#include <gtest/gtest.h>

#include "SimTestSupport.h"
#include "sim/SimLifetime.h"
#include "sim/SimPackHistory.h"
#include "sim/SimTelemetry.h"

using namespace simtest;

namespace {

// Packs of the shipped definitions' sizes and a few beyond.
const sim::Pack kPacks[] = {
    {.designMah = 2600, .designMv = 7200, .cells = 2},   {.designMah = 3600, .designMv = 14400, .cells = 4},
    {.designMah = 6000, .designMv = 14400, .cells = 4},  {.designMah = 5000, .designMv = 25200, .cells = 7},
    {.designMah = 9000, .designMv = 36000, .cells = 10},
};

TEST(SimPackHistory, TheMeasuredCycleStaysWithinTheLifetimeExtremes) {
    for (const sim::Pack& pack : kPacks) {
        SCOPED_TRACE(testing::Message() << pack.designMah << " mAh, " << pack.cells << " cells");
        const sim::TelemetryBounds b = sim::BoundsOf(pack);
        const sim::PackHistory h = sim::HistoryOf(pack);
        // Every 0.7 s over a whole cycle and a bit: the 7-second ripple meets every phase of the cycle.
        for (int64_t us = 0; us < 4LL * 3600 * 1000000 + 60000000; us += 700000 + us % 997) {
            const sim::Telemetry m = sim::MeasureNow(us, pack);
            for (int c = 0; c < pack.cells; ++c) {
                ASSERT_LE(m.cellMv[c], b.cellMaxMv) << us;
                ASSERT_GE(m.cellMv[c], b.cellMinMv) << us;
            }
            for (int ma : {m.currentMa, m.averageCurrentMa}) {
                ASSERT_LE(ma, b.chargeMaxMa) << us;
                ASSERT_GE(ma, b.dischargeMaxMa) << us;
            }
            ASSERT_LE(m.temperature01K, b.tempMax01K) << us;
            ASSERT_GE(m.temperature01K, b.tempMin01K) << us;
        }
        // The history's extremes hold the bounds.
        EXPECT_GE(h.cellMaxMv, b.cellMaxMv);
        EXPECT_LE(h.cellMinMv, b.cellMinMv);
        EXPECT_GE(h.chargeMaxMa, b.chargeMaxMa);
        EXPECT_LE(h.dischargeMaxMa, b.dischargeMaxMa);
        EXPECT_GE(sim::DeciKelvin(h.tempMaxC), b.tempMax01K);
        EXPECT_LE(sim::DeciKelvin(h.tempMinC), b.tempMin01K);
        // And the records of the history lie within its extremes.
        for (int moment : {h.kBeforeFailure, h.kAtFailure, h.kAfterFailure}) {
            const sim::PackMoment f = h.Failure(moment);
            EXPECT_LE(f.hour, h.ageHours);
            EXPECT_LE(f.cycles, h.cycles);
            for (int c = 0; c < pack.cells; ++c) {
                EXPECT_LE(f.cellMv[c], h.cellMaxMv);
                EXPECT_GE(f.cellMv[c], h.cellMinMv);
            }
            EXPECT_GE(f.currentMa, h.dischargeMaxMa);
            EXPECT_LE(f.cell01K, sim::DeciKelvin(h.tempMaxC));
            EXPECT_LE(f.fet01K, sim::DeciKelvin(h.fetMaxC));
        }
        // A cycle counted for each design capacity discharged.
        for (int hour : {0, 133, 800, 1523, 1600})
            EXPECT_EQ(h.DischargedMah(hour) / h.designMah, h.CyclesAt(hour)) << hour;
    }
}

// LifetimeData as the tool shows it: temperatures are (raw - 2730) / 10 degrees C, the history's own.
TEST(SimPackHistory, LifetimeDataAnswersTheHistoryInTheToolsUnits) {
    platform::ScopedVirtualClock clock;
    SimRig rig;
    const sim::PackHistory h = rig.gauge->Feature<sim::CLifetime>().History();
    const std::vector<uint8_t> b = rig.Block(0x70);
    ASSERT_EQ(b.size(), 16u);
    const auto word = [&](size_t at) { return int(int16_t(b[at] | b[at + 1] << 8)); };
    EXPECT_EQ(word(0), h.cellMaxMv);
    EXPECT_EQ(word(2), h.cellMinMv);
    EXPECT_EQ(word(4), h.chargeMaxMa);
    EXPECT_EQ(word(6), h.dischargeMaxMa);
    EXPECT_EQ((word(8) - 2730) / 10.0, h.tempMaxC);
    EXPECT_EQ((word(10) - 2730) / 10.0, h.tempMinC);
    EXPECT_EQ(b[12] | b[13] << 8 | b[14] << 16 | b[15] << 24, h.ageHours);
    EXPECT_EQ(rig.Word(0x17), h.cycles);  // CycleCount
}

}  // namespace

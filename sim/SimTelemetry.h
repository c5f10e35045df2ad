#pragma once
// The measured values of the pack behind the simulated gauge: its cells in series (four unless its flash
// says otherwise) on a slow charge and discharge cycle, all from the clock, so a logger sees values move and
// a test sees the same values at the same time.
#include <cstdint>

namespace sim {

struct Pack {
    static constexpr int kMaxCells = 10;
    int designMah = 4400;
    int designMv = 14400;
    int cells = 4;  // in series, 1..kMaxCells
};

struct Telemetry {
    int cellMv[Pack::kMaxCells];  // 0 for cells the pack does not have
    int voltageMv, currentMa, averageCurrentMa, temperature01K;
    int remainingMah, fullChargeMah, rsoc, asoc;
};

// The pack's cycle at a moment; fullChargeMah is what its cells hold when full (the gauge's pack history
// gives it: MeasureNow).
Telemetry Measure(int64_t nowUs, const Pack& pack, int fullChargeMah);

// What Measure can give for a pack of up to its design capacity at any moment of its cycle: every cell, the
// current (charging positive) and the temperature (0.1 K) stay within these.
struct TelemetryBounds {
    int cellMaxMv, cellMinMv;
    int chargeMaxMa, dischargeMaxMa;  // the discharge negative
    int tempMax01K, tempMin01K;
};
TelemetryBounds BoundsOf(const Pack& pack);

}  // namespace sim

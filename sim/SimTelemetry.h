#pragma once
// The measured values of the pack behind the simulated gauge: four cells in series on a slow charge and
// discharge cycle, all from the clock, so a logger sees values move and a test sees the same values at
// the same time.
#include <cstdint>

namespace sim {

struct Pack {
    int designMah = 4400;
    int designMv = 14400;
};

struct Telemetry {
    int cellMv[4];
    int voltageMv, currentMa, averageCurrentMa, temperature01K;
    int remainingMah, fullChargeMah, rsoc, asoc;
};

Telemetry Measure(int64_t nowUs, const Pack& pack);

}  // namespace sim

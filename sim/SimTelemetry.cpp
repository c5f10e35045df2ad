#include "sim/SimTelemetry.h"

#include <algorithm>
#include <cmath>

namespace sim {

Telemetry Measure(int64_t nowUs, const Pack& pack) {
    // A 4-hour cycle with a small ripple.
    constexpr double kPi = 3.14159265358979323846;
    constexpr double kPeriodS = 4 * 3600.0;
    const double t = static_cast<double>(nowUs) / 1e6;
    const double phase = 2 * kPi * t / kPeriodS;
    Telemetry m{};
    m.fullChargeMah = pack.designMah;
    const double soc = 0.55 + 0.35 * std::cos(phase);
    const double average = -0.35 * 2 * kPi / kPeriodS * m.fullChargeMah * 3600.0 * std::sin(phase);
    m.averageCurrentMa = static_cast<int>(std::lround(average));
    m.currentMa = static_cast<int>(std::lround(average + 25.0 * std::sin(2 * kPi * t / 7.0)));
    m.remainingMah = static_cast<int>(std::lround(soc * m.fullChargeMah));
    m.rsoc = static_cast<int>(std::lround(soc * 100));
    m.asoc = pack.designMah > 0 ? static_cast<int>(std::lround(100.0 * m.remainingMah / pack.designMah)) : 0;
    m.voltageMv = 0;
    const int cells = std::clamp(pack.cells, 1, Pack::kMaxCells);
    for (int i = 0; i < cells; ++i) {
        m.cellMv[i] = static_cast<int>(std::lround(3300 + 900 * soc + 0.05 * m.currentMa + 3 * i));
        m.voltageMv += m.cellMv[i];
    }
    m.temperature01K =
        static_cast<int>(std::lround(2982 + std::abs(m.currentMa) / 100.0 + 5 * std::sin(2 * kPi * t / 600)));
    return m;
}

}  // namespace sim

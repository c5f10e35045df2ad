#include "sim/SimTelemetry.h"

#include <algorithm>
#include <cmath>

namespace sim {

namespace {

// A 4-hour cycle between 20 % and 90 % with a 25 mA ripple (7 s) on the current and a small one (10 min)
// on the temperature; each shape is written once, so Measure and BoundsOf cannot part.
constexpr double kPi = 3.14159265358979323846;
constexpr double kPeriodS = 4 * 3600.0;
constexpr double kSocMiddle = 0.55, kSocSwing = 0.35;
constexpr double kRippleMa = 25.0, kRippleS = 7.0;
constexpr double kCellBaseMv = 3300, kCellPerSocMv = 900, kCellOhms = 0.05, kCellStepMv = 3;
constexpr double kTempBase01K = 2982, kMaPer01K = 100.0, kTempSwing01K = 5, kTempSwingS = 600;

// The amplitude of the average current: what moves the state of charge along its cosine.
double AmplitudeMa(int fullChargeMah) { return kSocSwing * 2 * kPi / kPeriodS * fullChargeMah * 3600.0; }

int CellMv(double soc, int currentMa, int cell) {
    return static_cast<int>(
        std::lround(kCellBaseMv + kCellPerSocMv * soc + kCellOhms * currentMa + kCellStepMv * cell));
}

}  // namespace

Telemetry Measure(int64_t nowUs, const Pack& pack, int fullChargeMah) {
    const double t = static_cast<double>(nowUs) / 1e6;
    const double phase = 2 * kPi * t / kPeriodS;
    Telemetry m{};
    m.fullChargeMah = fullChargeMah;
    const double soc = kSocMiddle + kSocSwing * std::cos(phase);
    const double average = -AmplitudeMa(m.fullChargeMah) * std::sin(phase);
    m.averageCurrentMa = static_cast<int>(std::lround(average));
    m.currentMa = static_cast<int>(std::lround(average + kRippleMa * std::sin(2 * kPi * t / kRippleS)));
    m.remainingMah = static_cast<int>(std::lround(soc * m.fullChargeMah));
    m.rsoc = static_cast<int>(std::lround(soc * 100));
    m.asoc = pack.designMah > 0 ? static_cast<int>(std::lround(100.0 * m.remainingMah / pack.designMah)) : 0;
    m.voltageMv = 0;
    const int cells = std::clamp(pack.cells, 1, Pack::kMaxCells);
    for (int i = 0; i < cells; ++i) {
        m.cellMv[i] = CellMv(soc, m.currentMa, i);
        m.voltageMv += m.cellMv[i];
    }
    m.temperature01K = static_cast<int>(std::lround(kTempBase01K + std::abs(m.currentMa) / kMaPer01K +
                                                    kTempSwing01K * std::sin(2 * kPi * t / kTempSwingS)));
    return m;
}

TelemetryBounds BoundsOf(const Pack& pack) {
    // Each bound a little beyond the shape's peak, so the rounding of a measured value never passes it.
    const double amplitude = AmplitudeMa(pack.designMah);
    const double peakMa = amplitude + kRippleMa + 0.5;
    // The cell voltage moves with the state of charge and, a quarter cycle apart, with the current.
    const double swingMv =
        std::hypot(kCellPerSocMv * kSocSwing, kCellOhms * amplitude) + kCellOhms * (kRippleMa + 0.5) + 0.5;
    const double middleMv = kCellBaseMv + kCellPerSocMv * kSocMiddle;
    const int cells = std::clamp(pack.cells, 1, Pack::kMaxCells);
    TelemetryBounds b;
    b.cellMaxMv = static_cast<int>(std::ceil(middleMv + swingMv + kCellStepMv * (cells - 1)));
    b.cellMinMv = static_cast<int>(std::floor(middleMv - swingMv));
    b.chargeMaxMa = static_cast<int>(std::ceil(peakMa));
    b.dischargeMaxMa = -b.chargeMaxMa;
    b.tempMax01K = static_cast<int>(std::ceil(kTempBase01K + peakMa / kMaPer01K + kTempSwing01K + 0.5));
    b.tempMin01K = static_cast<int>(std::floor(kTempBase01K - kTempSwing01K - 0.5));
    return b;
}

}  // namespace sim

#pragma once
// What a pack has lived through, the one model every history record of the simulated gauge is encoded
// from (lifetime and lifetime extension, BMR, black box, PF log): a Li-ion pack of the gauge's cells and
// design capacity, some 1600 hours and a dozen cycles old, that saw 3.0 to 4.19 V a cell and 5 to 45 C.
// Each record writes these numbers in its own units, so extremes keep max >= min and times stay within the
// pack's age.
#include <cstdint>
#include <vector>

#include "platform/Units.h"
#include "sim/SimTelemetry.h"

namespace sim {

struct PackHistory {
    int cells = 4;
    int designMah = 4400;
    int ageHours = 1600;  // operating hours; LifetimeData (0x70) counts on from here
    int cycles = 12;
    int cellMaxMv = 4190, cellMinMv = 3010;
    int chargeMaxMa = 0, dischargeMaxMa = 0;  // the discharge negative
    int tempMaxC = 45, tempMinC = 5;
    int fetMaxC = 52;

    int PackMaxMv() const { return cells * cellMaxMv; }
    int DischargeHours() const { return ageHours * 2 / 5; }  // on its own power
    int AcHours() const { return ageHours / 2; }             // on the charger (charging or full)
    // Hours spent in each of n bands that share the pack's age (the middle bands the most).
    std::vector<uint32_t> HoursInBands(int n) const { return Spread(uint32_t(ageHours), n); }
    // The full charge capacity after c cycles: 0.1 % of the design capacity lost a cycle.
    int FccAfter(int c) const { return designMah - designMah * c / 1000; }
    // total shared among n bands, the middle bands the most; what the division leaves goes to the middle.
    static std::vector<uint32_t> Spread(uint32_t total, int n);
};

PackHistory HistoryOf(const Pack& pack);

constexpr int DeciKelvin(int celsius) { return units::kZeroCelsiusDeciKelvin + 10 * celsius; }

// Little-endian bytes of v, size bytes long, appended to out.
void AppendLittleEndian(std::vector<uint8_t>& out, int64_t v, int size);

}  // namespace sim

#pragma once
// What a pack has lived through, the one model every reader of the simulated gauge is encoded from (the
// lifetime block 0x70, lifetime and lifetime extension data, RMA, BMR, black box, Sentry, PF log, the
// Flexible records of the initial image): a Li-ion pack of the gauge's cells and design capacity, some 1600
// hours and a dozen cycles old, that saw 3.0 to 4.19 V a cell and 5 to 45 C. Its lifetime extremes also
// hold everything the pack's measured cycle reaches (BoundsOf), as the pack has run that cycle all its
// life. Each record writes these numbers in its own units, so a value read through two readers is the same
// value, extremes keep max >= min, and times and cycle counts stay within the pack's age and CycleCount.
#include <cstdint>
#include <vector>

#include "platform/Units.h"
#include "sim/SimTelemetry.h"

namespace sim {

struct CalendarDate {
    int year = 2024, month = 3, day = 15;
};

// The pack at one hour of its life, as a record written then holds it.
struct PackMoment {
    int hour = 0;
    int cycles = 0;
    int fccMah = 0;
    int rsoc = 0;
    int cellMv[Pack::kMaxCells] = {};  // 0 for cells the pack does not have
    int currentMa = 0;                 // charging positive
    int cell01K = 0, fet01K = 0;       // temperatures in 0.1 K
    CalendarDate date;
};

struct PackHistory {
    int cells = 4;
    int designMah = 4400;
    CalendarDate made;    // the day its operating hours began
    int ageHours = 1600;  // operating hours when the gauge started; the gauge counts on from there
    int cycles = 12;
    int cellMaxMv = 4190, cellMinMv = 3010;
    int maxDeltaMv = 40;                      // between its cells
    int chargeMaxMa = 0, dischargeMaxMa = 0;  // the discharge negative
    int tempMaxC = 45, tempMinC = 5;
    int fetMaxC = 52;
    // Its cells never reached a protection voltage, its current no over-current limit and its temperature
    // no over-temperature limit, so those event counts are 0; it was shut down a few times.
    int shutdowns = 3;
    // The permanent failure the gauge recorded (a discharge FET that failed while discharging) and was
    // released from: detected at this hour, the pack recorded again some hours later.
    int pfHour = 1523;
    int pfAfterHours = 4;
    // The records the gauge wrote into its Flexible banks over its life, one every few cycles.
    int flexibleRecords = 5;

    int PackMaxMv() const { return cells * cellMaxMv; }
    int DischargeHours() const { return ageHours * 2 / 5; }  // on its own power
    int AcHours() const { return ageHours / 2; }             // on the charger (charging or full)
    // Hours spent in each of n bands that share the pack's age (the middle bands the most).
    std::vector<uint32_t> HoursInBands(int n) const { return Spread(uint32_t(ageHours), n); }
    // The full charge capacity after c cycles: 0.1 % of the design capacity lost a cycle.
    int FccAfter(int c) const { return designMah - designMah * c / 1000; }
    // What its cells hold when full now, after all its cycles: what the gauge reports and its latest records.
    int FullChargeMah() const { return FccAfter(cycles); }
    // The state of health of a full charge capacity: the whole per cent of the design capacity it holds.
    int HealthOf(int fccMah) const { return designMah > 0 ? 100 * fccMah / designMah : 0; }
    // The cycle count the pack had reached at an hour of its life.
    int CyclesAt(int hour) const;
    // What it had discharged and charged by an hour of its life (mAh): a cycle counts at each design
    // capacity discharged; charging puts back what was taken and 2 % the cells lose.
    int64_t DischargedMah(int hour) const;
    int64_t ChargedMah(int hour) const { return DischargedMah(hour) * 102 / 100; }
    CalendarDate DateAt(int hour) const;
    // The hour of the k-th Flexible record (from 1), the last one at the pack's age.
    int FlexibleRecordHour(int k) const;

    // The pack on an ordinary hour: resting at mid charge, room temperature.
    PackMoment At(int hour) const;
    // The moments the RMA record and the PF log keep of the permanent failure: 0 shortly before it, 1 at its
    // detection, 2 after it (the FETs open, the pack cooled down).
    static constexpr int kBeforeFailure = 0, kAtFailure = 1, kAfterFailure = 2;
    PackMoment Failure(int moment) const;

    // total shared among n bands, the middle bands the most; what the division leaves goes to the middle.
    static std::vector<uint32_t> Spread(uint32_t total, int n);
};

PackHistory HistoryOf(const Pack& pack);

// What the gauge measures of the pack at a moment: its cycle on the capacity its history left it.
Telemetry MeasureNow(int64_t nowUs, const Pack& pack);

// 0.1 K of a temperature in degrees C, as the tool reads it back.
constexpr int DeciKelvin(int celsius) { return units::kZeroCelsiusDeciKelvin + 10 * celsius; }

// A date as a gauge keeps it: days, months and years from 1980 (SBS) or from 2000 ("date+").
uint16_t DateWord(const CalendarDate& date, int yearBase);

// Little-endian bytes of v, size bytes long, appended to out.
void AppendLittleEndian(std::vector<uint8_t>& out, int64_t v, int size);

}  // namespace sim

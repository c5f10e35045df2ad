/*
 * Builds a pack's history and derives from it the values its records hold. Cycles and discharged
 * capacity grow linearly with the hour up to ageHours, and dates advance one day per 24 hours. At
 * and Failure build the moments the records store, and Spread, DateWord and AppendLittleEndian
 * give their encodings.
 */
#include "sim/SimPackHistory.h"

#include <algorithm>
#include <chrono>
#include <cstddef>

namespace sim {

PackHistory HistoryOf(const Pack& pack) {
    PackHistory h;
    // Clamping keeps the per-cell loops and PackMaxMv within the kMaxCells slots.
    h.cells = std::clamp(pack.cells, 1, Pack::kMaxCells);
    h.designMah = pack.designMah;
    // A half-C charge and a one-C discharge at their peaks.
    h.chargeMaxMa = pack.designMah / 2;
    h.dischargeMaxMa = -pack.designMah;
    // Whatever its cycle reaches, the pack has reached before.
    const TelemetryBounds b = BoundsOf(pack);
    h.cellMaxMv = std::max(h.cellMaxMv, b.cellMaxMv);
    h.cellMinMv = std::min(h.cellMinMv, b.cellMinMv);
    h.chargeMaxMa = std::max(h.chargeMaxMa, b.chargeMaxMa);
    h.dischargeMaxMa = std::min(h.dischargeMaxMa, b.dischargeMaxMa);
    // The maximum rounds up by adding 9 before dividing: 451 tenths above 0 C gives 46.
    h.tempMaxC = std::max(h.tempMaxC, (b.tempMax01K - DeciKelvin(0) + 9) / 10);
    h.tempMinC = std::min(h.tempMinC, (b.tempMin01K - DeciKelvin(0)) / 10);
    return h;
}

Telemetry MeasureNow(int64_t nowUs, const Pack& pack) {
    return Measure(nowUs, pack, HistoryOf(pack).FullChargeMah());
}

int PackHistory::CyclesAt(int hour) const {
    // Linear in the hour and clamped to the age, with truncating division: 12 cycles over 1600
    // hours gives 6 at hour 800. An age of 0 yields 0 instead of dividing by zero.
    return ageHours > 0 ? cycles * std::clamp(hour, 0, ageHours) / ageHours : 0;
}

int64_t PackHistory::DischargedMah(int hour) const {
    // The product is taken in int64_t before dividing: 4400 mAh, 12 cycles and hour 800 give
    // 26400.
    return ageHours > 0 ? int64_t(designMah) * cycles * std::clamp(hour, 0, ageHours) / ageHours : 0;
}

CalendarDate PackHistory::DateAt(int hour) const {
    using namespace std::chrono;
    const year_month_day from{year{made.year}, month{unsigned(made.month)}, day{unsigned(made.day)}};
    // An invalid made date comes back unchanged rather than shifted.
    if (!from.ok()) return made;
    // Negative hours count as 0 and partial days drop, so hour 47 is one day after made.
    const year_month_day d{sys_days{from} + days{std::max(0, hour) / 24}};
    return {int(d.year()), int(unsigned(d.month())), int(unsigned(d.day()))};
}

int PackHistory::FlexibleRecordHour(int k) const {
    // With 5 records over 1600 hours, record 1 falls at hour 320 and record 5 at 1600.
    return flexibleRecords > 0 ? ageHours * std::clamp(k, 0, flexibleRecords) / flexibleRecords : 0;
}

PackMoment PackHistory::At(int hour) const {
    PackMoment m;
    m.hour = hour;
    m.cycles = CyclesAt(hour);
    m.fccMah = FccAfter(m.cycles);
    m.rsoc = 55;
    for (int c = 0; c < cells && c < Pack::kMaxCells; ++c) m.cellMv[c] = 3790 + 4 * c;
    m.currentMa = 0;
    m.cell01K = DeciKelvin(25);
    m.fet01K = DeciKelvin(26);
    m.date = DateAt(hour);
    return m;
}

PackMoment PackHistory::Failure(int moment) const {
    struct Shape {
        int hourBefore, rsoc, cellMv, currentPerDesign12, cell01K, fet01K;
    };
    // Discharging at 5/12 C, the cells at the warmest the pack has been, the FETs 5 C above them; then the
    // FETs open: no current, the pack cools down.
    const Shape shapes[] = {
        {.hourBefore = 1,
         .rsoc = 44,
         .cellMv = 3690,
         .currentPerDesign12 = -5,
         .cell01K = DeciKelvin(tempMaxC) - 9,
         .fet01K = DeciKelvin(tempMaxC + 4)},
        {.hourBefore = 0,
         .rsoc = 41,
         .cellMv = 3652,
         .currentPerDesign12 = -5,
         .cell01K = DeciKelvin(tempMaxC),
         .fet01K = DeciKelvin(tempMaxC + 5)},
        {.hourBefore = 0,
         .rsoc = 40,
         .cellMv = 3710,
         .currentPerDesign12 = 0,
         .cell01K = 2987,
         .fet01K = 2991},
    };
    const Shape& s = shapes[std::clamp(moment, 0, 2)];
    // With the defaults the three moments fall at hours 1522, 1523 and 1527.
    const int hour = pfHour - s.hourBefore + (moment == kAfterFailure ? pfAfterHours : 0);
    PackMoment m = At(hour);
    m.rsoc = s.rsoc;
    for (int c = 0; c < cells && c < Pack::kMaxCells; ++c) m.cellMv[c] = s.cellMv + 6 * c;
    // Current in twelfths of the design capacity: -5 with 4400 mAh gives -1833 mA.
    m.currentMa = designMah * s.currentPerDesign12 / 12;
    m.cell01K = s.cell01K;
    m.fet01K = s.fet01K;
    return m;
}

std::vector<uint32_t> PackHistory::Spread(uint32_t total, int n) {
    if (n <= 0) return {};
    const auto bands = static_cast<std::size_t>(n);
    // Weights 1, 2, ... up to the middle and down again.
    std::vector<uint32_t> weight(bands), share(bands);
    uint32_t weights = 0, given = 0;
    // n = 4 gives weights 1, 2, 2, 1, summing to 6.
    for (std::size_t k = 0; k < bands; ++k) weights += weight[k] = uint32_t(1 + std::min(k, bands - 1 - k));
    for (std::size_t k = 0; k < bands; ++k)
        given += share[k] = uint32_t(uint64_t(total) * weight[k] / weights);
    // Total 1600 with n = 4 gives 266, 533, 533, 266; the 2 left over go to band 2, which becomes
    // 535.
    share[bands / 2] += total - given;
    return share;
}

uint16_t DateWord(const CalendarDate& date, int yearBase) {
    return static_cast<uint16_t>((date.year - yearBase) << 9 | date.month << 5 | date.day);
}

void AppendLittleEndian(std::vector<uint8_t>& out, int64_t v, int size) {
    // Taken from the two's complement, so a negative current is stored as its wrapped bytes.
    for (int k = 0; k < size; ++k) out.push_back(static_cast<uint8_t>(uint64_t(v) >> (8 * k)));
}

}  // namespace sim

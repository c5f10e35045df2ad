#include "sim/SimPackHistory.h"

#include <algorithm>
#include <cstddef>

namespace sim {

PackHistory HistoryOf(const Pack& pack) {
    PackHistory h;
    h.cells = pack.cells;
    h.designMah = pack.designMah;
    // A half-C charge and a one-C discharge at their peaks.
    h.chargeMaxMa = pack.designMah / 2;
    h.dischargeMaxMa = -pack.designMah;
    return h;
}

std::vector<uint32_t> PackHistory::HoursInBands(int n) const {
    if (n <= 0) return {};
    const auto bands = static_cast<std::size_t>(n);
    // Weights 1, 2, ... up to the middle and down again; what the division leaves goes to the middle band.
    std::vector<uint32_t> weight(bands), hours(bands);
    uint32_t total = 0, given = 0;
    for (std::size_t k = 0; k < bands; ++k) total += weight[k] = uint32_t(1 + std::min(k, bands - 1 - k));
    for (std::size_t k = 0; k < bands; ++k) given += hours[k] = uint32_t(ageHours) * weight[k] / total;
    hours[bands / 2] += uint32_t(ageHours) - given;
    return hours;
}

void AppendLittleEndian(std::vector<uint8_t>& out, int64_t v, int size) {
    for (int k = 0; k < size; ++k) out.push_back(static_cast<uint8_t>(uint64_t(v) >> (8 * k)));
}

}  // namespace sim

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

std::vector<uint32_t> PackHistory::Spread(uint32_t total, int n) {
    if (n <= 0) return {};
    const auto bands = static_cast<std::size_t>(n);
    // Weights 1, 2, ... up to the middle and down again.
    std::vector<uint32_t> weight(bands), share(bands);
    uint32_t weights = 0, given = 0;
    for (std::size_t k = 0; k < bands; ++k) weights += weight[k] = uint32_t(1 + std::min(k, bands - 1 - k));
    for (std::size_t k = 0; k < bands; ++k)
        given += share[k] = uint32_t(uint64_t(total) * weight[k] / weights);
    share[bands / 2] += total - given;
    return share;
}

void AppendLittleEndian(std::vector<uint8_t>& out, int64_t v, int size) {
    for (int k = 0; k < size; ++k) out.push_back(static_cast<uint8_t>(uint64_t(v) >> (8 * k)));
}

}  // namespace sim

#include "sim/SimFlexibleBanks.h"

#include <algorithm>

namespace sim {

std::array<std::vector<int>, 2> FlexibleSlotsAfter(int records, int perBank) {
    std::array<std::vector<int>, 2> banks{std::vector<int>(size_t(std::max(perBank, 0)), 0),
                                          std::vector<int>(size_t(std::max(perBank, 0)), 0)};
    if (perBank <= 0) return banks;
    size_t bank = 0;
    for (int record = 1; record <= records; ++record) {
        std::vector<int>& slots = banks[bank];
        const auto free = std::find(slots.begin(), slots.end(), 0);
        *free = record;  // a bank is never full here: filling it moves the writing on
        if (free + 1 == slots.end()) {
            bank = 1 - bank;
            std::fill(banks[bank].begin(), banks[bank].end(), 0);
        }
    }
    return banks;
}

std::optional<FlexibleSlot> LatestFlexibleSlot(int written1, int written2) {
    if (written1 <= 0 && written2 <= 0) return std::nullopt;
    // The bank with more records is the full, older one unless the other holds none.
    const bool firstOlder = written1 > written2;
    const int newer = firstOlder ? written2 : written1;
    if (newer > 0) return FlexibleSlot{.bank = firstOlder ? 1 : 0, .slot = newer - 1};
    return FlexibleSlot{.bank = firstOlder ? 0 : 1, .slot = (firstOlder ? written1 : written2) - 1};
}

}  // namespace sim

#pragma once
// How the gauge keeps its Flexible records: two banks of slots, each bank beginning with one index byte a
// slot (0xA0 once the slot is written). The gauge fills a bank's slots in order; the write that fills a
// bank erases the other one, so the next record goes into its first slot without waiting for an erase. A
// bank therefore holds records from its first slot on, and at most one bank is full: the full one holds the
// older records, the other one the newer; with one bank written, that one holds the latest. This is the
// order the memory editor's category view shows the records in, the latest on the "(Latest)" tab.
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace sim {

constexpr uint8_t kFlexibleWritten = 0xA0;  // index byte of a written slot

struct FlexibleSlot {
    int bank = 0;  // 0 or 1
    int slot = 0;  // from 0
};

// The record number (1 = the first one the gauge wrote) each slot of the two banks holds after the gauge
// wrote `records` records, perBank slots a bank; 0 for an erased slot.
std::array<std::vector<int>, 2> FlexibleSlotsAfter(int records, int perBank);

// Where the latest record lies, from the written slots of each bank (the leading index bytes 0xA0); none
// when neither bank holds a record.
std::optional<FlexibleSlot> LatestFlexibleSlot(int written1, int written2);

}  // namespace sim

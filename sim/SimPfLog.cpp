/*
 * Builds the three PF log blocks from the pack history on first use and answers each with a block
 * read. Blocks() seeds them, and Block and SetBlock both go through it.
 */
#include "sim/SimPfLog.h"

#include "sim/SimLifetime.h"
#include "sim/SimPackHistory.h"

namespace sim {

namespace {

constexpr size_t kBlockBytes = 32;
constexpr int kLoggedCells = 4;

// A 32-byte block beginning with the record's words, little-endian; the rest erased.
std::vector<uint8_t> Record(const PackMoment& m) {
    std::vector<uint8_t> bytes;
    AppendLittleEndian(bytes, m.hour, 2);
    // Always four cells, written from cell 4 down to cell 1 whatever the pack's count; missing
    // cells give 0.
    for (int c = kLoggedCells - 1; c >= 0; --c) AppendLittleEndian(bytes, m.cellMv[c], 2);
    for (int v : {m.currentMa, m.cell01K, m.fet01K}) AppendLittleEndian(bytes, v, 2);
    // Eight words make 16 bytes; the other 16 are 0xFF.
    bytes.resize(kBlockBytes, 0xFF);
    return bytes;
}

}  // namespace

std::array<std::vector<uint8_t>, 3>& CPfLog::Blocks() const {
    // SetBlock also seeds first, so a test's replacement is kept, unless it empties block 0, which
    // seeds all three again.
    if (blocks_[0].empty()) {
        const PackHistory h = core_.Feature<CLifetime>().History();
        blocks_[0] = Record(h.Failure(PackHistory::kAtFailure));
        blocks_[1] = Record(h.Failure(PackHistory::kAfterFailure));
        blocks_[2].resize(kBlockBytes);
        for (size_t k = 0; k < kBlockBytes; ++k) blocks_[2][k] = static_cast<uint8_t>(0x11 * (k % 16));
    }
    return blocks_;
}

std::vector<CommandRow> CPfLog::Commands() {
    std::vector<CommandRow> rows;
    for (uint8_t command : {kPfLogDetect, kPfLogAfter, kPfLogExtra})
        rows.push_back({.command = command, .reg = {.block = [this, command]() { return Block(command); }}});
    return rows;
}

}  // namespace sim

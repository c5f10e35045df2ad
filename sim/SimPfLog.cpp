#include "sim/SimPfLog.h"

#include <initializer_list>

namespace sim {

namespace {

constexpr size_t kBlockBytes = 32;

// A 32-byte block beginning with the record's words, little-endian; the rest erased.
std::vector<uint8_t> Record(std::initializer_list<int> words) {
    std::vector<uint8_t> bytes(kBlockBytes, 0xFF);
    size_t k = 0;
    for (int w : words) {
        bytes[k++] = static_cast<uint8_t>(w);
        bytes[k++] = static_cast<uint8_t>(w >> 8);
    }
    return bytes;
}

}  // namespace

CPfLog::CPfLog(CGaugeCore& core) : CFeature(core) {
    // A cell-overvoltage failure seen at hour 1523 (of the pack's history), and the pack a few hours later,
    // its FETs open.
    blocks_[0] = Record({1523, 4215, 4208, 4385, 4196, -1830, 3182, 3232});
    blocks_[1] = Record({1527, 4101, 4099, 4302, 4095, 0, 2987, 2991});
    blocks_[2].resize(kBlockBytes);
    for (size_t k = 0; k < kBlockBytes; ++k) blocks_[2][k] = static_cast<uint8_t>(0x11 * (k % 16));
}

std::vector<CommandRow> CPfLog::Commands() {
    std::vector<CommandRow> rows;
    for (uint8_t command : {kPfLogDetect, kPfLogAfter, kPfLogExtra})
        rows.push_back({.command = command, .reg = {.block = [this, command]() { return Block(command); }}});
    return rows;
}

}  // namespace sim

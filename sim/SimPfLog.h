#pragma once
// PF log: blocks 0x31 (the record the gauge stored at PF detection), 0x32 (the record after PF) and 0x33
// (further PF data). A record is 16 bytes of little-endian words: time stamp in hours, cells 4 to 1 in mV,
// current in mA (signed), cell and FET temperature in 0.1 K; each block is 32 bytes. The records are the
// permanent failure of the pack's history (PackHistory::Failure), as the RMA record keeps it too.
#include <array>

#include "sim/SimCore.h"

namespace sim {

constexpr uint8_t kPfLogDetect = 0x31;
constexpr uint8_t kPfLogAfter = 0x32;
constexpr uint8_t kPfLogExtra = 0x33;

class CPfLog : public CFeature {
  public:
    explicit CPfLog(CGaugeCore& core) : CFeature(core) {}
    std::vector<CommandRow> Commands() override;

    // The bytes a block answers (0x31..0x33); tests replace them.
    const std::vector<uint8_t>& Block(uint8_t command) const { return Blocks()[Slot(command)]; }
    void SetBlock(uint8_t command, std::vector<uint8_t> bytes) { Blocks()[Slot(command)] = std::move(bytes); }

  private:
    static size_t Slot(uint8_t command) { return size_t(command - kPfLogDetect) % 3; }
    // Seeded once the flash tells the pack (at the first use).
    std::array<std::vector<uint8_t>, 3>& Blocks() const;
    mutable std::array<std::vector<uint8_t>, 3> blocks_;
};

}  // namespace sim

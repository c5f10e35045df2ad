#pragma once
// Memory streams: the normal firmware's memory reads. A word write gives a start value, then each word
// read returns the next two flash bytes (0xE0 Fixed, 0xE1 Flexible, 0xE2 Own by offset; 0x53 the Fixed
// area or the latest Flexible record).
#include "sim/SimCore.h"

namespace sim {

class CMemoryStreams : public CFeature {
  public:
    explicit CMemoryStreams(CGaugeCore& core) : CFeature(core) {}
    std::vector<CommandRow> Commands() override;
    void Restarted() override { next_.clear(); }

  private:
    using Start = std::function<std::optional<uint32_t>(uint16_t)>;
    // start gives the flash address of a start value, or nothing for a value the command refuses.
    Register Stream(uint8_t command, Start start);
    uint32_t LatestFlexibleRecord() const;
    bool Sealed() const;

    std::map<uint8_t, uint32_t> next_;  // flash address of the next word of each started stream
};

}  // namespace sim

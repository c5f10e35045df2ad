#pragma once
// Firmware words: the version and the two checksums the normal firmware computes from its flash, which
// the update functions read back after programming.
#include "sim/SimCore.h"

namespace sim {

class CFirmwareWords : public CFeature {
  public:
    explicit CFirmwareWords(CGaugeCore& core) : CFeature(core) {}
    std::vector<CommandRow> Commands() override;

  private:
    uint16_t WordSum(uint32_t start, uint32_t end) const;
};

}  // namespace sim

#pragma once
// Sentry analytics: numbered 29-byte blocks at 0x62 (a one-byte block write names the block, a block
// read answers the echo, the 29 data bytes and a check word: the plain byte sum, or its two's complement
// before version 2.07), and the control word at 0x63 (reset, enable and disable guard words). 0x63 is also
// the raw AD word of cell 4: only the word read right after a guard word gives the Sentry status (1 while
// enabled); every other read stays the AD word. Block 0 carries the analytics version; the others hold
// seeded counters.
#include "sim/SimCore.h"

namespace sim {

class CSimSentry : public CFeature {
  public:
    static constexpr int kBlocks = 256;
    static constexpr int kBlockData = 29;
    explicit CSimSentry(CGaugeCore& core);
    std::vector<CommandRow> Commands() override;

    // The data bytes of blocks 1 and up, joined (block n's data at (n - 1) x 29).
    std::vector<uint8_t>& Image();
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool enabled) { enabled_ = enabled; }
    uint8_t analyticsMajor = 3, analyticsMinor = 4;
    // The answer of a block read (32 bytes).
    std::vector<uint8_t> Block(int n);

  private:
    std::vector<uint8_t> image_;  // empty until first used
    int requested_ = 0;
    bool enabled_ = true;
    bool statusRead_ = false;  // a guard word was taken: the next word read of 0x63 is the status
};

}  // namespace sim

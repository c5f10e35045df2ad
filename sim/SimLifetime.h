#pragma once
// Lifetime data: command 0x53 with the start value 0x0100 streams the data-flash copy of the lifetime
// category (at kLifetimeStart), and on a gauge of the lifetime destination (PC model Wisp) the start value
// 0x0000 streams its RAM copy. Other start values stay the memory streams'.
#include "sim/SimCore.h"

namespace sim {

constexpr uint32_t kLifetimeStart = 0xF1400;  // where the sample definitions keep the category
constexpr uint16_t kLifetimeRamStart = 0x0000;
constexpr uint16_t kLifetimeFlashStart = 0x0100;
constexpr size_t kLifetimeRamSize = 0x100;

class CLifetime : public CFeature {
  public:
    explicit CLifetime(CGaugeCore& core);
    std::vector<CommandRow> Commands() override;
    void Restarted() override { stream_ = Stream{}; }

    std::vector<uint8_t>& Ram() { return ram_; }  // the RAM copy; tests change it
    bool ServesRam() const;                       // the gauge keeps lifetime data in RAM

  private:
    struct Stream {
        enum class From { None, Ram, Flash } from = From::None;
        uint32_t next = 0;  // RAM offset or flash address
    };
    std::optional<uint16_t> NextWord();

    std::vector<uint8_t> ram_;
    Stream stream_;
};

}  // namespace sim

#pragma once
// Lifetime data: command 0x53 with the start value 0x0100 streams the data-flash copy of the lifetime
// category (at kLifetimeStart), and on a gauge of the lifetime destination (PC model Wisp) the start value
// 0x0000 streams its RAM copy. Other start values stay the memory streams'.
// Lifetime extension: the word 0x60 + i written to 0x00 selects RAM block i (0..15), which block reads of
// 0x23 then answer (128 bytes); the start value 0x0200 to 0x53 or 0xE3 streams the data-flash copy from
// kLfexStart, refused while the gauge is sealed.
#include <map>

#include "sim/SimCore.h"

namespace sim {

constexpr uint32_t kLifetimeStart = 0xF1400;  // where the sample definitions keep the category
constexpr uint16_t kLifetimeRamStart = 0x0000;
constexpr uint16_t kLifetimeFlashStart = 0x0100;
constexpr size_t kLifetimeRamSize = 0x100;
constexpr uint32_t kLfexStart = 0xF1600;  // free data flash in the sample configuration with LFEX items
constexpr uint16_t kLfexFlashStart = 0x0200;
constexpr int kLfexBlocks = 16;
constexpr size_t kLfexBlockBytes = 128;

class CLifetime : public CFeature {
  public:
    explicit CLifetime(CGaugeCore& core);
    std::vector<CommandRow> Commands() override;
    void Restarted() override { streams_.clear(); }

    std::vector<uint8_t>& Ram() { return ram_; }          // the lifetime RAM copy; tests change it
    std::vector<uint8_t>& LfexRam() { return lfexRam_; }  // 16 blocks of 128 bytes
    bool ServesRam() const;                               // the gauge keeps lifetime data in RAM

  private:
    struct Stream {
        enum class From { Ram, Flash } from = From::Flash;
        uint32_t next = 0;  // RAM offset or flash address
    };
    // Wraps the register the command had before (its word functions; a block read stays).
    Register StreamRegister(uint8_t command, uint16_t lifetimeStart, Register earlier);
    std::optional<uint16_t> NextWord(Stream& stream);
    std::optional<std::vector<uint8_t>> LfexBlock() const;

    std::vector<uint8_t> ram_;
    std::vector<uint8_t> lfexRam_;
    std::map<uint8_t, Stream> streams_;  // by command
};

}  // namespace sim

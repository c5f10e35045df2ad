#pragma once
// Lifetime data: command 0x53 with the start value 0x0100 streams the data-flash copy of the lifetime
// category (at kLifetimeStart), and on a gauge of the lifetime destination (PC model Wisp) the start value
// 0x0000 streams its RAM copy. Other start values stay the memory streams'.
// Lifetime extension: the word 0x60 + i written to 0x00 selects RAM block i (0..15), which block reads of
// 0x23 then answer (128 bytes); the start value 0x0200 to 0x53 or 0xE3 streams the data-flash copy from
// kLfexStart, refused while the gauge is sealed.
#include <map>

#include "sim/SimCore.h"
#include "sim/SimPackHistory.h"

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
    // The RAM copies are loaded again; a gauge keeping lifetime extension data saves it into an erased
    // data-flash copy.
    void Restarted() override;

    std::vector<uint8_t>& Ram();      // the lifetime RAM copy, loaded from the data flash; tests change it
    std::vector<uint8_t>& LfexRam();  // 16 blocks of 128 bytes, from the pack's history
    bool ServesRam() const;           // the gauge keeps lifetime data in RAM
    bool KeepsLfex() const;           // the gauge saves lifetime extension data into its data flash

  private:
    struct Stream {
        enum class From { Ram, Flash } from = From::Flash;
        uint32_t next = 0;  // RAM offset or flash address
    };
    // Wraps the register the command had before (its word functions; a block read stays).
    Register StreamRegister(uint8_t command, uint16_t lifetimeStart, Register earlier);
    std::optional<uint16_t> NextWord(Stream& stream);
    std::optional<std::vector<uint8_t>> LfexBlock();
    PackHistory History() const;

    std::vector<uint8_t> ram_;      // empty until loaded
    std::vector<uint8_t> lfexRam_;  // empty until loaded
    std::map<uint8_t, Stream> streams_;  // by command
};

}  // namespace sim

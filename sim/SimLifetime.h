#pragma once
// The pack's lifetime as the gauge keeps it, from the one pack history (sim/SimPackHistory.h) of the pack
// its flash describes: its operating hours count on from the history's age while the gauge runs.
// LifetimeData: block 0x70, the lifetime extremes and the operating hours.
// Lifetime data: command 0x53 with the start value 0x0100 streams the data-flash copy of the lifetime
// category (at kLifetimeStart), and on a gauge of the lifetime destination (PC model Wisp) the start value
// 0x0000 streams its RAM copy, whose operating hours run on. Other start values stay the memory streams'.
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
// Where the firmware keeps the total operating time (4 bytes) in its lifetime record, as the Wisp
// definition's LifeTime category places it.
constexpr size_t kLifetimeHoursAt = 12;
constexpr uint8_t kLifetimeDataCmd = 0x70;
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

    // The pack's history now: the pack of the flash (cells, design capacity) and the hours it has run.
    PackHistory History() const;
    int OperatingHours() const;
    // Block 0x70: max and min cell voltage, max charge and discharge current, max and min temperature
    // (0.1 K), operating hours (4 bytes); little-endian.
    std::vector<uint8_t> LifetimeData() const;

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
    // The gauge's operating hours, 4 bytes little-endian, at a place of a RAM copy.
    void PutOperatingHours(std::vector<uint8_t>& bytes, size_t at) const;

    int64_t startUs_;                    // when the gauge started counting its hours
    std::vector<uint8_t> ram_;           // empty until loaded
    std::vector<uint8_t> lfexRam_;       // empty until loaded
    std::map<uint8_t, Stream> streams_;  // by command
};

}  // namespace sim

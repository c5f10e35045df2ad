#pragma once
// BMR records: two rings of 1 KB blocks (Item1 and Item2) that the gauge writes a record at a time; a full
// write block moves the writing on to the next block, which is erased first. Command set 0 (PC models
// other than JOT): ring information 0xE9/0xEA, offset write and word stream 0xE8 in one offset space from
// the Item1 start, erase 0xEB. Command set 1 (JOT): information 0xEA/0xEB, streams 0xE8/0xE9 each from its
// ring's start, erase 0xEC/0xED. An erase takes its guard word, answers busy (2) for a few status reads,
// then 0. The boot firmware's page reads reach the rings too.
#include <array>
#include <optional>

#include "link/GaugeProtocol.h"
#include "sim/SimCore.h"

namespace sim {

struct BmrRingShape {
    uint32_t start;
    int blocks;
    int perBlock;
    int recordSize;
};
// Where the sample configuration keeps the rings (outside the 4 KB data flash of the images).
constexpr BmrRingShape kBmrRings[2] = {
    {.start = 0xF2000, .blocks = 4, .perBlock = 32, .recordSize = 32},
    {.start = 0xF3000, .blocks = 3, .perBlock = 17, .recordSize = 60},
};

// Hours between two records of a ring: a fresh gauge's 150 and 60 records fit in the pack history's age.
constexpr int kBmrRecordHours[2] = {10, 25};

class CBmr : public CFeature {
  public:
    explicit CBmr(CGaugeCore& core);
    std::vector<CommandRow> Commands() override;
    void Restarted() override { next_.fill(std::nullopt); }
    void ModeChanged() override { pageRequest_.reset(); }
    std::vector<uint8_t> SavedFlash() const override;
    bool RestoreFlash(std::span<const uint8_t> bytes) override;

    int CommandSet() const { return set_; }
    // A ring's bytes (blocks × 1 KB) and its information word parts.
    std::vector<uint8_t>& Ring(int item) { return rings_[size_t(item)].bytes; }
    int WriteBlock(int item) const { return rings_[size_t(item)].write + 1; }
    int ValidBlocks(int item) const;
    void SetInfo(int item, int w, int n) { infoOverride_[size_t(item)] = {w, n}; }
    // The record the gauge writes next (both rings), and count of them so far.
    void AppendRecord(int item);
    // The records of a ring, oldest first.
    std::vector<std::vector<uint8_t>> Records(int item) const;
    void SetEraseStatus(int item, uint16_t status) { eraseResult_[size_t(item)] = status; }

  private:
    struct RingState {
        std::vector<uint8_t> bytes;
        int write = 0;    // 0-based write block
        int written = 0;  // records ever written
    };
    uint16_t Info(int item) const;
    Register Stream(uint8_t command, int item);
    Register Erase(uint8_t command, uint16_t guard, std::vector<int> items);
    std::optional<uint16_t> NextWord(int stream);
    bool InRings(uint32_t address, size_t length, int& item, size_t& offset) const;
    std::vector<CommandRow> BootRows();

    int set_ = 0;
    std::array<RingState, 2> rings_;
    std::array<std::optional<std::pair<int, int>>, 2> infoOverride_;
    std::array<std::optional<uint32_t>, 2> next_;  // offset of each stream (set 0 uses stream 0 only)
    std::array<uint16_t, 3> eraseStatus_{};        // by erase command: 0xEB, 0xEC, 0xED
    std::array<int, 3> busyPolls_{};
    std::array<uint16_t, 2> eraseResult_{};  // the status an erase ends with, by ring
    std::optional<std::pair<int, std::pair<size_t, int>>> pageRequest_;  // ring, offset, length
};

}  // namespace sim

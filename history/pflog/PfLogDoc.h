#pragma once
// PF log: the permanent-failure log of the running firmware. Blocks 0x31 (the record at PF detection) and
// 0x32 (after PF) are shown raw and decoded, block 0x33 raw only.
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

inline constexpr const char* kPfLogTitle = "PF Log";
constexpr int kPfLogBlockSize = 256;  // each block is read into a buffer this large, zeroed first
constexpr int kPfLogRecordSize = 16;  // `_ST_PFLOG`
constexpr int kPfLogExtraShown = 24;  // bytes of block 0x33 shown
constexpr int kPfLogFields = 8;

struct PFLOG_BLOCK {
    uint8_t command;
    const char* readError;
    int shownBytes;
};
inline constexpr PFLOG_BLOCK kPfLogBlocks[] = {
    {.command = 0x31, .readError = "0x31 read error !", .shownBytes = kPfLogRecordSize},
    {.command = 0x32, .readError = "0x32 read error !", .shownBytes = kPfLogRecordSize},
    {.command = 0x33, .readError = "0x33 read error !", .shownBytes = kPfLogExtraShown},
};

// What one read gives the grids: the raw text of each block and the decoded fields of 0x31 and 0x32.
struct PFLOG_GRIDS {
    std::array<std::string, 3> raw;
    std::array<std::array<std::string, kPfLogFields>, 2> decoded;
};

class IPfLogSink {
  public:
    virtual ~IPfLogSink() = default;
    virtual void ShowPfLog(const PFLOG_GRIDS& grids) = 0;
};

class CPfLogDoc {
  public:
    const char* Title() const { return kPfLogTitle; }
    // The "Read" button: stop-logging guard, normal firmware, the three block reads. The sink is told only
    // when all three were read. 1 on success.
    int ReadPfLog(IPfLogSink& sink);
};

// Two upper-case hex digits a byte, a comma after every second byte but the last: "0011,2233".
std::string PfLogRawText(std::span<const uint8_t> bytes);
// The eight fields of a `_ST_PFLOG` record at the start of a block (at least kPfLogRecordSize bytes).
std::array<std::string, kPfLogFields> DecodePfLog(std::span<const uint8_t> block);

#pragma once
// Maker words of the normal firmware that the tool sends and the simulated gauge answers.
#include <cstdint>

namespace gauge {

constexpr uint16_t kCalibrationExitWord = 0xC3A5;  // to command 0x00: leave the initial calibration mode
constexpr uint16_t kUnitQueryWord1 = 0x5A3C;       // to ExtraFuncCmd twice, then ...
constexpr uint16_t kUnitQueryWord2 = 0x3CA5;       // ... this once: a word read then answers 1 for 10 mA

// ---- Gauge history: black box and Sentry analytics ----
constexpr uint8_t kBbSelectCmd = 0x60;        // word write: which black box the packet reads deliver
constexpr uint16_t kBbSelectRam = 0x4F02;
constexpr uint16_t kBbSelectDataFlash = 0x4F01;
constexpr uint8_t kBbPacketCmd = 0x23;        // block read: the next 64-byte packet
constexpr uint8_t kBbScrambleCode1 = 0x05;    // the gauge's scrambling codes as shipped
constexpr uint8_t kBbScrambleCode2 = 0xA0;
constexpr uint8_t kSentryBlockCmd = 0x62;     // block write of the block number, then block read
constexpr uint8_t kSentryControlCmd = 0x63;   // guard words below; a word read gives the enabled state
constexpr uint16_t kSentryResetWord = 0x5E7A;
constexpr uint16_t kSentryEnableWord = 0x5E01;
constexpr uint16_t kSentryDisableWord = 0x5E00;
// The black-box export's scramble table, 16 rows of 32 bytes, from a fixed linear congruential series.
constexpr int kBbExportKeyRows = 16;
constexpr int kBbExportKeyColumns = 32;
constexpr uint8_t BbExportKey(int row, int position) {
    uint32_t x = 0x2F6B31C9u;
    for (int i = 0; i <= (row % kBbExportKeyRows) * kBbExportKeyColumns + position % kBbExportKeyColumns; ++i)
        x = x * 1103515245u + 12345u;
    return static_cast<uint8_t>(x >> 16);
}

}  // namespace gauge

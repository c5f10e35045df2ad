#pragma once
// Maker words of the normal firmware that the tool sends and the simulated gauge answers.
#include <cstdint>

namespace gauge {

constexpr uint16_t kCalibrationExitWord = 0xC3A5;  // to command 0x00: leave the initial calibration mode
constexpr uint16_t kUnitQueryWord1 = 0x5A3C;       // to ExtraFuncCmd twice, then ...
constexpr uint16_t kUnitQueryWord2 = 0x3CA5;       // ... this once: a word read then answers 1 for 10 mA

}  // namespace gauge

// ---- Console and demonstration ----
namespace gauge {

constexpr uint8_t kSoftwareResetCmd = 0x5D;
constexpr uint16_t kSoftwareResetWord = 0xA5C3;  // to command 0x5D: restart the firmware
constexpr uint16_t kSleepWord = 0x1122;          // to command 0x00: enter sleep
constexpr uint16_t kPowerDownWord1 = 0x3355;     // to command 0x00, then ...
constexpr uint16_t kPowerDownWord2 = 0x4466;     // ... this: force power-down
constexpr uint8_t kFetStatusCmd = 0x45;          // bit 0 charge FET on, bit 1 discharge FET on
constexpr uint8_t kCellBalancingCmd = 0x46;      // bit i: cell i + 1 balancing
constexpr uint8_t kSeriesCellCmd = 0x5C;         // low byte: cells in series
constexpr uint8_t kScratchFirst = 0x90;          // a free register file the console can read and write
constexpr uint8_t kScratchLast = 0x9F;

}  // namespace gauge

#pragma once
// Maker words of the normal firmware that the tool sends and the simulated gauge answers.
#include <cstdint>

namespace gauge {

constexpr uint16_t kCalibrationExitWord = 0xC3A5;  // to command 0x00: leave the initial calibration mode
constexpr uint16_t kUnitQueryWord1 = 0x5A3C;       // to ExtraFuncCmd twice, then ...
constexpr uint16_t kUnitQueryWord2 = 0x3CA5;       // ... this once: a word read then answers 1 for 10 mA

// ---- Initial calibration ----
constexpr uint8_t kCalibControlCmd = 0x58;    // write: select a target, or 0x0100 | target executes it
constexpr uint8_t kCalibReferenceCmd = 0x57;  // the selected target's reference value
constexpr uint8_t kSeriesCellCountCmd = 0x5C;
constexpr uint8_t kSoftwareResetCmd = 0x5D;
constexpr uint8_t kDataFlashEraseCmd = 0x5E;
constexpr uint8_t kCalibModeStatusCmd = 0x1F;  // bit 2: 1-point calibration mode
constexpr uint8_t kSubcommandCmd = 0x00;
constexpr uint16_t kCalibExecute = 0x0100;       // OR the target: execute its calibration
constexpr uint16_t kCalibStatusMask = 0xFF00;
constexpr uint16_t kCalibStatusDone = 0x0800;
constexpr uint16_t kCalibStatusFailed = 0x0400;
constexpr uint16_t kCalibOnePointBit = 0x0004;
constexpr uint16_t kDataFlashEraseWord = 0xDE5A;  // to 0x5E: erase the data flash
constexpr uint16_t kResetGuardWord = 0x5AD5;      // to 0x5D: reset
constexpr uint16_t kSubResetWord = 0x7E41;        // to command 0x00: reset
constexpr uint16_t kAdConversionWord = 0x7E42;    // to command 0x00: convert the AD values (calibration mode)
constexpr uint8_t kRawCurrentCmd = 0x76;          // block: raw current, 4 bytes little-endian

}  // namespace gauge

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

// ---- Console and demonstration ----
namespace gauge {

// The demonstration's S/W Reset sends the same reset guard word as the calibration.
constexpr uint16_t kSoftwareResetWord = kResetGuardWord;  // to command 0x5D: restart the firmware
constexpr uint16_t kSleepWord = 0x1122;          // to command 0x00: enter sleep
constexpr uint16_t kPowerDownWord1 = 0x3355;     // to command 0x00, then ...
constexpr uint16_t kPowerDownWord2 = 0x4466;     // ... this: force power-down
constexpr uint8_t kFetStatusCmd = 0x45;          // bit 0 charge FET on, bit 1 discharge FET on
constexpr uint8_t kCellBalancingCmd = 0x46;      // bit i: cell i + 1 balancing
constexpr uint8_t kScratchFirst = 0x90;          // a free register file the console can read and write
constexpr uint8_t kScratchLast = 0x9F;

// ---- Flash update ----
// Update: words the normal firmware computes from its flash, read after an update.
constexpr uint8_t kCmdFirmwareVersion = 0x5F;   // word at kFirmwareVersionAddress
constexpr uint8_t kCmdFirmwareChecksum = 0x78;  // 16-bit word sum of the firmware range
constexpr uint8_t kCmdFixedChecksum = 0x79;     // 16-bit word sum of the Fixed range
constexpr uint32_t kFirmwareSumStart = 0x0000, kFirmwareSumEnd = 0xD7FF;
constexpr uint32_t kFixedSumStart = 0xD800, kFixedSumEnd = 0xD9FF;
constexpr uint32_t kFirmwareVersionAddress = 0xD800;  // the Fixed data's first word

}  // namespace gauge

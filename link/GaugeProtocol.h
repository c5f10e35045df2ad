#pragma once
// Maker words of the normal firmware that the tool sends and the simulated gauge answers.
#include <cstdint>

namespace gauge {

constexpr uint16_t kCalibrationExitWord = 0xC3A5;  // to command 0x00: leave the initial calibration mode
constexpr uint16_t kUnitQueryWord1 = 0x5A3C;       // to ExtraFuncCmd twice, then ...
constexpr uint16_t kUnitQueryWord2 = 0x3CA5;       // ... this once: a word read then answers 1 for 10 mA

// Update: words the normal firmware computes from its flash, read after an update.
constexpr uint8_t kCmdFirmwareVersion = 0x5F;   // word at kFirmwareVersionAddress
constexpr uint8_t kCmdFirmwareChecksum = 0x78;  // 16-bit word sum of the firmware range
constexpr uint8_t kCmdFixedChecksum = 0x79;     // 16-bit word sum of the Fixed range
constexpr uint32_t kFirmwareSumStart = 0x0000, kFirmwareSumEnd = 0xD7FF;
constexpr uint32_t kFixedSumStart = 0xD800, kFixedSumEnd = 0xD9FF;
constexpr uint32_t kFirmwareVersionAddress = 0xD800;  // the Fixed data's first word

}  // namespace gauge

#pragma once
// Maker words of the normal firmware that the tool sends and the simulated gauge answers.
#include <cstdint>

namespace gauge {

constexpr uint16_t kCalibrationExitWord = 0xC3A5;  // to command 0x00: leave the initial calibration mode
constexpr uint16_t kUnitQueryWord1 = 0x5A3C;       // to ExtraFuncCmd twice, then ...
constexpr uint16_t kUnitQueryWord2 = 0x3CA5;       // ... this once: a word read then answers 1 for 10 mA

}  // namespace gauge

// ---- Gauge history readers (RMA, lifetime extension) ----
namespace gauge {

constexpr uint16_t kPfEscapeWord = 0x5AF0;  // to PfCmd: leave permanent failure (clears the failure byte)

}  // namespace gauge

// ---- BMR record erase (one guard word per erase command) ----
namespace gauge {

constexpr uint16_t kBmrEraseWord = 0xE5A0;       // to 0xEB (command set 0): erase both rings
constexpr uint16_t kBmrEraseItem1Word = 0xE5A1;  // to 0xEC (command set 1): erase the Item1 ring
constexpr uint16_t kBmrEraseItem2Word = 0xE5A2;  // to 0xED (command set 1): erase the Item2 ring

}  // namespace gauge

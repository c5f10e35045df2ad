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

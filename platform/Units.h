#pragma once
// The physical conversions of the gauge's numbers, one constant each, for the tool and the simulated gauge
// alike.
#include <cstdint>

namespace units {

// 0 degrees Celsius in the gauge's 0.1 K: the gauge counts from 273.0 K, not 273.15 K.
inline constexpr int kZeroCelsiusDeciKelvin = 2730;
// The same in whole kelvin, for whole degrees entered, and for the texts that show tenths of a degree.
inline constexpr int kZeroCelsiusWholeKelvin = kZeroCelsiusDeciKelvin / 10;
inline constexpr double kZeroCelsiusKelvin = kZeroCelsiusDeciKelvin / 10.0;

// A charge counted in mA x 250 ms: 3600 s / 0.25 s of them make one mAh.
inline constexpr uint32_t kMa250msPerMah = 14400;
// The unit name of such a charge in the memory definition; the editors show it in mAh.
inline constexpr const char* kMa250msUnit = "mA250ms";

}  // namespace units

#pragma once
// The thermistor table from a B-value, a reference point and a temperature range: eight temperatures
// (0.1 K) evenly from Tmin to Tmax and the resistance (10 ohm) of each.
#include <string>

struct EGUI_THERMISTOR {
    int r[8] = {};  // 10 ohm
    int t[8] = {};  // 0.1 K
};

// inputs: B [K], T0 [0.1K], R0 [10ohm], Tmin [0.1K], Tmax [0.1K] as typed. false with the box text in
// message: an empty input ("B-value is empty !" ...), a text that is not a number, T0, Tmin or Tmax not
// above 0 K, or a resistance beyond the integer range.
bool EguiCalcThermistor(const std::string inputs[5], EGUI_THERMISTOR& out, std::string& message);

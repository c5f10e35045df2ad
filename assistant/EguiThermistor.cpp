/*
 * Checks five typed inputs and builds an eight-point thermistor table with the B-parameter
 * equation. Each input is parsed by ReadNumber, and any failure returns a message that names the
 * input. The eight temperatures are spread evenly over Tmin..Tmax. The units 0.1 K and 10 ohm are
 * converted to K and ohm for the equation, and the result goes back to 10 ohm. The result reaches
 * out only when every point fits.
 */
#include "assistant/EguiThermistor.h"

#include <cmath>
#include <cstdlib>
#include <limits>

namespace {

constexpr const char* kNames[5] = {"B-value", "T0", "R0", "Tmin", "Tmax"};

// A decimal floating-point number from at most 9 characters, the whole text.
bool ReadNumber(const std::string& text, double& value) {
    // Only the first 9 characters are parsed, so "1234567890" reads as 123456789.
    const std::string t = text.substr(0, 9);
    if (t.empty()) return false;
    char* end = nullptr;
    value = std::strtod(t.c_str(), &end);
    while (end != nullptr && (*end == ' ' || *end == '\t')) ++end;
    // Trailing blanks are allowed, and a text with no digits is refused. The isfinite check
    // refuses "inf" and "nan", which strtod accepts.
    return end != nullptr && end != t.c_str() && *end == '\0' && std::isfinite(value);
}

}  // namespace

bool EguiCalcThermistor(const std::string inputs[5], EGUI_THERMISTOR& out, std::string& message) {
    double v[5];
    for (int i = 0; i < 5; ++i) {
        if (inputs[i].empty()) {
            message = std::string(kNames[i]) + " is empty !";
            return false;
        }
        if (!ReadNumber(inputs[i], v[i])) {
            message = std::string(kNames[i]) + " is not a number !";
            return false;
        }
    }
    const double b = v[0], t0 = v[1], r0 = v[2], tmin = v[3], tmax = v[4];
    // A temperature of 0 K or below has no resistance.
    for (int i : {1, 3, 4})
        if (v[i] <= 0) {
            message = std::string(kNames[i]) + " must be above 0 [0.1K] !";
            return false;
        }
    if (r0 <= 0) {
        message = "R0 must be above 0 [10ohm] !";
        return false;
    }
    double t[8];
    // For example, Tmin 2731 and Tmax 3431 give a step of 100. t[7] is set to Tmax directly, so
    // summing the steps cannot miss it.
    const double step = (tmax - tmin) / 7;
    t[0] = tmin;
    for (int i = 1; i < 7; ++i) t[i] = t[i - 1] + step;
    t[7] = tmax;
    const double t0k = t0 / 10, r0ohm = r0 * 10;
    EGUI_THERMISTOR result;
    for (int i = 0; i < 8; ++i) {
        const double tk = t[i] / 10;
        // This is R0·exp(B·(1/T − 1/T0)). At tk equal to t0k it gives exactly r0ohm.
        const double r = r0ohm * std::exp(b * (t0k - tk) / (tk * t0k));
        if (!std::isfinite(r) || r >= double(std::numeric_limits<int>::max()) ||
            r <= double(std::numeric_limits<int>::min()) || t[i] >= double(std::numeric_limits<int>::max())) {
            message =
                "The resistance at " + std::to_string(int(t[i])) + " [0.1K] is beyond the table's range !";
            return false;
        }
        // The resistance is truncated to whole ohms, then to 10 ohm units: 12345.6 ohm gives 1234.
        result.r[i] = int(r) / 10;
        result.t[i] = int(t[i]);
    }
    out = result;
    return true;
}

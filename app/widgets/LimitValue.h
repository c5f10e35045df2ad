#pragma once
// What the limited value entry decides, without its widgets, and the strict number reading that typed
// values share.
#include <string>
#include <string_view>

// Passed by value to CLimitDlg. value: in, the initial text; out, the accepted text (buffer of at least
// 10 bytes).
struct ST_LIMIT_PARAM {
    char* value;
    int max;   // inclusive
    int min;   // inclusive
    int unit;  // 1 mV, 2 mA, 3 degC, 4 mV; other values have no unit
};

inline constexpr int kLimitTextMax = 9;  // characters the entry reads
inline constexpr const char* kOutOfRange = "Out of range !!";

// "[mV]", "[mA]", "[degC]", "[mV]", or "[???]".
const char* LimitUnitText(int unit);
// "Input range is\r\n  <min>-<max><unit>".
std::string LimitRangeText(const ST_LIMIT_PARAM& param);
// 1 when text may be accepted: empty, or a complete number (whole for units 1, 2, 4; with an optional
// fraction for unit 3) of at most 9 characters within [min, max]. Text with anything after the number
// ("12abc", "abc") is refused rather than read as its leading digits, because calibration takes the
// reference values from it.
int CheckLimitValue(const ST_LIMIT_PARAM& param, std::string_view text);
// Copies text (at most 9 characters) into param.value and terminates it.
void StoreLimitValue(const ST_LIMIT_PARAM& param, std::string_view text);

// true when the whole text (blanks around it aside) is one decimal number: optional sign, digits, and
// with fractions an optional '.' part (at least one digit in all). No exponents, no "inf"/"nan", nothing
// after it.
bool ReadWholeNumber(std::string_view text, bool fractions, double& value);

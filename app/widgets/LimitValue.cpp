/*
 * Parses and checks the text typed into a limited value field. ReadWholeNumber accepts a trimmed
 * decimal with an optional sign. CheckLimitValue applies the length, unit and min..max rules.
 * LimitRangeText builds the range hint, and StoreLimitValue copies the text into the parameter's
 * buffer.
 */
#include "app/widgets/LimitValue.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

std::string_view Trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

bool ReadWholeNumber(std::string_view text, bool fractions, double& value) {
    text = Trim(text);
    std::string_view body = text;
    // from_chars accepts no leading plus, so the sign is stripped here and applied again after
    // parsing.
    if (!body.empty() && (body.front() == '+' || body.front() == '-')) body.remove_prefix(1);
    size_t digits = 0, dots = 0;
    for (char c : body) {
        if (IsDigit(c)) {
            ++digits;
        } else if (c == '.' && fractions && dots == 0) {
            ++dots;
        } else {
            return false;
        }
    }
    // A lone sign or dot, such as "-" or ".", has no digit and fails.
    if (digits == 0) return false;
    const bool negative = !text.empty() && text.front() == '-';
    auto [end, ec] = std::from_chars(body.data(), body.data() + body.size(), value, std::chars_format::fixed);
    if (ec != std::errc() || end != body.data() + body.size() || !std::isfinite(value)) return false;
    if (negative) value = -value;
    return true;
}

// ---- Limited value entry ----

const char* LimitUnitText(int unit) {
    switch (unit) {
        case 1:
            return "[mV]";
        case 2:
            return "[mA]";
        case 3:
            return "[degC]";
        case 4:
            return "[mV]";
        default:
            return "[???]";
    }
}

std::string LimitRangeText(const ST_LIMIT_PARAM& param) {
    char text[128];
    // With min 0, max 5000 and unit 1, this gives "Input range is\r\n  0-5000[mV]".
    std::snprintf(text, sizeof text, "%s\r\n  %d-%d%s", "Input range is", param.min, param.max,
                  LimitUnitText(param.unit));
    return text;
}

int CheckLimitValue(const ST_LIMIT_PARAM& param, std::string_view text) {
    // An empty field is accepted (1) before any length, unit or range check.
    if (text.empty()) return 1;
    if (text.size() > static_cast<size_t>(kLimitTextMax)) return 0;
    if (param.unit < 1 || param.unit > 4) return 0;
    double value = 0.0;
    // Only unit 3 takes a decimal point: 12.5 passes for [degC] but fails for [mV].
    if (!ReadWholeNumber(text, param.unit == 3, value)) return 0;
    return value >= param.min && value <= param.max ? 1 : 0;
}

void StoreLimitValue(const ST_LIMIT_PARAM& param, std::string_view text) {
    if (!param.value) return;
    // The text is stored untrimmed and cut to kLimitTextMax bytes, so value must hold
    // kLimitTextMax + 1 bytes.
    const size_t n = std::min(text.size(), static_cast<size_t>(kLimitTextMax));
    std::memcpy(param.value, text.data(), n);
    param.value[n] = '\0';
}

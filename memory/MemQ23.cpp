#include "memory/MemQ23.h"

#include <cstring>

#include "memory/MemConvert.h"

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::string_view Trim(std::string_view t) {
    while (!t.empty() && (t.front() == ' ' || t.front() == '\t')) t.remove_prefix(1);
    while (!t.empty() && (t.back() == ' ' || t.back() == '\t')) t.remove_suffix(1);
    return t;
}

// Floor division for a positive divisor.
int64_t FloorDiv(int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

}  // namespace

bool MemIsQ23(const ST_MEM_PARAM_INFO& p) { return p.q23_9 != 0 && p.disp == DISP_U_NUMBER; }

bool MemIsCrate(const ST_MEM_PARAM_INFO& p) { return MemIsQ23(p) && std::strcmp(p.unit, "C-rate") == 0; }

int32_t MemQ23Raw(const uint8_t* bytes, int size) { return int32_t(MemValue(bytes, size)); }

std::string MemCrateText(int32_t raw) {
    // Tenths rounded half up, so 1.96 prints "2.0" rather than a tenths digit of 10.
    const int64_t tenths = FloorDiv(int64_t(raw) * 20 + 512, 1024);
    const int64_t magnitude = tenths < 0 ? -tenths : tenths;
    return MemFormat("%s%lld.%lld", tenths < 0 ? "-" : "", static_cast<long long>(magnitude / 10),
                     static_cast<long long>(magnitude % 10));
}

bool MemQ23FromInteger(int64_t value, int size, int64_t& raw) {
    const int64_t shifted = value * 512;
    const bool fits = shifted >= 0 ? uint64_t(shifted) <= MemMaxOf(size) : size >= 4 && shifted >= INT32_MIN;
    if (!fits || value > (int64_t(1) << 32) || value < -(int64_t(1) << 32)) return false;
    raw = shifted;
    return true;
}

int64_t MemQ23Signed(int64_t value, int size) {
    return size >= 4 && value > INT32_MAX && value <= int64_t(UINT32_MAX) ? int64_t(int32_t(uint32_t(value)))
                                                                          : value;
}

bool MemParseCrate(std::string_view text, int size, int64_t& raw) {
    text = Trim(text);
    bool negative = false;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    int64_t units = 0;
    size_t i = 0;
    for (; i < text.size() && IsDigit(text[i]); ++i) {
        units = units * 10 + (text[i] - '0');
        if (units > (int64_t(1) << 32)) return false;
    }
    const bool unitDigits = i > 0;
    int tenths = 0;
    bool fractionDigits = false;
    if (i < text.size() && text[i] == '.') {
        for (size_t k = ++i; i < text.size() && IsDigit(text[i]); ++i) {
            if (i == k) tenths = text[i] - '0';
            fractionDigits = true;
        }
    }
    if (i != text.size() || (!unitDigits && !fractionDigits)) return false;
    // Units and the first decimal only: tenths of 512 are cut, as the gauge's tables were made.
    const int64_t magnitude = units * 512 + tenths * 512 / 10;
    const int64_t value = negative ? -magnitude : magnitude;
    const bool fits = value >= 0 ? uint64_t(value) <= MemMaxOf(size) : size >= 4 && value >= INT32_MIN;
    if (!fits) return false;
    raw = value;
    return true;
}

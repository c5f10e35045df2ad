#include "memory/MemQ23.h"

#include <cstring>

#include "memory/MemConvert.h"

namespace {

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

#pragma once
// Test support of the easy calibration forms: the calibration world with the Own parameters named as the
// easy forms read them (same layout: result of target t at 2t, its reference at 0x60 + 2t, the unit's own
// parameters), and a small Fixed area with the cell counts and the 1-point bit, on every unit of the board.
#include <cstdio>
#include <string>
#include <vector>

#include "calibration/tests/CalibWorld.h"

namespace calibtest {

// The models of the easy forms differ from the simulated gauge's name: the device check is off.
inline const std::string kEasyIni = [] {
    std::string ini = kIni;
    ini.replace(ini.find("UNCHECK_DEVICE=0"), 16, "UNCHECK_DEVICE=1");
    return ini;
}();

inline constexpr uint32_t kFixedStart = 0xD900;
inline constexpr int kFixedSize = 0x10;

inline std::string EasyRefName(bool fiveCell, int t) {
    char b[80];
    if (fiveCell && t <= 4)
        std::snprintf(b, sizeof b, "Reference value of voltage of LV%d", t + 1);
    else if (fiveCell && t <= 9)
        std::snprintf(b, sizeof b, "Reference value of voltage of HV%d", t - 4);
    else if (fiveCell && (t == 10 || t == 11))
        std::snprintf(b, sizeof b, "Reference value of VIN12 voltage %s", t == 10 ? "low" : "high");
    else if (fiveCell && t == 15)
        std::snprintf(b, sizeof b, "Reference value of current");
    else if (fiveCell && (t == 16 || t == 17))
        std::snprintf(b, sizeof b, "Reference value of thermistor %d", t - 15);
    else if (fiveCell && t == 18)
        std::snprintf(b, sizeof b, "Reference value of LDO");
    else if (fiveCell && (t == 19 || t == 20))
        std::snprintf(b, sizeof b, "Reference of BAT_SP %s", t == 19 ? "low" : "high");
    else if (!fiveCell && (t == 0 || t == 16))
        std::snprintf(b, sizeof b, "Reference value of voltage of %s", t == 0 ? "LV1" : "HV1");
    else if (!fiveCell && t == 39)
        std::snprintf(b, sizeof b, "Reference value of current");
    else if (!fiveCell && t >= 40 && t <= 42)
        std::snprintf(b, sizeof b, "Reference value of thermistor %d", t - 39);
    else
        std::snprintf(b, sizeof b, "Reference value of slot %d", t);
    return b;
}

struct FIXED_DATA {
    int parallel = 2, series = 5;
    bool onePoint = false;
    bool withSeries = true;
};

// Redefines the Own parameters with the easy names, and the Fixed area after them.
inline void DefineEasy(CalibWorld& world, bool fiveCell, const char* device, const FIXED_DATA& fixed = {}) {
    std::snprintf(XmlFile.curInfo.Device, sizeof XmlFile.curInfo.Device, "%s", device);
    int n = 0;
    for (int t = 0; t < sim::CSimCalibration::kTargets; ++t) {
        char b[64];
        std::snprintf(b, sizeof b, "Initial calibration result %d", t);
        Param(n++, b, 2);
    }
    for (int t = 0; t < sim::CSimCalibration::kTargets; ++t) Param(n++, EasyRefName(fiveCell, t), 2);
    DefineUnitParams(n);
    const int own = n;
    Param(n++, "Parallel number of cell", 1);
    Param(n++, fixed.withSeries ? "Series Number Of Cell" : "Cells", 1);
    Param(n, "Calibration config", 2);
    XmlFile.MemParam[n].Extension = 1;
    std::snprintf(XmlFile.MemParam[n++].Bit[2], 256, "Initial Calibration 1 point");
    Param(n++, "Reserved", kFixedSize - 4);
    XmlFile.MemParamNum = n;
    XmlFile.MemArea[AREA_OWN] =
        ST_MEM_AREA_INFO{1, int(kOwnStart), int(kOwnStart) + kOwnSize - 1, kOwnSize, 2, 2, 0, own, 1};
    XmlFile.MemArea[AREA_FIXED] = ST_MEM_AREA_INFO{
        1, int(kFixedStart), int(kFixedStart) + kFixedSize - 1, kFixedSize, 0x36, 0x36, own, n - own, 1};
    std::vector<uint8_t> bytes(kFixedSize, 0);
    bytes[0] = uint8_t(fixed.parallel);
    bytes[1] = uint8_t(fixed.series);
    bytes[2] = fixed.onePoint ? 0x04 : 0x00;
    for (const std::string& port : world.board->Ports()) {
        world.GaugeOn(port)->LoadFlash(kFixedStart, bytes);
        world.GaugeOn(port)->Feature<sim::CSimCalibration>().onePoint = fixed.onePoint;
    }
}

inline void SetOwnWord(std::vector<uint8_t>& own, int offset, int v) {
    own[size_t(offset)] = uint8_t(v);
    own[size_t(offset + 1)] = uint8_t(v >> 8);
}

}  // namespace calibtest

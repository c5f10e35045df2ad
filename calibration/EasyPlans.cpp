// What each execute button of the easy forms stores and runs, with its texts.
#include <cstdio>
#include <string>

#include "calibration/EasyEngine.h"

namespace {

std::string St(const std::string& text) { return "[Status]\n" + text; }

std::string Row(const char* format, int n) {
    char b[96];
    std::snprintf(b, sizeof b, format, n);
    return b;
}

}  // namespace

EASY_PLAN CEasyEngine::PlanOf(int step, long v) const {
    const std::string name = (*steps_)[size_t(step)].name;
    const long s = series_;
    EASY_PLAN p;
    if (!IsFiveCell()) {
        if (name == "VoltL") {
            p.refs = {{CALIB90STD_ALL_L, v}};
            p.codes = {{0x120, St("Voltage(L) failure !.")}};
            if (!modelFlag_) {
                p.refs.push_back({CALIB90STD_PACK_L, v * s});
                p.codes.push_back({0x122, St("PACKVoltage(L) failure !.")});
            }
            p.refs.push_back({CALIB90STD_TOTAL_L, v * s});
            p.codes.push_back({0x124, St("TotalCellVoltage(L) failure !.")});
            p.success = St("Voltage(L), PACKVoltage(L), and TotalCellVoltage(L) success.");
        } else if (name == "VoltH") {
            p.refs = {{CALIB90STD_ALL_H, v}};
            p.codes = {
                {0x121, St(onePoint_ ? "Voltage(H) and 0[A] Current failure !" : "Voltage(H) failure !")}};
            if (!modelFlag_) {
                p.refs.push_back({CALIB90STD_PACK_H, v * s});
                p.codes.push_back({0x123, St("PACKVoltage(H) failure !")});
            }
            p.refs.push_back({CALIB90STD_TOTAL_H, v * s});
            p.codes.push_back({0x125, St("TotalCellVoltage(H) failure !")});
            if (!modelFlag_) p.codes.push_back({0x12B, St("MCU BG failure !")});
            p.codes.push_back({0x12C, St("CREG2 failure !")});
            p.success = St(std::string("Voltage(H), ") + (onePoint_ ? "0[A] Current, " : "") +
                           (modelFlag_ ? "TotalCellVoltage(H), and CREG2 success."
                                       : "PACKVoltage(H), TotalCellVoltage(H), MCU BG, and CREG2 success."));
        } else if (name == "Zero") {
            p.codes = {{0x126, St("Zero failure.")}};
            p.success = St("Zero success.");
        } else if (name == "Dsg") {
            p.refs = {{CALIB90STD_DISCHARGE, v}};
            p.codes = {{0x127, St("Current failure.")}};
            p.success = St("Current success.");
        } else {
            const int t = name.back() - '1';  // Temp1..Temp3
            const std::string word = t == 0 ? "Temperature" : Row("Temperature%d", t + 1);
            p.refs = {{CALIB90STD_TEMP1 + t, v}};
            p.codes = {{0x128 + t, St(word + " failure.")}};
            p.success = St(word + " success.");
        }
        return p;
    }
    const EASY_STEP& st = (*steps_)[size_t(step)];
    const bool high = st.group == EasyGroup::High;
    const bool plainModel = device_ != "GLW7-A" && device_ != "GLW7-C";
    if (st.row == 0 && state_.blockMode) {
        // Block mode: every cell at once, and Vin12 with the series total.
        const bool one = high && onePoint_;
        p.success = St(one ? "Voltage and 0[A] Current success." : "Voltage success.");
        const std::string fail = St(one ? "Voltage and 0[A] Current failure !" : "Voltage failure !");
        if (!plainModel) {
            p.refs = {{high ? CALIB_CELL1_H : CALIB_CELL1_L, v}};
            p.codes = {{high ? 0x105 : 0x100, fail}};
        } else {
            p.refs = {{high ? CALIB_ALL_H : CALIB_ALL_L, v}, {high ? CALIB_VIN12_H : CALIB_VIN12_L, v * s}};
            p.codes = {{high ? 0x10D : 0x10C, fail}, {high ? 0x10B : 0x10A, St("Vin12 failure !")}};
        }
        return p;
    }
    if (st.row == 5) {
        const char* side = high ? "(H)" : "(L)";
        p.refs = {{high ? CALIB_VIN12_H : CALIB_VIN12_L, v}};
        p.codes = {{high ? 0x10B : 0x10A, St(std::string("Vin12 ") + side + " failure !")}};
        p.success = St(std::string("Vin12 ") + side + " success.");
        return p;
    }
    if (st.row >= 0) {
        const int n = st.row + 1;
        const int target = high ? n + 4 : n - 1;
        const std::string cell = Row(high ? "Cell %d(H)" : "Cell %d(L)", n);
        const std::string extra = n == 1 && high && onePoint_ ? " and 0[A] Current" : "";
        p.refs = {{target, v}};
        p.codes = {{0x100 + target, St(cell + extra + (n == 1 ? " failure." : " failure !"))}};
        p.success = St(cell + extra + " success.");
        return p;
    }
    struct OTHER {
        const char* step;
        int target;  // -1: no reference
        const char* word;
        const char* failMark;
    };
    static const OTHER kOther[] = {
        {.step = "Zero", .target = -1, .word = "Zero", .failMark = " failure !"},
        {.step = "Dsg", .target = CALIB_DISCHARGE, .word = "Current", .failMark = " failure."},
        {.step = "Ldo", .target = CALIB_LDO, .word = "LDO", .failMark = " failure."},
        {.step = "BatSpL", .target = CALIB_BAT_SP_L, .word = "BAT SP(Low)", .failMark = " failure."},
        {.step = "BatSpH", .target = CALIB_BAT_SP_H, .word = "BAT SP(High)", .failMark = " failure."},
        {.step = "BatSnL", .target = CALIB_BAT_SN_L, .word = "BAT SN(Low)", .failMark = " failure."},
        {.step = "BatSnH", .target = CALIB_BAT_SN_H, .word = "BAT SN(High)", .failMark = " failure."},
        {.step = "Temp1", .target = CALIB_TEMP, .word = "Temp.", .failMark = " failure."},
        {.step = "Temp2", .target = CALIB_TEMP2, .word = "Temp.2", .failMark = " failure."},
        {.step = "Temp3", .target = CALIB_LDO, .word = "Temp.3", .failMark = " failure."},
    };
    for (const OTHER& o : kOther) {
        if (name != o.step) continue;
        if (o.target >= 0) p.refs = {{o.target, v}};
        p.codes = {{0x100 | (o.target >= 0 ? o.target : CALIB_ZERO), St(std::string(o.word) + o.failMark)}};
        p.success = St(std::string(o.word) + " success.");
    }
    return p;
}

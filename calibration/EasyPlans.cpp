// What each execute button of the easy forms stores and runs, with its texts.
#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "calibration/EasyEngine.h"
#include "link/GaugeProtocol.h"

namespace {

// Every status and box text in the plans goes through this, so each one starts with the "[Status]"
// heading line that the ten-cell table's strings lack.
std::string St(const std::string& text) { return "[Status]\n" + text; }

// Formats one number into a 96-byte buffer; snprintf cuts longer output short. For example,
// Row("Cell %d(H)", 3) gives "Cell 3(H)".
std::string Row(const char* format, int n) {
    char b[96];
    std::snprintf(b, sizeof b, format, n);
    return b;
}

// The ten-cell steps. A reference or code marked allModels = false is left out on the GLX7-U and GLX7-T,
// which have no pack voltage and no MCU BG channel.
struct TEN_REF {
    // Passed to WriteRefData as the reference's target.
    int target;
    // When set, PlanOf writes the typed value times the series count. For example, 3700 with 4
    // cells in series is written as 14800.
    bool timesSeries;
    // When false, the entry is dropped whenever the model flag is set.
    bool allModels;
};
struct TEN_CODE {
    int target;  // executed as kCalibExecute | target
    const char* failure;
    // Used instead of failure only in 1-point mode.
    const char* onePointFailure;  // nullptr: failure
    bool allModels;
};
// One ten-cell execute button. PlanOf finds it by matching step against the button's name.
struct TEN_PLAN {
    const char* step;
    std::vector<TEN_REF> refs;
    // Each code is sent in order. The first one that fails stops the rest, and its failure text
    // becomes the status.
    std::vector<TEN_CODE> codes;
    // By {model flag, 1-point mode}: [0] two-point, [1] 1-point, [2] model two-point, [3] model 1-point;
    // nullptr takes [0].
    std::array<const char*, 4> success;
};

// The table is a function-local static, so it is built once, on the first call, and shared by
// every later call.
const std::vector<TEN_PLAN>& TenCellPlans() {
    static const std::vector<TEN_PLAN> kPlans = {
        {.step = "VoltL",
         .refs = {{.target = CALIB90STD_ALL_L, .timesSeries = false, .allModels = true},
                  {.target = CALIB90STD_PACK_L, .timesSeries = true, .allModels = false},
                  {.target = CALIB90STD_TOTAL_L, .timesSeries = true, .allModels = true}},
         .codes = {{.target = CALIB90STD_ALL_L,
                    .failure = "Voltage(L) failure !.",
                    .onePointFailure = nullptr,
                    .allModels = true},
                   {.target = CALIB90STD_PACK_L,
                    .failure = "PACKVoltage(L) failure !.",
                    .onePointFailure = nullptr,
                    .allModels = false},
                   {.target = CALIB90STD_TOTAL_L,
                    .failure = "TotalCellVoltage(L) failure !.",
                    .onePointFailure = nullptr,
                    .allModels = true}},
         .success = {"Voltage(L), PACKVoltage(L), and TotalCellVoltage(L) success.", nullptr, nullptr,
                     nullptr}},
        {.step = "VoltH",
         .refs = {{.target = CALIB90STD_ALL_H, .timesSeries = false, .allModels = true},
                  {.target = CALIB90STD_PACK_H, .timesSeries = true, .allModels = false},
                  {.target = CALIB90STD_TOTAL_H, .timesSeries = true, .allModels = true}},
         .codes = {{.target = CALIB90STD_ALL_H,
                    .failure = "Voltage(H) failure !",
                    .onePointFailure = "Voltage(H) and 0[A] Current failure !",
                    .allModels = true},
                   {.target = CALIB90STD_PACK_H,
                    .failure = "PACKVoltage(H) failure !",
                    .onePointFailure = nullptr,
                    .allModels = false},
                   {.target = CALIB90STD_TOTAL_H,
                    .failure = "TotalCellVoltage(H) failure !",
                    .onePointFailure = nullptr,
                    .allModels = true},
                   {.target = CALIB90STD_MCU_BG,
                    .failure = "MCU BG failure !",
                    .onePointFailure = nullptr,
                    .allModels = false},
                   {.target = CALIB90STD_CREG2,
                    .failure = "CREG2 failure !",
                    .onePointFailure = nullptr,
                    .allModels = true}},
         .success =
             {"Voltage(H), PACKVoltage(H), TotalCellVoltage(H), MCU BG, and CREG2 success.",
              "Voltage(H), 0[A] Current, PACKVoltage(H), TotalCellVoltage(H), MCU BG, and CREG2 success.",
              "Voltage(H), TotalCellVoltage(H), and CREG2 success.",
              "Voltage(H), 0[A] Current, TotalCellVoltage(H), and CREG2 success."}},
        {.step = "Zero",
         .refs = {},
         .codes = {{.target = CALIB90STD_ZERO,
                    .failure = "Zero failure.",
                    .onePointFailure = nullptr,
                    .allModels = true}},
         .success = {"Zero success.", nullptr, nullptr, nullptr}},
        {.step = "Dsg",
         .refs = {{.target = CALIB90STD_DISCHARGE, .timesSeries = false, .allModels = true}},
         .codes = {{.target = CALIB90STD_DISCHARGE,
                    .failure = "Current failure.",
                    .onePointFailure = nullptr,
                    .allModels = true}},
         .success = {"Current success.", nullptr, nullptr, nullptr}},
        {.step = "Temp1",
         .refs = {{.target = CALIB90STD_TEMP1, .timesSeries = false, .allModels = true}},
         .codes = {{.target = CALIB90STD_TEMP1,
                    .failure = "Temperature failure.",
                    .onePointFailure = nullptr,
                    .allModels = true}},
         .success = {"Temperature success.", nullptr, nullptr, nullptr}},
        {.step = "Temp2",
         .refs = {{.target = CALIB90STD_TEMP1 + 1, .timesSeries = false, .allModels = true}},
         .codes = {{.target = CALIB90STD_TEMP1 + 1,
                    .failure = "Temperature2 failure.",
                    .onePointFailure = nullptr,
                    .allModels = true}},
         .success = {"Temperature2 success.", nullptr, nullptr, nullptr}},
        {.step = "Temp3",
         .refs = {{.target = CALIB90STD_TEMP1 + 2, .timesSeries = false, .allModels = true}},
         .codes = {{.target = CALIB90STD_TEMP1 + 2,
                    .failure = "Temperature3 failure.",
                    .onePointFailure = nullptr,
                    .allModels = true}},
         .success = {"Temperature3 success.", nullptr, nullptr, nullptr}},
    };
    return kPlans;
}

}  // namespace

// Ten-cell steps come from the table. A five-cell step is handled by the first case that fits, in
// this order: block-mode row 0, the Vin12 row 5, a single cell row, or a named step from kOther. A
// step that matches nothing gets an empty plan, so ExecuteWork sends nothing and returns 0 with an
// empty status.
EASY_PLAN CEasyEngine::PlanOf(int step, long v) const {
    const std::string name = (*steps_)[size_t(step)].name;
    const long s = series_;
    EASY_PLAN p;
    if (!IsFiveCell()) {
        // Step names in the table are distinct, so at most one plan fills p.
        for (const TEN_PLAN& plan : TenCellPlans()) {
            if (name != plan.step) continue;
            for (const TEN_REF& r : plan.refs)
                if (r.allModels || !modelFlag_) p.refs.push_back({r.target, r.timesSeries ? v * s : v});
            for (const TEN_CODE& c : plan.codes)
                if (c.allModels || !modelFlag_)
                    p.codes.push_back(
                        {gauge::kCalibExecute | c.target,
                         St(onePoint_ && c.onePointFailure != nullptr ? c.onePointFailure : c.failure)});
            // The model flag adds 2 to the index and 1-point mode adds 1. For example, a model in
            // 1-point mode reads [3]. VoltL has nullptr there, so it falls back to [0].
            const char* success = plan.success[size_t((modelFlag_ ? 2 : 0) + (onePoint_ ? 1 : 0))];
            p.success = St(success != nullptr ? success : plan.success[0]);
        }
        return p;
    }
    const EASY_STEP& st = (*steps_)[size_t(step)];
    const bool high = st.group == EasyGroup::High;
    const bool plainModel = model_ == CalibModel::Other;
    // Only row 0 carries block mode. In individual mode it falls through to the single-cell branch
    // as Cell 1.
    if (st.row == 0 && state_.blockMode) {
        // Block mode: every cell at once, and Vin12 with the series total.
        const bool one = high && onePoint_;
        p.success = St(one ? "Voltage and 0[A] Current success." : "Voltage success.");
        const std::string fail = St(one ? "Voltage and 0[A] Current failure !" : "Voltage failure !");
        // Any model other than CalibModel::Other writes only the Cell 1 reference and sends one
        // code, with no Vin12.
        if (!plainModel) {
            p.refs = {{high ? CALIB_CELL1_H : CALIB_CELL1_L, v}};
            p.codes = {{high ? 0x105 : 0x100, fail}};
        } else {
            // For example, v = 4000 with series 3 writes ALL 4000 and VIN12 12000, then sends the
            // all-cells code before the Vin12 code.
            p.refs = {{high ? CALIB_ALL_H : CALIB_ALL_L, v}, {high ? CALIB_VIN12_H : CALIB_VIN12_L, v * s}};
            p.codes = {{high ? 0x10D : 0x10C, fail}, {high ? 0x10B : 0x10A, St("Vin12 failure !")}};
        }
        return p;
    }
    // Row 5 writes the typed value unchanged. Its range already scales with the series count, so
    // the user types the total.
    if (st.row == 5) {
        const char* side = high ? "(H)" : "(L)";
        p.refs = {{high ? CALIB_VIN12_H : CALIB_VIN12_L, v}};
        p.codes = {{high ? 0x10B : 0x10A, St(std::string("Vin12 ") + side + " failure !")}};
        p.success = St(std::string("Vin12 ") + side + " success.");
        return p;
    }
    // Rows 0 to 4 map to targets n - 1 for low and n + 4 for high. For example, row 2 high gives n
    // = 3, target 7, code 0x107 and the text "Cell 3(H) failure !".
    if (st.row >= 0) {
        const int n = st.row + 1;
        const int target = high ? n + 4 : n - 1;
        const std::string cell = Row(high ? "Cell %d(H)" : "Cell %d(L)", n);
        // The 0[A] current joins only Cell 1's high point in 1-point mode.
        const std::string extra = n == 1 && high && onePoint_ ? " and 0[A] Current" : "";
        p.refs = {{target, v}};
        // Cell 1's failure text ends in " failure." while every other cell's ends in " failure !".
        p.codes = {{0x100 + target, St(cell + extra + (n == 1 ? " failure." : " failure !"))}};
        p.success = St(cell + extra + " success.");
        return p;
    }
    // The remaining five-cell buttons, found by name. Each one writes at most one reference and
    // sends one code.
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
        // Zero has no reference. Its code is built from CALIB_ZERO instead.
        if (o.target >= 0) p.refs = {{o.target, v}};
        p.codes = {{gauge::kCalibExecute | (o.target >= 0 ? o.target : CALIB_ZERO),
                    St(std::string(o.word) + o.failMark)}};
        p.success = St(std::string(o.word) + " success.");
    }
    return p;
}

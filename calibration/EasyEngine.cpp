#include "calibration/EasyEngine.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/TVK_RAZA2App.h"
#include "definitions/ParamLayout.h"
#include "definitions/XmlFile.h"
#include "link/Flash.h"
#include "link/GaugeProtocol.h"
#include "link/PortSession.h"
#include "link/Serial.h"
#include "platform/Clock.h"
#include "platform/Text.h"
#include "platform/Ui.h"

namespace {

constexpr REF_RANGE kCell{.max = 4500, .min = 2000, .unitKind = 1};
constexpr REF_RANGE kDsg{.max = 10000, .min = 1000, .unitKind = 2};
constexpr REF_RANGE kLdo{.max = 200, .min = 50, .unitKind = 2};
constexpr REF_RANGE kBatSn{.max = 4500, .min = 0, .unitKind = 1};
constexpr REF_RANGE kTemp{.max = 40, .min = 0, .unitKind = 3};
constexpr REF_RANGE kNone{.max = 0, .min = 0, .unitKind = 0};

EASY_STEP Volt(const char* name, const char* caption, EasyGroup g, int row, bool series = false) {
    return {.name = name,
            .caption = caption,
            .group = g,
            .row = row,
            .lowPoint = g == EasyGroup::Low,
            .unit = RefUnit::MilliVolt,
            .range = kCell,
            .seriesRange = series,
            .hasReference = true,
            .askReady = false};
}

EASY_STEP Other(const char* name, const char* caption, EasyGroup g, RefUnit unit, REF_RANGE range,
                bool lowPoint = false, bool askReady = false) {
    return {.name = name,
            .caption = caption,
            .group = g,
            .row = -1,
            .lowPoint = lowPoint,
            .unit = unit,
            .range = range,
            .seriesRange = false,
            .hasReference = range.unitKind != 0,
            .askReady = askReady};
}

const std::vector<EASY_STEP> kFiveCell = {
    Volt("Lv1", "Cell 1", EasyGroup::Low, 0),
    Volt("Lv2", "Cell 2", EasyGroup::Low, 1),
    Volt("Lv3", "Cell 3", EasyGroup::Low, 2),
    Volt("Lv4", "Cell 4", EasyGroup::Low, 3),
    Volt("Lv5", "Cell 5", EasyGroup::Low, 4),
    Volt("Vin12L", "Vin12", EasyGroup::Low, 5, true),
    Volt("Hv1", "Cell 1", EasyGroup::High, 0),
    Volt("Hv2", "Cell 2", EasyGroup::High, 1),
    Volt("Hv3", "Cell 3", EasyGroup::High, 2),
    Volt("Hv4", "Cell 4", EasyGroup::High, 3),
    Volt("Hv5", "Cell 5", EasyGroup::High, 4),
    Volt("Vin12H", "Vin12", EasyGroup::High, 5, true),
    Other("Zero", "0A", EasyGroup::Current, RefUnit::MilliAmp, kNone, true),
    Other("Dsg", "Dsg", EasyGroup::Current, RefUnit::MilliAmp, kDsg, false, true),
    Other("Ldo", "LDO", EasyGroup::Current, RefUnit::MilliAmp, kLdo, false, true),
    Other("BatSpL", "Low", EasyGroup::BatSp, RefUnit::MilliVolt, kCell, true),
    Other("BatSpH", "High", EasyGroup::BatSp, RefUnit::MilliVolt, kCell),
    Other("BatSnL", "Low", EasyGroup::BatSn, RefUnit::MilliVolt, kBatSn, true),
    Other("BatSnH", "High", EasyGroup::BatSn, RefUnit::MilliVolt, kBatSn),
    Other("Temp1", "Temp.1", EasyGroup::Temperature, RefUnit::DegC, kTemp),
    Other("Temp2", "Temp.2", EasyGroup::Temperature, RefUnit::DegC, kTemp),
    Other("Temp3", "Temp.3", EasyGroup::Temperature, RefUnit::DegC, kTemp),
};

const std::vector<EASY_STEP> kTenCell = {
    Volt("VoltL", "Volt", EasyGroup::Low, 0),
    Volt("VoltH", "Volt", EasyGroup::High, 0),
    Other("Zero", "0A", EasyGroup::Current, RefUnit::MilliAmp, kNone, true),
    Other("Dsg", "Dsg", EasyGroup::Current, RefUnit::MilliAmp, kDsg, false, true),
    Other("Temp1", "Temp.1", EasyGroup::Temperature, RefUnit::DegC, kTemp),
    Other("Temp2", "Temp.2", EasyGroup::Temperature, RefUnit::DegC, kTemp),
    Other("Temp3", "Temp.3", EasyGroup::Temperature, RefUnit::DegC, kTemp),
};

bool Has(const std::string& s, const char* part) { return s.find(part) != std::string::npos; }

std::string Printf(const char* format, int value) {
    char b[64];
    std::snprintf(b, sizeof b, format, value);
    return b;
}

}  // namespace

std::vector<std::string> easy::RefNames(const std::string& step) {
    if (step.size() == 3 && (step[0] == 'L' || step[0] == 'H') && step[1] == 'v') {
        const char side = char(std::tolower(step[0]));
        return {
            Printf(side == 'l' ? "reference value of voltage of lv%d" : "reference value of voltage of hv%d",
                   step[2] - '0'),
            Printf(side == 'l' ? "reference of lv%d" : "reference of hv%d", step[2] - '0')};
    }
    static const std::pair<const char*, std::vector<std::string>> kNames[] = {
        {"VoltL", {"reference value of voltage of lv1", "reference of lv1"}},
        {"VoltH", {"reference value of voltage of hv1", "reference of hv1"}},
        {"Vin12L", {"reference value of vin12 voltage low", "reference of vin12 low"}},
        {"Vin12H", {"reference value of vin12 voltage high", "reference of vin12 high"}},
        {"Dsg", {"reference value of current", "reference of current"}},
        {"Ldo", {"reference value of ldo", "reference of ldo"}},
        {"Temp1",
         {"reference of thermistor 1", "reference value of thermistor 1", "reference value of 1st thermistor",
          "reference value of temperature", "reference of temperature", "reference of cell thermistor"}},
        {"Temp2",
         {"reference of thermistor 2", "reference value of thermistor 2", "reference value of 2nd thermistor",
          "reference of fet thermistor"}},
        {"Temp3",
         {"reference of thermistor 3", "reference value of thermistor 3", "reference value of 3rd thermistor",
          "reference value of simple thermistor", "reference of simple thermistor"}},
        {"BatSpL", {"reference of bat_sp low"}},
        {"BatSpH", {"reference of bat_sp high"}},
    };
    for (const auto& [name, names] : kNames)
        if (step == name) return names;
    return {};
}

uint32_t easy::LittleEndian(const uint8_t* p, int size) {
    uint32_t v = 0;
    for (int i = 0; i < std::min(size, 4); ++i) v |= uint32_t(p[i]) << (8 * i);
    return v;
}

CEasyEngine::CEasyEngine(EasyFamily family)
    : family_(family),
      steps_(family == EasyFamily::FiveCell ? &kFiveCell : &kTenCell),
      doc_(family == EasyFamily::FiveCell ? CalibDocKind::Calib : CalibDocKind::Calib90Std),
      device_(XmlFile.curInfo.Device) {
    modelFlag_ = !IsFiveCell() && (device_ == "GLX7-U" || device_ == "GLX7-T");
    state_.step.resize(steps_->size());
    for (size_t s = 0; s < steps_->size(); ++s) state_.step[s].caption = (*steps_)[s].caption;
    refOffsets_.assign(steps_->size(), {-1, 0});
}

int CEasyEngine::StepIndex(const std::string& name) const {
    for (size_t s = 0; s < steps_->size(); ++s)
        if (name == (*steps_)[s].name) return int(s);
    return -1;
}

void CEasyEngine::SetStatus(const std::string& text) {
    std::lock_guard lock(statusMutex_);
    status_ = text;
}

std::string CEasyEngine::Status() const {
    if (backupPhase_) return "[Status]\n" + backup_.Status();
    std::lock_guard lock(statusMutex_);
    return status_;
}

void CEasyEngine::Fail(const std::string& status, const std::string& box) {
    SetStatus(status);
    if (!box.empty()) platform::Message(box);
}

void CEasyEngine::OnInitialUpdate() {
    doc_.OnNewDocument();
    if (IsFiveCell()) {
        LayoutFromOwnNames();
        const bool a = device_ == "GLW7-A", c = device_ == "GLW7-C";
        state_.blockChoice = !a && !c;
        state_.groupVisible[int(EasyGroup::BatSp)] = a;
        state_.groupVisible[int(EasyGroup::BatSn)] = false;
        SetBlockMode(true);
    } else {
        state_.blockChoice = false;
        state_.blockMode = false;
        state_.groupVisible[int(EasyGroup::BatSp)] = state_.groupVisible[int(EasyGroup::BatSn)] = false;
    }
    for (EASY_STEP_STATE& s : state_.step) s.enabled = s.refWritable = s.done = false;
    Explain();
    finished = 1;
    SetStatus("[Status]\nOperation wait...");
    OfferKeptFile();
}

// A backup file that no Finish wrote back, found at opening or at Ready: restored or continued with, it is
// this calibration's backup; Ready (with it) and Finish are open.
COwnBackup::KeptFile CEasyEngine::OfferKeptFile() {
    const COwnBackup::KeptFile choice = backup_.OfferKeptFile();
    if (choice == COwnBackup::KeptFile::Keep || choice == COwnBackup::KeptFile::Restore) {
        finished = 0;
        state_.ready = state_.finish = true;
    }
    return choice;
}

// The LDO row and the second and third thermistors are shown when the Own data have their references.
void CEasyEngine::LayoutFromOwnNames() {
    ldoUsed_ = temp2Used_ = temp3Used_ = false;
    bool fet = false, simple = false;
    for (const PARAM_PLACE& p : ParamLayout(XmlFile, AREA_OWN)) {
        const std::string n = platform::LowerText(p.name);
        ldoUsed_ = ldoUsed_ || Has(n, "ldo");
        if (Has(n, "reference") && ((Has(n, "2") && Has(n, "thermistor")) || Has(n, "fet"))) {
            temp2Used_ = true;
            fet = fet || Has(n, "fet");
        }
        if (Has(n, "reference") && Has(n, "thermistor") && (Has(n, "3") || Has(n, "simple"))) {
            temp3Used_ = true;
            simple = simple || Has(n, "simple");
        }
    }
    auto step = [&](const char* name) -> EASY_STEP_STATE& { return state_.step[size_t(StepIndex(name))]; };
    step("Ldo").visible = ldoUsed_;
    step("Temp2").visible = temp2Used_;
    step("Temp3").visible = temp3Used_;
    if (fet) step("Temp2").caption = "FET";
    if (simple) step("Temp3").caption = "Simple";
    step("Temp1").caption = !temp2Used_ ? "Temp." : fet ? "Cell" : "Temp.1";
}

void CEasyEngine::SetBlockMode(bool block) {
    if (!IsFiveCell()) return;
    state_.blockMode = block;
    for (size_t s = 0; s < steps_->size(); ++s) {
        const EASY_STEP& st = (*steps_)[s];
        if (st.row < 0) continue;
        if (st.row > 0) state_.step[s].visible = !block;
        if (st.row == 0) state_.step[s].caption = block ? "Volt" : "Cell 1";
    }
}

void CEasyEngine::Explain() {
    if (!IsFiveCell()) {
        const char* text =
            onePoint_
                ? (modelFlag_ ? "Execute initial calibration of Voltage, TotalCellVoltage, CREG2 and 0[A] "
                                "Current.\nPlease input and apply to the reference voltage, and do not "
                                "discharge."
                              : "Execute initial calibration of Voltage, PACKVoltage, TotalCellVoltage, MCU "
                                "BG, CREG2 and 0[A] Current.\nPlease input and apply to the reference "
                                "voltage, and do not discharge.")
                : (modelFlag_ ? "Execute initial calibration of Voltage, TotalCellVoltage and CREG2.\nPlease "
                                "input and apply to the reference voltage, and do not discharge."
                              : "Execute initial calibration of Voltage, PACKVoltage, TotalCellVoltage, MCU "
                                "BG and CREG2.\nPlease input and apply to the reference voltage, and do not "
                                "discharge.");
        state_.voltageText = text;
    } else {
        state_.voltageText = onePoint_
                                 ? "Execute initial calibration of Voltage and 0[A] Current.\nPlease input "
                                   "and apply to the reference voltage, and do not discharge."
                                 : "Execute initial calibration of Voltage.\nPlease input and apply to the "
                                   "reference voltage, and do not discharge.";
    }
    state_.currentText = onePoint_
                             ? "Execute initial calibration of Current.\nPlease input and pass a reference "
                               "value, and execute."
                             : "Execute initial calibration of Current(0[A] and Discharge).\nPlease input "
                               "and pass a reference value, and execute.";
}

REF_RANGE CEasyEngine::RangeOf(int step) const {
    const EASY_STEP& st = (*steps_)[size_t(step)];
    if (!st.seriesRange) return st.range;
    return {.max = st.range.max * series_, .min = st.range.min * series_, .unitKind = st.range.unitKind};
}

bool CEasyEngine::RefEntryAllowed(int step) const {
    if (busy_ || step < 0 || step >= int(steps_->size())) return false;
    const EASY_STEP& st = (*steps_)[size_t(step)];
    const EASY_STEP_STATE& ss = state_.step[size_t(step)];
    int invalidLimit = 0;
    doc_.GetInvalidLimitFlag(&invalidLimit);
    if (invalidLimit != 0 || !st.hasReference || !ss.refWritable || ss.done || !state_.finish) return false;
    // The five-cell form's low points and BAT SP/SN take no entry in 1-point mode.
    const bool batSide = st.group == EasyGroup::BatSp || st.group == EasyGroup::BatSn;
    return !(IsFiveCell() && onePoint_ && ((st.row >= 0 && st.lowPoint) || batSide));
}

// ---- Steps ----

// The empty-box and refusal texts of one reference.
int CEasyEngine::Prompt(const std::string& status, bool boxWithoutPrefix) {
    Fail(status, boxWithoutPrefix ? status.substr(std::strlen("[Status]\n")) : status);
    return kRefused;
}

bool CEasyEngine::Begin(Op op, int step) {
    if (busy_) return false;
    if (op == Op::Execute) {
        if (step < 0 || step >= int(steps_->size())) return false;
        const EASY_STEP_STATE& ss = state_.step[size_t(step)];
        if (!ss.enabled || ss.done || state_.finish == false) return false;
    }
    if ((op == Op::Finish && !state_.finish) || (op == Op::Restore && !backup_.BackupKept())) return false;
    // While the Own data wait for Finish no logger may cut in; the ten-cell form always refuses.
    if (!RunStopLoggingGuard(!IsFiveCell() || backup_.BackupKept())) return false;
    if (op == Op::Execute) {
        const EASY_STEP& st = (*steps_)[size_t(step)];
        if (st.askReady &&
            platform::Ask("Are you ready to supply the reference value ?") == platform::Answer::No)
            return false;
        pendingValue_ = 0;
        if (st.hasReference) {
            const REF_RANGE range = RangeOf(step);
            // Checked in full before anything is sent, the series totals included.
            REF_VALUE v = ParseReference(state_.step[size_t(step)].ref.substr(0, 9), st.unit, range);
            if (v.error == RefError::None)
                for (const auto& ref : PlanOf(step, v.value).refs)
                    if (ref.second > 0xFFFF) v.error = RefError::OutOfRange;
            if (v.error == RefError::Empty) {
                const bool bare = IsFiveCell() ? st.row >= 0 : st.unit == RefUnit::DegC;
                Prompt("[Status]\nReference value is empty !", bare);
                return false;
            }
            if (v.error != RefError::None) {
                Prompt("[Status]\n" + RefErrorText(v.error, range), true);
                return false;
            }
            pendingValue_ = v.value;
        }
    }
    running_ = op;
    if (op == Op::Ready && !BeginReady()) return false;
    if (op != Op::Execute) backup_.ClearChoice();
    if (op == Op::Ready || op == Op::Restore) {
        SetStatus("[Status]\n");
        for (EASY_STEP_STATE& ss : state_.step) ss.result.clear();
        for (std::string& a : state_.after) a.clear();
    }
    if (op != Op::Execute)
        for (EASY_STEP_STATE& ss : state_.step) ss.enabled = ss.refWritable = false;
    busy_ = true;
    workStatus_.clear();
    return true;
}

// A backup file found at Ready is offered first; a kept backup is used again when the user agrees.
bool CEasyEngine::BeginReady() {
    if (backup_.BackupKept()) {
        if (!backup_.ReuseAgreed() && platform::Ask(kKeptBackupQuestion) == platform::Answer::No)
            backup_.DiscardBackup();
        return true;
    }
    const COwnBackup::KeptFile kept = OfferKeptFile();
    if (kept == COwnBackup::KeptFile::Refused) {
        platform::Message(ReadyExitText(SAMPLE_EXIT_KEPT_FILE));
        return false;
    }
    // Writing the backup back was chosen in place of this Ready.
    if (kept == COwnBackup::KeptFile::Restore) running_ = Op::Restore;
    return true;
}

int CEasyEngine::Work(Op op, int step) {
    if (op == Op::Ready) op = running_;
    switch (op) {
        case Op::Ready:
            return ReadyWork();
        case Op::Execute:
            return ExecuteWork(step);
        case Op::Finish:
            return FinishWork(false);
        case Op::Restore:
            return FinishWork(true);
    }
    return kRefused;
}

void CEasyEngine::End(Op op, int code, int step) {
    busy_ = false;
    if (op == Op::Execute) {
        if (code == kRefused) return;
        EASY_STEP_STATE& ss = state_.step[size_t(step)];
        ss.result = code == 0 ? "OK" : "NG";
        ss.enabled = ss.refWritable = false;
        ss.done = true;
        SetStatus(workStatus_);
        return;
    }
    if (op == Op::Ready) op = running_;
    finished = backup_.BackupKept() ? 0 : 1;
    state_.ready = true;
    state_.finish = backup_.BackupKept();
    if (op == Op::Ready) {
        if (code == kRefused) return;
        if (code == SAMPLE_EXIT_OK) {
            ShowReferences();
            Explain();
            EnableSteps();
            state_.ready = false;
            state_.modeButtons = false;
            SetStatus("[Status]\nInitial calibration ready...");
            return;
        }
        // Ready writes the Own area back with its calibration parameters blank, as Finish writes the merge.
        SetStatus(code == SAMPLE_EXIT_WRITE ? "[Status]\nOperation Failure ! <Write Memory>"
                                            : "[Status]\n" + ReadyExitText(code) + " !");
    } else if (op == Op::Restore && code == SAMPLE_EXIT_OK) {
        state_.modeButtons = true;
        SetStatus(std::string("[Status]\n") + kOwnRestoredText + ".");
        return;
    } else {
        state_.modeButtons = true;
        if (code != SAMPLE_EXIT_PORT && op == Op::Finish)
            for (EASY_STEP_STATE& ss : state_.step)
                if (!ss.done && ss.visible) ss.result = "-";
        if (code == SAMPLE_EXIT_OK) {
            for (EASY_STEP_STATE& ss : state_.step) ss.done = false;
            SetStatus("[Status]\nInitial Calibration was successful !");
            return;
        }
        if (code == SAMPLE_EXIT_STILL_CALIB_MODE)
            SetStatus("[Status]\nInitial Calibration failed !");
        else if (code == SAMPLE_EXIT_RESTART)
            SetStatus("[Status]\nFailed to write ExtraFunction(" + std::to_string(resetFailed_) + ")");
        else
            SetStatus("[Status]\n" + FinishExitText(code) + " !");
    }
    std::string text = Status().substr(std::strlen("[Status]\n"));
    if (!backup_.Report().empty()) text += "\n" + backup_.Report();
    platform::Message(text);
}

int CEasyEngine::Run(Op op, int step) {
    if (!Begin(op, step)) return -1;
    const int code = Work(op, step);
    End(op, code, step);
    return code;
}

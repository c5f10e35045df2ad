/*
 * Drives the easy calibration form for two families: a five-cell list of 22 steps on the
 * CInitCalibDoc document and a ten-cell list of 7 on CInitCalib90StdDoc. Each operation goes
 * through Run. Begin checks the form state, the kept Own backup and the reference text. Work
 * dispatches Ready, Execute, Finish or Restore. End and EndStep then turn the result code into
 * step results, button states, the status line and boxes. state_ holds the captions, visibility
 * and enables of every step. status_ and progress_ sit under statusMutex_, and while backupPhase_
 * is set, Status and Progress derive their texts from the Own backup's own status.
 */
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

// Reference ranges in the typed unit: unitKind 1 is mV, 2 is mA and 3 is degC. kNone's 0 marks a
// step with no reference, since Other sets hasReference from it.
constexpr REF_RANGE kCell{.max = 4500, .min = 2000, .unitKind = 1};
constexpr REF_RANGE kDsg{.max = 10000, .min = 1000, .unitKind = 2};
constexpr REF_RANGE kLdo{.max = 200, .min = 50, .unitKind = 2};
constexpr REF_RANGE kBatSn{.max = 4500, .min = 0, .unitKind = 1};
constexpr REF_RANGE kTemp{.max = 40, .min = 0, .unitKind = 3};
constexpr REF_RANGE kNone{.max = 0, .min = 0, .unitKind = 0};

// A cell or Vin12 voltage step. row is its place in the voltage block, lowPoint follows the Low
// group, and series makes RangeOf multiply kCell by the series count.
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

// Every step outside the voltage rows gets row -1. SetBlockMode therefore leaves it alone, and
// RefEntryAllowed's one-point rule sees it only through its group.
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

// Five-cell steps, in order: five cells and Vin12 at the low and high points (rows 0..5), the
// current steps, BAT SP/SN and three thermistors. StepIndex finds them by name.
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

// Ten-cell steps: one voltage pair on row 0, the current steps and three thermistors, with no LDO,
// BAT SP or BAT SN step.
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

// Formats one int into a 64-byte buffer; snprintf truncates a longer result instead of writing
// past it.
std::string Printf(const char* format, int value) {
    char b[64];
    std::snprintf(b, sizeof b, format, value);
    return b;
}

}  // namespace

// Parameter names under which a step's reference is known. Lv/Hv names are built from their third
// character, so "Hv3" gives "reference value of voltage of hv3" and "reference of hv3". Other
// names come from the table, and a name in neither, such as "Zero" or "BatSnL", gets an empty
// list.
std::vector<std::string> easy::RefNames(const std::string& step) {
    // Only a three-character name of L or H followed by v takes this path; "VoltL" is five long
    // and goes to the table.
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

// Assembles up to four bytes, least significant first; a larger size reads only the first four.
// For example, bytes {0x01, 0x02} with size 2 give 0x0201.
uint32_t easy::LittleEndian(const uint8_t* p, int size) {
    uint32_t v = 0;
    for (int i = 0; i < std::min(size, 4); ++i) v |= uint32_t(p[i]) << (8 * i);
    return v;
}

// The family picks both the step list and the document kind, so the timing and reference slots
// follow it. The device name comes from the loaded definition and sets the model.
CEasyEngine::CEasyEngine(EasyFamily family)
    : family_(family),
      steps_(family == EasyFamily::FiveCell ? &kFiveCell : &kTenCell),
      doc_(family == EasyFamily::FiveCell ? CalibDocKind::Calib : CalibDocKind::Calib90Std),
      device_(XmlFile.curInfo.Device),
      model_(CalibModelOf(device_)) {
    // Only the ten-cell GLX7-U and GLX7-T set modelFlag_, which drops PACKVoltage and MCU BG from
    // Explain's voltage text.
    modelFlag_ = !IsFiveCell() && (device_ == "GLX7-U" || device_ == "GLX7-T");
    state_.step.resize(steps_->size());
    for (size_t s = 0; s < steps_->size(); ++s) state_.step[s].caption = (*steps_)[s].caption;
    // One {-1, 0} pair per step, kept parallel to steps_ like state_.step.
    refOffsets_.assign(steps_->size(), {-1, 0});
}

// Linear search by step name; returns -1 when the current list has no such step.
int CEasyEngine::StepIndex(const std::string& name) const {
    for (size_t s = 0; s < steps_->size(); ++s)
        if (name == (*steps_)[s].name) return int(s);
    return -1;
}

// Maps the backup's status text to the form's words and to the transfer box to show. finishing
// selects Finish or Restore wording over Ready's. A nullptr status means the form has no words of
// its own, which Status reads as keeping the previous text.
easy::PHASE easy::PhaseOf(const std::string& backupStatus, int writePhase, bool finishing) {
    if (backupStatus == "Read Own data...") return {"Reading Own data...", EasyTransfer::Read};
    // The erase status also covers the write-back. The write phase tells writing from verifying,
    // and Idle means the erase itself.
    if (backupStatus == "Erase Own data...") {
        if (writePhase == WRITE_PROGRESS::Writing) return {"Writing back Own data...", EasyTransfer::Write};
        if (writePhase != WRITE_PROGRESS::Idle) return {"Verification Own data...", EasyTransfer::Write};
        // Ready looks the references up between the read and the erase.
        return {finishing ? nullptr : "Searching Ref. value...", EasyTransfer::None};
    }
    // Ready has words only for its read and erase; the escape and operation-mode checks are named
    // during Finish only.
    if (!finishing) return {nullptr, EasyTransfer::None};
    if (backupStatus == "Escape from SMBus boot...")
        return {"Escape from Flash Update Mode...", EasyTransfer::None};
    if (backupStatus == "Check operation mode...") return {"ReadOperation Status...", EasyTransfer::None};
    return {nullptr, EasyTransfer::None};
}

// Any kind other than Write, None included, gets the [Read] prefix.
std::string easy::ProgressText(EasyTransfer kind, const char* what) {
    return std::string(kind == EasyTransfer::Write ? "[Write]" : "[Read]") + what;
}

// Thread exits 1..6 name their cause in order, so 4 gives "<Write Memory>". Zero or any other code
// gives "<Other factor>".
std::string easy::FailCause(int threadExit) {
    static const char* const kCauses[] = {"<Into FlashUpdate mode>", "<Escape FlashUpdate mode>",
                                          "<Erase Memory>",          "<Write Memory>",
                                          "<Read Memory>",           "<Verify>"};
    return threadExit >= 1 && threadExit <= 6 ? kCauses[threadExit - 1] : "<Other factor>";
}

// The status line after a failed Ready, Finish or restore: the form's own words where it has them (the
// ten-cell Ready names the failed operation), the backup's otherwise.
std::string easy::ExitStatus(int code, bool finishing, bool fiveCell) {
    // One row per exit code: five holds the five-cell Ready text and every Finish text, tenReady
    // the ten-cell Ready text, and nullptr means that form has none.
    struct TEXTS {
        int code;
        const char* five;  // and every Finish
        const char* tenReady;
    };
    static const TEXTS kTexts[] = {
        {.code = SAMPLE_EXIT_PORT,
         .five = "Failed to open com port !",
         .tenReady = "Operation Failure ! <Port Open>"},
        {.code = SAMPLE_EXIT_INTO_BOOT,
         .five = "Failed to move Flash Update Mode !",
         .tenReady = "Operation Failure ! <Into FlashUpdate>"},
        {.code = SAMPLE_EXIT_READ, .five = nullptr, .tenReady = "Operation Failure ! <Read Memory>"},
        {.code = SAMPLE_EXIT_ERASE,
         .five = "Failed to erase Own data !",
         .tenReady = "Operation Failure ! <DF Erase Error>"},
        {.code = SAMPLE_EXIT_WRITE, .five = nullptr, .tenReady = "Operation Failure ! <Write Memory>"},
        {.code = SAMPLE_EXIT_ESCAPE,
         .five = "Failed to escape from Flash Update Mode !",
         .tenReady = "Operation Failure ! <Escape FlashUpdate>"},
        {.code = SAMPLE_EXIT_STILL_CALIB_MODE, .five = "Initial Calibration failed !", .tenReady = nullptr},
    };
    for (const TEXTS& t : kTexts) {
        if (t.code != code) continue;
        // The five-cell Ready has no words of its own for a failed Own read or write: the ten-cell's say it.
        const char* text = finishing ? t.five : fiveCell && t.five != nullptr ? t.five : t.tenReady;
        if (text != nullptr) return std::string("[Status]\n") + text;
    }
    // Codes absent from the table, or without a text for this case, use the backup's generic exit
    // texts.
    return "[Status]\n" + (finishing ? FinishExitText(code) : ReadyExitText(code)) + " !";
}

void CEasyEngine::SetStatus(const std::string& text) {
    // Guarded by statusMutex_, like every other read and write of status_ and progress_.
    std::lock_guard lock(statusMutex_);
    status_ = text;
}

// While the Own backup works its steps are told in the form's own words; a text it has none for leaves the
// last one shown. The ten-cell Finish reads the operation status after its reset without a text of its own.
std::string CEasyEngine::Status() const {
    std::lock_guard lock(statusMutex_);
    // resetting_ suspends the derived texts so the last set text stays. The phase is read with
    // finishing whenever the running op is not Ready.
    if (backupPhase_ && !resetting_) {
        const easy::PHASE phase =
            easy::PhaseOf(backup_.Status(), backup_.progress.phase, running_ != Op::Ready);
        // The derived text is stored back into status_, so a later phase with no words keeps
        // showing it.
        if (phase.status != nullptr) status_ = std::string("[Status]\n") + phase.status;
    }
    return status_;
}

EASY_PROGRESS CEasyEngine::Progress() const {
    std::lock_guard lock(statusMutex_);
    // Outside the backup phase, the box is the one SetProgress or EndProgress left.
    if (!backupPhase_) return progress_;
    const EasyTransfer kind =
        easy::PhaseOf(backup_.Status(), backup_.progress.phase, running_ != Op::Ready).transfer;
    // With no transfer under way, the result is an empty, default progress.
    if (kind == EasyTransfer::None) return {};
    return {.kind = kind,
            .open = true,
            .failed = false,
            .pos = 0,
            .text = easy::ProgressText(kind, "Preparation Now !")};
}

// ended: the transfer is over, with threadExit 0 (the box says so and closes) or a failure (the box stays
// with its cause).
void CEasyEngine::SetProgress(EasyTransfer kind, bool ended, int threadExit) {
    std::lock_guard lock(statusMutex_);
    // failed is set only for an ended transfer with a nonzero thread exit. For example,
    // SetProgress(Write, true, 4) gives failed true, pos 0, and "[Write]Failure !!" with Fail
    // Cause <Write Memory>.
    progress_ = {.kind = kind, .open = true, .failed = ended && threadExit != 0, .pos = 0, .text = {}};
    if (!ended) {
        progress_.text = easy::ProgressText(kind, "Preparation Now !");
    } else if (threadExit == 0) {
        progress_.pos = 100;
        progress_.text = easy::ProgressText(kind, "Preparation Compleate !");
    } else {
        progress_.text = easy::ProgressText(kind, "Failure !!\nFail Cause ") + easy::FailCause(threadExit);
    }
}

// The last transfer of Ready, Finish and a restore is the write-back; a failed read or write keeps its box.
void CEasyEngine::EndProgress(Op op, int code) {
    // Execute has no backup transfer, and a refused op never started one, so the box is left as it
    // is.
    if (op == Op::Execute || code == kRefused) return;
    if (code == SAMPLE_EXIT_OK) {
        SetProgress(EasyTransfer::Write, true);
    } else if (code == SAMPLE_EXIT_READ) {
        SetProgress(EasyTransfer::Read, true, THREAD_EXIT_READ);
    } else if (code == SAMPLE_EXIT_WRITE) {
        // A write failure during verification is reported as a verify failure, judged by the
        // backup's write phase at the end.
        const bool verifying = backup_.progress.phase == WRITE_PROGRESS::Verifying;
        SetProgress(EasyTransfer::Write, true, verifying ? THREAD_EXIT_VERIFY : THREAD_EXIT_WRITE);
    } else {
        // Any other code closes the box by clearing progress_.
        std::lock_guard lock(statusMutex_);
        progress_ = {};
    }
}

// An empty box text updates only the status line.
void CEasyEngine::Fail(const std::string& status, const std::string& box) {
    SetStatus(status);
    if (!box.empty()) platform::Message(box);
}

void CEasyEngine::OnInitialUpdate() {
    doc_.OnNewDocument();
    if (IsFiveCell()) {
        LayoutFromOwnNames();
        const bool a = model_ == CalibModel::Glw7A, c = model_ == CalibModel::Glw7C;
        // GLW7-A and GLW7-C calibrate without the block choice. Only GLW7-A shows BAT SP, BAT SN
        // stays hidden for every five-cell model, and block mode starts on.
        state_.blockChoice = !a && !c;
        state_.groupVisible[int(EasyGroup::BatSp)] = a;
        state_.groupVisible[int(EasyGroup::BatSn)] = false;
        SetBlockMode(true);
    } else {
        state_.blockChoice = false;
        state_.blockMode = false;
        state_.groupVisible[int(EasyGroup::BatSp)] = state_.groupVisible[int(EasyGroup::BatSn)] = false;
    }
    // Nothing can be executed or typed until a Ready succeeds.
    for (EASY_STEP_STATE& s : state_.step) s.enabled = s.refWritable = s.done = false;
    Explain();
    finished = 1;
    SetStatus("[Status]\nOperation wait...");
    // Runs last, so a kept backup file found now can reopen Ready and Finish after the resets
    // above.
    OfferKeptFile();
}

// A backup file that no Finish wrote back, found at opening or at Ready: restored or continued with, it is
// this calibration's backup; Ready (with it) and Finish are open.
COwnBackup::KeptFile CEasyEngine::OfferKeptFile() {
    // Keep or Restore makes the found file this calibration's backup: finished drops to 0 and both
    // Ready and Finish open. Any other choice leaves the state alone.
    const COwnBackup::KeptFile choice = backup_.OfferKeptFile();
    if (choice == COwnBackup::KeptFile::Keep || choice == COwnBackup::KeptFile::Restore) {
        finished = 0;
        state_.ready = state_.finish = true;
    }
    return choice;
}

// The LDO row and the second and third thermistors are shown when the Own data have their references.
void CEasyEngine::LayoutFromOwnNames() {
    // Scans every Own-area parameter name in lowercase. "Reference of FET thermistor" sets
    // temp2Used_ and fet, while "Reference value of thermistor 2" sets temp2Used_ only, leaving
    // the caption Temp.2. Any name containing "ldo" shows the LDO row.
    ldoUsed_ = temp2Used_ = temp3Used_ = false;
    bool cell = false, fet = false, simple = false;
    for (const PARAM_PLACE& p : ParamLayout(XmlFile, AREA_OWN)) {
        const std::string n = platform::LowerText(p.name);
        ldoUsed_ = ldoUsed_ || Has(n, "ldo");
        cell = cell || (Has(n, "reference") && Has(n, "cell") && Has(n, "thermistor"));
        if (Has(n, "reference") && ((Has(n, "2") && Has(n, "thermistor")) || Has(n, "fet"))) {
            temp2Used_ = true;
            fet = fet || Has(n, "fet");
        }
        if (Has(n, "reference") && Has(n, "thermistor") && (Has(n, "3") || Has(n, "simple"))) {
            temp3Used_ = true;
            simple = simple || Has(n, "simple");
        }
    }
    // All three names exist in the five-cell list, the only one OnInitialUpdate lays out this way.
    auto step = [&](const char* name) -> EASY_STEP_STATE& { return state_.step[size_t(StepIndex(name))]; };
    step("Ldo").visible = ldoUsed_;
    step("Temp2").visible = temp2Used_;
    step("Temp3").visible = temp3Used_;
    // The captions name the thermistors: the cell's, the FET's, the simple one; a lone thermistor is "Temp.".
    std::string* label = state_.afterLabel;
    auto name = [&](const char* stepName, int row, const char* button, const char* text) {
        step(stepName).caption = button;
        label[row] = text;
    };
    // afterLabel rows 2..4 belong to the three thermistors. The last rule runs after the others,
    // so with no second thermistor Temp1 reads "Temp." even when a cell thermistor was found.
    if (cell) name("Temp1", 2, "Cell", "Cell Temp.");
    if (fet) name("Temp2", 3, "FET", "FET Temp.");
    if (simple) name("Temp3", 4, "Simple", "Simple");
    if (!temp2Used_) name("Temp1", 2, "Temp.", "Temp.");
    state_.afterVisible[3] = temp2Used_;
    state_.afterVisible[4] = temp3Used_;
}

// Block mode hides rows 1..5 (cells 2 to 5 and Vin12) at both points and names row 0 "Volt", so
// one step stands for the block. With it off, every row shows and row 0 is "Cell 1". Steps with
// row -1 are untouched, and the ten-cell form ignores the call.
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

// In one-point mode the voltage text adds the 0[A] current and the current text drops Discharge;
// modelFlag_ picks the shorter ten-cell list.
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
    state_.temperatureText =
        "Execute initial calibration of Temperature.\nPlease input a reference value of temperature, and "
        "execute.";
    state_.batSpText =
        "Execute initial calibration of BAT SP.\nPlease input a reference value of BAT SP, and execute.";
    state_.batSnText =
        "Execute initial calibration of BAT SN.\nPlease input a reference value of BAT SN, and execute.";
    state_.currentText = onePoint_
                             ? "Execute initial calibration of Current.\nPlease input and pass a reference "
                               "value, and execute."
                             : "Execute initial calibration of Current(0[A] and Discharge).\nPlease input "
                               "and pass a reference value, and execute.";
}

// Series steps scale the per-cell range by series_. With series_ 5, for example, Vin12 accepts
// 10000 to 22500 mV.
REF_RANGE CEasyEngine::RangeOf(int step) const {
    const EASY_STEP& st = (*steps_)[size_t(step)];
    if (!st.seriesRange) return st.range;
    return {.max = st.range.max * series_, .min = st.range.min * series_, .unitKind = st.range.unitKind};
}

// Entry needs no op running, a reference step that is writable and not done, Finish open, and an
// invalid-limit flag of 0, read anew on each call.
bool CEasyEngine::RefEntryAllowed(int step) const {
    if (busy_ || step < 0 || step >= int(steps_->size())) return false;
    const EASY_STEP& st = (*steps_)[size_t(step)];
    const EASY_STEP_STATE& ss = state_.step[size_t(step)];
    int invalidLimit = 0;
    doc_.GetInvalidLimitFlag(&invalidLimit);
    if (invalidLimit != 0 || !st.hasReference || !ss.refWritable || ss.done || !state_.finish) return false;
    // The five-cell form's low points and BAT SP/SN take no entry in 1-point mode.
    const bool batSide = st.group == EasyGroup::BatSp || st.group == EasyGroup::BatSn;
    // In the five-cell one-point mode, Lv1..Lv5 and Vin12L are refused, as is every BAT SP/SN step
    // including the high ones.
    return !(IsFiveCell() && onePoint_ && ((st.row >= 0 && st.lowPoint) || batSide));
}

// ---- Steps ----

// The empty-box and refusal texts of one reference.
int CEasyEngine::Prompt(const std::string& status, bool boxWithoutPrefix) {
    // The status keeps its [Status] prefix while the box drops it when asked; every call returns
    // kRefused.
    Fail(status, boxWithoutPrefix ? status.substr(std::strlen("[Status]\n")) : status);
    return kRefused;
}

bool CEasyEngine::Begin(Op op, int step) {
    // A running op blocks every new one.
    if (busy_) return false;
    if (op == Op::Execute) {
        if (step < 0 || step >= int(steps_->size())) return false;
        const EASY_STEP_STATE& ss = state_.step[size_t(step)];
        if (!ss.enabled || ss.done || state_.finish == false) return false;
    }
    // Finish needs the Finish button's state, and Restore needs a kept backup.
    if ((op == Op::Finish && !state_.finish) || (op == Op::Restore && !backup_.BackupKept())) return false;
    // Another copy the user took in the kept backup's place is written back as it is, in place of Finish.
    const COwnBackup::WriteStep write =
        op == Op::Finish || op == Op::Restore ? backup_.BeforeWriteBack() : COwnBackup::WriteStep::Go;
    if (write == COwnBackup::WriteStep::Stop) return false;
    // While the Own data wait for Finish no logger may cut in; the ten-cell form always refuses.
    if (!RunStopLoggingGuard(!IsFiveCell() || backup_.BackupKept())) return false;
    if (op == Op::Execute && !OnTheReadyUnit()) return false;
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
                // An empty text gets the box without prefix for five-cell voltage rows and
                // ten-cell temperatures; other steps show the prefixed text in the box too.
                const bool bare = IsFiveCell() ? st.row >= 0 : st.unit == RefUnit::DegC;
                Prompt("[Status]\nReference value is empty !", bare);
                return false;
            }
            if (v.error != RefError::None) {
                Prompt("[Status]\n" + RefErrorText(v.error, range), true);
                return false;
            }
            // pendingValue_ stays 0 for a step with no reference.
            pendingValue_ = v.value;
        }
    }
    // running_ is set before BeginReady, which may itself turn a Ready into a Restore.
    running_ = write == COwnBackup::WriteStep::Restore ? Op::Restore : op;
    if (op == Op::Ready && !BeginReady()) return false;
    {
        std::lock_guard lock(statusMutex_);
        progress_ = {};
    }
    // The backup progress restarts from 0, and every op but Execute drops the backup's earlier
    // choice.
    backup_.progress.Start(0);
    resetting_ = false;
    if (op != Op::Execute) backup_.ClearChoice();
    if (op == Op::Ready || op == Op::Restore) {
        SetStatus("[Status]\n");
        for (EASY_STEP_STATE& ss : state_.step) ss.result.clear();
        for (std::string& a : state_.after) a.clear();
    }
    if (op != Op::Execute)
        for (EASY_STEP_STATE& ss : state_.step) ss.enabled = ss.refWritable = false;
    busy_ = true;
    // workStatus_ starts empty here; EndStep shows it as the status after an Execute.
    workStatus_.clear();
    return true;
}

// A step is executed only on the unit whose Own data wait for Finish.
bool CEasyEngine::OnTheReadyUnit() {
    // A non-empty text from the backup means this is not the backup's unit; the text is shown and
    // the step refused.
    const std::string refused = backup_.OtherPortText();
    if (refused.empty()) return true;
    platform::Message(refused);
    return false;
}

// While busy this answers true without asking. Otherwise KeepFileOrTell decides, given the text
// that closing loses the backup.
bool CEasyEngine::MayClose() { return busy_ || backup_.KeepFileOrTell(kCloseLosesBackupText); }

// A backup file found at Ready is offered first; a kept backup is used again when the user agrees, and is in
// its file before that question (which may drop it).
bool CEasyEngine::BeginReady() {
    // With a kept backup, KeepFileOrTell must agree first. AskKeptBackup then reuses the backup,
    // switches to a Restore, or refuses.
    if (backup_.BackupKept()) {
        if (!backup_.KeepFileOrTell(ReadyExitText(SAMPLE_EXIT_BACKUP_FILE))) return false;
        // Asked on the backup's own unit, or with every copy that may be the unit's; another one is refused.
        const COwnBackup::KeptUse use = backup_.AskKeptBackup();
        if (use == COwnBackup::KeptUse::Restore) running_ = Op::Restore;
        return use != COwnBackup::KeptUse::Refused;
    }
    // Without one, a leftover backup file is offered. Declined stops silently and Refused stops
    // with a box; any other answer proceeds, and Restore is handled below.
    const COwnBackup::KeptFile kept = OfferKeptFile();
    if (kept == COwnBackup::KeptFile::Declined) return false;
    if (kept == COwnBackup::KeptFile::Refused) {
        platform::Message(ReadyExitText(SAMPLE_EXIT_KEPT_FILE));
        return false;
    }
    // Writing the backup back was chosen in place of this Ready.
    if (kept == COwnBackup::KeptFile::Restore) running_ = Op::Restore;
    return true;
}

int CEasyEngine::Work(Op op, int step) {
    // Dispatch follows Running(op), not op; Finish and Restore share FinishWork, told apart by its
    // flag.
    op = Running(op);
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
    // Any other op value answers kRefused.
    return kRefused;
}

void CEasyEngine::End(Op op, int code, int step) {
    // busy_ is cleared first, then the result is applied, and only after the step's own box does
    // any backup-file note get its box.
    busy_ = false;
    EndStep(op, code, step);
    // What the step could not do with the backup file, in a box of its own.
    if (const std::string note = backup_.TakeFileNote(); !note.empty()) platform::Message(note);
}

void CEasyEngine::EndStep(Op op, int code, int step) {
    // The box is closed by Running(op), so the write-back box belongs to the op that actually ran.
    EndProgress(Running(op), code);
    if (op == Op::Execute) {
        // A refused Execute leaves the step untouched. Otherwise code 0 marks it OK and any other
        // code NG, and the step stays done until a Finish succeeds.
        if (code == kRefused) return;
        EASY_STEP_STATE& ss = state_.step[size_t(step)];
        ss.result = code == 0 ? "OK" : "NG";
        ss.enabled = ss.refWritable = false;
        ss.done = true;
        SetStatus(workStatus_);
        return;
    }
    op = Running(op);
    // For every other op the buttons follow the backup. With a kept backup Finish stays open and
    // finished is 0; without one only Ready is offered.
    finished = backup_.BackupKept() ? 0 : 1;
    state_.ready = true;
    state_.finish = backup_.BackupKept();
    if (op == Op::Ready) {
        // A refused Ready keeps that button state and shows nothing more.
        if (code == kRefused) return;
        // calibrating_ records a successful Ready so that the next Finish can report success; a
        // failed Ready clears it.
        calibrating_ = code == SAMPLE_EXIT_OK;
        if (code == SAMPLE_EXIT_OK) {
            ShowReferences();
            Explain();
            EnableSteps();
            state_.ready = false;
            state_.modeButtons = false;
            SetStatus("[Status]\nInitial calibration ready...");
            return;
        }
        SetStatus(easy::ExitStatus(code, false, IsFiveCell()));
    } else if (op == Op::Restore && code == SAMPLE_EXIT_OK) {
        calibrating_ = false;
        state_.modeButtons = true;
        SetStatus(std::string("[Status]\n") + kOwnRestoredText + ".");
        return;
    } else {
        state_.modeButtons = true;
        // Except after a port or PEC refusal, a Finish marks every visible, unexecuted step "-".
        if (code != SAMPLE_EXIT_PORT && code != kPecRefused && op == Op::Finish)
            for (EASY_STEP_STATE& ss : state_.step)
                if (!ss.done && ss.visible) ss.result = "-";
        if (code == SAMPLE_EXIT_OK) {
            // A successful Finish clears done on every step, so a new Ready starts from fresh
            // steps.
            for (EASY_STEP_STATE& ss : state_.step) ss.done = false;
            // Successful only after this form's Ready: else no calibration of this run is on the gauge.
            const bool calibrated = calibrating_;
            calibrating_ = false;
            SetStatus(std::string("[Status]\n") +
                      (calibrated ? "Initial Calibration was successful !" : kNotCalibratedText));
            if (!calibrated) platform::Message(kNotCalibratedText);
            return;
        }
        // PEC and restart failures have their own texts, the restart one naming resetFailed_. The
        // rest go through ExitStatus with Finish wording, a failed Restore included.
        if (code == kPecRefused)
            SetStatus("[Status]\nFailed to disable PEC !");
        else if (code == SAMPLE_EXIT_RESTART)
            SetStatus("[Status]\nFailed to write ExtraFunction(" + std::to_string(resetFailed_) + ")");
        else
            SetStatus(easy::ExitStatus(code, true, IsFiveCell()));
    }
    // Every failure of Ready, Finish or Restore ends here. The box repeats the status without its
    // prefix, followed by the backup's report when it has one.
    std::string text = Status().substr(std::strlen("[Status]\n"));
    if (!backup_.Report().empty()) text += "\n" + backup_.Report();
    platform::Message(text);
}

// If Begin refuses, Run returns -1 without calling Work or End. Otherwise it returns Work's code
// after End has applied it.
int CEasyEngine::Run(Op op, int step) {
    if (!Begin(op, step)) return -1;
    const int code = Work(op, step);
    End(op, code, step);
    return code;
}

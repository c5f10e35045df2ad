/*
 * Drives the advanced calibration forms without widgets. Two fixed control tables, five-cell and
 * ten-cell, give each button its calibration target, and slot tables tie the gauge's stored
 * reference slots to those controls. A store pass first passes the boot-mode check, then reads the
 * slots until two reads agree, and builds a STORE_PLAN from the typed edit texts. Only after that
 * does it ask, mark skipped edits and send the writes through the CCalibDoc chosen for the family.
 * Controls are addressed by their index in the table, so table order, slot tables and the
 * per-control state vector must stay in step. Begin and End bracket every step with the busy flag.
 */
#include "calibration/AdvancedEngine.h"

#include <algorithm>
#include <cstdio>

#include "app/TVK_RAZA2App.h"
#include "definitions/XmlFile.h"
#include "link/Flash.h"
#include "link/GaugeProtocol.h"
#include "link/PortSession.h"
#include "platform/Clock.h"
#include "platform/Profile.h"
#include "platform/Ui.h"

namespace {

// Value a slot reads back as when the gauge holds no reference for it; any other word counts as
// written.
constexpr long kUnwritten = 0xFFFF;
// Marker text put in an edit whose value was not stored; an edit containing it is never parsed or
// sent again.
constexpr const char* kSkipped = "Skipped";
constexpr const char* kAllWrittenText =
    "Processing is skipped, because the reference value has already been written.\nIf you want to change, "
    "please use the \"Memory Access\" function.";
constexpr const char* kSomeWrittenText =
    "Already some data exist.\nDo you continue to write the reference data ?\n(Exist data is skipped.)";

// Builds one table entry; the defaults describe a volt edit that stays enabled in 1-point mode.
ADV_CONTROL C(const char* name, const char* caption, AdvGroup group, int target, bool edit = true,
              RefUnit unit = RefUnit::Volt, bool lowSide = false) {
    return {.name = name,
            .caption = caption,
            .group = group,
            .target = target,
            .edit = edit,
            .unit = unit,
            .lowSide = lowSide};
}

// Builds count cell controls for one side with consecutive targets from firstTarget. Only the
// first letter of side picks the Low or High names, and count must not exceed the ten names.
// Low-group cells are the ones marked lowSide, so 1-point mode disables them.
std::vector<ADV_CONTROL> Cells(const char* side, AdvGroup group, int count, int firstTarget) {
    static const char* const kCaptions[] = {"Cell 1", "Cell 2", "Cell 3", "Cell 4", "Cell 5",
                                            "Cell 6", "Cell 7", "Cell 8", "Cell 9", "Cell 10"};
    static const char* const kLow[] = {"LowCell_1", "LowCell_2", "LowCell_3", "LowCell_4", "LowCell_5",
                                       "LowCell_6", "LowCell_7", "LowCell_8", "LowCell_9", "LowCell_10"};
    static const char* const kHigh[] = {"HighCell_1", "HighCell_2", "HighCell_3", "HighCell_4",
                                        "HighCell_5", "HighCell_6", "HighCell_7", "HighCell_8",
                                        "HighCell_9", "HighCell_10"};
    std::vector<ADV_CONTROL> v;
    for (int i = 0; i < count; ++i)
        v.push_back(C(side[0] == 'L' ? kLow[i] : kHigh[i], kCaptions[i], group, firstTarget + i, true,
                      RefUnit::Volt, group == AdvGroup::Low));
    return v;
}

// Concatenates the parts in argument order; that order fixes each control's index, which the slot
// tables below rely on.
template <class... Parts>
std::vector<ADV_CONTROL> Join(Parts&&... parts) {
    std::vector<ADV_CONTROL> all;
    (all.insert(all.end(), parts.begin(), parts.end()), ...);
    return all;
}

// Indices: 0-4 low cells, 5 LowCell_All, 6-10 high cells, 11 HighCell_All, 12 ZeroCurrent, 13
// DisCurrent, 14-15 Vin12, 16 Temp, 17-20 the charger controls Ivl, Ivh, Ic0, Icd.
const std::vector<ADV_CONTROL> kFiveCell =
    Join(Cells("Low", AdvGroup::Low, 5, CALIB_CELL1_L),
         std::vector{C("LowCell_All", "All", AdvGroup::Low, CALIB_ALL_L, true, RefUnit::Volt, true)},
         Cells("High", AdvGroup::High, 5, CALIB_CELL1_H),
         std::vector{C("HighCell_All", "All", AdvGroup::High, CALIB_ALL_H)},
         std::vector{C("ZeroCurrent", "0A", AdvGroup::Current, CALIB_ZERO, false),
                     C("DisCurrent", "Discharge", AdvGroup::Current, CALIB_DISCHARGE, true, RefUnit::Amp),
                     C("Vin12Low", "Low", AdvGroup::Vin12, CALIB_VIN12_L),
                     C("Vin12High", "High", AdvGroup::Vin12, CALIB_VIN12_H),
                     C("Temp", "Temperature", AdvGroup::Temperature, CALIB_TEMP, true, RefUnit::DegC),
                     C("Ivl", "Low", AdvGroup::ChargerVolt, CHG_CALIB_VOLT_L, true, RefUnit::Volt, true),
                     C("Ivh", "High", AdvGroup::ChargerVolt, CHG_CALIB_VOLT_H),
                     C("Ic0", "0A", AdvGroup::ChargerCurr, CHG_CALIB_CURR_ZERO, false, RefUnit::Amp, true),
                     C("Icd", "Reference", AdvGroup::ChargerCurr, CHG_CALIB_CURR_REF, true, RefUnit::Amp)});

// Indices: 0-9 low cells, 10 LowCell_All, 11 LowPv, 12 LowTcv, 13-22 high cells, 23 HighCell_All,
// 24 HighPv, 25 HighTcv, 26 ZeroCurrent, 27 DisCurrent, 28-30 the three thermistors, 31 McuBg, 32
// Creg2.
const std::vector<ADV_CONTROL> kTenCell = Join(
    Cells("Low", AdvGroup::Low, 10, CALIB90STD_CELL1_L),
    std::vector{
        C("LowCell_All", "All", AdvGroup::Low, CALIB90STD_ALL_L, true, RefUnit::Volt, true),
        C("LowPv", "Pack Voltage", AdvGroup::Low, CALIB90STD_PACK_L, true, RefUnit::Volt, true),
        C("LowTcv", "Total Cell Voltage", AdvGroup::Low, CALIB90STD_TOTAL_L, true, RefUnit::Volt, true)},
    Cells("High", AdvGroup::High, 10, CALIB90STD_CELL1_H),
    std::vector{C("HighCell_All", "All", AdvGroup::High, CALIB90STD_ALL_H),
                C("HighPv", "Pack Voltage", AdvGroup::High, CALIB90STD_PACK_H),
                C("HighTcv", "Total Cell Voltage", AdvGroup::High, CALIB90STD_TOTAL_H),
                C("ZeroCurrent", "0A", AdvGroup::Current, CALIB90STD_ZERO, false, RefUnit::Amp, true),
                C("DisCurrent", "Discharge", AdvGroup::Current, CALIB90STD_DISCHARGE, true, RefUnit::Amp),
                C("Temp", "1st Th", AdvGroup::Temperature, CALIB90STD_TEMP1, true, RefUnit::DegC),
                C("Temp_2", "2nd Th", AdvGroup::Temperature, CALIB90STD_TEMP1 + 1, true, RefUnit::DegC),
                C("Temp_3", "3rd Th", AdvGroup::Temperature, CALIB90STD_TEMP1 + 2, true, RefUnit::DegC),
                C("McuBg", "MCU BG", AdvGroup::Internal, CALIB90STD_MCU_BG, false),
                C("Creg2", "CREG2", AdvGroup::Internal, CALIB90STD_CREG2, false)});

// Slot lists of ReadRefData (slot <- control).
const std::vector<STORE_SLOT> kFiveCellSlots = {
    {0, 0}, {1, 1}, {2, 2},  {3, 3},   {4, 4},   {5, 6},   {6, 7},
    {7, 8}, {8, 9}, {9, 10}, {10, 14}, {11, 15}, {12, 13}, {13, 16},
};
// ReadRefData_Chg reads targets 32, 33, 36, 37: the input-current reference is slot 3.
const std::vector<STORE_SLOT> kChargerSlots = {{0, 17}, {1, 18}, {3, 20}};
// The first loop maps slots 0-9 to the low cells 0-9 and the second maps slots 10-19 to the high
// cells 13-22. The list then adds the pack and total voltages, discharge and the thermistors, 28
// slots in all.
const std::vector<STORE_SLOT> kTenCellSlots = [] {
    std::vector<STORE_SLOT> v;
    for (int i = 0; i < 10; ++i) v.push_back({i, i});
    for (int i = 0; i < 10; ++i) v.push_back({10 + i, 13 + i});
    for (const STORE_SLOT s :
         {STORE_SLOT{20, 11}, {21, 24}, {22, 12}, {23, 25}, {24, 27}, {25, 28}, {26, 29}, {27, 30}})
        v.push_back(s);
    return v;
}();

// True when device equals any of the names exactly.
bool OneOf(const std::string& device, std::initializer_list<const char*> names) {
    return std::any_of(names.begin(), names.end(), [&](const char* n) { return device == n; });
}

}  // namespace

// The device name is copied once, at construction, from the current definition. The per-control
// state is sized to the chosen table so that state and table share indices.
CAdvancedEngine::CAdvancedEngine(AdvancedFamily family)
    : family_(family),
      controls_(family == AdvancedFamily::FiveCell ? &kFiveCell : &kTenCell),
      slots_(family == AdvancedFamily::FiveCell ? &kFiveCellSlots : &kTenCellSlots),
      doc_(family == AdvancedFamily::FiveCell ? CalibDocKind::Calib : CalibDocKind::Calib90Std),
      device_(XmlFile.curInfo.Device) {
    state_.control.resize(controls_->size());
}

// Linear search by name; returns the first match or -1 when the table has no such control.
int CAdvancedEngine::ControlIndex(const std::string& name) const {
    for (size_t c = 0; c < controls_->size(); ++c)
        if (name == (*controls_)[c].name) return int(c);
    return -1;
}

// The document must be initialised before any send. Ten-cell forms show the 1-point check and
// restore it from the CALIB1P option, where any first character but '0' means checked. Five-cell
// forms show five cells only for GLX7-L. GLX7-V also hides cell 4, so it shows three, and it is
// the only device that keeps the charger controls.
void CAdvancedEngine::OnInitialUpdate() {
    doc_.OnNewDocument();
    auto hide = [&](const char* name) { state_.control[size_t(ControlIndex(name))].visible = false; };
    if (family_ == AdvancedFamily::TenCell) {
        state_.onePointVisible = true;
        const std::string v = platform::GetProfileString(theApp.iniPath, "OPTIONS", "CALIB1P", "0", 8);
        OnClickedCheck1Point(!v.empty() && v[0] != '0');
        return;
    }
    if (device_ != "GLX7-L") {
        hide("LowCell_5");
        hide("HighCell_5");
    }
    state_.chargerVisible = device_ == "GLX7-V";
    if (state_.chargerVisible) {
        hide("LowCell_4");
        hide("HighCell_4");
        state_.vin12Caption = "Charge Voltage";
    } else {
        for (const char* n : {"Ivl", "Ivh", "Ic0", "Icd"}) hide(n);
    }
}

// Enables or disables every lowSide control and leaves visibility alone.
void CAdvancedEngine::OnClickedCheck1Point(bool checked) {
    state_.onePoint = checked;
    for (size_t c = 0; c < controls_->size(); ++c)
        if ((*controls_)[c].lowSide) state_.control[c].enabled = !checked;
}

// ---- Store passes ----

bool CAdvancedEngine::AllCellsQualify(const std::vector<long>& slots, AdvGroup side) const {
    // Offset of the side's first cell slot: low cells start at slot 0, high cells at 5 (five-cell)
    // or 10 (ten-cell), matching the slot tables.
    const int base = side == AdvGroup::Low ? 0 : family_ == AdvancedFamily::FiveCell ? 5 : 10;
    // How many cells the All value covers depends on the device; unknown devices get 0 and never
    // qualify. Example: GLX7-A on the five-cell high side checks slots 5 to 8.
    int count = 0;
    if (family_ == AdvancedFamily::FiveCell)
        count = device_ == "GLX7-L"                                                                      ? 5
                : OneOf(device_, {"GLX7-A", "GLX7-B", "GLX7-C", "GLX7-Q", "GLX7-D", "GLX7-E", "GLX7-R"}) ? 4
                                                                                                         : 0;
    else
        count = device_ == "GLX7-N" ? 10 : device_ == "GLX7-M" ? 8 : 0;
    if (count == 0) return false;
    // Every covered slot must be unwritten; a slot beyond what was read counts as written.
    for (int s = base; s < base + count; ++s)
        if (size_t(s) >= slots.size() || slots[size_t(s)] != kUnwritten) return false;
    return true;
}

// Stores an edit's value unless its slot is written (then "Skipped") or the edit is empty or skipped.
bool CAdvancedEngine::StoreOne(int control, const std::vector<long>& slots, int slot,
                               STORE_PLAN& plan) const {
    // A slot of -1 skips the written check, since the All controls have no slot of their own.
    if (slot >= 0 && (size_t(slot) >= slots.size() || slots[size_t(slot)] != kUnwritten)) {
        plan.skipped.push_back(control);
        return false;
    }
    const std::string& text = state_.control[size_t(control)].text;
    // An empty edit is simply left out, with no mark.
    if (text.empty() || text.find(kSkipped) != std::string::npos) return false;
    const ADV_CONTROL& c = (*controls_)[size_t(control)];
    // Only the first nine characters are parsed, and without a range, so only the word limits
    // apply here.
    const REF_VALUE v = ParseReference(text.substr(0, 9), c.unit);
    if (v.error != RefError::None) {
        // Only the first refused text is kept for the message; later refused edits are still left
        // out of the writes.
        if (plan.refused.empty())
            plan.refused = RefErrorText(v.error, std::nullopt) + "\n<" + c.caption + ": " + text + ">";
        return false;
    }
    plan.writes.push_back({control, v.value});
    return true;
}

void CAdvancedEngine::PlanSide(const std::vector<long>& slots, AdvGroup side, STORE_PLAN& plan) const {
    // A filled All edit replaces the side's single cells. It is stored only when every covered
    // cell slot is still unwritten, and otherwise it is marked skipped. In either case the side's
    // single cell edits are not looked at.
    const int all = ControlIndex(side == AdvGroup::Low ? "LowCell_All" : "HighCell_All");
    const std::string& text = state_.control[size_t(all)].text;
    if (!text.empty() && text.find(kSkipped) == std::string::npos) {
        if (AllCellsQualify(slots, side))
            StoreOne(all, slots, -1, plan);
        else
            plan.skipped.push_back(all);
        return;
    }
    // Without an All value, each cell of this side in the slot list is stored against its own
    // slot. Pack and total voltages are not cells and are left to PlanStorePass.
    for (const STORE_SLOT& s : *slots_) {
        const ADV_CONTROL& c = (*controls_)[size_t(s.control)];
        if (c.group == side && std::string(c.name).find("Cell_") != std::string::npos)
            StoreOne(s.control, slots, s.slot, plan);
    }
}

STORE_PLAN CAdvancedEngine::PlanStorePass(const std::vector<long>& slots, bool charger) const {
    const std::vector<STORE_SLOT>& list = charger ? kChargerSlots : *slots_;
    STORE_PLAN plan;
    // A slot index beyond the read-back vector counts as written, so a short read leans towards
    // skipping.
    const auto written = std::count_if(list.begin(), list.end(), [&](const STORE_SLOT& s) {
        return size_t(s.slot) >= slots.size() || slots[size_t(s.slot)] != kUnwritten;
    });
    // Example: the charger list has three slots. If all three read as written, the pass is
    // AllWritten and all three controls get the Skipped mark, with nothing written.
    if (written == long(list.size())) {
        plan.kind = STORE_PLAN::Kind::AllWritten;
        for (const STORE_SLOT& s : list) plan.skipped.push_back(s.control);
        return plan;
    }
    // Ask when some but not all listed slots are written, Go when none is; the question itself is
    // put later by StorePass.
    plan.kind = written > 0 ? STORE_PLAN::Kind::Ask : STORE_PLAN::Kind::Go;
    // Writes are planned in this order: low side, high side, then the other controls in slot-list
    // order.
    if (!charger) {
        PlanSide(slots, AdvGroup::Low, plan);
        PlanSide(slots, AdvGroup::High, plan);
    }
    for (const STORE_SLOT& s : list) {
        const ADV_CONTROL& c = (*controls_)[size_t(s.control)];
        const bool sideCell = (c.group == AdvGroup::Low || c.group == AdvGroup::High) &&
                              std::string(c.name).find("Cell_") != std::string::npos;
        // Side cells were already handled by PlanSide, so they are left out here to avoid planning
        // them twice; in the charger pass every listed control goes through StoreOne.
        if (charger || !sideCell) StoreOne(s.control, slots, s.slot, plan);
    }
    return plan;
}

// Only boot mode with status 0 asks; No goes on with the gauge in boot mode.
bool CAdvancedEngine::BootModeCheck() {
    // True only when the prologue yields a value; false ends the pass before anything is read.
    return Flash
        .NormalFirmwarePrologue(
            {.waitAfterEscape = true, .stopLoggingGuard = false, .inBoot = InBoot::AskWhenReady})
        .has_value();
}

// A reply byte hit on the wire would make an unwritten slot look written (or the reverse): the slots are
// taken only when two reads agree.
bool CAdvancedEngine::ReadSlots(bool charger, std::vector<long>& slots) {
    // The charger pass always reads four targets; the main pass reads as many as the document
    // kind's slot list holds.
    const size_t count = charger ? 4 : size_t(CCalibDoc::RefSlotCount(doc_.Kind()));
    // At most two attempts, that is up to four reads, before giving up.
    for (int attempt = 0; attempt < 2; ++attempt) {
        std::vector<long> first(count, kUnwritten), second(count, kUnwritten);
        auto read = [&](std::vector<long>& v) {
            return charger ? doc_.ReadRefData_Chg(v.data()) : doc_.ReadRefData(v.data());
        };
        if (!read(first) || !read(second)) return false;  // the document said why
        if (first == second) {
            slots = std::move(first);
            return true;
        }
    }
    platform::Message("The stored reference values read back differently twice.\nPlease try again.");
    return false;
}

// Returns 0 when the pass completed, found everything written or the user declined. It returns 1
// when it stopped before sending, and 2 when some writes failed.
int CAdvancedEngine::StorePass(bool charger) {
    if (!BootModeCheck()) return 1;
    std::vector<long> slots;
    if (!ReadSlots(charger, slots)) return 1;
    const STORE_PLAN plan = PlanStorePass(slots, charger);
    if (plan.kind == STORE_PLAN::Kind::AllWritten) {
        platform::Message(kAllWrittenText);
        for (int c : plan.skipped) state_.control[size_t(c)].text = kSkipped;
        return 0;
    }
    // A text that is no value stops the pass before anything is sent.
    if (!plan.refused.empty()) {
        platform::Message(plan.refused);
        return 1;
    }
    // Declining leaves the edits unmarked and sends nothing.
    if (plan.kind == STORE_PLAN::Kind::Ask && platform::Ask(kSomeWrittenText) == platform::Answer::No)
        return 0;
    // Skipped marks are set only once the pass is going ahead.
    for (int c : plan.skipped) state_.control[size_t(c)].text = kSkipped;
    int errors = 0;
    // A failed write does not stop the pass; each failure marks its own edit NG and is counted.
    for (const auto& [control, value] : plan.writes) {
        if (doc_.WriteRefData((*controls_)[size_t(control)].target, value)) continue;
        state_.control[size_t(control)].text = "NG";
        ++errors;
    }
    if (errors == 0) {
        platform::Message("Completed");
        return 0;
    }
    char text[96];
    std::snprintf(text, sizeof text,
                  "Failed to write %d reference value(s) !\nThe edits that show \"NG\" were not written.",
                  errors);
    platform::Message(text);
    return 2;
}

// ---- Steps ----

bool CAdvancedEngine::Begin(Op op, int control) {
    // The busy flag refuses a second step while one runs, from Begin until End.
    if (busy_) return false;
    if (op == Op::Target) {
        // A target button counts only when it exists and is shown and enabled; a charger store
        // needs the charger controls shown.
        if (control < 0 || control >= int(controls_->size())) return false;
        const ADV_CONTROL_STATE& c = state_.control[size_t(control)];
        if (!c.visible || !c.enabled) return false;
    }
    if (op == Op::StoreCharger && !state_.chargerVisible) return false;
    busy_ = true;
    return true;
}

int CAdvancedEngine::Work(Op op, int control) {
    switch (op) {
        case Op::Target:
            // The execute flag is combined with the control's target; SendCalibCommand returns 1
            // when the gauge reports done, which maps to code 0.
            return doc_.SendCalibCommand(gauge::kCalibExecute | (*controls_)[size_t(control)].target) ? 0 : 1;
        case Op::Store:
            return StorePass(false);
        case Op::StoreCharger:
            return StorePass(true);
    }
    return 1;
}

// Clears busy whatever the outcome, so End must follow every Begin that returned true.
void CAdvancedEngine::End(Op, int) { busy_ = false; }

// Runs all three stages on the calling thread; -1 means Begin refused and nothing was sent.
int CAdvancedEngine::Run(Op op, int control) {
    if (!Begin(op, control)) return -1;
    const int code = Work(op, control);
    End(op, code);
    return code;
}

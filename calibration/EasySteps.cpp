// The steps of the easy calibration forms: Ready (Fixed scan, Own backup with the calibration parameters
// blanked), the execute buttons, Finish (merge and write back, restart, the values after calibration).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/TVK_RAZA2App.h"
#include "calibration/EasyEngine.h"
#include "definitions/ParamLayout.h"
#include "definitions/ValueText.h"
#include "definitions/XmlFile.h"
#include "link/Flash.h"
#include "link/GaugeProtocol.h"
#include "link/PortSession.h"
#include "link/Serial.h"
#include "platform/Clock.h"
#include "platform/Text.h"
#include "platform/Ui.h"

namespace {

// The heading that Bare strips and that most status texts begin with.
constexpr const char* kPrefix = "[Status]\n";

// rfind at position 0 tests only whether the text starts with the prefix. Text without the prefix
// comes back unchanged.
std::string Bare(const std::string& text) {
    return text.rfind(kPrefix, 0) == 0 ? text.substr(std::strlen(kPrefix)) : text;
}

}  // namespace

// ---- Ready ----

bool CEasyEngine::ScanFixed(bool* allFound) {
    // Reset first, so a scan that fails or misses a parameter leaves 1 parallel, 1 series and
    // two-point mode.
    parallel_ = series_ = 1;
    onePoint_ = false;
    const ST_MEM_AREA_INFO& fixed = XmlFile.MemArea[AREA_FIXED];
    // The buffer starts as 0xFF, and a negative area size becomes an empty buffer.
    std::vector<uint8_t> data(size_t(std::max(fixed.size, 0)), 0xFF);
    {
        // The port session ends with this block, before parsing. When it reports Busy, the scan
        // returns false without a box.
        CPortSession session;
        if (session.Busy()) return false;
        if (!session) {
            Fail("[Status]\nFailed to open com port !",
                 IsFiveCell() ? "Failed to open com port !" : "Fail to open COM Port.");
            return false;
        }
        // A 0 from PecControl counts as failure, as it does in FinishWork.
        if (Serial.PecControl(0) == 0) {
            Fail("[Status]\nFailed to disable PEC !", "Failed to disable PEC !");
            return false;
        }
        // Read while the gauge still runs its normal firmware: they go into the backup file.
        backup_.Identify();
        if (Flash.SetFlashUpdateMode() != INTO_FU_OK) {
            Fail("[Status]\nFailed to move Flash Update Mode !", "Failed to move Flash Update Mode !");
            return false;
        }
        SetStatus("[Status]\nReading Fixed data...");
        SetProgress(EasyTransfer::Read, false);
        // On a failed read, flash update mode is left before returning. No Fail call follows,
        // because the progress box already gives the cause through THREAD_EXIT_READ.
        if (!Flash.ReadArea({.start = fixed.start, .buffer = data.data(), .size = int(data.size())})) {
            Flash.EscapeFlashUpdateMode();
            SetProgress(EasyTransfer::Read, true, THREAD_EXIT_READ);  // the box tells the cause
            return false;
        }
        SetProgress(EasyTransfer::Read, true);
    }
    // Each value is taken from its first matching parameter. The scan stops once all three are
    // found.
    bool parallel = false, series = false, mode = false;
    for (const PARAM_PLACE& place : ParamLayout(XmlFile, AREA_FIXED)) {
        if (parallel && series && mode) break;
        const ST_MEM_XML_TBL& p = *place.param;
        const uint32_t value = easy::LittleEndian(data.data() + place.offset, place.size);
        if (!parallel && place.key == "parallelnumberofcell") {
            parallel_ = int(value);
            parallel = true;
        } else if (!series && place.key == "seriesnumberofcell") {
            series_ = int(value);
            series = true;
        } else if (!mode && p.Extension == 1) {
            for (int b = 0; b < 16 && b < 8 * place.size; ++b)
                if (NormalisedName(p.Bit[b]).find("initialcalibration") != std::string::npos) {
                    onePoint_ = ((value >> b) & 1) != 0;
                    mode = true;
                    break;
                }
        }
    }
    *allFound = parallel && series && mode;
    char info[160];
    std::snprintf(info, sizeof info,
                  "Parallel Num\t: %d cell\nSeries Num\t: %d cell\nCalib mode\t: %d point calibration mode",
                  parallel_, series_, onePoint_ ? 1 : 2);
    state_.info = info;
    return true;
}

// Whether a five-cell step must have its reference in the Own layout; ten-cell steps never require
// one. Take series 3: rows 0, 1 and 2 are required. Row 5 is required only for CalibModel::Other,
// and the BAT SP steps only for Glw7A.
bool CEasyEngine::Required(int step) const {
    if (!IsFiveCell()) return false;
    const EASY_STEP& st = (*steps_)[size_t(step)];
    const std::string name = st.name;
    const bool plainModel = model_ == CalibModel::Other;
    if (st.row >= 0 && st.row < 5) return st.row < series_;
    if (st.row == 5) return plainModel;
    if (name == "Temp2") return temp2Used_;
    if (name == "Temp3") return temp3Used_;
    if (name == "Ldo") return ldoUsed_;
    if (name == "BatSpL" || name == "BatSpH") return model_ == CalibModel::Glw7A;
    return name == "Dsg" || name == "Temp1";
}

// Where each reference box's value lies in the Own data; checked before anything is erased.
bool CEasyEngine::FindReferences() {
    // An offset of -1 marks a step whose reference was not found. ShowReferences leaves such a box
    // empty.
    refOffsets_.assign(steps_->size(), {-1, 0});
    const PARAM_LAYOUT own = ParamLayout(XmlFile, AREA_OWN);
    for (size_t s = 0; s < steps_->size(); ++s) {
        const std::vector<std::string> names = easy::RefNames((*steps_)[s].name);
        for (const PARAM_PLACE& p : own)
            if (std::find(names.begin(), names.end(), platform::LowerText(p.name)) != names.end()) {
                refOffsets_[s] = {p.offset, p.size};
                break;
            }
        // Only a required step that is missing stops Ready. This happens before the backup runs,
        // so nothing has been erased yet.
        if (refOffsets_[s].first < 0 && Required(int(s))) {
            Fail("[Status]\nNaming error of parameters of Configuration file !",
                 "Naming error of paramters of Configuration file !");
            return false;
        }
    }
    return true;
}

std::vector<COwnBackup::RANGE> CEasyEngine::CalibrationParams() const {
    return COwnBackup::CalibrationRanges();
}

// Runs in order: scan Fixed, check the reference names, then let COwnBackup back up the Own area
// and blank its calibration parameters.
int CEasyEngine::ReadyWork() {
    bool all = false;
    if (!ScanFixed(&all)) return kRefused;
    // Ten-cell needs all three Fixed values. Five-cell goes on with whatever defaults were not
    // found.
    if (!IsFiveCell() && !all) {
        Fail("[Status]\nFailed to detect some parameter ! <Series/Parallel/Calib>",
             "The number of series/parallel/calibration mode was not detected!\nPlease confirm the "
             "configuration "
             "file.");
    } else if (FindReferences()) {
        backup_.SetCalibrationParams(CalibrationParams());
        // While this is set, the shown status comes from COwnBackup.
        backupPhase_ = true;
        const int code = backup_.Ready_Process();
        backupPhase_ = false;
        return code;
    }
    // Nothing was read or erased: leave the boot firmware as it was entered.
    CPortSession session;
    if (session) Flash.EscapeFlashUpdateMode();
    return kRefused;
}

// The references the backup holds (unwritten ones and rows the gauge does not have stay empty or "-").
void CEasyEngine::ShowReferences() {
    const std::vector<uint8_t>& backup = backup_.Backup();
    for (size_t s = 0; s < steps_->size(); ++s) {
        const EASY_STEP& st = (*steps_)[s];
        EASY_STEP_STATE& ss = state_.step[s];
        if (!st.hasReference) continue;
        // A low point in 1-point mode, or a row beyond the series count, shows "-" instead of a
        // value.
        const bool lowHidden = IsFiveCell() && st.lowPoint && st.row >= 0 && onePoint_;
        const bool rowAbsent = IsFiveCell() && st.row >= 0 && st.row < 5 && st.row >= series_;
        if (lowHidden || rowAbsent) {
            ss.ref = "-";
            continue;
        }
        const auto [offset, size] = refOffsets_[s];
        ss.ref.clear();
        // A missing offset, or a place outside the backup, leaves the box empty.
        if (offset < 0 || size < 1 || offset + size > int(backup.size())) continue;
        const uint8_t* p = backup.data() + offset;
        // An all-0xFF value counts as never written and stays empty.
        if (std::all_of(p, p + size, [](uint8_t b) { return b == 0xFF; })) continue;  // never written
        const uint32_t v = easy::LittleEndian(p, size);
        ss.ref = st.unit == RefUnit::DegC ? ValueTenthsText(v) : std::to_string(v);
    }
}

void CEasyEngine::EnableSteps() {
    for (size_t s = 0; s < steps_->size(); ++s) {
        const EASY_STEP& st = (*steps_)[s];
        // Five-cell rows 0 to 4 exist only below the series count. Row 5 and the non-voltage steps
        // always exist. For example, with series 3, rows 3 and 4 are disabled.
        const bool rowPresent = !IsFiveCell() || st.row < 0 || st.row == 5 || st.row < series_;
        EASY_STEP_STATE& ss = state_.step[s];
        // Low-point steps stay disabled in 1-point mode. Each Ready clears done and the result
        // marks.
        ss.enabled = rowPresent && (!st.lowPoint || !onePoint_);
        ss.refWritable = ss.enabled && st.hasReference;
        ss.done = false;
        ss.result.clear();
    }
}

// ---- Execute ----

bool CEasyEngine::Prologue() {
    // Returns to the normal firmware. On failure, the tell callback catches the box text and shows
    // it through Fail. If no text came, it returns false without a box.
    const bool five = IsFiveCell();
    std::string text;
    const bool normal =
        Flash
            .NormalFirmwarePrologue(
                {.escapeFailure = five ? "[Status]\nFail to escape from FlashUpdate mode."
                                       : "Fail to escape from FlashUpdate mode.",
                 .waitAfterEscape = true,
                 .stopLoggingGuard = false,
                 .inBoot = InBoot::Leave,
                 .portFailure =
                     five ? "[Status]\nFailed to open Com Port" : "[Status]\nFailed to open com port !",
                 .modeFailure =
                     five ? "[Status]\nPreparation failure !\n[Escape command from FlashUpdate mode]"
                          : "Preparation failure !\n[Escape command from FlashUpdate mode]",
                 .tell = [&](const PROLOGUE_BOX& box) { text = box.text; }})
            .has_value();
    if (normal || text.empty()) return normal;
    Fail(text, text);
    return false;
}

int CEasyEngine::ExecuteWork(int step) {
    if (!Prologue()) return kRefused;
    // pendingValue_ holds the reference parsed for this step before Work runs.
    const EASY_PLAN plan = PlanOf(step, pendingValue_);
    const EASY_STEP& st = (*steps_)[size_t(step)];
    for (const auto& [target, value] : plan.refs) {
        // The first reference that fails to write stops the step before any code is sent.
        if (doc_.WriteRefData(target, value)) continue;
        const bool voltage = IsFiveCell() && st.row >= 0;
        const std::string text = voltage ? "[Status]\nFailed to write reference value !"
                                         : "[Status]\nFailed to write the reference value !";
        // Ten-cell temperature steps show the box text without the heading.
        Fail(text, st.unit == RefUnit::DegC && !IsFiveCell() ? Bare(text) : text);
        return kRefused;
    }
    for (const auto& [code, failure] : plan.codes) {
        if (doc_.SendCalibCommand(code)) continue;
        // A failed code returns 1 rather than kRefused, so the failure text reaches the status
        // through workStatus_.
        workStatus_ = failure;
        return 1;
    }
    workStatus_ = plan.success;
    return 0;
}

// ---- Finish ----

bool CEasyEngine::SendResetWords() {
    resetting_ = true;
    SetStatus("[Status]\nExecuting Software reset...");
    for (int i = 0; i < 3; ++i) {
        // The three reset words go out in order. On failure, resetFailed_ records which one
        // failed, counting from 1.
        long word = gauge::kCalibResetWords[i], status = 0;
        if (!Serial.WriteCom(WRITE_WORD, theApp.smbusAddress, Serial.ExtraFuncCmd, &word, 0, &status)) {
            resetFailed_ = i + 1;
            return false;
        }
    }
    // Waits 500 ms after the last word before the caller goes on.
    platform::Sleep(500);
    return true;
}

int CEasyEngine::FinishWork(bool restore) {
    resetFailed_ = 0;
    // Only ten-cell gives COwnBackup a restart hook, and that hook sends the reset words.
    if (IsFiveCell())
        backup_.restart = nullptr;
    else
        backup_.restart = [this] { return SendResetWords(); };
    {
        CPortSession session;
        // If PEC cannot be switched off, nothing is merged or written. If the port fails to open,
        // the backup runs with PEC unchanged.
        if (session && Serial.PecControl(0) == 0) return kPecRefused;
    }
    backupPhase_ = true;
    const int code = restore ? backup_.Restore_Process() : backup_.Finish_Process();
    backupPhase_ = false;
    // The readings after calibration are taken only when the merge or restore succeeded.
    if (code == SAMPLE_EXIT_OK) ReadAfterValues();
    return code;
}

// The gauge's own readings after the calibration; a failed read leaves its box empty.
void CEasyEngine::ReadAfterValues() {
    CPortSession session;
    if (!session) return;
    const long a = theApp.smbusAddress;
    auto temp = [&](int command) {
        const std::optional<uint16_t> w = session.ReadWord(a, command);
        return w ? ValueTenthsText(*w) + "[deg C]" : std::string();
    };
    // Read as mV and mA. The current is taken as signed, so 0xFFF6 shows as -10[mA].
    const std::optional<uint16_t> volt = session.ReadWord(a, 0x09), curr = session.ReadWord(a, 0x0A);
    state_.after[0] = volt ? std::to_string(*volt) + "[mV]" : "";
    state_.after[1] = curr ? std::to_string(int16_t(*curr)) + "[mA]" : "";
    state_.after[2] = temp(0x08);
    const int dest = XmlFile.curDest;
    if (!IsFiveCell()) {
        state_.after[3] = temp(0x44);
        state_.after[4] = temp(0x45);
        return;
    }
    // The five-cell temperature commands depend on XmlFile.curDest, and each is read only when
    // that temperature is used. Otherwise its box keeps its earlier text.
    if (temp2Used_) state_.after[3] = temp(dest == 1 ? 0x3B : dest == 8 ? 0x30 : 0x44);
    if (temp3Used_) state_.after[4] = temp(dest == 1 ? 0x2E : dest == 2 ? 0x2C : 0x08);
}

/*
 * Drives the calibration form without its widgets. It picks the device's model row, lays out and
 * enables the boxes and buttons, maps buttons to calibration targets and targets back to their
 * boxes and buttons, runs one calibration with its reference value, and reads the series count and
 * modes from the gauge. The constructor fixes model_ from the current definition's device.
 * OnInitialUpdate then reads the CALIB_ALL option, lays out and disables the controls, reads the
 * gauge, and finally offers a kept backup. TargetsOf, BoxOfTarget and ButtonOfTarget all depend on
 * calibAll_ and model_, so a target's button and the box it reads stay in step. Status text is
 * guarded by a mutex.
 */
#include "calibration/Sample2Engine.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>

#include "app/TVK_RAZA2App.h"
#include "definitions/XmlFile.h"
#include "link/GaugeProtocol.h"
#include "link/PortSession.h"
#include "platform/Clock.h"
#include "platform/Profile.h"
#include "platform/Ui.h"

namespace {

// Entries of the AD table (Sample2Steps.cpp) that some models skip.
constexpr int kAdMcuBg = 12, kAdCreg2 = 13, kAdPack = 11;

// Rows are searched in order, and the last row, with no devices, matches any device not listed.
// lowChain and highChain are the targets a total button runs, in order; adSkipped lists AD table
// entries not read for that model.
const SAMPLE2_MODEL kModels[] = {
    {.devices = {"GLX7-A", "GLX7-C", "GLX7-P"},
     .cells = 4,
     .captionWord = "PackVoltage",
     .referenceWord = "pack",
     .lowChain = {10},
     .highChain = {11},
     .adSkipped = {4, 5, 6, 7, 8, 9, kAdMcuBg, kAdCreg2},
     .totalButtonForPack = true},
    {.devices = {"GLX7-D", "GLX7-E", "GLX7-R"},
     .cells = 4,
     .captionWord = "VIN12",
     .referenceWord = "vin12",
     .lowChain = {44, 10},
     .highChain = {45, 43, 11},
     .adSkipped = {4, 5, 6, 7, 8, 9, kAdMcuBg, kAdCreg2},
     .totalButtonForPack = true},
    {.devices = {"GLX7-L", "GLX7-F", "GLX7-K"},
     .cells = 5,
     .captionWord = "PackVoltage",
     .referenceWord = "pack",
     .lowChain = {10},
     .highChain = {11},
     .adSkipped = {5, 6, 7, 8, 9, kAdMcuBg, kAdCreg2},
     .totalButtonForPack = true},
    {.devices = {"GLX7-S", "GLX7-T"},
     .cells = 7,
     .captionWord = "TotalCellVoltage",
     .referenceWord = "totalcellvoltage",
     .lowChain = {44},
     .highChain = {45, 43},
     .adSkipped = {7, 8, 9, kAdPack, kAdMcuBg},
     .totalButtonForPack = false},
    {.devices = {"GLX7-U"},
     .cells = 10,
     .captionWord = "TotalCellVoltage",
     .referenceWord = "totalcellvoltage",
     .lowChain = {44},
     .highChain = {45, 43},
     .adSkipped = {kAdPack, kAdMcuBg},
     .totalButtonForPack = false},
    {.devices = {"GLX7-M", "GLX7-N"},
     .cells = 10,
     .captionWord = "TotalCellVoltage",
     .referenceWord = "totalcellvoltage",
     .lowChain = {44, 10},
     .highChain = {45, 42, 43, 11},
     .adSkipped = {},
     .totalButtonForPack = false},
    {.devices = {},
     .cells = 10,
     .captionWord = "TotalCellVoltage",
     .referenceWord = "totalcellvoltage",
     .lowChain = {10},
     .highChain = {11},
     .adSkipped = {},
     .totalButtonForPack = false},
};

// Output longer than the 64-byte buffer is cut short by snprintf.
std::string Format(const char* format, int value) {
    char b[64];
    std::snprintf(b, sizeof b, format, value);
    return b;
}

// Targets 14, 42 and 43 are executed without a reference value; every other target reads one from
// its box.
bool HasReference(int target) { return target != 14 && target != 42 && target != 43; }

}  // namespace

// The catch-all row matches any device, so the loop returns by the last row at the latest.
const SAMPLE2_MODEL& Sample2ModelOf(const std::string& device) {
    for (const SAMPLE2_MODEL& m : kModels)
        if (m.devices.empty() || std::find(m.devices.begin(), m.devices.end(), device) != m.devices.end())
            return m;
    return kModels[std::size(kModels) - 1];
}

// model_ points into the static table, so it stays valid. It is chosen once, from the device
// current at construction.
CSample2Engine::CSample2Engine() : model_(&Sample2ModelOf(XmlFile.curInfo.Device)) {}

void CSample2Engine::SetStatus(const std::string& text) {
    std::lock_guard lock(statusMutex_);
    status_ = text;
}

std::string CSample2Engine::Status() const {
    // During Ready, Finish or Restore the backup's own progress text is shown instead of status_.
    // running_ tells which step runs, so a restore run in Ready's place shows too.
    if (busy_ && (running_ == Op::Ready || running_ == Op::Finish || running_ == Op::Restore))
        return backup_.Status();
    std::lock_guard lock(statusMutex_);
    return status_;
}

// 0 while a kept backup waits to be written back, which the close guard reads.
void CSample2Engine::UpdateFinished() { finished = backup_.BackupKept() ? 0 : 1; }

void CSample2Engine::OnInitialUpdate() {
    doc_.OnNewDocument();
    // CALIB_ALL is on only when the stored value starts with '1'; it defaults to "0".
    const std::string all = platform::GetProfileString(theApp.iniPath, "OPTIONS", "CALIB_ALL", "0", 8);
    calibAll_ = !all.empty() && all[0] == '1';
    // Layout needs calibAll_ first. CalibRefCtrl(false) then disables all ten rows, since series_
    // is still 10. OfferKeptFile comes last, so any controls it enables use the series_ and
    // onePoint_ just read.
    Layout();
    series_ = 10;
    CalibRefCtrl(false);
    state_.finish = false;
    GetSeriNum();
    GetCalibMode();
    SetStatus("Operation wait...");
    OfferKeptFile();
}

// A backup file that no Finish wrote back, found at opening or at Ready: restored or continued with, it is
// this calibration's backup (the form as after a failed Finish).
COwnBackup::KeptFile CSample2Engine::OfferKeptFile() {
    // Keep or Restore puts the form in the state after a Ready: Ready and Finish both on and the
    // calibration controls enabled. Any other choice leaves the form as it is.
    const COwnBackup::KeptFile choice = backup_.OfferKeptFile();
    if (choice == COwnBackup::KeptFile::Keep || choice == COwnBackup::KeptFile::Restore) {
        UpdateFinished();
        state_.ready = state_.finish = true;
        CalibRefCtrl(true);
    }
    return choice;
}

void CSample2Engine::Layout() {
    const std::string& device = XmlFile.curInfo.Device;
    // All ten rows get captions first. With CALIB_ALL, row index 0 becomes the all-cells pair and
    // index 3 the total pair, the other rows and the separate total slots are hidden, and the
    // early return leaves the remaining captions unset.
    for (int r = 0; r < 10; ++r) {
        state_.slot[SLOT_LOW + r].caption = Format("Cell %d (L)", r + 1);
        state_.slot[SLOT_HIGH + r].caption = Format("Cell %d (H)", r + 1);
    }
    std::string word = "TotalCellVoltage";
    if (calibAll_) {
        word = model_->captionWord;
        state_.slot[SLOT_LOW].caption = "Each Cell (L)";
        state_.slot[SLOT_HIGH].caption = "Each Cell (H)";
        for (int r : {1, 2, 4, 5, 6, 7, 8, 9})
            state_.slot[SLOT_LOW + r].visible = state_.slot[SLOT_HIGH + r].visible = false;
        state_.slot[SLOT_TOTAL_L].visible = state_.slot[SLOT_TOTAL_H].visible = false;
        state_.slot[SLOT_LOW + 3].caption = word + " (L)";
        state_.slot[SLOT_HIGH + 3].caption = word + " (H)";
        return;
    }
    // Outside CALIB_ALL the total caption comes from these device lists, not from
    // model_->captionWord; any other device keeps "TotalCellVoltage".
    for (const char* d : {"GLX7-A", "GLX7-L", "GLX7-C", "GLX7-F", "GLX7-K", "GLX7-P"})
        if (device == d) word = "PackVoltage";
    for (const char* d : {"GLX7-D", "GLX7-E", "GLX7-R"})
        if (device == d) word = "VIN12";
    state_.slot[SLOT_TOTAL_L].caption = word + " (L)";
    state_.slot[SLOT_TOTAL_H].caption = word + " (H)";
    state_.slot[SLOT_DISCHARGE].caption = "Discharge";
    state_.slot[SLOT_TEMPERATURE].caption = "Temperature";
    state_.slot[SLOT_ZERO].caption = "0A";
}

void CSample2Engine::CalibRefCtrl(bool enable) {
    // Only the first series_ rows, at most ten, are touched. In one-point mode the low boxes, the
    // 0A button and the total-low slot are left as they are, so only high points change.
    for (int r = 0; r < std::min(series_, 10); ++r) {
        state_.slot[SLOT_HIGH + r].enabled = enable;
        if (!onePoint_) state_.slot[SLOT_LOW + r].enabled = enable;
    }
    const int totalLow = calibAll_ ? SLOT_LOW + 3 : SLOT_TOTAL_L;
    const int totalHigh = calibAll_ ? SLOT_HIGH + 3 : SLOT_TOTAL_H;
    if (!onePoint_) state_.slot[SLOT_ZERO].enabled = state_.slot[totalLow].enabled = enable;
    state_.slot[totalHigh].enabled = state_.slot[SLOT_DISCHARGE].enabled = enable;
    state_.slot[SLOT_TEMPERATURE].enabled = enable;
}

std::vector<int> CSample2Engine::TargetsOf(int slot) const {
    if (slot >= SLOT_LOW && slot < SLOT_LOW + 10) {
        const int r = slot - SLOT_LOW;
        if (!calibAll_) return {r};
        // With CALIB_ALL only row indexes 0 and 3 run anything: row 0 the all-cells target, row 3
        // the model's chain. The hidden rows return no targets.
        return r == 0 ? std::vector<int>{CALIB90_ALL_L} : r == 3 ? model_->lowChain : std::vector<int>{};
    }
    if (slot >= SLOT_HIGH && slot < SLOT_HIGH + 10) {
        const int r = slot - SLOT_HIGH;
        if (!calibAll_) return {CALIB90_CELL1_H + r};
        return r == 0 ? std::vector<int>{CALIB90_ALL_H} : r == 3 ? model_->highChain : std::vector<int>{};
    }
    switch (slot) {
        case SLOT_TOTAL_L:
            return calibAll_ ? std::vector<int>{} : model_->lowChain;
        case SLOT_TOTAL_H:
            return calibAll_ ? std::vector<int>{} : model_->highChain;
        case SLOT_DISCHARGE:
            return {CALIB90_DISCHARGE};
        case SLOT_TEMPERATURE:
            return {CALIB90_TEMP};
        case SLOT_ZERO:
            return {CALIB90_ZERO};
        default:
            return {};
    }
}

std::optional<int> CSample2Engine::BoxOfTarget(int target) const {
    const int totalLow = calibAll_ ? SLOT_LOW + 3 : SLOT_TOTAL_L;
    const int totalHigh = calibAll_ ? SLOT_HIGH + 3 : SLOT_TOTAL_H;
    // Targets 0..9 map to the low rows and 32..41 to the high rows; for example, target 35 maps to
    // SLOT_HIGH + 3, slot 13. Total targets follow calibAll_ to row index 3 or to the total slots.
    if (target >= 0 && target <= 9) return SLOT_LOW + target;
    if (target >= 32 && target <= 41) return SLOT_HIGH + target - 32;
    switch (target) {
        case CALIB90_ALL_L:
            return SLOT_LOW;
        case CALIB90_ALL_H:
            return SLOT_HIGH;
        case CALIB90_PACK_L:
        case CALIB90_TOTAL_L:
            return totalLow;
        case CALIB90_PACK_H:
        case CALIB90_TOTAL_H:
            return totalHigh;
        case CALIB90_DISCHARGE:
            return SLOT_DISCHARGE;
        case CALIB90_TEMP:
            return SLOT_TEMPERATURE;
        default:
            return std::nullopt;
    }
}

std::optional<int> CSample2Engine::ButtonOfTarget(int target) const {
    // The 0A button has no box, so it is matched before BoxOfTarget. Where totalButtonForPack is
    // false, the pack targets disable no button.
    if (target == CALIB90_ZERO) return SLOT_ZERO;
    if ((target == CALIB90_PACK_L || target == CALIB90_PACK_H) && !model_->totalButtonForPack)
        return std::nullopt;
    return BoxOfTarget(target);
}

namespace {
struct TARGET_REF {
    RefUnit unit;
    RefRow row;
};
// Any target not matched above, the cell-low targets included, takes a millivolt reference from
// the cell-low row.
TARGET_REF RefOf(int target) {
    if (target == CALIB90_TEMP) return {RefUnit::DegC, RefRow::Temperature};
    if (target == CALIB90_DISCHARGE) return {RefUnit::MilliAmp, RefRow::Discharge};
    if (target == CALIB90_PACK_L || target == CALIB90_TOTAL_L) return {RefUnit::MilliVolt, RefRow::SeriesLow};
    if (target == CALIB90_PACK_H || target == CALIB90_TOTAL_H)
        return {RefUnit::MilliVolt, RefRow::SeriesHigh};
    if (target == CALIB90_ALL_H || (target >= 32 && target <= 41))
        return {RefUnit::MilliVolt, RefRow::CellHigh};
    return {RefUnit::MilliVolt, RefRow::CellLow};
}
}  // namespace

void CSample2Engine::ExecCalibAndWriteRef(int target) {
    // Targets 17..31 and any outside 0..45 are refused before anything is sent.
    if ((target >= 17 && target <= 31) || target > 45 || target < 0) {
        platform::Message("Internal Error !");
        return;
    }
    std::optional<long> value;
    if (HasReference(target)) {
        const std::optional<int> box = BoxOfTarget(target);
        // Only the first nine characters of the box are parsed; a target without a box parses "".
        const std::string text = box ? state_.slot[*box].text.substr(0, 9) : "";
        const TARGET_REF ref = RefOf(target);
        const REF_RANGE range = RangeOf(ref.row, series_);
        // Checked before the execute: nothing is sent for a value the gauge must not take.
        const REF_VALUE v = ParseReference(text, ref.unit, range);
        if (v.error != RefError::None) {
            platform::Message(RefErrorText(v.error, range));
            return;
        }
        value = v.value;
    }
    // The target is ORed into the execute command. The reference is written only after the execute
    // succeeds, and either failure leaves the button enabled for another try.
    if (!doc_.SendCalibCommand(gauge::kCalibExecute | target)) {
        SetStatus("Failed to execute the calibration");
        return;
    }
    if (value && !doc_.WriteRefData(target, *value)) {
        SetStatus("Failed to write the reference value !");
        return;
    }
    SetStatus("Calibration Succeeded !");
    // The target's button is disabled only after success.
    if (const std::optional<int> button = ButtonOfTarget(target)) state_.slot[*button].enabled = false;
}

// ---- device helpers ----

bool CSample2Engine::GetSeriNum() {
    // Each gauge helper opens its own CPortSession and returns failure when it cannot. series_
    // takes the low byte of the word and falls back to 10 on a failed read.
    CPortSession session;
    if (!session) return false;
    const std::optional<uint16_t> w = session.ReadWord(theApp.smbusAddress, gauge::kSeriesCellCountCmd);
    series_ = w ? (*w & 0xFF) : 10;
    return w.has_value();
}

bool CSample2Engine::GetCalibMode() {
    CPortSession session;
    if (!session) return false;
    const std::optional<uint16_t> w = session.ReadWord(theApp.smbusAddress, gauge::kCalibModeStatusCmd);
    // A failed read leaves onePoint_ as it was.
    if (w) onePoint_ = (*w & gauge::kCalibOnePointBit) != 0;
    return w.has_value();
}

std::optional<uint16_t> CSample2Engine::GetMode() {
    CPortSession session;
    if (!session) return std::nullopt;
    return session.ReadWord(theApp.smbusAddress, Serial.OperationStatusCmd);
}

bool CSample2Engine::CheckEscapeSMBusBoot() {
    // true when the normal firmware prologue run with these options returns a value.
    return Flash
        .NormalFirmwarePrologue({.escapeFailure = "",
                                 .waitAfterEscape = true,
                                 .stopLoggingGuard = false,
                                 .inBoot = InBoot::Leave})
        .has_value();
}

void CSample2Engine::OnBtnCheckMode() {
    // While the Own data are erased no logger may cut in.
    if (backup_.OwnErased() && !RunStopLoggingGuard(true)) return;
    const std::optional<uint16_t> w = GetMode();
    // Only the low byte is compared. A failed read shows "Comm error", and the box turns red for
    // anything but calibration mode.
    const bool calibrating = w && (*w & 0xFF) == gauge::kCalibrationMode;
    state_.mode = !w ? "Comm error" : calibrating ? "Calibration" : "Not calibration";
    state_.modeRed = !calibrating;
}

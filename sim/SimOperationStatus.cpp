/*
 * Serves the OperationStatus word, the calibration-mode flag and ManufacturerAccess, all three
 * working on the one value_ the class keeps. A status read goes through Answer, which replaces a
 * running mode with the mode the measured current shows unless a test held the word. The exit word
 * written to ManufacturerAccess leaves calibration mode the same way.
 */
#include "sim/SimOperationStatus.h"

#include "sim/SimSbs.h"
#include "sim/SimTelemetry.h"

namespace sim {

namespace {
constexpr uint8_t kManufacturerAccess = 0x00;  // bit 3 is the AC control the logger toggles
constexpr uint8_t kCalibModeStatus = 0x1F;
}  // namespace

std::vector<CommandRow> COperationStatus::Commands() {
    return {
        {.command = core_.config.operationStatusCmd,
         .reg = {.read = [this]() -> std::optional<uint16_t> { return Answer(); }}},
        {.command = kCalibModeStatus,
         .reg = {.read = [this]() -> std::optional<uint16_t> { return Calibrating() ? 1 : 0; }}},
        {.command = kManufacturerAccess,
         .reg = {.read = [this]() -> std::optional<uint16_t> { return core_.Stored(kManufacturerAccess, 0); },
                 .write =
                     [this](uint16_t v) {
                         // Any other word is stored and read back as it is; the exit word itself
                         // is not kept, so a later read returns the word stored before it.
                         if (v != kCalibrationExitWord) return core_.Keep(kManufacturerAccess, v);
                         LeaveCalibrationMode();
                         return LINK_STATUS_OK;
                     }}},
    };
}

uint8_t COperationStatus::RunningMode() const {
    // A current of exactly zero counts as discharging.
    return core_.Feature<CSbsRegisters>().Measured().currentMa > 0 ? kChargingMode : kDischargingMode;
}

uint16_t COperationStatus::Answer() const {
    const uint8_t mode = value_ & 0xFF;
    // Only charging and discharging follow the current; any other mode (calibration, say) and a
    // held word come back unchanged, high byte included.
    if (held_ || (mode != kChargingMode && mode != kDischargingMode)) return value_;
    return static_cast<uint16_t>((value_ & 0xFF00) | RunningMode());
}

void COperationStatus::LeaveCalibrationMode() {
    if (!Calibrating()) return;
    value_ = static_cast<uint16_t>((value_ & 0xFF00) | RunningMode());
    core_.Touch();
}

}  // namespace sim

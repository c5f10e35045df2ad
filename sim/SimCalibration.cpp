/*
 * Serves the calibration feature's commands: each row pairs a command code with read, write or
 * subcommand callbacks, and the raw AD words are added as constant reads. An execute write starts
 * a countdown that Status spends one read at a time, and the read that runs it out either writes
 * the target's result word into the Own area or reports failure. Restart decides whether the gauge
 * is in calibration mode from whether the Own results are blank. The flags armed_ (results were
 * once seen written) and entered_ (this feature set the mode) carry that decision across erases,
 * mode changes, resumed sessions and power cuts.
 */
#include "sim/SimCalibration.h"

#include <algorithm>

#include "sim/SimOperationStatus.h"

namespace sim {

namespace {
using namespace gauge;

// Raw AD words: cells 1-10 (0x60-0x69), AN0, PACK, MCU BG and CREG2 (legend: command, value). The raw
// current (block 0x76) is the pack's (sim/SimSbs.cpp).
const std::pair<uint8_t, uint16_t> kAdWords[] = {
    {0x60, 0x6A10}, {0x61, 0x6A22}, {0x62, 0x6A05}, {0x63, 0x6A31}, {0x64, 0x6A18},
    {0x65, 0x6A0C}, {0x66, 0x6A27}, {0x67, 0x6A1D}, {0x68, 0x6A02}, {0x69, 0x6A3B},
    {0x71, 0x1234}, {0x73, 0x5E21}, {0x74, 0x4B00}, {0x75, 0x3C80},
};
constexpr uint16_t kResultBase = 0x4000;  // result word of target t: base + t (never blank)
}  // namespace

std::vector<CommandRow> CSimCalibration::Commands() {
    std::vector<CommandRow> rows = {
        {.command = kCalibControlCmd,
         .reg = {.read = [this] { return Status(); }, .write = [this](uint16_t v) { return Write(v); }}},
        {.command = kCalibReferenceCmd,
         .reg = {.read = [this]() -> std::optional<uint16_t> {
                     // The reference read always uses the last selected target, not the one
                     // executing; with selected_ = 5 it reads Own offset 96 + 10 = 106, and a word
                     // outside the flash reads 0xFFFF.
                     return OwnWord(kReferenceOffset + 2 * selected_);
                 },
                 .write =
                     [this](uint16_t v) {
                         // The bytes are overwritten directly rather than having bits cleared, and
                         // a word outside the flash is dropped while the write still answers OK.
                         SetOwnWord(kReferenceOffset + 2 * selected_, v);
                         return LINK_STATUS_OK;
                     }}},
        {.command = kDataFlashEraseCmd,
         .reg = {.write =
                     [this](uint16_t v) {
                         if (v != kDataFlashEraseWord) return LINK_STATUS_OK;  // taken without effect
                         // Arming is checked before the fill, because after it the Own results
                         // read blank and the fact that results had been written would be lost.
                         armed_ = armed_ || !ResultsBlank();
                         // The whole data flash is filled, the Own area included, so the next
                         // Restart finds the results blank and, once armed, enters calibration
                         // mode.
                         std::fill(core_.data.begin(), core_.data.end(), uint8_t{0xFF});
                         core_.FlashChanged();
                         return LINK_STATUS_OK;
                     }}},
        {.command = kSoftwareResetCmd,
         .reg = {.write =
                     [this](uint16_t v) {
                         if (v != kResetGuardWord) return LINK_STATUS_OK;
                         // Counted only for the guarded word; any other value is accepted without
                         // effect.
                         ++core_.softwareResets;
                         Restart();
                         return LINK_STATUS_OK;
                     }}},
        {.command = kSubcommandCmd,
         .reg = {.read = [this]() -> std::optional<uint16_t> { return core_.Stored(kSubcommandCmd, 0); },
                 .write = [this](uint16_t v) { return Subcommand(v); }}},
        {.command = kCalibModeStatusCmd,
         .reg = {.read = [this]() -> std::optional<uint16_t> {
             const bool calibrating = core_.Feature<COperationStatus>().Calibrating();
             // Bit 0 mirrors OperationStatus calibration mode, and the 1-point bit is set from the
             // test setting.
             return static_cast<uint16_t>((onePoint ? kCalibOnePointBit : 0) | (calibrating ? 1 : 0));
         }}},
    };
    const GaugeConfig& c = core_.config;
    // The AD values are fixed, so every read of these rows answers the same word.
    for (const auto& word : kAdWords) {
        const uint8_t command = word.first;
        const uint16_t value = word.second;
        // A destination whose maker commands lie here keeps them (JOT: 0x60, 0x61).
        if (command != c.extraFuncCmd && command != c.operationStatusCmd && command != c.pfCmd &&
            command != c.sealCmd)
            rows.push_back({.command = command,
                            .reg = {.read = [value]() -> std::optional<uint16_t> { return value; }}});
    }
    return rows;
}

uint32_t CSimCalibration::Write(uint16_t value) {
    const int target = value & 0xFF;
    // The low byte is the target and only the execute bit may be set above it: 48 or any other
    // high bit gives Nack. Value 3 selects target 3, while kCalibExecute | 3 executes it.
    if (target >= kTargets || (value & ~(kCalibExecute | 0xFF)) != 0) return Nack();
    if ((value & kCalibExecute) == 0) {
        selected_ = target;
        return LINK_STATUS_OK;
    }
    // A new execute replaces one still under way, and the earlier one never writes its result.
    executing_ = target;
    pollsLeft_ = busyPolls;
    status_ = static_cast<uint16_t>(kCalibExecute | target);  // busy
    ++executes;
    return LINK_STATUS_OK;
}

std::optional<uint16_t> CSimCalibration::Status() {
    // The post-decrement runs only while an execute is pending. With busyPolls = 2, the first two
    // reads see 2 and 1 and answer busy, and the third sees 0 and finishes.
    if (executing_ >= 0 && pollsLeft_-- <= 0) {
        if (failedTargets.count(executing_) != 0) {
            status_ = static_cast<uint16_t>(kCalibStatusFailed | executing_);
        } else {
            // Target 3 writes 0x4003 at Own offset 6. The status then stays done or failed until
            // the next write or restart.
            SetOwnWord(2 * uint32_t(executing_), static_cast<uint16_t>(kResultBase + executing_));
            status_ = static_cast<uint16_t>(kCalibStatusDone | executing_);
        }
        executing_ = -1;
    }
    return status_;
}

uint32_t CSimCalibration::Subcommand(uint16_t value) {
    // The reset word restarts this feature's calibration logic without counting as a software
    // reset.
    if (value == kSubResetWord) {
        Restart();
        return LINK_STATUS_OK;
    }
    if (value == kCalibrationExitWord) {
        core_.Feature<COperationStatus>().LeaveCalibrationMode();
        // Cleared so that a later restart with written results does not leave the mode a second
        // time.
        entered_ = false;
        return LINK_STATUS_OK;
    }
    if (value == kAdConversionWord) return LINK_STATUS_OK;  // the AD words are always fresh here
    // Any other value is stored, so a read of the subcommand register returns it.
    return core_.Keep(kSubcommandCmd, value);
}

void CSimCalibration::ModeChanged() {
    // Entering boot only records written results; leaving it for any other mode counts as a
    // restart of the normal firmware.
    if (core_.mode == Mode::Boot)
        armed_ = armed_ || !ResultsBlank();
    else
        Restart();
}

// Rebuilds the flags from the saved OperationStatus without changing it; Restart is not called
// here.
void CSimCalibration::Restarted() {
    executing_ = -1;
    status_ = 0;
    const bool calibrating = core_.Feature<COperationStatus>().Calibrating();
    // A mode saved as entered stays entered though some results were written since.
    entered_ = calibrating && (entered_ || ResultsBlank());
    armed_ = armed_ || entered_ || !ResultsBlank();
}

void CSimCalibration::PoweredOn() {
    // The saved mode alone decides entered_, and Restart then enters or leaves the mode from the
    // Own results.
    entered_ = core_.Feature<COperationStatus>().Calibrating();
    Restart();
}

void CSimCalibration::Restart() {
    executing_ = -1;
    status_ = 0;
    COperationStatus& status = core_.Feature<COperationStatus>();
    if (!ResultsBlank()) {
        armed_ = true;
        // Calibration mode is left only if this feature put the gauge into it; a mode set by other
        // means stays.
        if (entered_ && status.Calibrating()) status.LeaveCalibrationMode();
        entered_ = false;
    } else if (armed_ && modeOnBlank && !status.Calibrating()) {
        // The high byte of OperationStatus is kept and the low byte is replaced by the
        // calibration-mode value.
        status.SetValue(static_cast<uint16_t>((status.Value() & 0xFF00) | gauge::kCalibrationMode));
        entered_ = true;
        core_.Touch();
    }
}

bool CSimCalibration::ResultsBlank() const {
    const uint32_t own = core_.config.ownStart;
    // An Own area not wholly inside the flash never counts as blank, so it never enters the mode.
    if (!core_.InFlash(own, 2 * kTargets)) return false;
    const uint8_t* p = core_.FlashAt(own);
    return std::all_of(p, p + 2 * kTargets, [](uint8_t b) { return b == 0xFF; });
}

uint16_t CSimCalibration::OwnWord(uint32_t offset) const {
    const uint32_t a = core_.config.ownStart + offset;
    if (!core_.InFlash(a, 2)) return 0xFFFF;
    // Little-endian: the bytes 0x03, 0x40 read as 0x4003.
    return static_cast<uint16_t>(core_.FlashAt(a)[0] | core_.FlashAt(a)[1] << 8);
}

void CSimCalibration::SetOwnWord(uint32_t offset, uint16_t value) {
    const uint32_t a = core_.config.ownStart + offset;
    if (!core_.InFlash(a, 2)) return;
    core_.FlashAt(a)[0] = static_cast<uint8_t>(value);
    core_.FlashAt(a)[1] = static_cast<uint8_t>(value >> 8);
    core_.FlashChanged();
}

}  // namespace sim

#pragma once
// Operation status: the OperationStatus word (low byte the mode, high byte a failure reason), the
// calibration-mode flag, and ManufacturerAccess, whose guard word leaves the initial calibration. A gauge
// running its pack (mode charging or discharging) answers the mode of the moment: charging while the
// pack's current flows in, discharging otherwise.
#include "sim/SimCore.h"

namespace sim {

class COperationStatus : public CFeature {
  public:
    explicit COperationStatus(CGaugeCore& core) : CFeature(core), value_(core.config.operationStatus) {}
    std::vector<CommandRow> Commands() override;

    // The word as the gauge keeps it (a running mode as it was last set); the session state saves it.
    uint16_t Value() const { return value_; }
    void SetValue(uint16_t value) { value_ = value; }
    // A word a test sets: answered as it is, the running mode no longer following the pack.
    void Hold(uint16_t value) {
        value_ = value;
        held_ = true;
    }
    // What a read of the word answers now.
    uint16_t Answer() const;
    bool Calibrating() const { return (value_ & 0xFF) == gauge::kCalibrationMode; }
    // Back to charging or discharging as the pack's current shows (the exit word; a restart with
    // calibration data).
    void LeaveCalibrationMode();

  private:
    uint8_t RunningMode() const;  // charging or discharging, by the pack's current now

    uint16_t value_;
    bool held_ = false;
};

}  // namespace sim

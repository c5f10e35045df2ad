#pragma once
// Operation status: the OperationStatus word (low byte the mode, high byte a failure reason), the
// calibration-mode flag, and ManufacturerAccess, whose guard word leaves the initial calibration.
#include "sim/SimCore.h"

namespace sim {

class COperationStatus : public CFeature {
  public:
    explicit COperationStatus(CGaugeCore& core) : CFeature(core), value_(core.config.operationStatus) {}
    std::vector<CommandRow> Commands() override;

    uint16_t Value() const { return value_; }
    void SetValue(uint16_t value) { value_ = value; }
    bool Calibrating() const { return (value_ & 0xFF) == gauge::kCalibrationMode; }
    // Back to charging or discharging as the pack's current shows (the exit word; a restart with
    // calibration data).
    void LeaveCalibrationMode();

  private:
    uint16_t value_;
};

}  // namespace sim

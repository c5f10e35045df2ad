#pragma once
// SBS registers and telemetry: the standard and maker words and blocks of the normal firmware, each a
// fixed value, one computed from the measured values and the settings written to the gauge, or one the
// gauge keeps in its flash (GaugeConfig::flashValues); and the current-unit query of ExtraFunction.
#include "sim/SimCore.h"
#include "sim/SimTelemetry.h"

namespace sim {

class CSbsRegisters : public CFeature {
  public:
    explicit CSbsRegisters(CGaugeCore& core) : CFeature(core) {}
    std::vector<CommandRow> Commands() override;

    // The word the flash holds for command (GaugeConfig::flashValues); none when erased or not mapped.
    std::optional<uint16_t> FlashWord(uint8_t command) const;
    // The pack as the flash describes it (built-in values where it holds none).
    Pack PackFromFlash() const;
    // What the gauge measures of that pack now (every reader of the live values answers from it).
    Telemetry Measured() const;

  private:
    std::vector<CommandRow> WordRows();
    std::vector<CommandRow> BlockRows();
    std::vector<CommandRow> MakerRows();

    int unitQueryStep_ = 0;     // first unit-query words received in a row (up to 2)
    uint16_t extraAnswer_ = 0;  // what a read of ExtraFuncCmd answers
};

}  // namespace sim

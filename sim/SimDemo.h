#pragma once
// What the SMBus command console and the demonstration screen talk to: a free register file (word and
// block registers kScratchFirst..kScratchLast that keep what is written), the cell voltages 0x30-0x39 of
// the pack the gauge holds (0 for a cell it does not have), the FET state 0x45 and the cell balancing 0x46
// moving with the pack's charge and discharge, and the software-reset word (sleep and power-down go to
// command 0x00, which keeps what is written).
#include <map>

#include "sim/SimCore.h"
#include "sim/SimTelemetry.h"

namespace sim {

class CDemoRegisters : public CFeature {
  public:
    explicit CDemoRegisters(CGaugeCore& core) : CFeature(core) {}
    std::vector<CommandRow> Commands() override;

  private:
    Telemetry Measured() const;
    uint16_t CellMv(int cell) const;
    uint16_t Fets() const;
    uint16_t Balancing() const;

    std::map<uint8_t, uint16_t> words_;
    std::map<uint8_t, std::vector<uint8_t>> blocks_;
};

}  // namespace sim

#pragma once
// Initial calibration: CalibControl (0x58) selects or executes a target and reports its status, which stays
// busy for a number of polls; CalibReference (0x57) keeps the selected target's reference in the Own area;
// a finished execute writes the target's result word there. The gauge comes up in initial-calibration mode
// (OperationStatus 0x20) when a restart finds the Own results blank, and leaves it when a restart finds
// them written. Also the data-flash erase and reset guards, the 1-point flag and the raw AD words.
//
// Own layout (from the Own start, little-endian words): the result of target t at 2t, its reference at
// kReferenceOffset + 2t, for t = 0..kTargets-1 (docs/simulator.md).
#include <set>

#include "sim/SimCore.h"

namespace sim {

class CSimCalibration : public CFeature {
  public:
    static constexpr int kTargets = 48;
    static constexpr uint32_t kReferenceOffset = 2 * kTargets;

    explicit CSimCalibration(CGaugeCore& core) : CFeature(core) {}
    std::vector<CommandRow> Commands() override;
    void ModeChanged() override;
    // A resumed session: a calibration mode saved with blank results is the one the firmware entered.
    void Restarted() override;
    // After a power cut nothing of the RAM is left: the mode follows the Own results alone.
    void PoweredOn() override;

    // Settings a test changes.
    int busyPolls = 2;            // status reads that answer busy before done or failed
    std::set<int> failedTargets;  // executes of these end in the failed status
    bool onePoint = false;        // CalibModeStatus bit 2
    bool modeOnBlank = true;      // false: a blank restart stays out of calibration mode (a faulty gauge)

    // The restart of the normal firmware (reset guard, reset word, leaving the boot firmware).
    void Restart();
    bool ResultsBlank() const;
    // Whether the Own results were ever seen written (kept in the session state).
    bool Armed() const { return armed_; }
    void SetArmed(bool armed) { armed_ = armed; }
    // Whether the firmware itself entered the calibration mode (kept in the session state, so that a
    // restart with results written leaves it as the gauge would).
    bool Entered() const { return entered_; }
    void SetEntered(bool entered) { entered_ = entered; }
    int executes = 0;  // executes taken since construction

  private:
    uint32_t Write(uint16_t value);
    std::optional<uint16_t> Status();
    uint32_t Subcommand(uint16_t value);
    uint16_t OwnWord(uint32_t offset) const;
    void SetOwnWord(uint32_t offset, uint16_t value);

    int selected_ = 0;
    int executing_ = -1;  // the target of the running execute
    int pollsLeft_ = 0;
    uint16_t status_ = 0;
    bool armed_ = false;    // the Own results were seen written: a blank restart is a calibration
    bool entered_ = false;  // this feature put the gauge into calibration mode
};

}  // namespace sim

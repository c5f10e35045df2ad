#pragma once
// The firmware-update session of the normal firmware: 0x35 prepares (0x1000), readies (0xF000) and ends
// (0x2000) an update and reads its status (an idle session with nothing to report leaves the word read to
// cell 6's voltage); 0x36 takes one 32-byte package record, checked and applied as the gauge's update
// firmware does (descrambled with the key row of the key record, erase records erase their block, data
// records program NOR-fashion); 0x37, 0x40 and 0x41 answer the battery information and the error codes
// while a session is open, and what they answered before otherwise.
#include <span>
#include <vector>

#include "sim/SimCore.h"

namespace sim {

class CFwUpdateSession : public CFeature {
  public:
    enum class Phase { Idle, Prepared, Ready, Ended };
    // Codes of 0x40 (F/W update error) and 0x41 (invalid data).
    enum UpdateError : uint16_t { kProgramFailed = 1, kIncomplete = 2 };
    enum InvalidError : uint16_t {
        kBadChecksum = 1,
        kBadOrder = 2,
        kBadLastNumber = 3,
        kBadKey = 4,
        kBadEraseAddress = 5,
        kBadDataAddress = 6,
    };
    static constexpr int64_t kProgramUs = 300;  // busy time of one data record

    explicit CFwUpdateSession(CGaugeCore& core) : CFeature(core) {}
    std::vector<CommandRow> Commands() override;
    void Restarted() override { Reset(Phase::Idle); }

    // Test controls and state.
    void SetStuckBusy(bool stuck) { stuckBusy_ = stuck; }
    void SetBatteryInfo(std::vector<uint8_t> bytes) { batteryInfo_ = std::move(bytes); }
    Phase GetPhase() const { return phase_; }
    int Received() const { return next_; }  // records taken in this session
    uint16_t Status() const { return status_; }

  private:
    void Reset(Phase phase);
    uint32_t Control(uint16_t word);
    uint32_t TakeRecord(std::span<const uint8_t> bytes);
    uint16_t Check(std::span<const uint8_t> r, uint16_t& code) const;
    void Apply(std::span<const uint8_t> r);
    void Invalid(uint16_t code);
    // An ended update hands the commands it shares back to the normal firmware.
    bool Open() const { return phase_ == Phase::Prepared || phase_ == Phase::Ready; }

    Phase phase_ = Phase::Idle;
    uint16_t status_ = 0;
    uint16_t updateError_ = 0, invalidError_ = 0;
    int key_ = 0;
    int last_ = -1;
    int next_ = 0;
    int64_t busyUntilUs_ = 0;
    bool stuckBusy_ = false;
    std::vector<uint8_t> batteryInfo_ = {0x01, 0x05, 0x00, 0x1A, 0x10, 0x11, 0x00, 0x00};
};

}  // namespace sim

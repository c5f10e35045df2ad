#pragma once
// The boot firmware: entered from the normal firmware with a guarded word, it answers status, probe,
// version and device blocks, erases blocks with a busy time on the clock, and reads and writes pages
// with NOR-flash semantics (a write only clears bits); a leave command returns to the normal firmware.
#include <utility>

#include "sim/SimCore.h"

namespace sim {

class CBootFirmware : public CFeature {
  public:
    explicit CBootFirmware(CGaugeCore& core) : CFeature(core), activeBank_(core.config.activeBank) {}
    std::vector<CommandRow> Commands() override;
    void ModeChanged() override;
    void Restarted() override;
    void PowerLost() override;
    bool Busy() const override;

    int ActiveBank() const { return activeBank_; }
    void SetActiveBank(int bank) { activeBank_ = bank ? 1 : 0; }
    uint8_t Status() const { return status_; }
    void SetStatus(uint8_t status) { status_ = status; }
    bool Erasing() const { return core_.NowUs() < busyUntilUs_; }

  private:
    std::vector<CommandRow> InformationRows();
    std::vector<CommandRow> FlashRows();
    uint32_t EraseRange(uint32_t address, uint32_t blocks);
    // Where a page transfer at address lands: bank 1 of a dual-bank gauge swaps the first two 4 KB blocks.
    uint32_t PagePhysical(uint32_t address) const;

    int activeBank_;
    uint8_t status_ = 0;
    int64_t busyUntilUs_ = 0;
    // The erase under way: the flash clears block by block over its busy time, so a power cut keeps the
    // blocks before the one being erased erased and the others as they were.
    struct Erase {
        uint32_t address = 0;
        std::vector<uint8_t> before;  // the range's bytes before the erase
        int64_t startUs = 0;
    };
    std::optional<Erase> erase_;
    std::optional<std::pair<uint32_t, int>> pageRequest_;  // address, length
};

}  // namespace sim

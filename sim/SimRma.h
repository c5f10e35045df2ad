#pragma once
// RMA failure data and permanent failure: the RMA category of the data flash (from kRmaStart) streams
// through the RMA_ADR command (default 0x4F) and through 0xE3, each after a word write of the offset from
// the category start; the boot firmware's page reads reach it as any flash. The PF escape word written to
// PfCmd on an unsealed gauge clears the OperationStatus failure byte.
#include "sim/SimCore.h"

namespace sim {

constexpr uint32_t kRmaStart = 0xF1C00;  // where the sample definitions keep the category
constexpr uint32_t kRmaEnd = 0xF1FFF;
constexpr uint8_t kRmaAdrCmd =
    0x4E;  // the sample options name it (RMA_ADR=4E); the tool's default 0x4F is StateOfHealth here
constexpr uint8_t kFlashReadCmd = 0xE3;
using gauge::kPfEscapeWord;

class CRma : public CFeature {
  public:
    explicit CRma(CGaugeCore& core) : CFeature(core) {}
    std::vector<CommandRow> Commands() override;
    void Restarted() override { next_.clear(); }

  private:
    // Each wraps the register the command had before (its word functions; a block read stays).
    Register Stream(uint8_t command, Register earlier);
    Register PfEscape(Register earlier);

    std::map<uint8_t, uint32_t> next_;  // flash address of each started stream's next word
};

}  // namespace sim

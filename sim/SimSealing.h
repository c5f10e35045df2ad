#pragma once
// Sealing: the seal command seals with 0 and unseals with the two keys written one after the other.
#include "sim/SimCore.h"

namespace sim {

class CSealing : public CFeature {
  public:
    explicit CSealing(CGaugeCore& core) : CFeature(core), sealed_(core.config.sealed) {}
    std::vector<CommandRow> Commands() override;

    bool Sealed() const { return sealed_; }
    void SetSealed(bool sealed);
    int UnsealStep() const { return unsealStep_; }  // the first key was just written (1) or not (0)
    void Restore(bool sealed, int unsealStep);

  private:
    bool sealed_;
    int unsealStep_ = 0;
};

}  // namespace sim

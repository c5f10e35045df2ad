/*
 * Serves the seal command. A read answers 1 while unsealed and 0 while sealed, and writes drive a
 * two-key unseal sequence tracked in unsealStep_. SetSealed sets the state directly and touches
 * the core, as a write does; Restore sets it without touching the core.
 */
#include "sim/SimSealing.h"

namespace sim {

std::vector<CommandRow> CSealing::Commands() {
    const GaugeConfig& c = core_.config;
    return {
        {.command = c.sealCmd,
         .reg = {.read = [this]() -> std::optional<uint16_t> { return sealed_ ? 0 : 1; },
                 .write =
                     [this, &c](uint16_t v) {
                         // 0 seals; key 1 then key 2, in consecutive writes, unseals.
                         if (v == 0) {
                             sealed_ = true;
                             unsealStep_ = 0;
                         } else if (unsealStep_ == 1 && v == c.unsealKey2) {
                             sealed_ = false;
                             unsealStep_ = 0;
                         } else {
                             // Key 1 written twice keeps the step at 1, so key 1, key 1, key 2
                             // still unseals.
                             unsealStep_ = v == c.unsealKey1 ? 1 : 0;
                         }
                         core_.Touch();
                         return LINK_STATUS_OK;
                     }}},
    };
}

void CSealing::SetSealed(bool sealed) {
    sealed_ = sealed;
    unsealStep_ = 0;
    core_.Touch();
}

void CSealing::Restore(bool sealed, int unsealStep) {
    sealed_ = sealed;
    // Any saved step other than 1 becomes 0, so the step keeps one of its two valid values.
    unsealStep_ = unsealStep == 1 ? 1 : 0;
}

}  // namespace sim

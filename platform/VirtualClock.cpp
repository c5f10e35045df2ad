/*
 * Sleeping only charges virtual time, which moves forward and then wakes any waiters.
 */
#include "platform/VirtualClock.h"

namespace platform {

void VirtualClock::SleepUs(int64_t us) { Advance(us); }

void VirtualClock::Advance(int64_t us) {
    // Zero or negative charges change nothing.
    if (us <= 0) return;
    now_.fetch_add(us);
    WakeWaiters();
}

}  // namespace platform

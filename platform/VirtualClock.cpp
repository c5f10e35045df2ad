#include "platform/VirtualClock.h"

#include <thread>

namespace platform {

void VirtualClock::SleepUs(int64_t us) {
    Advance(us);
    std::this_thread::yield();
}

void VirtualClock::Advance(int64_t us) {
    if (us > 0) now_.fetch_add(us);
}

}  // namespace platform

#pragma once
// Virtual time for tests and the simulator: the time moves only when somebody sleeps or charges time
// (Advance), so long waits cost nothing and sequences are deterministic. Any thread may use it.
#include <atomic>
#include <cstdint>

#include "platform/Clock.h"

namespace platform {

class VirtualClock : public Clock {
  public:
    explicit VirtualClock(int64_t startUs = 0) : now_(startUs) {}
    int64_t NowUs() override { return now_.load(); }
    // Moves the time on and gives other threads a turn, so a polling loop lets its worker progress.
    void SleepUs(int64_t us) override;
    void Advance(int64_t us) override;

  private:
    std::atomic<int64_t> now_;
};

// A virtual clock installed for the lifetime of the object (a test's scope); the real clock afterwards.
class ScopedVirtualClock : public VirtualClock {
  public:
    explicit ScopedVirtualClock(int64_t startUs = 0) : VirtualClock(startUs) { SetClock(this); }
    ~ScopedVirtualClock() override { SetClock(nullptr); }
    ScopedVirtualClock(const ScopedVirtualClock&) = delete;
    ScopedVirtualClock& operator=(const ScopedVirtualClock&) = delete;
};

}  // namespace platform

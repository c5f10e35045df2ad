#pragma once
// Virtual time for tests and the simulator: the time moves only when somebody sleeps or charges time
// (Advance), so long waits cost nothing. Sequences are deterministic because one thread moves the time at
// a time: the worker that talks to the gauge sleeps and charges, and whoever waits for it blocks in
// WaitUntil until the worker ends or the time reaches its deadline. Any thread may use it.
#include <atomic>
#include <cstdint>

#include "platform/Clock.h"

namespace platform {

class VirtualClock : public Clock {
  public:
    explicit VirtualClock(int64_t startUs = 0) : now_(startUs) {}
    int64_t NowUs() override { return now_.load(); }
    // Moves the time on and wakes the threads waiting for it.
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

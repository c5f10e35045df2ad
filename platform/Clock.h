#pragma once
// Every wait of the tool goes through the installed clock, so tests run long device sequences
// (erase time-outs, retry waits) on virtual time in microseconds of real time.
#include <cstdint>
#include <functional>

namespace platform {

class Clock {
public:
    virtual ~Clock() = default;
    virtual int64_t NowUs() = 0;         // monotonic microseconds
    virtual void SleepUs(int64_t us) = 0;
    // Charge time that passed outside a sleep (a simulated bus transfer); real clocks ignore it.
    virtual void Advance(int64_t us) { (void)us; }
};

Clock& CurrentClock();
void SetClock(Clock* clock);  // nullptr restores the real clock

inline int64_t NowMs() { return CurrentClock().NowUs() / 1000; }
inline void Sleep(int64_t ms) { CurrentClock().SleepUs(ms * 1000); }

// Blocks until ready() holds or the installed clock reaches untilUs, whichever comes first; true when
// ready() held. The waiting thread never moves the time itself: under virtual time the thread it waits
// for (a worker sleeping and charging bus time) is the one that moves it, so both see the same sequence
// on any machine. Whoever changes what ready() reads calls WakeWaiters() afterwards; ready() only reads
// (it runs under the waiters' lock).
bool WaitUntil(int64_t untilUs, const std::function<bool()>& ready);
// Blocks until ready() holds, however long that takes.
void WaitFor(const std::function<bool()>& ready);
// Tells the threads in WaitUntil that the time or what their ready() reads has changed.
void WakeWaiters();

}  // namespace platform

#pragma once
// Every wait of the tool goes through the installed clock, so tests run long device sequences
// (erase time-outs, retry waits) on virtual time in microseconds of real time.
#include <cstdint>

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

}  // namespace platform

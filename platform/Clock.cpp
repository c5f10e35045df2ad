#include "platform/Clock.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <thread>

namespace platform {
namespace {

class SteadyClock : public Clock {
  public:
    int64_t NowUs() override {
        using namespace std::chrono;
        return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
    }
    void SleepUs(int64_t us) override {
        if (us > 0) std::this_thread::sleep_for(std::chrono::microseconds(us));
    }
};

SteadyClock& RealClock() {
    static SteadyClock clock;
    return clock;
}

std::atomic<Clock*> g_clock{nullptr};

// One condition for every waiter: wakes are rare (a worker's end, a charge of virtual time) and a waiter
// that is woken for another's reason only looks at its own ready() again.
struct Waiters {
    std::mutex mutex;
    std::condition_variable changed;
};

Waiters& TheWaiters() {
    static Waiters waiters;
    return waiters;
}

// The longest real wait between two looks: a real clock's deadline is met to the microsecond, a virtual
// one is looked at again at least this often even if a wake went to a clock installed meanwhile.
constexpr int64_t kLookAgainUs = 1'000'000;

}  // namespace

Clock& CurrentClock() {
    Clock* clock = g_clock.load(std::memory_order_acquire);
    return clock ? *clock : RealClock();
}

void SetClock(Clock* clock) {
    g_clock.store(clock, std::memory_order_release);
    WakeWaiters();
}

bool WaitUntil(int64_t untilUs, const std::function<bool()>& ready) {
    Waiters& w = TheWaiters();
    std::unique_lock lock(w.mutex);
    while (!ready()) {
        const int64_t left = untilUs - CurrentClock().NowUs();
        if (left <= 0) return false;
        w.changed.wait_for(lock, std::chrono::microseconds(std::min(left, kLookAgainUs)));
    }
    return true;
}

void WaitFor(const std::function<bool()>& ready) { WaitUntil(std::numeric_limits<int64_t>::max(), ready); }

void WakeWaiters() {
    Waiters& w = TheWaiters();
    // Taking the mutex orders this wake after a waiter's look at ready() and before its wait.
    { std::lock_guard lock(w.mutex); }
    w.changed.notify_all();
}

}  // namespace platform

#pragma once
// One background thread for one long operation. The owning view polls ExitCode() and the progress
// counters with its 100 ms timer; the body reports progress through SetTotal/AddDone. A thread
// that waits for the body without a timer blocks in Join or WaitFor, never in a loop around a sleep.
#include <atomic>
#include <cstdint>
#include <functional>
#include <thread>

namespace platform {

class Worker {
  public:
    static constexpr int kRunning = -1;

    Worker() = default;
    ~Worker() { Join(); }
    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;

    // Starts body on a new thread; its return value becomes the exit code. A body that throws ends with
    // exit code 0 (failure). Returns 0 without starting when an operation is still running; once
    // ExitCode() shows a result, the next Start succeeds.
    int Start(std::function<int()> body);
    // kRunning until a started body has returned, and before the first Start.
    int ExitCode() const { return exitCode_.load(); }
    bool Running() const { return running_.load(); }
    // Waits for the body to end (no-op when nothing was started).
    void Join();
    // Blocks until the body has ended or ms of clock time have passed (the wait of a view's timer tick);
    // true when it has ended. Under virtual time the body moves the clock and this thread waits for it.
    bool WaitFor(int64_t ms);
    // The body has returned (or none was started).
    bool Ended() const { return !running_.load() || exitCode_.load() != kRunning; }

    void SetTotal(int total) { total_.store(total); }
    void AddDone(int n = 1) { done_.fetch_add(n); }
    int Total() const { return total_.load(); }
    int Done() const { return done_.load(); }

    // Cooperative stop: the view asks, the body looks at StopRequested() between steps.
    void RequestStop();
    bool StopRequested() const { return stop_.load(); }

  private:
    std::thread thread_;
    std::atomic<int> exitCode_{kRunning};
    std::atomic<bool> running_{false};
    std::atomic<bool> stop_{false};
    std::atomic<int> total_{0};
    std::atomic<int> done_{0};
};

}  // namespace platform

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/Clock.h"
#include "platform/VirtualClock.h"
#include "platform/Worker.h"

namespace platform {
namespace {

TEST(VirtualClock, MovesOnlyBySleepsAndChargesAndIsUninstalledAfterwards) {
    {
        ScopedVirtualClock clock(1000);
        EXPECT_EQ(&CurrentClock(), &clock);
        EXPECT_EQ(NowMs(), 1);
        Sleep(9000);  // a 9 s time-out costs nothing
        CurrentClock().Advance(250);
        CurrentClock().SleepUs(-5);
        EXPECT_EQ(clock.NowUs(), 1000 + 9'000'000 + 250);
    }
    int64_t a = CurrentClock().NowUs();
    CurrentClock().SleepUs(1000);
    EXPECT_GE(CurrentClock().NowUs() - a, 1000);  // the real clock is back
}

TEST(VirtualClock, CountsEverySleepOfConcurrentThreads) {
    ScopedVirtualClock clock;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([] {
            for (int i = 0; i < 1000; ++i) Sleep(1);
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(clock.NowUs(), 4 * 1000 * 1000);
}

TEST(Worker, ReportsRunningProgressAndExitCode) {
    ScopedVirtualClock clock;
    Worker worker;
    EXPECT_EQ(worker.ExitCode(), Worker::kRunning);
    EXPECT_FALSE(worker.Running());

    std::atomic<bool> release{false};
    ASSERT_EQ(worker.Start([&] {
        worker.SetTotal(3);
        for (int i = 0; i < 3; ++i) worker.AddDone();
        WakeWaiters();
        WaitFor([&] { return release.load(); });
        return 7;
    }),
              1);
    EXPECT_EQ(worker.Start([] { return 1; }), 0);  // one operation at a time
    WaitFor([&] { return worker.Done() >= 3; });
    EXPECT_TRUE(worker.Running());
    EXPECT_EQ(worker.ExitCode(), Worker::kRunning);
    EXPECT_EQ(clock.NowUs(), 0);  // nobody slept
    EXPECT_EQ(worker.Total(), 3);
    release = true;
    WakeWaiters();
    worker.Join();
    EXPECT_FALSE(worker.Running());
    EXPECT_EQ(worker.ExitCode(), 7);

    // Restartable, with fresh counters; a body that throws fails instead of ending the process.
    ASSERT_EQ(worker.Start([]() -> int { throw std::runtime_error("x"); }), 1);
    worker.Join();
    EXPECT_EQ(worker.ExitCode(), 0);
    EXPECT_EQ(worker.Done(), 0);
}

TEST(Worker, StartsAgainAsSoonAsTheExitCodeShows) {
    Worker worker;
    for (int i = 0; i < 100; ++i) {
        ASSERT_EQ(worker.Start([i] { return i + 1; }), 1) << "run " << i;
        WaitFor([&] { return worker.ExitCode() != Worker::kRunning; });
        EXPECT_EQ(worker.ExitCode(), i + 1);
    }
}

TEST(Worker, StopRequestReachesTheBody) {
    ScopedVirtualClock clock;
    Worker worker;
    worker.Start([&] {
        WaitFor([&] { return worker.StopRequested(); });
        return 2;
    });
    worker.RequestStop();
    worker.Join();
    EXPECT_EQ(worker.ExitCode(), 2);
}

// A thread that waits for a worker never moves the virtual time: the worker's sleeps alone do, so the
// worker sees the same times however the two threads are scheduled, and the waiter wakes at each of its
// deadlines the worker's time passes, or at the worker's end.
TEST(Worker, WaitForLeavesTheTimeToTheBody) {
    ScopedVirtualClock clock;
    Worker worker;
    std::vector<int64_t> seen;
    worker.Start([&] {
        for (int i = 0; i < 50; ++i) {
            seen.push_back(NowMs());
            Sleep(10);
        }
        return 1;
    });
    int ticks = 0;
    while (!worker.WaitFor(100)) ++ticks;
    worker.Join();
    EXPECT_EQ(clock.NowUs(), 500'000);
    ASSERT_EQ(seen.size(), 50u);
    for (int i = 0; i < 50; ++i) EXPECT_EQ(seen[size_t(i)], 10 * i);
    EXPECT_LE(ticks, 5);
    EXPECT_TRUE(worker.WaitFor(100));  // an ended body: no wait
    EXPECT_EQ(clock.NowUs(), 500'000);
}

TEST(VirtualClock, WaitUntilEndsAtTheDeadlineAnotherThreadReaches) {
    ScopedVirtualClock clock;
    std::atomic<bool> never{false};
    std::thread mover([] {
        for (int i = 0; i < 30; ++i) Sleep(10);
    });
    EXPECT_FALSE(WaitUntil(250'000, [&] { return never.load(); }));
    EXPECT_GE(clock.NowUs(), 250'000);
    mover.join();
    EXPECT_EQ(clock.NowUs(), 300'000);
    EXPECT_TRUE(WaitUntil(0, [] { return true; }));
}

}  // namespace
}  // namespace platform

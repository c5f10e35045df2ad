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
        while (!release.load()) Sleep(1);
        return 7;
    }),
              1);
    EXPECT_EQ(worker.Start([] { return 1; }), 0);  // one operation at a time
    while (worker.Done() < 3) Sleep(100);          // the view's polling
    EXPECT_TRUE(worker.Running());
    EXPECT_EQ(worker.ExitCode(), Worker::kRunning);
    EXPECT_EQ(worker.Total(), 3);
    release = true;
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
        while (worker.ExitCode() == Worker::kRunning) std::this_thread::yield();  // the view's polling
        EXPECT_EQ(worker.ExitCode(), i + 1);
    }
}

TEST(Worker, StopRequestReachesTheBody) {
    ScopedVirtualClock clock;
    Worker worker;
    worker.Start([&] {
        while (!worker.StopRequested()) Sleep(1);
        return 2;
    });
    worker.RequestStop();
    worker.Join();
    EXPECT_EQ(worker.ExitCode(), 2);
}

}  // namespace
}  // namespace platform

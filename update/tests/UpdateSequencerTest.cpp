// The sequencer's headless run (also a closing view's wait): it blocks while a step runs instead of
// spinning beside its worker, and on virtual time the worker alone moves the clock while a step runs.
#include <time.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "update/UpdateSequencer.h"
#include "update/tests/UpdateWorld.h"

namespace {

class Sink : public update::IUpdateSink {
  public:
    void OnStepFailed(update::Phase, int, int) override {}
    void OnFinished(update::Phase phase, int code, int) override {
        finished = phase;
        exitCode = code;
    }
    update::Phase finished = update::Phase::Idle;
    int exitCode = -1;
};

double ThreadCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

// A step held for a second of real time: a waiting thread that spins spends a good part of it on the CPU,
// even on a loaded machine; one that blocks next to nothing.
TEST(UpdateSequencer, RunToEndBlocksWhileAStepRuns) {
    updtest::UpdateWorld w;
    Sink sink;
    update::CUpdateSequencer sequencer(sink);
    std::atomic<bool> release{false};
    std::thread releaser([&] {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        release = true;
        platform::WakeWaiters();
    });
    update::UPDATE_PLAN plan;
    plan.erase = [&] {
        platform::WaitFor([&] { return release.load(); });
        return 0;
    };
    ASSERT_TRUE(sequencer.Start(plan));
    const double cpu0 = ThreadCpuSeconds();
    sequencer.RunToEnd();
    const double cpu = ThreadCpuSeconds() - cpu0;
    releaser.join();
    EXPECT_EQ(sink.finished, update::Phase::Done);
    EXPECT_LT(cpu, 0.05);
}

// The steps' own sleeps and the pauses make the run's time, the same on every run however the threads
// are scheduled: the waiting thread adds nothing while a step runs, and a pause ends at the first of the
// view's 100 ms ticks that passes its deadline.
TEST(UpdateSequencer, VirtualTimeIsTheStepsAndThePauses) {
    updtest::UpdateWorld w;
    for (int run = 0; run < 20; ++run) {
        Sink sink;
        update::CUpdateSequencer sequencer(sink);
        const int64_t start = w.clock.NowUs();
        auto polls = [](int n) {
            return [n] {
                for (int i = 0; i < n; ++i) platform::Sleep(10);
                return 0;
            };
        };
        update::UPDATE_PLAN plan;
        plan.erase = polls(37);
        plan.write = polls(5);
        plan.verify = polls(12);
        plan.afterEraseWaitMs = 250;
        plan.successPauseMs = 500;
        ASSERT_TRUE(sequencer.Start(plan));
        sequencer.RunToEnd();
        EXPECT_EQ(sink.finished, update::Phase::Done);
        EXPECT_EQ(w.clock.NowUs() - start, (370 + 300 + 50 + 120 + 500) * 1000) << "run " << run;
    }
}

}  // namespace

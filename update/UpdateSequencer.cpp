/*
 * Runs an UPDATE_PLAN as a phase machine. Start takes the link lease and enters Prepare; each step
 * runs on a worker that adopts the lease, and Tick, called every 100 ms by the view or by
 * RunToEnd, sees the step end and moves on with NextOf. The two waits are deadlines that Tick
 * checks, with no worker running. A failed erase, write or verify starts again at Erase up to
 * retryMax times; any other failure, or the end, goes through End, which takes the lease back,
 * closes the session and tells the sink.
 */
#include "update/UpdateSequencer.h"

#include "link/Flash.h"
#include "link/Serial.h"
#include "platform/Clock.h"

namespace update {

// show runs only if the check calls back, first with the checking text and afterwards with
// "Finish!" added; a nonzero result means PEC is used.
bool ChoosePec(const std::function<void(const std::string&)>& show) {
    static const std::string checking =
        "Now is checking comm board version for whether corresponding to communicate with PEC...";
    bool asked = false;
    const bool pec = Serial.CheckPecCapability([&] {
        asked = true;
        show(checking);
    }) != 0;
    if (asked) show(checking + "Finish!");
    return pec;
}

// Waits for the worker, then, if the lease is still held, closes the session and releases the
// lease as End does, without telling the sink.
CUpdateSequencer::~CUpdateSequencer() {
    worker_.Join();
    if (lease_) {
        lease_.Adopt();
        session_.reset();
        lease_.Release();
    }
}

// Refused while running or when no lease is obtained; retry_ starts at 0 for every run.
bool CUpdateSequencer::Start(UPDATE_PLAN plan) {
    if (Running()) return false;
    lease_ = Serial.TryLeaseOrTell();
    if (!lease_) return false;
    plan_ = std::move(plan);
    retry_ = 0;
    Enter(Phase::Prepare);
    return true;
}

bool CUpdateSequencer::OpenPort() {
    // Called from the worker: an open session is reused, and a closed or failed one is replaced.
    if (session_ && *session_) return true;
    session_.reset();
    session_.emplace();  // inside the lease this worker adopted
    return bool(*session_);
}

std::function<int()>& CUpdateSequencer::StepOf(Phase phase) {
    static std::function<int()> none;
    switch (phase) {
        case Phase::Prepare:
            return plan_.prepare;
        case Phase::Erase:
            return plan_.erase;
        case Phase::Write:
            return plan_.write;
        case Phase::Verify:
            return plan_.verify;
        case Phase::Finish:
            return plan_.finish;
        case Phase::After:
            return plan_.after;
        default:
            // Cleared on every call so that a phase without a step gets an empty function, which
            // Enter skips.
            none = nullptr;
            return none;
    }
}

Phase CUpdateSequencer::NextOf(Phase phase) {
    switch (phase) {
        case Phase::Prepare:
            return Phase::Erase;
        case Phase::Erase:
            return Phase::AfterWait;
        case Phase::AfterWait:
            return Phase::Write;
        case Phase::Write:
            return Phase::Verify;
        case Phase::Verify:
            return Phase::Finish;
        case Phase::Finish:
            return Phase::Pause;
        case Phase::Pause:
            return Phase::After;
        default:
            return Phase::Done;
    }
}

// Loops instead of returning, so absent steps and zero waits pass in one call: with
// afterEraseWaitMs 0 and no erase step, Erase leads straight to Write.
void CUpdateSequencer::Enter(Phase phase) {
    for (;;) {
        phase_ = phase;
        if (phase == Phase::Done) return End(Phase::Done, 0);
        if (phase == Phase::Erase) eraseElapsedMs_ = 0;
        if (phase == Phase::AfterWait || phase == Phase::Pause) {
            const int ms = phase == Phase::AfterWait ? plan_.afterEraseWaitMs : plan_.successPauseMs;
            if (ms <= 0) {
                phase = NextOf(phase);
                continue;
            }
            deadlineMs_ = platform::NowMs() + ms;
            return;
        }
        std::function<int()>& step = StepOf(phase);
        if (!step) {
            phase = NextOf(phase);
            continue;
        }
        // Copied so the worker runs its own function object.
        std::function<int()> body = step;
        // The previous worker is joined before a new one starts.
        worker_.Join();
        worker_.Start([this, body] {
            lease_.Adopt();
            return body();
        });
        return;
    }
}

void CUpdateSequencer::Tick() {
    if (!Running()) return;
    if (phase_ == Phase::AfterWait || phase_ == Phase::Pause) {
        if (platform::NowMs() >= deadlineMs_) Enter(NextOf(phase_));
        return;
    }
    // Erase time is counted in 100 ms steps, one per Tick.
    if (worker_.ExitCode() == platform::Worker::kRunning) {
        if (phase_ == Phase::Erase) eraseElapsedMs_ += 100;
        return;
    }
    worker_.Join();
    StepEnded(worker_.ExitCode());
}

void CUpdateSequencer::StepEnded(int code) {
    if (code == THREAD_EXIT_SUCCESS) return Enter(NextOf(phase_));
    const bool cycle = phase_ == Phase::Erase || phase_ == Phase::Write || phase_ == Phase::Verify;
    // A failure in Prepare, Finish or After ends the run at once, without retry.
    if (!cycle) return End(phase_, code);
    // The sink hears of every failed cycle, the last one included.
    sink_.OnStepFailed(phase_, code, retry_);
    // With retryMax 2 a run has up to three cycles; a third failed verify ends the run with
    // Phase::Verify.
    if (retry_ < plan_.retryMax) {
        ++retry_;
        return Enter(Phase::Erase);
    }
    End(phase_, code);
}

void CUpdateSequencer::End(Phase phase, int code) {
    // The lease comes back to this thread, which closes the port and lets the link go.
    lease_.Adopt();
    session_.reset();
    lease_.Release();
    // The sink receives the actual phase, while phase_ records only Done or Failed.
    phase_ = phase == Phase::Done ? Phase::Done : Phase::Failed;
    sink_.OnFinished(phase, code, retry_);
}

void CUpdateSequencer::RunToEnd() {
    // The view's 100 ms ticks, blocking: a pause sleeps to its next tick (no worker runs then, so this
    // thread moves the time); a step waits for its worker's end or the next tick while the worker moves it.
    while (Running()) {
        // During a wait this thread sleeps; during a step it waits up to 100 ms for the worker to
        // end.
        if (phase_ == Phase::AfterWait || phase_ == Phase::Pause)
            platform::Sleep(100);
        else
            worker_.WaitFor(100);
        Tick();
    }
}

}  // namespace update

#pragma once
// The one erase/write/verify sequencer of the update functions: a plain state machine that the owning
// view ticks every 100 ms. Each step runs in a worker; the device link is leased from Start to the end of
// the run and handed from worker to worker, so no other operation (a logger tick) can use or close the
// port between the steps. Pauses are deadlines on the clock, never sleeps on the ticking thread. A failed
// erase, write or verify starts the whole cycle again while retries remain.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "link/PortSession.h"
#include "platform/Worker.h"

namespace update {

enum class Phase {
    Idle,
    Prepare,  // open the port, enter the boot firmware, load the image
    Erase,
    AfterWait,  // the pause between erase and write
    Write,
    Verify,
    Finish,  // after a verified write (leave the boot firmware)
    Pause,   // the pause after success
    After,   // after the pause (read-back)
    Done,
    Failed,
};

// Cause written to the error log.
enum UPDATE_ERROR_TYPE {
    UPDATE_ERROR_UNKNOWN = 0,
    UPDATE_ERROR_ERASE = 1,
    UPDATE_ERROR_WRITE = 2,
    UPDATE_ERROR_READ = 3,
    UPDATE_ERROR_VERIFY = 4,
};

// The steps of one run; each returns a THREAD_EXIT code (0 success). An empty step is skipped.
struct UPDATE_PLAN {
    std::function<int()> prepare, erase, write, verify, finish, after;
    int retryMax = 0;
    int afterEraseWaitMs = 0;
    int successPauseMs = 0;
};

// The PEC choice of an update form whose PEC box is checked: show(text) tells of the board check while it
// runs and of its end ("...Finish!"); a board without PEC says so in a box. True: PEC is used.
bool ChoosePec(const std::function<void(const std::string&)>& show);

class IUpdateSink {
  public:
    virtual ~IUpdateSink() = default;
    // A step failed (before the retry decision): the retry count so far.
    virtual void OnStepFailed(Phase phase, int exitCode, int retry) = 0;
    // The run ended: Done, or Failed with the phase and exit code that ended it.
    virtual void OnFinished(Phase phase, int exitCode, int retry) = 0;
};

class CUpdateSequencer {
  public:
    explicit CUpdateSequencer(IUpdateSink& sink) : sink_(sink) {}
    ~CUpdateSequencer();
    CUpdateSequencer(const CUpdateSequencer&) = delete;
    CUpdateSequencer& operator=(const CUpdateSequencer&) = delete;

    // Takes the link (the user is told when another operation holds it) and starts the first step.
    bool Start(UPDATE_PLAN plan);
    // Advances the run: polls the running step, ends pauses whose deadline passed.
    void Tick();
    bool Running() const { return phase_ != Phase::Idle && phase_ != Phase::Done && phase_ != Phase::Failed; }
    Phase CurrentPhase() const { return phase_; }
    int Retry() const { return retry_; }
    int ElapsedEraseMs() const { return eraseElapsedMs_; }
    // Opens the port for the run on the worker that first needs it; false when it does not open.
    bool OpenPort();
    // Runs the plan to its end on this thread (headless callers, a closing view); blocks while a step runs.
    void RunToEnd();

  private:
    void Enter(Phase phase);
    void StepEnded(int code);
    void End(Phase phase, int code);
    std::function<int()>& StepOf(Phase phase);
    static Phase NextOf(Phase phase);

    IUpdateSink& sink_;
    UPDATE_PLAN plan_;
    Phase phase_ = Phase::Idle;
    int retry_ = 0;
    int eraseElapsedMs_ = 0;
    int64_t deadlineMs_ = 0;
    platform::Worker worker_;
    CLinkLease lease_;
    std::optional<CPortSession> session_;
};

}  // namespace update

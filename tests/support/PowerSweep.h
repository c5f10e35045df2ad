#pragma once
// The power-loss sweep: runs a device job once without faults to count its transactions, then, for each
// cut point, runs it again from the fresh starting state with the gauge's power cut before that
// transaction, restarts the gauge from the state it saved and the tool's process objects from clean, runs
// the job once more and checks the invariant the test gives: the job completed, or the tool named the area
// it left incomplete. Cut points: every transaction of a short run; for a run of more than
// PowerOptions::everyIndexUpTo transactions every transaction that is not a page transfer (erases, status
// polls, mode changes, ...) and PowerOptions::pageCuts page transfers spread evenly over the run.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/FaultSweep.h"

namespace sweep {

struct PowerOperation {
    // Builds the fresh starting state (process objects, gauge, documents) and returns its gauge.
    std::function<sim::CSimGauge&()> fresh;
    // Builds fresh process objects and documents around a new gauge started from state (the saved state
    // of the gauge whose power was cut), as a restarted tool and its user would, and returns that gauge.
    // Default: fresh(), whose gauge then loads state (fresh may have read its starting gauge: its
    // documents then hold what the user's would).
    std::function<sim::CSimGauge&(const std::vector<uint8_t>& state)> restart;
    // Runs the job once, answering questions through the scripted user.
    std::function<void()> run;
    // The job after the restart (default: run); it queues what a restarted gauge makes the tool ask.
    std::function<void()> rerun;
    // Optional: the invariant after the run the cut stopped ("" when it holds).
    std::function<std::string()> afterCut;
    // After the rerun: "" when the job completed, or when the texts shown name the incomplete area.
    std::function<std::string()> afterRerun;
    // The texts the user was shown in the last run (for the report).
    std::function<std::vector<std::string>()> shown;
};

struct PowerOptions {
    uint64_t everyIndexUpTo = 300;
    int pageCuts = 24;
    // Overrides the rule: whether to cut before the fault-free run's transaction at index.
    std::function<bool(uint64_t index, const sim::LogEntry& entry)> cutAt;
    Slice slice;  // of the cut points, in their order
};

// A page transfer: the boot firmware's page write, request and data, or a firmware-update package record.
bool PageTransfer(const sim::LogEntry& entry);
// The indices (1-based, of the fault-free run) the sweep cuts before.
std::vector<uint64_t> CutPoints(const std::vector<sim::LogEntry>& clean, const PowerOptions& options);

// Fills the firmware area (the code flash below the Fixed data) with bytes that are never erased, so a
// restart finds the firmware whole, as on a gauge that was programmed.
void LoadWholeFirmware(sim::CSimGauge& gauge);

// Result::runs is the number of cut points swept. A cut point the run ended before is a finding: the
// virtual clock makes a run repeat the fault-free one up to its cut.
Result PowerSweep(const PowerOperation& operation, const PowerOptions& options = {});

// Records the sweep's figures with the running test (in its XML output): the fault-free run's
// transactions, the cut points swept and the restarts that came up in the boot firmware.
inline void RecordFigures(const Result& result) {
    ::testing::Test::RecordProperty("transactions", int(result.transactions));
    ::testing::Test::RecordProperty("cut_points", result.runs);
    ::testing::Test::RecordProperty("boot_restarts", result.bootRestarts);
}

}  // namespace sweep

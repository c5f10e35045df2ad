#pragma once
// The fault sweep: runs a device operation once without faults to count its transactions, then once per
// transaction index and fault kind from the same fresh starting state, and checks the invariant the test
// gives after each faulty run and after a fault-free retry. Every function that writes the gauge runs its
// writes under it (docs/architecture.md).
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "sim/SimGauge.h"

namespace sweep {

// Whether a fault case can change the transaction the fault-free run logged at its index (a short block
// needs a read, a boot status a status read of the boot firmware, a wrong PEC a transaction with PEC). The
// sweep leaves out the indices where it cannot: the run would be the fault-free one again.
bool Applies(const sim::FaultCase& fault, const sim::LogEntry& entry);

struct Operation {
    // Builds the fresh starting state (process objects, gauge, editor) and returns its gauge.
    std::function<sim::CSimGauge&()> fresh;
    // Runs the operation once, answering questions through the scripted user.
    std::function<void()> run;
    // The invariant after a faulty run: "" when it holds, else what is wrong.
    std::function<std::string()> check;
    // After the faulty run's check: runs the operation again without faults; "" when it completed.
    std::function<std::string()> retry;
    // The texts the user was shown in the last run (for the report).
    std::function<std::vector<std::string>()> shown;
};

// One of several parts of a sweep, so that a long sweep runs as several tests side by side: the part takes
// every parts-th of the sweep's runs, from its part-th on; the parts together run every one.
struct Slice {
    int part = 0;
    int parts = 1;
    bool Takes(uint64_t n) const { return parts <= 1 || n % uint64_t(parts) == uint64_t(part); }
};

struct Options {
    std::vector<sim::FaultCase> faults = sim::SweepFaults();
    // Which transactions of the fault-free run to sweep (default: every one).
    std::function<bool(uint64_t index, const sim::LogEntry& entry)> sweepIndex;
    Slice slice;  // of the (fault, index) runs, in the order the sweep makes them
};

struct Finding {
    uint64_t index = 0;
    std::string fault;        // the fault case's name
    std::string transaction;  // the fault-free run's transaction at index
    std::string problem;
    std::vector<std::string> texts;
    bool bootRestart = false;  // power-loss sweep: the restarted gauge came up in its boot firmware
};

struct Result {
    uint64_t transactions = 0;  // of the fault-free run
    int runs = 0;               // faulty runs
    int bootRestarts = 0;       // power-loss sweep: restarts that came up in the boot firmware
    std::vector<Finding> findings;
    std::string Report() const;  // one block per finding: index, kind, transaction, problem, texts shown
};

// A faulty run that ended before the fault's transaction is a finding: on virtual time a run repeats the
// fault-free one transaction by transaction up to its fault, so it never reached what it was to test.
Result Sweep(const Operation& operation, const Options& options = {});

// "" when a run of transactions reached the transaction at index (1-based), else what it did instead.
std::string EndedBefore(uint64_t transactions, uint64_t index);

// The fault-free run both sweeps start from: its transactions (the indices a sweep may hit) go into clean,
// their count and any problem check names (as a finding of kind label) into result.
void RunClean(const std::function<sim::CSimGauge&()>& fresh, const std::function<void()>& run,
              const std::function<std::string()>& check,
              const std::function<std::vector<std::string>()>& shown, const char* label,
              std::vector<sim::LogEntry>& clean, Result& result);

}  // namespace sweep

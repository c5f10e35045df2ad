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

enum class Kind {
    NackOnce,      // the transaction is not acknowledged
    NackTwice,     // it and the next one are not acknowledged
    TimeOut,       // the transaction times out
    ShortBlock,    // a block read answers one byte short
    ZeroBlock,     // a block read answers no bytes
    BootStatusFF,  // a status read of the boot firmware answers 0xFF
    WrongPec,      // the transaction's PEC is wrong (only where PEC is on)
    CorruptByte,   // one byte of a read reply arrives changed
};
const char* KindName(Kind kind);
std::vector<Kind> AllKinds();

// The fault that hits transaction index (1 = the operation's first) with kind, or nothing when the kind
// cannot hit that transaction (a short block on a write, a wrong PEC without PEC). cleanLog holds the
// operation's transactions of the fault-free run, the first at [0].
std::optional<sim::Fault> FaultAt(Kind kind, uint64_t index, const std::vector<sim::LogEntry>& cleanLog);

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

struct Options {
    std::vector<Kind> kinds = AllKinds();
    // Which transactions of the fault-free run to sweep (default: every one).
    std::function<bool(uint64_t index, const sim::LogEntry& entry)> sweepIndex;
};

struct Finding {
    uint64_t index = 0;
    Kind kind = Kind::NackOnce;
    std::string transaction;  // the fault-free run's transaction at index
    std::string problem;
    std::vector<std::string> texts;
};

struct Result {
    uint64_t transactions = 0;  // of the fault-free run
    int runs = 0;               // faulty runs
    std::vector<Finding> findings;
    std::string Report() const;  // one block per finding: index, kind, transaction, problem, texts shown
};

Result Sweep(const Operation& operation, const Options& options = {});

}  // namespace sweep

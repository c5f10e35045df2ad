/*
 * Runs an operation once without faults through RunClean, which keeps the transactions it logged,
 * then for each fault case and each of those transactions that Applies accepts it builds the fresh
 * state again, injects the fault at that transaction, runs, checks, clears the faults and retries.
 * Options narrow the runs: sweepIndex filters indices and the slice takes a share of the remaining
 * runs. Every problem, with the faulty run's texts, becomes a Finding in one Result, which Report
 * turns into text.
 */
#include "tests/support/FaultSweep.h"

#include <sstream>
#include <string>

#include "link/BootProtocol.h"

namespace sweep {

bool Applies(const sim::FaultCase& fault, const sim::LogEntry& e) {
    // Fail and PowerCut match any transaction; the other kinds need something in the logged entry,
    // such as PEC, received bytes or a read phase, for the fault to act on.
    switch (fault.fault.kind) {
        case sim::FaultKind::Fail:
        case sim::FaultKind::PowerCut:
            return true;
        case sim::FaultKind::WrongPec:
            return e.pec;
        case sim::FaultKind::ShortBlock:
            return e.kind == smbus::Kind::ReadBlock && !e.received.empty();
        case sim::FaultKind::BootStatus:
            return e.kind == smbus::Kind::ReadBlock && e.command == boot::kCmdStatus &&
                   e.mode == sim::Mode::Boot;
        case sim::FaultKind::CorruptByte:
            return smbus::HasReadPhase(e.kind) && !e.received.empty();
    }
    // Reached only by a kind value outside the cases, which is then swept at every index.
    return true;
}

std::string EndedBefore(uint64_t transactions, uint64_t index) {
    // Index is 1-based: a run of 5 transactions reached index 5 (5 >= 5 gives ""), but not index
    // 6.
    if (transactions >= index) return "";
    return "the run ended after " + std::to_string(transactions) + " transactions, before transaction " +
           std::to_string(index) + "; ";
}

std::string Result::Report() const {
    std::ostringstream out;
    out << findings.size() << " of " << runs << " faulty runs broke the invariant (" << transactions
        << " transactions without faults)\n";
    for (const Finding& f : findings) {
        out << "- transaction " << f.index << " (" << f.transaction << "), " << f.fault << ": " << f.problem
            << "\n";
        for (const std::string& t : f.texts) out << "    shown: \"" << t << "\"\n";
    }
    return out.str();
}

void RunClean(const std::function<sim::CSimGauge&()>& fresh, const std::function<void()>& run,
              const std::function<std::string()>& check,
              const std::function<std::vector<std::string>()>& shown, const char* label,
              std::vector<sim::LogEntry>& clean, Result& result) {
    sim::CSimGauge& gauge = fresh();
    const uint64_t before = gauge.TransactionCount();
    run();
    // Entries up to before were logged while fresh() built the state, so clean holds only the
    // run's own transactions and clean[index - 1] is transaction index.
    for (const sim::LogEntry& e : gauge.Log())
        if (e.index > before) clean.push_back(e);
    result.transactions = gauge.TransactionCount() - before;
    if (const std::string problem = check(); !problem.empty())
        result.findings.push_back({0, label, "", problem, shown()});
}

Result Sweep(const Operation& op, const Options& options) {
    Result result;
    std::vector<sim::LogEntry> clean;
    RunClean(op.fresh, op.run, op.check, op.shown, "no fault", clean, result);
    uint64_t planned = 0;
    for (const sim::FaultCase& fault : options.faults) {
        for (uint64_t index = 1; index <= clean.size(); ++index) {
            const sim::LogEntry& entry = clean[index - 1];
            if (!Applies(fault, entry) || (options.sweepIndex && !options.sweepIndex(index, entry))) continue;
            // Planned counts only runs that passed the filters, so the slices split exactly those;
            // with parts = 3, part 1 takes runs 1, 4, 7 and so on.
            if (!options.slice.Takes(planned++)) continue;
            sim::CSimGauge& gauge = op.fresh();
            const uint64_t before = gauge.TransactionCount();
            gauge.InjectFault(fault.At(int(index)));
            op.run();
            ++result.runs;
            std::string problem = EndedBefore(gauge.TransactionCount() - before, index);
            problem += op.check();
            // The texts are taken before the retry, so a finding shows what the faulty run showed.
            const std::vector<std::string> texts = op.shown();
            // The faults are cleared first so that the retry runs without faults.
            gauge.ClearFaults();
            if (const std::string retry = op.retry(); !retry.empty())
                problem += (problem.empty() ? "" : "; ") + std::string("retry: ") + retry;
            if (!problem.empty())
                result.findings.push_back(
                    {index, fault.name, entry.ToString().substr(0, 96), problem, texts});
        }
    }
    return result;
}

}  // namespace sweep

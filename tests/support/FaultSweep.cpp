#include "tests/support/FaultSweep.h"

#include <algorithm>
#include <sstream>

#include "link/BootProtocol.h"

namespace sweep {

const char* KindName(Kind kind) {
    switch (kind) {
        case Kind::NackOnce: return "NACK once";
        case Kind::NackTwice: return "NACK twice";
        case Kind::TimeOut: return "time-out";
        case Kind::ShortBlock: return "block one byte short";
        case Kind::ZeroBlock: return "zero-length block";
        case Kind::BootStatusFF: return "boot status 0xFF";
        case Kind::WrongPec: return "wrong PEC";
        case Kind::CorruptByte: return "corrupted reply byte";
    }
    return "?";
}

std::vector<Kind> AllKinds() {
    return {Kind::NackOnce,   Kind::NackTwice,    Kind::TimeOut,  Kind::ShortBlock,
            Kind::ZeroBlock,  Kind::BootStatusFF, Kind::WrongPec, Kind::CorruptByte};
}

namespace {

bool Succeeded(const sim::LogEntry& e) { return !LinkFailed(e.status); }
bool Reads(const sim::LogEntry& e) { return smbus::HasReadPhase(e.kind); }

// The transactions the gauge's fault of a kind counts (its skip counts them): the same filter its check
// applies, as the fault-free run's log shows it.
bool Counts(Kind kind, const sim::LogEntry& e) {
    switch (kind) {
        case Kind::ShortBlock:
        case Kind::ZeroBlock:
            return e.kind == smbus::Kind::ReadBlock && Succeeded(e);
        case Kind::BootStatusFF:
            return e.kind == smbus::Kind::ReadBlock && Succeeded(e) && e.command == boot::kCmdStatus &&
                   e.mode == sim::Mode::Boot;
        case Kind::WrongPec:
            return e.pec && (Reads(e) ? Succeeded(e) : (e.status & 0xFF) != LINK_ERR_NACK || Succeeded(e));
        default:
            return true;
    }
}

}  // namespace

std::optional<sim::Fault> FaultAt(Kind kind, uint64_t index, const std::vector<sim::LogEntry>& cleanLog) {
    if (index == 0 || index > cleanLog.size()) return std::nullopt;
    const sim::LogEntry& target = cleanLog[index - 1];
    sim::Fault fault;
    switch (kind) {
        case Kind::NackOnce:
            return sim::Fault::FailNth(int(index));
        case Kind::NackTwice:
            fault = sim::Fault::FailNth(int(index));
            fault.times = 2;
            return fault;
        case Kind::TimeOut:
            return sim::Fault::FailNth(int(index), LINK_ERR_TIMEOUT);
        case Kind::ShortBlock:
        case Kind::ZeroBlock:
            if (!Counts(kind, target) || target.received.empty()) return std::nullopt;
            fault = sim::Fault::ShortBlockOn(-1, kind == Kind::ZeroBlock ? 255 : 1, 1);
            break;
        case Kind::BootStatusFF:
            if (!Counts(kind, target)) return std::nullopt;
            fault = sim::Fault::BootStatusIs(0xFF, 1);
            break;
        case Kind::WrongPec:
            if (!Counts(kind, target)) return std::nullopt;
            fault = sim::Fault::WrongPecOn(-1, 1);
            break;
        case Kind::CorruptByte:
            return std::nullopt;  // the simulated gauge has no such fault yet
    }
    fault.skip = int(std::count_if(cleanLog.begin(), cleanLog.begin() + long(index - 1),
                                   [kind](const sim::LogEntry& e) { return Counts(kind, e); }));
    return fault;
}

std::string Result::Report() const {
    std::ostringstream out;
    out << findings.size() << " of " << runs << " faulty runs broke the invariant (" << transactions
        << " transactions without faults)\n";
    for (const Finding& f : findings) {
        out << "- transaction " << f.index << " (" << f.transaction << "), " << KindName(f.kind) << ": "
            << f.problem << "\n";
        for (const std::string& t : f.texts) out << "    shown: \"" << t << "\"\n";
    }
    return out.str();
}

Result Sweep(const Operation& op, const Options& options) {
    Result result;
    std::vector<sim::LogEntry> clean;
    {
        sim::CSimGauge& gauge = op.fresh();
        const uint64_t before = gauge.TransactionCount();
        op.run();
        for (const sim::LogEntry& e : gauge.Log())
            if (e.index > before) clean.push_back(e);
        result.transactions = gauge.TransactionCount() - before;
        if (const std::string problem = op.check(); !problem.empty())
            result.findings.push_back({0, Kind::NackOnce, "no fault", problem, op.shown()});
    }
    for (Kind kind : options.kinds) {
        for (uint64_t index = 1; index <= clean.size(); ++index) {
            if (options.sweepIndex && !options.sweepIndex(index, clean[index - 1])) continue;
            const std::optional<sim::Fault> fault = FaultAt(kind, index, clean);
            if (!fault) continue;
            sim::CSimGauge& gauge = op.fresh();
            gauge.InjectFault(*fault);
            op.run();
            ++result.runs;
            std::string problem = op.check();
            const std::vector<std::string> texts = op.shown();
            gauge.ClearFaults();
            if (const std::string retry = op.retry(); !retry.empty())
                problem += (problem.empty() ? "" : "; ") + std::string("retry: ") + retry;
            if (!problem.empty())
                result.findings.push_back({index, kind, clean[index - 1].ToString(), problem, texts});
        }
    }
    return result;
}

}  // namespace sweep

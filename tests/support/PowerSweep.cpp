/*
 * Runs a job once without power cuts through RunClean, with afterRerun as its check, and picks the
 * cut points from the transactions it logged. Each cut point rebuilds the fresh state and cuts the
 * gauge's power before that transaction. A run that never lost power becomes a finding. Otherwise
 * the saved state bytes start a restarted gauge, the job runs again and the checks after the cut
 * and after the rerun decide whether there is a finding. The texts of both runs go into it.
 */
#include "tests/support/PowerSweep.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "link/BootProtocol.h"
#include "link/GaugeProtocol.h"

namespace sweep {

bool PageTransfer(const sim::LogEntry& e) {
    if (e.mode == sim::Mode::Boot)
        return e.command == boot::kCmdPageWrite || e.command == boot::kCmdPageRequest ||
               e.command == boot::kCmdPageData;
    return e.kind == smbus::Kind::WriteBlock && e.command == gauge::kFwUpdateRecord;
}

std::vector<uint64_t> CutPoints(const std::vector<sim::LogEntry>& clean, const PowerOptions& options) {
    std::vector<uint64_t> points;
    std::vector<uint64_t> pages;
    for (uint64_t index = 1; index <= clean.size(); ++index) {
        const sim::LogEntry& e = clean[index - 1];
        if (options.cutAt) {
            if (options.cutAt(index, e)) points.push_back(index);
        } else if (clean.size() <= options.everyIndexUpTo || !PageTransfer(e)) {
            points.push_back(index);
        } else {
            pages.push_back(index);
        }
    }
    // Pages spread evenly, the first and the last among them.
    const size_t n = pages.size(), want = size_t(std::max(options.pageCuts, 2));
    for (size_t k = 0; n > 0 && k < std::min(n, want); ++k)
        points.push_back(pages[n <= want ? k : k * (n - 1) / (want - 1)]);
    // Sorting merges the pages back into transaction order, the order the slice counts in.
    std::sort(points.begin(), points.end());
    points.erase(std::unique(points.begin(), points.end()), points.end());
    return points;
}

void LoadWholeFirmware(sim::CSimGauge& gauge) {
    std::vector<uint8_t> firmware(std::min(gauge.Config().fixedStart, sim::kCodeFlashSize));
    // Byte i is i * 7 mod 255; byte 40, for example, is 280 mod 255 = 25.
    for (size_t i = 0; i < firmware.size(); ++i) firmware[i] = uint8_t(i * 7 % 0xFF);
    gauge.LoadFlash(0, firmware);
}

Result PowerSweep(const PowerOperation& op, const PowerOptions& options) {
    Result result;
    std::vector<sim::LogEntry> clean;
    RunClean(op.fresh, op.run, op.afterRerun, op.shown, "no power cut", clean, result);
    // The default restart throws when the state does not load, which ends the sweep instead of
    // adding a finding.
    const auto restart =
        op.restart ? op.restart : [&op](const std::vector<uint8_t>& state) -> sim::CSimGauge& {
        sim::CSimGauge& gauge = op.fresh();
        std::string problem;
        if (!gauge.LoadStateBytes(state, problem)) throw std::runtime_error("state not loaded: " + problem);
        return gauge;
    };
    const std::vector<uint64_t> cuts = CutPoints(clean, options);
    for (size_t n = 0; n < cuts.size(); ++n) {
        // The slice counts positions in cuts, not transaction indices.
        if (!options.slice.Takes(n)) continue;
        const uint64_t index = cuts[n];
        sim::CSimGauge& gauge = op.fresh();
        const uint64_t before = gauge.TransactionCount();
        gauge.InjectFault(sim::Fault::PowerCut(int(index)));
        op.run();
        // On virtual time a run repeats the fault-free one transaction by transaction up to its cut; a run
        // that ended first took another way, which this cut point would not test.
        if (!gauge.PoweredOff()) {
            const std::string ended = EndedBefore(gauge.TransactionCount() - before, index);
            result.findings.push_back({index, "power cut", clean[index - 1].ToString().substr(0, 96),
                                       ended.empty() ? "the power was never cut" : ended, op.shown()});
            continue;
        }
        std::string problem;
        // Runs counts only cuts that did power the gauge off.
        ++result.runs;
        if (op.afterCut) problem += op.afterCut();
        std::vector<std::string> texts = op.shown();
        const std::vector<uint8_t> state = gauge.StateBytes();
        // The mode is read from the restarted gauge before the rerun changes it.
        const bool boot = restart(state).GetMode() == sim::Mode::Boot;
        result.bootRestarts += boot ? 1 : 0;
        (op.rerun ? op.rerun : op.run)();
        if (const std::string after = op.afterRerun(); !after.empty())
            problem += (problem.empty() ? "" : "; ") + std::string("after the restart: ") + after;
        if (problem.empty()) continue;
        // The separator splits the texts of the cut run from those shown after the restart.
        texts.push_back("---- after the restart ----");
        for (std::string& t : op.shown()) texts.push_back(std::move(t));
        result.findings.push_back(
            {index, "power cut", clean[index - 1].ToString().substr(0, 96), problem, std::move(texts), boot});
    }
    return result;
}

}  // namespace sweep

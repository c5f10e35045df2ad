// The RMA erase and the escape from PF under the power-loss sweep: the power is cut before every
// transaction; after the gauge and the tool restart, the same job completes (the category erased, the
// failure byte clear), or a box tells what is left.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "history/rma/tests/RmaWorld.h"
#include "tests/support/PowerSweep.h"

using namespace rmatest;

namespace {

constexpr uint16_t kPfStatus = 0x0902;  // failure byte 0x09, mode 0x02

bool CategoryErased(sim::CSimGauge& g) {
    const std::vector<uint8_t> bytes =
        g.ReadFlash(uint32_t(XmlFile.MemArea[AREA_RMA].start), size_t(XmlFile.MemArea[AREA_RMA].size));
    return std::all_of(bytes.begin(), bytes.end(), [](uint8_t b) { return b == 0xFF; });
}

struct Job {
    const char* name;
    bool inPf;                                       // the gauge starts in PF (else with a filled category)
    int (*run)(CRmaEngine&, platform::ScriptedUi&);  // 1: the job reported success
    bool (*done)(sim::CSimGauge&);
    const char* toldLeft;  // a text that tells the user what is left
};

class RmaPowerSweep : public ::testing::TestWithParam<Job> {};

TEST_P(RmaPowerSweep, TheRestartedToolCompletesOrTellsWhatIsLeft) {
    const Job& job = GetParam();
    std::unique_ptr<RmaWorld> state;
    std::unique_ptr<Sink> sink;
    std::unique_ptr<CRmaEngine> engine;
    int ended = 0;
    sweep::PowerOperation op;
    op.fresh = [&]() -> sim::CSimGauge& {
        engine.reset();
        state.reset();
        state = std::make_unique<RmaWorld>();
        sweep::LoadWholeFirmware(*state->world.gauge);
        if (job.inPf)
            state->world.gauge->SetOperationStatus(kPfStatus);
        else
            state->Fill();
        sink = std::make_unique<Sink>();
        engine = std::make_unique<CRmaEngine>(BuildCurrentRmaList(), *sink);
        return *state->world.gauge;
    };
    op.run = [&] { ended = job.run(*engine, state->world.ui); };
    op.afterCut = [&]() -> std::string {
        std::string problem;
        if (ended == 1 && !job.done(*state->world.gauge)) problem += "success reported for a cut job; ";
        if (Serial.Leased() || state->world.board->IsOpen()) problem += "the link is held; ";
        return problem;
    };
    op.afterRerun = [&]() -> std::string {
        if (ended == 1 && job.done(*state->world.gauge)) return "";
        return state->world.ui.Shown(job.toldLeft) ? ""
                                                   : "the job did not complete and no box says what is left";
    };
    op.shown = [&] { return state->world.ui.Texts(); };
    const sweep::Result result = sweep::PowerSweep(op);
    engine.reset();
    state.reset();
    EXPECT_TRUE(result.findings.empty()) << result.Report();
    EXPECT_GT(result.runs, 0);
    sweep::RecordFigures(result);
}

const Job kJobs[] = {
    {.name = "Erase",
     .inPf = false,
     .run =
         [](CRmaEngine& e, platform::ScriptedUi& ui) {
             ui.Expect(platform::Answer::Ok, kRmaEraseQuestion, true);
             return e.EraseRma();
         },
     .done = CategoryErased,
     .toldLeft = "RMA"},
    {.name = "EscapeFromPf",
     .inPf = true,
     .run = [](CRmaEngine& e, platform::ScriptedUi&) { return e.EscapeFromPF(); },
     .done = [](sim::CSimGauge& g) { return (g.OperationStatus() >> 8) == 0; },
     .toldLeft = kRmaEscapePfStillFailed},
};
INSTANTIATE_TEST_SUITE_P(Jobs, RmaPowerSweep, ::testing::ValuesIn(kJobs),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

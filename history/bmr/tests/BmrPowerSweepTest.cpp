// The BMR erase of both command sets under the power-loss sweep: the power is cut before every transaction
// of the erase; the rings are kept in the gauge's saved state, and after the gauge and the tool restart the
// same erase leaves both rings blank, or a box says which data is not erased.
#include <gtest/gtest.h>

#include <memory>

#include "history/bmr/tests/BmrWorld.h"
#include "tests/support/PowerSweep.h"

using namespace monitortest;

namespace {

bool Blank(BmrWorld& w) { return w.bmr->Records(0).empty() && w.bmr->Records(1).empty(); }

class BmrPowerSweep : public ::testing::TestWithParam<int> {};

TEST_P(BmrPowerSweep, TheRestartedToolErasesOrSaysWhatIsLeft) {
    std::unique_ptr<BmrWorld> state;
    int ended = 0;
    sweep::PowerOperation op;
    op.fresh = [&]() -> sim::CSimGauge& {
        state.reset();
        state = std::make_unique<BmrWorld>(GetParam());
        sweep::LoadWholeFirmware(*state->world.gauge);
        return *state->world.gauge;
    };
    op.run = [&] {
        state->world.ui.Expect(platform::Answer::Yes, kBmrEraseQuestion, true);
        ended = state->engine->Erase();
    };
    op.afterCut = [&]() -> std::string {
        std::string problem;
        if (ended == 1 && !Blank(*state)) problem += "success reported for a cut erase; ";
        if (Serial.Leased() || state->world.board->IsOpen()) problem += "the link is held; ";
        return problem;
    };
    op.afterRerun = [&]() -> std::string {
        if (ended == 1 && Blank(*state)) return "";
        return state->world.ui.Shown("not erased")
                   ? ""
                   : "the erase did not complete and no box says what is left";
    };
    op.shown = [&] { return state->world.ui.Texts(); };
    const sweep::Result result = sweep::PowerSweep(op);
    state.reset();
    EXPECT_TRUE(result.findings.empty()) << result.Report();
    EXPECT_GT(result.runs, 0);
    sweep::RecordFigures(result);
}

INSTANTIATE_TEST_SUITE_P(CommandSets, BmrPowerSweep, ::testing::Values(0, 1),
                         [](const auto& info) { return "Set" + std::to_string(info.param); });

}  // namespace

// The memory write of each area and editor under the power-loss sweep: the power is cut before every
// transaction of the write (a few dozen each, so every index is cut); after the gauge and the tool restart,
// the same write completes and leaves the area as the uncut write does, or the box names the area.
#include <gtest/gtest.h>

#include <memory>

#include "memory/tests/MemWriteSweepState.h"
#include "tests/support/PowerSweep.h"

namespace {

using namespace memtest;

class MemWritePowerSweep : public ::testing::TestWithParam<SweepCase> {};

TEST_P(MemWritePowerSweep, TheRestartedToolWritesTheAreaAgainOrNamesIt) {
    const SweepCase c = GetParam();
    std::unique_ptr<State> state;
    std::vector<uint8_t> newFlash;
    std::string areaName;
    auto fresh = [&]() -> sim::CSimGauge& {
        state.reset();
        state = std::make_unique<State>(c.area, c.autoEscape, *c.variant, c.sample);
        sweep::LoadWholeFirmware(*state->world.gauge);
        return *state->world.gauge;
    };
    {
        fresh();
        state->Write();
        ASSERT_EQ((*state->editor)->lastExitCode, THREAD_EXIT_SUCCESS) << state->world.ui.LastText();
        newFlash = state->Flash();
        areaName = std::string((*state->editor)->Area(c.area).desc->name) + " data area";
    }
    sweep::PowerOperation op;
    op.fresh = fresh;
    op.run = [&] { state->Write(); };
    op.rerun = [&] { state->Write(true); };
    op.afterCut = [&]() -> std::string {
        std::string problem;
        if ((*state->editor)->lastExitCode == THREAD_EXIT_SUCCESS && state->Flash() != newFlash)
            problem += "success reported for an area that was not written; ";
        if (Serial.Leased()) problem += "the link is still leased; ";
        if (state->world.board->IsOpen()) problem += "the port is open; ";
        return problem;
    };
    op.afterRerun = [&]() -> std::string {
        const bool done = (*state->editor)->lastExitCode == THREAD_EXIT_SUCCESS && state->Flash() == newFlash;
        return done || state->world.ui.Shown(areaName) ? "" : "the write did not complete and names no area";
    };
    op.shown = [&] { return state->world.ui.Texts(); };
    const sweep::Result result = sweep::PowerSweep(op);
    state.reset();
    EXPECT_TRUE(result.findings.empty()) << result.Report();
    // Every index of these short writes: each cut run reached its cut (a run that ended first is a finding).
    EXPECT_EQ(uint64_t(result.runs), result.transactions);
    sweep::RecordFigures(result);
}

INSTANTIATE_TEST_SUITE_P(Areas, MemWritePowerSweep, ::testing::ValuesIn(kSweepCases), SweepCaseName);

}  // namespace

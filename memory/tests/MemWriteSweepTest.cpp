// The memory write of each area under the fault sweep: a fault of every kind at every transaction leaves the
// area old, or new and verified, or a box that names the area and what it holds; the link is free, the port
// closed, the editor's image as the fault-free write leaves it, and a fault-free retry completes.
#include <gtest/gtest.h>

#include <memory>

#include "memory/tests/MemWriteSweepState.h"
#include "tests/support/FaultSweep.h"

namespace {

using namespace memtest;

class MemWriteSweep : public ::testing::TestWithParam<SweepCase> {};

TEST_P(MemWriteSweep, EveryFaultLeavesTheAreaKnown) {
    const SweepCase c = GetParam();
    std::unique_ptr<State> state;
    std::vector<uint8_t> oldFlash, newFlash, imageAfter;
    std::string areaName;
    {
        // The fault-free write gives what the area and the image hold after it.
        State clean(c.area, c.autoEscape, *c.variant, c.sample);
        oldFlash = clean.Flash();
        clean.Write();
        ASSERT_EQ((*clean.editor)->lastExitCode, THREAD_EXIT_SUCCESS) << clean.world.ui.LastText();
        newFlash = clean.Flash();
        ASSERT_NE(newFlash, oldFlash);
        imageAfter = (*clean.editor)->image;
        areaName = std::string((*clean.editor)->Area(c.area).desc->name) + " data area";
    }
    sweep::Operation op;
    op.fresh = [&]() -> sim::CSimGauge& {
        state.reset();
        state = std::make_unique<State>(c.area, c.autoEscape, *c.variant, c.sample);
        return *state->world.gauge;
    };
    op.run = [&] { state->Write(); };
    op.check = [&]() -> std::string {
        std::string problem;
        const std::vector<uint8_t> flash = state->Flash();
        if (flash != oldFlash && flash != newFlash && !state->world.ui.Shown(areaName))
            problem += "the area holds neither its old nor its new bytes, and no box says so; ";
        if ((*state->editor)->lastExitCode != THREAD_EXIT_SUCCESS && !state->world.ui.Shown(areaName))
            problem += "the failure names no area; ";
        if (Serial.Leased()) problem += "the link is still leased; ";
        if (state->world.board->IsOpen()) problem += "the port is open; ";
        if ((*state->editor)->image != imageAfter) problem += "the editor's image changed; ";
        if (!(*state->editor)->Ctrl(IDC_BTN_WRITE_MCU).enabled) problem += "Write is disabled; ";
        return problem;
    };
    op.retry = [&]() -> std::string {
        state->world.ui.ClearRecord();
        state->Write(true);
        if ((*state->editor)->lastExitCode != THREAD_EXIT_SUCCESS)
            return "ended with " + std::to_string((*state->editor)->lastExitCode) + ": " +
                   state->world.ui.LastText();
        return state->Flash() == newFlash ? "" : "the area differs from the fault-free write";
    };
    op.shown = [&] { return state->world.ui.Texts(); };
    const sweep::Result result = sweep::Sweep(op);
    state.reset();
    EXPECT_TRUE(result.findings.empty()) << result.Report();
    EXPECT_GT(result.runs, 0);
}

INSTANTIATE_TEST_SUITE_P(Areas, MemWriteSweep, ::testing::ValuesIn(kSweepCases), SweepCaseName);

}  // namespace

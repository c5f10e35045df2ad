// The assistant's write under the fault sweep: a fault of every kind at every transaction leaves the Fixed
// area old, or new and verified, or a box that names the area and what it holds; the link is free, the port
// closed, the pages keep the user's values and Write stays enabled, and a fault-free retry completes.
#include <gtest/gtest.h>

#include <memory>

#include "assistant/tests/EverymanWorld.h"
#include "tests/support/FaultSweep.h"

namespace {

using egui_test::World;

// The assistant read the gauge and the user changed two values.
std::unique_ptr<World> Fresh() {
    auto w = std::make_unique<World>();
    w->Read();
    EXPECT_EQ(w->engine->lastExitCode, THREAD_EXIT_SUCCESS);
    EXPECT_TRUE(w->engine->pages[EGUI_PAGE_CHG_CURR_PROT].Enter(0, "6500"));
    EXPECT_TRUE(w->engine->pages[EGUI_PAGE_BT_CHG].Enter(EGUI_ITEM_CV, "4250"));
    w->mem.gauge->ClearLog();
    w->mem.ui.ClearRecord();
    return w;
}

TEST(EverymanSweep, EveryFaultLeavesTheFixedAreaKnown) {
    std::vector<uint8_t> oldFlash, newFlash;
    {
        auto clean = Fresh();
        oldFlash = clean->Flash();
        clean->Write();
        ASSERT_EQ(clean->engine->lastExitCode, THREAD_EXIT_SUCCESS) << clean->mem.ui.LastText();
        newFlash = clean->Flash();
        ASSERT_NE(newFlash, oldFlash);
    }
    std::unique_ptr<World> state;
    const std::string areaName = "Fixed data area";
    sweep::Operation op;
    op.fresh = [&]() -> sim::CSimGauge& {
        state.reset();
        state = Fresh();
        return *state->mem.gauge;
    };
    op.run = [&] { state->Write(); };
    op.check = [&]() -> std::string {
        std::string problem;
        const std::vector<uint8_t> flash = state->Flash();
        const bool told = state->mem.ui.Shown(areaName);
        if (flash != oldFlash && flash != newFlash && !told)
            problem += "the area holds neither its old nor its new bytes, and no box says so; ";
        if (state->engine->lastExitCode != THREAD_EXIT_SUCCESS && !told)
            problem += "the failure names no area; ";
        if (Serial.Leased()) problem += "the link is still leased; ";
        if (state->mem.board->IsOpen()) problem += "the port is open; ";
        if (state->engine->pages[EGUI_PAGE_BT_CHG].Field(EGUI_ITEM_CV) != "4250")
            problem += "the pages lost an edit; ";
        if (!state->engine->writeEnabled) problem += "Write is disabled; ";
        return problem;
    };
    op.retry = [&]() -> std::string {
        state->mem.ui.ClearRecord();
        state->Write();
        if (state->engine->lastExitCode != THREAD_EXIT_SUCCESS)
            return "ended with " + std::to_string(state->engine->lastExitCode) + ": " +
                   state->mem.ui.LastText();
        return state->Flash() == newFlash ? "" : "the area differs from the fault-free write";
    };
    op.shown = [&] { return state->mem.ui.Texts(); };
    const sweep::Result result = sweep::Sweep(op);
    state.reset();
    EXPECT_TRUE(result.findings.empty()) << result.Report();
    EXPECT_GT(result.runs, 0);
}

}  // namespace

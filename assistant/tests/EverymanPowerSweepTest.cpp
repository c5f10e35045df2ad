// The assistant's write under the power-loss sweep: the power is cut before every transaction of the write;
// after the gauge and the tool restart and the user makes the same two edits again,
// the write completes with the Fixed area as the uncut write leaves it, or a box names the area.
#include <gtest/gtest.h>

#include <memory>

#include "assistant/tests/EverymanWorld.h"
#include "tests/support/PowerSweep.h"

namespace {

using egui_test::World;

// The assistant read the gauge and the user changed two values.
std::unique_ptr<World> Fresh() {
    auto w = std::make_unique<World>();
    sweep::LoadWholeFirmware(*w->mem.gauge);
    w->Read();
    EXPECT_EQ(w->engine->lastExitCode, THREAD_EXIT_SUCCESS);
    EXPECT_TRUE(w->engine->pages[EGUI_PAGE_CHG_CURR_PROT].Enter(0, "6500"));
    EXPECT_TRUE(w->engine->pages[EGUI_PAGE_BT_CHG].Enter(EGUI_ITEM_CV, "4250"));
    w->mem.ui.ClearRecord();
    return w;
}

TEST(EverymanPowerSweep, TheRestartedAssistantWritesAgainOrNamesTheArea) {
    std::unique_ptr<World> state;
    std::vector<uint8_t> newFlash;
    {
        state = Fresh();
        state->Write();
        ASSERT_EQ(state->engine->lastExitCode, THREAD_EXIT_SUCCESS) << state->mem.ui.LastText();
        newFlash = state->Flash();
    }
    sweep::PowerOperation op;
    op.fresh = [&]() -> sim::CSimGauge& {
        state.reset();
        state = Fresh();
        return *state->mem.gauge;
    };
    op.run = [&] { state->Write(); };
    op.rerun = [&] {
        // A cut write may have left the unit telling another serial number: the user says it is the unit
        // read.
        if (memtest::UnitQuestionDue(state->engine->unitSource))
            state->mem.ui.Expect(platform::Answer::Yes, memtest::kUnitQuestion);
        state->Write();
    };
    op.afterCut = [&]() -> std::string {
        std::string problem;
        if (state->engine->lastExitCode == THREAD_EXIT_SUCCESS && state->Flash() != newFlash)
            problem += "success reported for a cut write; ";
        if (Serial.Leased() || state->mem.board->IsOpen()) problem += "the link is held; ";
        return problem;
    };
    op.afterRerun = [&]() -> std::string {
        if (state->engine->lastExitCode == THREAD_EXIT_SUCCESS && state->Flash() == newFlash) return "";
        return state->mem.ui.Shown("Fixed data area") ? "" : "the write did not complete and names no area";
    };
    op.shown = [&] { return state->mem.ui.Texts(); };
    const sweep::Result result = sweep::PowerSweep(op);
    state.reset();
    EXPECT_TRUE(result.findings.empty()) << result.Report();
    EXPECT_GT(result.runs, 0);
    sweep::RecordFigures(result);
}

}  // namespace

// Ready and the calibration steps of the step-by-step forms under the fault sweep: whatever fails, the data
// flash is either as it was, or a box has said it is (or may be) erased and the close guard asks; a
// fault-free Ready and calibration afterwards leave every target's result and reference in the gauge.
#include <gtest/gtest.h>

#include <memory>

#include "calibration/tests/SampleWorld.h"
#include "tests/support/FaultSweep.h"

namespace {

using namespace calibtest;
using Op = CSampleEngine::Op;

void SweepFamily(const SAMPLE_FAMILY& family) {
    const std::vector<uint8_t> original = UnitOwn();
    std::unique_ptr<SampleWorld> state;
    sweep::Operation op;
    op.fresh = [&]() -> sim::CSimGauge& {
        state.reset();
        state = std::make_unique<SampleWorld>(family, family.cells);
        state->world.ui.ClearRecord();
        return *state->world.gauge;
    };
    op.run = [&] {
        if (state->engine.Run(Op::Ready) <= SAMPLE_READY_NOT_CALIB) state->CalibrateAll();
    };
    op.check = [&]() -> std::string {
        std::string problem;
        const bool told = state->world.ui.Shown("The data flash is erased") ||
                          state->world.ui.Shown("The data flash may be erased");
        const bool erased = state->world.Own() != original;
        if (erased && !told && !state->engine.State().eraseDf)
            problem += "the data flash changed and neither a box nor a successful Ready says so; ";
        if (erased && !state->engine.Incomplete() && state->engine.State().eraseDf) {
            for (const SAMPLE_CONTROL& c : family.controls)
                if (state->engine.Target(c.target).calib.text == "NG" ||
                    state->engine.Target(c.target).ref.text == "NG")
                    problem += "a failed target counts as calibrated; ";
        }
        if (Serial.Leased()) problem += "the link is still leased; ";
        if (state->world.board->IsOpen()) problem += "the port is open; ";
        return problem;
    };
    op.retry = [&]() -> std::string {
        state->world.ui.ClearRecord();
        if (state->engine.Run(Op::Ready) != SAMPLE_READY_CALIB) return "Ready: " + state->world.ui.LastText();
        if (!state->CalibrateAll()) return "calibration: " + state->world.ui.LastText();
        if (state->engine.Incomplete()) return "the calibration is still incomplete";
        const std::vector<uint8_t> own = state->world.Own();
        for (const SAMPLE_CONTROL& c : family.controls)
            if (state->engine.Target(c.target).calib.text == "OK" &&
                OwnWord(own, 2 * c.target) != 0x4000 + c.target)
                return std::string("no result for ") + c.caption;
        return "";
    };
    op.shown = [&] { return state->world.ui.Texts(); };
    const sweep::Result result = sweep::Sweep(op);
    state.reset();
    EXPECT_TRUE(result.findings.empty()) << result.Report();
    EXPECT_GT(result.runs, 0);
}

TEST(SampleSweep, TenCellReadyAndCalibration) { SweepFamily(TenCellFamily()); }
TEST(SampleSweep, FiveCellReadyAndCalibration) { SweepFamily(FiveCellFamily()); }

}  // namespace

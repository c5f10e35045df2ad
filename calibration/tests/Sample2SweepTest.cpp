// Ready and Finish of the calibration with Own-data backup under the fault sweep: a fault of every kind at
// every transaction leaves the unit's Own data on the gauge, or a box that says the Own area is left erased
// or partly written with the backup kept; a fault-free retry restores the data.
#include <gtest/gtest.h>

#include <memory>

#include "calibration/Sample2Engine.h"
#include "calibration/tests/CalibWorld.h"
#include "tests/support/FaultSweep.h"

namespace {

using namespace calibtest;
using Op = CSample2Engine::Op;

struct State {
    State() {
        engine = std::make_unique<CSample2Engine>();
        engine->OnInitialUpdate();
        world.gauge->ClearLog();
        world.ui.ClearRecord();
    }
    void Calibrate() {
        if (engine->Run(Op::Ready) != SAMPLE_EXIT_OK && !engine->State().finish) return;
        engine->Run(Op::Finish);
    }
    CalibWorld world;
    std::unique_ptr<CSample2Engine> engine;
};

TEST(Sample2Sweep, EveryFaultKeepsTheOwnData) {
    const std::vector<uint8_t> original = UnitOwn();
    std::unique_ptr<State> state;
    sweep::Operation op;
    op.fresh = [&]() -> sim::CSimGauge& {
        state.reset();
        state = std::make_unique<State>();
        return *state->world.gauge;
    };
    op.run = [&] { state->Calibrate(); };
    op.check = [&]() -> std::string {
        std::string problem;
        const bool told = state->world.ui.Shown("Own data area is left");
        if (state->world.Own() != original && !told) problem += "the Own data changed and no box says so; ";
        if (state->world.Own() != original && !state->engine->Backup().BackupKept())
            problem += "the Own data changed and the backup is gone; ";
        if (state->engine->Backup().BackupKept() && state->engine->finished != 0)
            problem += "the close guard is off while the backup waits; ";
        // While the backup waits, whatever the gauge holds, its file can write the unit's data back.
        if (state->engine->Backup().BackupKept() && !BackupFileRestores(state->world, original))
            problem += "the backup waits and its file cannot restore the Own data; ";
        if (Serial.Leased()) problem += "the link is still leased; ";
        if (state->world.board->IsOpen()) problem += "the port is open; ";
        return problem;
    };
    op.retry = [&]() -> std::string {
        state->world.ui.ClearRecord();
        CSample2Engine& e = *state->engine;
        if (!e.State().finish || e.Run(Op::Finish) != SAMPLE_EXIT_OK) {
            if (e.Backup().BackupKept())
                state->world.ui.Expect(platform::Answer::Yes, "Do you use them again ?");
            state->Calibrate();
        }
        if (state->world.Own() != original)
            return "the Own data differ after the retry: " + state->world.ui.LastText();
        return state->engine->finished == 1 ? "" : "the calibration is still pending";
    };
    op.shown = [&] { return state->world.ui.Texts(); };
    const sweep::Result result = sweep::Sweep(op);
    state.reset();
    EXPECT_TRUE(result.findings.empty()) << result.Report();
    EXPECT_GT(result.runs, 0);
}

}  // namespace

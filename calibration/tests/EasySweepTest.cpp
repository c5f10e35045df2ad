// The easy calibration under the fault sweep: a fault of every kind at every transaction of Ready, an execute
// and Finish leaves the unit's Own data beyond the calibration parameters on the gauge, or a box that says
// the Own area is left incomplete with the backup kept; a fault-free retry restores them and ends the
// calibration.
#include <gtest/gtest.h>

#include <memory>

#include "calibration/EasyEngine.h"
#include "calibration/tests/EasyWorld.h"
#include "tests/support/FaultSweep.h"

namespace {

using namespace calibtest;
using Op = CEasyEngine::Op;

struct State {
    State() : world(kEasyIni) {
        DefineEasy(world, false, "GLX7-N", {.series = 10});
        engine = std::make_unique<CEasyEngine>(EasyFamily::TenCell);
        engine->OnInitialUpdate();
        world.gauge->ClearLog();
        world.ui.ClearRecord();
    }
    void Calibrate() {
        if (engine->Run(Op::Ready) == SAMPLE_EXIT_OK) {
            CEasyEngine& e = *engine;
            world.ui.Expect(platform::Answer::Yes, "Are you ready");
            e.State().step[size_t(e.StepIndex("Dsg"))].ref = "3000";
            e.Run(Op::Execute, e.StepIndex("Dsg"));
        }
        if (engine->State().finish) engine->Run(Op::Finish);
    }
    // The unit's data beyond the calibration parameters.
    std::vector<uint8_t> Kept() const {
        const std::vector<uint8_t> own = world.Own();
        return {own.begin() + kSerialOffset, own.end()};
    }
    CalibWorld world;
    std::unique_ptr<CEasyEngine> engine;
};

TEST(EasySweep, EveryFaultKeepsTheOwnData) {
    const std::vector<uint8_t> unit = UnitOwn();
    const std::vector<uint8_t> original(unit.begin() + kSerialOffset, unit.end());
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
        CEasyEngine& e = *state->engine;
        const bool told = state->world.ui.Shown("Own data area is left");
        if (state->Kept() != original && !told) problem += "the Own data changed and no box says so; ";
        if (state->Kept() != original && !e.Backup().BackupKept())
            problem += "the Own data changed and the backup is gone; ";
        if (e.Backup().BackupKept() && e.finished != 0)
            problem += "the close guard is off while the backup waits; ";
        if (e.finished == 1 && state->world.ui.Shown("successful") && e.Backup().BackupKept())
            problem += "success shown with the write-back pending; ";
        // While the backup waits, whatever the gauge holds, its file can write the unit's data back.
        if (state->engine->Backup().BackupKept() && !BackupFileRestores(state->world, unit))
            problem += "the backup waits and its file cannot restore the Own data; ";
        if (Serial.Leased()) problem += "the link is still leased; ";
        if (state->world.board->IsOpen()) problem += "the port is open; ";
        return problem;
    };
    op.retry = [&]() -> std::string {
        state->world.ui.ClearRecord();
        CEasyEngine& e = *state->engine;
        if (!e.State().finish || e.Run(Op::Finish) != SAMPLE_EXIT_OK) {
            if (e.Backup().BackupKept())
                state->world.ui.Expect(platform::Answer::Yes, "Do you use them again ?");
            state->Calibrate();
        }
        if (state->Kept() != original)
            return "the Own data differ after the retry: " + state->world.ui.LastText();
        return e.finished == 1 ? "" : "the calibration is still pending";
    };
    op.shown = [&] { return state->world.ui.Texts(); };
    const sweep::Result result = sweep::Sweep(op);
    state.reset();
    EXPECT_TRUE(result.findings.empty()) << result.Report();
    EXPECT_GT(result.runs, 0);
}

}  // namespace

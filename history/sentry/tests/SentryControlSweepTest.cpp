// Reset, Enable and Disable write the gauge: under every fault of the sweep each either takes effect and
// says so, or tells the user it failed; the port is closed and the link free afterwards.
#include <gtest/gtest.h>

#include <memory>

#include "history/sentry/tests/SentryWorld.h"
#include "tests/support/FaultSweep.h"

namespace {

// One row of the sweep for each control command: the document member to run, the text that
// announces success, and a check on the simulated Sentry that the command actually took effect
// there.
struct ControlCase {
    const char* name;
    int (CSentryDoc::*run)();
    const char* success;
    std::function<bool(sim::CSimSentry&)> done;  // the gauge shows the command's effect
};

class SentryControlSweep : public testing::TestWithParam<ControlCase> {};

// The lambdas below are handed to sweep::Sweep as one operation. op.check returns an empty string
// when every rule holds, and otherwise one clause for each broken rule, so the findings name
// exactly what went wrong.
TEST_P(SentryControlSweep, EveryFaultIsToldOrHarmless) {
    const ControlCase& c = GetParam();
    std::unique_ptr<sentrytest::SentryWorld> world;
    std::unique_ptr<CSentryDoc> doc;
    int result = 0;
    auto run = [&] {
        // Only Reset asks for confirmation, so only its run queues a Yes to that exact question;
        // Enable and Disable ask nothing.
        if (c.run == &CSentryDoc::Reset) world->Ui().Expect(platform::Answer::Yes, "Do you reset Sentry3 ?");
        result = ((*doc).*c.run)();
    };
    sweep::Operation op;
    op.fresh = [&]() -> sim::CSimGauge& {
        // The document is dropped before its world, and that world before the next one is built,
        // so only one world's process objects exist at a time.
        doc.reset();
        world.reset();  // the process objects of one world at a time
        world = std::make_unique<sentrytest::SentryWorld>("3.04");
        // Enable starts from a disabled gauge and the other two from an enabled one, so each
        // enable or disable check can pass only if the command changed the state.
        world->Sentry().SetEnabled(c.run != &CSentryDoc::Enable);
        doc = std::make_unique<CSentryDoc>(SentryGeneration::Second);
        return *world->world.gauge;
    };
    op.run = run;
    op.check = [&]() -> std::string {
        std::string problem;
        const bool shownSuccess = world->Ui().Shown(c.success);
        // A reported success must both show its message and leave its effect on the gauge. A 0
        // result must leave at least one text shown to the user.
        if (result == 1 && (!shownSuccess || !c.done(world->Sentry())))
            problem += "success without its effect; ";
        if (result == 0 && world->Ui().Texts().empty()) problem += "a failure nobody was told of; ";
        if (Serial.Leased()) problem += "the link is still leased; ";
        if (world->world.board->IsOpen()) problem += "the port is open; ";
        return problem;
    };
    op.retry = [&]() -> std::string {
        // Retries on the same world after clearing the record, so a passing retry is judged only
        // by what this run showed and did.
        world->Ui().ClearRecord();
        run();
        return result == 1 && c.done(world->Sentry()) ? "" : "ended with " + world->Ui().LastText();
    };
    op.shown = [&] { return world->Ui().Texts(); };
    const sweep::Result r = sweep::Sweep(op);
    // Torn down in the same order as in op.fresh, the document before its world.
    doc.reset();
    world.reset();
    EXPECT_TRUE(r.findings.empty()) << r.Report();
    EXPECT_GT(r.runs, 0);
}

const ControlCase kControls[] = {
    {.name = "Reset",
     .run = &CSentryDoc::Reset,
     .success = "Sent Sentry3 reset command.",
     .done = [](sim::CSimSentry& s) { return s.Image()[0] == 0 && s.Image()[1] == 0; }},
    {.name = "Enable",
     .run = &CSentryDoc::Enable,
     .success = "Sentry3 enabled.",
     .done = [](sim::CSimSentry& s) { return s.Enabled(); }},
    {.name = "Disable",
     .run = &CSentryDoc::Disable,
     .success = "Sentry3 disabled.",
     .done = [](sim::CSimSentry& s) { return !s.Enabled(); }},
};

INSTANTIATE_TEST_SUITE_P(Commands, SentryControlSweep, testing::ValuesIn(kControls),
                         [](const testing::TestParamInfo<ControlCase>& info) {
                             // The command name becomes the suffix of each generated test name,
                             // for example "Reset".
                             return std::string(info.param.name);
                         });

}  // namespace

// The monitor's functions that talk to the normal firmware, met with the gauge in its boot firmware: each
// asks its own question, leaves the boot firmware and waits before it goes on; when leaving fails it shows
// its own text and ends, except the demonstration, whose button goes on.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "link/BootProtocol.h"
#include "monitor/Demo90.h"
#include "monitor/OperationStatusDoc.h"
#include "monitor/SbdcEngine.h"
#include "monitor/tests/MonitorWorld.h"

using namespace monitortest;

namespace {

struct Functions {
    // The body runs after all members are built. The world loads its sample, then the document and
    // the logger start and the demonstration initialises; a failed start counts as a test failure.
    Functions() {
        world.LoadSample();
        EXPECT_EQ(doc.OnNewDocument(), 1);
        EXPECT_EQ(logger.OnInitialUpdate(), 1);
        demo.OnInitialUpdate();
    }
    MonitorWorld world;
    CSbdcDoc doc;
    CSbdcGridModel grid;
    // The logger is built on doc and grid, which are declared before it and so are built first.
    CSbdcEngine logger{doc, &grid};
    CDemo90Engine demo;
    COperationStatusDoc status;
};

struct Caller {
    const char* name;
    const char* question;
    platform::Icon icon;
    // Compared exactly, so the trailing space after the logger Start text matters.
    const char* escapeFailure;
    bool goesOnAfterFailure;
    std::function<bool(Functions&)> run;  // true: the function went on to its reading
};

const std::vector<Caller>& Callers() {
    static const std::vector<Caller> callers = {
        {"operation status", kEscapeQuestion, platform::Icon::Warning,
         "Fail to escape from FlashUpdate mode.", false,
         [](Functions& f) {
             // Zeroed 128-character buffers, matching the length passed to the call.
             char mode[128] = {}, reason[128] = {};
             return f.status.GetOperationStatus(mode, reason, 128) == 1;
         }},
        {"logger Start", kBootQuestion, platform::Icon::Warning, "SMBus communication error ! ", false,
         [](Functions& f) {
             f.logger.OnBnClickedButtonStart();
             return f.logger.Acquiring();
         }},
        {"logger Get Data 1 Time", kBootQuestion, platform::Icon::Warning, "SMBus communication error !",
         false,
         [](Functions& f) {
             f.logger.OnBnClickedButtonGetData();
             // Any tick that ran counts as a reading.
             return f.logger.TicksRun() > 0;
         }},
        {"demonstration Get Data One Time", kBootQuestion, platform::Icon::Question,
         "SMBus communication error !", true,
         [](Functions& f) {
             f.demo.OnBtnGetDataOneTime();
             // A non-empty voltage shows that the reading ran.
             return !f.demo.Display().voltage.empty();
         }},
        {"demonstration Start", kBootQuestion, platform::Icon::Question, "SMBus communication error !", true,
         [](Functions& f) {
             f.demo.OnBtnStart();
             return f.demo.TimerRunning();
         }},
    };
    return callers;
}

TEST(BootEscape, EachFunctionAsksLeavesAndWaitsBeforeItGoesOn) {
    for (const Caller& c : Callers()) {
        SCOPED_TRACE(c.name);
        Functions f;
        // Each case starts with the gauge in the boot firmware and answers Yes to the function's
        // own question.
        f.world.gauge->SetMode(sim::Mode::Boot);
        f.world.ui.Expect(platform::Answer::Yes, c.question, true);
        const int64_t before = f.world.clock.NowUs();
        EXPECT_TRUE(c.run(f));
        EXPECT_EQ(f.world.gauge->GetMode(), sim::Mode::Normal);
        // The clock counts microseconds and waitAfterEscape milliseconds, hence the factor of
        // 1000.
        EXPECT_GE(f.world.clock.NowUs() - before, theApp.waitAfterEscape * 1000);
        ASSERT_FALSE(f.world.ui.Boxes().empty());
        // The first box is the Yes/No confirmation. It carries a warning icon for the status and
        // logger and a question icon for the demonstration.
        EXPECT_EQ(f.world.ui.Boxes()[0].caption, "Confirmation");
        EXPECT_EQ(f.world.ui.Boxes()[0].buttons, platform::Buttons::YesNo);
        EXPECT_EQ(f.world.ui.Boxes()[0].icon, c.icon);
        EXPECT_EQ(f.world.ui.Texts(), std::vector<std::string>{c.question});
        // The serial port ends closed in every case.
        EXPECT_EQ(Serial.portOpen, 0);
    }
}

TEST(BootEscape, AFailedEscapeShowsEachFunctionsOwnText) {
    for (const Caller& c : Callers()) {
        SCOPED_TRACE(c.name);
        Functions f;
        f.world.gauge->SetMode(sim::Mode::Boot);
        // The leave command is refused with a NACK, and the gauge stays in the boot firmware.
        f.world.gauge->InjectFault(
            sim::Fault::FailCommand(boot::kCmdLeave, 1, LINK_ERR_NACK, sim::Mode::Boot));
        f.world.ui.Expect(platform::Answer::Yes, c.question, true);
        const int64_t before = f.world.clock.NowUs();
        EXPECT_EQ(c.run(f), c.goesOnAfterFailure);
        EXPECT_EQ(f.world.gauge->GetMode(), sim::Mode::Boot);
        const std::vector<std::string> texts = f.world.ui.Texts();
        // The question comes first and the function's own failure text second, the latter in a box
        // with the application caption and no icon.
        ASSERT_GE(texts.size(), 2u);
        EXPECT_EQ(texts[0], c.question);
        EXPECT_EQ(texts[1], c.escapeFailure);
        EXPECT_EQ(f.world.ui.Boxes()[1].caption, platform::kAppCaption);
        EXPECT_EQ(f.world.ui.Boxes()[1].icon, platform::Icon::None);
        if (c.goesOnAfterFailure) {
            // The demonstration waits as after a successful escape and its reading shows the silent gauge.
            EXPECT_GE(f.world.clock.NowUs() - before, theApp.waitAfterEscape * 1000);
        } else {
            // The other functions stop right after the failure: exactly two texts, and less than
            // the escape wait has passed.
            EXPECT_EQ(texts.size(), 2u);
            EXPECT_LT(f.world.clock.NowUs() - before, theApp.waitAfterEscape * 1000);
        }
        EXPECT_EQ(Serial.portOpen, 0);
    }
}

TEST(BootEscape, TheAnswerNoEndsEveryFunctionInTheBootFirmware) {
    for (const Caller& c : Callers()) {
        SCOPED_TRACE(c.name);
        Functions f;
        f.world.gauge->SetMode(sim::Mode::Boot);
        // Answering No must end each function without leaving the boot firmware and without any
        // further text.
        f.world.ui.Expect(platform::Answer::No, c.question, true);
        EXPECT_FALSE(c.run(f));
        EXPECT_EQ(f.world.gauge->GetMode(), sim::Mode::Boot);
        EXPECT_EQ(f.world.ui.Texts(), std::vector<std::string>{c.question});
        EXPECT_EQ(Serial.portOpen, 0);
    }
}

}  // namespace

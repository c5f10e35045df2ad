// The step runner every calibration form runs its steps on: a running step refuses the frame's close before
// the form's own question is asked, and the frames find a form whose Own data are not yet written back.
#include <gtest/gtest.h>

#include <QMdiArea>
#include <QMdiSubWindow>
#include <atomic>
#include <thread>

#include "calibration/qt/StepRunner.h"
#include "platform/ScriptedUi.h"

namespace {

constexpr const char* kRunning = "A calibration step is still running.\nPlease wait until it ends.";

struct Form {
    Form() : view(new QWidget), runner(new CStepRunner(view, [this] { ++ticks; })) {
        frame = area.addSubWindow(view);
        area.show();
        frame->show();
        runner->GuardFrame([this] {
            ++asked;
            return mayClose;
        });
    }
    QMdiArea area;
    QWidget* view;
    CStepRunner* runner;
    QMdiSubWindow* frame = nullptr;
    int ticks = 0, asked = 0, ended = -1;
    bool mayClose = false;
};

TEST(StepRunner, RunningStepRefusesTheCloseBeforeTheFormsQuestion) {
    platform::ScriptedUi ui;
    Form form;
    std::atomic<bool> release{false};
    form.runner->Start(
        [&] {
            release.wait(false);
            return 1;
        },
        [&](int code) { form.ended = code; });
    ASSERT_TRUE(form.runner->Running());
    form.frame->close();
    EXPECT_TRUE(form.frame->isVisible());
    EXPECT_EQ(form.asked, 0);
    EXPECT_EQ(ui.LastText(), kRunning);

    release = true;
    release.notify_all();
    form.runner->Wait();
    EXPECT_FALSE(form.runner->Running());
    EXPECT_EQ(form.ended, 1);
    ui.ClearRecord();
    form.frame->close();  // the form's own question refuses
    EXPECT_EQ(form.asked, 1);
    EXPECT_TRUE(form.frame->isVisible());
    form.mayClose = true;
    form.frame->close();
    EXPECT_EQ(form.asked, 2);
    EXPECT_FALSE(form.frame->isVisible());
    EXPECT_TRUE(ui.Texts().empty());
}

TEST(StepRunner, FramesFindEveryFormWithOwnDataPending) {
    QWidget windows;
    auto* first = new QWidget(&windows);
    auto* second = new QWidget(&windows);
    bool firstPending = false, secondPending = false;
    (new CStepRunner(first, nullptr))->GuardOwnData([&] { return firstPending; });
    (new CStepRunner(second, nullptr))->GuardOwnData([&] { return secondPending; });
    new CStepRunner(new QWidget(&windows), nullptr);  // a form that never erases the Own data
    EXPECT_FALSE(OwnDataPendingIn(windows));
    firstPending = true;  // the form opened first stays found while a later one has nothing pending
    EXPECT_TRUE(OwnDataPendingIn(windows));
    firstPending = false;
    secondPending = true;
    EXPECT_TRUE(OwnDataPendingIn(windows));
    EXPECT_TRUE(OwnDataPendingIn(*second));
    EXPECT_FALSE(OwnDataPendingIn(*first));
}

}  // namespace

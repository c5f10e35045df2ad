/*
 * Pairs a platform::Worker with a 100 ms QTimer. Start hands the work to the worker and starts the
 * timer. Each tick polls ExitCode: while it reads kRunning, tick_ is called. After that, the timer
 * stops, the worker is joined, and end_ gets the code on the window thread. Running means the
 * timer is active, so a step counts as running until its end is dispatched. GuardFrame filters
 * Close on each MDI sub-window above the view.
 */
#include "calibration/qt/StepRunner.h"

#include <QEvent>
#include <QMdiSubWindow>
#include <QTimer>
#include <QWidget>

#include "platform/Ui.h"

namespace {
constexpr const char* kStepRunning = "A calibration step is still running.\nPlease wait until it ends.";
}

CStepRunner::CStepRunner(QWidget* view, std::function<void()> tick)
    : QObject(view), view_(view), tick_(std::move(tick)), timer_(new QTimer(this)) {
    timer_->setInterval(100);
    connect(timer_, &QTimer::timeout, this, [this] { OnTimer(); });
}

// The worker is joined before the runner's members are destroyed.
CStepRunner::~CStepRunner() { worker_.Join(); }

void CStepRunner::Start(std::function<int()> work, std::function<void(int)> end) {
    end_ = std::move(end);
    worker_.Start(std::move(work));
    timer_->start();
}

bool CStepRunner::Running() const { return timer_->isActive(); }

void CStepRunner::OnTimer() {
    const int code = worker_.ExitCode();
    if (code == platform::Worker::kRunning) {
        if (tick_) tick_();
        return;
    }
    timer_->stop();
    worker_.Join();
    if (end_) end_(code);
}

void CStepRunner::Wait() {
    // With no step running there is nothing to join. Otherwise Wait joins and calls OnTimer at
    // once, so end_ runs now rather than at the next tick.
    if (!timer_->isActive()) return;
    worker_.Join();
    OnTimer();
}

void CStepRunner::GuardFrame(std::function<bool()> mayClose) {
    mayClose_ = std::move(mayClose);
    for (QWidget* w = view_->parentWidget(); w != nullptr; w = w->parentWidget())
        if (auto* frame = qobject_cast<QMdiSubWindow*>(w)) frame->installEventFilter(this);
}

bool CStepRunner::CloseRefused() {
    if (Running()) {
        platform::Message(kStepRunning);
        return true;
    }
    // With no mayClose installed, the close is allowed once no step runs.
    return mayClose_ && !mayClose_();
}

bool CStepRunner::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Close && qobject_cast<QMdiSubWindow*>(watched) != nullptr &&
        CloseRefused()) {
        event->ignore();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

void CStepRunner::GuardOwnData(std::function<bool()> pending) { ownDataPending_ = std::move(pending); }

// With no pending function installed, this reports false.
bool CStepRunner::OwnDataPending() const { return ownDataPending_ && ownDataPending_(); }

bool OwnDataPendingIn(const QObject& root) {
    for (const CStepRunner* runner : root.findChildren<CStepRunner*>())
        if (runner->OwnDataPending()) return true;
    return false;
}

#pragma once
// Runs one step of a calibration form on a worker while a 100 ms timer polls it: tick while it runs, end
// with its exit code on the window's thread. The form's frame refuses to close meanwhile, and asks the
// form's own question (if any) once no step runs. A form that erases the Own data tells the runner how to
// know they are not yet written back; the tool's frames ask every open form's runner before closing.
#include <QObject>
#include <functional>

#include "platform/Worker.h"

class QTimer;
class QWidget;

class CStepRunner : public QObject {
    Q_OBJECT
  public:
    CStepRunner(QWidget* view, std::function<void()> tick);
    ~CStepRunner() override;

    void Start(std::function<int()> work, std::function<void(int)> end);
    bool Running() const;
    void Wait();  // ends a running step at once (tests)
    // From the view's showEvent: the frame exists by then. mayClose, asked when no step runs, is the form's
    // own question before it closes.
    void GuardFrame(std::function<bool()> mayClose = {});
    // pending: the Own data are erased and not yet written back.
    void GuardOwnData(std::function<bool()> pending);
    bool OwnDataPending() const;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void OnTimer();
    bool CloseRefused();

    QWidget* view_;
    std::function<void()> tick_;
    std::function<void(int)> end_;
    std::function<bool()> mayClose_;
    std::function<bool()> ownDataPending_;
    platform::Worker worker_;
    QTimer* timer_;
};

// true when a calibration form among root's descendants holds Own data erased and not written back.
bool OwnDataPendingIn(const QObject& root);

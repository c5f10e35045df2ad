#pragma once
// Runs one step of a calibration form on a worker while a 100 ms timer polls it: tick while it runs, end
// with its exit code on the window's thread. The form's frame refuses to close meanwhile.
#include <QObject>
#include <functional>

#include "platform/Worker.h"

class QTimer;
class QWidget;

class CStepRunner : public QObject {
  public:
    CStepRunner(QWidget* view, std::function<void()> tick);
    ~CStepRunner() override;

    void Start(std::function<int()> work, std::function<void(int)> end);
    bool Running() const;
    void Wait();        // ends a running step at once (tests)
    void GuardFrame();  // from the view's showEvent: the frame exists by then

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void OnTimer();

    QWidget* view_;
    std::function<void()> tick_;
    std::function<void(int)> end_;
    platform::Worker worker_;
    QTimer* timer_;
};

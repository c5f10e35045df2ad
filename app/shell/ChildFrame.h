#pragma once
// The window of one function: an MDI child that always fills the client area, titled with its
// document type.
#include <QMdiSubWindow>

class CChildFrame : public QMdiSubWindow {
    Q_OBJECT
  public:
    // view becomes the child's widget; templateNo is the document template it shows.
    CChildFrame(int templateNo, QWidget* view, QWidget* parent = nullptr);

    int TemplateNo() const { return templateNo_; }
    // Shows the child maximised whatever the caller asked.
    void ActivateFrame();
    // Closes without the calibration question (the caller asked it for all windows already). true when
    // the window closed (its view may still refuse).
    bool CloseWithoutAsking();

  signals:
    // The window closed; it is deleted once control returns to the event loop.
    void Closed(CChildFrame* frame);

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    int templateNo_;
    bool skipGuard_ = false;
};

// The calibration close guard: while an initial calibration open among windows has erased the Own data and
// not restored them, closing a window asks first. true when the window may close.
bool CalibrationCloseAllowed(const QObject& windows);

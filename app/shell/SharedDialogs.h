#pragma once
// The preparation dialog of the definition scan. The building blocks the views share (limited value entry,
// progress box, coloured edit, clipboard keys) are in app/widgets, included here for the shell's callers.
#include <QDialog>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <atomic>

#include "app/shell/DialogLogic.h"
#include "app/widgets/SharedDialogs.h"
#include "platform/Worker.h"

class QKeyEvent;

// The preparation dialog (no caption): reads the information block of every listed definition in a
// worker while it shows the file being read.
class CPreparationProgDlg : public QDialog {
    Q_OBJECT
  public:
    explicit CPreparationProgDlg(QWidget* parent = nullptr);
    ~CPreparationProgDlg() override;
    // Runs the scan modally; the scan's exit code (0, or kAnalyzeFailed).
    int Run();
    QLabel* Label() const { return label_; }
    QProgressBar* Bar() const { return bar_; }

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void reject() override {}

  private:
    void OnTimer();
    QLabel* label_;
    QProgressBar* bar_;
    QPushButton* ok_;
    QTimer timer_;
    std::atomic<int> result_{platform::Worker::kRunning};
    platform::Worker worker_;
};

#pragma once
// The controls the one-button image updates share: "with PEC", the run button, the status line, the bar
// and the "After update information" boxes. The panel shows what its engine reports and ticks it while
// it runs.
#include <QWidget>
#include <functional>

class CImageUpdateEngine;
class QCheckBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTimer;

class CImageUpdatePanel : public QWidget {
  public:
    // onRun: the button's action (the PEC box is already in the engine).
    CImageUpdatePanel(QWidget* parent, CImageUpdateEngine& engine, const QString& caption,
                      std::function<void()> onRun);
    // Shows the engine's state; starts or stops the 100 ms timer.
    void Show();

  private:
    CImageUpdateEngine& engine_;
    QCheckBox* pec_ = nullptr;
    QPushButton* exec_ = nullptr;
    QLabel* status_ = nullptr;
    QProgressBar* bar_ = nullptr;
    QLineEdit* boxes_[3] = {};
    QTimer* timer_ = nullptr;
};

#pragma once
// The calibration views. Each shows its engine's state and forwards the user's actions; a step that talks
// to the gauge runs on a worker while a 100 ms timer polls it, and the window refuses to close meanwhile.
#include <QWidget>
#include <memory>

#include "calibration/Sample2Engine.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QGroupBox;
class CStepRunner;

// The calibration form with Own-data backup.
class CInitCalib90SampleView2 : public QWidget {
    Q_OBJECT
  public:
    explicit CInitCalib90SampleView2(QWidget* parent = nullptr);
    ~CInitCalib90SampleView2() override;

    CSample2Engine& Engine() { return engine_; }
    // Copies the engine's state into the widgets.
    void Refresh();
    // Waits for a running step (tests).
    void WaitForStep();

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void Start(CSample2Engine::Op op, int slot = 0);

    CSample2Engine engine_;
    CStepRunner* runner_ = nullptr;
    struct SLOT_WIDGETS {
        QGroupBox* group = nullptr;
        QLineEdit* edit = nullptr;  // none for "0A"
        QPushButton* button = nullptr;
    };
    SLOT_WIDGETS slots_[SLOT_NUM];
    QPushButton *ready_ = nullptr, *finish_ = nullptr, *checkMode_ = nullptr, *getAd_ = nullptr;
    QLineEdit* mode_ = nullptr;
    QLabel* status_ = nullptr;
    QListWidget* adList_ = nullptr;
};

QWidget* CreateInitCalib90SampleView2(QWidget* parent);

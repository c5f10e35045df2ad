#pragma once
// The easy calibration forms: one view for both, built from its engine's step table (five cells:
// CInitCalibEasyView2; ten cells: CInitCalib90EasyView2). A step that talks to the gauge runs on a worker
// while a 100 ms timer polls it, and the window refuses to close meanwhile; an Own or Fixed transfer shows
// its progress box.
#include <QWidget>
#include <vector>

#include "calibration/EasyEngine.h"

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class CStepRunner;
class CProgDlg;

class CInitCalibEasyView : public QWidget {
    Q_OBJECT
  public:
    explicit CInitCalibEasyView(EasyFamily family, QWidget* parent = nullptr);
    ~CInitCalibEasyView() override;

    CEasyEngine& Engine() { return engine_; }
    void Refresh();
    void WaitForStep();  // tests

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    QGroupBox* MakeGroup(EasyGroup group, const char* title, QWidget* parent);
    void Start(CEasyEngine::Op op, int step = 0);
    void EnterReference(int step);
    QLabel* Explanation(QGroupBox* group);
    void ShowProgress();

    CEasyEngine engine_;
    CStepRunner* runner_ = nullptr;
    struct STEP_WIDGETS {
        QPushButton* button = nullptr;
        QLineEdit* ref = nullptr;  // none for 0 A
        QLabel* unit = nullptr;
        QLineEdit* result = nullptr;
    };
    std::vector<STEP_WIDGETS> steps_;
    QGroupBox* groups_[6] = {};
    QGroupBox* blockChoice_ = nullptr;
    QRadioButton *block_ = nullptr, *individual_ = nullptr;
    QLabel *voltageText_ = nullptr, *currentText_ = nullptr, *info_ = nullptr, *status_ = nullptr;
    QLabel *temperatureText_ = nullptr, *batSpText_ = nullptr, *batSnText_ = nullptr;
    QLineEdit* after_[5] = {};
    QLabel* afterLabels_[5] = {};
    CProgDlg* progress_ = nullptr;  // the box of the transfer that runs or ended last
    QPushButton *ready_ = nullptr, *finish_ = nullptr;
};

QWidget* CreateInitCalibEasyView2(QWidget* parent);
QWidget* CreateInitCalib90EasyView2(QWidget* parent);

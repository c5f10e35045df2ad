/*
 * Declares the view shared by both advanced forms. It owns its engine and the runner, and keeps
 * one widget set per entry of the engine's control table; members that only the five-cell form
 * builds stay null otherwise.
 */
#pragma once
// The advanced calibration forms: one view for both, built from its engine's control table (five cells:
// CInitCalibAdvancedView; ten cells: CInitCalib90AdvancedView).
#include <QWidget>
#include <vector>

#include "calibration/AdvancedEngine.h"

class CStepRunner;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

class CInitCalibAdvancedView : public QWidget {
    Q_OBJECT
  public:
    explicit CInitCalibAdvancedView(AdvancedFamily family, QWidget* parent = nullptr);
    ~CInitCalibAdvancedView() override;

    CAdvancedEngine& Engine() { return engine_; }
    void Refresh();
    void WaitForStep();  // tests

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    QGroupBox* MakeGroup(AdvGroup group, const char* title, QWidget* parent);
    void Start(CAdvancedEngine::Op op, int control = 0);

    // Must stay declared before controls_, whose initializer reads the control table.
    CAdvancedEngine engine_;
    CStepRunner* runner_ = nullptr;
    struct CONTROL_WIDGETS {
        QPushButton* button = nullptr;
        QLineEdit* edit = nullptr;
        QLabel* unit = nullptr;
    };
    // One entry per table index; a control without an edit keeps edit and unit null.
    std::vector<CONTROL_WIDGETS> controls_;
    QGroupBox *vin12_ = nullptr, *charger_ = nullptr;
    QPushButton *store_ = nullptr, *storeCharger_ = nullptr;
    QCheckBox* onePoint_ = nullptr;
};

QWidget* CreateInitCalibAdvancedView(QWidget* parent);
QWidget* CreateInitCalib90AdvancedView(QWidget* parent);

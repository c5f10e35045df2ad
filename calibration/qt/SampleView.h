#pragma once
// The step-by-step calibration forms: one view class built from its family's table of controls (ten cells:
// CInitCalib90SampleView, five cells: CInitCalibSampleView). It shows the engine's state and forwards the
// user's actions; Ready, Calib and Ref run on the calibration forms' step runner.
#include <QWidget>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "calibration/SampleEngine.h"

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class CStepRunner;

// The range dialog a reference box opens: the accepted text, or nothing after Cancel.
using SampleEntryDialog =
    std::function<std::optional<std::string>(const SAMPLE_ENTRY& entry, QWidget* parent)>;
// Installs the dialog (an empty function restores the built-in entry).
void SetSampleEntryDialog(SampleEntryDialog dialog);

class CSampleCalibView : public QWidget {
    Q_OBJECT
  public:
    CSampleCalibView(const SAMPLE_FAMILY& family, QWidget* parent);
    ~CSampleCalibView() override;

    CSampleEngine& Engine() { return engine_; }
    void Refresh();
    void WaitForStep();  // tests
    // The close question while the calibration is incomplete (a running step refuses before it).
    bool CloseAllowed();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    struct TARGET_WIDGETS {
        QGroupBox* group = nullptr;
        QLineEdit* edit = nullptr;  // none for targets without a reference
        QPushButton *calib = nullptr, *ref = nullptr;
        QLineEdit *calibResult = nullptr, *refResult = nullptr;
    };
    QWidget* BuildTarget(const SAMPLE_CONTROL& control, QWidget* parent);
    QWidget* BuildControlGroup();
    void Start(CSampleEngine::Op op, int target = 0);
    void OnEntry(int target);

    CSampleEngine engine_;
    CStepRunner* runner_ = nullptr;
    std::map<int, TARGET_WIDGETS> targets_;
    QPushButton *ready_ = nullptr, *mode_ = nullptr, *erase_ = nullptr, *reset_ = nullptr;
    QLineEdit* modeBox_ = nullptr;
    QLabel* series_ = nullptr;
};

class CInitCalib90SampleView : public CSampleCalibView {
    Q_OBJECT
  public:
    explicit CInitCalib90SampleView(QWidget* parent = nullptr) : CSampleCalibView(TenCellFamily(), parent) {}
};

class CInitCalibSampleView : public CSampleCalibView {
    Q_OBJECT
  public:
    explicit CInitCalibSampleView(QWidget* parent = nullptr) : CSampleCalibView(FiveCellFamily(), parent) {}
};

QWidget* CreateInitCalib90SampleView(QWidget* parent);
QWidget* CreateInitCalibSampleView(QWidget* parent);

#pragma once
// CSbdcGpibSettingDlg (dialog "GPIB Setting"): the multimeter, the functions of channels A and B and the
// resolution of the logger's GPIB measurement. OK writes the choice into the settings; Cancel leaves them.
#include <QDialog>
#include <string>

#include "monitor/SbdcGpib.h"

class QComboBox;

class CSbdcGpibSettingDlg : public QDialog {
    Q_OBJECT
  public:
    // missing: why the configured instruments the listing left out cannot be used, shown below the choices.
    CSbdcGpibSettingDlg(ST_GPIB_CTRL_INFO& info, const GPIB_ENTRIES& entries, QWidget* parent = nullptr,
                        const std::string& missing = {});

    void OnInitDialog();
    void OnSelChangeInstr();
    void OnBtnOk();

  private:
    ST_GPIB_CTRL_INFO& info_;
    GPIB_METER_LIST meters_;
    QComboBox* instruments_ = nullptr;
    QComboBox* functionA_ = nullptr;
    QComboBox* resolution_ = nullptr;
    QComboBox* functionB_ = nullptr;
};

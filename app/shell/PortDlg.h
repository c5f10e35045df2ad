#pragma once
// Port settings (caption "Serial Port Setting"): pick a found board's port or type a port name, search
// the boards again, read a board's version text. OK makes the port the link's current port.
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <string>

class CPortDlg : public QDialog {
    Q_OBJECT
  public:
    explicit CPortDlg(QWidget* parent = nullptr);

    void OnBnClickedOk();
    void OnBnClickedPort();        // Update COM
    void OnBnClickedGetCommVer();  // Get Comm Ver

  private:
    void SetStatusText();
    void FillPorts();
    // The selected entry's text; empty when the combo box shows typed text instead.
    QString SelectedPort() const;
    static std::string CurrentPortName();
    // The entry that stands for the current port, -1 when none does.
    int CurrentEntry() const;
    void EnableControls(bool enable);

    QComboBox* combo_;
    QPushButton* update_;
    QPushButton* commVer_;
    QPushButton* ok_;
    QLabel* status_;
};

#pragma once
// Target Select: the memory definitions ("Select Target") and the user CSV definitions ("Made by User") to
// choose the next configuration from. OK applies the choice to the store's selection fields (and, with
// "Always select", remembers it in the options); nothing else is loaded here.
#include <QDialog>

class QCheckBox;
class QPushButton;
class QTableWidget;

class CXmlSelUserDlg : public QDialog {
    Q_OBJECT
  public:
    explicit CXmlSelUserDlg(QWidget* parent = nullptr);

    // Escape and the window's Close do nothing: only OK and Cancel end the dialog.
    void reject() override {}

  private:
    void OnOK();
    void OnCancel();

    QTableWidget* targetList_;   // "targetList"
    QTableWidget* userList_;     // "userList"
    QCheckBox* alwaysSelect_;    // "alwaysSelect"
    QPushButton* okButton_;      // "okButton"
    QPushButton* cancelButton_;  // "cancelButton"
};

// Runs the dialog modally; true when the user confirmed a row.
bool RunTargetSelectDialog(QWidget* parent);

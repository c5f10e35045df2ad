#pragma once
// Input Password: the configuration password, at most 31 characters. Ctrl+V pastes the clipboard text;
// Ctrl+C and Ctrl+X put nothing on the clipboard.
#include <QDialog>
#include <string>

class QLineEdit;
class QPushButton;

class CPassDlg : public QDialog {
    Q_OBJECT
  public:
    explicit CPassDlg(QWidget* parent = nullptr);

    // The field's text as UTF-8, cut to 31 bytes on a character boundary.
    std::string Password() const;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QLineEdit* edit_;        // "passwordEdit"
    QPushButton* okButton_;  // "okButton"
};

// Runs the dialog modally; true when closed with OK, typed then holds the password.
bool RunPasswordDialog(QWidget* parent, std::string& typed);

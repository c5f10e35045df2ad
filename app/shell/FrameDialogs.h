#pragma once
// The frame's own dialogs: the window list and the toolbar customisation. Nothing of either is kept
// beyond the run.
#include <QDialog>
#include <QPointer>
#include <vector>

class QLineEdit;
class QListWidget;
class QMdiArea;
class QMdiSubWindow;
class QPushButton;
class QToolBar;
class CMainFrame;

// The open function windows. Activate shows the current window and ends the dialog; Close closes the
// chosen windows (each may still refuse, e.g. through the calibration question) and keeps the dialog
// open; OK ends it.
class CWindowManagerDlg : public QDialog {
    Q_OBJECT
  public:
    explicit CWindowManagerDlg(QMdiArea* mdi, QWidget* parent = nullptr);

    void OnActivate();
    void OnCloseWindows();

  private:
    void Fill();
    void UpdateButtons();

    QMdiArea* mdi_;
    QListWidget* list_;
    QPushButton* activate_;
    QPushButton* close_;
    std::vector<QPointer<QMdiSubWindow>> windows_;
};

// Shows or hides each button of the frame's toolbar (applied with OK), and creates a new toolbar of a
// name holding the chosen commands, at once.
class CToolbarCustomizeDlg : public QDialog {
    Q_OBJECT
  public:
    explicit CToolbarCustomizeDlg(CMainFrame* frame);

    void OnOK();
    // The new toolbar, or null when the name is blank or no command is chosen.
    QToolBar* OnNewToolbar();

  private:
    std::vector<int> CheckedCommands(const QListWidget* list) const;
    void UpdateNewButton();

    CMainFrame* frame_;
    QListWidget* buttons_;
    QLineEdit* name_;
    QListWidget* newCommands_;
    QPushButton* create_;
};

#pragma once
// CSmbusCom2View: the window of "SMBus Command". It shows what the console (CSmbusCom2Engine) holds and
// hands clicks to it; before every action the widgets' texts go into the engine's controls and after it
// they come back.
#include <QWidget>

#include "monitor/SmbusCom2.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTableWidget;
class QTimer;

class CSmbusCom2View : public QWidget, private ISmbusCom2Sink {
    Q_OBJECT
  public:
    explicit CSmbusCom2View(QWidget* parent = nullptr);
    ~CSmbusCom2View() override;

    CSmbusCom2Engine& Engine() { return engine_; }

  private:
    // ISmbusCom2Sink
    void ControlsChanged() override { Show(); }
    void ButtonsEnabled(bool enabled) override;
    void ShowMsg(const std::string& text) override;
    void PecDisplay(const std::string& text, bool red) override;
    void StartWaiting() override;

    QWidget* BuildSingle();
    QWidget* BuildTable();
    void CreateGrid();
    void Fill_Grid_Conti_Form();
    void Collect();  // widgets -> controls
    void Show();     // controls -> widgets
    void Act(void (CSmbusCom2Engine::*handler)());
    void BlockEdited(QPlainTextEdit* edit, bool hex, bool write);

    CSmbusCom2Doc doc_;
    CSmbusCom2Engine engine_;
    bool syncing_ = false;

    QComboBox* address_ = nullptr;
    QCheckBox* pec_ = nullptr;
    QLineEdit* pecEdit_ = nullptr;
    QLineEdit *rwCmd_ = nullptr, *rwData_ = nullptr, *wwCmd_ = nullptr, *wwData_ = nullptr;
    QRadioButton *rwDec_ = nullptr, *rwHex_ = nullptr, *wwDec_ = nullptr, *wwHex_ = nullptr;
    QLineEdit *rbCmd_ = nullptr, *wbCmd_ = nullptr;
    QPlainTextEdit *rbString_ = nullptr, *rbHex_ = nullptr, *wbString_ = nullptr, *wbHex_ = nullptr;
    QLabel* msg_ = nullptr;
    QCheckBox *logSingle_ = nullptr, *logConti_ = nullptr;
    QLineEdit* interval_ = nullptr;
    QTableWidget* grid_ = nullptr;
    std::vector<QComboBox*> protocol_, radix_;
    std::vector<QPushButton*> operations_;  // the eight controls an operation disables
    QTimer* waitTimer_ = nullptr;
    QTimer* msgTimer_ = nullptr;
};

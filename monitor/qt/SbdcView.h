#pragma once
// CSbdcView: the window of the logger "Smart Battery Data Communication". It shows what the acquisition
// (CSbdcEngine) reports and hands the user's clicks to it; a QTimer drives the ticks.
#include <QWidget>
#include <chrono>
#include <future>
#include <memory>

#include "monitor/SbdcEngine.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class CColorBar;
class QPushButton;
class QTableWidget;
class QTimer;
class QGroupBox;

class CSbdcView : public QWidget, private ISbdcSink {
    Q_OBJECT
  public:
    explicit CSbdcView(QWidget* parent = nullptr);
    ~CSbdcView() override;

    CSbdcDoc& Doc() { return doc_; }
    CSbdcEngine& Engine() { return engine_; }

    // The handlers of the buttons (also reached by clicking them).
    void OnBnClickedButtonStart() { engine_.OnBnClickedButtonStart(); }
    void OnBnClickedButtonStop() { engine_.OnBnClickedButtonStop(); }
    void OnBnClickedButtonGetData() { engine_.OnBnClickedButtonGetData(); }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;  // refused while a tick or button runs

  private:
    // ISbdcSink
    void SetCell(int grid, int row, int col, const std::string& text, uint32_t color) override;
    void SetBitColor(int row, int col, uint32_t back) override;
    void SetStatusTexts(const std::string& mode, const std::string& reason, uint32_t color) override;
    void SetProgress(int position, bool red) override;
    void ControlsChanged() override;
    void StateChanged() override;
    void ShowResult(const std::string& text) override;
    void HideResult() override;
    void RemoveGridFocus() override;
    void RepaintColors() override;
    void SetGpibStatus(const std::string& text) override;
    void BetweenTransactions() override;
    void OnBnClickedButtonGpibSetting();
    void OnGpibTimer();

    void BuildControls();
    void BuildStatusGroup();
    void BuildButtons();  // with the interval, the bar, the switches and the legend
    void LayOutControls();
    void BuildCommandGrids();
    void BuildExtensionGrid();
    void BuildBitGrid();
    void ConnectControls();
    QTableWidget* Grid(int grid) const;
    void OnItemChanged(QTableWidget* grid, int row, int col);
    void ClipboardKey(int key);

    CSbdcDoc doc_;
    CSbdcEngine engine_;
    bool syncing_ = false;
    std::chrono::steady_clock::time_point lastAnswer_{};  // the window's last answer inside a tick

    QTableWidget* grids_[4] = {};
    QGroupBox* statusGroup_ = nullptr;
    QCheckBox* modeCheck_ = nullptr;
    QLineEdit* modeText_ = nullptr;
    QLineEdit* reasonText_ = nullptr;
    QPushButton* allCheck_ = nullptr;
    QPushButton* allClear_ = nullptr;
    QCheckBox* saveRestore_ = nullptr;
    QCheckBox* enablePec_ = nullptr;
    QPushButton* getData_ = nullptr;
    QPushButton* start_ = nullptr;
    QPushButton* stop_ = nullptr;
    QLineEdit* interval_ = nullptr;
    CColorBar* progress_ = nullptr;
    QCheckBox* disableLog_ = nullptr;
    QCheckBox* saveAs_ = nullptr;
    QPushButton* logReset_ = nullptr;
    QPushButton* acButton_ = nullptr;
    QComboBox* sequences_ = nullptr;
    QPushButton* exec_ = nullptr;
    QLabel* result_ = nullptr;
    QCheckBox* contiGpib_ = nullptr;
    QCheckBox* enableMail_ = nullptr;
    QPushButton* gpibSetting_ = nullptr;
    QCheckBox* waitComp_ = nullptr;
    QLabel* gpibStatus_ = nullptr;
    QPushButton* testMail_ = nullptr;
    QLabel* legend_[4] = {};
    std::vector<QComboBox*> extProtocol_, extRadix_;
    QTimer* tickTimer_ = nullptr;
    QTimer* resultTimer_ = nullptr;
    QTimer* gpibTimer_ = nullptr;            // the GPIB poll, from the first Setting on
    std::future<GPIB_LISTING> gpibListing_;  // the Setting's instrument list while the library takes it
};

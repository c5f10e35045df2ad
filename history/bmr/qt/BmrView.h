#pragma once
// CBMRView: reads the BMR rings by either protocol and erases them on a worker thread (its frame does not
// close meanwhile), shows one record of each ring, draws one Item1 parameter over all records, exports and
// analyses a dump.
#include <QWidget>
#include <memory>

#include "app/widgets/ColorBar.h"
#include "history/bmr/BmrEngine.h"
#include "platform/Worker.h"

class QComboBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QTableWidget;
class QTimer;

// The graph area: white, a grid, a 3-pixel frame and the curve of the values.
class CBmrGraph : public QWidget {
  public:
    explicit CBmrGraph(QWidget* parent);
    void SetValues(CBmrEngine::GRAPH graph);  // empty: the empty graph
    const CBmrEngine::GRAPH& Values() const { return graph_; }

  protected:
    void paintEvent(class QPaintEvent* event) override;

  private:
    CBmrEngine::GRAPH graph_;
};

class CBMRView : public QWidget, private IBmrSink {
    Q_OBJECT
  public:
    explicit CBMRView(QWidget* parent = nullptr);
    ~CBMRView() override;
    CBmrEngine& Engine() { return engine_; }

    void OnClickedBtnGetData();
    void OnClickedBtnExportData() { engine_.Export(); }
    void OnClickedBtnEraseData();
    void OnClickedBtnAnalyzeBrowse();
    void OnClickedBtnDrawGraph();
    void OnClickedBtnSetDisplayData_Mid() { DispBMRData(BMR_ITEM1, SelectedRecord(BMR_ITEM1)); }
    void OnClickedBtnSetDisplayData_Long() { DispBMRData(BMR_ITEM2, SelectedRecord(BMR_ITEM2)); }
    void OnTimer();
    bool Running() const;  // a read or an erase is on the worker

  protected:
    void showEvent(class QShowEvent* event) override;
    void closeEvent(class QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    enum class Job { Read, Erase };
    void EraseEnded(bool erased) override;
    void EndRead(int code);
    void DispBMRData(int item, int record);
    int SelectedRecord(int item) const;
    void ShowRings(bool complete);
    void EraseData();
    void SetBusy(bool busy, bool display = true);  // display: the record and graph controls too

    CBmrEngine engine_;
    platform::Worker worker_;
    Job job_ = Job::Read;
    QTimer* timer_ = nullptr;
    QRadioButton* radioRw_ = nullptr;
    QRadioButton* radioVlr_ = nullptr;
    QTableWidget* grid_[2] = {};
    QComboBox* records_[2] = {};
    QLabel* counts_[2] = {};
    QPushButton* set_[2] = {};
    QComboBox* param_ = nullptr;
    QLabel* status_ = nullptr;
    CColorBar* progress_ = nullptr;
    QPushButton *read_ = nullptr, *export_ = nullptr, *erase_ = nullptr, *browse_ = nullptr, *draw_ = nullptr;
    QLabel* graphLabels_[5] = {};  // max, min, first, last, parameter
    CBmrGraph* graph_ = nullptr;
};

QWidget* CreateBMRView(QWidget* parent);

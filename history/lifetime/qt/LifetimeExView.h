#pragma once
// CLifetimeExView: the lifetime extension items per block on tabs, the RAM and DF reads, the text export
// and import, and the periodic CSV log on a timer.
#include <QWidget>

#include "history/lifetime/LifetimeExEngine.h"

class QLineEdit;
class QPushButton;
class QTabBar;
class QTableWidget;
class QTimer;

class CLifetimeExView : public QWidget, private ILfexSink {
    Q_OBJECT
  public:
    explicit CLifetimeExView(QWidget* parent = nullptr);
    CLifetimeExEngine& Engine() { return engine_; }

    void OnBtnClickedRAM() { engine_.OnBtnClickedRAM(); }
    void OnBtnClickedDF() { engine_.OnBtnClickedDF(); }
    void OnBtnClickedImport() { engine_.OnBtnClickedImport(); }
    void OnBtnClickedExport() { engine_.OnBtnClickedExport(); }
    void OnBtnClickedStart();
    void OnBtnClickedStop() { engine_.OnBtnClickedStop(); }
    void OnSelChangeTab(int tab) { Fill_Grid_Mem_Form(tab); }

  private:
    void ShowData() override;
    void ShowLogging(bool logging) override;
    void Fill_Grid_Mem_Form(int tab);

    CLifetimeExEngine engine_;
    QTabBar* tabs_ = nullptr;
    QTableWidget* left_ = nullptr;
    QTableWidget* right_ = nullptr;
    QLineEdit* interval_ = nullptr;
    QTimer* timer_ = nullptr;
    std::vector<QPushButton*> idleButtons_;  // Start, RAM, DF, Import, Export
    QPushButton* stop_ = nullptr;
};

QWidget* CreateLifetimeExView(QWidget* parent);

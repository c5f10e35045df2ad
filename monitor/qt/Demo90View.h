#pragma once
// CDemo90View: the demonstration screen. It paints what CDemo90Engine reports: the pack with its arrows
// in their phase, the FETs, the cell grid and the value boxes; timer 0 drives periodic reading.
#include <QWidget>

#include "monitor/Demo90.h"

class QLineEdit;
class QPushButton;
class QTableWidget;
class QTimer;

class CDemo90View : public QWidget, private IDemo90Sink {
    Q_OBJECT
  public:
    explicit CDemo90View(QWidget* parent = nullptr);
    ~CDemo90View() override;
    CDemo90Engine& Engine() { return engine_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    void DisplayChanged() override;
    void ButtonsChanged() override;
    void OnInitialUpdate();
    void Act(void (CDemo90Engine::*handler)());

    CDemo90Doc doc_;
    CDemo90Engine engine_;
    QWidget* picture_ = nullptr;
    QTableWidget* grid_ = nullptr;
    QLineEdit *status_ = nullptr, *mode_ = nullptr, *voltage_ = nullptr, *current_ = nullptr,
              *temperature_ = nullptr, *interval_ = nullptr;
    QPushButton *getData_ = nullptr, *start_ = nullptr, *stop_ = nullptr;
    std::vector<QPushButton*> ic_;
    QTimer* timer_ = nullptr;
};

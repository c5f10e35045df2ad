#pragma once
// CEverymanView: the parameter configuration assistant's window. It owns the engine, shows its eleven pages
// on tabs and its status, and polls the engine's worker every 100 ms.
#include <QWidget>
#include <memory>
#include <vector>

#include "app/widgets/ColorBar.h"
#include "assistant/EverymanEngine.h"

class QLabel;
class QPushButton;
class QTabWidget;
class QTimer;
class CEguiPageWidget;

class CEverymanView : public QWidget, public IEverymanSink {
  public:
    explicit CEverymanView(QWidget* parent = nullptr);
    ~CEverymanView() override;

    CEverymanEngine& Engine() { return *engine_; }
    void PagesChanged() override;
    void StatusChanged() override;

  private:
    std::unique_ptr<CEverymanEngine> engine_;
    std::vector<CEguiPageWidget*> pages_;
    QPushButton* write_ = nullptr;
    QLabel* status_ = nullptr;
    CColorBar* progress_ = nullptr;
    QTabWidget* tabs_ = nullptr;
    QTimer* timer_ = nullptr;
};

// The assistant view for the shell's view table.
QWidget* CreateEverymanView(QWidget* parent);

#pragma once
// The controls the one-button image updates share: "with PEC", the run button, the status line, the bar
// and the "After update information" boxes. The panel shows what its engine reports and ticks it while
// it runs.
#include <QCloseEvent>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>
#include <functional>

#include "update/ImageUpdate.h"

class QCheckBox;
class QLineEdit;
class CColorBar;
class QPushButton;
class QTimer;

class CImageUpdatePanel : public QWidget {
  public:
    // onRun: the button's action (the PEC box is already in the engine).
    CImageUpdatePanel(QWidget* parent, CImageUpdateEngine& engine, const QString& caption,
                      std::function<void()> onRun);
    // Shows the engine's state; starts or stops the 100 ms timer.
    void Show();

  private:
    CImageUpdateEngine& engine_;
    QCheckBox* pec_ = nullptr;
    QPushButton* exec_ = nullptr;
    QLabel* status_ = nullptr;
    CColorBar* bar_ = nullptr;
    QLineEdit* boxes_[3] = {};
    QTimer* timer_ = nullptr;
};

// The frame of a one-button image update view: the instruction on top, the view's own controls, then the
// panel. The view stays open while its engine runs and lets a started run finish when it goes.
template <class Engine>
class CImageUpdateView : public QWidget, private IImageUpdateSink {
  protected:
    CImageUpdateView(QWidget* parent, const char* name) : QWidget(parent), engine_(this) {
        setObjectName(name);
        layout_ = new QVBoxLayout(this);
        auto* instruction = new QLabel(QString::fromLatin1(engine_.instruction.c_str()), this);
        instruction->setObjectName("instruction");
        layout_->addWidget(instruction);
    }
    ~CImageUpdateView() override { engine_.RunToEnd(); }

    // Puts the panel under the view's own controls and shows the engine's state.
    void AddPanel(const QString& caption) {
        panel_ = new CImageUpdatePanel(this, engine_, caption, [this] { engine_.OnBnClickedButtonExec(); });
        layout_->addWidget(panel_);
        layout_->addStretch();
        Changed();
    }

    void closeEvent(QCloseEvent* event) override {
        if (engine_.Busy()) return event->ignore();
        QWidget::closeEvent(event);
    }

    Engine engine_;
    QVBoxLayout* layout_ = nullptr;

  private:
    void Changed() override {
        if (panel_ != nullptr) panel_->Show();
    }

    CImageUpdatePanel* panel_ = nullptr;
};

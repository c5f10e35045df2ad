// CFlashUpdateEasyView: the folder update. It shows what CFlashUpdateEasyEngine reports.
#include <QCloseEvent>
#include <QLabel>
#include <QVBoxLayout>

#include "update/FlashUpdateEasy.h"
#include "update/qt/ImageUpdatePanel.h"
#include "update/qt/UpdateViews.h"

namespace {

class CFlashUpdateEasyView : public QWidget, private IImageUpdateSink {
  public:
    explicit CFlashUpdateEasyView(QWidget* parent) : QWidget(parent), engine_(this) {
        setObjectName("CFlashUpdateEasyView");
        auto* layout = new QVBoxLayout(this);
        auto* instruction = new QLabel(QString::fromLatin1(engine_.instruction.c_str()), this);
        instruction->setObjectName("instruction");
        layout->addWidget(instruction);
        // The folder the files are taken from, which EASY_FU_DIR may move away from "UpdateFiles".
        auto* folder = new QLabel("Folder: " + QString::fromStdString(engine_.folder), this);
        folder->setObjectName("folder");
        folder->setTextInteractionFlags(Qt::TextSelectableByMouse);
        layout->addWidget(folder);
        panel_ = new CImageUpdatePanel(this, engine_, "Update", [this] { engine_.OnBnClickedButtonExec(); });
        layout->addWidget(panel_);
        layout->addStretch();
        Changed();
    }
    ~CFlashUpdateEasyView() override { engine_.RunToEnd(); }

  protected:
    void closeEvent(QCloseEvent* event) override {
        if (engine_.Busy()) return event->ignore();
        QWidget::closeEvent(event);
    }

  private:
    void Changed() override {
        if (panel_ != nullptr) panel_->Show();
    }

    CFlashUpdateEasyEngine engine_;
    CImageUpdatePanel* panel_ = nullptr;
};

}  // namespace

QWidget* CreateFlashUpdateEasyView(QWidget* parent) { return new CFlashUpdateEasyView(parent); }

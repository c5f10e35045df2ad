// CFlashUpdateEasyView: the folder update. It shows what CFlashUpdateEasyEngine reports.
#include <QLabel>

#include "update/FlashUpdateEasy.h"
#include "update/qt/ImageUpdatePanel.h"
#include "update/qt/UpdateViews.h"

namespace {

class CFlashUpdateEasyView : public CImageUpdateView<CFlashUpdateEasyEngine> {
  public:
    explicit CFlashUpdateEasyView(QWidget* parent) : CImageUpdateView(parent, "CFlashUpdateEasyView") {
        // The folder the files are taken from, which EASY_FU_DIR may move away from "UpdateFiles".
        auto* folder = new QLabel("Folder: " + QString::fromStdString(engine_.folder), this);
        folder->setObjectName("folder");
        folder->setTextInteractionFlags(Qt::TextSelectableByMouse);
        layout_->addWidget(folder);
        AddPanel("Update");
    }
};

}  // namespace

QWidget* CreateFlashUpdateEasyView(QWidget* parent) { return new CFlashUpdateEasyView(parent); }

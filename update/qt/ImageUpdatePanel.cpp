/*
 * Builds the shared controls of a one-button image update and shows what a CImageUpdateEngine
 * reports. The run button writes the PEC box into the engine before calling the view's action.
 * Show, called by the view on each change, copies the engine's status, bar value, bar colour and
 * the three after-update values into the controls. It also runs a 100 ms timer that ticks the
 * engine while it is busy.
 */
#include "update/qt/ImageUpdatePanel.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "app/widgets/ColorBar.h"
#include "app/widgets/QtHelpers.h"
#include "update/ImageUpdate.h"

CImageUpdatePanel::CImageUpdatePanel(QWidget* parent, CImageUpdateEngine& engine, const QString& caption,
                                     std::function<void()> onRun)
    : QWidget(parent), engine_(engine) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    pec_ = new QCheckBox("with PEC", this);
    pec_->setObjectName("pec");
    layout->addWidget(pec_);
    exec_ = new QPushButton(caption, this);
    exec_->setObjectName("exec");
    // onRun is captured by value, so the caller's function need not outlive the constructor.
    connect(exec_, &QPushButton::clicked, this, [this, onRun] {
        engine_.pecChecked = pec_->isChecked();
        onRun();
    });
    layout->addWidget(exec_);
    status_ = new QLabel(this);
    status_->setObjectName("status");
    status_->setWordWrap(true);
    bar_ = new CColorBar(this);
    bar_->setObjectName("bar");
    bar_->setRange(0, 100);
    layout->addWidget(status_);
    layout->addWidget(bar_);
    auto* info = new QGroupBox("After update information", this);
    auto* grid = new QGridLayout(info);
    const char* captions[] = {"Firmware version", "Firmware checksum", "Fixed data checksum"};
    for (int i = 0; i < 3; ++i) {
        boxes_[i] = new QLineEdit(info);
        boxes_[i]->setReadOnly(true);
        boxes_[i]->setObjectName(QString("info%1").arg(i));
        grid->addWidget(new QLabel(captions[i], info), i, 0);
        grid->addWidget(boxes_[i], i, 1);
    }
    layout->addWidget(info);
    timer_ = new QTimer(this);
    connect(timer_, &QTimer::timeout, this, [this] { engine_.OnTimer(); });
}

void CImageUpdatePanel::Show() {
    status_->setText(Qs(engine_.status));
    bar_->setValue(engine_.bar);
    bar_->SetBarColor(engine_.barRed ? Qt::red : Qt::blue);
    boxes_[0]->setText(Qs(engine_.version));
    boxes_[1]->setText(Qs(engine_.fwChecksum));
    boxes_[2]->setText(Qs(engine_.fixedChecksum));
    pec_->setChecked(engine_.pecChecked);
    exec_->setEnabled(!engine_.Busy());
    // The timer starts only when it is not already running, so repeated Show calls while busy do
    // not restart its interval.
    if (engine_.Busy() && !timer_->isActive()) timer_->start(100);
    if (!engine_.Busy()) timer_->stop();
}

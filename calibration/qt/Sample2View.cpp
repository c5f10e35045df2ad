#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "app/TVK_RAZA2App.h"
#include "calibration/qt/CalibViews.h"
#include "platform/Ui.h"

namespace {
QString Q(const std::string& s) { return QString::fromUtf8(s.c_str()); }
constexpr const char* kStepRunning = "A calibration step is still running.\nPlease wait until it ends.";
}  // namespace

CInitCalib90SampleView2::CInitCalib90SampleView2(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("CInitCalib90SampleView2"));
    setWindowTitle(QStringLiteral("Initial Calibration"));
    auto* grid = new QGridLayout;
    for (int s = 0; s < SLOT_NUM; ++s) {
        SLOT_WIDGETS& w = slots_[s];
        w.group = new QGroupBox(this);
        auto* row = new QHBoxLayout(w.group);
        if (s != SLOT_ZERO) {
            w.edit = new QLineEdit(w.group);
            w.edit->setObjectName(QStringLiteral("ref%1").arg(s));
            w.edit->setMaxLength(9);
            row->addWidget(w.edit);
            const bool temp = s == SLOT_TEMPERATURE;
            row->addWidget(new QLabel(s == SLOT_DISCHARGE ? "[mA]" : temp ? "[degC]" : "[mV]", w.group));
            connect(w.edit, &QLineEdit::textEdited, this,
                    [this, s](const QString& t) { engine_.State().slot[s].text = t.toStdString(); });
        }
        w.button = new QPushButton(s == SLOT_ZERO ? "Cal" : "Cal and Ref", w.group);
        w.button->setObjectName(QStringLiteral("calref%1").arg(s));
        row->addWidget(w.button);
        connect(w.button, &QPushButton::clicked, this, [this, s] { Start(CSample2Engine::Op::CalRef, s); });
        // Rows 1..10 low and high side by side, then the total pair, then current and temperature.
        const int r = s < SLOT_TOTAL_L ? s % 10 : 10 + (s - SLOT_TOTAL_L) / 2;
        const int c = s < SLOT_TOTAL_L ? s / 10 : (s - SLOT_TOTAL_L) % 2;
        grid->addWidget(w.group, r, c);
    }
    auto* control = new QVBoxLayout;
    auto button = [&](const char* text, const char* name, CSample2Engine::Op op) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(name);
        control->addWidget(b);
        connect(b, &QPushButton::clicked, this, [this, op] { Start(op); });
        return b;
    };
    ready_ = button("Ready", "btnReady", CSample2Engine::Op::Ready);
    finish_ = button("Finish", "btnFinish", CSample2Engine::Op::Finish);
    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("statusLabel"));
    status_->setMinimumWidth(260);
    status_->setWordWrap(true);
    control->addWidget(status_);
    checkMode_ = new QPushButton("Check Mode", this);
    checkMode_->setObjectName(QStringLiteral("btnCheckMode"));
    control->addWidget(checkMode_);
    connect(checkMode_, &QPushButton::clicked, this, [this] {
        engine_.OnBtnCheckMode();
        Refresh();
    });
    mode_ = new QLineEdit(this);
    mode_->setObjectName(QStringLiteral("modeBox"));
    mode_->setReadOnly(true);
    control->addWidget(mode_);
    getAd_ = button("Get AD", "btnGetAd", CSample2Engine::Op::GetAd);
    adList_ = new QListWidget(this);
    adList_->setObjectName(QStringLiteral("adList"));
    control->addWidget(adList_, 1);
    auto* top = new QHBoxLayout(this);
    top->addLayout(grid, 1);
    top->addLayout(control);

    timer_ = new QTimer(this);
    timer_->setInterval(100);
    connect(timer_, &QTimer::timeout, this, [this] { OnTimer(); });
    engine_.OnInitialUpdate();
    theApp.calibrationFinished = &engine_.finished;
    Refresh();
    // The user chose to write a kept backup back: it runs as a step once the form is up.
    if (engine_.RestoreAsked()) QTimer::singleShot(0, this, [this] { Start(CSample2Engine::Op::Restore); });
}

CInitCalib90SampleView2::~CInitCalib90SampleView2() {
    worker_.Join();
    if (TheAppAlive() && theApp.calibrationFinished == &engine_.finished)
        theApp.calibrationFinished = nullptr;
}

void CInitCalib90SampleView2::Refresh() {
    const SAMPLE2_STATE& st = engine_.State();
    const bool busy = engine_.Busy();
    for (int s = 0; s < SLOT_NUM; ++s) {
        const SAMPLE2_CTRL& c = st.slot[size_t(s)];
        SLOT_WIDGETS& w = slots_[s];
        w.group->setVisible(c.visible);
        w.group->setTitle(Q(c.caption));
        w.button->setEnabled(c.enabled && !busy);
        if (w.edit != nullptr) {
            w.edit->setEnabled(c.enabled && !busy);
            if (w.edit->text() != Q(c.text)) w.edit->setText(Q(c.text));
        }
    }
    ready_->setEnabled(st.ready && !busy);
    finish_->setEnabled(st.finish && !busy);
    checkMode_->setEnabled(st.checkMode && !busy);
    getAd_->setEnabled(st.getAd && !busy);
    mode_->setText(Q(st.mode));
    mode_->setStyleSheet(st.modeRed ? QStringLiteral("color: red") : QString());
    status_->setText(Q(engine_.Status()));
    while (adList_->count() < int(st.adLines.size()))
        adList_->addItem(Q(st.adLines[size_t(adList_->count())]));
    if (adList_->count() > 0) adList_->setCurrentRow(adList_->count() - 1);
}

void CInitCalib90SampleView2::Start(CSample2Engine::Op op, int slot) {
    if (!engine_.Begin(op, slot)) {
        Refresh();
        return;
    }
    op_ = op;
    Refresh();
    worker_.Start([this, op, slot] { return engine_.Work(op, slot); });
    timer_->start();
}

void CInitCalib90SampleView2::OnTimer() {
    const int code = worker_.ExitCode();
    if (code == platform::Worker::kRunning) {
        status_->setText(Q(engine_.Status()));
        return;
    }
    timer_->stop();
    worker_.Join();
    engine_.End(op_, code);
    Refresh();
}

void CInitCalib90SampleView2::WaitForStep() {
    if (!timer_->isActive()) return;
    worker_.Join();
    OnTimer();
}

void CInitCalib90SampleView2::showEvent(QShowEvent* event) {
    // The frame's close goes through this view while a step runs.
    for (QWidget* w = parentWidget(); w != nullptr; w = w->parentWidget())
        if (auto* frame = qobject_cast<QMdiSubWindow*>(w)) frame->installEventFilter(this);
    QWidget::showEvent(event);
}

bool CInitCalib90SampleView2::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Close && engine_.Busy()) {
        platform::Message(kStepRunning);
        event->ignore();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

QWidget* CreateInitCalib90SampleView2(QWidget* parent) { return new CInitCalib90SampleView2(parent); }

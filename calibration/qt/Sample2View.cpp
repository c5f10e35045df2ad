/*
 * Builds the sample calibration form, with one group row per slot up to SLOT_NUM plus a control
 * column, and mirrors the engine's state into it. Slot edits write into the engine state, and
 * Refresh copies the whole state back. Check Mode acts on the engine at once. Ready, Finish, Get
 * AD, Restore and each slot's button go through Start, which lets the engine Begin, gives Work to
 * the runner, and calls End and Refresh when it returns.
 */
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "app/widgets/QtHelpers.h"
#include "calibration/qt/CalibViews.h"
#include "calibration/qt/StepRunner.h"

CInitCalib90SampleView2::CInitCalib90SampleView2(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("CInitCalib90SampleView2"));
    setWindowTitle(QStringLiteral("Initial Calibration"));
    auto* grid = new QGridLayout;
    for (int s = 0; s < SLOT_NUM; ++s) {
        SLOT_WIDGETS& w = slots_[s];
        w.group = new QGroupBox(this);
        auto* row = new QHBoxLayout(w.group);
        // The zero slot has no reference box; its button reads Cal, and every other button reads
        // Cal and Ref.
        if (s != SLOT_ZERO) {
            w.edit = new QLineEdit(w.group);
            w.edit->setObjectName(QStringLiteral("ref%1").arg(s));
            w.edit->setMaxLength(9);
            row->addWidget(w.edit);
            const bool temp = s == SLOT_TEMPERATURE;
            // Unit label: mA for the discharge slot, degC for temperature, mV for the rest.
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
    // Makes a named control button that starts op with slot 0; it captures control by reference,
    // so it serves only while the constructor runs.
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
    // Check Mode is not a step: the engine handles it at once and the form is redrawn.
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

    // The runner's callback updates only the status label.
    runner_ = new CStepRunner(this, [this] { status_->setText(Qs(engine_.Status())); });
    runner_->GuardOwnData([this] { return engine_.finished == 0; });
    // Here the engine's initial update follows the runner setup and precedes the first Refresh.
    engine_.OnInitialUpdate();
    Refresh();
    // The user chose to write a kept backup back: it runs as a step once the form is up.
    if (engine_.RestoreAsked()) QTimer::singleShot(0, this, [this] { Start(CSample2Engine::Op::Restore); });
}

CInitCalib90SampleView2::~CInitCalib90SampleView2() {
    delete runner_;  // joins a running step before the engine goes
}

void CInitCalib90SampleView2::Refresh() {
    const SAMPLE2_STATE& st = engine_.State();
    const bool busy = engine_.Busy();
    // Each slot's group title, visibility and enabled state come from the state, with Busy
    // disabling all of them.
    for (int s = 0; s < SLOT_NUM; ++s) {
        const SAMPLE2_CTRL& c = st.slot[size_t(s)];
        SLOT_WIDGETS& w = slots_[s];
        w.group->setVisible(c.visible);
        w.group->setTitle(Qs(c.caption));
        w.button->setEnabled(c.enabled && !busy);
        if (w.edit != nullptr) {
            w.edit->setEnabled(c.enabled && !busy);
            // Matching text is left alone so the cursor is not reset while the user types.
            if (w.edit->text() != Qs(c.text)) w.edit->setText(Qs(c.text));
        }
    }
    ready_->setEnabled(st.ready && !busy);
    finish_->setEnabled(st.finish && !busy);
    checkMode_->setEnabled(st.checkMode && !busy);
    getAd_->setEnabled(st.getAd && !busy);
    mode_->setText(Qs(st.mode));
    mode_->setStyleSheet(st.modeRed ? QStringLiteral("color: red") : QString());
    status_->setText(Qs(engine_.Status()));
    while (adList_->count() < int(st.adLines.size()))
        adList_->addItem(Qs(st.adLines[size_t(adList_->count())]));
    if (adList_->count() > 0) adList_->setCurrentRow(adList_->count() - 1);
}

void CInitCalib90SampleView2::Start(CSample2Engine::Op op, int slot) {
    // A refused Begin still gets a Refresh.
    if (!engine_.Begin(op, slot)) {
        Refresh();
        return;
    }
    Refresh();
    // The work returns a code that End receives; unlike the easy view, End here does not take the
    // slot.
    runner_->Start([this, op, slot] { return engine_.Work(op, slot); },
                   [this, op](int code) {
                       engine_.End(op, code);
                       Refresh();
                   });
}

void CInitCalib90SampleView2::WaitForStep() { runner_->Wait(); }

void CInitCalib90SampleView2::showEvent(QShowEvent* event) {
    // The pending backup is in its file before the form closes, or the form stays.
    runner_->GuardFrame([this] { return engine_.MayClose(); });
    QWidget::showEvent(event);
}

QWidget* CreateInitCalib90SampleView2(QWidget* parent) { return new CInitCalib90SampleView2(parent); }

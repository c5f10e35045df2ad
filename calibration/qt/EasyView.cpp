/*
 * Builds the easy calibration form from the engine's step table and keeps it in line with the
 * engine's state. Each index s names one step in the table, in steps_ and in the state. MakeGroup
 * creates its button, optional reference box and result box, and a click on a reference box goes
 * through eventFilter to EnterReference and the range dialog. Actions either change the engine
 * directly and Refresh, or pass through Start, which lets the engine Begin, runs Work on the
 * runner, then calls End, Refresh and ShowProgress. ShowProgress drives the transfer box from the
 * engine's Progress.
 */
#include "calibration/qt/EasyView.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>
#include <cstdio>

#include "app/TVK_RAZA2App.h"
#include "app/widgets/QtHelpers.h"
#include "app/widgets/SharedDialogs.h"
#include "calibration/qt/StepRunner.h"
#include "platform/Ui.h"

namespace {

// Any unit other than MilliAmp or DegC is shown as millivolts.
const char* UnitOf(RefUnit unit) {
    switch (unit) {
        case RefUnit::MilliAmp:
            return "[mA]";
        case RefUnit::DegC:
            return "[deg C]";
        default:
            return "[mV]";
    }
}

}  // namespace

// Rows of one group: button, reference box with its unit, result box.
QGroupBox* CInitCalibEasyView::MakeGroup(EasyGroup group, const char* title, QWidget* parent) {
    auto* box = new QGroupBox(QString::fromUtf8(title), parent);
    box->setObjectName(QStringLiteral("group%1").arg(int(group)));
    auto* grid = new QGridLayout(box);
    int row = 0;
    const std::vector<EASY_STEP>& table = engine_.Steps();
    for (size_t s = 0; s < table.size(); ++s) {
        if (table[s].group != group) continue;
        STEP_WIDGETS& w = steps_[s];
        const QString name = QString::fromUtf8(table[s].name);
        // The button starts without text; Refresh sets its caption from the state.
        w.button = new QPushButton(box);
        w.button->setObjectName("btn" + name);
        grid->addWidget(w.button, row, 0);
        connect(w.button, &QPushButton::clicked, this,
                [this, s] { Start(CEasyEngine::Op::Execute, int(s)); });
        if (table[s].hasReference) {
            w.ref = new QLineEdit(box);
            w.ref->setObjectName("ref" + name);
            w.ref->setMaxLength(9);
            w.ref->installEventFilter(this);  // a click opens the range dialog
            grid->addWidget(w.ref, row, 1);
            w.unit = new QLabel(UnitOf(table[s].unit), box);
            grid->addWidget(w.unit, row, 2);
            // Typing writes into the engine state without a Refresh.
            connect(w.ref, &QLineEdit::textEdited, this,
                    [this, s](const QString& t) { engine_.State().step[s].ref = t.toStdString(); });
        }
        w.result = new QLineEdit(box);
        w.result->setObjectName("res" + name);
        w.result->setReadOnly(true);
        w.result->setMaximumWidth(48);
        grid->addWidget(w.result, row, 3);
        ++row;
    }
    grid->setRowStretch(11, 1);  // below the explanation a group may carry (row 10)
    // groups_ has six slots, so EasyGroup values must lie in 0..5; Refresh skips slots whose group
    // was never built.
    groups_[int(group)] = box;
    return box;
}

CInitCalibEasyView::CInitCalibEasyView(EasyFamily family, QWidget* parent)
    : QWidget(parent), engine_(family), steps_(engine_.Steps().size()) {
    const bool five = family == EasyFamily::FiveCell;
    setObjectName(five ? QStringLiteral("CInitCalibEasyView2") : QStringLiteral("CInitCalib90EasyView2"));
    setWindowTitle(QStringLiteral("Initial Calibration"));
    // The engine's initial update runs before any widget exists, so MakeGroup reads its step table
    // and the first Refresh its state.
    engine_.OnInitialUpdate();

    auto* voltage = new QGroupBox(QStringLiteral("Voltage"), this);
    auto* vLayout = new QVBoxLayout(voltage);
    voltageText_ = new QLabel(voltage);
    voltageText_->setObjectName(QStringLiteral("textVoltage"));
    voltageText_->setWordWrap(true);
    vLayout->addWidget(voltageText_);
    blockChoice_ = new QGroupBox(QStringLiteral("Voltage Calibration"), voltage);
    auto* choice = new QHBoxLayout(blockChoice_);
    block_ = new QRadioButton(QStringLiteral("in Block"), blockChoice_);
    block_->setObjectName(QStringLiteral("radioBlock"));
    individual_ = new QRadioButton(QStringLiteral("individually"), blockChoice_);
    individual_->setObjectName(QStringLiteral("radioIndividual"));
    choice->addWidget(block_);
    choice->addWidget(individual_);
    vLayout->addWidget(blockChoice_);
    auto* sides = new QHBoxLayout;
    sides->addWidget(MakeGroup(EasyGroup::Low, "Low side", voltage));
    sides->addWidget(MakeGroup(EasyGroup::High, "High side", voltage));
    vLayout->addLayout(sides);
    // The radio buttons only switch the engine's mode; Refresh then sets both checks back from
    // st.blockMode.
    connect(block_, &QRadioButton::clicked, this, [this] {
        engine_.SetBlockMode(true);
        Refresh();
    });
    connect(individual_, &QRadioButton::clicked, this, [this] {
        engine_.SetBlockMode(false);
        Refresh();
    });

    auto* current = MakeGroup(EasyGroup::Current, "Current", this);
    // Each explanation label goes into its group at row 10, below the step rows.
    currentText_ = Explanation(current);
    auto* temperature = MakeGroup(EasyGroup::Temperature, "Temperature", this);
    temperatureText_ = Explanation(temperature);
    auto* batSp = MakeGroup(EasyGroup::BatSp, "BAT SP", this);
    batSpText_ = Explanation(batSp);
    auto* batSn = MakeGroup(EasyGroup::BatSn, "BAT SN", this);
    batSnText_ = Explanation(batSn);

    auto* after = new QGroupBox(QStringLiteral("After calibration"), this);
    auto* aLayout = new QGridLayout(after);
    // Five fixed rows of after-calibration values; their labels and visibility come from the
    // state.
    for (int i = 0; i < 5; ++i) {
        afterLabels_[i] = new QLabel(after);
        afterLabels_[i]->setObjectName(QStringLiteral("afterLabel%1").arg(i));
        aLayout->addWidget(afterLabels_[i], i, 0);
        after_[i] = new QLineEdit(after);
        after_[i]->setObjectName(QStringLiteral("after%1").arg(i));
        after_[i]->setReadOnly(true);
        aLayout->addWidget(after_[i], i, 1);
    }

    auto* left = new QVBoxLayout;
    left->addWidget(voltage);
    auto* lower = new QHBoxLayout;
    auto* lowerLeft = new QVBoxLayout;
    lowerLeft->addWidget(current);
    lowerLeft->addWidget(batSp);
    lowerLeft->addWidget(batSn);
    lower->addLayout(lowerLeft);
    lower->addWidget(temperature);
    left->addLayout(lower);
    left->addStretch(1);

    auto* control = new QVBoxLayout;
    info_ = new QLabel(this);
    info_->setObjectName(QStringLiteral("infoLabel"));
    info_->setTextFormat(Qt::PlainText);
    info_->setMinimumHeight(info_->fontMetrics().lineSpacing() * 3 + 4);
    control->addWidget(info_);
    ready_ = new QPushButton(QStringLiteral("Ready"), this);
    ready_->setObjectName(QStringLiteral("btnReady"));
    finish_ = new QPushButton(QStringLiteral("Finish"), this);
    finish_->setObjectName(QStringLiteral("btnFinish"));
    control->addWidget(ready_);
    control->addWidget(finish_);
    connect(ready_, &QPushButton::clicked, this, [this] { Start(CEasyEngine::Op::Ready); });
    connect(finish_, &QPushButton::clicked, this, [this] { Start(CEasyEngine::Op::Finish); });
    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("statusLabel"));
    status_->setWordWrap(true);
    status_->setMinimumWidth(300);
    control->addWidget(status_);
    control->addWidget(after);
    control->addStretch(1);

    auto* top = new QHBoxLayout(this);
    top->addLayout(left, 1);
    top->addLayout(control);

    // The runner's callback refreshes only the status text and the progress box, not the whole
    // form.
    runner_ = new CStepRunner(this, [this] {
        status_->setText(Qs(engine_.Status()));
        ShowProgress();
    });
    // The predicate given to the Own-data guard holds while engine_.finished is zero.
    runner_->GuardOwnData([this] { return engine_.finished == 0; });
    Refresh();
    // The user chose to write a kept backup back: it runs as a step once the form is up.
    if (engine_.RestoreAsked()) QTimer::singleShot(0, this, [this] { Start(CEasyEngine::Op::Restore); });
}

CInitCalibEasyView::~CInitCalibEasyView() {
    delete runner_;  // joins a running step before the engine goes
}

void CInitCalibEasyView::Refresh() {
    const EASY_STATE& st = engine_.State();
    const bool busy = engine_.Busy();
    // Each step's caption, visibility and result come from the state, and any running step
    // disables its button.
    for (size_t s = 0; s < steps_.size(); ++s) {
        const EASY_STEP_STATE& c = st.step[s];
        STEP_WIDGETS& w = steps_[s];
        w.button->setText(Qs(c.caption));
        w.button->setVisible(c.visible);
        w.button->setEnabled(c.enabled && !busy);
        w.result->setVisible(c.visible);
        // setText is skipped when the text already matches, so the cursor and selection are not
        // reset.
        if (w.result->text() != Qs(c.result)) w.result->setText(Qs(c.result));
        w.result->setStyleSheet(c.result == "NG" ? QStringLiteral("color: red") : QString());
        if (w.ref != nullptr) {
            w.ref->setVisible(c.visible);
            w.unit->setVisible(c.visible);
            // The reference box turns read-only instead of disabled, so it still receives clicks;
            // EnterReference checks RefEntryAllowed itself.
            w.ref->setReadOnly(!c.refWritable || busy);
            if (w.ref->text() != Qs(c.ref)) w.ref->setText(Qs(c.ref));
        }
    }
    // Only the groups that were built are shown or hidden; null slots are skipped.
    for (int g = 0; g < 6; ++g)
        if (groups_[g] != nullptr) groups_[g]->setVisible(st.groupVisible[g]);
    blockChoice_->setVisible(st.blockChoice);
    block_->setChecked(st.blockMode);
    individual_->setChecked(!st.blockMode);
    block_->setEnabled(st.modeButtons && !busy);
    individual_->setEnabled(st.modeButtons && !busy);
    voltageText_->setText(Qs(st.voltageText));
    currentText_->setText(Qs(st.currentText));
    info_->setText(Qs(st.info));
    temperatureText_->setText(Qs(st.temperatureText));
    batSpText_->setText(Qs(st.batSpText));
    batSnText_->setText(Qs(st.batSnText));
    for (int i = 0; i < 5; ++i) {
        after_[i]->setText(Qs(st.after[i]));
        afterLabels_[i]->setText(Qs(st.afterLabel[i]));
        after_[i]->setVisible(st.afterVisible[i]);
        afterLabels_[i]->setVisible(st.afterVisible[i]);
    }
    ready_->setEnabled(st.ready && !busy);
    finish_->setEnabled(st.finish && !busy);
    status_->setText(Qs(engine_.Status()));
}

void CInitCalibEasyView::Start(CEasyEngine::Op op, int step) {
    // Even a refused Begin is followed by Refresh, so whatever it changed in the state is shown.
    if (!engine_.Begin(op, step)) {
        Refresh();
        return;
    }
    Refresh();
    runner_->Start([this, op, step] { return engine_.Work(op, step); },
                   [this, op, step](int code) {
                       engine_.End(op, code, step);
                       Refresh();
                       ShowProgress();
                   });
}

bool CInitCalibEasyView::eventFilter(QObject* watched, QEvent* event) {
    // Only a mouse release on one of the reference boxes opens the dialog; the event is still
    // passed on, and the base returns false, so the box receives it too.
    if (event->type() == QEvent::MouseButtonRelease)
        for (size_t s = 0; s < steps_.size(); ++s)
            if (steps_[s].ref == watched) {
                EnterReference(int(s));
                break;
            }
    return QWidget::eventFilter(watched, event);
}

// The reference is typed into the range dialog, which takes only a value within the step's range.
void CInitCalibEasyView::EnterReference(int step) {
    // Nothing happens when the engine disallows entry for this step.
    if (!engine_.RefEntryAllowed(step)) return;
    std::string& ref = engine_.State().step[size_t(step)].ref;
    char buffer[16];
    // Copies at most kLimitTextMax characters, and never more than 15 since the buffer ends in a
    // terminator; for example, a 20-character reference arrives as at most its first 15.
    std::snprintf(buffer, sizeof buffer, "%s", ref.substr(0, kLimitTextMax).c_str());
    const REF_RANGE range = engine_.RangeOf(step);
    steps_[size_t(step)].button->setFocus();
    CLimitDlg dialog({.value = buffer, .max = range.max, .min = range.min, .unit = range.unitKind}, this);
    dialog.exec();
    // Whatever the buffer holds after exec becomes the reference, whichever way the dialog closed;
    // Refresh then shows it in the box.
    ref = buffer;
    Refresh();
}

QLabel* CInitCalibEasyView::Explanation(QGroupBox* group) {
    auto* text = new QLabel(group);
    text->setObjectName(QStringLiteral("text%1").arg(group->objectName()));
    text->setWordWrap(true);
    // Relies on the group's layout being the QGridLayout that MakeGroup made; the label spans all
    // four columns at row 10, and group3 gets an explanation named textgroup3.
    static_cast<QGridLayout*>(group->layout())->addWidget(text, 10, 0, 1, 4);
    return text;
}

// The box follows the engine's transfer: a new box for each transfer, closed 300 ms after it completed; a
// failure stays with its cause until the user closes it with OK.
void CInitCalibEasyView::ShowProgress() {
    const EASY_PROGRESS p = engine_.Progress();
    // With no transfer open, the box hides unless its OK button shows, which is how a failure
    // stays up.
    if (!p.open) {
        if (progress_ != nullptr && !progress_->OkButton()->isVisible()) progress_->hide();
        return;
    }
    // A box hidden since the last transfer is discarded with deleteLater, so each transfer gets a
    // new box.
    if (progress_ != nullptr && progress_->isHidden()) {
        progress_->deleteLater();
        progress_ = nullptr;
    }
    if (progress_ == nullptr) {
        progress_ = new CProgDlg(this);
        // Window-modal, so it blocks this form's window but not others.
        progress_->setWindowModality(Qt::WindowModal);
    }
    progress_->SetText(Qs(p.text));
    progress_->SetPos(p.pos);
    progress_->show();
    if (p.failed) {
        progress_->ShowError(Qs(p.text));
    } else if (p.pos == 100) {
        // The timer is bound to progress_ and is dropped if that box is deleted first; the box is
        // hidden only if no error appeared in the 300 ms and its label still ends with the literal
        // Compleate !.
        QTimer::singleShot(300, progress_, [box = progress_] {
            if (!box->OkButton()->isVisible() && box->Label()->text().endsWith(QStringLiteral("Compleate !")))
                box->hide();
        });
    }
}

void CInitCalibEasyView::WaitForStep() { runner_->Wait(); }

void CInitCalibEasyView::showEvent(QShowEvent* event) {
    // The pending backup is in its file before the form closes, or the form stays.
    runner_->GuardFrame([this] { return engine_.MayClose(); });
    QWidget::showEvent(event);
}

// Both factories build one class; the family picks the object name and the step table.
QWidget* CreateInitCalibEasyView2(QWidget* parent) {
    return new CInitCalibEasyView(EasyFamily::FiveCell, parent);
}
QWidget* CreateInitCalib90EasyView2(QWidget* parent) {
    return new CInitCalibEasyView(EasyFamily::TenCell, parent);
}

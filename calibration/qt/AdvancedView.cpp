/*
 * Builds the advanced calibration form from the engine's control table and mirrors the engine's
 * state into it. MakeGroup creates the widgets of one group, using the same index c that the
 * table, controls_ and the engine's state share. The constructor picks which groups to build by
 * family. Edits and the 1Point box write straight into the engine, and Refresh then copies the
 * whole state back. Start asks the engine to Begin an operation, gives its Work to the step
 * runner, and on completion calls End and Refresh.
 */
#include "calibration/qt/AdvancedView.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/widgets/QtHelpers.h"
#include "calibration/qt/StepRunner.h"

namespace {

// Any unit other than Amp or DegC is shown as volts.
const char* UnitOf(RefUnit unit) {
    switch (unit) {
        case RefUnit::Amp:
            return "[A]";
        case RefUnit::DegC:
            return "[deg C]";
        default:
            return "[V]";
    }
}

}  // namespace

// The buttons of one group, each with its value edit and unit where it has one.
QGroupBox* CInitCalibAdvancedView::MakeGroup(AdvGroup group, const char* title, QWidget* parent) {
    auto* box = new QGroupBox(QString::fromUtf8(title), parent);
    box->setObjectName(QStringLiteral("group%1").arg(int(group)));
    auto* grid = new QGridLayout(box);
    int row = 0;
    const std::vector<ADV_CONTROL>& table = engine_.Controls();
    // Walks the whole table and keeps only this group's entries, so rows are numbered per group
    // while c stays the table index used by controls_ and the engine state.
    for (size_t c = 0; c < table.size(); ++c) {
        if (table[c].group != group) continue;
        CONTROL_WIDGETS& w = controls_[c];
        const QString name = QString::fromUtf8(table[c].name);
        w.button = new QPushButton(QString::fromUtf8(table[c].caption), box);
        w.button->setObjectName("btn" + name);
        grid->addWidget(w.button, row, 0);
        // c is captured by value; every button starts the same Target operation, told apart only
        // by its index.
        connect(w.button, &QPushButton::clicked, this,
                [this, c] { Start(CAdvancedEngine::Op::Target, int(c)); });
        if (table[c].edit) {
            w.edit = new QLineEdit(box);
            w.edit->setObjectName("edit" + name);
            w.edit->setMaxLength(9);
            grid->addWidget(w.edit, row, 1);
            w.unit = new QLabel(UnitOf(table[c].unit), box);
            grid->addWidget(w.unit, row, 2);
            // Typing writes the text into the engine state directly, with no Refresh; Refresh
            // writes it back only when it differs.
            connect(w.edit, &QLineEdit::textEdited, this,
                    [this, c](const QString& t) { engine_.State().control[c].text = t.toStdString(); });
        }
        ++row;
    }
    grid->setRowStretch(row, 1);
    return box;
}

CInitCalibAdvancedView::CInitCalibAdvancedView(AdvancedFamily family, QWidget* parent)
    : QWidget(parent), engine_(family), controls_(engine_.Controls().size()) {
    const bool five = family == AdvancedFamily::FiveCell;
    setObjectName(five ? QStringLiteral("CInitCalibAdvancedView")
                       : QStringLiteral("CInitCalib90AdvancedView"));
    setWindowTitle(QStringLiteral("Initial Calibration"));
    engine_.OnInitialUpdate();

    auto* sides = new QHBoxLayout;
    sides->addWidget(MakeGroup(AdvGroup::Low, "Low Side Voltage", this));
    sides->addWidget(MakeGroup(AdvGroup::High, "High Side Voltage", this));
    auto* others = new QVBoxLayout;
    others->addWidget(MakeGroup(AdvGroup::Current, "Current", this));
    // The VIN12 group, the charger box and its store button exist only for five cells, and the
    // ten-cell form gets Internal Logic instead; the null pointers tell Refresh which case
    // applies.
    if (five) {
        vin12_ = MakeGroup(AdvGroup::Vin12, "VIN12 Voltage", this);
        others->addWidget(vin12_);
    }
    others->addWidget(MakeGroup(AdvGroup::Temperature, "Temperature", this));
    if (five) {
        charger_ = new QGroupBox(QStringLiteral("Charger"), this);
        charger_->setObjectName(QStringLiteral("groupCharger"));
        auto* c = new QVBoxLayout(charger_);
        c->addWidget(MakeGroup(AdvGroup::ChargerVolt, "Input voltage", charger_));
        c->addWidget(MakeGroup(AdvGroup::ChargerCurr, "Input current", charger_));
        others->addWidget(charger_);
    } else {
        others->addWidget(MakeGroup(AdvGroup::Internal, "Internal Logic", this));
    }
    onePoint_ = new QCheckBox(QStringLiteral("Initial Calibration 1Point Mode"), this);
    onePoint_->setObjectName(QStringLiteral("check1Point"));
    // Refresh sets the checked state back from st.onePoint, so the box always ends up showing what
    // the engine holds.
    connect(onePoint_, &QCheckBox::clicked, this, [this](bool on) {
        engine_.OnClickedCheck1Point(on);
        Refresh();
    });
    others->addWidget(onePoint_);
    store_ = new QPushButton(QStringLiteral("Write the reference value to Own data"), this);
    store_->setObjectName(QStringLiteral("btnWriteRefVal"));
    connect(store_, &QPushButton::clicked, this, [this] { Start(CAdvancedEngine::Op::Store); });
    others->addWidget(store_);
    if (five) {
        storeCharger_ =
            new QPushButton(QStringLiteral("Write the reference value to Own data for Charger"), this);
        storeCharger_->setObjectName(QStringLiteral("btnWriteRefValChg"));
        connect(storeCharger_, &QPushButton::clicked, this,
                [this] { Start(CAdvancedEngine::Op::StoreCharger); });
        others->addWidget(storeCharger_);
    }
    others->addStretch(1);
    auto* top = new QHBoxLayout(this);
    top->addLayout(sides, 1);
    top->addLayout(others);

    runner_ = new CStepRunner(this, nullptr);
    Refresh();
}

CInitCalibAdvancedView::~CInitCalibAdvancedView() {
    delete runner_;  // joins a running step before the engine goes
}

void CInitCalibAdvancedView::Refresh() {
    const ADV_STATE& st = engine_.State();
    const bool busy = engine_.Busy();
    for (size_t c = 0; c < controls_.size(); ++c) {
        const ADV_CONTROL_STATE& s = st.control[c];
        CONTROL_WIDGETS& w = controls_[c];
        w.button->setVisible(s.visible);
        w.button->setEnabled(s.enabled && !busy);
        if (w.edit == nullptr) continue;
        w.edit->setVisible(s.visible);
        w.unit->setVisible(s.visible);
        w.edit->setEnabled(s.enabled && !busy);
        // Comparing first keeps setText, which moves the cursor to the end, from disturbing text
        // the user is typing.
        if (w.edit->text() != Qs(s.text)) w.edit->setText(Qs(s.text));
        // An edit whose text is exactly NG is drawn red; any other text clears the style.
        w.edit->setStyleSheet(s.text == "NG" ? QStringLiteral("color: red") : QString());
    }
    if (vin12_ != nullptr) vin12_->setTitle(Qs(st.vin12Caption));
    if (charger_ != nullptr) charger_->setVisible(st.chargerVisible);
    if (storeCharger_ != nullptr) {
        storeCharger_->setVisible(st.chargerVisible);
        storeCharger_->setEnabled(!busy);
    }
    // The 1Point box and both store buttons follow only Busy, not a per-control flag.
    onePoint_->setVisible(st.onePointVisible);
    onePoint_->setChecked(st.onePoint);
    onePoint_->setEnabled(!busy);
    store_->setEnabled(!busy);
}

void CInitCalibAdvancedView::Start(CAdvancedEngine::Op op, int control) {
    // A refused Begin returns without a Refresh, leaving the widgets as they were.
    if (!engine_.Begin(op, control)) return;
    Refresh();
    // The first lambda is the step's work and returns its code; the second receives that code,
    // lets the engine End the operation and redraws.
    runner_->Start([this, op, control] { return engine_.Work(op, control); },
                   [this, op](int code) {
                       engine_.End(op, code);
                       Refresh();
                   });
}

void CInitCalibAdvancedView::WaitForStep() { runner_->Wait(); }

void CInitCalibAdvancedView::showEvent(QShowEvent* event) {
    // The runner's guard is set each time the view is shown, with no close predicate, before the
    // base handler runs.
    runner_->GuardFrame();
    QWidget::showEvent(event);
}

QWidget* CreateInitCalibAdvancedView(QWidget* parent) {
    return new CInitCalibAdvancedView(AdvancedFamily::FiveCell, parent);
}
QWidget* CreateInitCalib90AdvancedView(QWidget* parent) {
    return new CInitCalibAdvancedView(AdvancedFamily::TenCell, parent);
}

/*
 * Builds four combo boxes for the GPIB setting and edits the caller's ST_GPIB_CTRL_INFO through a
 * reference. The meter list is computed once, in the initializer list, from info and entries.
 * OnInitDialog fills the combos and sets defaults. A change of instrument enables channel B only
 * for the two-channel meter. OK maps the choices back into info_ and accepts; Cancel rejects
 * without touching info_.
 */
#include "monitor/qt/SbdcGpibSettingDlg.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

namespace {

QComboBox* Combo(const char* name, QWidget* parent) {
    auto* c = new QComboBox(parent);
    c->setObjectName(QString::fromUtf8(name));
    return c;
}

// count must not exceed the length of names; callers pass the size of each text table.
void AddItems(QComboBox* combo, const char* const* names, int count) {
    for (int k = 0; k < count; ++k) combo->addItem(QString::fromUtf8(names[k]));
}

}  // namespace

CSbdcGpibSettingDlg::CSbdcGpibSettingDlg(ST_GPIB_CTRL_INFO& info, const GPIB_ENTRIES& entries,
                                         QWidget* parent, const std::string& missing)
    : QDialog(parent), info_(info), meters_(ListMeters(info, entries)) {
    setObjectName(QStringLiteral("CSbdcGpibSettingDlg"));
    setWindowTitle(QString::fromUtf8(kGpibSettingCaption));
    instruments_ = Combo("comboInstrument", this);
    functionA_ = Combo("comboFunctionA", this);
    resolution_ = Combo("comboResolution", this);
    functionB_ = Combo("comboFunctionB", this);
    auto* grid = new QGridLayout(this);
    const std::pair<const char*, QComboBox*> rows[] = {{"Instrument", instruments_},
                                                       {"A Function", functionA_},
                                                       {"Resolution", resolution_},
                                                       {"B Function", functionB_}};
    int r = 0;
    for (const auto& [label, combo] : rows) {
        grid->addWidget(new QLabel(QString::fromUtf8(label), this), r, 0);
        grid->addWidget(combo, r++, 1);
    }
    // The explanation label appears only when there is text to show. It spans both columns above
    // the buttons.
    if (!missing.empty()) {
        auto* why = new QLabel(QString::fromStdString(missing), this);
        why->setObjectName(QStringLiteral("labelMissing"));
        grid->addWidget(why, r++, 0, 1, 2);
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("buttonOk"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("buttonCancel"));
    grid->addWidget(buttons, r, 0, 1, 2);
    connect(buttons, &QDialogButtonBox::accepted, this, [this] { OnBtnOk(); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Connected before OnInitDialog, so adding the first instrument, which sets index 0, already
    // runs OnSelChangeInstr.
    connect(instruments_, &QComboBox::currentIndexChanged, this, [this] { OnSelChangeInstr(); });
    OnInitDialog();
}

void CSbdcGpibSettingDlg::OnInitDialog() {
    for (const std::string& name : meters_.names) instruments_->addItem(QString::fromStdString(name));
    // Selects the first instrument when there is one; with none, currentIndex stays −1.
    if (!meters_.names.empty()) instruments_->setCurrentIndex(0);
    AddItems(functionA_, kGpibFuncTexts, 4);
    AddItems(functionB_, kGpibFuncBTexts, 3);
    AddItems(resolution_, kGpibResoTexts, 3);
    functionA_->setCurrentIndex(0);
    functionB_->setCurrentIndex(0);
    // Resolution starts at the KTX_GPIB_MILLI position rather than at the first entry.
    resolution_->setCurrentIndex(KTX_GPIB_MILLI);
    // Called explicitly as well, so channel B's state is set even when no instrument was added and
    // no signal fired.
    OnSelChangeInstr();
}

void CSbdcGpibSettingDlg::OnSelChangeInstr() {
    // Compares the displayed text, so the check depends on the names in meters_ matching
    // kGpibTwoChannelName exactly.
    functionB_->setEnabled(instruments_->currentText() == QString::fromUtf8(kGpibTwoChannelName));
}

void CSbdcGpibSettingDlg::OnBtnOk() {
    // When no instrument is chosen the index is −1, and info_.selected keeps its previous value.
    const int chosen = instruments_->currentIndex();
    if (chosen >= 0 && size_t(chosen) < meters_.libraryIndex.size())
        info_.selected = meters_.libraryIndex[size_t(chosen)];
    // Choices are stored by matching the shown text against a text table through GpibChoiceIndex,
    // not by the combo's position.
    info_.functionA = GpibChoiceIndex(functionA_->currentText().toStdString(), kGpibFuncTexts, 4);
    info_.functionB = GpibChoiceIndex(functionB_->currentText().toStdString(), kGpibFuncTexts, 4);
    info_.resolution = GpibChoiceIndex(resolution_->currentText().toStdString(), kGpibResoTexts, 3);
    accept();
}

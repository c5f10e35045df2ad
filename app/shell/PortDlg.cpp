/*
 * Lets the user choose the serial port that the global Serial object uses. The constructor lists
 * Serial.portList sorted in an editable combo box and selects the current port. Update COM rescans
 * the ports, and Get Comm Ver queries the selected or typed port. OK writes the choice into
 * Serial.currentPort, replacing the port list with a typed name, sets the I2C clock and checks the
 * board's version support if it has not been checked yet. Port names live in fixed char arrays:
 * they are read with a strnlen bound and written through CopyPortName.
 */
#include "app/shell/PortDlg.h"

#include <QHBoxLayout>
#include <QVBoxLayout>
#include <cstring>
#include <string>
#include <vector>

#include "app/shell/DialogLogic.h"
#include "app/widgets/QtHelpers.h"
#include "link/Serial.h"
#include "platform/Ui.h"

namespace {

// Zero-fills the target, then copies at most its size minus one, so the result is always
// terminated; longer names keep only their first bytes.
void CopyPortName(char (&target)[PORT_NAME_SIZE], const std::string& name) {
    std::memset(target, 0, sizeof target);
    std::memcpy(target, name.data(), std::min(name.size(), sizeof target - 1));
}

}  // namespace

CPortDlg::CPortDlg(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("portDlg"));
    setWindowTitle(QStringLiteral("Serial Port Setting"));
    auto* label = new QLabel(QStringLiteral("Port : "), this);
    label->setFont(ScaledFont(20, 600));
    combo_ = new QComboBox(this);
    combo_->setObjectName(QStringLiteral("combo_port"));
    combo_->setEditable(true);
    // Typed text never becomes an entry, so SelectedPort can tell a listed port from typed text.
    combo_->setInsertPolicy(QComboBox::NoInsert);
    combo_->setFont(ScaledFont(19, 600));
    combo_->setMinimumWidth(160);
    update_ = new QPushButton(QStringLiteral("Update COM"), this);
    update_->setObjectName(QStringLiteral("button_update"));
    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("label_status"));
    status_->setFont(ScaledFont(14, 600));
    commVer_ = new QPushButton(QStringLiteral("Get Comm Ver"), this);
    commVer_->setObjectName(QStringLiteral("button_commver"));
    ok_ = new QPushButton(QStringLiteral("OK"), this);
    ok_->setObjectName(QStringLiteral("button_ok"));
    ok_->setDefault(true);
    connect(update_, &QPushButton::clicked, this, &CPortDlg::OnBnClickedPort);
    connect(commVer_, &QPushButton::clicked, this, &CPortDlg::OnBnClickedGetCommVer);
    connect(ok_, &QPushButton::clicked, this, &CPortDlg::OnBnClickedOk);

    auto* row = new QHBoxLayout;
    row->addWidget(label);
    row->addWidget(combo_, 1);
    row->addWidget(update_);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(commVer_);
    buttons->addStretch(1);
    buttons->addWidget(ok_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addWidget(status_);
    layout->addLayout(buttons);

    // The status, the list and then the selection, because CurrentEntry searches the entries just
    // filled.
    SetStatusText();
    FillPorts();
    // The dialog opens on the current port; a name no entry stands for shows as typed, so OK keeps it.
    const int entry = CurrentEntry();
    combo_->setCurrentIndex(entry);
    // With no matching entry, index -1 clears the edit text, so the current name is put back as
    // typed text.
    if (entry < 0) combo_->setEditText(Qs(CurrentPortName()));
}

std::string CPortDlg::CurrentPortName() {
    // strnlen stops at the array's end even when the name fills it with no terminating zero.
    return std::string(Serial.currentPort, strnlen(Serial.currentPort, sizeof Serial.currentPort));
}

int CPortDlg::CurrentEntry() const {
    std::vector<std::string> entries;
    for (int i = 0; i < combo_->count(); ++i) entries.push_back(Ss(combo_->itemText(i)));
    // Callers treat a negative result as "no entry".
    return CurrentPortEntry(entries, CurrentPortName());
}

void CPortDlg::SetStatusText() { status_->setText(Qs(PortStatusText(Serial.portCount))); }

void CPortDlg::FillPorts() {
    QStringList ports;
    // The loop is bounded by both the reported count and the array size.
    for (int i = 0; i < Serial.portCount && i < PORT_LIST_MAX; ++i)
        ports << QString::fromUtf8(Serial.portList[i],
                                   static_cast<int>(strnlen(Serial.portList[i], PORT_NAME_SIZE)));
    // After sorting, combo indexes no longer match portList indexes; later code matches ports by
    // name.
    ports.sort();  // a sorted list
    combo_->clear();
    combo_->addItems(ports);
}

QString CPortDlg::SelectedPort() const {
    const int index = combo_->currentIndex();
    // Empty when the edit text differs from the selected item, which sends callers to the
    // typed-text check.
    if (index < 0 || combo_->currentText() != combo_->itemText(index)) return {};
    return combo_->itemText(index);
}

void CPortDlg::EnableControls(bool enable) {
    for (QWidget* w : {static_cast<QWidget*>(combo_), static_cast<QWidget*>(ok_),
                       static_cast<QWidget*>(update_), static_cast<QWidget*>(commVer_)})
        w->setEnabled(enable);
}

void CPortDlg::OnBnClickedPort() {
    update_->setEnabled(false);
    combo_->clear();
    Serial.UpdateCOMPort();
    SetStatusText();
    FillPorts();
    // A search that finds the current port again stays on it; otherwise the first board is offered.
    const int entry = CurrentEntry();
    // For example, if the current port is gone and COM3 and COM5 are found, COM3 is selected; with
    // no ports found, nothing is selected.
    combo_->setCurrentIndex(entry >= 0 ? entry : (combo_->count() > 0 ? 0 : -1));
    update_->setEnabled(true);
}

void CPortDlg::OnBnClickedGetCommVer() {
    std::string port = Ss(SelectedPort());
    if (port.empty()) {
        // CheckTypedPort fills port only in the OK case, and the other cases leave the dialog
        // open.
        switch (CheckTypedPort(Ss(combo_->currentText()), port)) {
            case TYPED_PORT_EMPTY:
                platform::Message("There is no COM port");
                return;
            case TYPED_PORT_INVALID:
                platform::Message("Input port name is invalid !");
                return;
            case TYPED_PORT_OK:
                break;
        }
    }
    // The controls stay disabled during the query and are enabled again after either outcome.
    EnableControls(false);
    char text[64] = {};
    // Passing one byte less than the buffer keeps its last byte zero, and strnlen bounds the read
    // anyway.
    const int ok = Serial.GetCommVer(port.c_str(), text, sizeof text - 1);
    if (ok)
        platform::CurrentUi().MessageBox(std::string(text, strnlen(text, sizeof text)), platform::kAppCaption,
                                         platform::Buttons::Ok, platform::Icon::Information);
    else
        platform::CurrentUi().MessageBox("Failed to read version !", platform::kAppCaption,
                                         platform::Buttons::Ok, platform::Icon::Warning);
    EnableControls(true);
}

void CPortDlg::OnBnClickedOk() {
    const std::string selected = Ss(SelectedPort());
    if (!selected.empty()) {
        // A listed port changes only the current port; the list stays as scanned.
        CopyPortName(Serial.currentPort, selected);
    } else {
        std::string typed;
        switch (CheckTypedPort(Ss(combo_->currentText()), typed)) {
            case TYPED_PORT_EMPTY:
                platform::Message("There is no COM port");
                // An empty or invalid typed name closes the dialog without changing Serial.
                reject();
                return;
            case TYPED_PORT_INVALID:
                platform::Message("An invalid value was entered");
                reject();
                return;
            case TYPED_PORT_OK:
                break;
        }
        CopyPortName(Serial.currentPort, typed);
        // A typed name replaces the whole list with a single entry, so the check below can find
        // it.
        std::memset(Serial.portList, 0, sizeof Serial.portList);
        CopyPortName(Serial.portList[0], typed);
        Serial.portCount = 1;
    }
    Serial.ChangeI2cClock(CLOCK_100KHZ);
    // Only the first portInfo entry whose name equals the current port is considered. Its support
    // check runs once, while its versionChecked flag is still 0.
    for (int i = 0; i < Serial.portCount && i < PORT_LIST_MAX; ++i)
        if (std::strcmp(Serial.portInfo[i].name, Serial.currentPort) == 0) {
            if (Serial.portInfo[i].versionChecked == 0) {
                status_->setText(QStringLiteral("Now is checking comm board version."));
                // Painted at once so the message appears before the check starts.
                status_->repaint();
                Serial.JudgePECCommSupport();
            }
            break;
        }
    accept();
}

/*
 * Builds the configuration password dialog and hands back what was typed. The constructor sets up
 * a masked field capped at kPasswordMax characters and installs the dialog as an event filter on
 * that field. The filter swallows the copy and cut shortcuts, and it routes paste through the
 * platform clipboard text, limited to kPasteMax characters. RunPasswordDialog runs the dialog
 * modally and reads Password only after OK.
 */
#include "app/config/qt/PassDlg.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/Text.h"
#include "platform/Ui.h"

namespace {

constexpr const char* kPrompt = "Input Password";  // the dialog's caption, said again beside the field
// Serves as the field's character limit and as the byte cut in Password, because one character can
// take several UTF-8 bytes and 31 characters could still overflow the 32-byte buffer.
constexpr int kPasswordMax = 31;                   // bytes the caller's 32-byte buffer takes
constexpr int kPasteMax = 511;                     // characters of a clipboard paste

}  // namespace

CPassDlg::CPassDlg(QWidget* parent) : QDialog(parent) {
    setObjectName("CPassDlg");
    setWindowTitle(kPrompt);
    edit_ = new QLineEdit(this);
    edit_->setObjectName("passwordEdit");
    edit_->setEchoMode(QLineEdit::Password);
    edit_->setMaxLength(kPasswordMax);
    // With no context menu, the keyboard shortcuts handled in eventFilter are the only clipboard
    // route left in the field.
    edit_->setContextMenuPolicy(Qt::NoContextMenu);
    edit_->installEventFilter(this);
    okButton_ = new QPushButton("OK", this);
    okButton_->setObjectName("okButton");
    okButton_->setDefault(true);
    auto* prompt = new QLabel(kPrompt, this);
    prompt->setObjectName("promptLabel");
    prompt->setBuddy(edit_);
    auto* row = new QHBoxLayout;
    row->addWidget(edit_);
    row->addWidget(okButton_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(prompt);
    layout->addLayout(row);
    connect(okButton_, &QPushButton::clicked, this, &QDialog::accept);
    edit_->setFocus();
}

std::string CPassDlg::Password() const {
    return platform::CutText(edit_->text().toStdString(), kPasswordMax);
}

bool CPassDlg::eventFilter(QObject* watched, QEvent* event) {
    if (watched == edit_ &&
        (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride)) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->matches(QKeySequence::Copy) || key->matches(QKeySequence::Cut)) {
            event->accept();
            return true;
        }
        if (key->matches(QKeySequence::Paste)) {
            // One keystroke reaches the filter as both ShortcutOverride and KeyPress; inserting
            // only on KeyPress keeps a paste from being inserted twice.
            if (event->type() == QEvent::KeyPress)
                edit_->insert(QString::fromStdString(platform::CurrentUi().ClipboardText()).left(kPasteMax));
            event->accept();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

bool RunPasswordDialog(QWidget* parent, std::string& typed) {
    CPassDlg dialog(parent);
    if (dialog.exec() != QDialog::Accepted) return false;
    typed = dialog.Password();
    return true;
}

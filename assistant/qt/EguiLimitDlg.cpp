/*
 * A modal dialog for entering one parameter, built from a copy of its limit record: title, wrapped
 * description, range text, an edit prefilled with the record's current text, an optional unit and
 * an OK button. OK runs the typed text through EguiRefusalReason. A non-empty reason shows a
 * message and keeps the dialog open; an empty one stores the text in the copy and accepts, after
 * which the caller reads it back through Text().
 */
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "assistant/qt/EguiPageWidgets.h"
#include "platform/Ui.h"

CEguiLimitDlg::CEguiLimitDlg(const ST_EGUI_LIMIT_PARAM& param, QWidget* parent)
    : QDialog(parent), param_(param) {
    setWindowTitle(QStringLiteral("Parameter Input"));
    setObjectName(QStringLiteral("eguiLimitDlg"));
    auto* layout = new QVBoxLayout(this);
    auto* title = new QLabel(QString::fromStdString(param_.title), this);
    QFont bold = title->font();
    bold.setBold(true);
    bold.setUnderline(true);
    title->setFont(bold);
    layout->addWidget(title);
    auto* description = new QLabel(QString::fromStdString(param_.description), this);
    description->setWordWrap(true);
    description->setMinimumWidth(360);
    layout->addWidget(description);
    auto* range = new QLabel(QString::fromStdString(EguiRangeText(param_)), this);
    range->setObjectName(QStringLiteral("range"));
    layout->addWidget(range);
    auto* row = new QHBoxLayout;
    edit_ = new QLineEdit(QString::fromStdString(param_.text), this);
    edit_->setObjectName(QStringLiteral("limitEdit"));
    edit_->setMaxLength(127);
    row->addWidget(edit_);
    auto* unit = new QLabel(QStringLiteral("[%1]").arg(QString::fromStdString(param_.unit)), this);
    // A record with an empty unit hides the label, so a bare "[]" never shows beside the edit.
    unit->setVisible(!param_.unit.empty());
    row->addWidget(unit);
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("limitOk"));
    // As the default button, OK is also triggered by Enter in the edit.
    ok->setDefault(true);
    row->addWidget(ok);
    layout->addLayout(row);
    connect(ok, &QPushButton::clicked, this, [this] { OnBnClickedButtonLimitOK(); });
}

void CEguiLimitDlg::OnBnClickedButtonLimitOK() {
    const std::string text = edit_->text().toStdString();
    // The record's own text stays unchanged until the entry passes, so a refused entry leaves
    // Text() at its old value.
    if (const std::string reason = EguiRefusalReason(param_, text); !reason.empty()) {
        platform::Message(EguiRefusedText(kEguiOutOfRange, param_.title, text, reason));
        return;
    }
    // param_ is the dialog's own copy: the caller's record is not touched, and the result leaves
    // only through Text().
    param_.text = text;
    accept();
}

/*
 * Builds the shared dialogs and field handling. CLimitDlg reads its entry, checks it with
 * CheckLimitValue and only then writes it into the caller's buffer. CProgDlg is driven from
 * outside through SetText, SetPos and ShowError, and it refuses to close until its OK button sets
 * closing_. CEDITwithCOL keeps two COLORREF values and shows them through its palette.
 * HandleClipboardKey routes Ctrl+C, Ctrl+X and Ctrl+V of a line edit through ClipBpardCtrl.
 */
#include "app/widgets/SharedDialogs.h"

#include <QCloseEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QVBoxLayout>
#include <array>
#include <string>

#include "app/widgets/Clipboard.h"
#include "app/widgets/ColorBar.h"
#include "app/widgets/QtHelpers.h"
#include "platform/Text.h"
#include "platform/Ui.h"

bool IsEnterOrEscape(const QKeyEvent* event) {
    // Both the main Return key and the keypad Enter count, besides Escape.
    return event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Escape;
}

void BuildProgressBox(QDialog* dialog, QLabel*& label, QProgressBar*& bar, QPushButton*& ok,
                      int labelHeight) {
    // All three widgets are parented to dialog, which owns them; the reference parameters only
    // hand them back to the caller.
    label = new QLabel(dialog);
    label->setObjectName(QStringLiteral("label_progress"));
    label->setFont(ScaledFont(labelHeight, 600));
    label->setMinimumWidth(360);
    // The bar is a CColorBar, reached through its QProgressBar base.
    bar = new CColorBar(dialog);
    bar->setObjectName(QStringLiteral("progress"));
    bar->setRange(0, 100);
    bar->setValue(0);
    bar->setTextVisible(false);
    ok = new QPushButton(QStringLiteral("OK"), dialog);
    ok->setObjectName(QStringLiteral("button_progress"));
    // OK starts hidden and is not auto-default, so Enter never presses it by accident; ShowError
    // reveals it.
    ok->setAutoDefault(false);
    ok->hide();
    auto* layout = new QVBoxLayout(dialog);
    layout->addWidget(label);
    layout->addWidget(bar);
    layout->addWidget(ok, 0, Qt::AlignHCenter);
}

// ---- CLimitDlg ----

CLimitDlg::CLimitDlg(ST_LIMIT_PARAM param, QWidget* parent) : QDialog(parent), param_(param) {
    setObjectName(QStringLiteral("limitDlg"));
    setWindowTitle(QStringLiteral("Parameter Input"));
    const QFont font = ScaledFont(13, 600);
    auto* range = new QLabel(this);
    range->setObjectName(QStringLiteral("label_range"));
    range->setFont(font);
    // The range text breaks its line with CR LF; a label needs only the LF.
    range->setText(Qs(LimitRangeText(param_)).remove(QLatin1Char('\r')));
    edit_ = new QLineEdit(this);
    edit_->setObjectName(QStringLiteral("edit_value"));
    edit_->setFont(font);
    // The entry is capped at the same 9 characters that StoreLimitValue copies, so a 10-byte
    // buffer holds the text and its terminator.
    edit_->setMaxLength(kLimitTextMax);
    edit_->setAlignment(Qt::AlignVCenter | Qt::AlignLeft);
    // The height is the bounding box of a sample text in the scaled font plus 8 pixels, so the
    // digits are not clipped.
    edit_->setMinimumHeight(QFontMetrics(font).boundingRect(QStringLiteral("4200")).height() + 8);
    // A null buffer leaves the entry empty; a longer initial text shows only its first 9
    // characters.
    if (param_.value) edit_->setText(QString::fromUtf8(param_.value).left(kLimitTextMax));
    auto* unit = new QLabel(QString::fromUtf8(LimitUnitText(param_.unit)), this);
    unit->setObjectName(QStringLiteral("label_unit"));
    unit->setFont(font);
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("button_ok"));
    // Not auto-default, because keyPressEvent routes Enter itself.
    ok->setAutoDefault(false);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("button_cancel"));
    cancel->setAutoDefault(false);
    connect(ok, &QPushButton::clicked, this, &CLimitDlg::OnBnClickedButtonLimitOK);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* entry = new QHBoxLayout;
    entry->addWidget(edit_, 1);
    entry->addWidget(unit);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(range);
    layout->addLayout(entry);
    layout->addLayout(buttons);
    // The initial value is selected, so typing replaces it at once.
    edit_->setFocus();
    edit_->selectAll();
}

void CLimitDlg::keyPressEvent(QKeyEvent* event) {
    // Enter runs the same check as OK instead of QDialog's default-button handling.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        OnBnClickedButtonLimitOK();
        return;
    }
    QDialog::keyPressEvent(event);
}

void CLimitDlg::OnBnClickedButtonLimitOK() {
    const std::string text = Ss(edit_->text());
    // On refusal the caller's buffer is left untouched and the dialog stays open.
    if (!CheckLimitValue(param_, text)) {
        platform::Message(kOutOfRange);
        return;
    }
    StoreLimitValue(param_, text);
    accept();
}

// ---- CProgDlg ----

CProgDlg::CProgDlg(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("progDlg"));
    setWindowTitle(QStringLiteral("Progress"));
    // These flags give a title bar without a close button.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    BuildProgressBox(this, label_, bar_, ok_, 15);
    connect(ok_, &QPushButton::clicked, this, &CProgDlg::OnBnClickedButtonProgress);
}

void CProgDlg::SetText(const QString& text) { label_->setText(text); }
// Values outside 0..100 are pinned to the bar's ends, e.g. 130 shows as 100.
void CProgDlg::SetPos(int percent) { bar_->setValue(std::clamp(percent, 0, 100)); }

void CProgDlg::ShowError(const QString& text) {
    label_->setText(text);
    ok_->show();
    ok_->setFocus();
}

void CProgDlg::OnBnClickedButtonProgress() {
    // closing_ is set before done(), so closeEvent lets this one close through.
    closing_ = true;
    done(QDialog::Accepted);
}

void CProgDlg::keyPressEvent(QKeyEvent* event) {
    // Enter and Escape are swallowed here, and reject() is overridden empty, so neither key can
    // cancel the box.
    if (IsEnterOrEscape(event)) return;
    QDialog::keyPressEvent(event);
}

void CProgDlg::closeEvent(QCloseEvent* event) {
    // Every close request is ignored until the OK button has set closing_.
    if (!closing_) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

// ---- CEDITwithCOL ----

CEDITwithCOL::CEDITwithCOL(QWidget* parent) : QLineEdit(parent) { Apply(); }

void CEDITwithCOL::ChangeColor(uint32_t textColor) {
    text_ = textColor;
    Apply();
}

void CEDITwithCOL::ChangeColor2(uint32_t textColor, uint32_t backColor) {
    text_ = textColor;
    back_ = backColor;
    Apply();
}

void CEDITwithCOL::Apply() {
    // The Text and Base roles carry the two colours; update() repaints at once.
    QPalette pal = palette();
    pal.setColor(QPalette::Text, ColorRefToQColor(text_));
    pal.setColor(QPalette::Base, ColorRefToQColor(back_));
    setPalette(pal);
    update();
}

// ---- Clipboard keys ----

bool HandleClipboardKey(QKeyEvent* event, QLineEdit* field) {
    // When there is no field or no Control key, the event is left for the caller's own handling.
    if (!field || !(event->modifiers() & Qt::ControlModifier)) return false;
    const int key = event->key();
    if (key != Qt::Key_C && key != Qt::Key_X && key != Qt::Key_V) return false;
    // The buffer is zero-filled and one byte larger than the paste limit, so the pasted text
    // always ends in a terminator.
    std::array<char, kClipboardPasteMax + 1> buffer{};
    if (key == Qt::Key_V) {
        // The field changes only when the paste succeeds; an empty clipboard leaves it as it was.
        if (ClipBpardCtrl(CLIPBOARD_PASTE, buffer.data())) field->setText(QString::fromUtf8(buffer.data()));
    } else {
        // The field's text is read with at most 512 characters.
        const std::string text = platform::CutText(Ss(field->text()), kClipboardPasteMax + 1);
        // This is a writable copy, since ClipBpardCtrl takes a char pointer.
        std::string copy = text;
        ClipBpardCtrl(key == Qt::Key_X ? CLIPBOARD_CUT : CLIPBOARD_COPY, copy.data());
        // Cut empties the field whatever ClipBpardCtrl returned.
        if (key == Qt::Key_X) field->clear();
    }
    // Accepting marks the key as handled.
    event->accept();
    return true;
}

/*
 * Lets the user unseal with a typed key, seal, or read the seal status. Each button calls the
 * matching CSealDoc method, then ShowStatus copies the document's status text into a read-only
 * field. An event filter on the key field takes over Ctrl+V, Ctrl+C and Ctrl+X so the clipboard
 * goes through the platform layer.
 */
#include "monitor/qt/SealView.h"

#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "app/widgets/GridStyle.h"
#include "platform/Ui.h"

CSealView::CSealView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("CSealView"));
    setWindowTitle(QString::fromUtf8(kSealTitle));
    key_ = new QLineEdit(this);
    key_->setObjectName(QStringLiteral("editKey"));
    key_->setMaxLength(kSealKeyEditMax);
    status_ = new QLineEdit(this);
    status_->setObjectName(QStringLiteral("editStatus"));
    status_->setReadOnly(true);
    auto* unseal = new QPushButton(QStringLiteral("Unseal"), this);
    unseal->setObjectName(QStringLiteral("buttonUnseal"));
    auto* seal = new QPushButton(QStringLiteral("Seal"), this);
    seal->setObjectName(QStringLiteral("buttonSeal"));
    auto* read = new QPushButton(QStringLiteral("Read"), this);
    read->setObjectName(QStringLiteral("buttonRead"));
    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel(QStringLiteral("Key"), this), 0, 0);
    grid->addWidget(key_, 0, 1);
    grid->addWidget(unseal, 0, 2);
    grid->addWidget(seal, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Status"), this), 2, 0);
    grid->addWidget(status_, 2, 1);
    grid->addWidget(read, 2, 2);
    // The empty column 3 and row 3 take all spare space, keeping the controls packed at the top
    // left.
    grid->setColumnStretch(3, 1);
    grid->setRowStretch(3, 1);
    connect(unseal, &QPushButton::clicked, this, &CSealView::OnClickedButtonUnseal);
    connect(seal, &QPushButton::clicked, this, &CSealView::OnClickedButtonSeal);
    connect(read, &QPushButton::clicked, this, &CSealView::OnClickedButtonReadStatus);
    // Lets eventFilter see the key field's key presses before the line edit handles them.
    key_->installEventFilter(this);
}

void CSealView::ShowStatus() { status_->setText(Qs(doc_.statusText)); }

void CSealView::OnClickedButtonUnseal() {
    doc_.Unseal(key_->text().toStdString());
    ShowStatus();
}

void CSealView::OnClickedButtonSeal() {
    doc_.Seal();
    ShowStatus();
}

void CSealView::OnClickedButtonReadStatus() {
    doc_.ReadStatus();
    ShowStatus();
}

bool CSealView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == key_ && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->modifiers() & Qt::ControlModifier) {
            platform::Ui& ui = platform::CurrentUi();
            switch (key->key()) {
                case Qt::Key_V:
                    // Paste replaces the whole key rather than inserting at the cursor; setText
                    // still cuts it to the field's maximum length.
                    key_->setText(Qs(platform::PastedText(511)));
                    // Returning true consumes the event, so the line edit's own clipboard handling
                    // never runs.
                    return true;
                case Qt::Key_C:
                    ui.SetClipboardText(key_->text().toStdString());
                    return true;
                case Qt::Key_X:
                    // Cut copies the whole text, not just a selection, then empties the field.
                    ui.SetClipboardText(key_->text().toStdString());
                    key_->clear();
                    return true;
                default:
                    break;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

/*
 * Shows the gauge's mode and reason in two read-only boxes and refreshes them from
 * COperationStatusDoc. The Read button and a zero-delay single shot queued in the constructor both
 * run the same read.
 */
#include "monitor/qt/OperationStatusView.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

COperationStatusView::COperationStatusView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("COperationStatusView"));
    setWindowTitle(QString::fromUtf8(kOperationStatusTitle));
    mode_ = new QLineEdit(this);
    mode_->setObjectName(QStringLiteral("editMode"));
    reason_ = new QLineEdit(this);
    reason_->setObjectName(QStringLiteral("editReason"));
    for (QLineEdit* e : {mode_, reason_}) {
        e->setReadOnly(true);
        e->setAlignment(Qt::AlignVCenter | Qt::AlignLeft);
        e->setMinimumWidth(300);
    }
    auto* read = new QPushButton(QStringLiteral("Read"), this);
    read->setObjectName(QStringLiteral("buttonRead"));
    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel(QStringLiteral("Mode"), this), 0, 0);
    grid->addWidget(mode_, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Reason"), this), 1, 0);
    grid->addWidget(reason_, 1, 1);
    grid->addWidget(read, 2, 1, Qt::AlignRight);
    grid->setColumnStretch(2, 1);
    grid->setRowStretch(3, 1);
    connect(read, &QPushButton::clicked, this, &COperationStatusView::OnBnClickedButtonRead);
    // The first read runs once the window is up.
    QTimer::singleShot(0, this, &COperationStatusView::OnBnClickedButtonRead);
}

void COperationStatusView::OnBnClickedButtonRead() {
    char mode[128] = {};
    char reason[128] = {};
    // Both buffers are 128 bytes, so one size fits both. Any result other than 1 returns early and
    // leaves the boxes showing their previous texts, which are empty on the first read.
    if (doc_.GetOperationStatus(mode, reason, int(sizeof mode)) != 1) return;
    mode_->setText(QString::fromUtf8(mode));
    reason_->setText(QString::fromUtf8(reason));
}

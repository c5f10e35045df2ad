#pragma once
// The controls the history views build alike: named push buttons and titled boxes of them in one row.
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>

namespace historyqt {

inline QPushButton* NamedButton(QWidget* parent, const char* text, const char* name) {
    auto* b = new QPushButton(QString::fromUtf8(text), parent);
    b->setObjectName(QString::fromUtf8(name));
    return b;
}

// A titled box whose controls stand in one row.
inline QGroupBox* RowBox(QWidget* parent, const char* title) {
    auto* box = new QGroupBox(QString::fromUtf8(title), parent);
    new QHBoxLayout(box);
    return box;
}

// A named button at the end of the box's row.
inline QPushButton* RowButton(QGroupBox* box, const char* text, const char* name) {
    QPushButton* b = NamedButton(box, text, name);
    box->layout()->addWidget(b);
    return b;
}

}  // namespace historyqt

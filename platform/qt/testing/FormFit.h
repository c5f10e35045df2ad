#pragma once
// Checks for tests that a form is laid out by its content: only its grids and lists grow with the window.
#include <gtest/gtest.h>

#include <QAbstractScrollArea>
#include <QGroupBox>
#include <QWidget>
#include <algorithm>

namespace platform {

// Every shown group box without a grid or list of its own is no taller than its content asks (a few
// pixels of rounding allowed), so no control floats in a stretched empty box.
inline void ExpectGroupsFitContent(const QWidget& form) {
    constexpr int kSlack = 8;
    for (const QGroupBox* group : form.findChildren<QGroupBox*>()) {
        if (!group->isVisible() || !group->findChildren<QAbstractScrollArea*>().isEmpty()) continue;
        const int wanted = std::max(group->sizeHint().height(), group->minimumSizeHint().height());
        EXPECT_LE(group->height(), wanted + kSlack)
            << group->objectName().toStdString() << " \"" << group->title().toStdString() << "\" is stretched";
    }
}

}  // namespace platform

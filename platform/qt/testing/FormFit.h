#pragma once
// Checks for tests that a form is laid out by its content: only its grids and lists grow with the window.
#include <gtest/gtest.h>

#include <QAbstractScrollArea>
#include <QGroupBox>
#include <QWidget>
#include <algorithm>

namespace platform {

// The height a group box's content asks for.
inline int ContentHeight(const QGroupBox& group) {
    return std::max(group.sizeHint().height(), group.minimumSizeHint().height());
}

// Every shown group box without a grid or list of its own is no taller than its content asks, or than the
// tallest group beside it in the same row, so no control floats in a stretched empty box. A group beside
// two rows of controls may take their height: a quarter more than its content (at least a few pixels) is
// allowed.
inline void ExpectGroupsFitContent(const QWidget& form) {
    constexpr int kSlack = 8;
    const QList<QGroupBox*> groups = form.findChildren<QGroupBox*>();
    for (const QGroupBox* group : groups) {
        if (!group->isVisible() || !group->findChildren<QAbstractScrollArea*>().isEmpty()) continue;
        int wanted = ContentHeight(*group);
        for (const QGroupBox* beside : groups)
            if (beside->isVisible() && beside->parentWidget() == group->parentWidget() && beside->y() == group->y())
                wanted = std::max(wanted, ContentHeight(*beside));
        EXPECT_LE(group->height(), wanted + std::max(kSlack, wanted / 4))
            << group->objectName().toStdString() << " \"" << group->title().toStdString() << "\" is stretched";
    }
}

}  // namespace platform

#pragma once
// Helpers of the calibration views' offscreen tests: a child by object name, and a picture of the window
// for a look when TVK_SHOTS_DIR names a folder.
#include <gtest/gtest.h>

#include <QString>
#include <QWidget>

#include "platform/qt/testing/Shots.h"

namespace calibtest {

template <class T>
T* Find(QWidget& view, const QString& name) {
    T* w = view.findChild<T*>(name);
    EXPECT_NE(w, nullptr) << name.toStdString();
    return w;
}

inline void Save(QWidget& view, const char* name) { platform::SaveShot(view, name); }

}  // namespace calibtest

#pragma once
// Helpers of the easy and advanced views' offscreen tests: a child by object name, and a picture of the
// window for a look when TVK_SHOTS_DIR names a folder.
#include <gtest/gtest.h>

#include <QDir>
#include <QString>
#include <QWidget>

namespace calibtest {

template <class T>
T* Find(QWidget& view, const QString& name) {
    T* w = view.findChild<T*>(name);
    EXPECT_NE(w, nullptr) << name.toStdString();
    return w;
}

inline void Save(QWidget& view, const char* name) {
    const QString dir = qEnvironmentVariable("TVK_SHOTS_DIR");
    if (!dir.isEmpty() && QDir().mkpath(dir)) view.grab().save(dir + "/" + name + ".png");
}

}  // namespace calibtest

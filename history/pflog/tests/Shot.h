#pragma once
// Saves a picture of a view when TVK_SHOTS_DIR names a folder (to look at the window; never checked).
#include <QDir>
#include <QWidget>
#include <cstdlib>

inline void SaveShot(QWidget& view, const char* name) {
    const char* dir = std::getenv("TVK_SHOTS_DIR");
    if (dir == nullptr || *dir == '\0') return;
    QDir().mkpath(QString::fromUtf8(dir));
    view.grab().save(QString::fromUtf8(dir) + "/" + QString::fromUtf8(name) + ".png");
}

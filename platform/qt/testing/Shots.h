#pragma once
// Pictures of windows for a person to look at, never compared: saved only when TVK_SHOTS_DIR names a
// folder (created as needed), else nothing is written.
#include <QDir>
#include <QPixmap>
#include <QString>
#include <QWidget>

namespace platform {

inline QString ShotsDir() { return qEnvironmentVariable("TVK_SHOTS_DIR"); }

inline void SaveShot(const QPixmap& picture, const QString& name) {
    const QString dir = ShotsDir();
    if (dir.isEmpty()) return;
    QDir().mkpath(dir);
    picture.save(dir + "/" + name + ".png");
}

inline void SaveShot(QWidget& window, const QString& name) {
    if (!ShotsDir().isEmpty()) SaveShot(window.grab(), name);
}

}  // namespace platform

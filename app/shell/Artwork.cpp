/*
 * Draws the tool's pictures at run time with QPainter: the toolbar buttons, the program icon and
 * the About picture, which reuses the icon. A button's label and hue come from its command's
 * function entry. ToolbarIcon keeps each painted button in the global QPixmapCache, keyed by
 * command and active state, so a button is only repainted when the cache no longer holds it.
 */
#include "app/shell/Artwork.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>
#include <cstring>

#include "app/shell/FunctionTable.h"

namespace {

// The button's text and colour come with its function's entry.
TOOLBAR_BUTTON ArtOf(int command) {
    // An unknown command still gets a button, labelled "?".
    if (const FUNCTION_INFO* f = CommandInfo(command)) return f->button;
    return TOOLBAR_BUTTON{.label = "?"};
}

}  // namespace

QPixmap ToolbarButtonPixmap(int command, bool active) {
    const TOOLBAR_BUTTON art = ArtOf(command);
    QPixmap pixmap(41, 31);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // Both states share the entry's hue; the active state raises saturation from 90 to 230 and
    // brightness from 215 to 235.
    const QColor base = QColor::fromHsv(art.hue, active ? 230 : 90, active ? 235 : 215);
    QPainterPath path;
    // The 3-pixel active border reaches 1.5 pixels past this rectangle, so it covers 0 to 41 by 0
    // to 31 and exactly fills the pixmap.
    path.addRoundedRect(QRectF(1.5, 1.5, 38, 28), 5, 5);
    p.fillPath(path, base);
    p.setPen(QPen(active ? QColor(230, 120, 0) : base.darker(150), active ? 3 : 1));
    p.drawPath(path);
    QFont font;
    // Labels of four or more characters drop to 10 pixels so that they fit the 41-pixel width.
    font.setPixelSize(std::strlen(art.label) > 3 ? 10 : 12);
    font.setBold(true);
    p.setFont(font);
    p.setPen(active ? Qt::white : QColor(30, 30, 30));
    p.drawText(QRect(0, 0, 41, 31), Qt::AlignCenter, QString::fromLatin1(art.label));
    return pixmap;
}

QIcon ToolbarIcon(int command, bool active) {
    // The toolbar is built anew at every configuration switch; a button's picture never changes.
    const QString key = QStringLiteral("tvk-toolbar-%1-%2").arg(command).arg(active ? 1 : 0);
    QPixmap pixmap;
    if (!QPixmapCache::find(key, &pixmap)) {
        pixmap = ToolbarButtonPixmap(command, active);
        QPixmapCache::insert(key, pixmap);
    }
    return QIcon(pixmap);
}

QIcon AppIcon() {
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // A battery with a charge bar.
    p.setBrush(QColor(40, 90, 170));
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(QRectF(3, 8, 24, 16), 3, 3);
    p.drawRect(QRectF(27, 13, 3, 6));
    p.setBrush(QColor(120, 220, 120));
    p.drawRect(QRectF(6, 11, 14, 10));
    return QIcon(pixmap);
}

QPixmap AboutPicture() {
    QPixmap pixmap(96, 64);
    pixmap.fill(QColor(245, 245, 250));
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // The icon is rendered at 32 pixels and scaled up into a 48 x 48 square.
    p.drawPixmap(QRect(8, 8, 48, 48), AppIcon().pixmap(32, 32));
    p.setPen(QColor(40, 90, 170));
    QFont font;
    font.setPixelSize(14);
    font.setBold(true);
    p.setFont(font);
    p.drawText(QRect(56, 0, 40, 64), Qt::AlignCenter, QStringLiteral("SMB"));
    return pixmap;
}

#include "app/shell/Artwork.h"

#include <QPainter>
#include <QPainterPath>
#include <cstring>

#include "app/shell/ShellIds.h"

namespace {

struct ButtonArt {
    int command;
    const char* label;
    int hue;
};
constexpr ButtonArt kButtons[] = {
    {ID_SMBCOM_CREATE, "SBDC", 210},
    {ID_SMBCOM_DETAIL_CREATE, "DTL", 200},
    {ID_MEM_CREATE, "MEM", 120},
    {ID_Q7V_CREATE, "Q7V", 100},
    {ID_INITCALIB_CREATE, "CAL", 30},
    {ID_FLASHUPDATE_CREATE, "FLS", 0},
    {ID_SMBUSCOMMAND_CREATE, "CMD", 260},
    {ID_RMA_CREATE, "RMA", 330},
    {ID_SEAL_CREATE, "SEAL", 280},
    {ID_BB_CREATE, "BB", 0},
    {ID_SENTRY3_CREATE, "S3", 180},
    {ID_PFLOG_CREATE, "PF", 340},
    {ID_FWUPDATE_CREATE, "FW", 15},
    {ID_BMR_CREATE, "BMR", 160},
    {ID_DEMO90_CREATE, "DEMO", 50},
    {ID_EVERYMAN_CREATE, "PCA", 140},
    {ID_LFEX_CREATE, "LFEX", 190},
    {ID_READ_VERSION, "VER", 230},
    {ID_FD_CREATE, "FD", 300},
};

const ButtonArt& ArtOf(int command) {
    for (const ButtonArt& art : kButtons)
        if (art.command == command) return art;
    static const ButtonArt kUnknown{0, "?", 0};
    return kUnknown;
}

}  // namespace

QPixmap ToolbarButtonPixmap(int command, bool active) {
    const ButtonArt& art = ArtOf(command);
    QPixmap pixmap(41, 31);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor base = QColor::fromHsv(art.hue, active ? 230 : 90, active ? 235 : 215);
    QPainterPath path;
    path.addRoundedRect(QRectF(1.5, 1.5, 38, 28), 5, 5);
    p.fillPath(path, base);
    p.setPen(QPen(active ? QColor(230, 120, 0) : base.darker(150), active ? 3 : 1));
    p.drawPath(path);
    QFont font;
    font.setPixelSize(std::strlen(art.label) > 3 ? 10 : 12);
    font.setBold(true);
    p.setFont(font);
    p.setPen(active ? Qt::white : QColor(30, 30, 30));
    p.drawText(QRect(0, 0, 41, 31), Qt::AlignCenter, QString::fromLatin1(art.label));
    return pixmap;
}

QIcon ToolbarIcon(int command, bool active) { return QIcon(ToolbarButtonPixmap(command, active)); }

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
    p.drawPixmap(QRect(8, 8, 48, 48), AppIcon().pixmap(32, 32));
    p.setPen(QColor(40, 90, 170));
    QFont font;
    font.setPixelSize(14);
    font.setBold(true);
    p.setFont(font);
    p.drawText(QRect(56, 0, 40, 64), Qt::AlignCenter, QStringLiteral("SMB"));
    return pixmap;
}

/*
 * Paints the progress bar by hand: a framed base, a fill in the chosen colour proportional to the
 * value, and the label drawn twice under complementary clips so that each part contrasts with what
 * lies behind it.
 */
#include "app/widgets/ColorBar.h"

#include <QPainter>
#include <algorithm>
#include <QRegion>

CColorBar::CColorBar(QWidget* parent) : QProgressBar(parent) {}

void CColorBar::SetBarColor(const QColor& color) {
    if (color == color_) return;
    color_ = color;
    update();
}

QColor CColorBar::TextOn(const QColor& background) {
    // Perceived brightness (ITU-R BT.601 weights).
    const int luma = (299 * background.red() + 587 * background.green() + 114 * background.blue()) / 1000;
    // Blue (0,0,255) gives 29, so the text is white; yellow (255,255,0) gives 225, so the text is
    // black.
    return luma < 140 ? QColor(Qt::white) : QColor(Qt::black);
}

void CColorBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QRect frame = rect().adjusted(0, 0, -1, -1);
    p.fillRect(rect(), palette().base());
    p.setPen(palette().mid().color());
    p.drawRect(frame);
    const int span = maximum() - minimum();
    // An empty range (maximum equal to minimum) draws no fill instead of dividing by zero.
    const double done = span > 0 ? double(value() - minimum()) / span : 0.0;
    QRect bar = rect().adjusted(1, 1, -1, -1);
    bar.setWidth(int(bar.width() * std::clamp(done, 0.0, 1.0)));
    p.fillRect(bar, color_);
    if (!isTextVisible()) return;
    const QString label = text();
    p.setClipRect(bar);
    p.setPen(TextOn(color_));
    p.drawText(rect(), Qt::AlignCenter, label);
    p.setClipRegion(QRegion(rect()).subtracted(QRegion(bar)));
    p.setPen(palette().text().color());
    p.drawText(rect(), Qt::AlignCenter, label);
}

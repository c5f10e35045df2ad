// The pages' illustrations: what each page's values control, drawn as small charts.
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

#include "assistant/qt/EguiPageWidgets.h"

namespace {

struct Frame {
    QRectF plot;
    QPainter& p;
    std::vector<DrawnText>* drawn = nullptr;  // where a test collects the texts and their places
    // x and y from 0 to 1 inside the plot.
    QPointF At(double x, double y) const {
        return {plot.left() + x * plot.width(), plot.bottom() - y * plot.height()};
    }
    void Text(const QRectF& box, int flags, const QString& text) const {
        QRectF used;
        p.drawText(box, flags, text, &used);
        if (drawn) drawn->push_back({text, p.transform().mapRect(used)});
    }
    // A text with its baseline at a point of the plot (or below it, for negative y).
    void Text(QPointF at, const QString& text) const {
        const QFontMetricsF m(p.font());
        Text(QRectF(at.x(), at.y() - m.ascent(), m.horizontalAdvance(text) + 1, m.height()), Qt::AlignLeft,
             text);
    }
    // A line of text under the x axis: row 0 holds the axis name, row 1 the marks below it.
    void Under(double x, int row, const QString& text, int align = Qt::AlignLeft) const {
        const double width = align == Qt::AlignRight ? plot.width() : plot.width() * 0.5;
        const double left = align == Qt::AlignRight ? plot.left() : plot.left() + x * plot.width();
        Text(QRectF(left, plot.bottom() + 2 + 15 * row, width, 16), int(align), text);
    }
    void Axes(const QString& x, const QString& y) const {
        p.setPen(QPen(Qt::black, 1.5));
        p.drawLine(plot.bottomLeft(), plot.topLeft());
        p.drawLine(plot.bottomLeft(), plot.bottomRight());
        Under(0, 0, x, Qt::AlignRight);
        p.save();
        p.translate(plot.left() - 6, plot.top() + plot.height() / 2);
        p.rotate(-90);
        Text(QRectF(-plot.height() / 2, -16, plot.height(), 16), Qt::AlignCenter, y);
        p.restore();
    }
    void Level(double y, const QString& text, const QColor& color) const {
        p.setPen(QPen(color, 1, Qt::DashLine));
        p.drawLine(At(0, y), At(1, y));
        Text(At(0.02, y) + QPointF(0, -3), text);
    }
    void Curve(const std::function<double(double)>& f, const QColor& color) const {
        QPainterPath path(At(0, f(0)));
        for (int i = 1; i <= 60; ++i) path.lineTo(At(i / 60.0, f(i / 60.0)));
        p.setPen(QPen(color, 2));
        p.drawPath(path);
    }
};

void OverCurrent(Frame& f, bool dis) {
    f.Axes(QStringLiteral("time"), dis ? QStringLiteral("-Current") : QStringLiteral("Current"));
    f.Level(0.45, dis ? QStringLiteral("DOC1") : QStringLiteral("COC1"), QColor(200, 40, 40));
    f.Level(0.62, dis ? QStringLiteral("DOC2") : QStringLiteral("COC2"), QColor(200, 40, 40));
    f.Curve([](double x) { return x < 0.3 ? 0.25 : x < 0.7 ? 0.52 : 0.7; }, QColor(30, 80, 200));
    f.p.setPen(Qt::black);
    f.Text(f.At(0.35, 0.1), dis ? QStringLiteral("DOC1 time") : QStringLiteral("COC1 time"));
}

void Draw(int page, Frame& f) {
    const QColor blue(30, 80, 200), red(200, 40, 40), green(30, 150, 60);
    switch (page) {
        case EGUI_PAGE_CHG_CURR_PROT:
        case EGUI_PAGE_DISCHG_CURR_PROT:
            OverCurrent(f, page == EGUI_PAGE_DISCHG_CURR_PROT);
            break;
        case EGUI_PAGE_TEMP_CELL:
        case EGUI_PAGE_TEMP_CELL_2ND:
            f.Axes(QStringLiteral("T[0.1K]"), QStringLiteral("R[10ohm]"));
            f.Curve([](double x) { return 0.05 + 0.9 * std::exp(-3.5 * x); }, blue);
            f.p.setPen(Qt::black);
            f.Under(0.0, 1, QStringLiteral("Temp(L)"));
            f.Under(0.5, 1, QStringLiteral("Temp(H)"), Qt::AlignRight);
            break;
        case EGUI_PAGE_TEMP_PROT:
            f.Axes(QStringLiteral("time"), QStringLiteral("Temp"));
            f.Level(0.85, QStringLiteral("DOTH / COTH"), red);
            f.Level(0.15, QStringLiteral("DOTL / COTL"), blue);
            f.Curve([](double x) { return 0.5 + 0.42 * std::sin(x * 6.28); }, green);
            break;
        case EGUI_PAGE_CAP:
            f.Axes(QStringLiteral("RSOC[%]"), QStringLiteral("Voltage[mV]"));
            f.Curve([](double x) { return 0.1 + 0.5 * std::pow(x, 0.3) + 0.3 * x * x; }, blue);
            f.p.setPen(Qt::black);
            f.Under(0.0, 1, QStringLiteral("0[%]"));
            f.Under(0.5, 1, QStringLiteral("100[%]"), Qt::AlignRight);
            break;
        case EGUI_PAGE_OP_CHANGE_CURR:
            f.Axes(QStringLiteral("time"), QStringLiteral("Current"));
            f.Level(0.75, QStringLiteral("Charge detection"), green);
            f.Level(0.5, QStringLiteral("Mask current"), Qt::gray);
            f.Level(0.25, QStringLiteral("Discharge detection"), red);
            f.Curve([](double x) { return 0.5 + 0.4 * std::sin(x * 9.0); }, blue);
            break;
        case EGUI_PAGE_BT_CHG:
            f.Axes(QStringLiteral("time"), QStringLiteral("Voltage / Current"));
            f.Level(0.85, QStringLiteral("CV"), red);
            f.Level(0.78, QStringLiteral("FC voltage"), red);
            f.Level(0.12, QStringLiteral("Discharge Stop Voltage"), blue);
            f.Curve([](double x) { return std::min(0.85, 0.3 + 0.9 * x); }, blue);
            f.Curve([](double x) { return x < 0.6 ? 0.6 : 0.6 * std::exp(-6 * (x - 0.6)); }, green);
            break;
        case EGUI_PAGE_VOLTAGE:
            f.Axes(QStringLiteral("time"), QStringLiteral("Cell voltage"));
            f.Level(0.9, QStringLiteral("Charging Voltage"), red);
            f.Level(0.35, QStringLiteral("Current RSOC to 0%"), blue);
            f.Level(0.22, QStringLiteral("Turn off D-FET"), blue);
            f.Level(0.08, QStringLiteral("Force shut down"), red);
            f.Curve([](double x) { return 0.85 - 0.8 * x * x; }, green);
            // The time mark: the pause between turning off the D-FET and the forced shut-down.
            f.p.setPen(QPen(Qt::black, 1));
            f.p.drawLine(f.At(0.7, 0.16), f.At(0.85, 0.16));
            f.Text(f.At(0.72, 0.16) + QPointF(0, -3), QStringLiteral("1s"));
            break;
        case EGUI_PAGE_CB: {
            f.Axes(QStringLiteral("cells"), QStringLiteral("Cell voltage"));
            f.Level(0.85, QStringLiteral("CBE (H)"), red);
            f.Level(0.3, QStringLiteral("CBE (L)"), red);
            const double v[4] = {0.6, 0.7, 0.55, 0.66};
            for (int i = 0; i < 4; ++i)
                f.p.fillRect(QRectF(f.At(0.15 + 0.2 * i, v[i]), f.At(0.27 + 0.2 * i, 0)),
                             QColor(120, 160, 230));
            break;
        }
        default:
            break;
    }
}

}  // namespace

CEguiDrawing::CEguiDrawing(int page, QWidget* parent) : QWidget(parent), page_(page) {
    setObjectName(QStringLiteral("picture"));
    setMinimumSize(260, 200);
}

// Room under the plot for the axis name and one row of marks.
constexpr int kBottomMargin = 46;

void CEguiDrawing::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), Qt::white);
    Frame f{QRectF(28, 10, width() - 40, height() - 10 - kBottomMargin), p};
    Draw(page_, f);
}

std::vector<DrawnText> CEguiDrawing::TextsOf(int page, QSize size) {
    QImage image(size, QImage::Format_ARGB32);
    QPainter p(&image);
    std::vector<DrawnText> drawn;
    Frame f{QRectF(28, 10, size.width() - 40, size.height() - 10 - kBottomMargin), p, &drawn};
    Draw(page, f);
    return drawn;
}

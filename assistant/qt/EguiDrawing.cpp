// The pages' illustrations: what each page's values control, drawn as small charts.
#include <QPainter>
#include <QPainterPath>
#include <cmath>

#include "assistant/qt/EguiPageWidgets.h"

namespace {

struct Frame {
    QRectF plot;
    QPainter& p;
    // x and y from 0 to 1 inside the plot.
    QPointF At(double x, double y) const {
        return {plot.left() + x * plot.width(), plot.bottom() - y * plot.height()};
    }
    void Axes(const QString& x, const QString& y) const {
        p.setPen(QPen(Qt::black, 1.5));
        p.drawLine(plot.bottomLeft(), plot.topLeft());
        p.drawLine(plot.bottomLeft(), plot.bottomRight());
        p.drawText(QRectF(plot.left(), plot.bottom() + 2, plot.width(), 16), Qt::AlignRight, x);
        p.save();
        p.translate(plot.left() - 6, plot.top() + plot.height() / 2);
        p.rotate(-90);
        p.drawText(QRectF(-plot.height() / 2, -16, plot.height(), 16), Qt::AlignCenter, y);
        p.restore();
    }
    void Level(double y, const QString& text, const QColor& color) const {
        p.setPen(QPen(color, 1, Qt::DashLine));
        p.drawLine(At(0, y), At(1, y));
        p.drawText(At(0.02, y) + QPointF(0, -3), text);
    }
    void Curve(const std::function<double(double)>& f, const QColor& color) const {
        QPainterPath path(At(0, f(0)));
        for (int i = 1; i <= 60; ++i) path.lineTo(At(i / 60.0, f(i / 60.0)));
        p.setPen(QPen(color, 2));
        p.drawPath(path);
    }
};

void Draw(int page, Frame& f) {
    const QColor blue(30, 80, 200), red(200, 40, 40), green(30, 150, 60);
    switch (page) {
        case EGUI_PAGE_CHG_CURR_PROT:
        case EGUI_PAGE_DISCHG_CURR_PROT: {
            const bool dis = page == EGUI_PAGE_DISCHG_CURR_PROT;
            f.Axes(QStringLiteral("time"), dis ? QStringLiteral("-Current") : QStringLiteral("Current"));
            f.Level(0.55, dis ? QStringLiteral("DOC1") : QStringLiteral("COC1"), red);
            f.Level(0.8, dis ? QStringLiteral("DOC2") : QStringLiteral("COC2"), red);
            f.Curve([](double x) { return x < 0.3 ? 0.3 : x < 0.7 ? 0.65 : 0.9; }, blue);
            f.p.setPen(Qt::black);
            f.p.drawText(f.At(0.35, 0.1), dis ? QStringLiteral("DOC1 time") : QStringLiteral("COC1 time"));
            break;
        }
        case EGUI_PAGE_TEMP_CELL:
        case EGUI_PAGE_TEMP_CELL_2ND:
            f.Axes(QStringLiteral("T[0.1K]"), QStringLiteral("R[10ohm]"));
            f.Curve([](double x) { return 0.05 + 0.9 * std::exp(-3.5 * x); }, blue);
            f.p.setPen(Qt::black);
            f.p.drawText(f.At(0.0, -0.12), QStringLiteral("Temp(L)"));
            f.p.drawText(f.At(0.82, -0.12), QStringLiteral("Temp(H)"));
            break;
        case EGUI_PAGE_TEMP_PROT:
            f.Axes(QStringLiteral("time"), QStringLiteral("Temp"));
            f.Level(0.85, QStringLiteral("DOTH / COTH"), red);
            f.Level(0.15, QStringLiteral("DOTL / COTL"), blue);
            f.Curve([](double x) { return 0.5 + 0.42 * std::sin(x * 6.28); }, green);
            break;
        case EGUI_PAGE_CAP:
            f.Axes(QStringLiteral("RSOC[%]  0[%] .. 100[%]"), QStringLiteral("Voltage[mV]"));
            f.Curve([](double x) { return 0.1 + 0.5 * std::pow(x, 0.3) + 0.3 * x * x; }, blue);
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
            f.Curve([](double x) { return std::min(0.85, 0.3 + 0.9 * x); }, blue);
            f.Curve([](double x) { return x < 0.6 ? 0.6 : 0.6 * std::exp(-6 * (x - 0.6)); }, green);
            break;
        case EGUI_PAGE_VOLTAGE:
            f.Axes(QStringLiteral("time"), QStringLiteral("Cell voltage"));
            f.Level(0.9, QStringLiteral("Charging Voltage / OV"), red);
            f.Level(0.35, QStringLiteral("0% Voltage: RSOC to 0%"), blue);
            f.Level(0.22, QStringLiteral("Discharge Stop Voltage: Turn off D-FET"), blue);
            f.Level(0.1, QStringLiteral("Power Down Voltage: Force shut down"), red);
            f.Curve([](double x) { return 0.85 - 0.8 * x * x; }, green);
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

void CEguiDrawing::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), Qt::white);
    Frame f{QRectF(28, 10, width() - 40, height() - 40), p};
    Draw(page_, f);
}

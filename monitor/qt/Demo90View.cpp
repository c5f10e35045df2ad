/*
 * Builds the demonstration screen around a CDemo90Engine that is given the view as its sink. The
 * constructor creates the pack picture, the value boxes, the buttons, the cell grid and a timer,
 * lays them out and connects them. Every button goes through Act, which hands the interval text to
 * the engine before running the chosen handler. The engine answers through DisplayChanged and
 * ButtonsChanged, which copy its DEMO_DISPLAY and DEMO_BUTTONS into the widgets and start or stop
 * the timer. The picture keeps a reference to the same display and repaints from it whenever
 * DisplayChanged calls update.
 */
#include "monitor/qt/Demo90View.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "app/widgets/GridStyle.h"


namespace {

// The pack picture: the pack, its two FETs and the arrows of the animation in their phase.
class CPackPicture : public QWidget {
  public:
    // Keeps a reference to the display rather than a copy, so every paint reads the engine's
    // current values.
    CPackPicture(const DEMO_DISPLAY& display, QWidget* parent) : QWidget(parent), display_(display) {
        setObjectName(QStringLiteral("picturePack"));
        // All drawing below uses absolute pixels inside this fixed 360x170 area: the pack spans x
        // 120–240, the FETs 20–90 and 270–340, and the two arrow pictures 30–106 and 250–326.
        setFixedSize(360, 170);
    }

  protected:
    // Steps are painted in order (background, pack, FETs, arrows), so each later shape lies on top
    // of the earlier ones.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillRect(rect(), QColor(250, 250, 250));
        p.setPen(QPen(Qt::black, 2));
        p.setBrush(QColor(70, 110, 170));
        p.drawRoundedRect(QRect(120, 40, 120, 90), 8, 8);
        // The white pen is set after the pack is filled, so the label stands out against the blue
        // body.
        p.setPen(Qt::white);
        p.drawText(QRect(120, 40, 120, 90), Qt::AlignCenter, QStringLiteral("PACK"));
        Fet(p, QRect(20, 20, 70, 40), QStringLiteral("CHG FET"), display_.chargeFet);
        Fet(p, QRect(270, 20, 70, 40), QStringLiteral("DSG FET"), display_.dischargeFet);
        // Two arrow pictures of five segments, each lit by its own phase counter: the current runs
        // through one picture and then the other, so both counters must show.
        const bool idle = display_.animation == DemoAnimation::Idle;
        const bool charging = display_.animation == DemoAnimation::Charging;
        // Idle forces a lit count of 0, so every segment draws grey. Any animation other than
        // Charging, Idle included, draws the arrows pointing left.
        Arrows(p, 30, idle ? 0 : display_.phase1, charging);
        Arrows(p, 250, idle ? 0 : display_.phase2, charging);
    }

  private:
    // The FET box is green when on and grey when off, with its name on the first line and ON or
    // OFF on the second.
    static void Fet(QPainter& p, const QRect& r, const QString& name, bool on) {
        p.setPen(Qt::black);
        p.setBrush(on ? QColor(60, 190, 80) : QColor(200, 200, 200));
        p.drawRect(r);
        p.drawText(r, Qt::AlignCenter, name + (on ? QStringLiteral("\nON") : QStringLiteral("\nOFF")));
    }
    // Segments light from where the current enters: from the left while charging, from the right while
    // discharging, and point the way it flows.
    static void Arrows(QPainter& p, int x, int lit, bool rightward) {
        // step numbers each segment in the order the current reaches it. With lit = 2, charging
        // lights i = 0 and 1, the two on the left; discharging uses step = 4 − i and lights i = 3
        // and 4, the two on the right. A lit of 5 or more lights all five, and 0 or less lights
        // none.
        for (int i = 0; i < 5; ++i) {
            const int step = rightward ? i : 4 - i;
            p.setBrush(step < lit ? QColor(230, 120, 20) : QColor(225, 225, 225));
            p.setPen(Qt::NoPen);
            // Segments sit 16 px apart and are 12 px wide, so the five span 76 px from x.
            const int left = x + i * 16;
            // The apex at (left+12, 100) points right and the apex at (left, 100) points left,
            // matching the direction of flow.
            const QPolygon tri = rightward
                                     ? QPolygon({QPoint(left, 90), QPoint(left + 12, 100), QPoint(left, 110)})
                                     : QPolygon({QPoint(left + 12, 90), QPoint(left, 100), QPoint(left + 12, 110)});
            p.drawPolygon(tri);
        }
    }
    const DEMO_DISPLAY& display_;
};

// Returns a read-only, centred 14-point box. The weight is passed as an int and cast to
// QFont::Weight, so 400, 600 and 700 give normal, demibold and bold text.
QLineEdit* Box(const char* name, int weight, QWidget* parent) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromUtf8(name));
    e->setReadOnly(true);
    e->setAlignment(Qt::AlignCenter);
    QFont f = e->font();
    f.setPointSize(14);
    f.setWeight(QFont::Weight(weight));
    e->setFont(f);
    e->setMinimumWidth(140);
    return e;
}

QPushButton* Button(const char* text, const char* name, QWidget* parent) {
    auto* b = new QPushButton(QString::fromUtf8(text), parent);
    b->setObjectName(QString::fromUtf8(name));
    return b;
}

}  // namespace

// engine_ receives this as its sink. The picture is built from a reference to engine_.Display(),
// so it shows whatever the engine writes there.
CDemo90View::CDemo90View(QWidget* parent) : QWidget(parent), engine_(this) {
    setObjectName(QStringLiteral("CDemo90View"));
    setWindowTitle(QStringLiteral("Demonstration"));
    picture_ = new CPackPicture(engine_.Display(), this);
    status_ = Box("editStatus", 400, this);
    mode_ = Box("editMode", 700, this);
    voltage_ = Box("editVoltage", 600, this);
    current_ = Box("editCurrent", 600, this);
    temperature_ = Box("editTemperature", 600, this);
    // The interval starts as the text "500". It is not checked here; Act passes the raw text to
    // the engine.
    interval_ = new QLineEdit(QStringLiteral("500"), this);
    interval_->setObjectName(QStringLiteral("editInterval"));
    interval_->setFixedWidth(70);
    getData_ = Button("Get Data One Time", "buttonGetData", this);
    start_ = Button("Start", "buttonStart", this);
    stop_ = Button("Stop", "buttonStop", this);
    // The order of ic_ matters: indexes 0, 1 and 2 are wired to reset, sleep and power down below.
    ic_ = {Button("S/W Reset", "buttonSwReset", this), Button("Sleep", "buttonSleep", this),
           Button("Power Down", "buttonPowerDown", this)};
    // This must come before the layout, because it creates grid_, which is added to the layout
    // further down; before this call grid_ is still null.
    OnInitialUpdate();

    auto* values = new QGridLayout;
    int row = 0;
    // Each label–box pair takes its own grid row, 0 through 4, with the label in column 0 and the
    // box in column 1.
    for (auto [label, edit] : {std::pair{"OperationStatus (Hex)", status_}, std::pair{"Mode", mode_},
                               std::pair{"Voltage [mV]", voltage_}, std::pair{"Current [mA]", current_},
                               std::pair{"Temperature [degC]", temperature_}}) {
        values->addWidget(new QLabel(QString::fromUtf8(label), this), row, 0);
        values->addWidget(edit, row++, 1);
    }
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(getData_);
    buttons->addWidget(start_);
    buttons->addWidget(stop_);
    buttons->addWidget(new QLabel(QStringLiteral("Interval"), this));
    buttons->addWidget(interval_);
    buttons->addWidget(new QLabel(QStringLiteral("ms"), this));
    buttons->addStretch(1);
    auto* icButtons = new QHBoxLayout;
    for (QPushButton* b : ic_) icButtons->addWidget(b);
    icButtons->addStretch(1);
    auto* left = new QVBoxLayout;
    left->addWidget(picture_);
    left->addLayout(values);
    left->addLayout(buttons);
    left->addLayout(icButtons);
    left->addStretch(1);
    auto* layout = new QHBoxLayout(this);
    layout->addLayout(left);
    layout->addWidget(grid_, 0, Qt::AlignTop);
    layout->addStretch(1);

    // timer_ stays null until here. ButtonsChanged checks for null only on its stop path.
    timer_ = new QTimer(this);
    timer_->setObjectName(QStringLiteral("timerRead"));
    // A tick passes timer id 0 straight to the engine without going through Act, so the interval
    // text is not re-read on each tick.
    connect(timer_, &QTimer::timeout, this, [this] { engine_.OnTimer(0); });
    // Each button goes through Act, so the engine sees the interval text as it stands at the
    // moment of the click.
    connect(getData_, &QPushButton::clicked, this, [this] { Act(&CDemo90Engine::OnBtnGetDataOneTime); });
    connect(start_, &QPushButton::clicked, this, [this] { Act(&CDemo90Engine::OnBtnStart); });
    connect(stop_, &QPushButton::clicked, this, [this] { Act(&CDemo90Engine::OnBtnStop); });
    connect(ic_[0], &QPushButton::clicked, this, [this] { Act(&CDemo90Engine::OnBtnSwReset); });
    connect(ic_[1], &QPushButton::clicked, this, [this] { Act(&CDemo90Engine::OnBtnSleep); });
    connect(ic_[2], &QPushButton::clicked, this, [this] { Act(&CDemo90Engine::OnBtnPowerDown); });
    // Fills the boxes and the grid from the engine's initial display. This works only because
    // OnInitialUpdate has already created every grid item.
    DisplayChanged();
}

// Clears the sink before engine_ and the widgets are destroyed, so the engine cannot call back
// into a view that is being torn down.
CDemo90View::~CDemo90View() { engine_.SetSink(nullptr); }

// Calls engine_.OnInitialUpdate first, so the grid's row count, taken from GridRows, reflects what
// that call sets up.
void CDemo90View::OnInitialUpdate() {
    engine_.OnInitialUpdate();
    grid_ = new QTableWidget(engine_.GridRows(), 3, this);
    grid_->setObjectName(QStringLiteral("gridCells"));
    gridstyle::StyleGrid(grid_, {"Cell No.", "Voltage [mV]", "Cell balancing"}, {80, 100, 120}, 20);
    for (int r = 0; r < engine_.GridRows(); ++r) {
        // Cell labels count from 1: table row 0 shows "Cell 1".
        grid_->setItem(r, 0, gridstyle::ReadOnlyItem(QStringLiteral("Cell %1").arg(r + 1)));
        // The voltage and balancing columns get empty items now, so DisplayChanged can call
        // item(r, …)->setText without creating them.
        grid_->setItem(r, 1, gridstyle::ReadOnlyItem());
        grid_->setItem(r, 2, gridstyle::ReadOnlyItem());
    }
    gridstyle::FitColumnsToText(grid_, {0, 1, 2});
    gridstyle::FitGridToContent(grid_);
}

// Copies the interval text into the engine on every press, then calls the chosen handler through
// the member pointer.
void CDemo90View::Act(void (CDemo90Engine::*handler)()) {
    engine_.interval = interval_->text().toStdString();
    (engine_.*handler)();
}

void CDemo90View::paintEvent(QPaintEvent* event) { QWidget::paintEvent(event); }

// Every box and grid text is replaced from the display each time, not only the values that
// changed.
void CDemo90View::DisplayChanged() {
    const DEMO_DISPLAY& d = engine_.Display();
    status_->setText(Qs(d.status));
    mode_->setText(Qs(d.mode));
    voltage_->setText(Qs(d.voltage));
    current_->setText(Qs(d.current));
    temperature_->setText(Qs(d.temperature));
    // The loop is bounded by both the grid's rows and kDemoCellMax, so d.cells is never indexed
    // past kDemoCellMax even when the grid has more rows.
    for (int r = 0; r < engine_.GridRows() && r < kDemoCellMax; ++r) {
        grid_->item(r, 1)->setText(Qs(d.cells[size_t(r)].voltage));
        QTableWidgetItem* b = grid_->item(r, 2);
        b->setText(Qs(d.cells[size_t(r)].balancing));
        // Balancing text turns red when the cell's red flag is set and is black otherwise.
        b->setForeground(d.cells[size_t(r)].red ? QColor(255, 0, 0) : QColor(0, 0, 0));
    }
    // Only schedules a repaint; the picture then reads the same display through its reference.
    picture_->update();
}

void CDemo90View::ButtonsChanged() {
    const DEMO_BUTTONS& b = engine_.Buttons();
    getData_->setEnabled(b.getData);
    start_->setEnabled(b.start);
    stop_->setEnabled(b.stop);
    // All three IC buttons share one enable flag, b.ic.
    for (QPushButton* i : ic_) i->setEnabled(b.ic);
    // QTimer::start restarts the countdown even when the timer is already running, so every
    // ButtonsChanged received while running resets the next tick.
    if (engine_.TimerRunning())
        timer_->start(int(engine_.TimerInterval()));
    else if (timer_ != nullptr)
        timer_->stop();
}

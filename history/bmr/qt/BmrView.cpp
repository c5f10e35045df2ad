/*
 * Builds the BMR window and runs its jobs: the Read and Erase buttons start a job on a worker
 * thread, and a 100 ms timer polls the worker. While a read runs, each tick copies the engine's
 * progress and status to the bar and label; when the job ends, the tick joins the worker and hands
 * the exit code to EndRead or to the engine's EraseEnded. The timer being active is what Running()
 * reports, and while it is active close requests on the view and on its MDI frame are refused.
 * EraseData resets the engine and every display; ShowRings refills the record combos and grids
 * from the engine's rings after a read or a dump analysis.
 */
#include "history/bmr/qt/BmrView.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMdiSubWindow>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "definitions/XmlFile.h"
#include "link/Flash.h"
#include "app/widgets/GridStyle.h"

namespace {

// Header texts of both ring grids; column 1 ("Value") is the one EraseData and DispBMRData
// rewrite.
const QStringList grid_col_name = {"Parameter", "Value", "Unit"};

// Returns the same pointer with its type kept, so a widget can be created, named and stored in one
// expression.
template <class T>
T* Named(T* w, const char* name) {
    w->setObjectName(QString::fromUtf8(name));
    return w;
}

// The graph parameters: the Item1 fields up to the first "Reserved" or "Storage time".
std::vector<int> GraphFields(const BMR_RING_DEF& ring) {
    std::vector<int> fields;
    // Indices are collected rather than names, so two fields with the same name stay apart in the
    // parameter combo.
    for (int i = 0; i < int(ring.fields.size()); ++i) {
        const std::string& name = ring.fields[size_t(i)].name;
        // This is a break, not a skip, so every field after the first match is left out. For
        // example, Time Stamp, Cycle Count, Reserved1, Voltage gives {0, 1}.
        if (name.find("Reserved") != std::string::npos || name.find("Storage time") != std::string::npos)
            break;
        fields.push_back(i);
    }
    return fields;
}

}  // namespace

// ---- graph ------------------------------------------------------------------------------------------------

CBmrGraph::CBmrGraph(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("graphArea"));
    setMinimumSize(420, 200);
}

void CBmrGraph::SetValues(CBmrEngine::GRAPH graph) {
    // An empty GRAPH makes the next paint draw only the fixed grid and the frame; update() only
    // schedules that paint.
    graph_ = std::move(graph);
    update();
}

void CBmrGraph::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const int W = width(), H = height();
    p.fillRect(rect(), Qt::white);
    p.setPen(QPen(Qt::black, 1));
    const int64_t n = int64_t(graph_.values.size());
    // Nine horizontal lines at tenths of the height (i = 5..45 in steps of 5, over 50) and nine
    // vertical lines at tenths of the width.
    if (n == 0) {  // the empty graph
        for (int i = 5; i <= 45; i += 5) p.drawLine(0, i * H / 50, W, i * H / 50);
        for (int i = 10; i <= 90; i += 10) p.drawLine(i * W / 100, 0, i * W / 100, H);
    } else {
        int64_t max = graph_.max, min = graph_.min;
        // A flat curve would make max - min zero and divide by zero in point(). The range is
        // widened instead: 7..7 becomes 6..8, and 0..0 becomes 0..1, so a zero curve stays on the
        // bottom edge.
        if (min == max) {
            ++max;
            if (min != 0) --min;
        }
        // Horizontal lines fall at every (n / 10)-th index. With n = 25 the step is 2, giving
        // lines at i = 2, 4, ..., 24. With fewer than ten values the step is 0 and no lines are
        // drawn.
        if (n / 10 > 0)
            for (int64_t i = 1; i < n; ++i)
                if (i % (n / 10) == 0) p.drawLine(0, int(i * H / n), W, int(i * H / n));
        // Vertical lines step through the value range plus 100. For min -1299 and max -5, m =
        // 1394, the step is 139, and ten lines fall at j = 139..1390.
        const int64_t m = max - min + 100;
        if (m / 10 > 0)
            for (int64_t j = 1; j < m; ++j)
                if (j % (m / 10) == 0) p.drawLine(int(j * W / m), 0, int(j * W / m), H);
        p.setPen(QPen(Qt::blue, 2));
        // x runs from index 0 at the left edge toward the right edge. y puts max at the top and
        // min at the bottom. The clamp keeps points inside the range widened above.
        auto point = [&](int64_t i) {
            const int64_t v = std::clamp(graph_.values[size_t(i)], min, max);
            return QPoint(int(i * W / n), int((max - v) * H / (max - min)));
        };
        // Joins each pair of neighbouring values, so a single value draws no curve.
        for (int64_t i = 1; i < n; ++i) p.drawLine(point(i - 1), point(i));
    }
    p.setPen(QPen(Qt::black, 3));
    p.drawRect(1, 1, W - 3, H - 3);
}

// ---- view -------------------------------------------------------------------------------------------------

CBMRView::CBMRView(QWidget* parent) : QWidget(parent), engine_(BuildBmrDef(XmlFile), this) {
    setObjectName(QStringLiteral("CBMRView"));
    setWindowTitle(QString::fromUtf8(kBmrTitle));
    auto* protocol = new QGroupBox(QStringLiteral("Protocol"), this);
    auto* protocolBox = new QVBoxLayout(protocol);
    radioRw_ =
        Named(new QRadioButton(QStringLiteral("Read Word (operate by Battery F/W)"), protocol), "radioRw");
    radioVlr_ =
        Named(new QRadioButton(QStringLiteral("Variable Length Read (operate by SMBus Boot F/W)"), protocol),
              "radioVlr");
    // Read Word is the protocol a read uses unless Variable Length Read is picked.
    radioRw_->setChecked(true);
    protocolBox->addWidget(radioRw_);
    protocolBox->addWidget(radioVlr_);
    auto* operation = new QGroupBox(QStringLiteral("Operation"), this);
    auto* operationBox = new QGridLayout(operation);
    read_ = Named(new QPushButton(QStringLiteral("Read"), operation), "buttonRead");
    export_ = Named(new QPushButton(QStringLiteral("Export"), operation), "buttonExport");
    erase_ = Named(new QPushButton(QStringLiteral("Erase"), operation), "buttonErase");
    status_ = Named(new QLabel(QStringLiteral("Wait operation..."), operation), "labelStatus");
    progress_ = Named(new CColorBar(operation), "progressRead");
    // The bar is set straight from engine_.Progress() in OnTimer and EndRead.
    progress_->setRange(0, 100);
    operationBox->addWidget(read_, 0, 0);
    operationBox->addWidget(export_, 0, 1);
    operationBox->addWidget(erase_, 0, 2);
    operationBox->addWidget(status_, 1, 0, 1, 3);
    operationBox->addWidget(progress_, 2, 0, 1, 3);
    auto* display = new QGroupBox(QStringLiteral("Display"), this);
    auto* displayBox = new QGridLayout(display);
    const char* names[2][3] = {{"comboRecord1", "labelCount1", "buttonSet1"},
                               {"comboRecord2", "labelCount2", "buttonSet2"}};
    for (int i = 0; i < 2; ++i) {
        records_[i] = Named(new QComboBox(display), names[i][0]);
        counts_[i] = Named(new QLabel(QStringLiteral("/ Data num"), display), names[i][1]);
        set_[i] = Named(new QPushButton(QStringLiteral("Set"), display), names[i][2]);
        displayBox->addWidget(new QLabel(QString("Item %1").arg(i + 1), display), i, 0);
        displayBox->addWidget(records_[i], i, 1);
        displayBox->addWidget(counts_[i], i, 2);
        displayBox->addWidget(set_[i], i, 3);
    }
    auto* analyze = new QGroupBox(QStringLiteral("Analyze"), this);
    auto* analyzeBox = new QHBoxLayout(analyze);
    analyzeBox->addWidget(new QLabel(
        QStringLiteral(
            "This function can analyze and display dump data of BMR.\nPlease select the dump data using "
            "browse button."),
        analyze));
    browse_ = Named(new QPushButton(QStringLiteral("Browse"), analyze), "buttonBrowse");
    analyzeBox->addWidget(browse_);
    // The column widths of both grids depend on the definition's command set (1 or another).
    const bool set1 = engine_.Def().commandSet == 1;
    const std::vector<int> widths[2] = {set1 ? std::vector{495, 105, 90} : std::vector{190, 150, 60},
                                        set1 ? std::vector{150, 135, 70} : std::vector{190, 150, 60}};
    for (int i = 0; i < 2; ++i) {
        grid_[i] = Named(new QTableWidget(this), i == 0 ? "gridItem1" : "gridItem2");
        gridstyle::StyleGrid(grid_[i], grid_col_name, widths[i], 20);
        grid_[i]->setEditTriggers(QAbstractItemView::NoEditTriggers);
        int row = 0;
        // Rows are made only for non-Reserved fields, in definition order. DispBMRData writes text
        // r into row r, so this order must match the order of the value texts from BmrRecordTexts.
        for (const ST_BMR_FIELD& f : engine_.Def().ring[i].fields) {
            if (f.Reserved()) continue;
            grid_[i]->setRowCount(row + 1);
            gridstyle::SetBandedRow(grid_[i], row, {Qs(f.name), QString(), Qs(f.unit)},
                                    0);
            ++row;
        }
        gridstyle::FitColumnsToText(grid_[i], {0});  // a definition's names may be longer than the column
        // Up to seventeen 20-pixel rows are shown in full; a longer grid gets a fixed height and
        // scrolls.
        if (grid_[i]->rowCount() <= 17) {
            gridstyle::FitGridToContent(grid_[i]);
        } else {  // seventeen rows show, the rest scroll
            gridstyle::FitGridWidth(grid_[i]);
            // Both frame borders, the header and seventeen rows of 20 pixels.
            grid_[i]->setFixedHeight(2 * grid_[i]->frameWidth() + grid_[i]->horizontalHeader()->height() +
                                     17 * 20);
        }
    }
    auto* graphBox = new QGroupBox(QStringLiteral("Graph"), this);
    auto* graphLayout = new QGridLayout(graphBox);
    param_ = Named(new QComboBox(graphBox), "comboParam");
    // Entry 0 is empty and OnClickedBtnDrawGraph ignores it. Every later entry carries its field
    // index in the Item1 ring as item data.
    param_->addItem(QString());
    for (int f : GraphFields(engine_.Def().ring[BMR_ITEM1]))
        param_->addItem(Qs(engine_.Def().ring[BMR_ITEM1].fields[size_t(f)].name), f);
    // No parameter is selected until the user picks one.
    param_->setCurrentIndex(-1);
    draw_ = Named(new QPushButton(QStringLiteral("Draw"), graphBox), "buttonDraw");
    graph_ = new CBmrGraph(graphBox);
    // The order of these names sets the meaning of graphLabels_ indices 0..4 used in
    // OnClickedBtnDrawGraph. The labels stay hidden until a graph is drawn.
    const char* labelNames[5] = {"labelMax", "labelMin", "labelFirst", "labelLast", "labelParameter"};
    for (int k = 0; k < 5; ++k) {
        graphLabels_[k] = Named(new QLabel(graphBox), labelNames[k]);
        graphLabels_[k]->hide();
    }
    graphLayout->addWidget(new QLabel(QStringLiteral("Parameter"), graphBox), 0, 0);
    graphLayout->addWidget(param_, 0, 1);
    graphLayout->addWidget(draw_, 0, 2);
    graphLayout->addWidget(graphLabels_[4], 0, 3);
    graphLayout->addWidget(graphLabels_[0], 1, 0, Qt::AlignTop);
    graphLayout->addWidget(graph_, 1, 1, 2, 3);
    graphLayout->addWidget(graphLabels_[1], 2, 0, Qt::AlignBottom);
    graphLayout->addWidget(graphLabels_[2], 3, 1, Qt::AlignLeft);
    graphLayout->addWidget(new QLabel(QStringLiteral("Number of Days"), graphBox), 3, 2, Qt::AlignCenter);
    graphLayout->addWidget(graphLabels_[3], 3, 3, Qt::AlignRight);
    auto* layout = new QGridLayout(this);
    layout->addWidget(protocol, 0, 0);
    layout->addWidget(operation, 0, 1);
    layout->addWidget(display, 0, 2);
    layout->addWidget(analyze, 1, 0, 1, 3);
    layout->addWidget(grid_[0], 2, 0, 1, 2, Qt::AlignTop | Qt::AlignLeft);
    layout->addWidget(grid_[1], 2, 2, Qt::AlignTop | Qt::AlignLeft);
    layout->addWidget(graphBox, 3, 0, 1, 3);
    // Stretching the empty column 3 and row 4 keeps the groups at their natural size in the
    // top-left corner.
    layout->setColumnStretch(3, 1);
    layout->setRowStretch(4, 1);
    timer_ = Named(new QTimer(this), "timerRead");
    timer_->setInterval(100);
    connect(timer_, &QTimer::timeout, this, &CBMRView::OnTimer);
    connect(read_, &QPushButton::clicked, this, &CBMRView::OnClickedBtnGetData);
    connect(export_, &QPushButton::clicked, this, &CBMRView::OnClickedBtnExportData);
    connect(erase_, &QPushButton::clicked, this, &CBMRView::OnClickedBtnEraseData);
    connect(browse_, &QPushButton::clicked, this, &CBMRView::OnClickedBtnAnalyzeBrowse);
    connect(draw_, &QPushButton::clicked, this, &CBMRView::OnClickedBtnDrawGraph);
    connect(set_[0], &QPushButton::clicked, this, &CBMRView::OnClickedBtnSetDisplayData_Mid);
    connect(set_[1], &QPushButton::clicked, this, &CBMRView::OnClickedBtnSetDisplayData_Long);
    // Starts in the cleared state: records, Set, Export and Draw are disabled until a read or an
    // analysis fills the rings.
    EraseData();
}

// Joining waits for a running job, whose lambda uses this view's engine_, before the members are
// destroyed.
CBMRView::~CBMRView() { worker_.Join(); }

void CBMRView::SetBusy(bool busy, bool display) {
    // Only busy = true disables the job controls of the display group. Releasing re-enables just
    // the first group and leaves Export, Draw, Set and the record combos to ShowRings and
    // EraseData.
    for (QWidget* w : std::initializer_list<QWidget*>{radioRw_, radioVlr_, read_, erase_, browse_})
        w->setEnabled(!busy);
    if (busy && display)
        for (QWidget* w :
             std::initializer_list<QWidget*>{export_, draw_, set_[0], set_[1], records_[0], records_[1]})
            w->setEnabled(false);
}

void CBMRView::EraseData() {
    engine_.Clear();
    for (int i = 0; i < 2; ++i) {
        // Clears only the Value column; the names and units built by the constructor stay.
        for (int r = 0; r < grid_[i]->rowCount(); ++r) grid_[i]->item(r, 1)->setText(QString());
        records_[i]->clear();
        records_[i]->setEnabled(false);
        set_[i]->setEnabled(false);
        counts_[i]->hide();
    }
    for (QLabel* l : graphLabels_) l->hide();
    graph_->SetValues({});
    param_->setCurrentIndex(-1);
    export_->setEnabled(false);
    draw_->setEnabled(false);
    progress_->setValue(0);
    // Resets the colour a failed read turned red.
    progress_->SetBarColor(Qt::blue);
}

void CBMRView::OnClickedBtnGetData() {
    // Nothing starts when this guard returns false.
    if (!RunStopLoggingGuard(false)) return;
    // The protocol is read here on the GUI thread and captured by value, so the worker never
    // touches the radio buttons.
    const EN_BMR_PROTOCOL protocol = radioVlr_->isChecked() ? BMR_PROTOCOL_VLR : BMR_PROTOCOL_RW;
    EraseData();
    SetBusy(true);
    // If the worker cannot start, the controls are given back and no timer runs, so Running()
    // stays false.
    if (!worker_.Start([this, protocol] { return engine_.Read(protocol); })) {
        SetBusy(false);
        return;
    }
    // job_ is set before the timer starts, so OnTimer sends the end of this job to the read path.
    job_ = Job::Read;
    timer_->start();
}

// The timer is started only after a successful Start and stopped only once the job has ended, so
// its activity spans the whole job.
bool CBMRView::Running() const { return timer_->isActive(); }

void CBMRView::OnTimer() {
    if (worker_.ExitCode() == platform::Worker::kRunning) {
        // An erase shows no progress while it polls; only a read updates the bar and status each
        // tick.
        if (job_ == Job::Erase) return;
        progress_->setValue(engine_.Progress());
        status_->setText(Qs(engine_.Status()));
        return;
    }
    // Stopping first makes Running() false and keeps later ticks from joining the worker again.
    timer_->stop();
    worker_.Join();
    const int code = worker_.ExitCode();
    if (job_ == Job::Erase) {
        engine_.EraseEnded(code);  // the box, then EraseEnded below
        SetBusy(false, false);
        return;
    }
    EndRead(code);
}

void CBMRView::EndRead(int code) {
    // The engine takes the exit code first, so Status() and Progress() below show the final state
    // of the read.
    engine_.Complete(code);
    status_->setText(Qs(engine_.Status()));
    progress_->setValue(engine_.Progress());
    // Any exit code other than complete or not-run marks the read as failed with a red bar.
    if (code != BMR_EXIT_COMPLETE && code != BMR_EXIT_NOT_RUN)
        progress_->SetBarColor(Qt::red);
    // Export and Draw are enabled only for a complete read; a partial read still shows whatever
    // records it counted.
    ShowRings(code == BMR_EXIT_COMPLETE);
    SetBusy(false);
}

void CBMRView::ShowRings(bool complete) {
    for (int i = 0; i < 2; ++i) {
        const int count = engine_.Ring(i).count;
        records_[i]->clear();
        // Records are numbered from 1, matching the 1-based record numbers of BmrRecordTexts.
        for (int r = 1; r <= count; ++r) records_[i]->addItem(QString::number(r));
        // Selects the newest record. With count 0 the index is -1 (no selection), and record 0
        // fills the grid with "-".
        records_[i]->setCurrentIndex(count - 1);
        counts_[i]->setText(QString("/ %1 data").arg(count));
        // The count label also shows when the ring information reports valid blocks but no record
        // was counted.
        counts_[i]->setVisible(engine_.Ring(i).info.n > 0 || count > 0);
        records_[i]->setEnabled(count > 0);
        set_[i]->setEnabled(count > 0);
        DispBMRData(i, count);
    }
    export_->setEnabled(complete);
    draw_->setEnabled(complete);
}

// Combo index 0 is record 1; no selection (-1) gives record 0, whose rows show "-".
int CBMRView::SelectedRecord(int item) const { return records_[item]->currentIndex() + 1; }

void CBMRView::DispBMRData(int item, int record) {
    const std::vector<std::string> texts =
        BmrRecordTexts(engine_.Def().ring[item], engine_.Ring(item).buffer, record);
    // Bounded by both lengths, so rows beyond the returned texts keep their previous text.
    for (int r = 0; r < grid_[item]->rowCount() && r < int(texts.size()); ++r)
        grid_[item]->item(r, 1)->setText(Qs(texts[size_t(r)]));
}

// The erase polls the gauge for up to about ten seconds: on the worker, the window stays live.
void CBMRView::OnClickedBtnEraseData() {
    // Clicks during a job are ignored, and nothing happens unless AskErase returns true.
    if (Running() || !engine_.AskErase()) return;
    // display = false: only the job controls are locked, and the record and graph controls keep
    // their state during the erase.
    SetBusy(true, false);
    if (!worker_.Start([this] { return engine_.EraseProcess(); })) {
        SetBusy(false, false);
        return;
    }
    job_ = Job::Erase;
    timer_->start();
}

void CBMRView::EraseEnded(bool erased) {
    // Displays are cleared only when the engine reports the rings erased; the status text is
    // updated in every case.
    if (erased) EraseData();
    status_->setText(Qs(engine_.Status()));
}

// The frame must not close (and the view be destroyed) under a running read or erase.
void CBMRView::showEvent(QShowEvent* event) {
    // Every QMdiSubWindow among the ancestors gets this view as its filter, so closing the frame
    // reaches eventFilter.
    for (QWidget* w = parentWidget(); w != nullptr; w = w->parentWidget())
        if (auto* frame = qobject_cast<QMdiSubWindow*>(w)) frame->installEventFilter(this);
    QWidget::showEvent(event);
}

bool CBMRView::eventFilter(QObject* watched, QEvent* event) {
    // The close is ignored and consumed, so the frame stays open and the view is not destroyed
    // while the worker uses it.
    if (event->type() == QEvent::Close && Running()) {
        event->ignore();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void CBMRView::closeEvent(QCloseEvent* event) {
    if (Running()) return event->ignore();
    QWidget::closeEvent(event);
}

void CBMRView::OnClickedBtnAnalyzeBrowse() {
    // Earlier results are cleared first, so a failed analysis leaves empty displays.
    EraseData();
    // Any result but 1 leaves the rings empty and the displays cleared.
    if (engine_.AnalyzeBrowse() != 1) return;
    ShowRings(true);
}

void CBMRView::OnClickedBtnDrawGraph() {
    // The parameter by the combo's index (names may repeat), nothing for the empty entry.
    if (param_->currentIndex() <= 0) return;
    // The field index of the Item1 ring, stored as item data by the constructor.
    const int field = param_->currentData().toInt();
    CBmrEngine::GRAPH graph = engine_.GraphOf(field);
    // No records: only the curve is cleared, and the labels are left as they were.
    if (graph.values.empty()) {
        graph_->SetValues({});
        return;
    }
    const ST_BMR_FIELD& f = engine_.Def().ring[BMR_ITEM1].fields[size_t(field)];
    // Writes the low four bytes of v, least significant first, and formats them by the field's own
    // rule. For example, -1299 becomes ED FA FF FF. Temperature fields are shown as the plain
    // number.
    auto text = [&](int64_t v) {
        uint8_t bytes[4];
        for (int k = 0; k < 4; ++k) bytes[k] = uint8_t(uint64_t(v) >> (8 * k));
        return Qs(f.disp == DISP_TEMP ? std::to_string(v) : BmrValueText(f, bytes));
    };
    graphLabels_[0]->setText(text(graph.max));
    graphLabels_[1]->setText(text(graph.min));
    // The x axis runs from record 1 to the last record, one value per record.
    graphLabels_[2]->setText(QStringLiteral("1"));
    graphLabels_[3]->setText(QString::number(graph.values.size()));
    graphLabels_[4]->setText(Qs(f.name + "[" + f.unit + "]"));
    for (QLabel* l : graphLabels_) l->show();
    // The graph is set after the labels, and its values are moved into it.
    graph_->SetValues(std::move(graph));
}

QWidget* CreateBMRView(QWidget* parent) { return new CBMRView(parent); }

/*
 * Shows the lifetime extension items one block per tab, in a left and a right grid, and wires the
 * buttons and a timer to CLifetimeExEngine. The engine reports back through ShowData, which
 * redraws only the current tab, and ShowLogging, which swaps the enabled buttons. The timer's
 * interval comes from the engine's Start result, and each timeout runs one log tick.
 */
#include "history/lifetime/qt/LifetimeExView.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTableWidget>
#include <QTimer>

#include "definitions/XmlFile.h"
#include "history/HistoryWidgets.h"
#include "app/widgets/GridStyle.h"

namespace {

using historyqt::NamedButton;
using historyqt::RowBox;
using historyqt::RowButton;

const QStringList lfex_col_name = {"Parameter", "value", "Unit"};
constexpr int kRowHeight = 20;

QTableWidget* MakeGrid(QWidget* parent, const char* name) {
    auto* grid = new QTableWidget(parent);
    grid->setObjectName(QString::fromUtf8(name));
    gridstyle::StyleGrid(grid, lfex_col_name, {180, 125, 62}, kRowHeight);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    return grid;
}

}  // namespace

// The engine is built from the loaded definition with this view as its sink. Tab positions follow
// list.blocks, not block numbers, so tab 0 is the first block with items. The first block is shown
// before any read, with empty values.
CLifetimeExView::CLifetimeExView(QWidget* parent) : QWidget(parent), engine_(BuildLfexList(XmlFile), *this) {
    setObjectName(QStringLiteral("CLifetimeExView"));
    setWindowTitle(QString::fromUtf8(kLfexTitle));
    tabs_ = new QTabBar(this);
    tabs_->setObjectName(QStringLiteral("tabBlocks"));
    tabs_->setStyleSheet("QTabBar::tab:selected { background: rgb(51,255,255); }");
    for (const LFEX_BLOCK& b : engine_.List().blocks) tabs_->addTab(QStringLiteral("Block %1").arg(b.number));
    left_ = MakeGrid(this, "gridLeft");
    right_ = MakeGrid(this, "gridRight");
    QGroupBox* read = RowBox(this, "Read Control");
    QPushButton* ram = RowButton(read, "RAM", "buttonRam");
    QPushButton* df = RowButton(read, "DF", "buttonDf");
    QGroupBox* data = RowBox(this, "Data");
    QPushButton* import = RowButton(data, "Import", "buttonImport");
    QPushButton* exportButton = RowButton(data, "Export", "buttonExport");
    auto* log = new QGroupBox(QStringLiteral("Read and Export data continuously."), this);
    auto* logRow = new QHBoxLayout(log);
    interval_ = new QLineEdit(log);
    interval_->setObjectName(QStringLiteral("editInterval"));
    // Matches the engine's nine-character cut of the interval text.
    interval_->setMaxLength(9);
    interval_->setFixedWidth(80);
    QPushButton* start = NamedButton(log, "Start", "buttonStart");
    stop_ = NamedButton(log, "Stop", "buttonStop");
    stop_->setEnabled(false);
    logRow->addWidget(new QLabel(QStringLiteral("Interval time[sec]"), log));
    logRow->addWidget(interval_);
    logRow->addWidget(start);
    logRow->addWidget(stop_);
    // These are disabled while logging, so no read, import or export runs between ticks.
    idleButtons_ = {start, ram, df, import, exportButton};
    timer_ = new QTimer(this);
    timer_->setObjectName(QStringLiteral("timerLog"));
    auto* layout = new QGridLayout(this);
    layout->addWidget(read, 0, 0);
    layout->addWidget(data, 0, 1);
    layout->addWidget(log, 0, 2, 1, 2);
    layout->addWidget(tabs_, 1, 0, 1, 4);
    layout->addWidget(left_, 2, 0, 1, 2, Qt::AlignTop | Qt::AlignLeft);
    layout->addWidget(right_, 2, 2, 1, 2, Qt::AlignTop | Qt::AlignLeft);
    layout->setColumnStretch(4, 1);
    layout->setRowStretch(3, 1);
    connect(ram, &QPushButton::clicked, this, &CLifetimeExView::OnBtnClickedRAM);
    connect(df, &QPushButton::clicked, this, &CLifetimeExView::OnBtnClickedDF);
    connect(import, &QPushButton::clicked, this, &CLifetimeExView::OnBtnClickedImport);
    connect(exportButton, &QPushButton::clicked, this, &CLifetimeExView::OnBtnClickedExport);
    connect(start, &QPushButton::clicked, this, &CLifetimeExView::OnBtnClickedStart);
    connect(stop_, &QPushButton::clicked, this, &CLifetimeExView::OnBtnClickedStop);
    connect(tabs_, &QTabBar::currentChanged, this, &CLifetimeExView::OnSelChangeTab);
    connect(timer_, &QTimer::timeout, this, [this] { engine_.OnTimer(); });
    Fill_Grid_Mem_Form(0);
}

void CLifetimeExView::Fill_Grid_Mem_Form(int tab) {
    const LFEX_LIST& list = engine_.List();
    // A tab of -1, as from an empty tab bar, empties the left grid and hides the right one.
    if (tab < 0 || tab >= int(list.blocks.size())) {
        left_->setRowCount(0);
        right_->hide();
        return;
    }
    const LFEX_BLOCK& block = list.blocks[size_t(tab)];
    left_->setRowCount(block.leftRows);
    right_->setRowCount(block.rightRows);
    for (int k = 0; k < int(block.items.size()); ++k) {
        const int index = block.items[size_t(k)];
        const ST_LFEX_ITEM& item = list.items[size_t(index)];
        // The k-th item of the block fills left row k while k < leftRows, else right row k -
        // leftRows; banding takes its index in the whole list.
        QTableWidget* grid = k < block.leftRows ? left_ : right_;
        const int row = k < block.leftRows ? k : k - block.leftRows;
        gridstyle::SetBandedRow(
            grid, row, {Qs(item.name), Qs(engine_.Shown(index)), Qs(item.unit)},
            index);
    }
    gridstyle::FitGridToContent(left_);
    gridstyle::FitGridToContent(right_);
    // A block that fits in the left grid shows no right grid.
    right_->setVisible(block.rightRows > 0);
}

// Other tabs are refilled when selected through OnSelChangeTab.
void CLifetimeExView::ShowData() { Fill_Grid_Mem_Form(tabs_->currentIndex()); }

void CLifetimeExView::OnBtnClickedStart() {
    const int ms = engine_.OnBtnClickedStart(interval_->text().toStdString());
    // Zero means the engine refused and has already told the user; ShowLogging(true) has run by
    // then.
    if (ms > 0) timer_->start(ms);
}

void CLifetimeExView::ShowLogging(bool logging) {
    // Starting the timer is left to OnBtnClickedStart, which alone knows the interval.
    if (!logging) timer_->stop();
    for (QPushButton* b : idleButtons_) b->setEnabled(!logging);
    stop_->setEnabled(logging);
}

QWidget* CreateLifetimeExView(QWidget* parent) { return new CLifetimeExView(parent); }

/*
 * Shows the lifetime items of CLifeTimeDoc's list in two grids: the first leftRows items on the
 * left, the rest on the right. The RAM and Data Flash buttons ask the document for a read with
 * this view as sink, and the document hands back value texts through ShowLifeTime, which fills the
 * value column.
 */
#include "history/lifetime/qt/LifeTimeView.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTableWidget>

#include "app/widgets/GridStyle.h"

namespace {

const QStringList col_lifetime_name = {"Name", "Value", "Unit"};
constexpr int kRowHeight = 20;

QTableWidget* MakeGrid(QWidget* parent, const char* name, int rows) {
    auto* grid = new QTableWidget(parent);
    grid->setObjectName(QString::fromUtf8(name));
    gridstyle::StyleGrid(grid, col_lifetime_name, {180, 70, 70}, kRowHeight);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setRowCount(rows);
    return grid;
}

}  // namespace

// Item i goes to left row i when i < leftRows, else to right row i - leftRows: with leftRows 10,
// item 12 lands in right row 2. The value column stays empty until a read, and banding takes the
// item index rather than the row.
CLifeTimeView::CLifeTimeView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("CLifeTimeView"));
    setWindowTitle(QString::fromUtf8(kLifeTimeTitle));
    const LIFETIME_LIST& list = doc_.List();
    left_ = MakeGrid(this, "gridLeft", list.leftRows);
    right_ = MakeGrid(this, "gridRight", list.rightRows);
    for (int i = 0; i < list.count; ++i) {
        QTableWidget* grid = i < list.leftRows ? left_ : right_;
        const int row = i < list.leftRows ? i : i - list.leftRows;
        const ST_LIFETIME_ITEM& item = list.items[size_t(i)];
        gridstyle::SetBandedRow(grid, row, {Qs(item.name), QString(), Qs(item.unit)}, i);
    }
    gridstyle::FitGridToContent(left_);
    gridstyle::FitGridToContent(right_);
    auto* ram = new QPushButton(QStringLiteral("RAM"), this);
    ram->setObjectName(QStringLiteral("buttonRam"));
    auto* flash = new QPushButton(QStringLiteral("Data Flash"), this);
    flash->setObjectName(QStringLiteral("buttonFlash"));
    auto* group = new QGroupBox(QStringLiteral("Read Control"), this);
    auto* buttons = new QHBoxLayout(group);
    buttons->addWidget(ram);
    buttons->addWidget(flash);
    auto* layout = new QGridLayout(this);
    layout->addWidget(left_, 0, 0, Qt::AlignTop);
    layout->addWidget(right_, 0, 1, Qt::AlignTop);
    layout->addWidget(group, 1, 0, Qt::AlignLeft);
    // The empty column 2 and row 2 take all spare space, keeping the grids and buttons packed at
    // the top left.
    layout->setColumnStretch(2, 1);
    layout->setRowStretch(2, 1);
    connect(ram, &QPushButton::clicked, this, &CLifeTimeView::OnClickedButtonReadRAM);
    connect(flash, &QPushButton::clicked, this, &CLifeTimeView::OnClickedReadFlash);
}

QTableWidgetItem* CLifeTimeView::ValueCell(int i) {
    const int leftRows = doc_.List().leftRows;
    // Uses the same left and right split as the constructor, with the value in column 1.
    return i < leftRows ? left_->item(i, 1) : right_->item(i - leftRows, 1);
}

void CLifeTimeView::ShowLifeTime(const std::vector<std::string>& values) {
    for (int i = 0; i < int(values.size()); ++i)
        if (QTableWidgetItem* cell = ValueCell(i)) cell->setText(Qs(values[size_t(i)]));
    // A value may be wider than the column was built for (operating times in days and hours).
    for (QTableWidget* grid : {left_, right_}) {
        gridstyle::FitColumnsToText(grid, {1});
        gridstyle::FitGridToContent(grid);
    }
}

QWidget* CreateLifeTimeView(QWidget* parent) { return new CLifeTimeView(parent); }

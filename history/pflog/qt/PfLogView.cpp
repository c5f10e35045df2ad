/*
 * Builds the PF log window: a raw grid with one row per block (0x31, 0x32, 0x33) and a decoded
 * grid with eight field rows, a column each for 0x31 and 0x32 and a unit column, plus a "Read"
 * button. A click hands the view to its CPfLogDoc as the sink. The doc calls ShowPfLog back only
 * after a full read, so the grids keep their old texts when a read fails. Column 0 of both grids
 * and column 3 of the decoded grid are fixed at construction, and reads write only the other
 * cells.
 */
#include "history/pflog/qt/PfLogView.h"

#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "app/widgets/GridStyle.h"

namespace {

const QStringList col_name_pflog_hex = {"Command", "Block Data (Hex)"};
const QStringList row_name_pflog_hex = {"0x31", "0x32", "0x33"};
const QStringList col_name_pflog_param = {"Parameter", "0x31(detect PF)", "0x32(after PF)", "Unit"};
const QStringList row_name_pflog_param = {"Time Stamp", "Cell 4",  "Cell 3",    "Cell 2",
                                          "Cell 1",     "Current", "Cell Temp", "FET Temp"};
const QStringList row_name_pflog_unit = {"Hour", "mV", "mV", "mV", "mV", "mA", "degC", "degC"};
constexpr int kRowHeight = 20;

QTableWidgetItem* Centred(const QString& text = QString()) {
    QTableWidgetItem* item = gridstyle::ReadOnlyItem(text);
    item->setTextAlignment(Qt::AlignCenter);
    return item;
}

// Every cell gets an item before any text is set, so later item(r, c)->setText calls on any cell
// of the grid find an item. Column 0 takes the row names, and widths gives one width per column.
QTableWidget* MakeGrid(QWidget* parent, const char* name, const QStringList& cols, const QStringList& rows,
                       const std::vector<int>& widths) {
    auto* grid = new QTableWidget(parent);
    grid->setObjectName(QString::fromUtf8(name));
    gridstyle::StyleGrid(grid, cols, widths, kRowHeight);
    grid->setRowCount(int(rows.size()));
    for (int r = 0; r < int(rows.size()); ++r) {
        for (int c = 0; c < grid->columnCount(); ++c) grid->setItem(r, c, Centred());
        grid->item(r, 0)->setText(rows[r]);
    }
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    gridstyle::FitGridToContent(grid);
    return grid;
}

}  // namespace

CPfLogView::CPfLogView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("CPfLogView"));
    setWindowTitle(QString::fromUtf8(kPfLogTitle));
    hex_ = MakeGrid(this, "gridHex", col_name_pflog_hex, row_name_pflog_hex, {100, 450});
    param_ = MakeGrid(this, "gridParam", col_name_pflog_param, row_name_pflog_param, {100, 130, 130, 70});
    // The unit list is indexed by the same row as the parameter names, so both lists must stay
    // eight long and in the same order.
    for (int r = 0; r < param_->rowCount(); ++r) param_->item(r, 3)->setText(row_name_pflog_unit[r]);
    auto* read = new QPushButton(QStringLiteral("Read"), this);
    read->setObjectName(QStringLiteral("buttonRead"));
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(7);  // the decoded grid 7 pixels below the raw one
    layout->addWidget(hex_);
    layout->addWidget(param_);
    layout->addWidget(read, 0, Qt::AlignLeft);
    layout->addStretch(1);
    connect(read, &QPushButton::clicked, this, &CPfLogView::OnBnReadPfLog);
}

// The return value of ReadPfLog is not used. Failures are shown by the doc, and the grids are left
// unchanged.
void CPfLogView::OnBnReadPfLog() { doc_.ReadPfLog(*this); }

void CPfLogView::ShowPfLog(const PFLOG_GRIDS& grids) {
    // Row r takes grids.raw[r], which follows the order of kPfLogBlocks and matches the row names
    // 0x31, 0x32 and 0x33.
    for (int r = 0; r < hex_->rowCount(); ++r) hex_->item(r, 1)->setText(Qs(grids.raw[size_t(r)]));
    // decoded[0] (0x31) fills column 1 and decoded[1] (0x32) fills column 2. Row r is field r of
    // the record, in the order of row_name_pflog_param.
    for (int r = 0; r < param_->rowCount(); ++r)
        for (int c = 0; c < 2; ++c)
            param_->item(r, c + 1)->setText(Qs(grids.decoded[size_t(c)][size_t(r)]));
}

QWidget* CreatePfLogView(QWidget* parent) { return new CPfLogView(parent); }

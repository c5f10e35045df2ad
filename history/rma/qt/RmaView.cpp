/*
 * Builds the RMA window and serves as the engine's sink. The constructor hands the entry list to a
 * CRmaEngine bound to this view, then lays out the Before/Moment/After grid (plus a Snapshot grid
 * in the second format), the status edit and the buttons, and wires each button to one engine
 * operation. The engine reports back only through ShowStatus, ShowValues and ClearValues. These
 * write cell texts and switch the export button on after values arrive and off after a clear.
 * Because the button starts disabled, an export can be clicked only after a read has shown values.
 */
#include "history/rma/qt/RmaView.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

#include "definitions/XmlFile.h"
#include "history/HistoryWidgets.h"
#include "app/widgets/GridStyle.h"

namespace {

using historyqt::NamedButton;
using historyqt::RowBox;
using historyqt::RowButton;

const QStringList col_rma_name = {"Name", "Before", "Moment", "After", "Unit"};
const QStringList col_rma_snap_name = {"Name", "Data", "Unit"};
constexpr int kRowHeight = 20;

// Makes a read-only grid whose row r is entry rows[r] of the list. Only the first column (name)
// and the last (unit) get text here. The middle cells start empty for ShowValues, which fills them
// by row index alone.
QTableWidget* MakeGrid(QWidget* parent, const char* name, const QStringList& cols,
                       const std::vector<int>& widths, const RMA_LIST& list, const std::vector<int>& rows) {
    auto* grid = new QTableWidget(parent);
    grid->setObjectName(QString::fromUtf8(name));
    gridstyle::StyleGrid(grid, cols, widths, kRowHeight);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setRowCount(int(rows.size()));  // one row a shown entry
    const int last = int(cols.size()) - 1;
    for (int r = 0; r < int(rows.size()); ++r) {
        const ST_RMA_PARAM_INFO& e = list.entries[size_t(rows[size_t(r)])];
        // One string per column, so with the five headers texts[1..3] stay empty, and with the
        // three Snapshot headers only texts[1] does.
        QStringList texts(last + 1);
        texts.front() = Qs(e.name);
        texts.back() = Qs(e.unit);
        gridstyle::SetBandedRow(grid, r, texts, r);
    }
    gridstyle::FitColumnsToText(grid, {0});
    gridstyle::FitGridToContent(grid);
    return grid;
}

}  // namespace

const ST_XML_FILE_TABLES& CRmaView::XmlFileTables() { return XmlFile; }

// The engine gets *this as its sink before any widget exists. Its constructor only stores the
// reference, so no sink call can reach the still-null grid pointers here.
CRmaView::CRmaView(RMA_LIST list, QWidget* parent) : QWidget(parent), engine_(std::move(list), *this) {
    const RMA_LIST& l = engine_.List();
    // The second format takes wider columns, a different object name and the extra Snapshot grid.
    const bool second = l.format == RmaFormat::Second;
    setObjectName(QString::fromUtf8(second ? "CRmaNewView" : "CRmaView"));
    setWindowTitle(QString::fromUtf8(kRmaTitle));
    bma_ = MakeGrid(this, "gridBma", col_rma_name,
                    second ? std::vector{170, 100, 100, 100, 60} : std::vector{120, 90, 90, 90, 60}, l,
                    l.BmaRows());
    // snap_ stays null in the first format, and ShowValues and ClearValues test it before use.
    if (second) snap_ = MakeGrid(this, "gridSnap", col_rma_snap_name, {350, 100, 60}, l, l.SnapRows());
    status_ = new QLineEdit(this);
    status_->setObjectName(QStringLiteral("editStatus"));
    status_->setReadOnly(true);
    status_->setMinimumWidth(70);
    auto* mode = new QGroupBox(QStringLiteral("Mode"), this);
    auto* modeRow = new QHBoxLayout(mode);
    QPushButton* readMode = NamedButton(mode, "Read", "buttonReadMode");
    QPushButton* escape = NamedButton(mode, "Escape from PF", "buttonEscapePF");
    modeRow->addWidget(readMode);
    modeRow->addWidget(status_);
    modeRow->addWidget(escape);
    QGroupBox* access = RowBox(this, "RMA Access");
    QPushButton* read = RowButton(access, "Read", "buttonReadRma");
    QPushButton* erase = RowButton(access, "Erase", "buttonErase");
    export_ = NamedButton(this, "Export read data", "buttonExport");
    export_->setEnabled(false);
    auto* layout = new QGridLayout(this);
    layout->addWidget(bma_, 0, 0, 1, 3, Qt::AlignTop | Qt::AlignLeft);
    // The Snapshot grid spans rows 0 to 2 of column 3, beside both the value grid and the button
    // row.
    if (snap_) layout->addWidget(snap_, 0, 3, 3, 1, Qt::AlignTop | Qt::AlignLeft);
    layout->addWidget(mode, 1, 0);
    layout->addWidget(access, 1, 1);
    layout->addWidget(export_, 1, 2, Qt::AlignBottom);
    // The empty column 4 and row 2 take all extra space, keeping the widgets packed at the top
    // left.
    layout->setColumnStretch(4, 1);
    layout->setRowStretch(2, 1);
    connect(readMode, &QPushButton::clicked, this, &CRmaView::OnClickedButtonReadMode);
    connect(escape, &QPushButton::clicked, this, &CRmaView::OnClickedButtonEscapeFromPF);
    connect(read, &QPushButton::clicked, this, &CRmaView::OnClickedButtonReadRMA);
    connect(erase, &QPushButton::clicked, this, &CRmaView::OnClickedButtonEraseRMA);
    connect(export_, &QPushButton::clicked, this, &CRmaView::OnClickedButtonExportRMA);
}

void CRmaView::ShowStatus(const std::string& text) { status_->setText(Qs(text)); }

void CRmaView::ShowValues(const RMA_VALUES& values) {
    // Stops at the shorter of grid rows and value rows, so neither side is indexed past its end.
    // Each values.bma row needs at least three texts, which go to columns 1..3 because column 0
    // holds the name.
    for (int r = 0; r < bma_->rowCount() && r < int(values.bma.size()); ++r)
        for (int c = 0; c < 3; ++c)
            bma_->item(r, c + 1)->setText(Qs(values.bma[size_t(r)][size_t(c)]));
    if (snap_)
        for (int r = 0; r < snap_->rowCount() && r < int(values.snapshot.size()); ++r)
            snap_->item(r, 1)->setText(Qs(values.snapshot[size_t(r)]));
    // Values are present now, so an export has something to write.
    export_->setEnabled(true);
}

// Empties only the value columns; names and units stay.
void CRmaView::ClearValues() {
    for (int r = 0; r < bma_->rowCount(); ++r)
        for (int c = 1; c <= 3; ++c) bma_->item(r, c)->setText(QString());
    if (snap_)
        for (int r = 0; r < snap_->rowCount(); ++r) snap_->item(r, 1)->setText(QString());
    export_->setEnabled(false);
}

// Plain factories returning the first-format and second-format views as QWidget, with their
// default entry lists.
QWidget* CreateRmaView(QWidget* parent) { return new CRmaView(parent); }
QWidget* CreateRmaNewView(QWidget* parent) { return new CRmaNewView(parent); }

/*
 * Gives a table widget the tool's grid look and sizes it to its columns and rows. StyleGrid sets
 * the header, column widths, row height and editing. The two fit functions sum the sizes already
 * set, so they belong after StyleGrid and after the rows exist.
 */
#include "monitor/qt/ViewStyle.h"

#include <QHeaderView>
#include <QScrollBar>

namespace monitorqt {

// The column count follows the header. Widths apply only to columns present in both lists, so a
// longer or shorter width list is tolerated.
void StyleGrid(QTableWidget* grid, const QStringList& header, const std::vector<int>& widths, int rowHeight) {
    grid->setColumnCount(int(header.size()));
    grid->setHorizontalHeaderLabels(header);
    grid->verticalHeader()->setVisible(false);
    grid->verticalHeader()->setDefaultSectionSize(rowHeight);
    // Lets row heights go down to 8 pixels.
    grid->verticalHeader()->setMinimumSectionSize(8);
    grid->horizontalHeader()->setStyleSheet(
        "QHeaderView::section { background-color: rgb(100,100,100); color: white; font-weight: bold; "
        "border: 1px solid rgb(160,160,160); padding: 1px; }");
    grid->horizontalHeader()->setFixedHeight(20);
    grid->horizontalHeader()->setHighlightSections(false);
    for (int c = 0; c < int(widths.size()) && c < grid->columnCount(); ++c)
        grid->setColumnWidth(c, widths[size_t(c)]);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    // Any key press starts editing a cell, as do a double-click and the edit key.
    grid->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                          QAbstractItemView::AnyKeyPressed);
}

QTableWidgetItem* ReadOnlyItem(const QString& text) {
    auto* item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    return item;
}

void FitGridToContent(QTableWidget* grid) {
    int w = 2 * grid->frameWidth();
    for (int c = 0; c < grid->columnCount(); ++c) w += grid->columnWidth(c);
    // The header height is included. There is no row header to add, because StyleGrid hides it.
    int h = 2 * grid->frameWidth() + grid->horizontalHeader()->height();
    for (int r = 0; r < grid->rowCount(); ++r) h += grid->rowHeight(r);
    // Scroll bars are turned off so they take no room from the exact size.
    grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    grid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    grid->setFixedSize(w, h);
}

void FitGridWidth(QTableWidget* grid) {
    // The width reserves room for the vertical scroll bar.
    int w = 2 * grid->frameWidth() + grid->verticalScrollBar()->sizeHint().width();
    for (int c = 0; c < grid->columnCount(); ++c) w += grid->columnWidth(c);
    grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    grid->setFixedWidth(w);
}

}  // namespace monitorqt

/*
 * Gives every table the same header style, read-only banded cells and sizing. StyleGrid sets up a
 * grid and SetBandedRow fills it. The fitting functions then size columns and the whole grid from
 * the widths set so far. LetGridNarrow comes after a fit, because it reads the maximum width that
 * the fit fixed.
 */
#include "app/widgets/GridStyle.h"

#include <QHeaderView>
#include <QScrollBar>
#include <QStyle>
#include <algorithm>

namespace gridstyle {

void StyleGrid(QTableWidget* grid, const QStringList& header, const std::vector<int>& widths, int rowHeight) {
    grid->setColumnCount(int(header.size()));
    grid->setHorizontalHeaderLabels(header);
    grid->verticalHeader()->setVisible(false);
    grid->verticalHeader()->setDefaultSectionSize(rowHeight);
    grid->verticalHeader()->setMinimumSectionSize(8);
    grid->horizontalHeader()->setStyleSheet(
        "QHeaderView::section { background-color: rgb(100,100,100); color: white; font-weight: bold; "
        "border: 1px solid rgb(160,160,160); padding: 1px; }");
    grid->horizontalHeader()->setFixedHeight(20);
    grid->horizontalHeader()->setHighlightSections(false);
    // Extra widths are ignored, and columns without a width keep the default one.
    for (int c = 0; c < int(widths.size()) && c < grid->columnCount(); ++c)
        grid->setColumnWidth(c, widths[size_t(c)]);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                          QAbstractItemView::AnyKeyPressed);
}

QTableWidgetItem* ReadOnlyItem(const QString& text) {
    auto* item = new QTableWidgetItem(text);
    // Without ItemIsEditable, the edit triggers set in StyleGrid do not open these cells.
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    return item;
}

void SetBandedRow(QTableWidget* grid, int row, const QStringList& texts, int band) {
    // Shades alternate by band number rather than by row, so a caller can give several rows the
    // same shade.
    const QColor background = ColorRefToQColor(band % 2 == 0 ? 0xF0F0F0 : 0xDCDCDC);
    for (int c = 0; c < texts.size(); ++c) {
        QTableWidgetItem* cell = ReadOnlyItem(texts[c]);
        cell->setTextAlignment(c == 0 ? (Qt::AlignLeft | Qt::AlignVCenter) : Qt::AlignCenter);
        cell->setBackground(background);
        // The grid takes ownership of each new item, which replaces any item already in that cell.
        grid->setItem(row, c, cell);
    }
}

void FitColumnsToText(QTableWidget* grid, std::initializer_list<int> cols) {
    QStyle* style = grid->style();
    const int margins = 2 * (style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, grid) + 1) + 2;
    QFont headerFont = grid->horizontalHeader()->font();
    // The header text is measured bold because StyleGrid's style sheet draws it bold.
    headerFont.setBold(true);
    // The cells are measured as the grid's delegate draws them (text, margins, check box, grid line), so
    // a text that fits is never elided.
    const auto* view = static_cast<const QAbstractItemView*>(grid);
    for (int c : cols) {
        // Starting from the current width is what keeps this from ever narrowing a column.
        int width = std::max(grid->columnWidth(c), view->sizeHintForColumn(c));
        if (const QTableWidgetItem* header = grid->horizontalHeaderItem(c))
            width = std::max(width, QFontMetrics(headerFont).horizontalAdvance(header->text()) + margins + 4);
        grid->setColumnWidth(c, width);
    }
}

void FitGridToContent(QTableWidget* grid) {
    int w = 2 * grid->frameWidth();
    for (int c = 0; c < grid->columnCount(); ++c) w += grid->columnWidth(c);
    int h = 2 * grid->frameWidth() + grid->horizontalHeader()->height();
    for (int r = 0; r < grid->rowCount(); ++r) h += grid->rowHeight(r);
    // Both scroll bars are switched off because the fixed size leaves no room for them.
    grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    grid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    grid->setFixedSize(w, h);
}

void FitGridWidth(QTableWidget* grid) {
    // Room is reserved for the vertical scroll bar so that it does not cover the last column.
    int w = 2 * grid->frameWidth() + grid->verticalScrollBar()->sizeHint().width();
    for (int c = 0; c < grid->columnCount(); ++c) w += grid->columnWidth(c);
    grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    grid->setFixedWidth(w);
}

void LetGridNarrow(QTableWidget* grid) {
    // Read before the limits change: after a fit the minimum equals this maximum, and the minimum
    // drops to 0 so the window can shrink.
    const int full = grid->maximumWidth();
    grid->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
    grid->setMinimumWidth(0);
    grid->setMaximumWidth(full);
    grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Equal minimum and maximum heights mark a fixed height, which grows by the horizontal bar's
    // height so the bar does not hide the last row.
    if (grid->minimumHeight() == grid->maximumHeight())
        grid->setFixedHeight(grid->maximumHeight() + grid->horizontalScrollBar()->sizeHint().height());
}

}  // namespace gridstyle

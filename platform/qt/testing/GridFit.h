#pragma once
// Checks for tests that a grid shows its texts whole: every cell text fits its column with the margins a
// cell keeps beside it.
#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QTableWidget>

namespace platform {

// The width a cell text needs in its column.
inline int CellTextWidth(const QTableWidget& grid, const QTableWidgetItem& item) {
    const QFont font = item.data(Qt::FontRole).isValid() ? item.font() : grid.font();
    return QFontMetrics(font).horizontalAdvance(item.text()) + 6;
}

inline void ExpectColumnsFit(const QTableWidget& grid) {
    for (int col = 0; col < grid.columnCount(); ++col) {
        if (grid.isColumnHidden(col)) continue;
        const int width = grid.columnWidth(col);
        for (int r = 0; r < grid.rowCount(); ++r) {
            const QTableWidgetItem* item = grid.item(r, col);
            if (item == nullptr || grid.cellWidget(r, col) != nullptr || grid.isRowHidden(r)) continue;
            EXPECT_LE(CellTextWidth(grid, *item), width)
                << grid.objectName().toStdString() << " row " << r << " \"" << item->text().toStdString()
                << "\" is cut";
        }
    }
}

}  // namespace platform

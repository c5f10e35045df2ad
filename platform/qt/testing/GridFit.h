#pragma once
// Checks for tests that a grid shows its texts whole: every cell fits its column as the grid draws it.
#include <gtest/gtest.h>

#include <QAbstractItemDelegate>
#include <QStyleOptionViewItem>
#include <QTableWidget>

namespace platform {

// The width a cell needs in its column to be drawn whole: what the grid's own item delegate asks for
// (text, margins, check box), plus the grid line.
inline int CellTextWidth(const QTableWidget& grid, const QTableWidgetItem& item) {
    const QModelIndex index = grid.model()->index(item.row(), item.column());
    QStyleOptionViewItem option;
    option.initFrom(&grid);
    option.font = grid.font();
    option.textElideMode = grid.textElideMode();
    const int hint = grid.itemDelegateForIndex(index)->sizeHint(option, index).width();
    return grid.showGrid() ? hint + 1 : hint;
}

inline void ExpectColumnsFit(const QTableWidget& grid) {
    for (int col = 0; col < grid.columnCount(); ++col) {
        if (grid.isColumnHidden(col)) continue;
        const int width = grid.columnWidth(col);
        for (int r = 0; r < grid.rowCount(); ++r) {
            const QTableWidgetItem* item = grid.item(r, col);
            if (item == nullptr || item->text().isEmpty() || grid.cellWidget(r, col) != nullptr ||
                grid.isRowHidden(r))
                continue;
            EXPECT_LE(CellTextWidth(grid, *item), width)
                << grid.objectName().toStdString() << " row " << r << " \"" << item->text().toStdString()
                << "\" is cut";
        }
    }
}

}  // namespace platform

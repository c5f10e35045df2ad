#pragma once
// The grids of the tool as every function draws them: header, cells, bands and fitting to their texts.
#include <QString>
#include <QTableWidget>
#include <initializer_list>
#include <string>
#include <vector>

#include "app/widgets/QtHelpers.h"

namespace gridstyle {

// A grid as the tool draws them: header cells white bold text on dark grey, no row header, read-only
// unless a cell says otherwise, fixed row height.
void StyleGrid(QTableWidget* grid, const QStringList& header, const std::vector<int>& widths, int rowHeight);
// A read-only cell with text.
QTableWidgetItem* ReadOnlyItem(const QString& text = QString());
// Fills a row of a banded grid with read-only cells: the first text left-aligned, the others centred, on
// 0xF0F0F0 for an even band and 0xDCDCDC for an odd one.
void SetBandedRow(QTableWidget* grid, int row, const QStringList& texts, int band);
// Widens the columns cols so that their header and every cell text show whole (never narrows them).
void FitColumnsToText(QTableWidget* grid, std::initializer_list<int> cols);
// Sizes a grid to its content (no scrolling).
void FitGridToContent(QTableWidget* grid);
// Makes a grid exactly as wide as its columns (it scrolls vertically only).
void FitGridWidth(QTableWidget* grid);
// After a fit above: in a window too narrow for the grid, it scrolls sideways inside itself instead of
// widening the window past its edge; a grid of fixed height grows by the scroll bar so no row hides.
void LetGridNarrow(QTableWidget* grid);

}  // namespace gridstyle

#pragma once
// The look the monitor views share: COLORREF colours, the grid header and cell styling of the tool.
#include <QColor>
#include <QString>
#include <QTableWidget>
#include <cstdint>
#include <initializer_list>
#include <string>

namespace monitorqt {

// COLORREF (0x00BBGGRR) to QColor.
inline QColor ToQColor(uint32_t c) {
    return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}
inline QString Q(const std::string& s) { return QString::fromStdString(s); }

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

}  // namespace monitorqt

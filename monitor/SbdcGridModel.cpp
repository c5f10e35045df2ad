/*
 * Keeps text and color per grid cell under Key(grid, row, col); SetCell creates or overwrites an
 * entry, and Text and Color answer an empty text or 0 for a cell never set.
 */
#include "monitor/SbdcEngine.h"

void CSbdcGridModel::SetCell(int grid, int row, int col, const std::string& text, uint32_t color) {
    Cell& c = cells[Key(grid, row, col)];
    c.text = text;
    c.color = color;
}

std::string CSbdcGridModel::Text(int grid, int row, int col) const {
    auto it = cells.find(Key(grid, row, col));
    return it == cells.end() ? std::string() : it->second.text;
}

uint32_t CSbdcGridModel::Color(int grid, int row, int col) const {
    auto it = cells.find(Key(grid, row, col));
    return it == cells.end() ? 0 : it->second.color;
}

uint32_t CSbdcGridModel::BitColor(int row, int col) const {
    auto it = bits.find(Key(SBDC_GRID_BIT, row, col));
    // An absent bit answers 0xFFFFFFFF, so a stored color of 0 stays distinguishable from no
    // entry.
    return it == bits.end() ? 0xFFFFFFFFu : it->second;
}

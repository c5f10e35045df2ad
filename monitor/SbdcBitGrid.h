#pragma once
// The bit grid of the logger: which status registers it shows, with which bit names, how its rows are
// titled, and which colour each bit cell takes in a tick.
#include <cstdint>
#include <string>
#include <vector>

#include "monitor/SbdcTypes.h"

struct ST_XML_FILE_TABLES;

namespace sbdc {

// What the register choice looks at; taken from the definition store by FromStore.
struct BIT_SOURCE {
    const ST_XML_FILE_TABLES* tables = nullptr;
    int unsetDefaultBitDisplay = 0;  // UNSET_DEFAULT_BIT_DISPLAY is not "0"
};

struct BIT_REGISTERS {
    std::vector<ST_SBDC_BIT_INFO> regs;  // at most SBDC_BIT_REG_MAX, in the order they were added
    int useDefinitionBitNames = 0;       // the definition names bits of its status registers itself
};

// CSbdcView::SetDefaultBitInfo with the rest of the register choice of CreateBitGrid.
BIT_REGISTERS SetDefaultBitInfo(const BIT_SOURCE& source);

// Layout of the bit grid: 8 or 16 bits per row.
struct BIT_GRID_LAYOUT {
    int bitsPerRow = 8;
    int columns = 9;                              // "Name" and one per bit
    std::vector<std::string> header;              // "Name", "Bit7".."Bit0" (or Bit15..Bit0)
    std::vector<std::string> titles;              // row titles, one per body row
    std::vector<std::vector<std::string>> names;  // bit names per body row, left to right
    std::vector<int> firstRow;  // per register: its first body row (0-based, header not counted)
    std::vector<int> rowCount;  // per register: its rows
    int Rows() const { return int(titles.size()); }
};
BIT_GRID_LAYOUT LayoutBitGrid(const std::vector<ST_SBDC_BIT_INFO>& regs, bool wideRows);

// Where a bit of a register lies: body row (0-based) and column (1-based, after "Name").
struct BIT_CELL {
    int row;
    int column;
};
BIT_CELL BitCell(const BIT_GRID_LAYOUT& layout, int reg, int bit);

// Colours of the bit cells of one register in a tick, highest bit first. readOk false: the read failed;
// ticked false: the command was not read (every bit reserved colour).
struct BIT_COLORS {
    uint32_t on, off, error, reserved;
};
std::vector<uint32_t> PaintRegister(const ST_SBDC_BIT_INFO& reg, bool ticked, bool readOk, uint32_t value,
                                    const BIT_COLORS& colors);

}  // namespace sbdc

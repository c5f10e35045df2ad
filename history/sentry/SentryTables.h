#pragma once
// The Sentry analytics tables: one description serves all three generations. A table is a grid of cells;
// header cells (row 0, column 0 and second header rows) and label cells show their text, data cells take
// their bytes from the analytics image in order (row by row, column by column) and show them in their
// display format, cells without value take none. Tables lie back to back in the image.
#include <cstdint>
#include <string>
#include <vector>

#include "definitions/XmlFile.h"

namespace sentry {

constexpr int kBlockData = 29;
constexpr int kMaxRows = 25;
constexpr int kMaxColumns = 15;
constexpr int kMaxItems = 336;
constexpr int kMaxBlocks = 255;

// The data items' display codes are the memory definition's (MEM_DISP).
using ::DISP_BINARY;
using ::DISP_DATE;
using ::DISP_DATE_PLUS;
using ::DISP_HEX;
using ::DISP_S_NUMBER;
using ::DISP_STRING;
using ::DISP_STRING_PLUS;
using ::DISP_TEMP;
using ::DISP_U_NUMBER;

enum class CellKind { Header, Label, Data, NoValue };

struct Cell {
    CellKind kind = CellKind::Header;
    std::string text = {};
    int size = 0;              // bytes of a data cell
    int disp = DISP_U_NUMBER;  // the memory definition's display code (MEM_DISP)
};

struct Table {
    std::string title = {};
    std::vector<std::vector<Cell>> cells = {};  // [row][column]
    std::vector<int> widths = {};
    // First generation's text form: the line prefix, whether the row head follows it, and the name its
    // messages give the table.
    std::string prefix = {};
    bool rowHeadInText = true;
    std::string messageName = {};
    int Rows() const { return int(cells.size()); }
    int Columns() const { return cells.empty() ? 0 : int(cells[0].size()); }
    int Size() const;  // bytes of the data cells
    bool HeaderRow(int r) const;
};

// Each table's first byte in the image.
std::vector<int> Offsets(const std::vector<Table>& tables);

// The first generation's nine grids (Table 7 only from version 1.12).
std::vector<Table> FirstGenerationTables(bool v112);
// The second generation's eight tables (Table 6 with 16 rows from version 3.04).
std::vector<Table> SecondGenerationTables(bool v304);
// The tables a memory definition describes. False with problem set when the definition cannot be shown
// (sizes, counts or shapes out of range, or a table's size differing from the sum of its items).
bool ConfigTables(const ST_SENTRY3_INFO& info, std::vector<Table>& tables, std::string& problem);

// A data cell's text from its bytes (little-endian; numeric formats at most 4 bytes).
std::string ValueText(const uint8_t* bytes, const Cell& cell);
// A field of an import stored into its bytes, read as a typed cell of its format is read: a value stored
// shows back as it was written. False with message when the field cannot be read; a refused value is named
// with where it stands and why.
bool ParseValue(const std::string& field, const Cell& cell, uint8_t* bytes, const std::string& where,
                std::string& message);

// Every cell's text of a table with the image (header and label texts, data values).
std::vector<std::vector<std::string>> TableTexts(const Table& table, const std::vector<uint8_t>& image,
                                                 int offset, bool withValues);
// The same texts as a file writes them: a string a spreadsheet would change ("0123", "1E3") with a "'"
// before it (platform::SheetKeptText), which ParseValue takes off again.
std::vector<std::vector<std::string>> FileTexts(const Table& table, const std::vector<uint8_t>& image,
                                                int offset);

}  // namespace sentry

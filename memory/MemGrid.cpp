// Grid models of the two display modes: building, showing values, storing the user's input.
#include "memory/MemGrid.h"

#include <algorithm>
#include <cstdio>

#include "platform/Ui.h"

namespace {

constexpr int kAddrCols = 4;   // Address, Name, value, Unit
constexpr int kGenreCols = 3;  // Name, value, Unit
// Row 0 of each grid holds these titles; data rows start at 1 in both views.
const char* const mem_col_name[kAddrCols] = {"Address", "Name", "value", "Unit"};
const char* const mem_col_name_genre[kGenreCols] = {"Name", "value", "Unit"};

// Only row 0 is touched, so the grid must have at least one row and cols columns; both Create
// functions size it that way.
void Header(MEM_GRID& g, const char* const* titles, int cols) {
    for (int c = 0; c < cols; ++c) {
        MEM_CELL* cell = g.Cell(0, c);
        cell->text = cell->shown = titles[c];
        cell->header = true;
        cell->centred = true;
        cell->back = MEM_CLR_HEADER;
        cell->fore = MEM_CLR_HEADER_TEXT;
    }
}

}  // namespace

void MEM_GRID::Resize(int r, int c) {
    // Negative sizes become 0, and every cell goes back to its defaults, so earlier texts, colours
    // and edit marks are lost.
    rows = r < 0 ? 0 : r;
    cols = c < 0 ? 0 : c;
    cells.assign(size_t(rows) * size_t(cols), MEM_CELL{});
}

MEM_CELL* MEM_GRID::Cell(int r, int c) {
    // An out-of-range cell gives nullptr, so callers can pass rows past a grid's end and skip
    // them.
    if (r < 0 || c < 0 || r >= rows || c >= cols) return nullptr;
    // Cells are stored row by row: in a 4-column grid cell (2, 3) is element 11.
    return &cells[size_t(r) * size_t(cols) + size_t(c)];
}

const MEM_CELL* MEM_GRID::Cell(int r, int c) const {
    if (r < 0 || c < 0 || r >= rows || c >= cols) return nullptr;
    return &cells[size_t(r) * size_t(cols) + size_t(c)];
}

void MEM_GRID::Put(int r, int c, const std::string& text) {
    // A position outside the grid is ignored.
    if (MEM_CELL* cell = Cell(r, c)) {
        cell->text = text;
        cell->shown = text;
    }
}

// The address view has one row per byte: a.left rows on the left, a.right on the right, each plus
// the header.
int CMemGrids::CreateGrid(int area) {
    if (area < 0 || area >= AreaCount()) return 0;
    const MEM_DOC_AREA& a = Area(area);
    grid[GRID_LEFT].Resize(a.left + 1, kAddrCols);
    grid[GRID_RIGHT].Resize(a.right + 1, kAddrCols);
    grid[GRID_LEFT].visible = grid[GRID_RIGHT].visible = true;
    Header(grid[GRID_LEFT], mem_col_name, kAddrCols);
    Header(grid[GRID_RIGHT], mem_col_name, kAddrCols);
    return Fill_Grid_Mem_Form(area);
}

int CMemGrids::CreateGrid_Genre(int area, int tab) {
    if (area < 0 || area >= AreaCount()) return 0;
    const int genre = GenreOfTab(area, tab);
    const int count = int(genreNames[size_t(area)].size());
    // With no genre names any tab whose genre is not negative is accepted.
    if (genre < 0 || (count > 0 && genre >= count)) return 0;
    const int n = int(TabParams(area, tab).size());
    // The left grid takes up to MEM_GENRE_LEFT_ROWS parameters and the right grid the rest; when
    // all fit, the right grid keeps only its header and is hidden.
    grid[GRID_LEFT].Resize(std::min(n, MEM_GENRE_LEFT_ROWS) + 1, kGenreCols);
    grid[GRID_RIGHT].Resize(n > MEM_GENRE_LEFT_ROWS ? n - MEM_GENRE_LEFT_ROWS + 1 : 1, kGenreCols);
    grid[GRID_LEFT].visible = true;
    grid[GRID_RIGHT].visible = n > MEM_GENRE_LEFT_ROWS;
    Header(grid[GRID_LEFT], mem_col_name_genre, kGenreCols);
    Header(grid[GRID_RIGHT], mem_col_name_genre, kGenreCols);
    return Fill_Grid_Mem_Form_Genre(area, tab);
}

// Grid and row of byte b of an area in the address view.
static void AddressRow(const MEM_DOC_AREA& a, int b, int& g, int& row) {
    // Bytes below a.left go to the left grid and the rest start over on the right: with a.left 64,
    // byte 70 lands on the right grid's row 7.
    g = b < a.left ? GRID_LEFT : GRID_RIGHT;
    row = (b < a.left ? b : b - a.left) + 1;
}

int CMemGrids::Fill_Grid_Mem_Form(int area) {
    if (area < 0 || area >= AreaCount()) return 0;
    MEM_DOC_AREA& a = Area(area);
    // Every byte row shows its address; the other cells stay empty and read-only.
    for (int b = 0; b < a.size; ++b) {
        int g, row;
        AddressRow(a, b, g, row);
        // Each byte row shows its own address from a.address, written as 0x followed by eight hex
        // digits.
        grid[g].Put(row, 0, MemFormat("0x%08X", unsigned(a.address[size_t(b)])));
    }
    for (ST_MEM_PARAM_INFO& p : a.params) {
        int g, row;
        AddressRow(a, a.OffsetOf(p), g, row);
        grid[g].Put(row, 1, p.name);
        grid[g].Put(row, 3, MemUnitText(p, false));
        // The stored position is the name cell; its value is the cell to its right, which
        // PutValueCells and SaveInputData use. A parameter covers p.size rows, with its name on
        // the first.
        p.addressPos = {g, row, 1};
        for (int c = 0; c < kAddrCols; ++c)
            if (MEM_CELL* cell = grid[g].Cell(row, c)) cell->centred = c >= 2;
    }
    return DispGridValue(area);
}

int CMemGrids::Fill_Grid_Mem_Form_Genre(int area, int tab) {
    if (area < 0 || area >= AreaCount()) return 0;
    for (ST_MEM_PARAM_INFO& p : Area(area).params)
        p.genrePos = ST_GRID_CELL_POS{};  // only the tab's rows have cells
    const std::vector<int> rows = TabParams(area, tab);
    for (size_t i = 0; i < rows.size(); ++i) {
        ST_MEM_PARAM_INFO& p = Area(area).params[size_t(rows[i])];
        // The i-th parameter of the tab fills the left grid's rows 1 to MEM_GENRE_LEFT_ROWS, then
        // the right grid's from row 1 on.
        const int g = i < size_t(MEM_GENRE_LEFT_ROWS) ? GRID_LEFT : GRID_RIGHT;
        const int row = int(g == GRID_LEFT ? i : i - MEM_GENRE_LEFT_ROWS) + 1;
        grid[g].Put(row, 0, p.name);
        grid[g].Put(row, 2, MemUnitText(p, false));
        if (MEM_CELL* cell = grid[g].Cell(row, 2)) cell->centred = true;
        p.genrePos = {g, row, 0};
    }
    return DispGridValue_Genre(area, tab);
}

// The value cells of one record from the image, with their edit state; the record's value text follows.
void CMemGrids::PutValueCells(int area, const ST_MEM_PARAM_INFO& cp, bool addressView) {
    // The value text buffer is rewritten even through a const reference; snprintf cuts a longer
    // text to fit p.value.
    ST_MEM_PARAM_INFO& p = const_cast<ST_MEM_PARAM_INFO&>(cp);
    const MEM_CONV conv = ConvOf(area, p);
    const uint8_t* bytes = ParamBytes(area, p);
    const bool read = readFlag[size_t(area)] != 0;
    const bool reserved = !conv.index && IsReservedName(p.name);
    std::snprintf(p.value, sizeof p.value, "%s", MemValueText(p, bytes, conv).c_str());
    const ST_GRID_CELL_POS& pos = addressView ? p.addressPos : p.genrePos;
    // A parameter with no cell in the current view still gets its value text updated before the
    // return.
    if (pos.grid < 0) return;
    MEM_GRID& g = grid[pos.grid];
    // An index parameter in the address view shows one editable cell per byte, on the rows under
    // its first.
    if (addressView && conv.index) {
        for (int i = 0; i < p.size; ++i) {
            if (MEM_CELL* cell = g.Cell(pos.row + i, pos.col + 1)) {
                // An area that has not been read shows empty value cells.
                cell->text = cell->shown = read ? MemIndexByteText(bytes[i], radix) : "";
                cell->readOnly = false;
                cell->centred = true;
            }
        }
        return;
    }
    if (MEM_CELL* cell = g.Cell(pos.row, pos.col + 1)) {
        cell->text = cell->shown = read ? MemDisplayText(p, bytes, conv) : "";
        // Reserved parameters, and values displayed as "-", cannot be edited.
        cell->readOnly = reserved || cell->text == "-";
        cell->centred = true;
    }
}

// Parameter rows alternate two backgrounds, each grid (or tab) beginning with the lighter one.
void CMemGrids::BandRows(int area) {
    const bool addressView = dispMode == DISP_MODE_ADDRESS;
    // Each grid counts its own parameters, so each begins with MEM_CLR_BAND_1: three parameters on
    // the left get band 1, band 2, band 1, whatever the right grid holds.
    int band[2] = {0, 0};
    std::vector<int> order;
    if (addressView) {
        for (size_t i = 0; i < Area(area).params.size(); ++i) order.push_back(int(i));
    } else {
        order = TabParams(area, curTab);
    }
    for (int idx : order) {
        const ST_MEM_PARAM_INFO& p = Area(area).params[size_t(idx)];
        const ST_GRID_CELL_POS& pos = addressView ? p.addressPos : p.genrePos;
        if (pos.grid < 0) continue;
        const uint32_t back = band[pos.grid]++ % 2 == 0 ? MEM_CLR_BAND_1 : MEM_CLR_BAND_2;
        // In the address view a parameter's band covers all its byte rows; every column is
        // coloured.
        const int rows = addressView ? p.size : 1;
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < grid[pos.grid].cols; ++c)
                if (MEM_CELL* cell = grid[pos.grid].Cell(pos.row + r, c)) cell->back = back;
    }
}

int CMemGrids::DispGridValue(int area) {
    if (area < 0 || area >= AreaCount()) return 0;
    for (const ST_MEM_PARAM_INFO& p : Area(area).params) PutValueCells(area, p, true);
    BandRows(area);
    return 1;
}

int CMemGrids::DispGridValue_Genre(int area, int tab) {
    if (area < 0 || area >= AreaCount()) return 0;
    for (int idx : TabParams(area, tab)) PutValueCells(area, Area(area).params[size_t(idx)], false);
    BandRows(area);
    return 1;
}

MEM_REFUSED_VALUE CMemGrids::RefusedEntry(int area, const ST_MEM_PARAM_INFO& p, const std::string& name,
                                          const std::string& text, const ENTRY_RESULT& result) const {
    // The record index comes from the pointer's distance to the area's first record, so p must be
    // an element of that area's params.
    return {.param = int(&p - Area(area).params.data()),
            .name = name,
            .text = text,
            .why = result.why,
            .reason = EntryReasonText(result, p.size)};
}

void CMemGrids::RefuseInput(int area, const ST_MEM_PARAM_INFO& p, int g, int row, const std::string& name,
                            const std::string& text, const ENTRY_RESULT& result) {
    // The grid and row are kept so ChangeErrParamsBkClr can colour the refused cell.
    refused.emplace_back(g, row);
    refusedInput.push_back(RefusedEntry(area, p, name, text, result));
}

// Only cells the user edited and left non-empty are parsed; the refused lists are emptied on every
// call, and 1 means nothing was refused.
int CMemGrids::SaveInputData(int area, int /*radixChanged*/) {
    // The cells are parsed in the radix they were shown in: the caller changes the radix afterwards.
    refused.clear();
    refusedInput.clear();
    if (area < 0 || area >= AreaCount()) return 0;
    for (ST_MEM_PARAM_INFO& p : Area(area).params) {
        const ST_GRID_CELL_POS& pos = p.addressPos;
        if (pos.grid < 0) continue;
        MEM_GRID& g = grid[pos.grid];
        const MEM_CONV conv = ConvOf(area, p);
        uint8_t* bytes = ParamBytes(area, p);
        bool changed = false;
        if (conv.index) {
            for (int i = 0; i < p.size; ++i) {
                MEM_CELL* cell = g.Cell(pos.row + i, pos.col + 1);
                if (cell == nullptr || !cell->Edited() || cell->text.empty()) continue;
                uint8_t b = bytes[i];
                // Each index byte is parsed on its own into a copy, which reaches the image only
                // when stored.
                const ENTRY_RESULT r = MemEnterIndexByte(cell->text, radix, b);
                if (r.outcome == ENTRY_OUTCOME::Stored) {
                    bytes[i] = b;
                    changed = true;
                } else {
                    // A refused index byte is named by its parameter and position, as in "Index
                    // byte 1".
                    RefuseInput(area, p, pos.grid, pos.row + i, MemFormat("%s byte %d", p.name, i),
                                cell->text, r);
                }
            }
        } else {
            MEM_CELL* cell = g.Cell(pos.row, pos.col + 1);
            if (cell == nullptr || cell->readOnly || !cell->Edited() || cell->text.empty()) continue;
            // MemEnterCell writes the parsed value straight into the parameter's bytes of the
            // image.
            const ENTRY_RESULT r = MemEnterCell(p, cell->text, conv, bytes);
            if (r.outcome == ENTRY_OUTCOME::Stored)
                changed = true;
            else
                RefuseInput(area, p, pos.grid, pos.row, p.name, cell->text, r);
        }
        // A parameter with nothing stored is not redrawn, so a cell that was refused keeps the
        // text the user typed.
        if (changed) PutValueCells(area, p, true);
    }
    return refused.empty() ? 1 : 0;
}

int CMemGrids::SaveInputData_Genre(int area, int /*radixChanged*/, int tab) {
    refused.clear();
    refusedInput.clear();
    if (area < 0 || area >= AreaCount()) return 0;
    for (int idx : TabParams(area, tab)) {
        ST_MEM_PARAM_INFO& p = Area(area).params[size_t(idx)];
        const ST_GRID_CELL_POS& pos = p.genrePos;
        if (pos.grid < 0) continue;
        MEM_CELL* cell = grid[pos.grid].Cell(pos.row, pos.col + 1);
        if (cell == nullptr || cell->readOnly || !cell->Edited() || cell->text.empty()) continue;
        // The category view stores into the image and redraws each parameter as soon as its cell
        // is accepted.
        const ENTRY_RESULT r = MemEnterCell(p, cell->text, ConvOf(area, p), ParamBytes(area, p));
        if (r.outcome == ENTRY_OUTCOME::Stored)
            PutValueCells(area, p, false);
        else
            RefuseInput(area, p, pos.grid, pos.row, p.name, cell->text, r);
    }
    return refused.empty() ? 1 : 0;
}

void CMemGrids::ChangeErrParamsBkClr() {
    // Cells refused before and accepted now lose their colour; the marks of a compare or import stay.
    BandRows(shownArea);
    RedoMarks();
    // The value column is 2 in the address view and 1 in the category view, as the positions
    // stored by the fill functions give.
    const int valueCol = dispMode == DISP_MODE_ADDRESS ? 2 : 1;
    for (const auto& [g, row] : refused)
        if (MEM_CELL* cell = grid[g].Cell(row, valueCol)) cell->back = MEM_CLR_REFUSED;
}

void CMemGrids::RemoveGridFocus() { focusGrid = focusRow = focusCol = -1; }

bool CMemGrids::StoreShownInput(bool removeFocus) {
    // The edit in progress is ended before the cells are parsed.
    EndEdit();
    const int ok = dispMode == DISP_MODE_ADDRESS ? SaveInputData(shownArea, 0)
                                                 : SaveInputData_Genre(shownArea, 0, curTab);
    if (ok) return true;
    ChangeErrParamsBkClr();
    // On failure the cells are coloured, the focus is dropped if asked, the refused values are
    // listed, and false is returned; the stored values stay stored.
    if (removeFocus) RemoveGridFocus();
    platform::Message(InputErrorText(kInputError));
    return false;
}

int CMemGrids::RebuildGrids() {
    return dispMode == DISP_MODE_ADDRESS ? CreateGrid(shownArea) : CreateGrid_Genre(shownArea, curTab);
}

void CMemGrids::ShowValues() {
    if (dispMode == DISP_MODE_ADDRESS)
        DispGridValue(shownArea);
    else
        DispGridValue_Genre(shownArea, curTab);
}

std::string MemListedValues(const std::vector<MEM_REFUSED_VALUE>& values) {
    constexpr size_t kListed = 40;
    std::string text;
    // At most 40 values are listed; with 45 refused, 40 lines are followed by "... and 5 more".
    for (size_t i = 0; i < values.size() && i < kListed; ++i) {
        const MEM_REFUSED_VALUE& r = values[i];
        // An entry without its own reason text takes the general text for its refusal kind.
        const std::string reason = r.reason.empty() ? MemRefusalText(r.why) : r.reason;
        text += "\n - " + r.name + ": \"" + r.text + "\" (" + reason + ")";
    }
    if (values.size() > kListed) text += MemFormat("\n ... and %zu more", values.size() - kListed);
    return text;
}

// Each listed value starts on a new line after the head text.
std::string CMemGrids::InputErrorText(const char* head) const { return head + MemListedValues(refusedInput); }

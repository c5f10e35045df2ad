#pragma once
// CMemGrids: the cell models of the memory view over the editor's model: the two grids of the shown area
// (address view or a category tab), the controls' states and the focus, and the user's typed input
// stored back into the image.
//
// A cell remembers the text the editor put there (shown); a cell whose text differs was edited by the
// user. Only edited cells are parsed back into the image, so an unedited parameter keeps its bytes
// exactly, whatever its display loses.
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "memory/MemModel.h"

// Controls of the memory view (dialog 328). The area buttons' ids come from the area table.
enum MEM_CTRL_ID {
    IDC_BTN_READ_MCU = 1032,
    IDC_BTN_WRITE_MCU = 1033,
    IDC_BTN_ANOTHER = 1034,
    IDC_BTN_READ_MOT = 1035,
    IDC_BTN_WRITE_MOT = 1036,
    IDC_BTN_GENRE = 1040,
    IDC_BTN_ADDRESS = 1041,
    IDC_COMBO_DISP_BASE = 1042,
    IDC_STATIC_DISP_BASE = 1043,
    IDC_COMBO_SEARCH = 1045,
    IDC_BTN_TOP = 1046,
    IDC_BTN_PREV = 1051,
    IDC_BTN_NEXT = 1052,
    IDC_BTN_CLR = 1053,
    IDC_TAB = 1056,
    IDC_GRID_LEFT = 1057,
    IDC_GRID_RIGHT = 1058,
    IDC_BTN_COMPARE = 1237,
    IDC_CHECK_COMPARE_BASE = 1740,
    IDC_CHECK_EXPORT_EMPTY = 2144,
    IDC_GROUP_FF = 1310,  // 1310..1313 with the buttons 1247, 1248: hidden for the view's whole life
    IDC_BTN_FF = 1247,
    IDC_BTN_FF_PREV = 1248,
    IDC_CHECK_AREA_FIRST = 2364,  // 2364..2366: hidden for the view's whole life
};

struct MEM_CELL {
    std::string text;   // what the cell holds (the user's edit lands here)
    std::string shown;  // what the editor put there
    bool readOnly = true;
    uint32_t back = MEM_CLR_BAND_1;
    uint32_t fore = MEM_CLR_TEXT;
    bool header = false;
    bool centred = false;
    bool Edited() const { return text != shown; }
};

struct MEM_GRID {
    int rows = 0;
    int cols = 0;
    bool visible = true;
    std::vector<MEM_CELL> cells;

    void Resize(int r, int c);
    MEM_CELL* Cell(int r, int c);  // nullptr outside the grid
    const MEM_CELL* Cell(int r, int c) const;
    // Puts text as the editor's text of the cell.
    void Put(int r, int c, const std::string& text);
};

struct MEM_CTRL {
    bool enabled = true;
    bool visible = true;
    int checked = 0;
    int dx = 0;  // horizontal move from the dialog's place, in pixels
    std::string caption;
};

// A value of a parameter file that an import refused, or a typed cell that the entry refused (nothing of
// it was stored).
struct MEM_REFUSED_VALUE {
    int param = -1;    // record of the imported area; -1 for a row of another area
    std::string name;  // the parameter (or the row's name field)
    std::string text;  // the file's value field, or the cell's text
    MemRefusal why = MemRefusal::None;
    std::string reason = {};  // as the box names it; "" for the reason's own text
};

// " - name: "text" (reason)" for each value, as many as a box shows on the screen.
std::string MemListedValues(const std::vector<MEM_REFUSED_VALUE>& values);

class CMemGrids : public CMemModel {
  public:
    using CMemModel::CMemModel;

    int CreateGrid(int area);
    int CreateGrid_Genre(int area, int tab);
    int Fill_Grid_Mem_Form(int area);
    int Fill_Grid_Mem_Form_Genre(int area, int tab);
    int DispGridValue(int area);
    int DispGridValue_Genre(int area, int tab);
    int SaveInputData(int area, int radixChanged);
    int SaveInputData_Genre(int area, int radixChanged, int tab);
    void ChangeErrParamsBkClr();
    void RemoveGridFocus();
    virtual void EndEdit() {}
    // Stores the shown input (address view, or the shown tab); on refusal colours the cells and tells the
    // user. removeFocus: remove the grid focus before the message.
    bool StoreShownInput(bool removeFocus = false);
    // Redraws the shown area's values in the shown display mode.
    void ShowValues();
    // Builds the grids of the shown area (or tab) afresh.
    int RebuildGrids();
    // Cell colours of an active compare and import result and the search highlight, after a redraw.
    virtual void RedoMarks() = 0;

    // The box of refused typed input: head, then each refused cell's value and why.
    std::string InputErrorText(const char* head) const;
    MEM_REFUSED_VALUE RefusedEntry(int area, const ST_MEM_PARAM_INFO& p, const std::string& name,
                                   const std::string& text, const ENTRY_RESULT& result) const;
    // Remembers a refused cell for its colour and its line in that box.
    void RefuseInput(int area, const ST_MEM_PARAM_INFO& p, int grid, int row, const std::string& name,
                     const std::string& text, const ENTRY_RESULT& result);

    MEM_CTRL& Ctrl(int id) { return ctrls[id]; }
    int Checked(int id) const {
        const auto it = ctrls.find(id);
        return it == ctrls.end() ? 0 : it->second.checked;
    }

    int shownArea = DISP_VIEW_FIXED;
    int curTab = 0;
    MEM_GRID grid[2];
    std::map<int, MEM_CTRL> ctrls;
    int focusGrid = -1, focusRow = -1, focusCol = -1;
    std::vector<std::pair<int, int>> refused;     // (grid, row) of the last refused cells
    std::vector<MEM_REFUSED_VALUE> refusedInput;  // their texts and reasons

  protected:
    void PutValueCells(int area, const ST_MEM_PARAM_INFO& p, bool fromImage);
    void BandRows(int area);
};

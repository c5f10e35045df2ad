#pragma once
// The eleven pages of the assistant without widgets: the texts of their entry fields, grid cells, control
// flag boxes and thermistor calculation fields, the lock, and the exchange of value records with the view.
// The Qt pages show a page model and forward the user's clicks and edits.
#include <array>
#include <string>
#include <vector>

#include "assistant/EguiKeys.h"
#include "assistant/EguiLimits.h"

// Thermistor page setting mode.
enum SETTING_PATTERN { SETTING_PATTERN_TABLE = 0, SETTING_PATTERN_LINEAR = 1 };

// The calculation inputs of a thermistor page, in reading order.
enum EGUI_CALC {
    EGUI_CALC_B = 0,
    EGUI_CALC_T0,
    EGUI_CALC_R0,
    EGUI_CALC_TMIN,
    EGUI_CALC_TMAX,
    EGUI_CALC_COUNT
};

constexpr int EGUI_FLAG_BOXES = 5;            // control flag bits 0..4
constexpr uint32_t EGUI_CLR_TMIN = 0x90EE90;  // COLORREF
constexpr uint32_t EGUI_CLR_TMAX = 0xFFFF33;
constexpr uint32_t EGUI_CLR_WHITE = 0xFFFFFF;

struct EGUI_CELL {
    std::string text;
    bool readOnly = false;
    uint32_t back = EGUI_CLR_WHITE;
};

class CEguiPage {
  public:
    CEguiPage(int page, std::string device);

    int Page() const { return page_; }
    const std::string& Device() const { return device_; }
    bool HasGrid() const { return gridCols_ > 0; }
    bool IsThermistor() const { return page_ == EGUI_PAGE_TEMP_CELL || page_ == EGUI_PAGE_TEMP_CELL_2ND; }
    int GridCols() const { return gridCols_; }
    // The Control flag box of bit 4 is hidden for GLX7-K.
    bool FlagBoxShown(int bit) const { return bit != 4 || device_ != "GLX7-K"; }

    void SetEditParams(const ST_EGUI_RECORD& record);
    // false as soon as a field or cell is empty (the record is then incomplete).
    bool GetEditParams(ST_EGUI_RECORD& record) const;
    // One item's entry as the page holds it (its field, grid cell or flag bits), so that a new decode can
    // leave it as the user left it.
    std::string ItemEntry(int item) const;
    void SetItemEntry(int item, const std::string& entry);
    void ReadOnlyCtrl(bool lock);
    bool Locked() const { return lock_; }

    // A click on a field: the input record for the dialog; false when the page is locked (nothing happens).
    bool BeginEntry(int item, ST_EGUI_LIMIT_PARAM& param) const;
    // The dialog's result goes back into the field.
    void EndEntry(int item, const std::string& text) { fields_[size_t(item)] = text; }
    // The dialog's check and the field together (tests and the headless flow): false when refused, with
    // the dialog's box in why (when given) for a refused text.
    bool Enter(int item, const std::string& text, std::string* why = nullptr);

    // Grid cells: row 0 and 1, column 0..GridCols()-1. A typed text is checked against the cell's key
    // (size and sign); false (cell unchanged, why set) when refused or when the cell is read-only.
    bool SetCell(int row, int col, const std::string& text, std::string& why);
    const EGUI_CELL& Cell(int row, int col) const { return cells_[size_t(row)][size_t(col)]; }
    // The keys give each cell and field its storable range.
    void SetKeys(const EGUI_KEY_TABLES* keys) { keys_ = keys; }

    // Control flags.
    bool Flag(int bit) const { return (flags_ >> bit & 1) != 0; }
    void SetFlag(int bit, bool on);
    bool FlagBoxesEnabled() const { return !lock_; }

    const std::string& Field(int item) const { return fields_[size_t(item)]; }

    // Thermistor pages.
    int Mode() const { return mode_; }
    void OnSelChangeSettingPattern(int mode);
    void DisplayLinearSetting(int mode);
    std::string calc[EGUI_CALC_COUNT];
    bool CalcLocked() const { return lock_; }
    // "Calc and Set to Table": false with the box text in message when the calculation was refused.
    bool OnBtnSetCalc(std::string& message);

  private:
    int page_;
    std::string device_;
    bool lock_;
    int mode_ = SETTING_PATTERN_TABLE;
    int gridCols_ = 0;
    uint32_t flags_ = 0;  // as received; bits 5..15 are carried over
    std::array<std::string, EGUI_ITEM_MAX> fields_{};
    std::array<std::array<EGUI_CELL, 8>, 2> cells_{};
    const EGUI_KEY_TABLES* keys_ = nullptr;

    int CellItem(int row, int col) const;
    void CellRange(int row, int col, long long& min, long long& max) const;
};

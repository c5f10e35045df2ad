#pragma once
// The entry fields of the assistant's pages as data (label, title, unit, range, kind, radix, explanation)
// and the check the parameter input dialog makes before it accepts a text.
#include <string>
#include <string_view>
#include <vector>

enum EGUI_KIND { EGUI_KIND_NUMBER = 1, EGUI_KIND_CHARACTER = 2 };
enum EGUI_RADIX { EGUI_RADIX_HEX = 1, EGUI_RADIX_DEC = 2 };

// The parameter input record: the text in (current) and out (accepted), the range and how it is read.
struct ST_EGUI_LIMIT_PARAM {
    std::string text;
    int max = 0;
    int min = 0;
    std::string unit;
    int kind = EGUI_KIND_NUMBER;
    int radix = EGUI_RADIX_DEC;
    std::string title;
    std::string description;
};

// One entry field of a page.
struct EGUI_FIELD {
    int page;
    int item;
    int edit;  // control id
    const char* label;
    const char* title;
    const char* unit;
    int min;
    int max;
    int kind = EGUI_KIND_NUMBER;
    int radix = EGUI_RADIX_DEC;
    const char* description = "";
};

// The fields of a page in table order (the grids and the control flags are not fields).
std::vector<const EGUI_FIELD*> EguiFields(int page);
const EGUI_FIELD* EguiField(int page, int item);

// Series cell range by the configuration's device.
void EguiSeriesRange(std::string_view device, int& min, int& max);

// The input record of a field, with the device's series range and the current text.
ST_EGUI_LIMIT_PARAM EguiLimitParam(const EGUI_FIELD& field, std::string_view device, const std::string& text);

// The dialog's range label: "Input range is 0~65534. (Dec)".
std::string EguiRangeText(const ST_EGUI_LIMIT_PARAM& p);

// Why the dialog refuses text ("" when it accepts it): the value entry's reason.
std::string EguiRefusalReason(const ST_EGUI_LIMIT_PARAM& p, std::string_view text);
// The box of a refused text: head, then the field's title (if any), the text and the reason.
std::string EguiRefusedText(const char* head, const std::string& title, std::string_view text,
                            const std::string& reason);

// A whole number in a radix, read as every value entry reads one (EntryParseNumber: blanks around it, an
// optional "-", hex may start with "0x", at most 32 bits); false for anything else.
bool EguiParseNumber(std::string_view text, int radix, long long& value);

inline constexpr const char* kEguiOutOfRange = "Out of range !!";

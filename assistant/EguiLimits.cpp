/*
 * Holds the assistant's entry fields as a constant table and answers the parameter input dialog's
 * questions: which fields a page has, what the limits record of one field is, how its range label
 * reads and why a text is refused. A page finds its fields through EguiFields or EguiField.
 * EguiLimitParam then turns one field into an ST_EGUI_LIMIT_PARAM, replacing the series range by
 * device. EguiRangeText and EguiRefusalReason read only that record. Number texts go through the
 * value entry's parser and range check, and name texts through EnterValue's string rule, so the
 * dialog refuses what a value entry of the same parameter would refuse.
 */
#include "assistant/EguiLimits.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "memory/MemConvert.h"

namespace {

// These explanations are shared by several fields. kCoc1 serves both the COC1 threshold and its
// time, kDot both DOT limits, kOv both the OV threshold and the OV time, and kCbe and kCbo both
// halves of their pairs. Editing one of these texts changes every field that points at it.
constexpr const char* kCoc1 =
    "When COC1 threshold is exceeded for full COC1 time, the firmware sets a \"Charge Overcurrent\" "
    "condition "
    "and asserts an OCC alarm.";
constexpr const char* kCoc2 =
    "When COC2 threshold is exceeded for full COC2 time, the firmware sets a \"Charge Overcurrent\" "
    "condition "
    "and asserts an OCC alarm.";
constexpr const char* kDoc1 =
    "When DOC1 threshold is exceeded for full DOC1 time, the firmware sets a \"Discharge Overcurrent\" "
    "condition and asserts an ODC alarm.";
constexpr const char* kDoc2 =
    "When DOC2 threshold is exceeded for full DOC2 time, the firmware sets a \"Discharge Overcurrent\" "
    "condition and asserts an ODC alarm.";
constexpr const char* kDoc1Time =
    "When DOC1 threshold is exceeded for the full DOC1 time, the firmware sets a \"Discharge Overcurrent\" "
    "condition and asserts an ODC alarm.";
constexpr const char* kDoc2Time =
    "When DOC2 threshold is exceeded for the full DOC2 time, the firmware sets a \"Discharge Overcurrent\" "
    "condition and asserts an ODC alarm.";
constexpr const char* kDotHys =
    "When DOTL + DOT hys < temp < DOTL - DOT hys, the firmware sets a \"Discharge Over Temp\" condition and "
    "asserts ODT alarm.";
constexpr const char* kDot =
    "When temp < DOTL or temp > DOTH, the firmware sets a \"Discharge Over Temp\" condition and asserts an "
    "ODT alarm.";
constexpr const char* kCotHys =
    "When COTL + COT hys < temp < COTL - COT hys, the firmware sets a \"Discharge Over Temp\" condition and "
    "asserts an OCT alarm.";
constexpr const char* kCotL =
    "When temp < COTL or temp > COTH, the firmware sets a \"Discharge Over Temp\" condition and asserts an "
    "OCT alarm.";
constexpr const char* kCotH =
    "When temp < COTL or temp > COTH, the firmware judges it as a \"Discharge Over Temp\" and BMIC asserts "
    "OCT "
    "alarm.";
// kFcTime and kFcCurrent are separate strings for the FC time and FC current fields, so either can
// change without touching the other.
constexpr const char* kFcTime =
    "If BMIC detects the following conditions, the firmware determines the battery is fully charged and "
    "shifts to to Charger terminate mode.\n\n1. Mode is Charging\n2. Max cell voltage > (CV - 50mV) and "
    "Current < FC current\n3. 1 and 2 continue for full FC time.";
constexpr const char* kFcCurrent =
    "If BMIC detects the following conditions, the firmware determines the battery is fully charged and "
    "shifts to Charger terminate mode.\n\n1. Mode is Charging\n2. Max cell voltage > (CV - 50mV) and "
    "Current < FC current\n3. 1 and 2 continue for full FC time.";
constexpr const char* kOv =
    "When max cell voltage > OVP threshold and it continues for full OV time, then the firmware sets an "
    "\"Over-voltage\" condition.";
constexpr const char* kCbe =
    "When the cell voltage value is within the range of CBE max treshold and CBE min threshold, firmware "
    "enables cell balance function.";
constexpr const char* kCbo =
    "When the max cell voltage - min cell voltage > CBO max threshold, start cell balancing.\nWhen the max "
    "cell voltage - min cell voltage < CBO min threshold, stop cell balancing.";

// Upper bound of every mA, mV and mAh field and of FC time, so their range label reads "Input
// range is 0~65534. (Dec)".
constexpr int kU16 = 65534;
// Upper bound of the 250ms judgement times other than FC time, and of Initial
// RelativeStateOfCharge.
constexpr int kU8 = 254;

// clang-format off
const EGUI_FIELD kFields[] = {
    {.page = 0, .item = 0, .edit = 2001, .label = "Charge Overcurrent 1", .title = "Charge Overcurrent 1 (COC1 threshold)", .unit = "mA", .min = 0, .max = kU16, .description = kCoc1},
    {.page = 0, .item = 1, .edit = 2000, .label = "Charge Overcurrent 2", .title = "Charge Overcurrent 2 (COC2 threshold)", .unit = "mA", .min = 0, .max = kU16, .description = kCoc2},
    {.page = 0, .item = 2, .edit = 2002, .label = "Charge Overcurrent 1 Judgement Time", .title = "Charge Overcurrent 1 Judgement Time (COC1 time)", .unit = "250ms", .min = 0, .max = kU8, .description = kCoc1},
    {.page = 0, .item = 3, .edit = 2003, .label = "Charge Overcurrent 2 Judgement Time", .title = "Charge Overcurrent 2 Judgement Time (COC2 time)", .unit = "250ms", .min = 0, .max = kU8, .description = kCoc2},
    {.page = 1, .item = 0, .edit = 2004, .label = "Discharge Overcurrent 1", .title = "Discharge Overcurrent 1 (DOC1 threshold)", .unit = "mA", .min = 0, .max = kU16, .description = kDoc1},
    {.page = 1, .item = 1, .edit = 2005, .label = "Discharge Overcurrent 2", .title = "Discharge Overcurrent 2 (DOC2 threshold)", .unit = "mA", .min = 0, .max = kU16, .description = kDoc2},
    {.page = 1, .item = 2, .edit = 2006, .label = "Discharge Overcurrent 1 Judgement Time", .title = "Discharge Overcurrent 1 Judgement Time (DOC1 time)", .unit = "250ms", .min = 0, .max = kU8, .description = kDoc1Time},
    {.page = 1, .item = 3, .edit = 2007, .label = "Discharge Overcurrent 2 Judgement Time", .title = "Discharge Overcurrent 2 Judgement Time (DOC2 time)", .unit = "250ms", .min = 0, .max = kU8, .description = kDoc2Time},
    {.page = 3, .item = 0, .edit = 2030, .label = "Discharge Over Temperature Release Hysteresis", .title = "Discharge Over Temperature Release Hysteresis (DOT hys)", .unit = "degC", .min = -128, .max = 127, .description = kDotHys},
    {.page = 3, .item = 1, .edit = 2031, .label = "Discharge Over Temperature (L)", .title = "Discharge Over Temperature (L) (DOTL)", .unit = "degC", .min = -128, .max = 127, .description = kDot},
    {.page = 3, .item = 2, .edit = 2032, .label = "Discharge Over Temperature (H)", .title = "Discharge Over Temperature (H) (DOTH)", .unit = "degC", .min = -128, .max = 127, .description = kDot},
    {.page = 3, .item = 3, .edit = 2028, .label = "Charge Over Temperature Release Hysteresis", .title = "Charge Over Temperature Release Hysteresis (COT hys)", .unit = "degC", .min = -128, .max = 127, .description = kCotHys},
    {.page = 3, .item = 4, .edit = 2026, .label = "Charge Over Temperature (L)", .title = "Charge Over Temperature (L) (COTL)", .unit = "degC", .min = -128, .max = 127, .description = kCotL},
    {.page = 3, .item = 5, .edit = 2027, .label = "Charge Over Temperature (H)", .title = "Charge Over Temperature (H) (COTH)", .unit = "degC", .min = -128, .max = 127, .description = kCotH},
    {.page = 4, .item = 16, .edit = 2049, .label = "2nd Thermistor Over Temperature", .title = "2nd Thermistor Over Temperature (2OTD)", .unit = "degC", .min = -128, .max = 127, .description = "When 2nd temp > 2OTD, the firmware sets a \"2nd Thermistor Over Temp\" and asserts an OCT alarm."},
    {.page = 4, .item = 17, .edit = 2050, .label = "2nd Thermistor Release Temperature", .title = "2nd Thermistor Release Temperature (2OTR)", .unit = "degC", .min = -128, .max = 127, .description = "When 2nd temp < 2OTR, the firmware releases \"2nd Thermistor Over Temp\" and clears the ODT alarm."},
    {.page = 5, .item = 12, .edit = 2076, .label = "Initial RelativeStateOfCharge", .title = "Initial RelativeStateOfCharge", .unit = "%", .min = 0, .max = kU8, .description = "Initial RSOC value when IC boots-up for the first time."},
    {.page = 5, .item = 13, .edit = 2077, .label = "Initial FullChargeCapacity", .title = "Initial FullChargeCapacity", .unit = "mAh", .min = 0, .max = kU16, .description = "Initial FCC value when IC boots-up for the first time."},
    {.page = 6, .item = 0, .edit = 2054, .label = "Charge Detection Current", .title = "Charge Detection Current", .unit = "mA", .min = 0, .max = kU16, .description = "When BMIC detects a Charge detection current or higher, the firmware shifts to the \"Charging\" mode."},
    {.page = 6, .item = 1, .edit = 2055, .label = "Discharge Detection Current", .title = "Discharge Detection Current", .unit = "mA", .min = 0, .max = kU16, .description = "When BMIC detects Discharge detection current or higher, the firmware shifts to the \"Discharging\" mode."},
    {.page = 6, .item = 2, .edit = 2053, .label = "Mask Current", .title = "Mask Current", .unit = "mA", .min = 0, .max = kU16, .description = "When the measured current value is less than Mask current, the firmware reports the current value as \"0A\"."},
    {.page = 7, .item = 0, .edit = 2065, .label = "Charging Voltage\n(per cell)", .title = "Charging Voltage (per cell) (CV)", .unit = "mV", .min = 0, .max = kU16, .description = "Target voltage for CV charging."},
    {.page = 7, .item = 1, .edit = 2064, .label = "Full Charge\nJudgement Voltage", .title = "Full Charge judgement voltage(FC voltage)", .unit = "mV", .min = 0, .max = kU16, .description = "If BMIC detects the following conditions, the firmware determines the battery is fully charge and shifts to Charger terminate mode\n\n1. Mode is Wake up\n2. Max cell votage > FC voltage."},
    {.page = 7, .item = 2, .edit = 2063, .label = "Charging Current", .title = "Charging Current(CC1)", .unit = "mA", .min = 0, .max = kU16, .description = "Target current for CC charging."},
    {.page = 7, .item = 3, .edit = 2059, .label = "Full Charge Judgement Time", .title = "Full Charge Judgement Time(FC time)", .unit = "250ms", .min = 0, .max = kU16, .description = kFcTime},
    {.page = 7, .item = 4, .edit = 2062, .label = "Full Charge Judgement Current", .title = "Full Charge Judgement Current(FC current)", .unit = "mA", .min = 0, .max = kU16, .description = kFcCurrent},
    {.page = 7, .item = 5, .edit = 2060, .label = "Charging Current at Charge Wait", .title = "Charging Current at Charge Wait(CC2)", .unit = "mA", .min = 0, .max = kU16, .description = "Target current for CC charging for Charge wait mode."},
    {.page = 8, .item = 0, .edit = 2064, .label = "Charge Protection Voltage", .title = "Charge Protection Voltage (OV threshold)", .unit = "mV", .min = 0, .max = kU16, .description = kOv},
    {.page = 8, .item = 1, .edit = 2063, .label = "Charge Protection Judgement Time", .title = "Charge Protection Judgement Time (OV time)", .unit = "250ms", .min = 0, .max = kU8, .description = kOv},
    {.page = 8, .item = 2, .edit = 2065, .label = "0% Voltage", .title = "0% Voltage", .unit = "mV", .min = 0, .max = kU16, .description = "When min cell voltage < 0% voltage and it continues for 1sec, then the firmware sets the RSOC to 0%."},
    {.page = 8, .item = 3, .edit = 2066, .label = "Discharge Stop Voltage", .title = "Discharge Stop Voltage", .unit = "mV", .min = 0, .max = kU16, .description = "Discharge stop threshold voltage for mode transition."},
    {.page = 8, .item = 4, .edit = 2067, .label = "Power Down Voltage", .title = "Power Down Voltage", .unit = "mV", .min = 0, .max = kU16, .description = "BMIC power down threshold voltage for mode transition."},
    {.page = 9, .item = 0, .edit = 2074, .label = "Cell Balancing\nEnable Voltage (H)", .title = "Cell Balancing Enable Voltage (H) (CBE max threshold)", .unit = "mV", .min = 0, .max = kU16, .description = kCbe},
    {.page = 9, .item = 1, .edit = 2075, .label = "Cell Balancing\nEnable Voltage (L)", .title = "Cell Balancing Enable Voltage (L) (CBE min threshold)", .unit = "mV", .min = 0, .max = kU16, .description = kCbe},
    {.page = 9, .item = 2, .edit = 2071, .label = "Cell Balancing On Voltage", .title = "Cell Balancing On Voltage (CBO max threshold)", .unit = "mV", .min = 0, .max = kU16, .description = kCbo},
    {.page = 9, .item = 3, .edit = 2072, .label = "Cell Balancing Off Voltage", .title = "Cell Balancing Off Voltage (CBO min threshold)", .unit = "mV", .min = 0, .max = kU16, .description = kCbo},
    {.page = 10, .item = 0, .edit = 2077, .label = "Series Number of Cell", .title = "Series Number of Cell", .unit = "", .min = 2, .max = 4, .description = ""},
    {.page = 10, .item = 1, .edit = 2078, .label = "Manufacturer Name", .title = "Manufacturer Name", .unit = "", .min = 0, .max = 32, .kind = EGUI_KIND_CHARACTER, .description = "Pack Maker name."},
    {.page = 10, .item = 2, .edit = 2079, .label = "Device Name", .title = "Device Name", .unit = "", .min = 0, .max = 32, .kind = EGUI_KIND_CHARACTER, .description = "Model name."},
    {.page = 10, .item = 3, .edit = 2080, .label = "Device Chemistry", .title = "Device Chemistry", .unit = "", .min = 0, .max = 4, .kind = EGUI_KIND_CHARACTER, .description = "Example: Lion, Lipo."},
    {.page = 10, .item = 4, .edit = 2081, .label = "SMBus Slave Address", .title = "SMBus Slave Address", .unit = "", .min = 0x0, .max = 0xFE, .radix = EGUI_RADIX_HEX, .description = "(Basically) battery pack address is 0x16."},
};
// clang-format on

struct SERIES_RANGE {
    // Compared with the configuration's device text by exact string equality, so case and spacing
    // must match.
    const char* device;
    // Replaces the 2..4 that the Series Number of Cell row holds in kFields.
    int min;
    int max;
};
// Devices with their own series range; an unlisted device keeps the table's 2..4. The names must
// stay distinct, because EguiSeriesRange does not stop at a match and the last one wins.
constexpr SERIES_RANGE kSeries[] = {
    {.device = "GLX7-M", .min = 3, .max = 8},
    {.device = "GLX7-N", .min = 3, .max = 10},
    {.device = "GLX7-L", .min = 2, .max = 5},
};

}  // namespace

// Collects pointers into the static kFields table in table order, so the pointers stay valid for
// the whole run and a page gets its fields as the table lists them, not sorted by item or control
// id. Page 2 has no rows and gets an empty list. Page 4 gets only items 16 and 17. No grid cell
// and no control flag is ever returned.
std::vector<const EGUI_FIELD*> EguiFields(int page) {
    std::vector<const EGUI_FIELD*> out;
    for (const EGUI_FIELD& f : kFields)
        if (f.page == page) out.push_back(&f);
    return out;
}

// Returns the first row with this page and item, or nullptr for anything the table lacks, such as
// page 4 items 0 to 15 or page 10 item 5. A nullptr here makes CEguiPage::BeginEntry refuse the
// entry.
const EGUI_FIELD* EguiField(int page, int item) {
    for (const EGUI_FIELD& f : kFields)
        if (f.page == page && f.item == item) return &f;
    return nullptr;
}

// Starts from 2..4, the series field's own table range, so an unlisted device gets the same limits
// the table gives. Example: "GLX7-N" gives 3..10 and "GLX7-L" gives 2..5.
void EguiSeriesRange(std::string_view device, int& min, int& max) {
    min = 2;
    max = 4;
    for (const SERIES_RANGE& s : kSeries)
        if (device == s.device) {
            min = s.min;
            max = s.max;
        }
}

// Copies one field into the dialog's record together with the current text. Only the series field
// (page 10, item 0) takes its range from the device; every other field keeps the table's min and
// max. Kind and radix are copied so that EguiRefusalReason and EguiRangeText know how to read the
// text.
ST_EGUI_LIMIT_PARAM EguiLimitParam(const EGUI_FIELD& f, std::string_view device, const std::string& text) {
    ST_EGUI_LIMIT_PARAM p;
    p.text = text;
    p.min = f.min;
    p.max = f.max;
    if (f.page == 10 && f.item == 0) EguiSeriesRange(device, p.min, p.max);
    p.unit = f.unit;
    p.kind = f.kind;
    p.radix = f.radix;
    p.title = f.title;
    p.description = f.description;
    return p;
}

// Builds the label from the record alone. Example: the SMBus Slave Address record (0x0..0xFE, hex)
// gives "Input range is 0~FE. (Hex)", and the Device Chemistry record (0..4, character) gives
// "Input range is 0~4. (Character)".
std::string EguiRangeText(const ST_EGUI_LIMIT_PARAM& p) {
    const bool hex = p.kind == EGUI_KIND_NUMBER && p.radix == EGUI_RADIX_HEX;
    const char* kind = p.kind == EGUI_KIND_CHARACTER ? "(Character)"
                       : p.kind != EGUI_KIND_NUMBER  ? "(\?\?\?)"
                       : hex                         ? "(Hex)"
                       : p.radix == EGUI_RADIX_DEC   ? "(Dec)"
                                                     : "(---)";
    // Hex bounds are printed as unsigned upper-case digits with no 0x prefix; decimal bounds are
    // printed signed, so a temperature field reads "-128~127".
    const std::string min = hex ? MemFormat("%X", unsigned(p.min)) : MemFormat("%d", p.min);
    const std::string max = hex ? MemFormat("%X", unsigned(p.max)) : MemFormat("%d", p.max);
    return MemFormat("%s %s~%s. %s", "Input range is", min.c_str(), max.c_str(), kind);
}

// The second argument to EntryParseNumber is true for every radix except hex. value is written
// only when the parse is not refused; otherwise it keeps what the caller put there.
bool EguiParseNumber(std::string_view t, int radix, long long& value) {
    ENTRY_NUMBER n;
    if (EntryParseNumber(t, radix != EGUI_RADIX_HEX, n) != EntryRefusal::None) return false;
    value = n.value;
    return true;
}

// An empty text yields "" and passes this check, so a field may be cleared in the dialog.
// CEguiPage::GetEditParams refuses the empty text later, when the record is read. r starts out
// Refused with no reason, and only its why field is filled in below.
std::string EguiRefusalReason(const ST_EGUI_LIMIT_PARAM& p, std::string_view text) {
    if (text.empty()) return "";
    ENTRY_RESULT r{ENTRY_OUTCOME::Refused, EntryRefusal::None, ""};
    if (p.kind == EGUI_KIND_CHARACTER) {
        // A name is a string of the gauge: what a string parameter cannot hold is refused by the same rule,
        // and its length counts characters.
        std::vector<uint8_t> bytes(size_t(std::max(p.max, 0)), 0);
        // A refusal from EnterValue is reported with its own reason, and p.max is passed as the
        // size the reason is stated against.
        ENTRY_RESULT entered = EnterValue({.disp = DISP_STRING, .size = p.max}, text, {}, bytes.data());
        if (entered.outcome == ENTRY_OUTCOME::Refused) return EntryReasonText(entered, p.max);
        // Counts characters up to the first zero byte, capped at the buffer size, so a name that
        // fills all p.max bytes counts as p.max. Every name row in kFields has min 0, so this
        // lower bound refuses nothing unless a row raises its min.
        const size_t characters = strnlen(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        r.why = int(characters) < p.min ? EntryRefusal::OutOfRange : EntryRefusal::None;
        return EntryReasonText(r, p.max);
    }
    ENTRY_NUMBER n;
    // For numbers, a parse refusal wins; otherwise EntryWithin checks the value against min and
    // max. Example: Series Number of Cell on "GLX7-L" has 2..5, so the text "6" is refused.
    r.why = EntryParseNumber(text, p.radix != EGUI_RADIX_HEX, n);
    if (r.why == EntryRefusal::None) r.why = EntryWithin(n.value, p.min, p.max);
    return EntryReasonText(r, 0);
}

// Example: head "Out of range !!", title "Mask Current", text 70000 and reason R give the head, a
// new line, then: - Mask Current: "70000" (R). An empty title, as SetCell passes, drops the
// "title: " part.
std::string EguiRefusedText(const char* head, const std::string& title, std::string_view text,
                            const std::string& reason) {
    return std::string(head) + "\n - " + (title.empty() ? "" : title + ": ") + "\"" + std::string(text) +
           "\" (" + reason + ")";
}

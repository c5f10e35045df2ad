/*
 * Keeps one assistant page's entry texts: the item fields, a two-row grid on thermistor and
 * capacity pages, and the Pack Specification's control flag bits. SetEditParams spreads a record
 * into these texts, and GetEditParams builds a record back from them. Field edits pass through
 * BeginEntry and Enter, which check the text against the page's EGUI_FIELD limits. Cell edits pass
 * through SetCell, which checks against the cell key's range. The lock and the setting pattern
 * mode decide which of these edits are allowed.
 */
#include "assistant/EguiPages.h"

#include <cstdlib>
#include <cstring>

#include "assistant/EguiThermistor.h"
#include "memory/MemConvert.h"

// Every page but EGUI_PAGE_TEMP_CELL starts locked, so BeginEntry and SetFlag refuse until
// ReadOnlyCtrl(false). Thermistor pages get an 8-column grid and the capacity page a 6-column one.
CEguiPage::CEguiPage(int page, std::string device)
    : page_(page), device_(std::move(device)), lock_(page != EGUI_PAGE_TEMP_CELL) {
    if (IsThermistor()) gridCols_ = 8;
    if (page == EGUI_PAGE_CAP) gridCols_ = 6;
}

// Grid cells map to items in row-major order; with 8 columns, row 1 column 3 is item 11.
int CEguiPage::CellItem(int row, int col) const { return row * gridCols_ + col; }

// Falls back to 0..65535 when no key tables are attached or the cell's item has no key. Otherwise
// it uses the key's range with signedByte false.
void CEguiPage::CellRange(int row, int col, long long& min, long long& max) const {
    min = 0;
    max = 65535;
    const ST_EGUI_KEY* key = keys_ != nullptr ? keys_->Find(page_, CellItem(row, col)) : nullptr;
    if (key == nullptr) return;
    int64_t lo, hi;
    EguiKeyRange(*key, false, lo, hi);
    min = lo;
    max = hi;
}

void CEguiPage::SetEditParams(const ST_EGUI_RECORD& r) {
    // flags_ is cleared first so that every page other than Pack Specification ends with no bits.
    flags_ = 0;
    for (int item = 0; item < EguiItemCount(page_); ++item) {
        std::string& f = fields_[size_t(item)];
        // Names come from names[item - 1]. The slave address shows as upper-case hex with no 0x,
        // so 0x16 gives "16". Signed-byte items show their low byte, so 0xF6 gives "-10". The
        // control flag goes to flags_ and its text is left as it was.
        if (EguiIsNameItem(page_, item))
            f = EguiNameText(r.names[item - EGUI_ITEM_MAKER_NAME]);
        else if (page_ == EGUI_PAGE_PACK_SPEC && item == EGUI_ITEM_SLAVE_ADDRESS)
            f = MemFormat("%X", unsigned(r.items[item]));
        else if (page_ == EGUI_PAGE_PACK_SPEC && item == EGUI_ITEM_CONTROL_FLAG)
            flags_ = uint32_t(r.items[item]);
        else if (EguiIsSignedByteItem(page_, item))
            f = MemFormat("%d", int(int8_t(r.items[item] & 0xFF)));
        else
            f = MemFormat("%d", r.items[item]);
    }
    // The grid copies its items' texts, because GetEditParams and ItemEntry read grid items from
    // the cells, not from fields_.
    for (int row = 0; row < 2 && HasGrid(); ++row)
        for (int col = 0; col < gridCols_; ++col)
            cells_[size_t(row)][size_t(col)].text = fields_[size_t(CellItem(row, col))];
}

bool CEguiPage::GetEditParams(ST_EGUI_RECORD& r) const {
    // Works on a copy, so r changes only when every item reads.
    ST_EGUI_RECORD out = r;
    for (int item = 0; item < EguiItemCount(page_); ++item) {
        const bool cell = HasGrid() && item < 2 * gridCols_;
        const std::string& text =
            cell ? cells_[size_t(item / gridCols_)][size_t(item % gridCols_)].text : fields_[size_t(item)];
        // The control flag has no text, so it is taken from flags_ before the empty check.
        if (page_ == EGUI_PAGE_PACK_SPEC && item == EGUI_ITEM_CONTROL_FLAG) {
            out.items[item] = int32_t(flags_);
            continue;
        }
        // Any empty text, including a cleared cell, refuses the whole record.
        if (text.empty()) return false;
        if (EguiIsNameItem(page_, item)) {
            if (!EguiNameBytes(text, out.names[item - EGUI_ITEM_MAKER_NAME])) return false;
            continue;
        }
        long long v = 0;
        const int radix =
            page_ == EGUI_PAGE_PACK_SPEC && item == EGUI_ITEM_SLAVE_ADDRESS ? EGUI_RADIX_HEX : EGUI_RADIX_DEC;
        // Only the first 15 characters are parsed. The slave address is read as hex and every
        // other item as decimal, and the value is stored narrowed to int32_t.
        if (!EguiParseNumber(text.substr(0, 15), radix, v)) return false;
        out.items[item] = int32_t(v);
    }
    r = out;
    return true;
}

std::string CEguiPage::ItemEntry(int item) const {
    // The control flag round-trips as decimal text: to_string here and strtoul in SetItemEntry,
    // where a text without leading digits gives 0.
    if (page_ == EGUI_PAGE_PACK_SPEC && item == EGUI_ITEM_CONTROL_FLAG) return std::to_string(flags_);
    if (HasGrid() && item < 2 * gridCols_)
        return cells_[size_t(item / gridCols_)][size_t(item % gridCols_)].text;
    return fields_[size_t(item)];
}

// Writes without a lock or range check, and keeps fields_ and the matching grid cell in step.
void CEguiPage::SetItemEntry(int item, const std::string& entry) {
    if (page_ == EGUI_PAGE_PACK_SPEC && item == EGUI_ITEM_CONTROL_FLAG) {
        flags_ = uint32_t(std::strtoul(entry.c_str(), nullptr, 10));
        return;
    }
    fields_[size_t(item)] = entry;
    if (HasGrid() && item < 2 * gridCols_)
        cells_[size_t(item / gridCols_)][size_t(item % gridCols_)].text = entry;
}

void CEguiPage::ReadOnlyCtrl(bool lock) { lock_ = lock; }

// Refuses on a locked page, and for items with no kFields row such as grid cells and the control
// flag.
bool CEguiPage::BeginEntry(int item, ST_EGUI_LIMIT_PARAM& param) const {
    if (lock_) return false;
    const EGUI_FIELD* f = EguiField(page_, item);
    if (f == nullptr) return false;
    param = EguiLimitParam(*f, device_, fields_[size_t(item)]);
    return true;
}

// why may be null. When it is not, a refused text puts the refusal box headed "Out of range !!"
// into it. EndEntry runs only for an accepted text.
bool CEguiPage::Enter(int item, const std::string& text, std::string* why) {
    ST_EGUI_LIMIT_PARAM p;
    if (!BeginEntry(item, p)) return false;
    if (const std::string reason = EguiRefusalReason(p, text); !reason.empty()) {
        if (why != nullptr) *why = EguiRefusedText(kEguiOutOfRange, p.title, text, reason);
        return false;
    }
    EndEntry(item, text);
    return true;
}

// An empty text skips the range check and clears the cell. The refusal head carries the cell's
// range, for example "(0 to 65535)" when the cell has no key.
bool CEguiPage::SetCell(int row, int col, const std::string& text, std::string& why) {
    if (!HasGrid() || row < 0 || row > 1 || col < 0 || col >= gridCols_) return false;
    EGUI_CELL& cell = cells_[size_t(row)][size_t(col)];
    if (cell.readOnly) {
        why = "The table is calculated in this mode.";
        return false;
    }
    if (!text.empty()) {
        long long min, max;
        CellRange(row, col, min, max);
        ENTRY_NUMBER n;
        ENTRY_RESULT r{ENTRY_OUTCOME::Refused, EntryParseNumber(text, true, n), ""};
        if (r.why == EntryRefusal::None) r.why = EntryWithin(n.value, min, max);
        if (r.why != EntryRefusal::None) {
            const std::string head = MemFormat("%s\n(%lld to %lld)", kEguiOutOfRange, min, max);
            why = EguiRefusedText(head.c_str(), "", text, EntryReasonText(r, 0));
            return false;
        }
    }
    cell.text = text;
    return true;
}

// Example: bit 3 on ORs 8 into flags_, and off clears it. Bits outside 0..EGUI_FLAG_BOXES-1 and
// calls on a locked page are ignored.
void CEguiPage::SetFlag(int bit, bool on) {
    if (lock_ || bit < 0 || bit >= EGUI_FLAG_BOXES) return;
    flags_ = on ? flags_ | (1u << bit) : flags_ & ~(1u << bit);
}

// The grid is redrawn only when the mode really changes, and the redraw happens before mode_ is
// stored.
void CEguiPage::OnSelChangeSettingPattern(int mode) {
    if (mode == mode_) return;
    DisplayLinearSetting(mode);
    mode_ = mode;
}

void CEguiPage::DisplayLinearSetting(int mode) {
    const bool linear = mode == SETTING_PATTERN_LINEAR;
    for (int row = 0; row < 2; ++row)
        for (int col = 0; col < gridCols_; ++col) {
            EGUI_CELL& c = cells_[size_t(row)][size_t(col)];
            c.readOnly = linear;
            c.back = EGUI_CLR_WHITE;
            if (linear && row == 1 && col == 0) c.back = EGUI_CLR_TMIN;
            if (linear && row == 1 && col == gridCols_ - 1) c.back = EGUI_CLR_TMAX;
        }
}

// All 16 calculated values are checked against their cells' ranges before any cell changes, so a
// failing value leaves the grid as it was. Row 0 takes the R values and row 1 the T values.
bool CEguiPage::OnBtnSetCalc(std::string& message) {
    if (!IsThermistor()) return false;
    EGUI_THERMISTOR table;
    if (!EguiCalcThermistor(calc, table, message)) return false;
    // Every value must fit its parameter before the table changes.
    for (int col = 0; col < 8; ++col) {
        const int values[2] = {table.r[col], table.t[col]};
        for (int row = 0; row < 2; ++row) {
            long long min, max;
            CellRange(row, col, min, max);
            if (values[row] < min || values[row] > max) {
                message = MemFormat("The calculated %s[%d] = %d does not fit its parameter (%lld to %lld) !",
                                    row == 0 ? "R" : "T", col, values[row], min, max);
                return false;
            }
        }
    }
    for (int col = 0; col < 8; ++col) {
        cells_[0][size_t(col)].text = MemFormat("%d", table.r[col]);
        cells_[1][size_t(col)].text = MemFormat("%d", table.t[col]);
    }
    // Applies the linear colours, then sets readOnly from the current mode_, so outside linear
    // mode the calculated cells stay editable.
    DisplayLinearSetting(SETTING_PATTERN_LINEAR);
    for (int row = 0; row < 2; ++row)
        for (int col = 0; col < 8; ++col)
            cells_[size_t(row)][size_t(col)].readOnly = mode_ == SETTING_PATTERN_LINEAR;
    return true;
}

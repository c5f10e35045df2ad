/*
 * Builds the Sentry tables as cell grids and converts between their data cells and the analytics
 * image. The first and second generations' tables are fixed layouts made by Make and AddPart from
 * lists of heads and a size rule. ConfigTables checks a memory definition and turns each table it
 * describes into a grid. A table's data cells take consecutive bytes, row by row, and the tables
 * follow one another, so Offsets gives each table's start and TableTexts walks the cells in the
 * same order from that start. ValueText shows a cell's bytes, ParseValue writes an import field
 * back into them, and FileTexts adds the spreadsheet guard to string cells for export.
 */
#include "history/sentry/SentryTables.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>

#include "definitions/ValueEntry.h"
#include "definitions/ValueText.h"
#include "definitions/XmlFile.h"
#include "platform/SheetText.h"
#include "platform/Units.h"

namespace sentry {

namespace {

using Heads = std::vector<std::string>;
// The size of data cell (r, c), both from 1 in their part; 0: no value.
using SizeRule = std::function<int(int r, int c)>;

// Header cells take no bytes from the image: Table::Size and TableTexts count only Data cells.
Cell Header(const std::string& text) { return {.kind = CellKind::Header, .text = text}; }

// A size of 0 makes a cell without value, which shows empty and takes no bytes. A 4-byte cell is
// shown signed and any other size unsigned, so ParseValue's range for the cell follows from this
// choice.
Cell DataCell(int size) {
    if (size == 0) return {.kind = CellKind::NoValue};
    return {.kind = CellKind::Data, .size = size, .disp = size == 4 ? DISP_S_NUMBER : DISP_U_NUMBER};
}

// A header row and one row per row head, the data cells sized by the rule.
void AddPart(Table& t, const Heads& columns, const Heads& rows, const SizeRule& size) {
    // The first column head becomes the corner of the header row and each later head heads one
    // data column, so a part has columns.size() - 1 data columns.
    std::vector<Cell> head;
    for (const std::string& h : columns) head.push_back(Header(h));
    t.cells.push_back(head);
    for (size_t r = 0; r < rows.size(); ++r) {
        std::vector<Cell> row = {Header(rows[r])};
        // Row and column reach the rule counted from 1, so the first row head is row 1 and the
        // first data column is column 1. For example, Table 3's rule c >= r keeps the diagonal and
        // the cells to its right.
        for (size_t c = 1; c < columns.size(); ++c) row.push_back(DataCell(size(int(r) + 1, int(c))));
        t.cells.push_back(row);
    }
}

Heads Numbers(const char* prefix, int first, int last, int step = 1) {
    Heads h;
    // Counts from first to last inclusive, upward when step is positive and downward otherwise.
    // Numbers("Last ", 7, 1, -1) gives "Last 7" through "Last 1".
    for (int n = first; step > 0 ? n <= last : n >= last; n += step) h.push_back(prefix + std::to_string(n));
    return h;
}

Heads Join(Heads a, const Heads& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The first width, then other for each remaining column, columns entries in all. Widths(90, 100,
// 9) is 90 followed by eight 100s.
std::vector<int> Widths(int first, int other, int columns) {
    std::vector<int> w = {first};
    w.resize(size_t(columns), other);
    return w;
}

SizeRule All(int size) {
    return [size](int, int) { return size; };
}

// A table with a single part. The second generation's two-part Tables 3 and 4 call AddPart
// directly instead.
Table Make(const std::string& title, const Heads& columns, const Heads& rows, const SizeRule& size,
           std::vector<int> widths) {
    Table t{.title = title, .widths = std::move(widths)};
    AddPart(t, columns, rows, size);
    return t;
}

}  // namespace

// Header, label and no-value cells add nothing, so the sum is exactly the number of bytes the
// table takes in the image.
int Table::Size() const {
    int size = 0;
    for (const auto& row : cells)
        for (const Cell& c : row)
            if (c.kind == CellKind::Data) size += c.size;
    return size;
}

bool Table::HeaderRow(int r) const {
    // Row 0 is always a header row. A later row is one when its second cell is a header, which is
    // how a second part from AddPart begins. A data row's second cell is Data, NoValue or Label
    // instead.
    return r == 0 || (r < Rows() && Columns() > 1 && cells[size_t(r)][1].kind == CellKind::Header);
}

// Each table starts where the previous one's bytes end: sizes 128 and 120 give offsets 0 and 128.
std::vector<int> Offsets(const std::vector<Table>& tables) {
    std::vector<int> offsets;
    int at = 0;
    for (const Table& t : tables) {
        offsets.push_back(at);
        at += t.Size();
    }
    return offsets;
}

std::vector<Table> SecondGenerationTables(bool v304) {
    const Heads temps = {"",          "5-15degC",  "16-20degC", "21-23degC", "24-26degC",
                         "27-30degC", "31-35degC", "36-45degC", "46-60degC"};
    const Heads rsoc = {"<=5% ", "6-15%", "16-30%", "31-45%", "46-60%", "61-79%", "80-95%", ">95%"};
    const Heads rsocRows = {"<= 5%", "6-15%", "16-30%", "31-45%", "46-60%", "61-79%", "80-95%", ">95%"};
    const Heads firstLast = {"First 1", "First 2", "First 3"};
    std::vector<Table> t;
    // Seven rows of eight cells at 2 bytes each, except the last row "< 0.025C", whose cells take
    // 4 bytes and so show signed: 6*8*2 + 8*4 = 128 bytes.
    t.push_back(Make(
        "Table 1. Discharge current vs. Temperature", temps,
        {"> 0.5C", "0.2-0.5C", "0.125-0.2C", "0.08-0.125C", "0.05-0.08C", "0.025-0.05C", "< 0.025C"},
        [](int r, int) { return r == 7 ? 4 : 2; }, Widths(90, 100, 9)));
    // Row 5, "0 - 0.01C", takes 4 bytes in columns 1 to 7 and 2 bytes in column 8. Every other row
    // takes 2 bytes per cell.
    t.push_back(Make(
        "Table 2. AC present C-rate vs. Temperature", temps,
        {"> 1.0C", "0.7-1.0C", "0.25-0.7C", "0.01-0.25C", "0 - 0.01C", "< 0C"},
        [](int r, int c) { return r == 5 && c <= 7 ? 4 : 2; }, Widths(90, 100, 9)));
    Table t3{.title = "Table 3. Events RSOC", .widths = Widths(90, 100, 9)};
    // Two 8x8 parts in one table. The discharge part keeps the cells on and above the diagonal (c
    // >= r), the charge part those on and below it (c <= r), and the rest become cells without
    // value. Each part therefore has 36 cells, 72 bytes.
    AddPart(t3, Join({"Dsg"}, rsoc), rsocRows, [](int r, int c) { return c >= r ? 2 : 0; });
    AddPart(t3, Join({"Chg"}, rsoc), rsocRows, [](int r, int c) { return c <= r ? 2 : 0; });
    t.push_back(t3);
    Table t4{.title = "Table 4. Time spent in AC-DC modes", .widths = Widths(90, 100, 8)};
    // The AC part's last column has an empty head and size 0, so AC's six intervals and DC's seven
    // both fill eight columns and the grid stays rectangular.
    AddPart(t4, {"AC", "< T1 ", "T1-T2", "T2-T3", "T3-T4", "T4-T5", ">=T5", ""}, {"Duration"},
            [](int, int c) { return c == 7 ? 0 : 2; });
    AddPart(t4, {"DC", "< T1 ", "T1-T2", "T2-T3", "T3-T4", "T4-T5", "T5-T6", ">=T6"}, {"Duration"}, All(2));
    t.push_back(t4);
    // Rows run First 1 to First 3, then Last 7 down to Last 1.
    t.push_back(Make("Table 5. Wear-out Tracking", {"Record", "Hours", "Cycle Count", "FCC[mAh]"},
                     Join(firstLast, Numbers("Last ", 7, 1, -1)), All(2), {90, 100, 100, 100}));
    // Version 3.04 adds a sixteenth 2-byte row, which moves the offsets of Tables 7 and 8 by 2
    // bytes.
    t.push_back(Make("Table 6. Exception Log (estimated)", {"", "Event"}, Numbers("", 1, v304 ? 16 : 15),
                     All(2), {90, 100}));
    t.push_back(Make("Table 7. Bios / Policy change table",
                     {"", "Mirrot Policy Updates", "Hours", "Charge Voltage Update"}, Numbers("", 1, 15),
                     All(2), {90, 160, 130, 160}));
    // Twenty rows, First 1 to 3 and then Last 17 down to Last 1, each with eight 2-byte cells.
    t.push_back(Make("Table 8. Cell and Pack Voltage table",
                     {"", "Event", "Pack Voltage", "V1", "V2", "V3", "V4", "Hours", "Temp[0.1degC]"},
                     Join(firstLast, Numbers("Last ", 17, 1, -1)), All(2), Widths(90, 100, 9)));
    return t;
}

// The first generation's tables also carry their line prefix and message name for the text file.
// Table 4's AC and DC rows are two tables under the one prefix, the second untitled, and Table 6
// is written without its row head.
std::vector<Table> FirstGenerationTables(bool v112) {
    const Heads temps = {"", "< 15degC", "16 - 30degC", "31 - 45degC", ">= 46degC"};
    const Heads rsoc = {"", "<= 5% ", "6 - 30%", "31 - 60%", "61 - 95%", "> 95%"};
    std::vector<Table> t;
    // Takes the table by value and sets the text-file fields before storing it.
    auto add = [&](Table table, const char* prefix, const char* name, bool rowHead = true) {
        table.prefix = prefix;
        table.messageName = name;
        table.rowHeadInText = rowHead;
        t.push_back(table);
    };
    add(Make(
            "Table1. Discharge current VS. Temperature[min]", temps,
            {"> 0.5C", "0.5-0.2C", "0.2-0.125C", "0.125-0.08C", "0.08-0.05C", "< 0.05C"},
            [](int r, int) { return r == 6 ? 4 : 2; }, Widths(100, 90, 5)),
        "Table1:", "Table 1");
    add(Make(
            "Table2. AC present C-rate VS. Temperature[min]", temps,
            {"> 0.7C", "0.7-0.25C", "0.24-0.01C", "<= 0.01C", "< Dsg"},
            [](int r, int) { return r == 4 ? 4 : 2; }, Widths(100, 90, 5)),
        "Table2:", "Table 2");
    add(Make("Table3A. Discharge Event RSOC Matrix[times]", rsoc,
             {"<= 5%", "6-30%", "31-60%", "61-95%", "> 95%"}, All(2), Widths(100, 90, 6)),
        "Table3a:", "Table 3A");
    add(Make("Table3B. Charge Event RSOC Matrix[times]", rsoc,
             {"<= 5%", "6-30%", "31-79%", "80-95%", "> 95%"}, All(2), Widths(100, 90, 6)),
        "Table3b:", "Table 3B");
    add(Make("Table4. Time Spent in AC-DC modes[times]",
             {"", "< T1 ", "T1 - T2", "T2 - T3", "T3 - T4", "T4 - T5", ">= T5"}, {"AC"}, All(2),
             Widths(40, 80, 7)),
        "Table4:", "Table 4 AC");
    // Untitled and sharing the "Table4:" prefix with the AC table before it.
    add(Make("", {"", "< T1 ", "T1 - T2", "T2 - T3", "T3 - T4", "T4 - T5", "T5 - T6", ">= T6"}, {"DC"},
             All(2), Widths(40, 80, 8)),
        "Table4:", "Table 4 DC");
    add(Make("Table5. Wear-out Tracking", {"Record", "Hours", "Cycle Count", "FCC[mAh]"}, Numbers("", 1, 10),
             All(2), Widths(90, 90, 4)),
        "Table5:", "Table 5");
    // A single "Times" row under ten numbered event columns. rowHeadInText is false, so the text
    // form carries no row head for it.
    add(Make("Table6. Exception Log", Join({"Event"}, Numbers("", 1, 10)), {"Times"}, All(2),
             Widths(65, 55, 11)),
        "Table6:", "Table 6", false);
    // Version 1.12 adds Table 7 at the end, so the earlier tables' offsets are the same with or
    // without it.
    if (v112)
        add(Make("Table7. Bios / Policy change table",
                 {"Record", "Index", "Hours", "Cycle Count", "FCC[mAh]"}, Numbers("Last ", 1, 5), All(2),
                 Widths(90, 90, 5)),
            "Table7:", "Table 7");
    return t;
}

namespace {

// Splits at every comma and keeps empty pieces: "a,,b" gives "a", "", "b", a trailing comma gives
// a final empty piece, and a text without commas gives one piece.
std::vector<std::string> SplitCommas(const std::string& text) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (true) {
        const size_t comma = text.find(',', start);
        parts.push_back(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos) return parts;
        start = comma + 1;
    }
}

// The display codes from DISP_HEX to DISP_DATE_PLUS, in the definition's order, count as numeric.
// CheckTable limits those to 4 bytes.
bool Numeric(int disp) { return disp >= DISP_HEX && disp <= DISP_DATE_PLUS; }

// The shape and the sizes of one described table; "" when it can be shown.
std::string CheckTable(const ST_SENTRY3_TABLE& d, int index) {
    // Table numbers in the messages count from 1.
    const std::string which = "Sentry table " + std::to_string(index + 1) + ": ";
    if (d.ColNum < 1 || d.ColNum > kMaxColumns) return which + "the column count must be 1 to 15.";
    if (d.RowNum < 1 || d.RowNum > kMaxRows) return which + "the row count must be 1 to 25.";
    if (d.DataNum < 0 || d.DataNum > kMaxItems) return which + "more than 336 data items.";
    int sum = 0;
    for (int i = 0; i < d.DataNum; ++i) {
        const int size = d.DataSize[i];
        // Only numeric formats are held to 4 bytes. Other items may reach the bytes of all blocks,
        // 255 * 29 = 7395.
        if (size < 0 || (size > 4 && Numeric(d.DispRadix[i])) || size > kMaxBlocks * kBlockData)
            return which + "data item " + std::to_string(i + 1) + " has an unusable size.";
        sum += size;
    }
    // The stated size must equal the sum of the items exactly, so a definition whose size is off
    // is refused rather than shifting the tables after it.
    if (sum != d.Size) return which + "its size differs from the sum of its items.";
    return "";
}

// Row texts come from RowName split at commas. Row 0 and column 0 become headers, a non-empty text
// elsewhere becomes a label, and each empty place takes the next data item. For example, row
// "Temp,,Max," in a 4-column table gives header "Temp", a data cell, label "Max" and another data
// cell.
Table DescribedTable(const ST_SENTRY3_TABLE& d) {
    Table t{.title = d.Title};
    // Needs ColNum of at least 1, as CheckTable ensures. Each column gets 900 / ColNum, capped at
    // 200: 4 columns get 200 each and 9 columns get 100 each.
    t.widths.assign(size_t(d.ColNum), std::min(200, 900 / d.ColNum));
    int item = 0;
    for (int r = 0; r < d.RowNum; ++r) {
        const std::vector<std::string> texts = SplitCommas(d.RowName[r]);
        std::vector<Cell> row;
        for (int c = 0; c < d.ColNum; ++c) {
            const std::string text = size_t(c) < texts.size() ? texts[size_t(c)] : "";
            if (r == 0 || c == 0) {
                row.push_back(Header(text));
            } else if (!text.empty() || item >= d.DataNum) {
                row.push_back({.kind = CellKind::Label, .text = text});
            } else {
                const int size = d.DataSize[item], disp = d.DispRadix[item];
                ++item;
                // An item of size 0 still uses up its place in DataSize and becomes a cell without
                // value.
                row.push_back(size == 0 ? Cell{.kind = CellKind::NoValue}
                                        : Cell{.kind = CellKind::Data, .size = size, .disp = disp});
            }
        }
        t.cells.push_back(row);
    }
    return t;
}

}  // namespace

bool ConfigTables(const ST_SENTRY3_INFO& info, std::vector<Table>& tables, std::string& problem) {
    tables.clear();
    if (info.block_num < 0 || info.block_num > kMaxBlocks) {
        problem = "The Sentry definition names more than 255 blocks.";
        return false;
    }
    // The table count is the smallest of the definition's two counts and SENTRY3_TABLE_MAX, so
    // neither count can index past the Table array.
    const int count = std::min(info.table_num, std::min(info.tableCount, SENTRY3_TABLE_MAX));
    if (count <= 0) {
        problem = "The Sentry definition has no tables.";
        return false;
    }
    int total = 0;
    for (int i = 0; i < count; ++i) {
        problem = CheckTable(info.Table[i], i);
        // The problem reported is that of the first table that fails its check.
        if (!problem.empty()) return false;
        tables.push_back(DescribedTable(info.Table[i]));
        total += tables.back().Size();
    }
    // All described tables together must fit in the definition's blocks of 29 bytes each; for
    // example, 10 blocks hold 290 bytes.
    if (total > info.block_num * kBlockData) {
        problem = "The Sentry tables need more bytes than the definition's blocks hold.";
        tables.clear();
        return false;
    }
    return true;
}

std::string ValueText(const uint8_t* bytes, const Cell& cell) {
    // Temperatures in whole degrees; a "string+" keeps a blank for every 0x00 before more text.
    constexpr VALUE_FORM kSentryForm{.hex = HexText::Prefixed,
                                     .temp = TempText::DegreesWide,
                                     .byteTemp = ByteTempText::Offset128,
                                     .plus = PlusText::Gaps,
                                     .other = OtherText::Fixed};
    // The span's length is the cell size, with a negative size taken as 0.
    return ::ValueText(cell.disp, {bytes, size_t(std::max(cell.size, 0))}, cell.size, kSentryForm);
}

namespace {

void Store(uint8_t* bytes, int size, uint32_t v) {
    // Little-endian: size 2 with v = 0x1234 gives 0x34 then 0x12. Any byte past the fourth is set
    // to 0.
    for (int i = 0; i < size; ++i) bytes[i] = i < 4 ? uint8_t(v >> (8 * i)) : 0;
}

}  // namespace

namespace {

// The values a numeric cell shows back as they were written, by ValueText's formats.
void ShownRange(const Cell& cell, int64_t& min, int64_t& max) {
    // Cells over 4 bytes take the range of 4 bytes.
    const int size = std::min(cell.size, 4);
    min = 0;
    max = EntryMaxOf(size);
    // Signed cells of 1, 2 or 4 bytes take the two's-complement range, so 2 bytes give -32768 to
    // 32767. All other cells keep 0 to EntryMaxOf(size).
    if (cell.disp == DISP_S_NUMBER && size != 3) {  // three bytes show as a positive 32-bit number
        max = size == 1 ? INT8_MAX : size == 2 ? INT16_MAX : INT32_MAX;
        min = -max - 1;
    }
}

std::string Refused(const std::string& where, const std::string& field, EntryRefusal why) {
    // Builds the message: the fixed line, then the place, the field in quotes and the reason in
    // brackets.
    return "Import data is wrong !\n" + where + ": \"" + field + "\" (" + EntryRefusalText(why) + ")";
}

// A number read as a typed cell reads it; the refusal names the text and why.
bool NumberOf(const std::string& field, bool dec, int64_t min, int64_t max, int64_t& value,
              const std::string& where, std::string& message) {
    ENTRY_NUMBER n;
    EntryRefusal why = EntryParseNumber(field, dec, n);
    // The range is checked only after the text parses, so the message carries the first refusal.
    // On failure, value is left untouched.
    if (why == EntryRefusal::None) why = EntryWithin(n.value, min, max);
    if (why != EntryRefusal::None) {
        message = Refused(where, field, why);
        return false;
    }
    value = n.value;
    return true;
}

}  // namespace

bool ParseValue(const std::string& field, const Cell& cell, uint8_t* bytes, const std::string& where,
                std::string& message) {
    int64_t min, max, v;
    switch (cell.disp) {
        case DISP_HEX:
        case DISP_U_NUMBER:
        case DISP_S_NUMBER:
            ShownRange(cell, min, max);
            // Hex cells read the field as hex and the number formats read it as decimal. A
            // negative value is stored as its two's-complement bytes: -1 in a 2-byte signed cell
            // stores 0xFF 0xFF.
            if (!NumberOf(field, cell.disp != DISP_HEX, min, max, v, where, message)) return false;
            Store(bytes, cell.size, uint32_t(v));
            return true;
        case DISP_TEMP:
            if (cell.size == 1) {
                if (!NumberOf(field, true, INT8_MIN, INT8_MAX, v, where, message)) return false;
                // One-byte temperatures are kept offset by 128: -40 stores 88 and 127 stores 255.
                Store(bytes, 1, uint32_t(v + 128));
                return true;
            }
            // Kept in 0.1 K; the cell shows whole degrees of a 16-bit value.
            if (!NumberOf(
                    field, true, -units::kZeroCelsiusWholeKelvin,
                    std::min<int64_t>(INT16_MAX, EntryMaxOf(cell.size) / 10 - units::kZeroCelsiusWholeKelvin),
                    v, where, message))
                return false;
            // For example, 25 stores 250 + kZeroCelsiusDeciKelvin. The upper bound comes from
            // EntryMaxOf(cell.size) / 10 less the whole-degree offset, and never exceeds
            // INT16_MAX.
            Store(bytes, cell.size, uint32_t(v * 10 + units::kZeroCelsiusDeciKelvin));
            return true;
        case DISP_DATE:
        case DISP_DATE_PLUS: {
            // A date field needs at least two '/' before it is parsed at all. Without them the
            // field is a format error, not a refused value.
            if (field.find('/') == std::string::npos ||
                field.find('/', field.find('/') + 1) == std::string::npos) {
                message = "File format error !";
                return false;
            }
            uint32_t date;
            // Shown, not written to a gauge: a recorded date no calendar has is kept as it shows.
            if (const EntryRefusal why = EntryParseDateAsKept(field, cell.disp, std::min(cell.size, 2), date);
                why != EntryRefusal::None) {
                message = Refused(where, field, why);
                return false;
            }
            // The date is read with a size of at most 2, but Store writes it across the whole
            // cell.
            Store(bytes, cell.size, date);
            return true;
        }
        case DISP_STRING:
        case DISP_STRING_PLUS: {
            // One byte per character, its code; a record may hold any byte, so control characters too.
            std::string codes;
            // The raw field is checked first. Then SheetTextOf takes off the guard that FileTexts
            // adds, and only then are bytes drawn from the text.
            ENTRY_RESULT r = EntryFileCharacters(field);
            if (r.outcome != ENTRY_OUTCOME::Refused)
                r = EntryTextBytes(platform::SheetTextOf(field), true, codes);
            if (r.outcome == ENTRY_OUTCOME::Refused) {
                message = "Import data is wrong !\n" + where + ": \"" + field + "\" (" +
                          EntryReasonText(r, cell.size) + ")";
                return false;
            }
            // Short texts are padded with 0 bytes, and characters past cell.size are not stored.
            // In a string+ cell each blank goes back to 0x00, undoing the blank that ValueText
            // shows for it.
            for (int i = 0; i < cell.size; ++i) {
                const char c = size_t(i) < codes.size() ? codes[size_t(i)] : '\0';
                bytes[i] = cell.disp == DISP_STRING_PLUS && c == ' ' ? 0 : uint8_t(c);
            }
            return true;
        }
        case DISP_BINARY:
            for (int i = 0; i < cell.size; ++i) {
                // Each byte needs two hex digits, in order. A field shorter than 2 * size is a
                // format error, and characters past that length are ignored: size 2 with "0A1B"
                // stores 0x0A, 0x1B.
                const std::string pair = field.substr(std::min(field.size(), size_t(2 * i)), 2);
                if (pair.size() != 2 || EntryHexDigit(pair[0]) < 0 || EntryHexDigit(pair[1]) < 0) {
                    message = "File format error !";
                    return false;
                }
                bytes[i] = uint8_t(EntryHexDigit(pair[0]) * 16 + EntryHexDigit(pair[1]));
            }
            return true;
        default:
            return true;  // keeps its place, stores nothing
    }
}

// at advances by every data cell's size, whether or not the cell was shown. A cell past the end of
// the image therefore shows empty without moving the cells after it. With withValues false, the
// result is the layout texts with every data cell empty.
std::vector<std::vector<std::string>> TableTexts(const Table& table, const std::vector<uint8_t>& image,
                                                 int offset, bool withValues) {
    std::vector<std::vector<std::string>> texts;
    int at = offset;
    for (const auto& row : table.cells) {
        std::vector<std::string> line;
        for (const Cell& c : row) {
            if (c.kind != CellKind::Data) {
                line.push_back(c.kind == CellKind::NoValue ? "" : c.text);
                continue;
            }
            const bool inside = at >= 0 && size_t(at) + size_t(c.size) <= image.size();
            line.push_back(withValues && inside ? ValueText(image.data() + at, c) : "");
            at += c.size;
        }
        texts.push_back(line);
    }
    return texts;
}

std::vector<std::vector<std::string>> FileTexts(const Table& table, const std::vector<uint8_t>& image,
                                                int offset) {
    std::vector<std::vector<std::string>> texts = TableTexts(table, image, offset, true);
    // Works on the finished texts cell by cell and changes only string and string+ data cells.
    for (size_t r = 0; r < table.cells.size() && r < texts.size(); ++r)
        for (size_t c = 0; c < table.cells[r].size() && c < texts[r].size(); ++c) {
            const Cell& cell = table.cells[r][c];
            if (cell.kind == CellKind::Data && (cell.disp == DISP_STRING || cell.disp == DISP_STRING_PLUS))
                texts[r][c] = platform::SheetKeptText(texts[r][c]);
        }
    return texts;
}

}  // namespace sentry

#include "history/lifetime/LifetimeEx.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "definitions/ValueEntry.h"
#include "definitions/ValueText.h"
#include "definitions/XmlFile.h"
#include "platform/Csv.h"
#include "platform/Units.h"

LFEX_LIST BuildLfexList(const ST_XML_FILE_TABLES& t) {
    LFEX_LIST list;
    int offset = 0, previous = -1;
    for (int i = 0; i < kLfexItemMax && i < t.LfexNum && t.LfexTbl[i].LFEX_Name[0] != '\0'; ++i) {
        const ST_LFEX_TBL& e = t.LfexTbl[i];
        ST_LFEX_ITEM item{.name = e.LFEX_Name,
                          .block = std::atoi(e.LFEX_Block),
                          .size = std::atoi(e.LFEX_Size),
                          .radix = e.LFEX_Radix,
                          .unit = e.LFEX_Unit,
                          .offset = 0};
        if (item.name == "Reserved") item.unit = "-";
        if (item.block != previous) offset = 0;
        previous = item.block;
        item.offset = offset;
        offset += item.size;
        if (item.block < 1 || item.block > kLfexBlockMax || item.size <= 0 ||
            item.offset + item.size > kLfexBlockSize)
            continue;
        list.items.push_back(item);
    }
    for (int i = 0; i < int(list.items.size()); ++i) {
        const int number = list.items[size_t(i)].block;
        LFEX_BLOCK* block = nullptr;
        for (LFEX_BLOCK& b : list.blocks)
            if (b.number == number) block = &b;
        if (block == nullptr) block = &list.blocks.emplace_back(LFEX_BLOCK{.number = number, .items = {}});
        block->items.push_back(i);
    }
    for (LFEX_BLOCK& b : list.blocks) {
        const int n = int(b.items.size());
        b.leftRows = n < 12 ? n : (n + 1) / 2;
        b.rightRows = n - b.leftRows;
    }
    list.lastBlock = list.items.empty() ? 0 : list.items.back().block;
    return list;
}

uint32_t LFEX_IMAGE::ValueOf(const ST_LFEX_ITEM& item) const {
    const size_t at = size_t((item.block - 1) * kLfexBlockSize + item.offset);
    uint32_t value = 0;
    for (int k = std::min(item.size, 4) - 1; k >= 0; --k) value = value << 8 | bytes[at + size_t(k)];
    return value;
}

void LFEX_IMAGE::Store(const ST_LFEX_ITEM& item, uint32_t value) {
    const size_t at = size_t((item.block - 1) * kLfexBlockSize + item.offset);
    for (int k = 0; k < item.size; ++k) bytes[at + size_t(k)] = k < 4 ? uint8_t(value >> (8 * k)) : 0;
}

std::string LfexValueText(const ST_LFEX_ITEM& item, uint32_t v) {
    // Temperatures in whole degrees of their word taken as signed, or as they stand in 0.1 K.
    const VALUE_FORM form{.types = ValueTypes({DISP_HEX, DISP_U_NUMBER, DISP_S_NUMBER, DISP_TEMP}),
                          .hex = HexText::Prefixed,
                          .temp = item.unit == "0.1K" ? TempText::Raw16 : TempText::DegreesOfSignedWord,
                          .byteTemp = ByteTempText::Signed,
                          .other = OtherText::Fixed,
                          .otherText = item.name == "Reserved" ? "-" : "Unsupported format"};
    return ValueNumberText(item.radix, v, item.size, form);
}

std::vector<int> LfexFlashByteCounts(const LFEX_LIST& list) {
    std::vector<int> counts(size_t(kLfexBlockMax), 0);
    for (const ST_LFEX_ITEM& item : list.items) counts[size_t(item.block - 1)] += item.size;
    // The last block's count leaves out the last item: the firmware's stream ends before it.
    if (!list.items.empty()) counts[size_t(list.lastBlock - 1)] -= list.items.back().size;
    return counts;
}

std::string LfexExportText(const LFEX_LIST& list, const LFEX_IMAGE& image, const std::string& created) {
    std::string text = std::string(kLfexBanner) + "* File created " + created + "* \n";
    int previous = -1;
    for (const ST_LFEX_ITEM& item : list.items) {
        if (item.block != previous) text += "\nBLOCK " + std::to_string(item.block) + "\n";
        previous = item.block;
        text += platform::CsvRecordLine({item.name, LfexValueText(item, image.ValueOf(item)), item.unit});
    }
    return text;
}

namespace {

// The values an item's text shows back as written, by LfexValueText's formats.
void ShownRange(const ST_LFEX_ITEM& item, int64_t& min, int64_t& max) {
    const int size = std::min(item.size, 4);
    min = 0;
    max = EntryMaxOf(size);
    const bool signedText = item.radix == DISP_S_NUMBER || item.radix == DISP_TEMP;
    if (signedText && (size != 3 || item.radix == DISP_TEMP)) {  // three signed bytes show unsigned
        const int bits = item.radix == DISP_TEMP && size > 1 ? 16 : 8 * size;
        min = -(int64_t(1) << (bits - 1));
        max = (int64_t(1) << (bits - 1)) - 1;
    }
}

}  // namespace

bool LfexDegrees(const ST_LFEX_ITEM& item) {
    return item.radix == DISP_TEMP && item.size > 1 && item.unit != "0.1K";
}

EntryRefusal LfexEnterValue(const ST_LFEX_ITEM& item, std::string_view text, uint32_t& value) {
    std::string_view t = text;
    while (!t.empty() && t.front() == ' ') t.remove_prefix(1);
    const bool hex = t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X');
    ENTRY_NUMBER n;
    if (const EntryRefusal why = EntryParseNumber(text, !hex, n); why != EntryRefusal::None) return why;
    // Degrees are kept in 0.1 K from 0 degrees Celsius: the text shows the whole degrees, and so the raw
    // count is degrees * 10 from there.
    const int64_t raw = LfexDegrees(item) ? n.value * 10 + units::kZeroCelsiusDeciKelvin : n.value;
    int64_t min, max;
    ShownRange(item, min, max);
    if (const EntryRefusal why = EntryWithin(raw, min, max); why != EntryRefusal::None) return why;
    value = uint32_t(uint64_t(raw) & 0xFFFFFFFFu);
    return EntryRefusal::None;
}

bool LfexStored(const ST_LFEX_ITEM& item) {
    return item.radix == DISP_HEX || item.radix == DISP_U_NUMBER || item.radix == DISP_S_NUMBER ||
           item.radix == DISP_TEMP;
}

namespace {

constexpr const char* kBlockFormat = "Format Error !\n - BLOCK number";

// A line of the file is empty when it holds no text: a spreadsheet that saved the file writes the empty
// lines between the blocks as a row of empty cells.
bool EmptyLine(const std::vector<std::string>& fields) { return platform::CsvUnpadded(fields).empty(); }

struct IMPORT_PLACE {
    size_t next = 0;  // the next item
    int block = 0, offset = 0;
};

std::string BlockLine(const std::string& first, IMPORT_PLACE& at) {
    const size_t blank = first.find(' ');
    if (blank == std::string::npos) return kBlockFormat;
    ENTRY_NUMBER n;
    if (EntryParseNumber(std::string_view(first).substr(blank + 1), true, n) != EntryRefusal::None)
        return kBlockFormat;
    if (n.value < 1 || n.value > kLfexBlockMax) {
        char text[64];
        std::snprintf(text, sizeof text, "BLOCK number is out of range !\n - BLOCK = %lld",
                      static_cast<long long>(n.value));
        return text;
    }
    at.block = int(n.value);
    at.offset = 0;
    return "";
}

// Why a line's name is not the next item's ("" when it is): the name is text like every text of a file, so
// a file saved in Latin-1 names its items as one in UTF-8 does, while a name that a spreadsheet saved again
// in another character set is no item's.
std::string NameProblem(const LFEX_LIST& list, size_t next, const std::string& field) {
    if (const ENTRY_RESULT why = EntryFileCharacters(field); why.outcome == ENTRY_OUTCOME::Refused)
        return "\"" + field + "\" (" + EntryReasonText(why, 0) + ")";
    const std::string name = EntryFileText(field);
    if (next < list.items.size() && name == list.items[next].name) return "";
    return "\"" + name + "\" (" +
           (next < list.items.size() ? "the next item is \"" + list.items[next].name + "\""
                                     : "no item is left") +
           ")";
}

// One line of an import; "" when it was taken.
std::string ImportLine(const LFEX_LIST& list, const platform::CsvRecord& line, IMPORT_PLACE& at,
                       LFEX_IMAGE& image) {
    const std::vector<std::string>& fields = line.fields;
    if (platform::CsvJoined(fields).find("BLOCK") != std::string::npos) return BlockLine(fields[0], at);
    if (fields.size() < 3) return "Format Error !\n - Comma is nothing";
    if (const std::string why = NameProblem(list, at.next, fields[0]); !why.empty())
        return "File is wrong !\n - Parameter name\nLine " + std::to_string(line.line) + ": " + why;
    ST_LFEX_ITEM item = list.items[at.next++];
    // Values go where the file's BLOCK lines put them, never outside the image's block.
    if (at.block < 1 || at.offset + item.size > kLfexBlockSize) return kBlockFormat;
    item.block = at.block;
    item.offset = at.offset;
    at.offset += item.size;
    if (!LfexStored(item)) return "";  // its text is no value: the item keeps its bytes
    uint32_t value = 0;
    if (const EntryRefusal why = LfexEnterValue(item, fields[1], value); why != EntryRefusal::None)
        return "Format Error !\n - Value\nLine " + std::to_string(line.line) + ", " + item.name + ": \"" +
               fields[1] + "\" (" + EntryRefusalText(why) + ")";
    image.Store(item, value);
    return "";
}

}  // namespace

std::string LfexImportText(const LFEX_LIST& list, const std::string& text, LFEX_IMAGE& image) {
    if (const ENTRY_RESULT why = EntryFileCharacterSet(text); why.outcome == ENTRY_OUTCOME::Refused)
        return "Failed to read data file !\n" + EntryReasonText(why, 0);
    // The item lines are comma-separated: a spreadsheet that saved the file may have quoted every field.
    const std::vector<platform::CsvRecord> lines = platform::CsvRecords(text);
    if (lines.size() < 3) return "Failed to read data file !";
    // Read into a copy: a file refused part-way leaves the image as it was.
    LFEX_IMAGE read = image;
    IMPORT_PLACE at;
    for (size_t k = 3; k < lines.size() && at.next < list.items.size(); ++k) {
        if (EmptyLine(lines[k].fields)) continue;
        const std::string problem = ImportLine(list, lines[k], at, read);
        if (!problem.empty()) return problem;
    }
    image = read;
    image.present = true;
    return "";
}

#include "history/lifetime/LifetimeEx.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "definitions/XmlFile.h"
#include "platform/Csv.h"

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
    char text[32];
    switch (item.radix) {
        case DISP_HEX:
            std::snprintf(text, sizeof text, "0x%X", v);
            break;
        case DISP_U_NUMBER:
            std::snprintf(text, sizeof text, "%d", int(v));
            break;
        case DISP_S_NUMBER:
            std::snprintf(text, sizeof text, "%d",
                          item.size == 1   ? int(int8_t(v))
                          : item.size == 2 ? int(int16_t(v))
                                           : int(v));
            break;
        case DISP_TEMP:
            if (item.size == 1)
                std::snprintf(text, sizeof text, "%d", int(int8_t(v)));
            else if (item.unit == "0.1K")
                std::snprintf(text, sizeof text, "%d", int(int16_t(v)));
            else
                std::snprintf(text, sizeof text, "%d", (int(int16_t(v)) - 2730) / 10);
            break;
        default:
            return item.name == "Reserved" ? "-" : "Unsupported format";
    }
    return text;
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
        text += item.name + "," + LfexValueText(item, image.ValueOf(item)) + "," + item.unit + "\n";
    }
    return text;
}

bool ParseLfexValue(const std::string& text, uint32_t& value) {
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const char* begin = text.c_str() + (hex ? 2 : 0);
    char* end = nullptr;
    errno = 0;
    const long long v = std::strtoll(begin, &end, hex ? 16 : 10);
    if (end == begin || errno != 0) return false;
    value = uint32_t(v);
    return true;
}

namespace {

// One line of an import; "" when it was taken.
std::string ImportLine(const LFEX_LIST& list, const std::string& line, size_t& next, int& block, int& offset,
                       LFEX_IMAGE& image) {
    if (line.find("BLOCK") != std::string::npos) {
        const size_t blank = line.find(' ');
        if (blank == std::string::npos) return "Format Error !\n - BLOCK number";
        block = std::atoi(line.c_str() + blank + 1);
        if (block < 1 || block > kLfexBlockMax) {
            char text[64];
            std::snprintf(text, sizeof text, "BLOCK number is out of range !\n - BLOCK = %d", block);
            return text;
        }
        offset = 0;
        return "";
    }
    const size_t first = line.find(',');
    if (first == std::string::npos || line.find(',', first + 1) == std::string::npos)
        return "Format Error !\n - Comma is nothing";
    if (next >= list.items.size() || line.substr(0, first) != list.items[next].name)
        return "File is wrong !\n - Parameter name";
    ST_LFEX_ITEM item = list.items[next++];
    // Values go where the file's BLOCK lines put them, never outside the image's block.
    if (block < 1 || offset + item.size > kLfexBlockSize) return "Format Error !\n - BLOCK number";
    item.block = block;
    item.offset = offset;
    offset += item.size;
    uint32_t value = 0;
    const size_t second = line.find(',', first + 1);
    if (!ParseLfexValue(line.substr(first + 1, second - first - 1), value)) value = 0;
    image.Store(item, value);
    return "";
}

}  // namespace

std::string LfexImportText(const LFEX_LIST& list, const std::string& text, LFEX_IMAGE& image) {
    // The item lines are comma-separated: a spreadsheet that saved the file may have quoted every field.
    std::vector<std::string> lines = platform::CsvLines(text);
    for (std::string& line : lines) line.resize(std::min<size_t>(line.size(), 1023));
    if (lines.size() < 3) return "Failed to read data file !";
    size_t next = 0;
    int block = 0, offset = 0;
    for (size_t k = 3; k < lines.size() && next < list.items.size(); ++k) {
        if (lines[k].empty()) continue;
        const std::string problem = ImportLine(list, lines[k], next, block, offset, image);
        if (!problem.empty()) return problem;
    }
    image.present = true;
    return "";
}

#pragma once
// Lifetime extension (LFEX) data: items in numbered blocks of 128 bytes, read from the gauge's RAM block by
// block (selection word to 0x00, block read of 0x23) or from its data flash as one stream (0x0200 to 0xE3
// or 0x53), shown per block, exported to and imported from a text file, and logged to a CSV file at an
// interval.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "definitions/ValueEntry.h"

struct ST_XML_FILE_TABLES;

inline constexpr const char* kLfexTitle = "Lifetime extension data";
inline constexpr const char* kLfexBanner = "* Corvane Electronics Corp. Lifetime Extension data File\n";
constexpr int kLfexBlockSize = 128;
constexpr int kLfexBlockMax = 16;
constexpr int kLfexItemMax = 1024;
constexpr uint8_t kLfexSelectCmd = 0x00;
constexpr uint8_t kLfexBlockCmd = 0x23;
constexpr uint16_t kLfexSelectFirst = 0x60;  // block i (0-based) is selected by 0x60 + i
constexpr uint16_t kLfexFlashStart = 0x0200;
constexpr int kLfexIntervalMaxSec = 86400;

struct ST_LFEX_ITEM {
    std::string name;
    int block = 1;  // 1-based
    int size = 0;
    int radix = 0;
    std::string unit;
    int offset = 0;  // in its block
};

struct LFEX_BLOCK {
    int number = 0;
    std::vector<int> items;  // indices into the item list
    int leftRows = 0, rightRows = 0;
};

struct LFEX_LIST {
    std::vector<ST_LFEX_ITEM> items;
    std::vector<LFEX_BLOCK> blocks;
    int lastBlock = 0;  // the last item's block number
};

// From the definition's LFEX table, up to the first empty name. An item outside the 16 blocks of 128 bytes
// is left out: the image has no place for it.
LFEX_LIST BuildLfexList(const ST_XML_FILE_TABLES& t);

// The image of 16 blocks and what it holds.
struct LFEX_IMAGE {
    std::array<uint8_t, kLfexBlockMax * kLfexBlockSize> bytes{};
    bool present = false;  // the data-present flag
    uint32_t ValueOf(const ST_LFEX_ITEM& item) const;
    void Store(const ST_LFEX_ITEM& item, uint32_t value);
};

// The value text of an item (grid, text export and CSV log).
std::string LfexValueText(const ST_LFEX_ITEM& item, uint32_t value);

// Bytes per block of a data-flash read; the last block's count leaves out the last item.
std::vector<int> LfexFlashByteCounts(const LFEX_LIST& list);

// The text export and import.
std::string LfexExportText(const LFEX_LIST& list, const LFEX_IMAGE& image, const std::string& created);
// Reads an exported text into the image (items absent from the file keep their values). "" on success,
// else the message, and the image is left as it was: a value the file does not hold (not a number, or
// one its item cannot show back as written) is refused with its line, item, text and reason.
std::string LfexImportText(const LFEX_LIST& list, const std::string& text, LFEX_IMAGE& image);
// A value of an imported file, read as the value entry reads a number (decimal, or hexadecimal after "0x"
// as the export writes it): the item's bits when its value text shows it back as written (degrees
// converted back to 0.1 K), else the refusal.
EntryRefusal LfexEnterValue(const ST_LFEX_ITEM& item, std::string_view text, uint32_t& value);
// Whether an item's value text is a value an import stores (the radixes LfexValueText shows).
bool LfexStored(const ST_LFEX_ITEM& item);
// A two-byte or longer temperature shown in degrees.
bool LfexDegrees(const ST_LFEX_ITEM& item);

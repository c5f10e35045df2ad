#pragma once
// The assistant's map between the Fixed area and its eleven pages: the key texts of every page value and of
// the four derived values, the matcher that finds them among the Fixed parameters by normalised name, and
// the codec between the Fixed image and the pages' value records.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "definitions/ParamLayout.h"
#include "memory/MemTypes.h"

constexpr int EGUI_PAGE_COUNT = 11;
constexpr int EGUI_PAGE_KEYS = 86;
constexpr int EGUI_DERIVED_KEYS = 4;
constexpr int EGUI_ITEM_MAX = 18;
constexpr int EGUI_NAME_LEN = 64;
constexpr int EGUI_IMAGE_SIZE = 4096;

enum EGUI_PAGE {
    EGUI_PAGE_CHG_CURR_PROT = 0,
    EGUI_PAGE_DISCHG_CURR_PROT = 1,
    EGUI_PAGE_TEMP_CELL = 2,
    EGUI_PAGE_TEMP_PROT = 3,
    EGUI_PAGE_TEMP_CELL_2ND = 4,
    EGUI_PAGE_CAP = 5,
    EGUI_PAGE_OP_CHANGE_CURR = 6,
    EGUI_PAGE_BT_CHG = 7,
    EGUI_PAGE_VOLTAGE = 8,
    EGUI_PAGE_CB = 9,
    EGUI_PAGE_PACK_SPEC = 10,
};

// Items of the pages the codec and the derived values name.
enum EGUI_ITEM {
    EGUI_ITEM_CV = 0,             // page 7
    EGUI_ITEM_FC_VOLTAGE = 1,     // page 7
    EGUI_ITEM_MASK_CURRENT = 2,   // page 6
    EGUI_ITEM_SERIES = 0,         // page 10
    EGUI_ITEM_MAKER_NAME = 1,     // page 10: items 1..3 are the names
    EGUI_ITEM_CHEMISTRY = 3,      // page 10
    EGUI_ITEM_SLAVE_ADDRESS = 4,  // page 10
    EGUI_ITEM_CONTROL_FLAG = 5,   // page 10
};

enum EGUI_DERIVED {
    EGUI_DERIVED_TAPER = 0,             // charging voltage - full charge judgement voltage
    EGUI_DERIVED_SLEEP = 1,             // mask current
    EGUI_DERIVED_CORRECTION_V = 2,      // initial voltage table [1]
    EGUI_DERIVED_CORRECTION_LEVEL = 3,  // initial capacity table [1]
};

// The value record of a page: one number per item; the Pack Specification's items 1..3 are names, held as
// the gauge holds a string (one byte per character, the character's code), up to the first zero byte.
struct ST_EGUI_RECORD {
    int32_t items[EGUI_ITEM_MAX] = {};
    char names[3][EGUI_NAME_LEN] = {};
};
// A name of a record as the page shows it, and back: the string rule of the value entry, so a name shows
// as the memory editor shows the parameter's bytes and goes to the gauge as the same bytes. false when the
// text holds a character above U+00FF or is longer than the record holds (the page's entry refuses both).
std::string EguiNameText(const char* name);
bool EguiNameBytes(std::string_view text, char* name);
using EGUI_RECORDS = std::array<ST_EGUI_RECORD, EGUI_PAGE_COUNT>;

// Items of each page's record.
int EguiItemCount(int page);
bool EguiIsNameItem(int page, int item);
// Items shown as the signed 8-bit number of their low byte.
bool EguiIsSignedByteItem(int page, int item);

// One key: parameter name (page keys only), page, item (or derived number), size, display type, offset.
struct ST_EGUI_KEY {
    std::string name;
    int page = -1;
    int item = 0;
    int size = 0;
    int disp = 0;
    int offset = 0;
};

// A key text with the place its value takes.
struct EGUI_KEY_TEXT {
    std::string key;
    int page = -1;  // -1: a derived key
    int item = 0;
};
// The page keys in table order, then the derived keys.
const std::vector<EGUI_KEY_TEXT>& EguiKeyTexts();

struct EGUI_KEY_TABLES {
    std::vector<ST_EGUI_KEY> page;     // in the order the parameters were found
    std::vector<ST_EGUI_KEY> derived;  // the same
    int pageMatches = 0;               // parameters that matched a page key (all counted)
    int derivedMatches = 0;
    int fixedSize = 0;
    std::string problem;  // why the tables are unusable ("" when complete)
    bool Complete() const { return problem.empty(); }
    // The key of a page item, or of a derived value; nullptr when absent.
    const ST_EGUI_KEY* Find(int page, int item) const;
    const ST_EGUI_KEY* Derived(int number) const;
};

inline constexpr const char* kEguiConfigError =
    "[Error message]The configuration file was not found, please re-deploy your software package and try "
    "it again.";

// Matches the Fixed parameters against the keys by their normalised names. Every page key and every
// derived key must be found exactly once, whole and inside a Fixed area of at most 4096 bytes.
EGUI_KEY_TABLES EguiMatchKeys(const PARAM_LAYOUT& params, int fixedSize);

// Image -> records: numbers of display types 0..2 little-endian; the three names as characters.
EGUI_RECORDS EguiDecode(const std::vector<uint8_t>& image, const EGUI_KEY_TABLES& keys);
// Records -> image; the three names as characters, whatever their parameters' display type. Works on a
// copy: false (image untouched, why set) when a value does not fit its key's
// size or sign, a name is longer than its parameter, or a derived value cannot be stored.
bool EguiEncode(const EGUI_RECORDS& records, const EGUI_KEY_TABLES& keys, std::vector<uint8_t>& image,
                std::string& why);
// Whether EguiEncode writes the key's bytes (the names, and numbers of display types 0..2).
bool EguiEncodes(const ST_EGUI_KEY& key);
// The value of a derived key from the records.
int64_t EguiDerivedValue(int number, const EGUI_RECORDS& records);
// Lowest and highest value a key stores; signedByte: the item is shown as a signed byte, so negative values
// of an unsigned key are stored in two's complement.
void EguiKeyRange(const ST_EGUI_KEY& key, bool signedByte, int64_t& min, int64_t& max);

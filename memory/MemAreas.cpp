/*
 * Builds the static area tables and editor variants the memory editors run on. Each table function
 * returns a function-local static vector built on its first call. Each MemVariant function points
 * its MEM_VARIANT at one of these tables, so the returned references and pointers stay valid for
 * the whole program. The Q7V table reuses the three-area table's Flexible entry through
 * FlexibleBoot, which copies it and changes only its button, caption and normal-firmware commands.
 * Any field an entry leaves out takes the default declared with MEM_AREA_DESC or MEM_VARIANT.
 */
#include "memory/MemAreas.h"

// The entries are positional aggregates in field order, so a new field in MEM_AREA_DESC must be
// placed to match. All three areas here set normal-firmware commands and start values; Own uses
// the same command for both modes. Only Own sets altName.
const std::vector<MEM_AREA_DESC>& MemAreaTable3() {
    // clang-format off
    static const std::vector<MEM_AREA_DESC> table{
        // button, caption, name, title, end message, store area, capacity, flash, fill, last 0xFF,
        // source, rename "[Reserved]", default, SUM, Flexible, calibration, filters, extension,
        // normal-firmware commands and start values (FLASH_NORMAL 1, 2), second Class word
        {1028, "Fixed data", "Fixed", "Fixed data",
         "End address of Fixed data is too large!\n<End address = 0x%08X>\n", AREA_FIXED, 4096,
         MEM_FLASH_CODE, 0x00, true, MEM_SOURCE_SEQUENTIAL, true, true, MEM_SUM_FIXED, false, false,
         "Fixed data(*.fix)|*.fix|", "fix", {0xE0, 0x53}, {0, 0x1000}},
        {1030, "Flexible data", "Flexible", "Flexible data",
         "End address of Flexible data is too large!\n<End address = 0x%08X>\n", AREA_FLEXIBLE, 2048,
         MEM_FLASH_DATA, 0xFF, true, MEM_SOURCE_SEQUENTIAL, true, true, MEM_SUM_NONE, true, false,
         "Flexible data(*.flex)|*.flex|Flexible data(*.csv)|*.csv|", "flex", {0xE1, 0x53}, {0, 0}},
        {1029, "Calib data", "Calibration", "Calibration data",
         "End address of Owm data is too large!\n<End address = 0x%08X>\n", AREA_OWN, 1024,
         MEM_FLASH_DATA, 0xFF, true, MEM_SOURCE_SEQUENTIAL, true, true, MEM_SUM_NONE, false, true,
         "Calibration data(*.own)|*.own|", "own", {0xE2, 0xE2}, {0, 0}, "Own"},
    };
    // clang-format on
    return table;
}

namespace {

// The areas the variants share with the memory view, as each variant names and reads them.
MEM_AREA_DESC FlexibleBoot(int button, const char* caption) {
    // Index 1 must stay the Flexible entry of MemAreaTable3; reordering that table would give the
    // Q7V editor another area. The copy keeps every other field, including capacity 2048, fill
    // 0xFF, the Flexible bookkeeping flag and the area's file filters.
    MEM_AREA_DESC d = MemAreaTable3()[1];
    d.buttonId = button;
    d.caption = caption;
    d.normalCmd[0] = d.normalCmd[1] = -1;  // the variants read through the boot firmware only
    return d;
}

// Shared so that the Q7V and Ext tables show the same end-address messages as the three-area
// table. Each has one %08X conversion, which takes the end address.
constexpr const char* kFixedEnd = "End address of Fixed data is too large!\n<End address = 0x%08X>\n";
constexpr const char* kOwnEnd = "End address of Owm data is too large!\n<End address = 0x%08X>\n";

}  // namespace

// The Fixed and Own entries here leave normalCmd at its {-1, -1} default, so, like the Flexible
// copy, no area of this table has normal-firmware reads. The Q7V area takes its parameters from
// the store's first-parameter index and keeps neither the reserved renaming nor the default text.
// It is the only area here using the Q7V SUM rule.
const std::vector<MEM_AREA_DESC>& MemAreaTableQ7V() {
    // The memory view's button ids serve here too; the Q7V button takes one beside them.
    static const std::vector<MEM_AREA_DESC> table{
        {.buttonId = 1028,
         .caption = "Fixed",
         .name = "Fixed",
         .title = "Fixed data",
         .endMessage = kFixedEnd,
         .storeArea = AREA_FIXED,
         .capacity = 4096,
         .flash = MEM_FLASH_CODE,
         .fillByte = 0x00,
         .lastReservedFF = true,
         .source = MEM_SOURCE_SEQUENTIAL,
         .renameReserved = true,
         .copyDefault = true,
         .sum = MEM_SUM_FIXED,
         .flexible = false,
         .calibration = false,
         .areaFilters = "Fixed data(*.fix)|*.fix|",
         .areaExt = "fix"},
        FlexibleBoot(1030, "Flexible"),
        {.buttonId = 1029,
         .caption = "Calib data",
         .name = "Calibration",
         .title = "Calibration data",
         .endMessage = kOwnEnd,
         .storeArea = AREA_OWN,
         .capacity = 1024,
         .flash = MEM_FLASH_DATA,
         .fillByte = 0xFF,
         .lastReservedFF = true,
         .source = MEM_SOURCE_SEQUENTIAL,
         .renameReserved = true,
         .copyDefault = true,
         .sum = MEM_SUM_NONE,
         .flexible = false,
         .calibration = true,
         .areaFilters = "Calibration data(*.own)|*.own|",
         .areaExt = "own",
         .altName = "Own"},
        {.buttonId = 1027,
         .caption = "Q7V",
         .name = "Q7V",
         .title = "Q7V data",
         .endMessage = "End address of Q7V data is too large!\n<End address = 0x%08X>\n",
         .storeArea = AREA_Q7V,
         .capacity = 2048,
         .flash = MEM_FLASH_CODE,
         .fillByte = 0x00,
         .lastReservedFF = true,
         .source = MEM_SOURCE_FIRST_PARAM,
         .renameReserved = false,
         .copyDefault = false,
         .sum = MEM_SUM_Q7V,
         .flexible = false,
         .calibration = false,
         .areaFilters = "Q7V data(*.q7v)|*.q7v|",
         .areaExt = "q7v"},
    };
    return table;
}

// All four areas use MEM_FLASH_BY_ADDRESS and MEM_SUM_NONE, so no SUM word follows any of them,
// and none is Flexible. The table order is Fixed, Own, Extra, Extra 2, while their button ids run
// 2418, 2419, 2416, 2417. Extra and Extra 2 use the .mot extension and give undefinedMessage, the
// text shown when such an area has size 0.
const std::vector<MEM_AREA_DESC>& MemAreaTableExt() {
    // Every area may lie in either flash: its first address decides how it is erased.
    static const std::vector<MEM_AREA_DESC> table{
        {.buttonId = 2418,
         .caption = "Fixed",
         .name = "Fixed",
         .title = "Fixed data",
         .endMessage = kFixedEnd,
         .storeArea = AREA_FIXED,
         .capacity = 4096,
         .flash = MEM_FLASH_BY_ADDRESS,
         .fillByte = 0x00,
         .lastReservedFF = true,
         .source = MEM_SOURCE_SEQUENTIAL,
         .renameReserved = true,
         .copyDefault = true,
         .sum = MEM_SUM_NONE,
         .flexible = false,
         .calibration = false,
         .areaFilters = "Fixed data(*.fix)|*.fix|",
         .areaExt = "fix"},
        {.buttonId = 2419,
         .caption = "Calib",
         .name = "Calibration",
         .title = "Calibration data",
         .endMessage = kOwnEnd,
         .storeArea = AREA_OWN,
         .capacity = 1024,
         .flash = MEM_FLASH_BY_ADDRESS,
         .fillByte = 0xFF,
         .lastReservedFF = true,
         .source = MEM_SOURCE_SEQUENTIAL,
         .renameReserved = true,
         .copyDefault = true,
         .sum = MEM_SUM_NONE,
         .flexible = false,
         .calibration = true,
         .areaFilters = "Calibration data(*.own)|*.own|",
         .areaExt = "own",
         .altName = "Own"},
        {.buttonId = 2416,
         .caption = "Extra",
         .name = "Extra",
         .title = "Extra data",
         .endMessage = "End address of Extra data is too large!\n<End address = 0x%08X>\n",
         .storeArea = AREA_EXTRA,
         .capacity = 2048,
         .flash = MEM_FLASH_BY_ADDRESS,
         .fillByte = 0x00,
         .lastReservedFF = true,
         .source = MEM_SOURCE_FIRST_PARAM,
         .renameReserved = false,
         .copyDefault = false,
         .sum = MEM_SUM_NONE,
         .flexible = false,
         .calibration = false,
         .areaFilters = "Extra data(*.mot)|*.mot|",
         .areaExt = "mot",
         .undefinedMessage = "Extra data is not defined."},
        {.buttonId = 2417,
         .caption = "Extra 2",
         .name = "Extra 2",
         .title = "Extra 2 data",
         .endMessage = "End address of Extra 2 data is too large!\n<End address = 0x%08X>\n",
         .storeArea = AREA_EXTRA2,
         .capacity = 2048,
         .flash = MEM_FLASH_BY_ADDRESS,
         .fillByte = 0x00,
         .lastReservedFF = true,
         .source = MEM_SOURCE_FIRST_PARAM,
         .renameReserved = false,
         .copyDefault = false,
         .sum = MEM_SUM_NONE,
         .flexible = false,
         .calibration = false,
         .areaFilters = "Extra 2 data(*.mot)|*.mot|",
         .areaExt = "mot",
         .undefinedMessage = "Extra 2 data is not defined."},
    };
    return table;
}

// Apart from its texts and button, it matches the Q7V entry of MemAreaTableQ7V: same store area,
// capacity 2048, code flash, fill 0x00, first-parameter source and Q7V SUM rule.
const std::vector<MEM_AREA_DESC>& MemAreaTableQ7VOnly() {
    // The four-area editor's Q7V area under its own name; it has no area buttons.
    static const std::vector<MEM_AREA_DESC> table{
        {.buttonId = 0,
         .caption = "Q7V/K-Tide",
         .name = "Q7V/K-Tide",
         .title = "Q7V/K-Tide data",
         .endMessage = "End address of Q7V data is too large!\n<End address = 0x%08X>\n",
         .storeArea = AREA_Q7V,
         .capacity = 2048,
         .flash = MEM_FLASH_CODE,
         .fillByte = 0x00,
         .lastReservedFF = true,
         .source = MEM_SOURCE_FIRST_PARAM,
         .renameReserved = false,
         .copyDefault = false,
         .sum = MEM_SUM_Q7V,
         .flexible = false,
         .calibration = false,
         .areaFilters = "Q7V/K-Tide File(*.q7v)|*.q7v|",
         .areaExt = "q7v"},
    };
    return table;
}

// This is the reference variant. Only the area table is set, so every text and flag keeps its
// MEM_VARIANT default: normal-firmware reads on, reserved-bit warnings on, no empty-area questions
// and no XOR word.
const MEM_VARIANT& MemVariant3() {
    static const MEM_VARIANT variant{.areas = &MemAreaTable3()};
    return variant;
}

// The Q7V editor reads through the boot firmware only (normalRead false). It asks before writing
// or exporting an all-0xFF area and carries the XOR word on the SUM line. Reserved-bit warnings
// keep their default, on.
const MEM_VARIANT& MemVariantQ7V() {
    static const MEM_VARIANT variant{.areas = &MemAreaTableQ7V(),
                                     .importCaption = "Import file",
                                     .exportCaption = "Export file",
                                     .writeWait = "Write wait...",
                                     .writeEscapeCause = "Escape from SMBus boot F/W",
                                     .searchNotFound = "Target did not find.",
                                     .exportError = "Export file error!",
                                     .normalRead = false,
                                     .emptyAreaQuestions = true,
                                     .xorSumLine = true,
                                     .encryptedAddressError = "Mot File Error (Address wrong[0x%04x])"};
    return variant;
}

const MEM_VARIANT& MemVariantExt() {
    // The user-CSV editor turns off normal-firmware reads and reserved-bit warnings, sets userCsv
    // for the CSV file rules and renames both group boxes. It leaves emptyAreaQuestions and
    // xorSumLine at their false defaults.
    static const MEM_VARIANT variant{.areas = &MemAreaTableExt(),
                                     .areaGroup = "Target Area",
                                     .importCaption = "Import file",
                                     .exportCaption = "Export file",
                                     .writeWait = "Write wait...",
                                     .writeQuestion = "Do you write %s data ?",
                                     .writeEscapeCause = "Escape from SMBus boot F/W",
                                     .searchNotFound = "Target did not find.",
                                     .exportError = "Export file error!",
                                     .normalRead = false,
                                     .reservedBitCheck = false,
                                     .displayGroup = "Display Format Switching",
                                     .encryptedAddressError = "Mot File Error (Address wrong[0x%04x])",
                                     .userCsv = true};
    return variant;
}

const MEM_VARIANT& MemVariantQ7VOnly() {
    // single is a function-local static like variant, so the pointer stored in variant.single
    // stays valid after the function returns. exportFilter 2 (1-based) preselects the mot filter.
    // exportExt holds one extension per export filter in the same order; the fourth, All File,
    // also adds ".mot".
    static const MEM_SINGLE_AREA single{
        .title = "Q7V/K-Tide",
        .readProgress = "Read data at %s data !",
        .tabRefused = "Save Input Data Error (SC)",
        .causeIntoBoot = "<Into FlashUpdate mode>",
        .causeEscapeBoot = "<Escape FlashUpdate mode>",
        .searchCaptions = {"Top", "Prev", "Next", "Clear"},
        .exportFilters =
            "Text File(*.txt)|*.txt|mot File(*.mot)|*.mot|Q7V/K-Tide File(*.q7v)|*.q7v|All File(*.*)|*.*||",
        .importFilters =
            "Text File(*.txt)|*.txt|mot File(*.mot)|*.mot|q7v File(*.q7v)|*.q7v|All File(*.*)|*.*||",
        .exportFilter = 2,
        .exportExt = {".txt", ".mot", ".q7v", ".mot"},
        .fileTitle = "Q7V/K-Tide data"};
    // This variant sets no import or export captions, so those keep their defaults; reserved-bit
    // warnings and normal-firmware reads are off.
    static const MEM_VARIANT variant{.areas = &MemAreaTableQ7VOnly(),
                                     .writeWait = "Write wait...",
                                     .writeQuestion = "Do you write %s data ?",
                                     .normalRead = false,
                                     .reservedBitCheck = false,
                                     .encryptedAddressError = "Mot File Error (Address wrong[0x%04x])",
                                     .single = &single};
    return variant;
}

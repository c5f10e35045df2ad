#pragma once
// The memory editors differ by their areas only. Each editor is one table of area descriptors over the
// same document, conversions, transfers, files and view; this file holds the descriptors.
#include <cstdint>
#include <vector>

#include "definitions/XmlFile.h"

// How an area's flash is erased.
enum MEM_FLASH_KIND {
    MEM_FLASH_CODE,        // code-flash blocks (address / 0x400), one BlockErase over the range
    MEM_FLASH_DATA,        // data-flash blocks ((address - 0xF1000) / 0x400), one BlockErase_DF each
    MEM_FLASH_BY_ADDRESS,  // data flash when the area starts at 0xF1000 or above, else code flash
};

// Where an area's parameters come from in the definition store's parameter table.
enum MEM_PARAM_SOURCE {
    MEM_SOURCE_SEQUENTIAL,   // consecutively after the previous sequential area, from entry 0
    MEM_SOURCE_FIRST_PARAM,  // from the store's first-parameter index of the area
};

// Which 32-bit SUM word follows the area for the dual-bank destination.
enum MEM_SUM_RULE { MEM_SUM_NONE, MEM_SUM_FIXED, MEM_SUM_Q7V };

struct MEM_AREA_DESC {
    int buttonId;            // the area's button in the view
    const char* caption;     // area button
    const char* name;        // messages, progress texts, Class column: "Fixed", "Flexible", "Calibration"
    const char* title;       // file titles: "Fixed data"
    const char* endMessage;  // shown when the address table ends below the area's end address
    MEM_AREA storeArea;      // the area in the definition store
    int capacity;            // bytes (records and address-table entries at most as many)
    MEM_FLASH_KIND flash;
    uint8_t fillByte;     // reserved fill
    bool lastReservedFF;  // a "Reserved" record at the end of the area is filled with 0xFF
    MEM_PARAM_SOURCE source;
    bool renameReserved;  // "[Reserved]" in the definition becomes "Reserved"
    bool copyDefault;     // the definition's default text is kept
    MEM_SUM_RULE sum;
    bool flexible;            // the Flexible record bookkeeping applies
    bool calibration;         // writing asks the calibration question
    const char* areaFilters;  // file-dialog filters of the area after "mot file(*.mot)|*.mot|"
    const char* areaExt;      // extension of the area's own S-record filter
    // Normal-firmware word reads (FLASH_NORMAL modes 1 and 2): command and start value; command -1: none.
    int normalCmd[2] = {-1, -1};
    int normalStart[2] = {0, 0};
    const char* altName = nullptr;           // a second Class and title word ("Own" for "Calibration")
    const char* undefinedMessage = nullptr;  // an area of size 0 cannot be shown: this says so
};

// The three-area table of the memory view: Fixed, Flexible, Own.
const std::vector<MEM_AREA_DESC>& MemAreaTable3();
// The four-area table of the Q7V editor: Fixed, Flexible, Own, Q7V.
const std::vector<MEM_AREA_DESC>& MemAreaTableQ7V();
// The four-area table of the user-CSV editor: Fixed, Own, Extra, Extra 2.
const std::vector<MEM_AREA_DESC>& MemAreaTableExt();
// The one area of the stand-alone Q7V/K-Tide editor.
const std::vector<MEM_AREA_DESC>& MemAreaTableQ7VOnly();

// The stand-alone one-area editor: its own controls, texts and files, and values shown as the gauge holds
// them (no emptiness rule, "Hex" bytes in image order, decimal files).
struct MEM_SINGLE_AREA {
    const char* title;          // the window
    const char* readProgress;   // "Read data at %s data !"
    const char* tabRefused;     // a tab whose input is refused keeps the view and says this
    const char* causeIntoBoot;  // failure causes of entering and leaving the boot firmware
    const char* causeEscapeBoot;
    const char* searchCaptions[4];  // Top, Prev, Next, Clear
    const char* exportFilters;      // the dialogs' filters, "|" form
    const char* importFilters;
    int exportFilter;          // preselected (1-based)
    const char* exportExt[4];  // added by filter to a name without extension
    const char* fileTitle;     // the text file's title word
};

// What an editor does beyond its areas. The memory view is the reference; the others differ only here.
struct MEM_VARIANT {
    const std::vector<MEM_AREA_DESC>* areas = nullptr;
    const char* areaGroup = "Area";  // the area buttons' group box
    const char* importCaption = "Import mot file";
    const char* exportCaption = "Export mot file";
    const char* writeWait = "Write Now !?";         // progress text before the write reaches an area
    const char* writeQuestion = "Do you write %s data?";  // asked with the caption "Confirmation"
    const char* writeEscapeCause =
        "<Escape from SMBus boot F/W>";  // a write that could not leave the boot F/W
    const char* searchNotFound = "Target did not found";
    const char* exportError = "Write file error!";  // a writer that refused
    bool normalRead = true;                         // FLASH_NORMAL reads through the normal firmware
    bool reservedBitCheck = true;                   // writes and exports warn of set reserved bits
    // An all-0xFF area asks before it is written or exported; without this, writing asks about an area
    // that was never read or loaded.
    bool emptyAreaQuestions = false;
    bool xorSumLine = false;                        // "GLX7-P" carries the XOR word beside the SUM word
    const char* displayGroup = "Display format switching";  // the Category/Address group box
    // An enciphered S-record whose address lies outside the areas.
    const char* encryptedAddressError = "Encrypted File Error (Address wrong[0x%04x])";
    // User CSV files: "mot File" before the encrypted filter, which is preselected; rows counted by their
    // Class; a parameter file without title lines reads as Hex; S-records of types 0, 2 and 8 only; the
    // configuration line names the user CSV definition.
    bool userCsv = false;
    const MEM_SINGLE_AREA* single = nullptr;  // the stand-alone one-area editor's own rules
};

const MEM_VARIANT& MemVariant3();
const MEM_VARIANT& MemVariantQ7V();
const MEM_VARIANT& MemVariantExt();
const MEM_VARIANT& MemVariantQ7VOnly();

// The device whose SUM line carries the XOR adjustment word.
inline constexpr const char* kXorSumDevice = "GLX7-P";

#pragma once
// Records, enumerations, colours and texts shared by the memory editors (model, conversions, transfers,
// files and views).
#include <cstdint>

#include "definitions/XmlFile.h"
#include "platform/Ui.h"

// Areas of the three-area memory editor, the index of every per-area table.
enum DISP_VIEW { DISP_VIEW_FIXED = 0, DISP_VIEW_FLEXIBLE = 1, DISP_VIEW_OWN = 2 };

// The two grids of a view.
enum GRID_POS { GRID_LEFT = 0, GRID_RIGHT = 1 };

// Argument of SetFlexData: which display mode is about to be shown.
enum DISP_TYPE { DISP_TYPE_GENRE = 0, DISP_TYPE_ADDRESS = 1 };

// Display mode of a view.
enum DISP_MODE { DISP_MODE_GENRE = 0, DISP_MODE_ADDRESS = 1 };

// Display radix.
enum DISP_RADIX { RADIX_HEX = 0, RADIX_DEC = 1 };

// Area of a running transfer for the progress text: 1 Fixed, 2 Flexible, 3 Calibration, other: none yet.
enum DISP_MEM { DISP_MEM_FIXED = 1, DISP_MEM_FLEXIBLE = 2, DISP_MEM_CALIB = 3, DISP_MEM_NONE = 4 };

constexpr int MEM_NAME_LEN = 128;
constexpr int MEM_VALUE_LEN = 512;
constexpr int MEM_UNIT_LEN = 16;
constexpr int MEM_DEFAULT_LEN = 256;
constexpr int MEM_GENRE_LEN = 64;
constexpr int MEM_BITS = 16;
constexpr int MEM_BIT_NAME_LEN = 256;

struct ST_GRID_CELL_POS {
    int grid = -1;  // GRID_POS; -1 while the parameter has no cell
    int row = -1;
    int col = -1;
};

// One parameter of a memory editor.
struct ST_MEM_PARAM_INFO {
    int address = 0;                 // absolute address of the first byte
    int size = 0;                    // bytes
    char name[MEM_NAME_LEN] = {};    // "[Reserved]" becomes "Reserved" where the area says so
    char value[MEM_VALUE_LEN] = {};  // value text (hex forms); empty until first filled
    int disp = 0;                    // MEM_DISP
    char unit[MEM_UNIT_LEN] = {};
    char defaultText[MEM_DEFAULT_LEN] = {};
    char category[MEM_GENRE_LEN] = {};  // Flexible: the record number as decimal text
    int bitNamesFlag = 0;               // 1 when the definition names the bits
    char bitNames[MEM_BITS][MEM_BIT_NAME_LEN] = {};
    ST_GRID_CELL_POS addressPos;  // name cell in the address view
    ST_GRID_CELL_POS genrePos;    // name cell in the category view
    int q23_9 = 0;
    int genreIndex = -1;    // 1-based position in its category; -1 when it has none
    int importMatched = 0;  // 1 when the last text import found it
};

// Parameter count of one category; the category view uses num.
struct ST_GENRE_INFO {
    int count = 0;
    int num = 0;
};

// A value with its bit names, edited by the bit-detail dialog.
struct ST_BIT_INFO {
    int wide = 0;           // 0: one byte (8 bits), 1: 16 bits
    char* value = nullptr;  // hex digits; at least 16 characters of room
    const char* name = nullptr;
    char bitNames[MEM_BITS][MEM_BIT_NAME_LEN] = {};
};

constexpr int MEM_GENRE_TABLE = MEM_GENRE_MAX;  // categories per area
constexpr int MEM_GENRE_LEFT_ROWS = 20;         // rows of the left grid in the category view
constexpr int MEM_REFUSED_MAX = 128;            // refused cells remembered for colouring
constexpr int MEM_SEARCH_MAX = 2048;            // search hits
constexpr int MEM_IMPORT_MISSING_MAX = 1024;    // parameters an import did not contain
constexpr int MEM_RESERVED_BIT_MAX = 128;       // names in the reserved-bit warning
constexpr int MEM_PAGE = 160;                   // boot-firmware page
constexpr int FLEX_INDEX_WRITTEN = 0xA0;        // index byte of a written Flexible record
constexpr int FLEX_BLOCK_FLAGS_MIN = 50;

// Colours (COLORREF form: 0x00BBGGRR).
constexpr uint32_t MemRgb(int r, int g, int b) { return uint32_t(r) | uint32_t(g) << 8 | uint32_t(b) << 16; }
constexpr uint32_t MEM_CLR_HEADER = MemRgb(100, 100, 100);
constexpr uint32_t MEM_CLR_HEADER_TEXT = MemRgb(255, 255, 255);
constexpr uint32_t MEM_CLR_BAND_1 = MemRgb(240, 240, 240);
constexpr uint32_t MEM_CLR_BAND_2 = MemRgb(220, 220, 220);
constexpr uint32_t MEM_CLR_REFUSED = MemRgb(255, 255, 51);
constexpr uint32_t MEM_CLR_COMPARE = MemRgb(255, 255, 0);
constexpr uint32_t MEM_CLR_SEARCH = MemRgb(255, 0, 0);
constexpr uint32_t MEM_CLR_IMPORT_MISSING = MemRgb(255, 192, 203);
constexpr uint32_t MEM_CLR_TAB_SELECTED = MemRgb(51, 255, 255);
constexpr uint32_t MEM_CLR_TEXT = MemRgb(0, 0, 0);

// Texts.
inline constexpr const char* kMemTitle = "Memory Access";
inline constexpr const char* kInputError = "There is an error in the input parameters";
inline constexpr const char* kCreateGridErrorArea = "Create Grid Error.";
inline constexpr const char* kCreateGridErrorMode = "Create Grid Error!";
inline constexpr const char* kCreateGridErrorTab = "Create Grid Error (SC)";
inline constexpr const char* kDispGridValueError = "Disp Grid Value Error!";
inline constexpr const char* kComPortCantOpen = "COM port can't open !";
inline constexpr const char* kPecDisableFailed = "It failed to disable PEC !";
inline constexpr const char* kBootEntryFailed = "Failed to move to SMBus boot F/W !";
inline constexpr const char* kCompareReadFailure = "Read failure !";
inline constexpr const char* kEscapeFailed = "Fail to escape from SMBus boot F/W !";
inline constexpr const char* kCompareFinish = "Compare Finish !";
inline constexpr const char* kTargetNotSelected = "The target area is not selected !";
inline constexpr const char* kFlashNormalOwnQuestion =
    "Now reading option is set FLASH_NORMAL.\nSo, Own data area cannot be read during Battery firmware is "
    "operated.\n\nDo you move to SMBus boot firmware ?";
inline constexpr const char* kProcessingCancelled = "Processing was cancelled.";
inline constexpr const char* kReadErrorArea = "Read Error !\n  <%s data area>";
inline constexpr const char* kTargetAreaError = "target area Error !!";
inline constexpr const char* kCalibrationQuestion =
    "This area includes calibration data.\nDo you overwrite the calibration data ?";
inline constexpr const char* kNeverReadQuestion = "%s area has never been read. Do you write it ?";
inline constexpr const char* kNeverReadExportQuestion = "%s area has never been read. Do you export it ?";
inline constexpr const char* kReservedBitQuestion =
    "Reserved Bit of the following parameter(s) are set to 1.\nDo you want to write ?\n";
inline constexpr const char* kFlexNothingToExport =
    "An effective data is nothing in Flexible data.\nThe exporting process is cancelled.";
using platform::kPathTooLong;
inline constexpr const char* kFileCantOpen = "Data file could't open";
inline constexpr const char* kWriteFileError = "Write file error!";
inline constexpr const char* kReadFileError = "Read file error!";
inline constexpr const char* kStdOutError = "Standard output Error!";
inline constexpr const char* kStdOutSumError = "Standard output Error(Fixed Sum)!";

#pragma once
// Records of the Smart Battery Data Communication logger (document, view and their formats).
#include <cstdint>

// The question of the logger's and the demonstration's buttons when the gauge runs its boot firmware.
inline constexpr const char* kBootQuestion =
    "Now MCU operates SMBus boot program.\nDo you transition from SMBus boot program ?";

// Display types of the logger and the console.
enum DISP_BASE : int {
    DISP_BASE_HEX = 0,        // hex word
    DISP_BASE_DEC = 1,        // unsigned; Dec/Char for extension entries
    DISP_BASE_SDEC = 2,       // signed
    DISP_BASE_TEMP = 3,       // 0.1 K shown in degrees C
    DISP_BASE_DATE = 4,       // date counted from 1980
    DISP_BASE_DATE_PLUS = 5,  // date counted from 2000
    DISP_BASE_TEXT = 6,
    DISP_BASE_NONE = 7,   // no format of its own
    DISP_BASE_BYTES = 8,  // hex bytes, first byte first
    DISP_BASE_BIT = 9,
    DISP_BASE_HEX_BLK = 10,
    DISP_BASE_DEC_BLK = 11,
    DISP_BASE_SDEC_BLK = 12,
    DISP_BASE_INVALID = 13,
};

// Protocol of an extension entry.
enum COM_TYPE : int {
    COM_TYPE_WORD = 0,
    COM_TYPE_BLOCK = 3,
    COM_TYPE_INVALID = 6,
};

constexpr int SBDC_CMD_MAX = 256;       // logger command table
constexpr int SBDC_FIELD_MAX = 32;      // divided fields of one command
constexpr int SBDC_EXT_ROW_MAX = 20;    // rows of the extension grid
constexpr int SBDC_EXT_INFO_MAX = 38;   // extension column-selection entries, by row index
constexpr int SBDC_BIT_REG_MAX = 32;    // registers of the bit grid
constexpr int SBDC_BLOCK_BUFFER = 256;  // bytes of a block read

struct ST_SBDC_FIELD_INFO {
    char name[256];
    int size;  // bytes, taken in order from the start of the value
    int type;  // DISP_BASE
    char unit[32];
};

struct ST_SBDC_CMD_INFO {
    int ticked;  // the command's check box at the last Start
    int code;    // SMBus command code
    char name[260];
    int rawValue;  // last numeric value (read by the detail view)
    int rawStale;  // 1: the last tick that was to read the command got no value (rawValue is old)
    int dispType;  // DISP_BASE
    int protocol;  // 0, 2 word; 3, 5 block
    char unit[16];
    char unit2[16];
    int expand;  // 1: shown divided into fields
    int nFields;
    ST_SBDC_FIELD_INFO field[SBDC_FIELD_MAX];
};

struct ST_SBDC_EXT_INFO {
    int valid;  // the entry's check box at the last Start or Get Data 1 Time
    int code;
    COM_TYPE protocol;
    DISP_BASE radix;
};

// One column of the log file's selection.
struct ST_COMM_INFO {
    int code;
    int logged;  // 1: the item has a column
};

struct ST_SBDC_BIT_INFO {
    int code;
    char name[64];
    int bytes;  // 2 or 4 (0 for a protocol without a size)
    char bitName[32][64];
};

// Measurement values of the optional GPIB meter for one log row.
struct ST_GPIB_LOG {
    int a;
    int b;
    char unitA[16];
    char unitB[16];
    // false: the channel has no reading in its unit this time (refused function, silent meter); its cell
    // shows "-" rather than a stale or wrongly scaled number
    bool freshA = true;
    bool freshB = true;
};

// SMBus protocol numbers of the definition: 0 and 2 are read as a word, 3 and 5 as a block.
inline constexpr bool IsWordProtocol(int protocol) { return protocol == 0 || protocol == 2; }
inline constexpr bool IsBlockProtocol(int protocol) { return protocol == 3 || protocol == 5; }

// Colours are COLORREF values: blue in the high byte.
constexpr uint32_t kColorBlack = 0x000000;
constexpr uint32_t kColorRed = 0x0000FF;
constexpr uint32_t kColorWhite = 0xFFFFFF;
constexpr uint32_t kColorHeader = 0x646464;
inline constexpr uint32_t Rgb(int r, int g, int b) {
    return uint32_t(r & 0xFF) | (uint32_t(g & 0xFF) << 8) | (uint32_t(b & 0xFF) << 16);
}

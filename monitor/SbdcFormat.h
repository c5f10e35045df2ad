#pragma once
// How the logger turns the bytes read from the gauge into the texts of its grids and its log.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "monitor/SbdcTypes.h"

namespace sbdc {

// What one read returned: a word (bytes = its two bytes, little-endian) or a block.
struct READ_VALUE {
    bool block = false;
    uint8_t bytes[SBDC_BLOCK_BUFFER] = {};
    int length = 0;  // bytes received
    uint16_t Word() const { return uint16_t(bytes[0] | (bytes[1] << 8)); }
    static READ_VALUE FromWord(long word);
    static READ_VALUE FromBlock(const uint8_t* data, long length);
};

struct FORMATTED {
    std::string text;
    bool isText = false;  // the gauge's bytes as characters (a log cell of a user's text)
    bool hasRaw = false;  // the raw value of the command record is updated
    int raw = 0;
};

// Value text of an SBS command (read succeeded). bitRegisterTurn: the command is the tick's next bit
// register. destination: the current configuration's Destination text.
FORMATTED FormatCommandValue(const ST_SBDC_CMD_INFO& cmd, const READ_VALUE& value, bool bitRegisterTurn,
                             std::string_view destination);

// Texts of a command's divided fields, from the value's bytes in order. A field that lies wholly beyond
// the received bytes shows "-" (nothing was read for it).
std::string FormatField(const ST_SBDC_FIELD_INFO& field, const uint8_t* bytes, int available);
// Field texts of a whole command, in order (failed read: every field "Error").
void FormatFields(const ST_SBDC_CMD_INFO& cmd, const READ_VALUE* value, std::string* texts);

// Value text of an extension entry. signedWord: the CMD cell contained '-'.
std::string FormatExtensionValue(COM_TYPE protocol, DISP_BASE radix, const READ_VALUE& value,
                                 bool signedWord);

// Parsed CMD cell of an extension entry. A '-' anywhere asks for signed decimal display; a leading '-' is
// dropped, otherwise the text is cut at the '-'. The rest must be one or two hexadecimal digits.
struct EXT_CMD {
    bool valid = false;
    int code = 0;
    bool signedWord = false;
};
EXT_CMD ParseExtensionCmd(std::string_view cell);
COM_TYPE ParseProtocolText(std::string_view text);  // "Word" 0, "Block" 3, else 6
DISP_BASE ParseRadixText(std::string_view text);    // "Hex", "Dec/Char", "Bit", ... else 13
const char* RadixName(int radix);                   // the inverse; "Unknown" for others

// Building blocks shared with the console.
std::string HexBytes(const uint8_t* bytes, int length, bool lastFirst);  // "%02X" per byte
// Up to the first zero byte, each byte the character of its code: the string rule of the value entry
// (EntryStringText), so the logger shows a gauge's text as the memory editor does.
std::string TextBytes(const uint8_t* bytes, int length);
std::string BitText(const uint8_t* bytes, int length);                  // "0000 0001 " per byte
std::string BitTextWord(uint16_t word);                                 // "0000 0000 0000 0001 "
std::string DecBlock(const uint8_t* bytes, int length, bool asSigned);  // Dec(Blk), SDec(Blk)

// One cell of a log line: commas, quotes and line ends of gauge text must not shift the columns, so such
// a cell is quoted as CSV readers expect ("a,b" -> "\"a,b\"", quotes doubled).
std::string CsvCell(std::string_view text);
// Appends "," and the cell to a log line.
void AppendCell(std::string& line, std::string_view text);
// The same for a cell of a gauge's or a user's text: quoted also where it begins or ends with a blank
// (platform::CsvTextField), so that a reader that trims its fields still gets every blank.
void AppendTextCell(std::string& line, std::string_view text);

// Value of one hexadecimal digit, -1 for any other character.
int HexDigit(char c);
// The text without blanks, tabs and carriage returns at either end.
std::string_view Trim(std::string_view s);

// "%d" and friends in the C locale.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace sbdc

#pragma once
// Conversions of memory parameter values between the bytes of the memory image, the text of a grid cell,
// the record's value text and the value field of an exported file. Pure functions: every input comes as an
// argument.
#include <cstdint>
#include <string>
#include <string_view>

#include "definitions/ValueEntry.h"
#include "memory/MemTypes.h"

// What a conversion needs beyond the record and its bytes.
struct MEM_CONV {
    int radix = RADIX_DEC;    // DISP_RADIX
    bool empty = false;       // the data is empty (all 0xFF area or record): shown and entered raw
    bool index = false;       // the record is a Flexible index parameter
    bool hexInOrder = false;  // "Hex" bytes in image order (as "Binary"), not most significant first
};

// Little-endian value of the first min(size, 4) bytes.
uint32_t MemValue(const uint8_t* bytes, int size);
// Stores value little-endian into size bytes (bytes beyond the fourth take the sign of a negative value).
void MemStoreValue(uint8_t* bytes, int size, int64_t value);
// Largest unsigned value of size bytes (0xFFFFFFFF from 4 bytes on).
uint32_t MemMaxOf(int size);

// The value text of a record (the hex forms between two edits).
std::string MemValueText(const ST_MEM_PARAM_INFO& p, const uint8_t* bytes, const MEM_CONV& c);
// The text of the record's value cell in the display radix. An index parameter is shown as a number here
// (category view); its byte rows in the address view use MemIndexByteText.
std::string MemDisplayText(const ST_MEM_PARAM_INFO& p, const uint8_t* bytes, const MEM_CONV& c);
std::string MemIndexByteText(uint8_t byte, int radix);
// A value of the Flexible CSV file: numbers in decimal (a temperature as its signed raw count), the rest as
// the value text.
std::string MemCsvValueText(const ST_MEM_PARAM_INFO& p, const uint8_t* bytes, const MEM_CONV& c);

// A number typed into a cell (EntryParseNumber); false when refused.
using MEM_NUMBER = ENTRY_NUMBER;

// How the value entry sees a record (decimalRegister: a file in the custom format gives its bit registers
// in decimal).
ENTRY_SHAPE MemEntryShape(const ST_MEM_PARAM_INFO& p, bool index, bool hexInOrder, bool custom);
// Entry: the typed text of a value cell into the record's bytes (bytes holds the current bytes and receives
// the new ones); they are unchanged when the text is refused. MemParseEntry: true when stored.
ENTRY_RESULT MemEnterCell(const ST_MEM_PARAM_INFO& p, std::string_view text, const MEM_CONV& c,
                          uint8_t* bytes);
bool MemParseEntry(const ST_MEM_PARAM_INFO& p, std::string_view text, const MEM_CONV& c, uint8_t* bytes);
// One byte row of an index parameter in the address view.
ENTRY_RESULT MemEnterIndexByte(std::string_view text, int radix, uint8_t& byte);

// File value field of a record (export) from its value text.
struct MEM_FILE_CONV {
    bool dec = false;         // Dec output or a Dec file
    bool custom = false;      // CUSTOM_EXPORT_FORMAT, or a file marked "Custom Output Format"
    bool hexInOrder = false;  // "Hex" bytes in image order
    bool singleArea = false;  // the stand-alone one-area editor's decimal forms
};
std::string MemExportValue(const ST_MEM_PARAM_INFO& p, const std::string& valueText, const MEM_FILE_CONV& f,
                           bool index);
// Why a file value was refused.
using MemRefusal = EntryRefusal;
const char* MemRefusalText(MemRefusal why);
// Entry of a file value field into bytes; a text longer than a string parameter is cut (outcome Cut).
ENTRY_RESULT MemEnterFileValue(const ST_MEM_PARAM_INFO& p, std::string_view field, const MEM_FILE_CONV& f,
                               bool index, bool keepErasedTemp, uint8_t* bytes);
// Import of a file value field into bytes. keepErasedTemp: a one-byte temperature "-1" stays 0xFF. A value
// is stored only when it fits the parameter as its display type reads it (an unsigned value takes no
// sign); why (when given) tells a refusal's reason.
enum MEM_IMPORT { MEM_IMPORT_STORED, MEM_IMPORT_REFUSED, MEM_IMPORT_NOTHING, MEM_IMPORT_DATE_ERROR };
MEM_IMPORT MemImportValue(const ST_MEM_PARAM_INFO& p, std::string_view field, const MEM_FILE_CONV& f,
                          bool index, bool keepErasedTemp, uint8_t* bytes, MemRefusal* why = nullptr);
// Whether an import can store a value of the parameter at all (else MEM_IMPORT_NOTHING, bytes untouched).
bool MemImportStores(const ST_MEM_PARAM_INFO& p, bool index);

// Min and Max columns of the text and CSV exports.
std::string MemMinText(const ST_MEM_PARAM_INFO& p);
std::string MemMaxText(const ST_MEM_PARAM_INFO& p);
// Whether the record counts its charge in mA250ms (shown and entered in mAh).
bool MemIsMah(const ST_MEM_PARAM_INFO& p);
// Unit column: "mAh" for "mA250ms", "-" when empty.
std::string MemUnitText(const ST_MEM_PARAM_INFO& p, bool fileColumn);

// "%X" and friends in the C locale.
std::string MemFormat(const char* format, ...) __attribute__((format(printf, 1, 2)));

#pragma once
// The text of a value's bytes by its display type (the codes of MEM_DISP and SBS_BASE): the one way from
// bytes to text, beside the value entry's way back (ValueEntry.h). Every function that shows a definition's
// value (the memory editors and their files, the history readers, the logger, calibration) asks here.
// The functions do not all show a type alike, and stored files and peers rely on each one's form, so each
// difference is an option of VALUE_FORM with a name; a caller picks its form and never switches over the
// display type itself.
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>

// How a "Hex" value shows.
enum class HexText {
    Bytes,         // "%02X" of each byte, last byte first (the value, most significant digit first)
    BytesInOrder,  // "%02X" of each byte, first byte first
    Digits,        // "%X" of the value
    Prefixed,      // "0x%X" of the value
    PrefixedWord,  // "0x%04X" for two bytes, else "0x%X"
    Padded,        // "%04X" for two bytes, "%08X" for four, else "%02X"
    WordLower,     // "%04x": four lower-case digits
    FieldDigits,   // "%X", two bytes "%02X", four bytes "%04X"
};

// How a "temp" value in 0.1 K shows (one-byte temperatures as ByteTempText says).
enum class TempText {
    Tenths,               // "%3.1f" of raw / 10.0 - 273.0 (units::kZeroCelsiusKelvin)
    Degrees,              // whole degrees above 0 degrees C toward zero as a signed 32-bit number, 16 bits
    DegreesWide,          // the same with the difference counted in 64 bits
    DegreesOfSignedWord,  // the raw word taken as signed 16 bits, then whole degrees
    Raw16,                // the raw count as signed 16 bits (Hex digits: of the whole value)
    RawSigned,            // the raw count, signed by size
    Number,               // the value as a signed 32-bit number, whatever the size
    LowByteOffset128,     // the first byte less 128, whatever the size
};

// How a one-byte "temp" shows.
enum class ByteTempText {
    AsWide,     // as TempText says
    Offset128,  // the byte less 128 (degrees)
    Signed,     // the byte as signed 8 bits
};

// How "string+" (code 7) shows.
enum class PlusText {
    Pieces,  // the pieces between 0x00 bytes joined by a blank, up to the first empty piece
    Gaps,    // every 0x00 before a later non-zero byte a blank
};

// What a type the form does not show gives.
enum class OtherText {
    Digits,     // "%X" of the value
    Unsigned,   // "%u" of the value
    UpperWord,  // "%04X" of the value
    Text,       // the bytes as text, as "string" shows them
    Fixed,      // VALUE_FORM::otherText
};

constexpr uint32_t ValueTypes(std::initializer_list<int> codes) {
    uint32_t set = 0;
    for (int code : codes) set |= uint32_t(1) << code;
    return set;
}

struct VALUE_FORM {
    // The display types shown by their own rule; any other shows as other says.
    uint32_t types = ValueTypes({0, 1, 2, 3, 4, 5, 6, 7, 8});
    bool hexDigits = false;  // numbers and temperatures in hex digits ("%X"), as a Hex radix shows them
    HexText hex = HexText::Bytes;
    bool mah = false;  // a "u_number" counted in mA250ms shown in mAh
    TempText temp = TempText::Tenths;
    ByteTempText byteTemp = ByteTempText::AsWide;
    PlusText plus = PlusText::Pieces;
    bool binaryDecimal = false;  // "Binary" (8) as "%02d" of each byte instead of "%02X"
    // Numbers, temperatures and dates of the first two bytes whatever their count (the logger's word).
    bool word = false;
    OtherText other = OtherText::Digits;
    const char* otherText = "";
};

// Whether form shows disp by its own rule (else it shows as form.other says).
bool ValueFormShows(const VALUE_FORM& form, int disp);

// The text of a value of size bytes: its number is read little-endian from the first four of them (bytes
// the span lacks read as 0); strings and byte lists take the bytes the span holds, up to size.
std::string ValueText(int disp, std::span<const uint8_t> bytes, int size, const VALUE_FORM& form);
// The same for a number already read (the bytes are those of its four bytes), shown for a value of size
// bytes.
std::string ValueNumberText(int disp, uint32_t value, int size, const VALUE_FORM& form);

// The parts of a form that stand on their own.
// "%04d/%02d/%02d": the year above bit 9 counted from 1980 ("date") or 2000 ("date+" and disp 5).
std::string ValueDateText(uint32_t value, int disp);
// A temperature word in 0.1 K as "%3.1f" degrees.
std::string ValueTenthsText(uint32_t raw);
// Whole degrees of a temperature in 0.1 K as Degrees shows them: 16 bits of the whole degrees above 0 degrees
// C.
uint32_t ValueDegrees(uint32_t raw);
// A signed number by size: 8 bits for one byte, 16 for two, else 32.
int64_t ValueSignedBySize(uint32_t value, int size);

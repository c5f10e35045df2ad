#pragma once
// Entry of a parameter value: the text typed into a cell or read from a parameter file becomes the
// parameter's bytes, or is refused with its reason. One reading per display type, shared by every memory
// editor, their file imports and the assistant, so that each of them stores the same bytes or says why not:
// a value is stored only when it shows back as what was entered (or in the display's own form of it).
#include <cstdint>
#include <string>
#include <string_view>

// How a parameter's value is entered (its record as the entry sees it).
struct ENTRY_SHAPE {
    int disp = 0;                  // MEM_DISP
    int size = 0;                  // bytes
    bool reserved = false;         // a reserved parameter: never entered
    bool index = false;            // a Flexible index parameter: unsigned bytes
    bool q23 = false;              // fixed point with 9 fraction bits
    bool crate = false;            // ... shown as a "C-rate" with one decimal
    bool mah = false;              // unit "mA250ms": entered in mAh
    bool kelvin = false;           // unit "0.1K": a temperature taken as it stands
    bool hexInOrder = false;       // "Hex" bytes in image order (as "Binary"), not most significant first
    bool decimalRegister = false;  // a "Hex" register that a file gives in decimal
};

enum class ENTRY_FROM { Cell, File };

struct ENTRY_READING {
    ENTRY_FROM from = ENTRY_FROM::Cell;
    bool dec = true;     // the radix of the cell or of the file
    bool empty = false;  // a cell of empty data: entered raw
    // a file's value where an exported empty area reads back as empty: a one-byte temperature "-1" stays 0xFF
    bool keepErased = false;
    // a file that gives one-byte temperatures and signed numbers of up to three bytes as their bits in Dec
    // too (the stand-alone one-area editor's)
    bool bitsInDec = false;
};

enum class EntryRefusal {
    None,
    OutOfRange,
    NotANumber,
    Negative,
    NotADate,
    OtherArea,
    TooLong,
    LostSpaces,
    CutRow,
    TooFine,            // between two values the field keeps (a field kept in hundreds given as 150)
    NotHeld,            // a character a string cannot hold (detail names it)
    ControlCharacter,   // a control character in a string (detail names it)
    ExtraFields,        // a file's row with more fields than its columns: a value may hold a bare comma
    OtherCharacterSet,  // a file's text that is UTF-8 read in Latin-1 or Windows-1252 (detail: its UTF-8)
    UnicodeForm,        // a file saved in UTF-16 or UTF-32 (detail: which, "UTF-16LE")
};

enum class ENTRY_OUTCOME {
    Stored,   // the bytes hold the entry
    Cut,      // a file's text longer than its parameter: its first size characters were stored
              // (never inside a character: a string holds one byte per character)
    Refused,  // the bytes are unchanged; why names the reason
    NoDate,   // a file's date without '/': its reader stops with its format message
    Nothing,  // a file value of a format that files do not carry
};

struct ENTRY_RESULT {
    ENTRY_OUTCOME outcome = ENTRY_OUTCOME::Stored;
    EntryRefusal why = EntryRefusal::None;
    std::string storedAs;  // Cut: the text stored
    std::string detail{};  // NotHeld, ControlCharacter: the character; OtherCharacterSet: the UTF-8 reading;
                           // UnicodeForm: the character set
};

// The entry of text for a parameter of shape: bytes (shape.size of them) hold the current bytes and receive
// the new ones; they are unchanged unless the outcome is Stored or Cut.
ENTRY_RESULT EnterValue(const ENTRY_SHAPE& shape, std::string_view text, const ENTRY_READING& reading,
                        uint8_t* bytes);

// Strings. A string parameter holds one byte per character, the character's code: the characters U+0020
// to U+007E and U+00A0 to U+00FF (Latin-1 without its control characters). Its text, typed or in a file,
// is UTF-8; a file's field that is not UTF-8 (a string's bytes as they stand, as files written before
// carried them) reads one character per byte. Blanks are characters like any other, kept where they stand;
// in a "string+" a blank is the 0x00 between two words, so it stands only between two words. A text with
// a character the field cannot hold is refused and names it; a cell longer than the parameter is refused,
// a file's text stored cut at the parameter's size and named. A file's text that is exactly the Latin-1 or
// Windows-1252 reading of UTF-8 ("Ã©" for "é") is refused (OtherCharacterSet, EntryFileCharacters): a
// spreadsheet saved the file again in the wrong character set. The writer puts a "'" before such a text it
// means.

// The text a string parameter's bytes show (its value text, cell and file field alike): the bytes up to
// the first 0x00 ("string+": the pieces between 0x00 bytes, joined by a blank, up to the first empty one),
// each byte the character of its code, as UTF-8.
std::string EntryStringText(const uint8_t* bytes, int size, bool plus);
// Every one of size bytes as the character of its code, as UTF-8, zero bytes included: the text of bytes
// that are no parameter's (a block the console read, a history record's text), by the same rule.
std::string EntryBytesText(const uint8_t* bytes, int size);
// A text field of a file as text (UTF-8): the field as it stands when it is UTF-8, else each byte the
// character of its code, as a string's text is read. Every reader that keeps a file's text rather than its
// bytes (a table's cells, a name it compares) reads it through this, so that what it shows, sends and
// writes again is what the bytes of the field meant.
std::string EntryFileText(std::string_view field);
// The reverse of both: the code of each character of a text (read as a string's text is) into codes. A
// character above U+00FF is refused (NotHeld), and so is a control character (ControlCharacter) unless
// controls; the refusal names it in detail.
ENTRY_RESULT EntryTextBytes(std::string_view text, bool controls, std::string& codes);
// A file's string field is written so that a spreadsheet keeps it (platform::SheetKeptText), and read back
// through platform::SheetTextOf.
// Every text field a file gives (a string value, a table's text, a name, a block's characters), as it stands
// in the file: refused (OtherCharacterSet, detail what it reads as in UTF-8) when a spreadsheet saved the
// file again in Latin-1 or Windows-1252 (platform::SheetMisreadText), also behind a leading "'"; else nothing
// refused.
ENTRY_RESULT EntryFileCharacters(std::string_view field);
// A file's whole text, before any of its fields: refused (UnicodeForm, detail the character set's name) when
// it begins with the byte-order mark of UTF-16 or UTF-32 (FF FE, FE FF, FF FE 00 00, 00 00 FE FF), whose
// characters no field of it would read as; a UTF-8 byte-order mark and a text without a mark pass. Every
// import that runs EntryFileCharacters on its fields runs this on its file first, and refuses the file with
// its own heading and EntryReasonText.
ENTRY_RESULT EntryFileCharacterSet(std::string_view text);

// "out of range", "not a number", ...
const char* EntryRefusalText(EntryRefusal why);
// The reason as a box names it; a text too long for size bytes says so, and what was stored of it.
std::string EntryReasonText(const ENTRY_RESULT& result, int size);

// A number: blanks around it, an optional "-", the digits of the radix (hex may start with "0x"). NotANumber
// for anything else ("+12", "12abc", ""), OutOfRange beyond 32 bits.
struct ENTRY_NUMBER {
    int64_t value = 0;  // with its sign
    uint32_t bits = 0;  // two's complement of a negative number
};
EntryRefusal EntryParseNumber(std::string_view text, bool dec, ENTRY_NUMBER& number);
// A number that its unit or name may follow after a blank, as the history files write their fields
// ("3600 mV", "5 (PChgOverTempL1)"): the first word is read as EntryParseNumber reads a whole number.
EntryRefusal EntryParseLeadingNumber(std::string_view text, bool dec, ENTRY_NUMBER& number);
// Such a field's number within min..max (EntryWithin).
EntryRefusal EntryParseField(std::string_view text, bool dec, int64_t min, int64_t max, int64_t& value);
// A number outside min..max: Negative for a negative number where min is 0 or more, else OutOfRange.
EntryRefusal EntryWithin(int64_t value, int64_t min, int64_t max);
// "year/month/day" into the date value of a parameter of size bytes: every field whole digits and a day
// the calendar has (NotADate), the year within those the size holds (OutOfRange).
EntryRefusal EntryParseDate(std::string_view text, int disp, int size, uint32_t& value);
// The same, except that the date the bytes of size now hold is taken whatever it is: a gauge keeps dates
// no calendar has (erased data, a day 0), and they read back as they were shown.
EntryRefusal EntryParseDate(std::string_view text, int disp, int size, const uint8_t* current,
                            uint32_t& value);
// A date as a gauge's record keeps it, for files that are only shown: any month and day their bits hold
// (NotADate beyond), the year within those the size holds (OutOfRange).
EntryRefusal EntryParseDateAsKept(std::string_view text, int disp, int size, uint32_t& value);

// The value of a hex digit; -1 for another character.
int EntryHexDigit(char c);
// Largest unsigned value of size bytes (0xFFFFFFFF from 4 bytes on).
uint32_t EntryMaxOf(int size);
// Stores value little-endian into size bytes (bytes beyond the eighth take the sign of a negative value).
void EntryStoreValue(uint8_t* bytes, int size, int64_t value);

// Fixed point with 9 fraction bits. A "C-rate" text "[-]units[.digits]" (the first decimal counts) into the
// raw value; false for other text and for a value size bytes cannot hold.
bool EntryParseCrate(std::string_view text, int size, int64_t& raw);
// value << 9 when size bytes hold it (negative values only in four bytes or more).
bool EntryQ23FromInteger(int64_t value, int size, int64_t& raw);
// An integer for size bytes: a four-byte value beyond the signed range is the two's complement the hex
// display shows.
int64_t EntryQ23Signed(int64_t value, int size);

#pragma once
// The tool's one Motorola S-record codec: every reader and writer of S-record images (flash engine,
// memory exports and imports, flash update, packages, history files) goes through here and only picks
// its own messages, address map and line choices.
//
// Reading rules: types 0 (header, skipped unchecked), 1 (16-bit address), 2 (24-bit address), 8 and 9
// (end of file) are read; any other type (3, 5 and 7 included), an empty line, a count too small for the
// address and checksum, a line shorter than its count or a non-hexadecimal digit is a format error. A
// plain file must reach its S8 or S9 record (NoEndRecord otherwise); a deciphered text may simply end. Only
// the second character (the type) is examined, never the first. Digits may be either case. Blanks, CR and LF
// after the checksum are ignored; anything else after it is a format error.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace srec {

// Messages per caller; the defaults are the flash engine's wording.
struct Messages {
    std::string openError = "file open error!";
    std::string readError = "file read error!";
    // A plain file that ends before its S8/S9 record; empty: the readError text, which is how the flash
    // engine and the memory import word it.
    std::string noEndRecord;
    std::string formatError = "file error ! (format wrong)";
    std::string addressError = "file address error! ";
    std::string sumError = "file error ! (sum error)";
    std::string tooManyRecords =
        "file error ! (too many write records)\nThe image needs more than 5000 page writes and was not "
        "programmed.";
    // A record the caller's accept hook refused (the caller usually builds its own text).
    std::string refused;
};

enum class Status {
    Ok,
    OpenError,
    ReadError,
    NoEndRecord,
    FormatError,
    AddressError,
    SumError,
    TooManyRecords,
    Refused  // the caller's accept hook stopped the load
};

// The caller's text for a failure (empty for Ok).
const std::string& MessageFor(Status status, const Messages& messages);
// Shows that text in a plain box (nothing for Ok), inside a CLinkBoxScope.
void ShowStatus(Status status, const Messages& messages);

// Ones' complement of the low byte of the sum of bytes.
uint8_t Checksum(const uint8_t* bytes, size_t count);

// One parsed record. For data records address is the record's address and data/length its data bytes.
struct Record {
    char type = 0;  // '0'..'9'
    uint32_t address = 0;
    int length = 0;
    uint8_t data[255] = {};
    bool checksumOk = false;  // data records only
};

// What may follow a record's checksum on its line: blanks (every image reader), or anything (the BMR dump
// reader, which takes only the characters its count covers).
enum class Tail { Blanks, Anything };

// Parses one record. Ok also for a data record with a wrong checksum (checksumOk tells), so that a
// loader can report an address error first, as the image readers always did.
Status ParseRecord(std::string_view text, Record& record, Tail tail = Tail::Blanks);

// Writing. Types 0, 1, 5 and 9 carry a 16-bit address, 2 and 8 a 24-bit one, 3 and 7 a 32-bit one.
// The line has no line end.
std::string FormatRecord(int type, uint32_t address, const uint8_t* data, int length, bool upperCase = true);

struct LineOptions {
    int type = 0;           // 1 or 2; 0 chooses 1 when every address fits 16 bits, else 2
    int bytesPerLine = 16;  // 1..250
    bool upperCase = true;
    const char* lineEnd = "\n";
};
// Appends the data lines of data[0..length) at address.
void AppendDataLines(std::string& out, uint32_t address, const uint8_t* data, size_t length,
                     const LineOptions& options);

// Loading into images.
struct Region {
    uint32_t start = 0;  // flash address of bytes[0]
    uint8_t* bytes = nullptr;
    size_t size = 0;
};

struct LoadOptions {
    std::vector<Region> regions;
    // Applied to each data record's start address before it is placed (dual-bank swaps); none: unchanged.
    std::function<uint32_t(uint32_t)> remap;
    // Deciphers a joined hexadecimal text of a ".vqf" file; returns false when it cannot.
    std::function<bool(const std::string& cipherText, std::string& plain)> decipher;
    // Called for each data record after its address check and before its checksum check, with the
    // placed address; false stops the load with Refused (a loader that classifies or merges records).
    std::function<bool(uint32_t address, const uint8_t* data, int length)> accept;
    // Every file is read as lines, a ".vqf" one too (a reader of plain files: its cipher text then fails
    // as a wrong format or sum, as any other text that is no S-record would).
    bool linesOnly = false;
};

// How the text of one file is cut into records.
enum class TextForm {
    Lines,   // a plain file: one record per line; the text must reach an S8 or S9 record (NoEndRecord)
    Pieces,  // a deciphered text: records run from one 'S' to the next; it may end without S8/S9
};

// Places every data record of text into the regions. A record that starts outside every region or runs
// past the end of its region is an address error; nothing is written outside a region.
Status LoadText(std::string_view text, TextForm form, const LoadOptions& options);

// Reads one file: ".vqf" (the extension of the file name, exactly) is joined, deciphered and read as
// pieces, anything else as lines. A failed decipher is a read error.
Status LoadFile(const std::string& path, const LoadOptions& options);

// "a.mot,b.mot," -> {"a.mot", "b.mot"}: empty names are skipped, at most maxNames kept.
std::vector<std::string> SplitNames(std::string_view names, size_t maxNames = 10);

// Page write records: an image cut into writes that never cross a 1 KB block, never hold an erased
// 32-bit word (0xFFFFFFFF) and hold at most 160 bytes (whole words).
constexpr int WRITE_RECORD_BYTES = 160;
constexpr int WRITE_RECORD_MAX = 5000;
constexpr uint32_t WRITE_BLOCK_BYTES = 0x400;

struct ST_WRITE_RECORD {
    int address;
    uint8_t length;  // 4..160, a multiple of 4
    uint8_t data[WRITE_RECORD_BYTES];
};

// Appends the records of image (size a multiple of 4, at flash address base) to records[count ..
// capacity). Returns false when they do not fit (count is then left as it was on entry) and for a size
// that is not a multiple of 4.
bool BuildWriteRecords(const uint8_t* image, size_t size, uint32_t base, ST_WRITE_RECORD* records,
                       int capacity, int& count);

}  // namespace srec

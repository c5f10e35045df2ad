#pragma once
// Reading the fields of definition files: texts checked against their capacity, hexadecimal and decimal
// numbers, flags, display-type names, and CSV lines. Every reader returns false with a message text in err
// and never cuts or overruns.
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace definitions {

std::string_view Trim(std::string_view s);

// "Configuration File Error!\n<detail>"
std::string ConfigError(std::string_view detail);
// "Configuration File Error!\n<detail>\nParameter name is [record]"
std::string ConfigError(std::string_view detail, std::string_view record);

// Fails when text has more than capacity - 1 bytes (the terminating zero needs the last one).
bool CheckText(std::string_view text, size_t capacity, std::string_view field, std::string_view record,
               std::string& err);
// Copies text that fits (checked before) and terminates it.
inline void CopyText(char* dst, size_t capacity, std::string_view text) {
    size_t n = text.size() < capacity ? text.size() : capacity - 1;
    std::memcpy(dst, text.data(), n);
    dst[n] = '\0';
}
template <size_t N>
bool CopyChecked(char (&dst)[N], std::string_view text, std::string_view field, std::string_view record,
                 std::string& err) {
    if (!CheckText(text, N, field, record, err)) return false;
    CopyText(dst, N, text);
    return true;
}

// Hexadecimal (optional 0x) or decimal number from 0 to 0x7FFFFFFF, blanks around allowed. Empty text is a
// failure; callers that allow an absent value test for it first.
bool ParseHex(std::string_view text, int& value);
// The same with the standard message naming field and record on failure.
bool ReadHex(std::string_view text, std::string_view field, std::string_view record, int& value,
             std::string& err);
bool ReadDec(std::string_view text, std::string_view field, std::string_view record, int& value,
             std::string& err);
// Flag: "True"/"1" 1, "False"/"0"/empty 0; -1 for any other text.
int ParseFlag(std::string_view text);
bool ReadFlag(std::string_view text, std::string_view field, std::string_view record, int& value,
              std::string& err);

// Display types: code or -1.
int BaseCode(std::string_view text);    // SBS Base / Divide_Disp
int AccessCode(std::string_view text);  // SBS Access
int DispCode(std::string_view text);    // memory Disp and the item tables
// Memory display code with the rule for reserved records: an unknown text gives 13 when the name is
// "Reserved" or "[Reserved]", else the "Unknown format!" message.
bool ReadDisp(std::string_view text, std::string_view name, int& code, std::string& err);
// "Unknown format!\n<Base = %s>\nParameter name is [%s]"
std::string UnknownBase(std::string_view text, std::string_view name);
// Code of the Info element's Memory text; 3 for empty; -1 for an unknown text.
int MemorySizeCode(std::string_view text);

// name == prefix followed by a decimal index (no sign, at most 3 digits).
bool IndexedName(std::string_view name, std::string_view prefix, int& index);

// Lines of a user CSV definition: fields split at commas, "..." quoting with "" for a quote, unquoted
// fields trimmed; empty lines and lines starting with '#' skipped; LF or CRLF; a UTF-8 BOM skipped.
class CsvLines {
  public:
    explicit CsvLines(std::string_view text);
    // Next record; false at the end or on error (err not empty then).
    bool Next(std::vector<std::string>& fields, std::string& err);
    int LineNumber() const { return line_; }

  private:
    std::string_view text_;
    size_t pos_ = 0;
    int line_ = 0;
};

// "Configuration File Error!\n<line %d: detail>"
std::string CsvError(int line, std::string_view detail);

}  // namespace definitions

/*
 * Provides the text helpers used to read definition records from configuration files: trimming,
 * decimal, hexadecimal and flag parsing, name-to-code tables, indexed names and a CSV line reader.
 * CsvLines::Next splits each record line into fields, and the Read* functions convert single
 * fields. On a bad field they fill err with a ConfigError message naming the field and the record,
 * and leave the caller to stop. ConfigError and CsvError give every message the same
 * "Configuration File Error!" frame.
 */
#include "definitions/DefinitionText.h"

#include <cstdint>

namespace definitions {
namespace {

struct NameCode {
    std::string_view name;
    int code;
};

// Codes are not contiguous: 7 and 9 have no name here. kDisp gives two names the code 13.
constexpr NameCode kBase[] = {{"Hex", 0},         {"Dec", 1},         {"SDec", 2},         {"Temp", 3},
                              {"Date", 4},        {"Date+", 5},       {"String", 6},       {"Binary", 8},
                              {"Hex(Block)", 10}, {"Dec(Block)", 11}, {"SDec(Block)", 12}, {"Reserved", 13}};
constexpr NameCode kAccess[] = {{"Read Word", 0},  {"Write Word", 1},  {"Read / Write Word", 2},
                                {"Read Block", 3}, {"Write Block", 4}, {"Read / Write Block", 5},
                                {"Reserved", 6}};
constexpr NameCode kDisp[] = {{"Hex", 0},    {"u_number", 1},  {"s_number", 2},   {"temp", 3},
                              {"date", 4},   {"date+", 5},     {"string", 6},     {"string+", 7},
                              {"Binary", 8}, {"Reserved", 13}, {"[Reserved]", 13}};
constexpr NameCode kMemory[] = {{"32k", 1}, {"48k", 2}, {"64k", 3}, {"96k", 4}, {"128k", 5}};

// Linear, case-sensitive, exact match. Returns the first matching code, or -1 when no name
// matches.
template <size_t N>
int Lookup(const NameCode (&table)[N], std::string_view text) {
    for (const NameCode& e : table)
        if (e.name == text) return e.code;
    return -1;
}

bool ParseNumber(std::string_view text, int base, int& value) {
    text = Trim(text);
    // "0x" alone is not stripped, because the size must exceed 2. The 'x' then fails as a digit.
    if (base == 16 && text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
        text.remove_prefix(2);
    if (text.empty()) return false;
    int64_t v = 0;
    // Signs are not accepted, so negative numbers fail.
    for (char c : text) {
        int d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else
            return false;
        v = v * base + d;
        // Checked after each digit: "7FFFFFFF" passes, while "80000000" fails. value is written
        // only on success.
        if (v > 0x7FFFFFFF) return false;
    }
    value = static_cast<int>(v);
    return true;
}

bool ReadNumber(std::string_view text, int base, std::string_view field, std::string_view record, int& value,
                std::string& err) {
    if (ParseNumber(text, base, value)) return true;
    err = ConfigError(std::string(field) + " = " + std::string(text) + " is not a " +
                          (base == 16 ? "hexadecimal" : "decimal") + " number",
                      record);
    return false;
}

}  // namespace

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r' || s.front() == '\n'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
        s.remove_suffix(1);
    return s;
}

std::string ConfigError(std::string_view detail) {
    std::string s = "Configuration File Error!\n<";
    s += detail;
    s += '>';
    return s;
}

std::string ConfigError(std::string_view detail, std::string_view record) {
    std::string s = ConfigError(detail);
    s += "\nParameter name is [";
    s += record;
    s += ']';
    return s;
}

bool CheckText(std::string_view text, size_t capacity, std::string_view field, std::string_view record,
               std::string& err) {
    // capacity includes room for a terminator: with 16, at most 15 characters pass.
    if (text.size() < capacity) return true;
    err = ConfigError(std::string(field) + " is longer than " + std::to_string(capacity - 1) + " characters",
                      record);
    return false;
}

bool ParseHex(std::string_view text, int& value) { return ParseNumber(text, 16, value); }

bool ReadHex(std::string_view text, std::string_view field, std::string_view record, int& value,
             std::string& err) {
    return ReadNumber(text, 16, field, record, value, err);
}

bool ReadDec(std::string_view text, std::string_view field, std::string_view record, int& value,
             std::string& err) {
    return ReadNumber(text, 10, field, record, value, err);
}

int ParseFlag(std::string_view text) {
    text = Trim(text);
    if (text == "True" || text == "1") return 1;
    // Empty text counts as False. Matching is case-sensitive, so "true" yields -1.
    if (text == "False" || text == "0" || text.empty()) return 0;
    return -1;
}

bool ReadFlag(std::string_view text, std::string_view field, std::string_view record, int& value,
              std::string& err) {
    value = ParseFlag(text);
    if (value >= 0) return true;
    err = ConfigError(std::string(field) + " = " + std::string(text) + " is neither True nor False", record);
    return false;
}

int BaseCode(std::string_view text) { return Lookup(kBase, text); }
int AccessCode(std::string_view text) { return Lookup(kAccess, text); }
int DispCode(std::string_view text) { return Lookup(kDisp, text); }

std::string UnknownBase(std::string_view text, std::string_view name) {
    return "Unknown format!\n<Base = " + std::string(text) + ">\nParameter name is [" + std::string(name) +
           "]";
}

bool ReadDisp(std::string_view text, std::string_view name, int& code, std::string& err) {
    code = DispCode(text);
    if (code >= 0) return true;
    // A record named Reserved is accepted with code 13 whatever its base text says.
    if (name == "Reserved" || name == "[Reserved]") {
        code = 13;
        return true;
    }
    err = UnknownBase(text, name);
    return false;
}

int MemorySizeCode(std::string_view text) {
    // An empty field gives the same code as "64k".
    if (text.empty()) return 3;
    return Lookup(kMemory, text);
}

bool IndexedName(std::string_view name, std::string_view prefix, int& index) {
    // One to three digits must follow the prefix. With prefix "Cell", "Cell012" gives 12, while
    // "Cell" and "Cell1234" give false.
    if (name.size() <= prefix.size() || name.size() > prefix.size() + 3 ||
        name.substr(0, prefix.size()) != prefix)
        return false;
    int v = 0;
    for (char c : name.substr(prefix.size())) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
    }
    index = v;
    return true;
}

CsvLines::CsvLines(std::string_view text) : text_(text) {
    // Skips a UTF-8 byte order mark so that the first field does not start with it.
    if (text_.substr(0, 3) == "\xEF\xBB\xBF") pos_ = 3;
}

bool CsvLines::Next(std::vector<std::string>& fields, std::string& err) {
    err.clear();
    while (pos_ < text_.size()) {
        size_t eol = text_.find('\n', pos_);
        if (eol == std::string_view::npos) eol = text_.size();
        std::string_view line = text_.substr(pos_, eol - pos_);
        pos_ = eol + 1;
        // Every physical line is counted, including skipped ones, so CsvError reports the file's
        // real line number.
        ++line_;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        // Only a '#' in the first column marks a comment. "  #x" is read as data.
        if (Trim(line).empty() || line.front() == '#') continue;

        fields.clear();
        size_t i = 0;
        while (true) {
            std::string field;
            while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
            if (i < line.size() && line[i] == '"') {
                ++i;
                bool closed = false;
                while (i < line.size()) {
                    if (line[i] == '"') {
                        // A doubled quote inside a quoted field stands for one quote. The field's
                        // inner text is not trimmed.
                        if (i + 1 < line.size() && line[i + 1] == '"') {
                            field += '"';
                            i += 2;
                            continue;
                        }
                        ++i;
                        closed = true;
                        break;
                    }
                    field += line[i++];
                }
                // Quoted fields cannot span lines, so a line end inside quotes is an error.
                if (!closed) {
                    err = CsvError(line_, "a quoted field is not closed");
                    return false;
                }
                while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
                if (i < line.size() && line[i] != ',') {
                    err = CsvError(line_, "text after a closing quote");
                    return false;
                }
            } else {
                size_t comma = line.find(',', i);
                if (comma == std::string_view::npos) comma = line.size();
                // Unquoted fields are trimmed, and may contain quotes.
                field = std::string(Trim(line.substr(i, comma - i)));
                i = comma;
            }
            fields.push_back(std::move(field));
            if (i >= line.size()) break;
            // A trailing comma yields one more empty field: "a," gives "a" and "".
            ++i;  // the comma
        }
        return true;
    }
    // End of text returns false with err empty. Callers tell it apart from a malformed line by
    // err.
    return false;
}

std::string CsvError(int line, std::string_view detail) {
    return ConfigError("line " + std::to_string(line) + ": " + std::string(detail));
}

}  // namespace definitions

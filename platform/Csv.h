#pragma once
// One reader and writer of comma-separated records for every CSV-shaped file of the tool (RFC 4180, read
// leniently): a field may be quoted, "" inside quotes is one quote, and a comma or line end inside quotes
// belongs to the field. Spreadsheets quote every field when they save; the tool's own writers quote only
// where a plain field would not read back.
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct CsvRecord {
    std::vector<std::string> fields;  // an empty line has one empty field
    bool ended = true;                // false for a last record that has no line end
    size_t line = 0;                  // the line it starts on, from 1
};

// The records of a text. LF or CR LF ends a record outside quotes; a UTF-8 byte-order mark at the start
// is skipped. A field that opens with '"' is quoted when its closing quote is followed by ',', a line end
// or the end of the text; otherwise it is taken as it stands up to the next comma or line end, so a stray
// quote never swallows the lines after it.
std::vector<CsvRecord> CsvRecords(std::string_view text);

// The fields of one line (up to its first line feed) read as a record.
std::vector<std::string> CsvFields(std::string_view line);

// The record's fields joined by commas as they read (quotes removed): what a line of the file says.
std::string CsvJoined(const std::vector<std::string>& fields);
// Each record of a text joined so: the lines of a file as the tool wrote it, whoever quoted it since.
std::vector<std::string> CsvLines(std::string_view text);

// One field as written: quoted, with quotes doubled, when it holds a comma, a quote or a line end.
std::string CsvField(std::string_view text);
// Appends "," and the field to a line.
void AppendCsvField(std::string& line, std::string_view text);
// A field that holds a user's text (a name, a value): quoted also when it begins or ends with a blank, so
// that a reader that trims its fields still gets every blank back. A text that needs none of it is written
// as it stands.
std::string CsvTextField(std::string_view text);
// One field quoted whatever it holds, as a spreadsheet saves it.
std::string CsvQuoted(std::string_view text);

}  // namespace platform

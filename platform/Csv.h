#pragma once
// One reader and writer of comma-separated records for every CSV-shaped file of the tool (RFC 4180, read
// leniently): a field may be quoted, "" inside quotes is one quote, and a comma or line end inside quotes
// belongs to the field. Spreadsheets quote every field when they save; the tool's own writers quote only
// where a plain field would not read back.
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Files.h"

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
// The fields without the empty ones at the end, which a spreadsheet that saved the file pads every row with
// to the width of the widest ("3,,," has one field left, an empty line saved as ",," none).
std::vector<std::string> CsvUnpadded(std::vector<std::string> fields);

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

// How a writer puts a field.
enum class CsvQuote {
    AsIs,    // as it stands: numbers, and the names and texts a file format has always written so
    Needed,  // CsvField
    Text,    // CsvTextField
};
std::string CsvPut(std::string_view text, CsvQuote quote);
// One record as a file holds it: the fields put as quote says, joined by commas, and a line feed.
std::string CsvRecordLine(const std::vector<std::string>& fields, CsvQuote quote = CsvQuote::AsIs);

// The one way the tool's tables leave as comma-separated files (the history readers' exports and logs):
// lines and records in order, each failure kept, so a caller tells which part did not get written. A write
// that does not go in whole is cut off again (AppendingFile): a file appended to keeps only whole rows.
class CsvFileWriter {
  public:
    // CreateNew: a file under a name the tool made, never replacing one (CreateNewFile); Path() tells the
    // name it was created under.
    enum class Mode { Replace, Append, CreateNew };
    CsvFileWriter(const std::string& path, Mode mode);
    // A file already created at path (one of CreateNewFiles), written and closed from here on.
    CsvFileWriter(std::FILE* file, const std::string& path) : path_(path), file_(file) {}
    CsvFileWriter(const CsvFileWriter&) = delete;
    CsvFileWriter& operator=(const CsvFileWriter&) = delete;

    bool IsOpen() const { return file_.IsOpen(); }
    const std::string& Path() const { return path_; }
    // Text as it stands (whole lines with their ends: banners, comments, records a caller built); false
    // when this or an earlier write failed.
    bool Write(std::string_view text);
    bool WriteRecord(const std::vector<std::string>& fields, CsvQuote quote = CsvQuote::AsIs);
    // True when the file was opened, every write went through and it closed.
    bool Close();

  private:
    std::string path_;
    AppendingFile file_;
    bool failed_ = false;
};

// A whole text into a file, replaced or appended to; false when it was not written whole.
bool WriteCsvFile(const std::string& path, std::string_view text,
                  CsvFileWriter::Mode mode = CsvFileWriter::Mode::Replace);

}  // namespace platform

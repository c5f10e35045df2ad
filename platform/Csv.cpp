/*
 * Reads comma-separated text into records and writes fields and records back, quoting only where a
 * field needs it. CsvRecords walks the text once: a field that opens with a quote goes through
 * QuotedField, and falls back to a plain field when that quote is not properly closed. CsvFields,
 * CsvLines and CsvJoined build on those records. On the writing side, CsvPut picks among CsvField,
 * CsvTextField and the plain text, and CsvRecordLine joins the fields. CsvFileWriter appends
 * through an AppendingFile and keeps the first failure, so every later write is refused.
 */
#include "platform/Csv.h"

#include <algorithm>

#include "platform/Files.h"

namespace platform {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// The end of the quoted field that opens at text[pos] (the index after its closing quote), or npos when
// the quote is not closed before a ',', a line end or the end of the text; field receives the unquoted
// text and lines the line ends inside it.
size_t QuotedField(std::string_view text, size_t pos, std::string& field, size_t& lines) {
    field.clear();
    lines = 0;
    for (size_t i = pos + 1; i < text.size(); ++i) {
        if (text[i] != '"') {
            // The line ends inside the quotes are counted so that the caller can keep numbering
            // the records after a multi-line field.
            if (text[i] == '\n') ++lines;
            field += text[i];
        } else if (i + 1 < text.size() && text[i + 1] == '"') {
            field += '"';
            ++i;
        } else if (i + 1 == text.size() || text.find_first_of(",\r\n", i + 1) == i + 1) {
            return i + 1;
        } else {
            return std::string_view::npos;
        }
    }
    return std::string_view::npos;
}

}  // namespace

std::vector<CsvRecord> CsvRecords(std::string_view text) {
    if (text.substr(0, kByteOrderMark.size()) == kByteOrderMark) text.remove_prefix(kByteOrderMark.size());
    std::vector<CsvRecord> records;
    size_t pos = 0;
    size_t line = 1;
    while (pos < text.size()) {
        CsvRecord record;
        record.line = line;
        while (true) {
            std::string field;
            size_t inside = 0;
            size_t end = text[pos] == '"' ? QuotedField(text, pos, field, inside) : std::string_view::npos;
            if (end == std::string_view::npos) {  // a plain field, up to the next comma or line end
                // A plain field stops at a comma or LF only; the CR of a CR LF end is dropped just
                // below, so "a\r\nb" gives "a", while a CR elsewhere stays in the field.
                end = std::min(text.find_first_of(",\n", pos), text.size());
                field.assign(text.substr(pos, end - pos));
                if (!field.empty() && field.back() == '\r') field.pop_back();
            } else {
                line += inside;
                // The CR after a closing quote is stepped over, so that pos lands on the LF that
                // ends the record.
                if (end < text.size() && text[end] == '\r') ++end;
            }
            record.fields.push_back(std::move(field));
            pos = end;
            // An empty line reaches here at once with one empty field.
            if (pos >= text.size() || text[pos] == '\n') break;
            ++pos;  // the comma
            // A comma that ends the text still opens a field: "a," reads as {"a", ""}.
            if (pos >= text.size()) {
                record.fields.emplace_back();
                break;
            }
        }
        // When the text runs out without a final LF, pos equals its size.
        record.ended = pos < text.size();
        records.push_back(std::move(record));
        ++pos;  // the line feed
        ++line;
    }
    return records;
}

std::vector<std::string> CsvFields(std::string_view line) {
    // Empty text yields no record, so the single empty field is supplied here, the same as an
    // empty line reads.
    std::vector<CsvRecord> records = CsvRecords(line.substr(0, line.find('\n')));
    return records.empty() ? std::vector<std::string>{std::string()} : std::move(records[0].fields);
}

std::string CsvJoined(const std::vector<std::string>& fields) {
    std::string text;
    for (size_t i = 0; i < fields.size(); ++i) text += (i > 0 ? "," : "") + fields[i];
    return text;
}

std::vector<std::string> CsvUnpadded(std::vector<std::string> fields) {
    while (!fields.empty() && fields.back().empty()) fields.pop_back();
    return fields;
}

std::vector<std::string> CsvLines(std::string_view text) {
    std::vector<std::string> lines;
    for (const CsvRecord& r : CsvRecords(text)) lines.push_back(CsvJoined(r.fields));
    return lines;
}

std::string CsvQuoted(std::string_view text) {
    std::string field = "\"";
    for (char c : text) {
        if (c == '"') field += '"';
        field += c;
    }
    field += '"';
    return field;
}

std::string CsvField(std::string_view text) {
    // For example, say "hi" is written as "say ""hi""" with its outer quotes.
    if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
    return CsvQuoted(text);
}

std::string CsvTextField(std::string_view text) {
    auto blank = [](char c) { return c == ' ' || c == '\t'; };
    if (!text.empty() && (blank(text.front()) || blank(text.back()))) return CsvQuoted(text);
    return CsvField(text);
}

void AppendCsvField(std::string& line, std::string_view text) {
    line += ',';
    line += CsvField(text);
}

std::string CsvPut(std::string_view text, CsvQuote quote) {
    switch (quote) {
        case CsvQuote::Needed:
            return CsvField(text);
        case CsvQuote::Text:
            return CsvTextField(text);
        case CsvQuote::AsIs:
            break;
    }
    return std::string(text);
}

std::string CsvRecordLine(const std::vector<std::string>& fields, CsvQuote quote) {
    std::string line;
    for (size_t i = 0; i < fields.size(); ++i) {
        if (i > 0) line += ',';
        line += CsvPut(fields[i], quote);
    }
    line += '\n';
    return line;
}

namespace {

AppendingFile OpenCsvFile(std::string& path, CsvFileWriter::Mode mode) {
    // Replace truncates the file. CreateNew may choose a numbered name and writes it back into
    // path, which is path_: path_ is declared before file_, so it is initialized first and Path()
    // reports the created name.
    if (mode == CsvFileWriter::Mode::Replace) return AppendingFile(std::fopen(path.c_str(), "wb"));
    return OpenAppending(path, mode == CsvFileWriter::Mode::CreateNew);
}

}  // namespace

CsvFileWriter::CsvFileWriter(const std::string& path, Mode mode)
    : path_(path), file_(OpenCsvFile(path_, mode)) {}

bool CsvFileWriter::Write(std::string_view text) {
    // Once a write fails, failed_ stays set and each later write is refused, so the file ends at
    // the failure.
    if (!file_.IsOpen() || failed_) return false;
    failed_ = !file_.Append(text);
    return !failed_;
}

bool CsvFileWriter::WriteRecord(const std::vector<std::string>& fields, CsvQuote quote) {
    return Write(CsvRecordLine(fields, quote));
}

bool CsvFileWriter::Close() { return file_.Close() && !failed_; }

bool WriteCsvFile(const std::string& path, std::string_view text, CsvFileWriter::Mode mode) {
    // Replace writes the whole text at once; WriteWholeFile removes a file that was cut short.
    if (mode == CsvFileWriter::Mode::Replace) return WriteWholeFile(path, text) == FileWrite::Written;
    CsvFileWriter file(path, mode);
    file.Write(text);
    return file.Close();
}

}  // namespace platform

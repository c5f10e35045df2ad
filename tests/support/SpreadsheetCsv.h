#pragma once
// A file re-saved as a spreadsheet saves CSV: read as Python's csv.reader reads it, every field written
// quoted with quotes doubled (csv.QUOTE_ALL) and CR LF after each row. Written here from the reader's
// rules, apart from the tool's own CSV codec, so that a round trip through it tests that codec.
#include <string>
#include <string_view>
#include <vector>

namespace sheet {

// csv.reader: a quote opens quoting only at the start of a field; inside, "" is one quote and another
// quote ends the quoting (what follows is taken as it stands); CR, LF or CR LF ends a row outside quotes.
inline std::vector<std::vector<std::string>> PythonRows(std::string_view text) {
    std::vector<std::vector<std::string>> rows;
    std::vector<std::string> row;
    std::string field;
    bool quoted = false, fieldStarted = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                field += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == '"' && !fieldStarted) {
            quoted = fieldStarted = true;
        } else if (c == ',') {
            row.push_back(field);
            field.clear();
            fieldStarted = false;
        } else if (c == '\r' || c == '\n') {
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            if (fieldStarted || !row.empty()) row.push_back(field);
            rows.push_back(row);  // an empty line is a row without fields
            row.clear();
            field.clear();
            fieldStarted = false;
        } else {
            field += c;
            fieldStarted = true;
        }
    }
    if (fieldStarted || !row.empty()) {
        row.push_back(field);
        rows.push_back(row);
    }
    return rows;
}

// csv.writer with quoting=csv.QUOTE_ALL: a row without fields is an empty line.
inline std::string QuoteAll(const std::vector<std::vector<std::string>>& rows) {
    std::string out;
    for (const std::vector<std::string>& row : rows) {
        for (size_t k = 0; k < row.size(); ++k) {
            out += k > 0 ? ",\"" : "\"";
            for (char c : row[k]) out += c == '"' ? std::string("\"\"") : std::string(1, c);
            out += '"';
        }
        out += "\r\n";
    }
    return out;
}

inline std::string Resaved(std::string_view text) { return QuoteAll(PythonRows(text)); }

}  // namespace sheet

/*
 * Converts a Sentry image to and from its two file forms. In the CSV form, the header lines come
 * first, then two version lines, then for each table a blank line, its title and all its rows. In
 * the text form, two "TQR" version lines come first, then each table's non-header rows as the
 * prefix, the optional row head and comma-joined values. Both imports first refuse UTF-16 and
 * UTF-32 text and read lines through CsvLines. They then walk the tables and cells in order,
 * advancing one offset through the image by each parsed cell's size. The import order must
 * therefore match the layout the export reads from.
 */
#include "history/sentry/SentryFiles.h"

#include "definitions/DefinitionText.h"
#include "definitions/ValueEntry.h"
#include "platform/Csv.h"
#include "platform/TextLines.h"

namespace sentry {

namespace {

constexpr const char* kFailed = "Failed to read data file !";

// Splits at every comma, with no quote handling, and always yields at least one part. For example,
// "" gives {""}, "a,,b" gives {"a", "", "b"}, and "a," gives {"a", ""}.
std::vector<std::string> SplitCommas(const std::string& text) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (true) {
        const size_t comma = text.find(',', start);
        parts.push_back(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos) return parts;
        start = comma + 1;
    }
}

// A forward-only cursor over the file's lines. At the end, Next returns false and leaves line
// unchanged.
struct Lines {
    std::vector<std::string> lines;
    size_t next = 0;
    bool Next(std::string& line) {
        if (next >= lines.size()) return false;
        line = lines[next++];
        return true;
    }
};

// A version line's value: its text without the blanks around it, so that it shows and is exported again as
// the gauge gave it; a text that a spreadsheet saved again in another character set is refused.
bool VersionValue(std::string_view text, std::string_view name, std::string& value, std::string& message) {
    text = definitions::Trim(text);
    if (const ENTRY_RESULT why = EntryFileCharacters(text); why.outcome == ENTRY_OUTCOME::Refused) {
        message = "Import data is wrong !\n[" + std::string(name) + "]: \"" + std::string(text) + "\" (" +
                  EntryReasonText(why, 0) + ")";
        return false;
    }
    value = text;
    return true;
}

// A file saved in UTF-16 or UTF-32 is refused by that name before any of its lines is read.
bool InUtf8(const std::string& text, std::string& message) {
    const ENTRY_RESULT why = EntryFileCharacterSet(text);
    if (why.outcome != ENTRY_OUTCOME::Refused) return true;
    message = std::string(kFailed) + "\n" + EntryReasonText(why, 0);
    return false;
}

// The line only needs to contain the name somewhere. The value is the first field after the first
// comma, so "Analytics version major,3,," gives "3" and any padding fields are ignored.
bool ReadVersion(Lines& r, const char* name, std::string& value, std::string& message) {
    std::string line;
    if (!r.Next(line)) {
        message = std::string(kFailed) + "\n[- " + name + "]";
        return false;
    }
    if (line.find(name) == std::string::npos) {
        message = std::string("Import data is wrong!\nThere is no [") + name + "]";
        return false;
    }
    const size_t comma = line.find(',');
    if (comma == std::string::npos) {
        message = "Import data format is wrong !";
        return false;
    }
    return VersionValue(SplitCommas(line.substr(comma + 1))[0], name, value, message);
}

// Where a refused value stands, as the grid shows it (rows and columns from 1 below and right of the heads).
std::string CellPlace(const std::string& table, int row, int col) {
    return "[" + table + ": row = " + std::to_string(row) + ", col = " + std::to_string(col) + "]";
}

// One data row's fields into the image from place at.
bool ReadRow(const Table& t, int r, const std::vector<std::string>& fields, std::vector<uint8_t>& image,
             int& at, std::string& message) {
    // Column 0 is the row head and is skipped. Only Data cells take bytes, but the row must still
    // supply a field for every column. The bounds check comes before ParseValue so that a parse
    // never writes past the image.
    const std::vector<Cell>& row = t.cells[size_t(r)];
    if (fields.size() < row.size()) {
        message = kFailed;
        return false;
    }
    for (size_t c = 1; c < row.size(); ++c) {
        const Cell& cell = row[c];
        if (cell.kind != CellKind::Data) continue;
        if (size_t(at) + size_t(cell.size) > image.size()) {
            message = kFailed;
            return false;
        }
        if (!ParseValue(fields[c], cell, image.data() + at, CellPlace(t.title, r, int(c)), message))
            return false;
        at += cell.size;
    }
    return true;
}

bool BreaksCsv(const std::string& text) { return text.find_first_of(",\r\n") != std::string::npos; }

}  // namespace

bool ExportCsv(const std::vector<Table>& tables, const std::vector<uint8_t>& image, const Versions& versions,
               const std::string& date, std::string& text, std::string& problem) {
    // These are the header lines that ImportCsv passes over without reading.
    text = "* Corvane Electronics Corp. SENTRY3 data File\n* File created " + date + "* \n";
    text += platform::CsvRecordLine({"Analytics version major", versions.major}) +
            platform::CsvRecordLine({"Analytics version minor", versions.minor});
    const std::vector<int> offsets = Offsets(tables);
    for (size_t t = 0; t < tables.size(); ++t) {
        // A line end in a title would split the title line, and the import's title check would
        // then meet the wrong line.
        if (tables[t].title.find_first_of("\r\n") != std::string::npos) {
            problem =
                "The title of table " + std::to_string(t + 1) + " holds a line end; it cannot be exported.";
            return false;
        }
        // ImportCsv reads exactly two lines per table here: the blank one and the title.
        text += "\n" + tables[t].title + "\n";
        // Every row goes out, header rows included. ImportCsv consumes a line for each row and
        // skips the header ones.
        for (const auto& row : FileTexts(tables[t], image, offsets[t])) {
            for (const std::string& cell : row) {
                // A comma or a line end in a cell would move every later value of the file.
                if (BreaksCsv(cell)) {
                    problem = "The text [" + cell + "] of table " + std::to_string(t + 1) +
                              " holds a comma or a line end; the data cannot be exported.";
                    return false;
                }
            }
            text += platform::CsvRecordLine(row);
        }
    }
    return true;
}

bool ImportCsv(const std::string& text, const std::vector<Table>& tables, std::vector<uint8_t>& image,
               Versions& versions, std::string& message) {
    if (!InUtf8(text, message)) return false;
    Lines r{platform::CsvLines(text)};  // a spreadsheet may have quoted every field
    std::string line;
    // Skips the three header lines without checking their text.
    for (int i = 0; i < 3; ++i)
        if (!r.Next(line)) {
            message = kFailed;
            return false;
        }
    if (!ReadVersion(r, "Analytics version major", versions.major, message) ||
        !ReadVersion(r, "Analytics version minor", versions.minor, message))
        return false;
    // The tables lie one after another in the image, in the order given, so a single running
    // offset serves them all.
    int at = 0;
    for (const Table& t : tables) {
        std::string title;
        if (!r.Next(line) || !r.Next(title)) {
            message = kFailed;
            return false;
        }
        // The match is a substring test, so a title that gained quotes or extra text still passes.
        if (title.find(t.title) == std::string::npos) {
            message = "Import data is wrong !\nThere is no [" + t.title + "]";
            return false;
        }
        for (int row = 0; row < t.Rows(); ++row) {
            if (!r.Next(line)) {
                message = kFailed;
                return false;
            }
            // A header row uses up its line but no image bytes.
            if (t.HeaderRow(row)) continue;
            if (!ReadRow(t, row, SplitCommas(line), image, at, message)) return false;
        }
    }
    return true;
}

// Row 0 of each table, its header, is left out. Each other row is written as the prefix, the row
// head when rowHeadInText is set, then ",value" for every further column. For example, prefix "P"
// with head "A" and values 5 and 6 gives "PA,5,6".
std::string ExportText(const std::vector<Table>& tables, const std::vector<uint8_t>& image,
                       const Versions& versions) {
    std::string text = "TQR major version:" + versions.major + "\nTQR minor version:" + versions.minor + "\n";
    const std::vector<int> offsets = Offsets(tables);
    for (size_t t = 0; t < tables.size(); ++t) {
        const auto texts = FileTexts(tables[t], image, offsets[t]);
        for (size_t row = 1; row < texts.size(); ++row) {
            text += tables[t].prefix + (tables[t].rowHeadInText ? texts[row][0] : "");
            for (size_t c = 1; c < texts[row].size(); ++c) text += "," + texts[row][c];
            text += "\n";
        }
    }
    return text;
}

namespace {

// With Table 5, column 2 and the columns past it get their own texts. A two-row table, one header
// and one data row, names only the column.
std::string MissingValue(const Table& t, int row, int col) {
    std::string where;
    if (t.messageName == "Table 5" && col > 1)
        return col == 2 ? "Import data is wrong!\nThere is no data[Table5: CycleCount, data num = " +
                              std::to_string(row) + "]"
                        : "Import data is wrong!\nThere is no data[Table 5: FCC data, num = " +
                              std::to_string(row) + "]";
    if (t.Rows() == 2)
        return "Import data is wrong!\nThere is no data[" + t.messageName + ": col = " + std::to_string(col) +
               "]";
    return "Import data is wrong!\nThere is no data[" + t.messageName + ": row = " + std::to_string(row) +
           ", col = " + std::to_string(col) + "]";
}

// The tag may sit anywhere in the line. The value is the text after it, with the trailing empty
// fields dropped and the rest joined again. The tag's final colon is left out of any message, so
// "TQR major version:" is reported as "TQR major version".
bool ReadTqrVersion(Lines& r, const char* tag, std::string& value, std::string& message) {
    std::string line;
    if (!r.Next(line)) {
        message = ".txt file read error!";
        return false;
    }
    const size_t at = line.find(tag);
    if (at == std::string::npos) {
        message = std::string("Import data is wrong!\nThere is no [") +
                  std::string(tag).substr(0, std::string(tag).size() - 1) + "]";
        return false;
    }
    // The text after the tag, without the empty fields a spreadsheet padded the line with.
    return VersionValue(
        platform::CsvJoined(platform::CsvUnpadded(SplitCommas(line.substr(at + std::string(tag).size())))),
        std::string_view(tag).substr(0, std::string_view(tag).size() - 1), value, message);
}

}  // namespace

bool ImportText(const std::string& text, const std::vector<Table>& tables, std::vector<uint8_t>& image,
                Versions& versions, std::string& message) {
    if (!InUtf8(text, message)) return false;
    Lines r{platform::CsvLines(text)};  // a spreadsheet may have quoted every field
    if (!ReadTqrVersion(r, "TQR major version:", versions.major, message) ||
        !ReadTqrVersion(r, "TQR minor version:", versions.minor, message))
        return false;
    int at = 0;
    for (const Table& t : tables) {
        for (int row = 1; row < t.Rows(); ++row) {
            std::string line;
            if (!r.Next(line)) {
                message = ".txt file read error!";
                return false;
            }
            // Splitting what follows the expected start puts the text before the first comma,
            // which is empty for an exported line, at field 0. Value c then lands at field c,
            // matching cell column c.
            const std::string expected = t.prefix + (t.rowHeadInText ? t.cells[size_t(row)][0].text : "");
            const size_t found = line.find(expected);
            if (found == std::string::npos) {
                message = "Import data is wrong!\nThere is no [" + expected + "]";
                return false;
            }
            const std::vector<std::string> fields = SplitCommas(line.substr(found + expected.size()));
            const auto& cells = t.cells[size_t(row)];
            // Here every column past the head is parsed, whatever its kind, each advancing the
            // offset by its cell's size.
            for (size_t c = 1; c < cells.size(); ++c) {
                if (c >= fields.size()) {
                    message = MissingValue(t, row, int(c));
                    return false;
                }
                // The bounds check comes before ParseValue writes the cell's bytes at the running
                // offset.
                if (size_t(at) + size_t(cells[c].size) > image.size()) {
                    message = ".txt file read error!";
                    return false;
                }
                if (!ParseValue(fields[c], cells[c], image.data() + at, CellPlace(t.messageName, row, int(c)),
                                message))
                    return false;
                at += cells[c].size;
            }
        }
    }
    return true;
}

}  // namespace sentry

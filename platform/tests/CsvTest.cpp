// The CSV records of the tool's files: plain and quoted fields, both line ends, the byte-order mark, and
// fields written and read back unchanged whether the tool or a spreadsheet quoted them.
#include <gtest/gtest.h>

#include <random>

#include "platform/Csv.h"
#include "platform/TempFolder.h"

namespace {

using Rows = std::vector<std::vector<std::string>>;

Rows FieldsOf(std::string_view text) {
    Rows rows;
    for (const platform::CsvRecord& r : platform::CsvRecords(text)) rows.push_back(r.fields);
    return rows;
}

TEST(Csv, ReadsRecords) {
    struct Case {
        const char* text;
        Rows rows;
    };
    const Case cases[] = {
        {.text = "", .rows = {}},
        {.text = "a,b\r\nc", .rows = {{"a", "b"}, {"c"}}},
        {.text = "\n,\n", .rows = {{""}, {"", ""}}},
        {.text = "\"a,b\",\"say \"\"hi\"\"\"\n", .rows = {{"a,b", "say \"hi\""}}},
        {.text = "\"two\r\nlines\",x\r\ny", .rows = {{"two\r\nlines", "x"}, {"y"}}},
        {.text = "\"\",\"\"", .rows = {{"", ""}}},
        {.text = "\xEF\xBB\xBF\"Class\",x", .rows = {{"Class", "x"}}},
        // Quotes that do not close a field are text: the lines after them stay lines.
        {.text = "\"ab,c\nd\"e,f\n", .rows = {{"\"ab", "c"}, {"d\"e", "f"}}},
        {.text = "a\"b\"c,\"x\"y\n", .rows = {{"a\"b\"c", "\"x\"y"}}},
    };
    for (const Case& c : cases) EXPECT_EQ(FieldsOf(c.text), c.rows) << c.text;
}

TEST(Csv, TellsLinesAndTheMissingLastLineEnd) {
    const std::vector<platform::CsvRecord> records = platform::CsvRecords("a\n\"b\nc\",d\r\ne,f");
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].line, 1u);
    EXPECT_EQ(records[1].line, 2u);
    EXPECT_EQ(records[2].line, 4u);
    EXPECT_TRUE(records[1].ended);
    EXPECT_FALSE(records[2].ended);
    EXPECT_EQ(platform::CsvFields("x,\"y,z\""), (std::vector<std::string>{"x", "y,z"}));
}

// Any fields, written by the tool (as fields or as a user's texts) or quoted whole as a spreadsheet saves
// them, read back as they were; a user's text written plain has nothing a trimming reader would take away.
TEST(Csv, WrittenFieldsReadBack) {
    std::mt19937 random(29);
    const std::string alphabet = "ab,\"\r\n 0-\t";
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    for (int round = 0; round < 2000; ++round) {
        std::vector<std::string> fields(1 + random() % 5);
        for (std::string& f : fields)
            for (size_t n = random() % 6; n > 0; --n) f += alphabet[random() % alphabet.size()];
        if (fields.size() == 1 && fields[0].empty()) fields[0] = "x";  // an empty line is one empty field
        std::string own = platform::CsvField(fields[0]);
        std::string quoted = platform::CsvQuoted(fields[0]);
        std::string texts;
        for (size_t i = 0; i < fields.size(); ++i) {
            if (i > 0) platform::AppendCsvField(own, fields[i]);
            if (i > 0) quoted += "," + platform::CsvQuoted(fields[i]);
            const std::string text = platform::CsvTextField(fields[i]);
            EXPECT_TRUE(text.empty() || text.front() == '"' || (!blank(text.front()) && !blank(text.back())))
                << "[" << fields[i] << "]";
            texts += (i > 0 ? "," : "") + text;
        }
        for (const std::string& text : {own + "\n", quoted + "\r\n", texts + "\n"}) {
            const Rows rows = FieldsOf(text + "next");
            ASSERT_EQ(rows.size(), 2u) << text;
            EXPECT_EQ(rows[0], fields) << text;
        }
    }
}

// A user's text is quoted where a plain field would lose something: a comma, a quote, a line end, or a blank
// at either end that a trimming reader would drop. Any other text is written as it stands.
TEST(Csv, TextFieldsAreQuotedOnlyWhereTheyNeedIt) {
    struct Case {
        const char* text;
        const char* written;
    };
    const Case cases[] = {
        {"plain", "plain"},
        {"", ""},
        {"in side", "in side"},
        {"a,b", "\"a,b\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {" lead", "\" lead\""},
        {"trail ", "\"trail \""},
        {" ", "\" \""},
        {"\ttab", "\"\ttab\""},
        {"two\nlines", "\"two\nlines\""},
        {"caf\xC3\xA9", "caf\xC3\xA9"},
    };
    for (const Case& c : cases) EXPECT_EQ(platform::CsvTextField(c.text), c.written) << c.text;
    // The fields the tool writes without that rule keep their form.
    EXPECT_EQ(platform::CsvField(" - Cell1"), " - Cell1");
}

}  // namespace

namespace {

// Every way a writer puts a field gives back, through the reader, what it was given; AsIs leaves the text
// exactly as the file formats that never quoted have always written it.
TEST(CsvWriter, RecordsReadBackAsTheyWereWritten) {
    const std::vector<std::string> fields = {"plain", "",       "a,b",        "say \"hi\"",
                                             " lead", "trail ", "caf\xC3\xA9"};
    for (platform::CsvQuote quote : {platform::CsvQuote::Needed, platform::CsvQuote::Text}) {
        const std::string line = platform::CsvRecordLine(fields, quote);
        ASSERT_EQ(line.back(), '\n');
        const Rows rows = FieldsOf(line);
        ASSERT_EQ(rows.size(), 1u) << line;
        EXPECT_EQ(rows[0], fields) << line;
    }
    EXPECT_EQ(platform::CsvRecordLine({"a", " b", "c,d"}), "a, b,c,d\n");
    EXPECT_EQ(platform::CsvRecordLine({" b"}, platform::CsvQuote::Needed), " b\n");
    EXPECT_EQ(platform::CsvRecordLine({" b"}, platform::CsvQuote::Text), "\" b\"\n");
    EXPECT_EQ(platform::CsvRecordLine({}), "\n");
    EXPECT_EQ(platform::CsvRecordLine({"", ""}), ",\n");
}

// A file is replaced, then appended to; a file that cannot be made is told by IsOpen and by Close, and no
// write to it claims success.
TEST(CsvWriter, FilesAreReplacedAppendedOrRefused) {
    const platform::TempFolder folder;
    const std::string path = folder.Write("t.csv", "old text that is longer\n");
    {
        platform::CsvFileWriter file(path, platform::CsvFileWriter::Mode::Replace);
        ASSERT_TRUE(file.IsOpen());
        EXPECT_TRUE(file.Write("* banner\n"));
        EXPECT_TRUE(file.WriteRecord({"a", "b,c"}, platform::CsvQuote::Needed));
        EXPECT_TRUE(file.Close());
    }
    EXPECT_TRUE(platform::WriteCsvFile(path, "1,2\n", platform::CsvFileWriter::Mode::Append));
    EXPECT_EQ(folder.Read("t.csv"), "* banner\na,\"b,c\"\n1,2\n");

    platform::CsvFileWriter missing(folder.PathOf("no/such/folder/t.csv"),
                                    platform::CsvFileWriter::Mode::Replace);
    EXPECT_FALSE(missing.IsOpen());
    EXPECT_FALSE(missing.Write("x\n"));
    EXPECT_FALSE(missing.WriteRecord({"x"}));
    EXPECT_FALSE(missing.Close());
    EXPECT_FALSE(platform::WriteCsvFile(folder.Path(), "x\n"));  // a folder is no file
}

}  // namespace

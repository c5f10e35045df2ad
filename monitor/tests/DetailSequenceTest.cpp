/*
 * Checks two parts of the monitor against command tables built in the test: detail rows that split
 * one register's value into its bit fields, and sequence files that script gauge writes. Detail
 * rows come from CSbdcDetailDoc built from the tables and take their values from a CSbdcDoc
 * logger's last raw read, or zero when no logger is given. Sequence files are parsed from text and
 * loaded from a folder in name order up to a limit. They are then run step by step on the
 * simulated gauge through an open port, and a run stops at the first refused step with a message.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "monitor/SbdcDetail.h"
#include "monitor/SbdcSequence.h"
#include "monitor/tests/MonitorWorld.h"

using namespace monitortest;

namespace {

// ---- Detail rows
// --------------------------------------------------------------------------------------------

void SetDetail(ST_SBS_XML_TBL& c, int k, const char* width, const char* name,
               std::vector<const char*> states) {
    // Fills detail field k with its bit width as text, its name, and one state text per value the
    // field can take, in value order; states beyond the given ones keep what the tables already
    // hold.
    std::snprintf(c.Detail[k].bit, sizeof c.Detail[k].bit, "%s", width);
    std::snprintf(c.Detail[k].param_name, sizeof c.Detail[k].param_name, "%s", name);
    for (size_t v = 0; v < states.size(); ++v)
        std::snprintf(c.Detail[k].b_[v], sizeof c.Detail[k].b_[v], "%s", states[v]);
}

// Only the four displayed texts, compared as a whole so an expected table can be written inline.
struct Row {
    std::string description, parameter, value, status;
    bool operator==(const Row&) const = default;
};

// Flattens the doc's rows for one logger, or for none when logger is null.
std::vector<Row> Rows(const CSbdcDetailDoc& doc, const CSbdcDoc* logger) {
    std::vector<Row> out;
    for (const SBDC_DETAIL_ROW& r : doc.Rows(logger))
        out.push_back({r.description, r.parameter, r.value, r.status});
    return out;
}

// 0x0035 is 0011 0101 in binary. Bit 0 is 1, so Enable takes its second state, On. The three-bit
// Reserved field is split into one row per bit, 0, 1, 0, each with "-" as status. The four-bit
// Mode field at bits 4 to 7 shows 0011 and its fourth state, m3. Only the first row names the
// register.
TEST(DetailRows, BreakARegisterIntoItsFields) {
    auto t = NewTables();
    ST_SBS_XML_TBL& c = AddCommand(*t, {0x16, "Status", BASE_HEX});
    c.Extension = 1;
    SetDetail(c, 0, "1", "Enable", {"Off\n", "On\n"});
    SetDetail(c, 1, "3", "Reserved", {});
    SetDetail(c, 2, "4", "Mode", {"m0\n", "m1\n", "m2\n", "m3\n"});
    // Without Extension set, 0x09 yields no register, so only 0x16 is split.
    AddCommand(*t, {0x09, "Voltage"});
    CSbdcDetailDoc detail;
    detail.BuildFrom(*t);
    ASSERT_EQ(detail.regs.size(), 1u);

    CSbdcDoc logger;
    logger.BuildFrom(*t);
    logger.cmd[0].rawValue = 0x0035;
    EXPECT_EQ(Rows(detail, &logger), (std::vector<Row>{{"Status", "[0]Enable\n", "1", "On\n"},
                                                       {"", "[1]Reserved\n", "0", "-"},
                                                       {"", "[2]Reserved\n", "1", "-"},
                                                       {"", "[3]Reserved\n", "0", "-"},
                                                       {"", "[4-7]Mode\n", "0011", "m3\n"}}));
    // Without a logger every value is 0.
    EXPECT_EQ(Rows(detail, nullptr)[0], (Row{"Status", "[0]Enable\n", "0", "Off\n"}));
    // The count includes the three split Reserved bits plus Enable and Mode, five in all.
    EXPECT_EQ(detail.RowCount(), 5);
    // The logger's last read failed: the old value is not shown as if it were current.
    logger.cmd[0].rawStale = 1;
    // Every row, the register's name row included, shows Error with an empty status.
    for (const Row& r : Rows(detail, &logger)) {
        EXPECT_EQ(r.value, "Error") << r.parameter;
        EXPECT_EQ(r.status, "") << r.parameter;
    }
}

// Fields are laid from bit 0 up and cut at bit 31. Low takes bits 0 to 29. The four-bit Reserved
// field keeps only bits 30 and 31, each on its own row, and Beyond gets no bits and no row. Widths
// "0" and "" add no row either. With 0x80000000 read only bit 31 is 1, and the 30-bit Low field
// shows an empty value and status.
TEST(DetailRows, ClampFieldWidthsToTheRegistersBits) {
    auto t = NewTables();
    ST_SBS_XML_TBL& c = AddCommand(*t, {0x51, "Safety", BASE_HEX});
    c.Extension = 1;
    SetDetail(c, 0, "30", "Low", {});
    SetDetail(c, 1, "4", "Reserved", {});   // only bits 30 and 31 remain
    SetDetail(c, 2, "2", "Beyond", {"x"});  // nothing remains
    SetDetail(c, 3, "0", "Zero", {});
    SetDetail(c, 4, "", "Unused", {});
    CSbdcDetailDoc detail;
    detail.BuildFrom(*t);
    CSbdcDoc logger;
    logger.BuildFrom(*t);
    logger.cmd[0].rawValue = int(0x80000000u);
    EXPECT_EQ(Rows(detail, &logger), (std::vector<Row>{{"Safety", "[0-29]Low\n", "", ""},
                                                       {"", "[30]Reserved\n", "0", "-"},
                                                       {"", "[31]Reserved\n", "1", "-"}}));
}

// Installing an empty function removes the hook, so the second notify runs nothing and the count
// stays at one.
TEST(DetailRows, RefreshRunsTheInstalledHook) {
    int calls = 0;
    SetDetailRefresh([&] { ++calls; });
    NotifyDetailRefresh();
    SetDetailRefresh({});
    NotifyDetailRefresh();
    EXPECT_EQ(calls, 1);
}

// ---- Sequence files
// ------------------------------------------------------------------------------------------

constexpr const char* kBanner = "* Corvane Electronics Corp. Sequence file for generic button.";

// Builds a file whose first line is the banner and whose third line is the name line; after two
// filler lines the steps begin at line six.
std::string File(const std::string& steps, const std::string& nameLine = "Name,Charge on,ignored") {
    return std::string(kBanner) + "\nline2\n" + nameLine + "\nline4\nline5\n" + steps;
}

// Each step is read into s.step as operation, command in hex, radix and data. Dec 4660 is the same
// word as Hex 1234, Bin is a radix the parser refuses, and an unknown operation is SEQ_NONE. A
// step cut after its command keeps Hex with data 0. Data that is too large, in a radix a block
// does not take, or with a non-hex digit is kept but marked invalid.
TEST(SequenceFile, ReadsNameAndSteps) {
    ST_SEQUENCE_INFO s;
    ASSERT_TRUE(ParseSequenceText(File("WriteWord,16,Hex,1234\nWait,0,Dec,250\nWriteBlock,4A,Hex,123\n"
                                       "WriteWord,16,Dec,4660\nWriteWord,17,Bin,1\nNothing,1,Hex,2\n"
                                       "WriteWord,18\nWriteWord,16,Hex,12345\nWriteBlock,4A,Dec,12\n"
                                       "WriteBlock,4B,Hex,12G4\nWriteWord,99,Hex,1\n"),
                                  s));
    EXPECT_EQ(s.name, "Charge on");
    const ST_SEQUENCE_STEP* st = s.step;
    EXPECT_EQ(st[0].operation, SEQ_WRITE_WORD);
    EXPECT_EQ(st[0].command, 0x16);
    EXPECT_EQ(st[0].data, 0x1234);
    EXPECT_EQ(st[0].length, 1);
    EXPECT_EQ(st[1].operation, SEQ_WAIT);
    EXPECT_EQ(st[1].data, 250);
    EXPECT_EQ(st[2].bytes, (std::vector<uint8_t>{0x01, 0x23}));  // an odd count gets a leading zero
    EXPECT_EQ(st[2].length, 2);
    EXPECT_EQ(st[3].radix, SEQ_RADIX_DEC);
    EXPECT_EQ(st[3].data, 4660);
    EXPECT_EQ(st[4].radix, SEQ_RADIX_INVALID);
    EXPECT_EQ(st[5].operation, SEQ_NONE);
    EXPECT_EQ(st[6].command, 0x18);  // fields after a missing comma stay 0
    EXPECT_EQ(st[6].radix, SEQ_RADIX_HEX);
    EXPECT_EQ(st[6].data, 0);
    EXPECT_FALSE(st[7].dataValid);  // a word above 0xFFFF
    EXPECT_FALSE(st[8].dataValid);  // a block in decimal
    EXPECT_FALSE(st[9].dataValid);  // not hexadecimal
    EXPECT_TRUE(st[0].dataValid);
}

// Inserting a carriage return before each newline turns the same text into a CR LF file, which
// must parse to the same name, bytes, data and validity, so no stray CR ends up in a step.
TEST(SequenceFile, ReadsCrLfFilesTheSameAsLf) {
    ST_SEQUENCE_INFO lf, crlf;
    const std::string text = File("WriteBlock,4A,Hex,0A0B\nWait,0,Dec,5\n");
    std::string dos;
    for (char c : text) {
        if (c == '\n') dos += '\r';
        dos += c;
    }
    ASSERT_TRUE(ParseSequenceText(text, lf));
    ASSERT_TRUE(ParseSequenceText(dos, crlf));
    EXPECT_EQ(lf.name, crlf.name);
    // All SEQUENCE_STEP_MAX slots are compared, the unused ones included.
    for (int k = 0; k < SEQUENCE_STEP_MAX; ++k) {
        EXPECT_EQ(lf.step[k].bytes, crlf.step[k].bytes);
        EXPECT_EQ(lf.step[k].data, crlf.step[k].data);
        EXPECT_EQ(lf.step[k].dataValid, crlf.step[k].dataValid);
    }
    EXPECT_EQ(crlf.step[0].bytes, (std::vector<uint8_t>{0x0A, 0x0B}));
}

TEST(SequenceFile, RefusesFilesThatAreNoSequenceFiles) {
    ST_SEQUENCE_INFO s;
    EXPECT_FALSE(ParseSequenceText("no banner\n2\nName,x\n4\n5\n", s));
    EXPECT_FALSE(ParseSequenceText(std::string(kBanner) + "\n2\nName,x\n4\n", s));  // four lines
    EXPECT_FALSE(ParseSequenceText(File("", "no comma here"), s));
    ASSERT_TRUE(ParseSequenceText(File("", "Name,last field"), s));
    EXPECT_EQ(s.name, "last field");
    ASSERT_TRUE(ParseSequenceText("xx" + File(""), s));  // the banner may stand anywhere in line 1
}

// Only .csv files that parse are listed, sorted by name. The short a2.csv, the dot-named file, the
// .txt file and the folder named sub.csv are skipped without any message.
TEST(SequenceFolder, LoadsInNameOrderSkippingBadFilesUpToTheLimit) {
    MonitorWorld world;
    world.dir.Write("SequenceFile/b.csv", File("", "Name,B"));
    world.dir.Write("SequenceFile/a.csv", File("", "Name,A"));
    world.dir.Write("SequenceFile/a2.csv", std::string(kBanner) + "\n2\nName,short\n4\n");
    world.dir.Write("SequenceFile/.hidden.csv", File("", "Name,hidden"));
    world.dir.Write("SequenceFile/c.txt", File("", "Name,text"));
    world.dir.Write("SequenceFile/sub.csv/x.csv", File("", "Name,folder"));
    std::vector<ST_SEQUENCE_INFO> list = LoadSequenceFileInfo(world.dir.PathOf("SequenceFile"));
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].name, "A");
    EXPECT_EQ(list[1].name, "B");
    EXPECT_TRUE(world.ui.Texts().empty());

    // Of 101 valid files the first 100 are kept and one limit message is posted; a missing folder
    // yields an empty list.
    for (int i = 0; i < 101; ++i) world.dir.Write("Many/s" + std::to_string(1000 + i) + ".csv", File(""));
    list = LoadSequenceFileInfo(world.dir.PathOf("Many"));
    EXPECT_EQ(list.size(), 100u);
    EXPECT_EQ(world.ui.Texts(), std::vector<std::string>{kSequenceLimitMessage});
    EXPECT_TRUE(LoadSequenceFileInfo(world.dir.PathOf("Absent")).empty());
}

// Steps run in order until one is refused. The Bin step sends nothing and the run goes on, and the
// Hex word to 0x01 is written. The decimal block stops the run with a message naming its
// operation, command, radix and data, so the step to 0x02 is never sent.
TEST(SequenceRun, RefusedStepsSendNothing) {
    MonitorWorld world;
    world.LoadSample();
    ST_SEQUENCE_INFO s;
    ASSERT_TRUE(ParseSequenceText(File("WriteWord,01,Bin,5\nWriteWord,01,Hex,7\nWriteBlock,4A,Dec,12\n"
                                       "WriteWord,02,Hex,9\n"),
                                  s));
    // The steps write through the shared port, so it is opened first and closed afterwards;
    // OpenComPort returns 1 here when the port opens.
    ASSERT_EQ(Serial.OpenComPort(), 1);
    world.gauge->ClearLog();
    // A run stopped by a refused step returns 0.
    EXPECT_EQ(ExecuteSequenceSteps(s, 0x16), 0);
    Serial.CloseComPort();
    std::vector<int> commands;
    for (const sim::LogEntry& e : world.gauge->Log()) commands.push_back(e.command);
    EXPECT_EQ(commands, std::vector<int>{0x01});  // the "Bin" step does nothing; the block step stops the run
    // The message shows the block data 12 as the word 0x000C.
    EXPECT_EQ(world.ui.LastText(),
              "Operation failure !\n\n<Sequence 2>\nOperation\t: WriteBlock\nCmd\t\t: 0x4A\nRadix\t\t: "
              "Dec\nData\t\t: "
              "0x000C");
}

}  // namespace

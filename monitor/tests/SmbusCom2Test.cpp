// The SMBus command console against the simulated gauge: single operations, the continuous table, table
// files, console logs and the pause handshake with a running logger.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "link/GaugeProtocol.h"
#include "monitor/SbdcEngine.h"
#include "monitor/SmbusCom2.h"
#include "monitor/tests/MonitorWorld.h"
#include "platform/FileSizeLimit.h"
#include "platform/Profile.h"
#include "tests/support/SpreadsheetCsv.h"

using namespace monitortest;

namespace {

// TIMER=500 matches the 500 ms logger tick used below. SBDC_LOG=1 lets a console operation pause a
// running logger by handshake; with 0 the guard question is asked instead, as the last test shows.
constexpr const char* kConsoleIni =
    "[COMMON]\nREC_INI=0\n[OPTIONS]\nABORT=0\nDIVIDE_FILE_SIZE=10\nEXEC_CONTINUOUS_COMM_NUM=6\n"
    "[SELECT]\nLOG=1\nTIMER=500\nEXTENSION_NUM=2\nDATA09=1\nSBDC_LOG=1\n";

// The result starts empty. Exec fills it with Success, a Failure text, or - for an unticked row.
CONSOLE_ROW R(int ticked, const char* cmd, const char* protocol, const char* data, const char* radix) {
    return {.ticked = ticked, .cmd = cmd, .protocol = protocol, .data = data, .radix = radix, .result = ""};
}

// Each Console owns a freshly loaded world and a new engine, so a test that builds one per case
// starts from no transactions and no shown texts.
class Console {
  public:
    explicit Console(const std::string& ini = kConsoleIni) : world(ini) { world.LoadSample(); }
    size_t Transactions() const { return size_t(world.gauge->TransactionCount()); }
    sim::LogEntry Last() const { return world.gauge->LastEntry(); }

    MonitorWorld world;
    CSmbusCom2Engine engine;
};

// ---- Single operations ------------------------------------------------------------------------------------

TEST(ConsoleSingle, ReadWordShowsHexOrDecimalAndSwitchesRadix) {
    // 0x0BB8 is 3000. With rwDec set the read shows 3000, a switch to Hex renders it as lowercase
    // 0bb8, and the console record keeps the value as read, in decimal with radix 1. With PEC off
    // the PEC cell shows -- and no box appears.
    Console c;
    c.world.gauge->SetWord(0x92, 0x0BB8);
    SMBUS_CONSOLE_CONTROLS& k = c.engine.Controls();
    k.rwCmd = "92";
    k.rwDec = 1;
    c.engine.OnClickedReadWord();
    EXPECT_EQ(k.rwData, "3000");
    c.engine.OnClickedRwHex();
    EXPECT_EQ(k.rwData, "0bb8");
    c.engine.OnClickedRwHex();  // already Hex: nothing changes
    EXPECT_EQ(k.rwData, "0bb8");
    EXPECT_EQ(theApp.consoleRecordsFilled.load(), 1);
    EXPECT_EQ(theApp.consoleRecords[0].data, "3000");
    EXPECT_EQ(theApp.consoleRecords[0].radix, 1);
    EXPECT_EQ(c.engine.PecText(), "--");
    EXPECT_TRUE(c.world.ui.Texts().empty());
}

TEST(ConsoleSingle, ReadWithPecShowsThePecByteAndAFailureItsStatus) {
    // With pec on, the read marks its transaction as PEC and the PEC cell shows two characters,
    // not red. A WrongPec fault on the next read turns the cell red and shows errcode 0x03 in a
    // box.
    Console c;
    c.world.gauge->SetWord(0x93, 0x1234);
    SMBUS_CONSOLE_CONTROLS& k = c.engine.Controls();
    k.pec = 1;
    k.rwCmd = "93";
    c.engine.OnClickedReadWord();
    EXPECT_EQ(k.rwData, "1234");
    EXPECT_TRUE(c.Last().pec);
    EXPECT_EQ(c.engine.PecText().size(), 2u);
    EXPECT_NE(c.engine.PecText(), "--");
    EXPECT_FALSE(c.engine.PecRed());

    k.logSingle = 1;
    c.world.gauge->InjectFault(
        sim::Fault{.kind = sim::FaultKind::WrongPec, .command = -1, .mode = {}, .nth = 1});
    c.engine.OnClickedReadWord();
    EXPECT_TRUE(c.engine.PecRed());
    EXPECT_EQ(k.rwData, "1234");  // a failed read keeps the text it had
    ASSERT_FALSE(c.world.ui.Texts().empty());
    EXPECT_EQ(c.world.ui.Texts().back(), "ReadWord Failed!!\n errcode=0x03");
    // The log tells the failure without a value read.
    const auto rows = CsvRows(c.world.Read(c.engine.LogName(LOG_SELECT_SINGLE)));
    // One header row and one row for the failed read, nine cells each: column 3 holds the
    // protocol, 6 the value and 8 the result.
    ASSERT_EQ(rows.size(), 2u);
    ASSERT_EQ(rows[1].size(), 9u);
    EXPECT_EQ(rows[1][3], "ReadWord");
    EXPECT_EQ(rows[1][6], "");
    EXPECT_EQ(rows[1][8], "Failure");
}

// The user asked for the log: an operation it cannot hold (its folder is a file) is told with the file.
TEST(ConsoleSingle, AnOperationTheLogCannotHoldIsToldWithItsFile) {
    Console c;
    c.world.gauge->SetWord(0x92, 0x0BB8);
    // appFolder becomes a plain file, so no log can be created under it. The read still completes,
    // and exactly one box names the intended SMBLOG_Single_ path followed by kConsoleLogDropped.
    theApp.appFolder = c.world.dir.Write("file", "");
    SMBUS_CONSOLE_CONTROLS& k = c.engine.Controls();
    k.logSingle = 1;
    k.rwCmd = "92";
    c.engine.OnClickedReadWord();
    EXPECT_EQ(k.rwData, "0bb8");  // the operation itself went through
    ASSERT_EQ(c.world.ui.Texts().size(), 1u);
    const std::string told = c.world.ui.LastText();
    EXPECT_EQ(told.rfind("File [" + theApp.appFolder + "/SMBLOG_Single_", 0), 0u) << told;
    EXPECT_NE(told.find("] can't be written." + std::string(kConsoleLogDropped)), std::string::npos) << told;
}

// A log file that refuses an operation (its disk is full): the operation goes whole into a new file, the
// file keeps what it had, and one box names both, so the user knows where the log went.
TEST(ConsoleSingle, AnOperationItsFileRefusesGoesIntoANewFileAndBothAreNamed) {
    Console c;
    c.engine.Controls().logSingle = 1;
    c.engine.Controls().rwCmd = "92";
    c.world.gauge->SetWord(0x92, 0x0BB9);
    // Three reads fill the first log before the limit is set.
    for (int n = 0; n < 3; ++n) c.engine.OnClickedReadWord();
    const std::string first = c.engine.LogName(LOG_SELECT_SINGLE);
    const std::string before = c.world.Read(first);
    {
        // Room for a new file's header and row, not for the row after the three in the first file.
        const platform::FileSizeLimit full(before.size() + 5);
        c.engine.OnClickedReadWord();
    }
    const std::string moved = c.engine.LogName(LOG_SELECT_SINGLE);
    EXPECT_EQ(moved, first.substr(0, first.size() - 4) + "-2.csv");  // the same second's name was taken
    EXPECT_EQ(c.world.ui.Texts(),
              std::vector<std::string>{"File [" + first + "] can't be written.\nThe log goes on in file [" +
                                       moved + "]."});
    // The old file keeps exactly its three rows. The new file holds a header and the fourth read:
    // two bytes long, value 0x0BB9, Success.
    EXPECT_EQ(c.world.Read(first), before);
    const auto rows = CsvRows(c.world.Read(moved));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1], (std::vector<std::string>{"2024/01/08", "09:05:03", "0x16", "ReadWord", "0x92", "2",
                                                 "0x0BB9", "---", "Success"}));
}

TEST(ConsoleSingle, BlockEditsStayInStepAndWriteBlockTakesTheWholeEdit) {
    // A String edit fills the hex edit with each byte as two digits and a trailing space. A hex
    // edit drops the non-hex x and regroups the digits in pairs, and the lone trailing 4 becomes
    // byte 0x04 in the string.
    Console c;
    SMBUS_CONSOLE_CONTROLS& k = c.engine.Controls();
    k.wbString = "Ab";
    c.engine.OnChangeWbStringData();
    EXPECT_EQ(k.wbHex, "41 62 ");
    k.wbHex = "41x6 2 4";
    EXPECT_EQ(c.engine.OnChangeWbBlockHexData(4), 4);  // after "41 6"
    EXPECT_EQ(k.wbHex, "41 62 4");
    EXPECT_EQ(k.wbString, std::string("Ab\x04"));

    // 120 bytes: more than 255 characters of text, all of them sent.
    k.wbString = std::string(120, 'z');
    c.engine.OnChangeWbStringData();
    k.wbCmd = "94";
    c.engine.OnClickedWriteBlock();
    // All 120 bytes reach the gauge and read back as the same text. The console record keeps the
    // block as hex bytes separated by spaces, with z as 7a.
    EXPECT_EQ(c.Last().sent.size(), 120u);
    EXPECT_EQ(c.world.ui.Texts().back(), "Write Block Succeeded !!");
    k.rbCmd = "94";
    c.engine.OnClickedReadBlock();
    EXPECT_EQ(k.rbString, std::string(120, 'z'));
    EXPECT_EQ(theApp.consoleRecords[0].data.substr(0, 6), "7a 7a ");
}

// Keeps the last text the engine reports through ShowMsg.
struct MsgSink : ISmbusCom2Sink {
    void ShowMsg(const std::string& text) override { msg = text; }
    std::string msg;
};

// A block shows as characters as the memory editor shows a string's bytes (each byte the character of its
// code, zero bytes too), and a String edit gives each character's code; a character that is no byte stays
// out of both edits and is named. The continuous table's Dec/Char blocks go by the same rule.
TEST(ConsoleSingle, BlockTextsFollowTheStringRule) {
    Console c;
    MsgSink sink;
    c.engine.SetSink(&sink);
    SMBUS_CONSOLE_CONTROLS& k = c.engine.Controls();
    c.world.gauge->SetBlock(0x96, {'C', 0xE9, 0x00, 0xFF});
    k.rbCmd = "96";
    c.engine.OnClickedReadBlock();
    // 0xE9 and 0xFF each become two UTF-8 bytes and 0x00 stays a real zero byte, so four block
    // bytes give a six-byte string. The hex edit keeps the four bytes.
    EXPECT_EQ(k.rbString, std::string("C\xC3\xA9\0\xC3\xBF", 6));
    EXPECT_EQ(k.rbHex, "43 e9 00 ff ");

    // Hex e9b5 gives the characters U+00E9 and U+00B5, two UTF-8 bytes each.
    k.wbHex = "e9b5";
    c.engine.OnChangeWbBlockHexData(4);
    EXPECT_EQ(k.wbString, "\xC3\xA9\xC2\xB5");
    k.wbString = "\xC3\xA9t\xC3\xA9";
    c.engine.OnChangeWbStringData();
    EXPECT_EQ(k.wbHex, "e9 74 e9 ");
    // A character above U+00FF cannot be a block byte. It is dropped from the string, left out of
    // the hex, and reported through the sink with its code point, while the characters before it
    // stay.
    k.wbString = "\xC3\xA9t\xC3\xA9\xE6\x97\xA5";
    c.engine.OnChangeWbStringData();
    EXPECT_EQ(k.wbHex, "e9 74 e9 ");
    EXPECT_EQ(k.wbString, "\xC3\xA9t\xC3\xA9");
    EXPECT_EQ(sink.msg, "A block byte cannot hold the character \"\xE6\x97\xA5\" (U+65E5).");
    k.wbCmd = "94";
    c.engine.OnClickedWriteBlock();
    EXPECT_EQ(c.Last().sent, (std::vector<uint8_t>{0xE9, 0x74, 0xE9}));

    // The table follows the same rule. A Dec/Char WriteBlock sends one byte per character, a row
    // holding a character above U+00FF is refused without being sent, and the ReadBlock row after
    // it still runs. The cell stops at the zero byte, while the log keeps all six bytes behind the
    // leading apostrophe.
    k.logConti = 1;
    k.rows[0] = R(1, "98", "WriteBlock", "\xC3\xA9t", "Dec/Char");
    c.engine.OnClickedExec();
    EXPECT_EQ(k.rows[0].result, "Success");
    EXPECT_EQ(c.Last().sent, (std::vector<uint8_t>{0xE9, 0x74}));
    k.rows[0] = R(1, "98", "WriteBlock", "\xE6\x97\xA5", "Dec/Char");
    k.rows[1] = R(1, "96", "ReadBlock", "", "Dec/Char");
    c.engine.OnClickedExec();
    EXPECT_NE(
        k.rows[0].result.find("not sent: Data \"\xE6\x97\xA5\": a character no byte holds: \"\xE6\x97\xA5\" "
                              "(U+65E5)"),
        std::string::npos)
        << k.rows[0].result;
    EXPECT_EQ(k.rows[1].data, "C\xC3\xA9");
    const auto rows = CsvRows(c.world.Read(c.engine.LogName(LOG_SELECT_CONTI)));
    ASSERT_GE(rows.size(), 4u);
    EXPECT_EQ(rows.back()[7], std::string("'C\xC3\xA9\0\xC3\xBF", 7));
}

TEST(ConsoleSingle, UnusableInputsSendNothing) {
    struct Case {
        const char* name;
        void (*fill)(SMBUS_CONSOLE_CONTROLS&);
        void (CSmbusCom2Engine::*click)();
    };
    // Each case must end with exactly one box, no transaction and no console record ready. The
    // inputs are an empty command, 100 (0x100, above a byte), 10000 (above 0xFFFF), a non-decimal
    // word in decimal mode, and 768 hex digits, which make 384 bytes, over 255.
    const Case cases[] = {
        {"emptyCommand", [](SMBUS_CONSOLE_CONTROLS& k) { k.rwCmd = ""; },
         &CSmbusCom2Engine::OnClickedReadWord},
        {"commandAboveByte", [](SMBUS_CONSOLE_CONTROLS& k) { k.rwCmd = "100"; },
         &CSmbusCom2Engine::OnClickedReadWord},
        {"wordAboveFFFF",
         [](SMBUS_CONSOLE_CONTROLS& k) {
             k.wwCmd = "90";
             k.wwData = "10000";
         },
         &CSmbusCom2Engine::OnClickedWriteWord},
        {"wordNotDecimal",
         [](SMBUS_CONSOLE_CONTROLS& k) {
             k.wwCmd = "90";
             k.wwDec = 1;
             k.wwData = "12a";
         },
         &CSmbusCom2Engine::OnClickedWriteWord},
        {"blockOver255",
         [](SMBUS_CONSOLE_CONTROLS& k) {
             k.wbCmd = "90";
             k.wbHex = std::string(256 * 3, '1');
         },
         &CSmbusCom2Engine::OnClickedWriteBlock},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.name);
        Console c;
        t.fill(c.engine.Controls());
        const size_t before = c.Transactions();
        (c.engine.*t.click)();
        EXPECT_EQ(c.Transactions(), before);
        EXPECT_EQ(c.world.ui.Texts().size(), 1u);
        EXPECT_EQ(theApp.consoleRecordsReady.load(), 0);
    }
}

// ---- The continuous table ---------------------------------------------------------------------------------

struct RowCase {
    CONSOLE_ROW row;
    const char* result;
    const char* data;  // Data cell afterwards
    int sent;          // transactions
};

TEST(ConsoleConti, RowsRunInOrderAndRefusedRowsSendNothing) {
    // Every row is run with PEC off and on. Each row goes alone into slot 0 and is executed. Good
    // rows send one transaction with the PEC flag as set, refused rows send none and say why, and
    // an unticked row gets -. Bit shows the word as four binary nibbles, each followed by a space.
    for (int pec = 0; pec < 2; ++pec) {
        SCOPED_TRACE(pec);
        Console c;
        c.world.gauge->SetWord(0x95, 0x8001);
        c.world.gauge->SetBlock(0x96, {'h', 'i', 0x01});
        const std::vector<RowCase> cases = {
            {R(1, "95", "ReadWord", "", "Hex"), "Success", "8001", 1},
            {R(1, "95", "ReadWord", "", "Bit"), "Success", "1000 0000 0000 0001 ", 1},
            {R(1, "96", "ReadBlock", "", "Dec/Char"), "Success", "hi\x01", 1},
            {R(1, "97", "WriteWord", "65535", "Dec/Char"), "Success", "65535", 1},
            {R(1, "98", "WriteBlock", "a,b", "Dec/Char"), "Success", "a,b", 1},
            {R(1, "99", "WriteBlock", "1 2f", "Hex"), "Success", "1 2f", 1},
        };
        const std::vector<RowCase> refused = {
            {R(1, "", "ReadWord", "", "Hex"), "Failure (not sent: CMD \"\": not a number)", "", 0},
            {R(1, "9x", "ReadWord", "", "Hex"), "Failure (not sent: CMD \"9x\": not a number)", "", 0},
            {R(1, "95", "Poke", "", "Hex"),
             "Failure (not sent: Protocol \"Poke\": none of ReadWord, WriteWord, ReadBlock and WriteBlock)",
             "", 0},
            {R(1, "95", "ReadWord", "", "Octal"),
             "Failure (not sent: Radix \"Octal\": none of Hex, Dec/Char, Bit, Hex(Blk), Dec(Blk) and "
             "SDec(Blk))",
             "", 0},
            {R(1, "97", "WriteWord", "65536", "Dec/Char"), "Failure (not sent: Data \"65536\": out of range)",
             "65536", 0},
            {R(1, "97", "WriteWord", "", "Hex"), "Failure (not sent: Data \"\": not a number)", "", 0},
            {R(1, "97", "WriteWord", "12", "Bit"),
             "Failure (not sent: Radix \"Bit\": a write takes Hex or Dec/Char)", "12", 0},
            {R(1, "99", "WriteBlock", "zz", "Hex"), "Failure (not sent: Data \"zz\": not hexadecimal digits)",
             "zz", 0},
            {R(1, "99", "WriteBlock", "", "Dec/Char"), "Failure (not sent: Data \"\": empty)", "", 0},
            {R(0, "95", "ReadWord", "", "Hex"), "-", "", 0},
        };
        for (const std::vector<RowCase>* set : {&cases, &refused}) {
            for (const RowCase& t : *set) {
                SCOPED_TRACE(t.row.protocol + " " + t.row.cmd + " " + t.row.radix);
                c.engine.Controls().pec = pec;
                c.engine.Controls().rows[0] = t.row;
                const size_t before = c.Transactions();
                c.engine.OnClickedExec();
                EXPECT_EQ(c.Transactions() - before, size_t(t.sent));
                EXPECT_EQ(c.engine.Controls().rows[0].result, t.result);
                EXPECT_EQ(c.engine.Controls().rows[0].data, t.data);
                if (t.sent == 1) {
                    EXPECT_EQ(c.Last().pec, pec == 1);
                }
                // consoleRecordsReady is 1 after every run, whether the row was sent or refused.
                EXPECT_EQ(theApp.consoleRecordsReady.load(), 1);
            }
        }
        // What the writes left in the register file.
        EXPECT_EQ(c.world.gauge->Log().size() > 0, true);
        // Address 0x99 was last written by the Hex row 1 2f, which reads back as 012F, so
        // space-separated digits become the bytes 0x01 and 0x2F. The two ticked rows fill two
        // console records.
        c.engine.Controls().rows[0] = R(1, "98", "ReadBlock", "", "Hex(Blk)");
        c.engine.Controls().rows[1] = R(1, "99", "ReadBlock", "", "Hex");
        c.engine.OnClickedExec();
        EXPECT_EQ(c.engine.Controls().rows[1].data, "012F");
        EXPECT_EQ(theApp.consoleRecordsFilled.load(), 2);
    }
}

TEST(ConsoleConti, TableSaveAndLoadRoundTripKeepsCommasInData) {
    Console c;
    std::vector<CONSOLE_ROW>& rows = c.engine.Controls().rows;
    rows[0] = R(1, "98", "WriteBlock", "a,b,,c", "Dec/Char");
    rows[1] = R(1, "16", "ReadWord", "ignored", "Bit");
    rows[3] = R(0, "09", "WriteWord", "12", "Hex");
    const std::string path = c.world.dir.PathOf("table");
    // The dialog answer has no extension: Save adds .csv, as the read of path + .csv shows.
    c.world.ui.ExpectFile(path);
    c.engine.OnClickedSave();
    const std::string text = c.world.Read(path + ".csv");
    // Save writes a header line and an empty line before the rows: these 26 characters.
    EXPECT_EQ(text.substr(0, 26), ",CMD,Protocol,Data,Radix\n\n");

    c.engine.OnClickedAllReset();
    EXPECT_EQ(rows[0].cmd, "");
    c.world.ui.ExpectFile(path + ".csv");
    c.engine.OnClickedLoad();
    EXPECT_EQ(rows[0].cmd, "98");
    EXPECT_EQ(rows[0].data, "a,b,,c");
    EXPECT_EQ(rows[0].radix, "Dec/Char");
    EXPECT_EQ(rows[1].data, " ");  // read rows are saved without data
    EXPECT_EQ(rows[1].radix, "Bit");
    // Rows load ticked exactly when they have a CMD, whatever they were when saved; row 3 was
    // saved unticked.
    EXPECT_EQ(rows[3].ticked, 1);  // a row with a CMD comes back ticked
    EXPECT_EQ(rows[2].ticked, 0);

    std::vector<CONSOLE_ROW> parsed(3);
    // A text needs at least the header and the empty line, and a line without the leading cell
    // still loads.
    EXPECT_EQ(CSmbusCom2Engine::ParseTable("only one line", parsed), "Data File Error");
    EXPECT_EQ(CSmbusCom2Engine::ParseTable("h\n\n12,ReadBlock,,Hex\n", parsed), "");
    EXPECT_EQ(parsed[0].cmd, "12");  // a line without the leading cell
    EXPECT_EQ(parsed[0].protocol, "ReadBlock");

    // The .txt path is refused with File Format Error.
    c.world.ui.ExpectFile(c.world.dir.PathOf("table.txt"));
    c.engine.OnClickedLoad();
    EXPECT_EQ(c.world.ui.Texts().back(), "File Format Error !");
}

// Whatever the user typed into a cell, Save writes it so that Load gives it back in its own column.
TEST(ConsoleConti, TableRoundTripKeepsEveryCellInItsColumn) {
    struct Case {
        const char* what;
        CONSOLE_ROW row;
        const char* line;  // as Save writes it
    };
    // Save quotes a cell that holds a comma, a quote or a line end, doubling inner quotes. A CMD
    // such as 1,2 also gets an apostrophe inside the quotes, and Load removes both. An empty CMD
    // is written bare and loads unticked. The empty second row checks that the line after each
    // case still loads as its own row.
    const Case cases[] = {
        {"a protocol name as CMD", R(1, "ReadWord", "ReadWord", "", "Hex"), ",ReadWord,ReadWord, ,Hex"},
        {"plain write", R(1, "09", "WriteWord", "12", "Dec/Char"), ",09,WriteWord,12,Dec/Char"},
        {"commas in Data", R(1, "98", "WriteBlock", "a,b,,c", "Dec/Char"),
         ",98,WriteBlock,\"a,b,,c\",Dec/Char"},
        {"quotes in Data", R(1, "98", "WriteBlock", "\"x\" 5", "Dec/Char"),
         ",98,WriteBlock,\"\"\"x\"\" 5\",Dec/Char"},
        // "1,2" is a number where the comma is the decimal separator: it gets the guard.
        {"a comma in CMD", R(1, "1,2", "WriteWord", "7", "Hex"), ",\"'1,2\",WriteWord,7,Hex"},
        {"empty CMD", R(0, "", "WriteWord", "7", "Hex"), ",,WriteWord,7,Hex"},
        {"a line end in Data", R(1, "98", "WriteBlock", "a\nb", "Dec/Char"),
         ",98,WriteBlock,\"a\nb\",Dec/Char"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string text = CSmbusCom2Engine::TableText({c.row, R(0, "", "ReadWord", "", "Hex")});
        EXPECT_EQ(text, std::string(",CMD,Protocol,Data,Radix\n\n") + c.line + "\n,,ReadWord, ,Hex\n");
        std::vector<CONSOLE_ROW> back(2);
        ASSERT_EQ(CSmbusCom2Engine::ParseTable(text, back), "");
        EXPECT_EQ(back[0].cmd, c.row.cmd);
        EXPECT_EQ(back[0].protocol, c.row.protocol);
        // Read protocols come back with a single space in Data, as Save writes them.
        EXPECT_EQ(back[0].data, c.row.protocol.find("Read") == 0 ? " " : c.row.data);
        EXPECT_EQ(back[0].radix, c.row.radix);
        EXPECT_EQ(back[0].ticked, c.row.cmd.empty() ? 0 : 1);
        EXPECT_EQ(back[1].cmd, "");
        EXPECT_EQ(back[1].protocol, "ReadWord");
    }
}

// A line that is not a row of the table refuses the file by its line number and loads nothing.
TEST(ConsoleConti, LinesThatAreNoRowsAreRefusedByLineNumber) {
    const struct {
        const char* lines;  // after the head line and the empty line
        const char* says;
    } cases[] = {
        {.lines = ",16\n", .says = "Line 3 has too few cells"},
        {.lines = ",09,WriteWord,1,Hex\n,17,WriteWord\n", .says = "Line 4 has too few cells"},
        {.lines = ",18,WriteWord,5\n", .says = "Line 3 has too few cells"},
        {.lines = "\n", .says = "Line 3 has too few cells"},
        {.lines = ",16,Write,1,Hex\n", .says = "Line 3: the Protocol \"Write\" is none of"},
        {.lines = ",\"a\nb\",ReadWord, ,Hex\n,16,ReadWord, ,Octal\n", .says = "Line 5: the Radix \"Octal\""},
        {.lines = "\x7F"
                  "ELF\x02\x01,\x01\x03,\x03>\x01,\x01\x02\n",
         .says = "Line 3: the Protocol"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lines);
        Console console;
        std::vector<CONSOLE_ROW>& rows = console.engine.Controls().rows;
        rows[0] = R(1, "98", "ReadWord", "", "Hex");
        const std::string path =
            console.world.dir.Write("t.csv", std::string(",CMD,Protocol,Data,Radix\n\n") + c.lines);
        console.world.ui.ExpectFile(path);
        console.engine.OnClickedLoad();
        ASSERT_FALSE(console.world.ui.Texts().empty());
        EXPECT_NE(console.world.ui.Texts().back().find(c.says), std::string::npos)
            << console.world.ui.Texts().back();
        EXPECT_EQ(rows[0].cmd, "98") << "the table stays as it was";
        for (size_t r = 1; r < rows.size(); ++r) EXPECT_EQ(rows[r].ticked, 0);
    }
}

// A saved table re-saved by a spreadsheet, every cell quoted, loads the same rows.
TEST(ConsoleConti, ATableResavedBySpreadsheetLoadsTheSame) {
    Console c;
    std::vector<CONSOLE_ROW>& rows = c.engine.Controls().rows;
    rows[0] = R(1, "98", "WriteBlock", "a,\"b\"", "Dec/Char");
    rows[1] = R(1, "16", "ReadWord", "", "Bit");
    rows[2] = R(0, "", "WriteWord", "12", "SDec(Blk)");
    const std::vector<CONSOLE_ROW> saved = rows;
    // Resaved quotes every cell of Save's text. The file still loads without a box and gives back
    // each cell, with the same Data and ticked rules as a file Save wrote.
    const std::string path = c.world.dir.Write("t.csv", sheet::Resaved(CSmbusCom2Engine::TableText(rows)));
    c.engine.OnClickedAllReset();
    c.world.ui.ExpectFile(path);
    c.engine.OnClickedLoad();
    EXPECT_TRUE(c.world.ui.Texts().empty()) << c.world.ui.Texts().back();
    for (size_t r = 0; r < rows.size(); ++r) {
        EXPECT_EQ(rows[r].cmd, saved[r].cmd);
        EXPECT_EQ(rows[r].protocol, saved[r].protocol);
        EXPECT_EQ(rows[r].data, saved[r].protocol.find("Read") == 0 ? " " : saved[r].data);
        EXPECT_EQ(rows[r].radix, saved[r].radix);
        EXPECT_EQ(rows[r].ticked, saved[r].cmd.empty() ? 0 : 1);
    }
}

// Files of older saves wrote every cell as it stood: they load as they did.
TEST(ConsoleConti, OlderTableFilesStillLoad) {
    std::vector<CONSOLE_ROW> rows(4);
    // Older files use CRLF and unquoted cells, so a Data holding commas spans several cells. In
    // these lines Data comes back as the cells between Protocol and the last cell, joined by
    // commas, and the last cell is the Radix. That gives a,b,,c and x,y whole.
    const std::string older =
        ",CMD,Protocol,Data,Radix\r\n\r\n,98,WriteBlock,a,b,,c,Dec/Char\r\n,16,ReadWord, ,Bit\r\n"
        "12,ReadBlock,,Hex\r\n13,WriteBlock,x,y,Hex\r\n";
    ASSERT_EQ(CSmbusCom2Engine::ParseTable(older, rows), "");
    EXPECT_EQ(rows[0].cmd, "98");
    EXPECT_EQ(rows[0].data, "a,b,,c");
    EXPECT_EQ(rows[0].radix, "Dec/Char");
    EXPECT_EQ(rows[1].cmd, "16");
    EXPECT_EQ(rows[1].radix, "Bit");
    EXPECT_EQ(rows[2].cmd, "12");  // a line without the leading cell
    EXPECT_EQ(rows[2].protocol, "ReadBlock");
    EXPECT_EQ(rows[3].cmd, "13");
    EXPECT_EQ(rows[3].data, "x,y");
}

TEST(ConsoleConti, LogCellsKeepTheirColumnsWhateverTheGaugeSent) {
    Console c;
    // The block holds a comma, a line end and a quote. The log cell is quoted so each row still
    // has nine cells, and it starts with the apostrophe.
    c.world.gauge->SetBlock(0x96, {'a', ',', 'b', '\n', '"'});
    c.engine.Controls().logConti = 1;
    c.engine.Controls().rows[0] = R(1, "96", "ReadBlock", "", "Dec/Char");
    c.engine.Controls().rows[1] = R(1, "92", "ReadWord", "", "Hex");
    c.engine.OnClickedExec();
    const std::string name = c.engine.LogName(LOG_SELECT_CONTI);
    // The log is named SMBLOG_Conti_ followed by the simulated clock's time stamp, in the world's
    // folder.
    EXPECT_EQ(name, c.world.dir.PathOf("SMBLOG_Conti_20240108090503.csv"));
    const auto rows = CsvRows(c.world.Read(name));
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].size(), 9u);
    ASSERT_EQ(rows[1].size(), 9u);
    EXPECT_EQ(rows[1][3], "ReadBlock");
    EXPECT_EQ(rows[1][7], "'a,b\n\"");
    ASSERT_EQ(rows[2].size(), 9u);
    // The second row of the same run leaves its first cell empty, and the unset register 0x92
    // reads as 0x0000.
    EXPECT_EQ(rows[2][0], "");
    EXPECT_EQ(rows[2][6], "0x0000");
}

// A row that cannot be sent says which cell, its text and why, and the continuous log records it as not
// sent: no command it does not hold, no length and no value.
TEST(ConsoleConti, ARefusedRowSaysWhyAndItsLogSaysItWasNotSent) {
    // Each refused row is followed by a good ReadWord, and only that row reaches the gauge. In
    // Hex, 12abc is a valid number, but its value 0x12ABC exceeds 0xFFFF, so it is out of range.
    // In Dec/Char, letters and a decimal point are not a number, and a minus sign has its own
    // message. A CMD that does not parse leaves the log's Command cell empty.
    const struct {
        CONSOLE_ROW row;
        std::string why;      // after "not sent: "
        const char* command;  // the log's Command cell
    } cases[] = {
        {R(1, "2", "WriteWord", "0x12345", "Hex"), "Data \"0x12345\": out of range", "0x2"},
        {R(1, "2", "WriteWord", "12abc", "Hex"), "Data \"12abc\": out of range", "0x2"},
        {R(1, "2", "WriteWord", "12abc", "Dec/Char"), "Data \"12abc\": not a number", "0x2"},
        {R(1, "2", "WriteWord", "1.5", "Dec/Char"), "Data \"1.5\": not a number", "0x2"},
        {R(1, "2", "WriteWord", "-5", "Dec/Char"), "Data \"-5\": negative for an unsigned value", "0x2"},
        {R(1, "0xZZ", "ReadWord", "", "Hex"), "CMD \"0xZZ\": not a number", ""},
        {R(1, "100", "ReadBlock", "", "Hex"), "CMD \"100\": out of range", ""},
        {R(1, "3", "WriteBlock", std::string(256, 'a').c_str(), "Dec/Char"),
         "Data \"" + std::string(256, 'a') + "\": more than 255 bytes", "0x3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        Console console;
        console.engine.Controls().logConti = 1;
        console.engine.Controls().rows[0] = c.row;
        console.engine.Controls().rows[1] = R(1, "92", "ReadWord", "", "Hex");
        const size_t before = console.Transactions();
        console.engine.OnClickedExec();
        EXPECT_EQ(console.Transactions() - before, 1u) << "only the good row went to the gauge";
        const std::string said = "Failure (not sent: " + c.why + ")";
        EXPECT_EQ(console.engine.Controls().rows[0].result, said);
        EXPECT_EQ(console.engine.Controls().rows[1].result, "Success");
        const auto rows = CsvRows(console.world.Read(console.engine.LogName(LOG_SELECT_CONTI)));
        ASSERT_EQ(rows.size(), 3u);
        ASSERT_EQ(rows[1].size(), 9u);
        EXPECT_EQ(rows[1][3], c.row.protocol);
        EXPECT_EQ(rows[1][4], c.command);
        // A refused row logs length 0.
        EXPECT_EQ(rows[1][5], "0");
        EXPECT_EQ(rows[1][6], "") << "no value was sent";
        EXPECT_EQ(rows[1][8], said);
        ASSERT_EQ(rows[2].size(), 9u);
        EXPECT_EQ(rows[2][8], "Success");
    }
}

// ---- The pause handshake with the logger ----------------------------------------------------------------

class ConsoleWithLogger : public Console {
  public:
    // A new SBDC document and the logger's initial update must both succeed before any test starts
    // acquisition.
    ConsoleWithLogger() {
        EXPECT_EQ(doc.OnNewDocument(), 1);
        EXPECT_EQ(logger.OnInitialUpdate(), 1);
    }
    void Tick() {
        // Advance counts microseconds, as the kPauseWaitLimitMs * 1000 use below shows, so this is
        // 500 ms, the TIMER of the ini. Then the logger's timer fires once.
        world.clock.Advance(500 * 1000);
        logger.OnTimer(1);
    }
    CSbdcDoc doc;
    CSbdcGridModel grid;
    // Declared after doc and grid, so both exist when the logger is built from them.
    CSbdcEngine logger{doc, &grid};
};

TEST(ConsoleHandshake, AReadWaitsForTheLoggersTickAndLandsInItsNextRow) {
    // While the logger acquires, a console read is not sent at once: it sets pauseRequest,
    // disables the buttons and waits. Console timers keep waiting until a logger tick
    // acknowledges. The next console timer then completes the read, clears the request and enables
    // the buttons. The tick after that logs the read as the last five cells of its row.
    ConsoleWithLogger c;
    c.world.gauge->SetWord(0x92, 0x0BB8);
    c.logger.OnBnClickedButtonStart();
    ASSERT_TRUE(c.logger.Acquiring());
    c.Tick();
    c.engine.Controls().rwCmd = "92";
    const size_t before = c.Transactions();
    c.engine.OnClickedReadWord();
    EXPECT_TRUE(c.engine.Waiting());
    EXPECT_FALSE(c.engine.ButtonsOn());
    EXPECT_EQ(theApp.pauseRequest.load(), 1);
    c.engine.OnTimer();
    EXPECT_TRUE(c.engine.Waiting());  // no acknowledgement yet
    c.Tick();                         // the logger acknowledges instead of reading
    EXPECT_EQ(c.Transactions(), before);
    c.engine.OnTimer();
    EXPECT_FALSE(c.engine.Waiting());
    EXPECT_TRUE(c.engine.ButtonsOn());
    EXPECT_EQ(theApp.pauseRequest.load(), 0);
    EXPECT_EQ(c.engine.Controls().rwData, "0bb8");
    c.Tick();
    const auto rows = CsvRows(c.world.Read(c.doc.LogName()));
    ASSERT_GE(rows.size(), 3u);
    const std::vector<std::string>& last = rows.back();
    ASSERT_GE(last.size(), 5u);
    EXPECT_EQ(std::vector<std::string>(last.end() - 5, last.end()),
              (std::vector<std::string>{"Read", "Success", "92", "0x0bb8", "Hex"}));
}

TEST(ConsoleHandshake, TheWaitEndsWhenAcquisitionEndsOrTheConsoleCloses) {
    {
        // Stop on the logger ends the wait at the next console timer, and the read still fills
        // rwData.
        ConsoleWithLogger c;
        c.logger.OnBnClickedButtonStart();
        c.engine.Controls().rwCmd = "09";
        c.engine.OnClickedReadWord();
        ASSERT_TRUE(c.engine.Waiting());
        c.logger.OnBnClickedButtonStop();
        c.engine.OnTimer();
        EXPECT_FALSE(c.engine.Waiting());
        EXPECT_EQ(theApp.pauseRequest.load(), 0);
        EXPECT_FALSE(c.engine.Controls().rwData.empty());
    }
    {
        ConsoleWithLogger c;
        c.logger.OnBnClickedButtonStart();
        c.engine.Controls().rwCmd = "09";
        c.engine.OnClickedReadWord();
        // Once kPauseWaitLimitMs has passed, the console timer ends the wait and clears the
        // request.
        c.world.clock.Advance(int64_t(kPauseWaitLimitMs) * 1000);  // a logger that never answers
        c.engine.OnTimer();
        EXPECT_FALSE(c.engine.Waiting());
        EXPECT_EQ(theApp.pauseRequest.load(), 0);
    }
    {
        ConsoleWithLogger c;
        c.logger.OnBnClickedButtonStart();
        // A second engine, apart from the Console's own, so it can be destroyed while the fixture
        // lives. Destroying it clears pauseRequest, and the logger's next tick runs as a normal
        // one.
        auto console = std::make_unique<CSmbusCom2Engine>();
        console->Controls().rwCmd = "09";
        console->OnClickedReadWord();
        ASSERT_EQ(theApp.pauseRequest.load(), 1);
        console.reset();  // closed mid-wait
        EXPECT_EQ(theApp.pauseRequest.load(), 0);
        const int before = c.logger.TicksRun();
        c.Tick();
        EXPECT_EQ(c.logger.TicksRun(), before + 1);
    }
}

TEST(ConsoleHandshake, WithoutSbdcLogTheGuardAsksAndNoLeavesEverything) {
    // With SBDC_LOG at 0 there is no handshake: the click asks kGuardQuestion. No leaves the
    // logger running and sends nothing. Yes stops acquisition and sends the read at once, as one
    // transaction.
    ConsoleWithLogger c;
    platform::WriteProfileString(theApp.iniPath, "SELECT", "SBDC_LOG", "0");
    c.logger.OnBnClickedButtonStart();
    c.engine.Controls().rwCmd = "09";
    const size_t before = c.Transactions();
    c.world.ui.Expect(platform::Answer::No);
    c.engine.OnClickedReadWord();
    EXPECT_EQ(c.world.ui.Texts().back(), kGuardQuestion);
    EXPECT_TRUE(c.logger.Acquiring());
    EXPECT_EQ(c.Transactions(), before);
    c.world.ui.Expect(platform::Answer::Yes);
    c.engine.OnClickedReadWord();
    EXPECT_FALSE(c.logger.Acquiring());
    EXPECT_EQ(c.Transactions(), before + 1);
}

}  // namespace

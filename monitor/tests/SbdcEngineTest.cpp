#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/config/LinkHandOff.h"
#include "link/UnitIdentity.h"
#include "link/board/LinuxBoard.h"
#include "link/board/tests/FakeI2cDevice.h"
#include "monitor/OperationStatusDoc.h"
#include "monitor/SbdcEngine.h"
#include "monitor/tests/MonitorWorld.h"
#include "platform/Files.h"
#include "platform/Profile.h"
#include "tests/support/UnwritableFolder.h"

using namespace monitortest;

namespace {

// Header columns of a log: the header line ends in a comma, which names no column.
size_t HeaderColumns(const std::vector<std::string>& header) {
    return header.empty() || !header.back().empty() ? header.size() : header.size() - 1;
}

constexpr const char* kLoggingIni =
    "[COMMON]\nREC_INI=0\n[OPTIONS]\nABORT=0\nDIVIDE_FILE_SIZE=10\n"
    "[SELECT]\nLOG=1\nTIMER=500\nEXTENSION_NUM=4\nMODECHK=1\nDATA09=1\nDATA0A=1\nDATA16=1\nDATA21=1\nDATA41="
    "1\n"
    "EXTDATA00=1\nEXTCMD00=09\nEXTNAME00=volt\nEXTDATA02=1\nEXTCMD02=21\nEXTBLK02=1\nEXTHEX02=1\n";

// The logger over the sample Tamber definition and the simulated gauge.
class Logger {
  public:
    explicit Logger(const std::string& ini = kLoggingIni, sim::GaugeConfig config = {}) : world(ini, config) {
        world.LoadSample();
        EXPECT_EQ(doc.OnNewDocument(), 1);
        EXPECT_EQ(engine.OnInitialUpdate(), 1);
    }
    void Option(const char* section, const char* key, const char* value) {
        platform::WriteProfileString(theApp.iniPath, section, key, value);
    }
    int Index(int code) const {
        for (int i = 0; i < doc.cmdCount; ++i)
            if (doc.cmd[i].code == code) return i;
        ADD_FAILURE() << "no command " << code;
        return 0;
    }
    std::string Value(int code) const {
        const SBDC_ROW_PLACE& p = doc.Layout().place[size_t(Index(code))];
        return grid.Text(p.grid, p.row, kValueColumn);
    }
    std::string Field(int code, int k) const {
        const SBDC_ROW_PLACE& p = doc.Layout().place[size_t(Index(code))];
        return grid.Text(p.grid, p.row + 1 + k, kValueColumn);
    }
    std::string Unit(int code) const {
        const SBDC_ROW_PLACE& p = doc.Layout().place[size_t(Index(code))];
        return grid.Text(p.grid, p.row, kUnitColumn);
    }
    void Tick(int64_t ms = 500) {
        world.clock.Advance(ms * 1000);
        engine.OnTimer(1);
    }
    std::vector<std::vector<std::string>> Csv() { return CsvRows(world.Read(doc.LogName())); }
    size_t Transactions() const { return size_t(world.gauge->TransactionCount()); }

    MonitorWorld world;
    CSbdcDoc doc;
    CSbdcGridModel grid;
    CSbdcEngine engine{doc, &grid};
};

// ---- Start, ticks, Stop ---------------------------------------------------------------------------------

TEST(Acquisition, StartTicksAndStopShowTheGaugesValuesAndLogThem) {
    Logger l;
    l.world.gauge->SetWord(0x09, 12345);
    l.world.gauge->SetWord(0x0A, uint16_t(-250));
    l.world.gauge->SetOperationStatus(0x0100);

    l.engine.OnBnClickedButtonStart();
    ASSERT_TRUE(l.engine.Acquiring());
    EXPECT_TRUE(l.engine.TimerRunning());
    EXPECT_EQ(l.engine.TimerInterval(), 500);
    EXPECT_EQ(l.engine.Buttons().start, 0);
    EXPECT_EQ(l.engine.Buttons().stop, 1);
    EXPECT_EQ(l.engine.Buttons().pec, 0);
    EXPECT_EQ(theApp.acquiringFlag->load(), 1);

    for (int i = 0; i < 3; ++i) l.Tick();
    EXPECT_EQ(l.engine.TicksRun(), 3);
    EXPECT_EQ(l.Value(0x09), "12345");
    EXPECT_EQ(l.Value(0x0A), "-250");
    EXPECT_EQ(l.Unit(0x0A), "mA");
    EXPECT_EQ(l.Value(0x21), "GLX7-N");
    EXPECT_EQ(l.Value(0x41), "0100");
    EXPECT_EQ(l.Field(0x41, 0), "0");  // Mode byte
    EXPECT_EQ(l.Field(0x41, 1), "1");  // Failure Reason byte
    EXPECT_EQ(l.grid.mode, "Initial");
    EXPECT_EQ(l.grid.reason, "Cell over voltage");
    EXPECT_EQ(l.grid.progress, 100);
    EXPECT_FALSE(l.grid.progressRed);
    EXPECT_EQ(l.grid.Text(SBDC_GRID_EXT, 2, kValueColumn), "3039");
    EXPECT_EQ(l.grid.Text(SBDC_GRID_EXT, 4, kValueColumn), "GLX7-N");
    EXPECT_EQ(l.doc.cmd[l.Index(0x09)].rawValue, 12345);

    l.engine.OnBnClickedButtonStop();
    EXPECT_FALSE(l.engine.Acquiring());
    EXPECT_FALSE(l.engine.TimerRunning());
    EXPECT_EQ(l.engine.Buttons().start, 1);
    EXPECT_EQ(l.engine.Buttons().stop, 0);
    l.Tick();
    EXPECT_EQ(l.engine.TicksRun(), 3);  // a stopped timer ticks no more

    const auto rows = l.Csv();
    ASSERT_EQ(rows.size(), 10u);
    const std::vector<std::string> expectHeader{"Date",
                                                "Time",
                                                "Accumulated Time",
                                                "Mode name",
                                                "Reason of failure",
                                                "Voltage",
                                                "Current",
                                                "BatteryStatus",
                                                "DeviceName",
                                                "OperationStatus",
                                                " - Mode",
                                                " - Failure Reason",
                                                "0x09",
                                                "0x21",
                                                "SMBusCom-R/W",
                                                "SMBusCom-Result",
                                                "SMBusCom-com",
                                                "SMBusCom-data",
                                                "SMBusCom-Radix",
                                                ""};
    EXPECT_EQ(rows[6], expectHeader);
    const std::vector<std::string>& row = rows[7];
    ASSERT_EQ(row.size(), HeaderColumns(rows[6]));
    EXPECT_EQ(row[2], "0.000");
    EXPECT_EQ(row[3], "Initial");
    EXPECT_EQ(row[4], "Cell over voltage");
    EXPECT_EQ(row[5], "12345");
    EXPECT_EQ(row[6], "-250");
    EXPECT_EQ(row[8], "'GLX7-N");
    EXPECT_EQ(row[9], "0x0100");
    EXPECT_EQ(row[10], "0x0");
    EXPECT_EQ(row[12], "0x3039");
    EXPECT_EQ(row[13], "'GLX7-N");
    EXPECT_EQ(std::vector<std::string>(row.end() - 5, row.end()),
              (std::vector<std::string>{"-", "-", "-", "-", "-"}));
    EXPECT_EQ(rows[9][2].substr(0, 3), "1.0");  // 1 s between the ticks and the wire time of the reads
}

// Stop clicked while a tick reads a slow bus: no transaction follows the one under way, the row begun is
// left out, and the buttons are those of an idle logger at once.
TEST(Acquisition, StopTakesEffectBetweenTransactions) {
    // The window's events come between the tick's transactions; this sink clicks Stop in the first.
    struct StopSink : CSbdcGridModel {
        std::function<void()> click;
        size_t transactionsAtClick = 0;
        std::function<size_t()> transactions;
        void SetProgress(int position, bool red) override {
            CSbdcGridModel::SetProgress(position, red);
            if (position > 0 && click) {
                transactionsAtClick = transactions();
                std::exchange(click, nullptr)();
            }
        }
    };
    Logger l;
    StopSink sink;
    l.engine.SetSink(&sink);
    l.engine.OnBnClickedButtonStart();
    ASSERT_TRUE(l.engine.Acquiring());
    sink.transactions = [&] { return l.Transactions(); };
    sink.click = [&] { l.engine.OnBnClickedButtonStop(); };
    l.Tick();
    EXPECT_FALSE(l.engine.Acquiring());
    EXPECT_EQ(l.engine.Buttons().start, 1);
    EXPECT_EQ(l.engine.Buttons().stop, 0);
    EXPECT_EQ(l.Transactions(), sink.transactionsAtClick);
    // The commands after the first and the extension entries were not read: no cell claims a value.
    EXPECT_EQ(l.Value(0x16), "");
    EXPECT_EQ(l.grid.Text(SBDC_GRID_EXT, 2, kValueColumn), "");
    EXPECT_TRUE(l.Csv().empty());
}

// Stop, or a change of Disable Log Output, while a tick reads: a row of the log never mixes values read
// with "-" for values the tick never asked for, and never has another column count than its header. The
// row of that tick is left out; the ticks after it log whole rows again.
TEST(Acquisition, AChangeInTheMiddleOfATickLeavesItsRowOut) {
    enum class Change { Stop, LogOff, LogOn };
    struct Case {
        const char* name;
        Change change;
        int at;  // the window answers before each transaction: the change comes at this answer
    };
    const Case cases[] = {
        {.name = "Stop before the second command", .change = Change::Stop, .at = 2},
        {.name = "Stop before the first extension entry", .change = Change::Stop, .at = -1},
        {.name = "Stop before the last extension entry", .change = Change::Stop, .at = -2},
        {.name = "logging switched off", .change = Change::LogOff, .at = 12},
        {.name = "logging switched on", .change = Change::LogOn, .at = 12},
        {.name = "logging switched on among the extension entries", .change = Change::LogOn, .at = -1},
    };
    // The window's events come between the tick's transactions; this sink makes the change in one of them.
    struct ChangeSink : CSbdcGridModel {
        std::function<void()> change;
        int at = 0;
        int answers = 0;
        void BetweenTransactions() override {
            if (++answers == at && change) std::exchange(change, nullptr)();
        }
    };
    auto run = [](const Case& c) {
        Logger l;
        l.world.gauge->SetOperationStatus(0x0100);  // a failure reason with a text of its own
        ChangeSink sink;
        l.engine.SetSink(&sink);
        SBDC_CONTROLS& controls = l.engine.Controls();
        controls.disableLog = c.change == Change::LogOn ? 1 : 0;
        l.engine.OnBnClickedButtonStart();
        ASSERT_TRUE(l.engine.Acquiring());
        l.Tick();  // a whole tick before the change
        const int answersPerTick = sink.answers;
        ASSERT_GT(answersPerTick, 2);
        sink.answers = 0;
        // Negative places count from the tick's last answer (the extension entries come last).
        sink.at = c.at > 0 ? c.at : answersPerTick + 1 + c.at;
        sink.change = [&] {
            if (c.change == Change::Stop) {
                l.engine.OnBnClickedButtonStop();
                return;
            }
            controls.disableLog = c.change == Change::LogOff ? 1 : 0;
            l.engine.OnBnClickedDisableLogOutput();
        };
        l.Tick();
        ASSERT_FALSE(sink.change) << "the change never came";
        if (c.change == Change::Stop) l.engine.OnBnClickedButtonStart();
        l.Tick();  // a whole tick after the change

        const auto rows = l.Csv();
        ASSERT_GT(rows.size(), 7u);
        const std::vector<std::string>& header = rows[6];
        for (size_t r = 7; r < rows.size(); ++r) {
            EXPECT_EQ(rows[r].size(), HeaderColumns(header)) << "row " << r;
            // Every ticked command and entry of this log is read in every row it has.
            for (size_t k = 3; k + 5 < std::min(rows[r].size(), header.size()); ++k)
                EXPECT_NE(rows[r][k], "-") << header[k] << " in row " << r;
        }
        // The ticks before and after the change whose logging was on.
        EXPECT_EQ(rows.size() - 7, c.change == Change::Stop ? 2u : 1u);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        run(c);
    }
}

TEST(Acquisition, RefusesAnIntervalBelowOneMillisecond) {
    Logger l;
    for (const char* text : {"0", "-5", "abc", ""}) {
        l.engine.Controls().interval = text;
        l.engine.OnBnClickedButtonStart();
        EXPECT_FALSE(l.engine.Acquiring()) << text;
        EXPECT_EQ(l.world.ui.LastText(), "Please set the interval time !");
    }
    EXPECT_EQ(l.Transactions(), 0u);
    l.engine.Controls().interval = "1";
    l.engine.OnBnClickedButtonStart();
    EXPECT_TRUE(l.engine.Acquiring());
    EXPECT_EQ(l.engine.TimerInterval(), 1);
}

TEST(Acquisition, GaugeTextWithCommasAndLineEndsStaysInItsCell) {
    Logger l;
    l.world.gauge->SetText(0x21, "GLX,7\nN\"x");
    l.engine.OnBnClickedButtonStart();
    l.Tick();
    EXPECT_EQ(l.Value(0x21), "GLX,7\nN\"x");
    const auto rows = l.Csv();
    ASSERT_EQ(rows.size(), 8u);
    ASSERT_EQ(rows[7].size(), HeaderColumns(rows[6]));
    EXPECT_EQ(rows[7][8], "'GLX,7\nN\"x");
}

// A gauge's text shows and logs as the memory editor shows a string's bytes (each byte the character of its
// code), and its log cell is quoted where it ends with a blank, so a reader that trims its fields keeps it.
TEST(Acquisition, GaugeTextShowsItsBytesAsTheMemoryEditorDoes) {
    Logger l;
    l.world.gauge->SetBlock(0x21, {'C', 'a', 'f', 0xE9, ' ', 0, 0xFF});
    l.engine.OnBnClickedButtonStart();
    l.Tick();
    EXPECT_EQ(l.Value(0x21), "Caf\xC3\xA9 ");
    const std::string log = l.world.Read(l.doc.LogName());
    EXPECT_NE(log.find(",\"'Caf\xC3\xA9 \","), std::string::npos) << log;
    const auto rows = l.Csv();
    ASSERT_EQ(rows.size(), 8u);
    ASSERT_EQ(rows[7].size(), HeaderColumns(rows[6]));
    EXPECT_EQ(rows[7][8], "'Caf\xC3\xA9 ");
}

TEST(Acquisition, ACommandUntickedDuringAcquisitionLogsPlaceholders) {
    Logger l;
    l.engine.OnBnClickedButtonStart();
    l.engine.Controls().ticked[size_t(l.Index(0x41))] = 0;
    l.engine.Controls().ext[1].ticked = 0;
    l.Tick();
    const auto rows = l.Csv();
    ASSERT_EQ(rows[7].size(), HeaderColumns(rows[6]));
    EXPECT_EQ(std::vector<std::string>(rows[7].begin() + 9, rows[7].begin() + 12),
              (std::vector<std::string>{" - ", " - ", " - "}));
    EXPECT_EQ(rows[7][13], " - ");
    EXPECT_EQ(l.Value(0x41), "");
}

// ---- ABORT and Conti GPIB Comm ---------------------------------------------------------------------------

struct AbortCase {
    const char* name;
    int abort;
    int conti;
    int failing;         // command code that fails
    const char* extCmd;  // CMD cell of the first extension entry
    bool stops;          // acquisition stops
    bool message;        // the abort message is shown
    const char* mode;    // mode box text
};

class Abort : public testing::TestWithParam<AbortCase> {};

TEST_P(Abort, KeepsOneCellPerHeaderColumn) {
    const AbortCase& c = GetParam();
    Logger l;
    l.Option("OPTIONS", "ABORT", std::to_string(c.abort).c_str());
    l.doc.OnNewDocument();
    l.engine.Controls().contiGpib = c.conti;
    l.engine.Controls().ext[0].cmd = c.extCmd;
    l.world.gauge->InjectFault(sim::Fault::FailCommand(c.failing));
    l.engine.OnBnClickedButtonStart();
    ASSERT_TRUE(l.engine.Acquiring());
    l.Tick();
    l.Tick();
    EXPECT_EQ(l.engine.Acquiring(), !c.stops);
    EXPECT_EQ(l.world.ui.Shown(kAbortMessage), c.message);
    EXPECT_EQ(l.grid.mode, c.mode);
    const auto rows = l.Csv();
    ASSERT_GE(rows.size(), 8u);
    for (size_t r = 7; r < rows.size(); ++r) EXPECT_EQ(rows[r].size(), HeaderColumns(rows[6])) << "row " << r;
}

// OperationStatus is 0x41, also a ticked command; the second extension entry reads 0x21 like the DeviceName
// command; 0x1C is read only by the first extension entry of the "extension" cases.
INSTANTIATE_TEST_SUITE_P(
    Part, Abort,
    testing::Values(
        AbortCase{"status0", 0, 0, 0x41, "09", false, false, "Com Error"},
        AbortCase{"status1", 1, 0, 0x41, "09", true, true, "Com Error"},
        AbortCase{"status1Conti", 1, 1, 0x41, "09", false, false, "Com Error"},
        AbortCase{"status2", 2, 0, 0x41, "09", true, true, "Com Error"},
        AbortCase{"status2Conti", 2, 1, 0x41, "09", false, false, "Com Error"},
        AbortCase{"command0", 0, 0, 0x0A, "09", false, false, "Initial"},
        AbortCase{"command0Conti", 0, 1, 0x0A, "09", false, false, "Initial"},
        AbortCase{"command1", 1, 0, 0x0A, "09", true, true, "Initial"},
        AbortCase{"command1Conti", 1, 1, 0x0A, "09", false, false, "Initial"},
        AbortCase{"command2", 2, 0, 0x0A, "09", false, false, "Initial"},
        AbortCase{"commandAndExtension2", 2, 0, 0x21, "09", true, true, "Initial"},
        // Conti GPIB Comm keeps commands going; an extension entry reaching the count stops all the same.
        AbortCase{"commandAndExtension2Conti", 2, 1, 0x21, "09", true, true, "Initial"},
        AbortCase{"extension0", 0, 0, 0x1C, "1C", false, false, "Initial"},
        AbortCase{"extension1", 1, 0, 0x1C, "1C", true, true, "Initial"},
        AbortCase{"extension1Conti", 1, 1, 0x1C, "1C", true, true, "Initial"}),
    [](const testing::TestParamInfo<AbortCase>& info) { return std::string(info.param.name); });

TEST(Acquisition, AnAbortedStatusReadWritesComErrorAndPlaceholders) {
    Logger l;
    l.Option("OPTIONS", "ABORT", "1");
    l.doc.OnNewDocument();
    l.world.gauge->InjectFault(sim::Fault::FailCommand(0x41));
    l.engine.OnBnClickedButtonStart();
    l.Tick();
    const auto rows = l.Csv();
    ASSERT_EQ(rows.size(), 8u);
    std::vector<std::string> cells(rows[7].begin() + 3, rows[7].end());
    std::vector<std::string> expect{"Com Error", "Com Error"};
    expect.resize(cells.size(), "-");
    EXPECT_EQ(cells, expect);
    EXPECT_FALSE(l.engine.Acquiring());
    EXPECT_EQ(l.world.ui.Boxes().back().icon, platform::Icon::Error);
}

// What a tick did not read after an abort is shown empty, and the failing command its error, also with
// Conti GPIB Comm: values of an earlier tick never stand as if they were fresh.
TEST(Acquisition, AnAbortLeavesNoOldValueInTheGrids) {
    struct Case {
        int failing;  // 0x41 fails OperationStatus first; 0x0A a command before 0x16, 0x21 and 0x41
        int conti;
    } cases[] = {{0x0A, 0}, {0x0A, 1}, {0x41, 0}, {0x41, 1}};
    for (const Case& c : cases) {
        Logger l;
        l.Option("OPTIONS", "ABORT", "1");
        l.doc.OnNewDocument();
        l.engine.Controls().contiGpib = c.conti;
        l.engine.OnBnClickedButtonGetData();
        ASSERT_EQ(l.Value(0x21), "GLX7-N");
        ASSERT_NE(l.grid.Text(SBDC_GRID_EXT, 2, kValueColumn), "");
        l.world.gauge->InjectFault(sim::Fault::FailCommand(c.failing));
        l.engine.OnBnClickedButtonGetData();
        const std::string what = std::to_string(c.failing) + (c.conti ? " conti" : "");
        if (c.failing == 0x0A) {
            EXPECT_EQ(l.Value(0x0A), "!! Error !!") << what;
            EXPECT_EQ(
                l.grid.Color(SBDC_GRID_LEFT, l.doc.Layout().place[size_t(l.Index(0x0A))].row, kValueColumn),
                kColorRed)
                << what;
        }
        for (int code : {0x16, 0x21, 0x41}) EXPECT_EQ(l.Value(code), "") << what << " " << code;
        EXPECT_EQ(l.Field(0x41, 0), "") << what;
        EXPECT_EQ(l.grid.Text(SBDC_GRID_EXT, 2, kValueColumn), "") << what;
        EXPECT_EQ(l.grid.Text(SBDC_GRID_EXT, 4, kValueColumn), "") << what;
        EXPECT_EQ(l.doc.cmd[l.Index(0x21)].rawStale, 1) << what;
    }
}

// Start took no selection for the log while logging was off: switching it on during acquisition takes it,
// so that the rows (console continuation lines too) keep one cell per header column.
TEST(Acquisition, LoggingSwitchedOnDuringAcquisitionMatchesItsHeader) {
    Logger l;
    l.engine.OnBnClickedButtonStart();  // logging on: both extension entries have a column
    l.Tick();
    l.engine.OnBnClickedButtonStop();
    l.engine.Controls().ext[0].ticked = 0;
    l.engine.Controls().disableLog = 1;
    l.engine.OnBnClickedDisableLogOutput();
    l.engine.OnBnClickedButtonStart();
    l.engine.Controls().disableLog = 0;
    l.engine.OnBnClickedDisableLogOutput();
    theApp.consoleRecords.assign(2, ST_SBDC_LOG_INFO{});
    theApp.consoleRecords[1] = {3, 0, "44", "01", 10};
    theApp.consoleRecordsFilled = 2;
    theApp.consoleRecordsReady = 1;
    l.Tick();
    const auto rows = l.Csv();
    ASSERT_EQ(rows.size(), 9u);
    const size_t columns = HeaderColumns(rows[6]);
    EXPECT_EQ(std::count(rows[6].begin(), rows[6].end(), "0x09"), 0);
    for (size_t r = 7; r < rows.size(); ++r) EXPECT_EQ(rows[r].size(), columns) << "row " << r;
    EXPECT_EQ(rows[8][columns - 5], "Write");
}

TEST(Acquisition, ATimerEventDuringABoxOfATickIsSkipped) {
    Logger l;
    // The user's box runs its own event loop, in which the logger's timer fires again.
    class NestedLoopUi : public platform::ScriptedUi {
      public:
        explicit NestedLoopUi(CSbdcEngine& e) : engine(e) {}
        platform::Answer MessageBox(const std::string& text, const std::string& caption, platform::Buttons b,
                                    platform::Icon icon) override {
            engine.OnTimer(1);
            engine.OnTimer(1);
            return ScriptedUi::MessageBox(text, caption, b, icon);
        }
        CSbdcEngine& engine;
    };
    l.engine.OnBnClickedButtonStart();
    {
        NestedLoopUi ui(l.engine);
        // The row cannot be written: two boxes while acquisition still runs.
        CSbdcDoc::SetCalendar([](std::tm&) { return false; });
        l.Tick();
        EXPECT_EQ(ui.Texts(),
                  (std::vector<std::string>{"Time Zone Conversion Error!!", "Log output error !"}));
    }
    platform::SetUi(&l.world.ui);
    EXPECT_EQ(l.engine.TicksRun(), 1);
    EXPECT_EQ(l.engine.TicksSkipped(), 4);
    EXPECT_FALSE(l.engine.Acquiring());
}

// The operation status runs while the logger acquires; the logger's timer fires inside its boxes. Such a
// tick must not take part in its bracket (it would close the port under it).
TEST(Acquisition, ATickInsideABoxOfTheOperationStatusIsSkipped) {
    Logger l;
    l.engine.OnBnClickedButtonStart();
    class NestedLoopUi : public platform::ScriptedUi {
      public:
        explicit NestedLoopUi(CSbdcEngine& e) : engine(e) {}
        platform::Answer MessageBox(const std::string& text, const std::string& caption, platform::Buttons b,
                                    platform::Icon icon) override {
            engine.OnTimer(1);
            return ScriptedUi::MessageBox(text, caption, b, icon);
        }
        CSbdcEngine& engine;
    };
    NestedLoopUi ui(l.engine);
    l.world.gauge->SetMode(sim::Mode::Boot);
    l.world.gauge->SetOperationStatus(0x0002);
    ui.Expect(platform::Answer::Yes, kEscapeQuestion, true);
    COperationStatusDoc status;
    char mode[128] = {}, reason[128] = {};
    EXPECT_EQ(status.GetOperationStatus(mode, reason, 128), 1);
    platform::SetUi(&l.world.ui);
    EXPECT_STREQ(mode, "Charging");
    EXPECT_EQ(l.world.gauge->GetMode(), sim::Mode::Normal);
    EXPECT_EQ(l.engine.TicksRun(), 0);
    EXPECT_TRUE(l.engine.Acquiring());
}

// ---- Port failures and mail
// --------------------------------------------------------------------------------

TEST(Acquisition, APortFailureStopsAndIsShownWhenNoMailWasSent) {
    for (int mailPresent : {0, 1}) {
        for (bool mailSent : {false, true}) {
            Logger l;
            theApp.mailPresent = mailPresent;
            HandLinkSettings();
            l.engine.Controls().enableMail = 1;
            int mails = 0;
            l.engine.mailSender = [&](int cause) {
                EXPECT_EQ(cause, CSbdcEngine::MAIL_CAUSE_PORT);
                ++mails;
                return mailSent;
            };
            l.engine.OnBnClickedButtonStart();
            ASSERT_TRUE(l.engine.Acquiring());
            std::snprintf(Serial.currentPort, sizeof Serial.currentPort, "COM9");
            l.world.ui.ClearRecord();
            l.Tick();
            EXPECT_FALSE(l.engine.Acquiring());
            EXPECT_EQ(mails, mailPresent);
            // The link shows its own box without the mail library; with it, only a sent mail stays quiet.
            const size_t boxes = l.world.ui.Texts().size();
            EXPECT_EQ(boxes, mailPresent == 1 && mailSent ? 0u : 1u) << mailPresent << mailSent;
            if (boxes == 1) {
                EXPECT_EQ(l.world.ui.LastText(), "COM Port Open failure.");
            }
        }
    }
}

// ---- Another unit on the port
// ---------------------------------------------------------------------------------------------------

// A calendar some seconds after the fixed one: a file begun then has a name of its own.
bool LaterCalendar(std::tm& t) {
    FixedCalendar(t);
    t.tm_sec += 20;
    return true;
}

// The other pack on COM2: six cells, 5200 mAh, 23.7 V.
std::shared_ptr<sim::CSimGauge> AddOtherPack(Logger& l) {
    const auto other = std::make_shared<sim::CSimGauge>();
    other->SetWord(0x09, 23700);
    other->SetWord(0x18, 5200);
    other->SetWord(0x5C, 6);
    EXPECT_TRUE(l.world.board->AddPort("COM2", other));
    return other;
}

void SetPort(const char* port) { std::snprintf(Serial.currentPort, sizeof Serial.currentPort, "%s", port); }

// Setting > Port while the logger acquires with its log on: the rows of the unit now on the port never go
// under the header of the file begun for the one before. The acquisition stops, the user is told once, and
// Start begins a new file for the new unit.
TEST(Acquisition, APortChangeStopsTheLogWithTheFirstUnitsRowsOnly) {
    Logger l;
    const auto other = AddOtherPack(l);
    const std::string firstPort = Serial.currentPort;
    l.world.gauge->SetWord(0x09, 12345);
    l.engine.OnBnClickedButtonStart();
    l.Tick();
    l.Tick();
    const std::string firstFile = l.doc.LogName();
    const std::string firstRows = l.world.Read(firstFile);
    ASSERT_EQ(CsvRows(firstRows).size(), 9u);  // the header's seven lines and two rows

    SetPort("COM2");
    l.world.ui.ClearRecord();
    l.Tick();
    EXPECT_FALSE(l.engine.Acquiring());
    EXPECT_FALSE(l.engine.TimerRunning());
    EXPECT_EQ(l.engine.Buttons().start, 1);
    EXPECT_EQ(l.world.Read(firstFile), firstRows);
    EXPECT_EQ(other->TransactionCount(), 0u);  // nothing of the new unit was read for the file
    EXPECT_EQ(l.world.ui.Texts(),
              std::vector<std::string>{unit::LogPortChangeText(firstPort, "COM2", firstFile)});
    l.Tick();
    EXPECT_EQ(l.world.ui.Texts().size(), 1u);

    CSbdcDoc::SetCalendar(&LaterCalendar);
    l.engine.OnBnClickedButtonStart();
    ASSERT_TRUE(l.engine.Acquiring());
    l.Tick();
    EXPECT_NE(l.doc.LogName(), firstFile);
    EXPECT_EQ(l.doc.LogName(), l.world.dir.PathOf("SBLOG20240108090523.csv"));
    EXPECT_EQ(l.world.Read(firstFile), firstRows);
    const auto rows = l.Csv();
    ASSERT_EQ(rows.size(), 8u);
    EXPECT_EQ(rows[6][5], "Voltage");
    EXPECT_EQ(rows[7][5], "23700");
}

// Logging that begins on another port than its file's rows were read on begins a file of its own: Get Data 1
// Time after Setting > Port, and the log switched on during an acquisition that began without it on the new
// port.
TEST(Acquisition, LoggingOnAnotherPortBeginsAFileOfItsOwn) {
    for (bool switchedOn : {false, true}) {
        SCOPED_TRACE(switchedOn ? "log switched on while acquiring" : "Get Data 1 Time");
        Logger l;
        AddOtherPack(l);
        l.world.gauge->SetWord(0x09, 12345);
        l.engine.OnBnClickedButtonGetData();
        const std::string firstFile = l.doc.LogName();
        const std::string firstRows = l.world.Read(firstFile);
        ASSERT_EQ(CsvRows(firstRows).size(), 8u);

        SetPort("COM2");
        CSbdcDoc::SetCalendar(&LaterCalendar);
        if (switchedOn) {
            l.engine.Controls().disableLog = 1;
            l.engine.OnBnClickedDisableLogOutput();
            l.engine.OnBnClickedButtonStart();
            l.Tick();
            l.engine.Controls().disableLog = 0;
            l.engine.OnBnClickedDisableLogOutput();
            l.Tick();
            EXPECT_TRUE(l.engine.Acquiring());
        } else {
            l.engine.OnBnClickedButtonGetData();
        }
        EXPECT_TRUE(l.world.ui.Texts().empty()) << l.world.ui.LastText();
        EXPECT_NE(l.doc.LogName(), firstFile);
        EXPECT_EQ(l.world.Read(firstFile), firstRows);
        const auto rows = l.Csv();
        ASSERT_EQ(rows.size(), 8u);
        EXPECT_EQ(rows[7][5], "23700");
    }
}

// Files begun in one second (the clock held still) each keep their own rows: Log Reset and Get Data 1 Time
// twice, an acquisition that Setting > Port stops, and Start on the new port. No file replaces another, and
// the file the box names still holds the rows it says.
TEST(Acquisition, SameSecondFilesEachKeepTheirOwnRows) {
    Logger l;
    AddOtherPack(l);
    const std::string firstPort = Serial.currentPort;
    std::vector<std::string> files;
    for (uint16_t mv : {14462, 14463}) {
        l.world.gauge->SetWord(0x09, mv);
        l.engine.OnBnClickedButtonLogReset();
        l.engine.OnBnClickedButtonGetData();
        files.push_back(l.doc.LogName());
    }
    l.world.gauge->SetWord(0x09, 14464);
    l.engine.OnBnClickedButtonLogReset();
    l.engine.OnBnClickedButtonStart();
    l.Tick();
    files.push_back(l.doc.LogName());
    SetPort("COM2");
    l.world.ui.ClearRecord();
    l.Tick();
    EXPECT_EQ(l.world.ui.Texts(),
              std::vector<std::string>{unit::LogPortChangeText(firstPort, "COM2", files[2])});
    l.engine.OnBnClickedButtonStart();
    l.Tick();
    files.push_back(l.doc.LogName());

    EXPECT_EQ(files[0], l.world.DefaultLogPath());
    EXPECT_EQ(files[1], l.world.dir.PathOf("SBLOG20240108090503-2.csv"));
    const char* const voltages[] = {"14462", "14463", "14464", "23700"};
    for (size_t k = 0; k < files.size(); ++k) {
        const auto rows = CsvRows(l.world.Read(files[k]));
        ASSERT_EQ(rows.size(), 8u) << files[k];
        EXPECT_EQ(rows[7][5], voltages[k]) << files[k];
    }
    size_t logs = 0;
    for (const auto& entry : std::filesystem::directory_iterator(l.world.dir.Path()))
        logs += entry.path().filename().string().rfind("SBLOG", 0) == 0 ? 1 : 0;
    EXPECT_EQ(logs, files.size());
}

// ---- Get Data 1 Time
// -------------------------------------------------------------------------------------------

TEST(GetData1Time, ReadsOnceAndRestoresItsButtonsOnEveryExit) {
    Logger l;
    const auto idle = [&] {
        const SBDC_BUTTONS& b = l.engine.Buttons();
        return b.start == 1 && b.getData == 1 && b.logReset == 1 && b.saveAs == 1 && b.pec == 1 &&
               b.stop == 0;
    };
    l.engine.OnBnClickedButtonGetData();
    EXPECT_TRUE(idle());
    EXPECT_EQ(l.engine.TicksRun(), 1);
    EXPECT_FALSE(l.engine.Acquiring());
    EXPECT_EQ(l.Csv().size(), 8u);

    // The port cannot be opened.
    char port[PORT_NAME_SIZE];
    std::memcpy(port, Serial.currentPort, sizeof port);
    std::snprintf(Serial.currentPort, sizeof Serial.currentPort, "COM9");
    l.engine.OnBnClickedButtonGetData();
    EXPECT_TRUE(idle());
    EXPECT_EQ(l.world.ui.LastText(), "COM port can't open !");
    std::memcpy(Serial.currentPort, port, sizeof port);

    // The gauge runs its boot firmware and the user stays there.
    l.world.gauge->SetMode(sim::Mode::Boot);
    l.world.ui.Expect(platform::Answer::No, kBootQuestion, true);
    l.engine.OnBnClickedButtonGetData();
    EXPECT_TRUE(idle());
    l.world.gauge->SetMode(sim::Mode::Normal);

    // Another operation holds the link.
    std::promise<void> leased, done;
    std::thread holder([&] {
        CLinkLease lease = Serial.TryLease();
        leased.set_value();
        done.get_future().wait();
    });
    leased.get_future().wait();
    l.engine.OnBnClickedButtonGetData();
    EXPECT_EQ(l.world.ui.LastText(), kLinkBusyMessage);
    done.set_value();
    holder.join();
    EXPECT_TRUE(idle());
    EXPECT_EQ(l.engine.TicksRun(), 1);
}

TEST(GetData1Time, LeavesTheBootFirmwareWhenTheUserSaysSo) {
    Logger l;
    l.world.gauge->SetMode(sim::Mode::Boot);
    l.world.ui.Expect(platform::Answer::Yes, kBootQuestion, true);
    const int64_t before = l.world.clock.NowUs();
    l.engine.OnBnClickedButtonStart();
    EXPECT_TRUE(l.engine.Acquiring());
    EXPECT_EQ(l.world.gauge->GetMode(), sim::Mode::Normal);
    EXPECT_GE(l.world.clock.NowUs() - before, 777'000);  // WAIT_TIME_AFTER_FU after the escape
}

// ---- Enable PEC on a board without PEC
// ---------------------------------------------------------------------------

constexpr const char* kI2cIni =
    "[COMMON]\nREC_INI=0\nPORT=COMI2C3\n[OPTIONS]\nABORT=0\nDIVIDE_FILE_SIZE=10\n"
    "[SELECT]\nLOG=1\nTIMER=500\nEXTENSION_NUM=2\nMODECHK=1\nDATA09=1\nDATA0A=1\n";

// The logger over a Linux i2c-dev adapter, the kernel's part played by the fake, with the functionality
// (I2C_FUNCS) given. The gauge answers Voltage 4660 mV, Current 16 mA and OperationStatus 0x0000.
struct I2cLogger {
    explicit I2cLogger(unsigned long funcs) : board(Adapter(funcs, dev)) {
        // The world's link runs over the simulated board; the link of this test runs over the adapter.
        DestroyFlashObject();
        DestroySerialObject();
        CreateSerialObject(&board, LinkSettingsOf(theApp));
        CreateFlashObject();
        SetCommonCmd();
    }
    static std::unique_ptr<FakeI2cDevice> Adapter(unsigned long funcs, FakeI2cDevice*& dev) {
        auto fake = std::make_unique<FakeI2cDevice>();
        fake->funcs = funcs;
        fake->replies = {{0x09, {0x34, 0x12}}, {0x0A, {0x10, 0x00}}, {0x41, {0x00, 0x00}}};
        dev = fake.get();
        return fake;
    }
    size_t Told() const {
        const auto texts = l.world.ui.Texts();
        return size_t(std::count(texts.begin(), texts.end(), std::string(kPecUnsupportedLogging)));
    }

    FakeI2cDevice* dev = nullptr;
    CLinuxBoard board;  // outlives the link built on it
    Logger l{kI2cIni};
};

// An SMBus controller with the word and block calls but no PEC: its driver cannot check a PEC.
constexpr unsigned long kNoPecAdapter = I2C_FUNC_SMBUS_QUICK | I2C_FUNC_SMBUS_BYTE |
                                        I2C_FUNC_SMBUS_BYTE_DATA | I2C_FUNC_SMBUS_WORD_DATA |
                                        I2C_FUNC_SMBUS_BLOCK_DATA;

// Enable PEC ticked: the ticks ask for PEC as the box says. A board that cannot talk with PEC refuses every
// read; the user is told why once, not per tick or per button, and again only after a button ran without
// PEC. A board with PEC reads as without it.
TEST(EnablePec, ABoardWithoutPecIsToldOnce) {
    struct Case {
        const char* name;
        unsigned long funcs;
        int enablePec;
        bool told;  // and every read fails
    };
    const Case cases[] = {
        {.name = "no PEC, Enable PEC ticked", .funcs = kNoPecAdapter, .enablePec = 1, .told = true},
        {.name = "no PEC, Enable PEC not ticked", .funcs = kNoPecAdapter, .enablePec = 0, .told = false},
        {.name = "PEC, Enable PEC ticked",
         .funcs = kNoPecAdapter | I2C_FUNC_SMBUS_PEC,
         .enablePec = 1,
         .told = false},
    };
    auto run = [](const Case& c) {
        I2cLogger t(c.funcs);
        Logger& l = t.l;
        l.engine.Controls().enablePec = c.enablePec;
        l.engine.OnBnClickedButtonStart();
        ASSERT_TRUE(l.engine.Acquiring());
        for (int i = 0; i < 3; ++i) l.Tick();
        EXPECT_EQ(l.engine.TicksRun(), 3);
        EXPECT_EQ(t.Told(), c.told ? 1u : 0u);
        EXPECT_EQ(l.Value(0x09), c.told ? "!! Error !!" : "4660");
        EXPECT_EQ(l.Value(0x0A), c.told ? "!! Error !!" : "16");
        EXPECT_EQ(l.grid.mode, c.told ? "Com Error" : "Initial");
        l.engine.OnBnClickedButtonStop();

        l.engine.OnBnClickedButtonGetData();
        EXPECT_EQ(t.Told(), c.told ? 1u : 0u);
        EXPECT_EQ(l.Value(0x09), c.told ? "!! Error !!" : "4660");
        // The adapter checked the PEC where it can; nothing went out unprotected while PEC was asked for.
        auto called = [&](const char* call) {
            return std::find(t.dev->calls.begin(), t.dev->calls.end(), call) != t.dev->calls.end();
        };
        EXPECT_EQ(called("pec 1"), c.enablePec == 1 && !c.told);
        EXPECT_EQ(called("smbus r 09 3"), !c.told);

        l.engine.Controls().enablePec = 0;
        l.engine.OnBnClickedButtonGetData();
        EXPECT_EQ(l.Value(0x09), "4660");
        l.engine.Controls().enablePec = c.enablePec;
        l.engine.OnBnClickedButtonGetData();
        EXPECT_EQ(t.Told(), c.told ? 2u : 0u);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        run(c);
    }
}

// ---- Gauge checks
// ---------------------------------------------------------------------------------------------

TEST(GaugeChecks, CalibrationModeIsLeftOnlyWhenTheUserSaysSo) {
    for (platform::Answer answer : {platform::Answer::No, platform::Answer::Yes}) {
        Logger l;
        l.world.gauge->SetOperationStatus(kCalibrationMode);
        l.world.ui.Expect(answer, kCalibQuestion, true);
        l.world.gauge->ClearLog();
        l.engine.OnBnClickedButtonStart();
        EXPECT_TRUE(l.engine.Acquiring());  // acquisition starts either way
        bool exitWritten = false;
        for (const sim::LogEntry& e : l.world.gauge->Log())
            exitWritten = exitWritten || (e.kind == smbus::Kind::WriteWord && e.command == 0x00 &&
                                          e.Word() == uint16_t(kCalibrationExitWord));
        EXPECT_EQ(exitWritten, answer == platform::Answer::Yes);
        EXPECT_EQ((l.world.gauge->OperationStatus() & 0xFF) == kCalibrationMode,
                  answer == platform::Answer::No);
    }
}

// The guard words are the gauge protocol's: the simulated gauge knows the same ones.
static_assert(kCalibrationExitWord == sim::kCalibrationExitWord);
static_assert(kCurrentUnitQuery1 == sim::kUnitQueryWord1 && kCurrentUnitQuery2 == sim::kUnitQueryWord2);

TEST(GaugeChecks, TheCurrentUnitQueryShowsTenMilliampereUnits) {
    std::string ini = kLoggingIni;
    ini.insert(ini.find("[SELECT]"), "CHECK_CURR_UNIT=1\n");
    for (bool tenMilliampere : {false, true}) {
        sim::GaugeConfig config;
        config.current10mA = tenMilliampere;
        Logger l(ini, config);
        l.world.gauge->ClearLog();
        l.engine.OnBnClickedButtonStart();
        std::vector<uint16_t> words;
        for (const sim::LogEntry& e : l.world.gauge->Log())
            if (e.kind == smbus::Kind::WriteWord && e.command == Serial.ExtraFuncCmd)
                words.push_back(e.Word());
        EXPECT_EQ(words, (std::vector<uint16_t>{uint16_t(kCurrentUnitQuery1), uint16_t(kCurrentUnitQuery1),
                                                uint16_t(kCurrentUnitQuery2)}));
        EXPECT_EQ(l.engine.CurrUnit10mA(), tenMilliampere ? 1 : 0);
        l.Tick();
        EXPECT_EQ(l.Unit(0x0A), tenMilliampere ? "10mA" : "mA");
        EXPECT_EQ(l.Unit(0x0B), "");  // not ticked: its unit stays as the grid was filled
    }
}

// Setting > Port while the logger acquires: the ticks read another unit, whose currents are in its own
// unit, not in the one the unit of Start answered. (With the log on the change ends the acquisition, see
// Acquisition.APortChangeStopsTheLogWithTheFirstUnitsRowsOnly.)
TEST(GaugeChecks, APortChangeDuringAcquisitionAsksTheNewUnitForItsCurrentUnit) {
    std::string ini = kLoggingIni;
    ini.insert(ini.find("[SELECT]"), "CHECK_CURR_UNIT=1\n");
    ini.replace(ini.find("LOG=1"), 5, "LOG=0");
    for (bool firstIn10mA : {false, true}) {
        SCOPED_TRACE(firstIn10mA ? "from a 10 mA unit" : "from a mA unit");
        sim::GaugeConfig config;
        config.current10mA = firstIn10mA;
        Logger l(ini, config);
        sim::GaugeConfig otherConfig;
        otherConfig.current10mA = !firstIn10mA;
        const auto other = std::make_shared<sim::CSimGauge>(otherConfig);
        ASSERT_TRUE(l.world.board->AddPort("COM2", other));
        auto queries = [](const sim::CSimGauge& gauge) {
            int n = 0;
            for (const sim::LogEntry& e : gauge.Log())
                n += e.kind == smbus::Kind::WriteWord && e.command == Serial.ExtraFuncCmd &&
                     e.Word() == uint16_t(kCurrentUnitQuery2);
            return n;
        };

        l.engine.OnBnClickedButtonStart();
        l.Tick();
        EXPECT_EQ(l.Unit(0x0A), firstIn10mA ? "10mA" : "mA");

        std::snprintf(Serial.currentPort, sizeof Serial.currentPort, "%s", "COM2");
        l.Tick();
        EXPECT_EQ(queries(*other), 1);
        EXPECT_EQ(l.engine.CurrUnit10mA(), firstIn10mA ? 0 : 1);
        EXPECT_EQ(l.Unit(0x0A), firstIn10mA ? "mA" : "10mA");
        l.Tick();
        EXPECT_EQ(queries(*other), 1);  // asked once per unit, not at every tick
        EXPECT_EQ(l.Unit(0x0A), firstIn10mA ? "mA" : "10mA");
    }
}

TEST(GaugeChecks, CapacityModeShowsTheSecondUnit) {
    Logger l;
    const int remaining = l.Index(0x0F);
    l.engine.Controls().ticked[size_t(remaining)] = 1;
    l.engine.Controls().ticked[size_t(l.Index(0x03))] = 1;
    l.engine.OnBnClickedButtonGetData();
    EXPECT_EQ(l.Unit(0x0F), "mAh");
    l.world.gauge->SetWord(0x03, 0xE001);
    l.engine.OnBnClickedButtonGetData();
    EXPECT_EQ(l.Unit(0x0F), "10mWh");
}

TEST(GaugeChecks, AcOnOffTogglesBitThreeOfManufacturerAccess) {
    Logger l;
    for (uint16_t expect : {0x0008, 0x0000}) {
        l.engine.OnBnClickedButtonAcCtrl();
        l.world.gauge->ClearLog();
        l.engine.OnBnClickedButtonGetData();
        std::vector<uint16_t> written;
        for (const sim::LogEntry& e : l.world.gauge->Log())
            if (e.kind == smbus::Kind::WriteWord && e.command == 0x00) written.push_back(e.Word());
        EXPECT_EQ(written, std::vector<uint16_t>{expect});
    }
    l.world.gauge->ClearLog();
    l.engine.OnBnClickedButtonGetData();  // no request: nothing written
    for (const sim::LogEntry& e : l.world.gauge->Log()) EXPECT_NE(e.command, 0x00);
}

// ---- Extension entries
// ----------------------------------------------------------------------------------------

TEST(ExtensionEntries, RefuseAMisconfiguredEntryWithoutReadingIt) {
    Logger l;
    struct Case {
        const char* cmd;
        const char* protocol;
        const char* radix;
        const char* text;
    } cases[] = {
        {"100", "Word", "Hex", "Setting Error"},
        {"zz", "Word", "Hex", "Setting Error"},
        {"09", "Quad", "Hex", "Setting Error"},
        {"09", "Word", "Oct", "Setting Error"},
        {"09-", "Word", "Dec/Char", "-3036"},
        {"09", "Word", "Dec/Char", "62500"},
        {"09", "Word", "Hex(Blk)", "!! Radix Error !!"},
    };
    l.world.gauge->SetWord(0x09, 62500);
    for (const Case& c : cases) {
        SBDC_EXT_ROW& row = l.engine.Controls().ext[0];
        row = {1, c.cmd, "", c.protocol, c.radix};
        l.world.gauge->ClearLog();
        l.engine.OnBnClickedButtonGetData();
        EXPECT_EQ(l.grid.Text(SBDC_GRID_EXT, 2, kValueColumn), c.text)
            << c.cmd << " " << c.protocol << " " << c.radix;
    }
}

TEST(ExtensionEntries, TheOptionsGiveTheRowCount) {
    struct Case {
        const char* value;  // nullptr: the key is absent
        int rows;
    } cases[] = {{"7", 8}, {"0", 20}, {"-4", 20}, {"25", 20}, {"", 16}, {nullptr, 16}, {"2", 2}};
    for (const Case& c : cases) {
        std::string ini = "[SELECT]\n";
        if (c.value) ini += std::string("EXTENSION_NUM=") + c.value + "\n";
        Logger l(ini);
        EXPECT_EQ(l.engine.ExtCount(), c.rows) << (c.value ? c.value : "absent");
        EXPECT_EQ(l.engine.Controls().ext.size(), size_t(c.rows / 2));
    }
}

TEST(ExtensionEntries, LoadTheirCellsFromTheOptions) {
    Logger l;
    const SBDC_EXT_ROW& a = l.engine.Controls().ext[0];
    const SBDC_EXT_ROW& b = l.engine.Controls().ext[1];
    EXPECT_EQ(a.ticked, 1);
    EXPECT_EQ(a.cmd, "09");
    EXPECT_EQ(a.name, "volt");
    EXPECT_EQ(a.protocol, "Word");
    EXPECT_EQ(a.radix, "Hex");
    EXPECT_EQ(b.protocol, "Block");
    EXPECT_EQ(b.radix, "Dec/Char");
    EXPECT_EQ(l.engine.Controls().disableLog, 0);
    EXPECT_EQ(l.engine.Controls().modeTicked, 1);
    EXPECT_EQ(l.engine.Controls().ticked[size_t(l.Index(0x09))], 1);
    EXPECT_EQ(l.engine.Controls().ticked[size_t(l.Index(0x0F))], 0);
}

// ---- Selection
// ---------------------------------------------------------------------------------------------

TEST(Selection, AllClearAndAllCheckRestoreTheTicksWithSaveAndRestore) {
    Logger l;
    const std::vector<int> before = l.engine.Controls().ticked;
    l.engine.Controls().saveAndRestore = 1;
    l.engine.OnBnClickedButtonAllClr();
    for (int t : l.engine.Controls().ticked) EXPECT_EQ(t, 0);
    EXPECT_EQ(l.engine.Controls().modeTicked, 0);
    l.engine.OnBnClickedButtonAllChk();
    EXPECT_EQ(l.engine.Controls().ticked, before);
    EXPECT_EQ(l.engine.Controls().modeTicked, 1);

    l.engine.Controls().saveAndRestore = 0;
    l.engine.OnBnClickedButtonAllChk();
    for (int t : l.engine.Controls().ticked) EXPECT_EQ(t, 1);
}

TEST(Selection, ANewSelectionBeginsANewLogFileAndRecIniWritesItBack) {
    Logger l;
    l.Option("COMMON", "REC_INI", "1");
    l.engine.OnBnClickedButtonGetData();
    const std::string first = l.doc.LogName();
    int total = 0;
    l.doc.GetTotalLogNum(&total);
    EXPECT_EQ(total, 2 + 5 + 2 + 2);  // status, five commands, two fields, two extension entries
    l.engine.OnBnClickedButtonGetData();
    EXPECT_EQ(l.doc.LogName(), first);  // same selection, same file

    l.engine.Controls().ticked[size_t(l.Index(0x0F))] = 1;
    l.engine.Controls().interval = "250";
    std::filesystem::rename(first, first + ".old");
    l.engine.OnBnClickedButtonStart();
    l.engine.OnBnClickedButtonStop();
    EXPECT_TRUE(l.doc.LogName().empty());  // the next row begins a new default file
    const std::string ini = theApp.iniPath;
    EXPECT_EQ(platform::GetProfileString(ini, "SELECT", "DATA0F", "", 9), "1");
    EXPECT_EQ(platform::GetProfileString(ini, "SELECT", "DATA1B", "", 9), "0");
    EXPECT_EQ(platform::GetProfileString(ini, "SELECT", "TIMER", "", 9), "250");
    EXPECT_EQ(platform::GetProfileString(ini, "SELECT", "LOG", "", 9), "1");
    EXPECT_EQ(platform::GetProfileString(ini, "SELECT", "EXTHEX02", "", 9), "1");
    EXPECT_EQ(platform::GetProfileString(ini, "SELECT", "EXTBLK02", "", 9), "1");
    EXPECT_EQ(platform::GetProfileString(ini, "SELECT", "EXTCMD00", "", 9), "09");
}

TEST(Selection, RecIniThatTheOptionFileDoesNotTakeIsToldOnceAndTheRunGoesOn) {
    Logger l;
    l.Option("COMMON", "REC_INI", "1");
    const std::string ini = l.world.dir.Write("options/TVK_RAZA2.ini", l.world.Read(theApp.iniPath));
    theApp.iniPath = ini;
    l.engine.Controls().interval = "250";
    l.world.ui.ClearRecord();
    {
        UnwritableFolder folder(l.world.dir.PathOf("options"));
        l.engine.OnBnClickedButtonStart();
    }
    EXPECT_TRUE(l.engine.Acquiring());
    EXPECT_EQ(l.engine.TimerInterval(), 250);
    EXPECT_EQ(l.world.ui.Texts(), std::vector<std::string>{platform::OptionNotSavedText(ini)});
    EXPECT_EQ(platform::GetProfileString(ini, "SELECT", "TIMER", "", 9), "500");
    l.engine.OnBnClickedButtonStop();
}

TEST(Selection, SaveAsAsksForAName) {
    Logger l;
    l.engine.Controls().saveAs = 1;
    l.world.ui.ExpectFile(l.world.dir.PathOf("mine"));
    l.engine.OnBnClickedButtonGetData();
    EXPECT_EQ(l.doc.LogName(), l.world.dir.PathOf("mine.csv"));
    EXPECT_TRUE(std::filesystem::exists(l.world.dir.PathOf("mine.csv")));

    l.world.ui.ExpectFile("");
    l.engine.OnBnClickedButtonGetData();
    EXPECT_EQ(l.doc.LogName(), l.world.DefaultLogPath());
    EXPECT_NE(l.world.ui.LastText().find("<SBLOGYYYYMMDDHHMMSS.csv>"), std::string::npos);
}

// Save As to a file that cannot be written: the first row tells the chosen file and the default file that
// takes the rows instead, and acquiring goes on there; with no file to take them, the box says so and
// acquiring stops.
TEST(Selection, ASaveAsThatCannotBeWrittenTellsWhereTheRowsGo) {
    const std::string chosen = "/proc/tvk_raza2_run.csv";
    for (const bool folderWritable : {true, false}) {
        SCOPED_TRACE(folderWritable ? "the application folder takes the rows" : "no folder takes them");
        Logger l;
        l.engine.Controls().saveAs = 1;
        l.world.ui.ExpectFile(chosen);
        l.engine.OnBnClickedButtonStart();
        ASSERT_EQ(l.doc.LogName(), chosen);
        {
            std::optional<UnwritableFolder> locked;
            if (!folderWritable) locked.emplace(l.world.dir.Path());
            l.Tick();
            l.Tick();
        }
        const std::string defaultFile = l.world.DefaultLogPath();
        if (folderWritable) {
            EXPECT_EQ(l.world.ui.Texts(),
                      std::vector<std::string>{platform::FileNotWrittenText(chosen) + "\n" +
                                               CSbdcDoc::LogMovedText(defaultFile)});
            EXPECT_TRUE(l.engine.Acquiring());
            EXPECT_EQ(l.doc.LogName(), defaultFile);
            EXPECT_EQ(l.Csv().size(), 9u);  // banner and header, and both rows
        } else {
            EXPECT_EQ(l.world.ui.Texts(),
                      std::vector<std::string>{std::string(kLogOutputError) + "\n" +
                                               platform::FileNotWrittenText(chosen) + "\n" +
                                               platform::FileNotWrittenText(defaultFile) + kLoggingStopped});
            EXPECT_FALSE(l.engine.Acquiring());
            EXPECT_FALSE(std::filesystem::exists(defaultFile));
        }
        l.engine.OnBnClickedButtonStop();
    }
}

// ---- The stop-logging guard and the pause handshake
// -------------------------------------------------------------

TEST(StopLoggingGuard, AsksOrRefusesWhileTheLoggerAcquires) {
    Logger l;
    EXPECT_TRUE(RunStopLoggingGuard(false));  // idle: no box
    EXPECT_TRUE(RunStopLoggingGuard(true));
    EXPECT_TRUE(l.world.ui.Texts().empty());

    l.engine.OnBnClickedButtonStart();
    EXPECT_FALSE(RunStopLoggingGuard(true));
    EXPECT_EQ(l.world.ui.LastText(), kGuardRefusal);
    EXPECT_TRUE(l.engine.Acquiring());

    l.world.ui.Expect(platform::Answer::No, kGuardQuestion, true);
    EXPECT_FALSE(RunStopLoggingGuard(false));
    EXPECT_TRUE(l.engine.Acquiring());

    // Another thread may not stop the logger: it is refused.
    l.world.ui.ClearRecord();
    std::thread([] { EXPECT_FALSE(RunStopLoggingGuard(false)); }).join();
    EXPECT_EQ(l.world.ui.LastText(), kGuardRefusal);
    EXPECT_TRUE(l.engine.Acquiring());

    l.world.ui.Expect(platform::Answer::Yes, kGuardQuestion, true);
    EXPECT_TRUE(RunStopLoggingGuard(false));
    EXPECT_FALSE(l.engine.Acquiring());
    EXPECT_FALSE(l.engine.TimerRunning());
    EXPECT_EQ(l.engine.Buttons().start, 1);
}

TEST(StopLoggingGuard, SeesNoLoggerOnceItIsGone) {
    MonitorWorld world;
    world.LoadSample();
    {
        CSbdcDoc doc;
        doc.OnNewDocument();
        CSbdcEngine engine(doc);
        engine.OnInitialUpdate();
        doc.SetContinuityStatus(1);
        EXPECT_EQ(theApp.acquiringFlag, &doc.continuity);
    }
    EXPECT_EQ(theApp.acquiringFlag, nullptr);
    EXPECT_EQ(theApp.loggerView, nullptr);
    EXPECT_TRUE(RunStopLoggingGuard(false));
}

void FillRecords(int count) {
    theApp.consoleRecords.assign(15, ST_SBDC_LOG_INFO{});
    theApp.consoleRecords[0] = {0, 1, "16", "0bb8", 0};
    theApp.consoleRecords[1] = {3, 0, "44", "01 02 ", 10};
    theApp.consoleRecordsFilled = count;
    theApp.consoleRecordsReady = 1;
}

TEST(PauseHandshake, SkipsTicksWhileTheConsoleWorksAndLogsItsRecordsAfter) {
    for (int records : {1, 2}) {
        Logger l;
        l.engine.OnBnClickedButtonStart();
        theApp.pauseRequest = 1;
        const size_t before = l.Transactions();
        l.Tick();
        EXPECT_EQ(theApp.pauseRequest.load(), 2);
        l.Tick();
        EXPECT_EQ(l.Transactions(), before);  // no tick while the console has the bus
        EXPECT_EQ(l.engine.TicksRun(), 0);

        FillRecords(records);
        theApp.pauseRequest = 0;
        l.Tick();
        l.Tick();
        const auto rows = l.Csv();
        const size_t columns = HeaderColumns(rows[6]);
        ASSERT_EQ(rows.size(), 7u + 1u + size_t(records));
        const std::vector<std::string>& first = rows[7];
        ASSERT_EQ(first.size(), columns);
        EXPECT_EQ(std::vector<std::string>(first.end() - 5, first.end()),
                  (std::vector<std::string>{"Read", "Success", "16", "0x0bb8", "Hex"}));
        if (records == 2) {
            const std::vector<std::string>& cont = rows[8];
            ASSERT_EQ(cont.size(), columns);
            for (size_t k = 0; k + 5 < columns; ++k) EXPECT_EQ(cont[k], "") << k;
            EXPECT_EQ(std::vector<std::string>(cont.end() - 5, cont.end()),
                      (std::vector<std::string>{"Write", "Failure", "44", "'01 02 ", "Hex(Blk)"}));
        }
        // The records are written once: the next row has the five "-" cells.
        const std::vector<std::string>& next = rows.back();
        EXPECT_EQ(std::vector<std::string>(next.end() - 5, next.end()),
                  (std::vector<std::string>{"-", "-", "-", "-", "-"}));
    }
}

TEST(PauseHandshake, ARecordCountOfZeroWritesTheFiveDashes) {
    Logger l;
    FillRecords(0);
    l.engine.OnBnClickedButtonGetData();
    EXPECT_EQ(l.engine.LastLine().substr(l.engine.LastLine().size() - 10), ",-,-,-,-,-");
    EXPECT_EQ(theApp.consoleRecordsReady, 0);
}

// ---- Bit grid
// -----------------------------------------------------------------------------------------------------

TEST(BitGrid, PaintsTheRegisterReadInTheTick) {
    Logger l;
    const sbdc::BIT_REGISTERS& regs = l.engine.BitRegisters();
    ASSERT_FALSE(regs.regs.empty());
    EXPECT_EQ(regs.useDefinitionBitNames, 1);
    size_t battery = 0;
    while (battery < regs.regs.size() && regs.regs[battery].code != 0x16) ++battery;
    ASSERT_LT(battery, regs.regs.size());
    // Commands before BatteryStatus that are registers come first in the tick: tick them too.
    for (size_t r = 0; r <= battery; ++r) l.engine.Controls().ticked[size_t(l.Index(regs.regs[r].code))] = 1;

    l.world.gauge->SetWord(0x16, 0x00C0);
    l.engine.OnBnClickedButtonGetData();
    const sbdc::BIT_GRID_LAYOUT& layout = l.engine.BitLayout();
    auto colour = [&](int bit) {
        const sbdc::BIT_CELL cell = sbdc::BitCell(layout, int(battery), bit);
        return l.grid.BitColor(cell.row + 1, cell.column);
    };
    EXPECT_EQ(colour(7), theApp.bitColorOn);         // INI
    EXPECT_EQ(colour(6), theApp.bitColorOn);         // D
    EXPECT_EQ(colour(5), theApp.bitColorOff);        // FC
    EXPECT_EQ(colour(10), theApp.bitColorReserved);  // "-"

    l.world.gauge->InjectFault(sim::Fault::FailCommand(0x16, 1));
    l.engine.OnBnClickedButtonGetData();
    EXPECT_EQ(colour(7), theApp.bitColorError);
    EXPECT_EQ(colour(10), theApp.bitColorReserved);

    l.engine.Controls().ticked[size_t(l.Index(0x16))] = 0;
    l.engine.OnBnClickedButtonGetData();
    EXPECT_EQ(colour(7), theApp.bitColorReserved);
}

// ---- Generic sequences
// -------------------------------------------------------------------------------------------

TEST(Sequences, AFailingStepEndsTheRunAndSendsNothingAfterIt) {
    Logger l;
    l.world.dir.Write(
        "SequenceFile/a.csv",
        "* Corvane Electronics Corp. Sequence file for generic button.\r\n\r\nName,Reset gauge,\r\n\r\n"
        "\r\nWriteWord,01,Hex,1234\r\nWait,0,Dec,20\r\nWriteWord,5A,Hex,1\r\nWriteWord,02,Hex,5\r\n");
    CSbdcDoc doc;
    doc.OnNewDocument();
    CSbdcEngine engine(doc, &l.grid);
    engine.OnInitialUpdate();
    ASSERT_EQ(engine.Sequences().size(), 1u);
    EXPECT_EQ(engine.Sequences()[0].name, "Reset gauge");
    EXPECT_EQ(engine.Buttons().exec, 1);

    l.world.gauge->InjectFault(sim::Fault::FailCommand(0x5A));
    l.world.gauge->ClearLog();
    const int64_t start = l.world.clock.NowUs();
    engine.OnBnClockedButtonGenericExec();
    std::vector<int> written;
    for (const sim::LogEntry& e : l.world.gauge->Log())
        if (e.kind == smbus::Kind::WriteWord) written.push_back(e.command);
    EXPECT_EQ(written, (std::vector<int>{0x01, 0x5A}));
    EXPECT_GE(l.world.clock.NowUs() - start, 20'000);
    EXPECT_EQ(l.world.ui.LastText(),
              "Operation failure !\n\n<Sequence 2>\nOperation\t: WriteWord\nCmd\t\t: 0x5A\nRadix\t\t: "
              "Hex\nData\t\t: 0x0001");
    EXPECT_EQ(l.grid.result, "Operation failure");
    EXPECT_EQ(engine.Buttons().exec, 1);
    EXPECT_EQ(engine.Buttons().start, 1);
    engine.OnTimer(2);
    EXPECT_EQ(l.grid.result, "");
}

}  // namespace

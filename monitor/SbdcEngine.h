#pragma once
// The logger's acquisition without a window: the state of the view's controls, Start and Stop, Get Data
// 1 Time, the tick that reads every ticked command and builds the log row, the gauge checks, All Check /
// All Clear, the options of sections SELECT and OPTIONS, and the generic sequences. It reports what the
// grids show through a cell sink; the Qt view (CSbdcView) is one sink, tests and benchmarks use
// CSbdcGridModel. Every handler runs on the interface thread, and none of them waits for a mail server
// (CMailPost sends on its own thread) or for a GPIB meter:
// with "Wait comp" a tick whose measurement has not come holds its row (and the acquisition) until the
// GPIB poll (timer 3) finds it, while the window goes on.
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "link/GaugeProtocol.h"
#include "monitor/SbdcBitGrid.h"
#include "monitor/SbdcDoc.h"
#include "monitor/SbdcGpib.h"
#include "monitor/SbdcMail.h"
#include "monitor/SbdcSequence.h"
#include "monitor/SbdcTypes.h"

// Grids of the logger view. Rows count the header row: the first body row is 1.
enum SBDC_GRID : int { SBDC_GRID_LEFT = 0, SBDC_GRID_RIGHT = 1, SBDC_GRID_EXT = 2, SBDC_GRID_BIT = 3 };
constexpr int kValueColumn = 2;
constexpr int kUnitColumn = 3;

// Guard words of the gauge protocol (link/GaugeProtocol.h).
constexpr long kCalibrationExitWord = gauge::kCalibrationExitWord;
constexpr long kCurrentUnitQuery1 = gauge::kUnitQueryWord1;
constexpr long kCurrentUnitQuery2 = gauge::kUnitQueryWord2;
constexpr int kCalibrationMode = gauge::kCalibrationMode;
constexpr long kAcControlBit = 0x0008;  // bit of command 0x00 that AC On/Off toggles

inline constexpr const char* kAbortMessage =
    "An error has occurred in a predetermined number of times.\nStop communication.";
inline constexpr const char* kLogOutputError = "Log output error !";
inline constexpr const char* kLoggingStopped = "\nLogging stopped.";
inline constexpr const char* kIntervalMessage = "Please set the interval time !";
inline constexpr const char* kPortCantOpen = "COM port can't open !";
inline constexpr const char* kReselectFile = "Please Re-select the file.";
// Enable PEC ticked on a board that cannot talk with PEC: the ticks still ask for it, and the board refuses
// every read.
inline constexpr const char* kPecUnsupportedLogging =
    "The connected communication board is not supported communication with PEC.\nEvery read fails while "
    "\"Enable PEC\" is ticked.";
inline constexpr const char* kCalibQuestion =
    "Now operation mode is \"Initial Calibration mode\"\nDo you skip the \"Initial Calibration mode\" ?";

class CPortSession;
namespace sbdc {
struct READ_VALUE;
}

// What the acquisition reports to the window.
class ISbdcSink {
  public:
    virtual ~ISbdcSink() = default;
    virtual void SetCell(int grid, int row, int col, const std::string& text, uint32_t color) {
        (void)grid, (void)row, (void)col, (void)text, (void)color;
    }
    // Background of a bit cell (row counts the header).
    virtual void SetBitColor(int row, int col, uint32_t back) { (void)row, (void)col, (void)back; }
    virtual void SetStatusTexts(const std::string& mode, const std::string& reason, uint32_t color) {
        (void)mode, (void)reason, (void)color;
    }
    virtual void SetProgress(int position, bool red) { (void)position, (void)red; }
    virtual void Refresh() {}
    virtual void ControlsChanged() {}  // the acquisition changed check boxes or cells of the controls
    virtual void StateChanged() {}     // buttons, timer or acquiring flag changed
    virtual void ShowResult(const std::string& text) { (void)text; }  // "Result" label; timer 2 hides it
    virtual void HideResult() {}
    virtual void RemoveGridFocus() {}
    virtual void RepaintColors() {}  // the bit colours changed in the settings
    virtual void SetGpibStatus(const std::string& text) { (void)text; }  // the GPIB status label
    // Between two transactions of a tick: the tick runs on the window's thread, so the window answers
    // here (its Stop button takes effect before the next transaction).
    virtual void BetweenTransactions() {}
};

// The cells as a table: the sink of tests and benchmarks.
class CSbdcGridModel : public ISbdcSink {
  public:
    struct Cell {
        std::string text;
        uint32_t color = 0;
    };
    void SetCell(int grid, int row, int col, const std::string& text, uint32_t color) override;
    void SetBitColor(int row, int col, uint32_t back) override { bits[Key(SBDC_GRID_BIT, row, col)] = back; }
    void SetStatusTexts(const std::string& m, const std::string& r, uint32_t color) override {
        mode = m;
        reason = r;
        statusColor = color;
    }
    void SetProgress(int position, bool red) override {
        progress = position;
        progressRed = red;
    }
    void Refresh() override { ++refreshes; }
    void ShowResult(const std::string& text) override { result = text; }
    void HideResult() override { result.clear(); }

    std::string Text(int grid, int row, int col) const;
    uint32_t Color(int grid, int row, int col) const;
    uint32_t BitColor(int row, int col) const;  // 0xFFFFFFFF when never painted

    std::string mode, reason, result;
    uint32_t statusColor = 0;
    int progress = 0;
    bool progressRed = false;
    int refreshes = 0;

  private:
    static int64_t Key(int grid, int row, int col) {
        return (int64_t(grid) << 40) | (int64_t(row) << 20) | col;
    }
    std::unordered_map<int64_t, Cell> cells;
    std::unordered_map<int64_t, uint32_t> bits;
};

// One entry row of the extension grid as the user filled it.
struct SBDC_EXT_ROW {
    int ticked = 0;
    std::string cmd;
    std::string name;
    std::string protocol = "Word";
    std::string radix = "Hex";
};

// The view's controls as data.
struct SBDC_CONTROLS {
    std::vector<int> ticked;        // per command of the table
    int modeTicked = 0;             // OperationStatus
    std::vector<SBDC_EXT_ROW> ext;  // entry k is the grid's row index 2k
    int saveAndRestore = 0;
    int enablePec = 0;
    int disableLog = 1;
    int saveAs = 0;
    int contiGpib = 0;   // Conti GPIB Comm
    int enableMail = 0;  // Enable Mail Sending (ticked at start when the mail library is present)
    int waitComp = 0;    // Wait comp: the row waits (bounded) for the GPIB measurement its tick asked for
    std::string interval = "500";
    int sequence = 0;  // selected generic sequence
};

struct SBDC_BUTTONS {
    int start = 1, stop = 0, getData = 1, logReset = 1, saveAs = 1, exec = 0, pec = 1;
};

class CSbdcEngine {
  public:
    explicit CSbdcEngine(CSbdcDoc& doc, ISbdcSink* sink = nullptr);
    ~CSbdcEngine();
    CSbdcEngine(const CSbdcEngine&) = delete;
    CSbdcEngine& operator=(const CSbdcEngine&) = delete;

    void SetSink(ISbdcSink* sink);

    // View creation: registers with the application, reads the options, prepares the controls, the bit
    // registers and the sequences. 0 (after "Please Re-select the file.") when the definition has no command.
    int OnInitialUpdate();

    // Buttons.
    void OnBnClickedButtonAllChk();
    void OnBnClickedButtonAllClr();
    void OnBnClickedButtonGetData();
    void OnBnClickedButtonStart();
    void OnBnClickedButtonStop();
    void OnBnClickedButtonLogReset();
    void OnBnClickedDisableLogOutput();
    void OnBnClickedButtonAcCtrl() { acRequest = 1; }
    void OnBnClockedButtonGenericExec();
    // Timer 1: a tick (or the pause handshake); timer 2: hides the sequence result; timer 3: the GPIB
    // and mail poll (the configuration's outcome, the measurement a held row waits for, the texts of the
    // mails sent since). The window runs timer 3 while Gpib() is set up or MailPending().
    void OnTimer(int id);
    enum { TIMER_TICK = 1, TIMER_RESULT = 2, TIMER_GPIB = 3 };
    static constexpr int kGpibPollMs = 50;
    // A tick's row waits for its GPIB measurement ("Wait comp"); no tick runs meanwhile.
    bool RowHeld() const { return rowHeld; }

    // The tick and the checks.
    int GetDataOnce();
    int CheckCommCmd();
    void CheckCalibMode();
    void CheckCurrUnit();
    void InputNewLogFileName();

    // The stop-logging guard (installed into the link's prologue). true: the operation may go on.
    bool RunGuard(bool refuseWhileLogging);

    // State.
    SBDC_CONTROLS& Controls() { return controls; }
    const SBDC_BUTTONS& Buttons() const { return buttons; }
    bool Acquiring() const { return doc.continuity.load() == 1; }
    bool TimerRunning() const { return timerRunning; }
    int64_t TimerInterval() const { return timerInterval; }
    bool Busy() const { return busy > 0; }
    std::thread::id OwnerThread() const { return owner; }  // the interface thread that runs the logger
    int ExtCount() const { return extCount; }
    int CurrUnit10mA() const { return currUnit10mA; }
    const std::string& LastLine() const { return line; }
    const sbdc::BIT_REGISTERS& BitRegisters() const { return bitRegs; }
    const sbdc::BIT_GRID_LAYOUT& BitLayout() const { return bitLayout; }
    const std::vector<ST_SEQUENCE_INFO>& Sequences() const { return sequences; }
    CSbdcDoc& Doc() { return doc; }
    uint32_t TextColor() const { return textColor; }
    uint32_t BackColor() const { return backColor; }
    int TicksRun() const { return ticksRun; }
    int TicksSkipped() const { return ticksSkipped; }

    // Static texts of the command grids.
    std::string CommandTitle(int index) const;

    // The GPIB measurement (the optional GPIB library).
    CSbdcGpib& Gpib() { return gpib; }

    // The mails go to the server on the post's thread; their texts are shown by the poll (timer 3).
    CMailPost& Mail() { return mailPost; }
    bool MailPending() const { return mailPost.Pending(); }
    // The abnormality mail (the optional mail library); returns true when a mail was handed to the post
    // (it then tells the user of a failure itself).
    std::function<bool(int cause)> mailSender;
    enum { MAIL_CAUSE_PORT = 1, MAIL_CAUSE_ABORT = 2 };

  private:
    struct BusyScope {
        explicit BusyScope(CSbdcEngine& e) : engine(e) { ++engine.busy; }
        ~BusyScope() { --engine.busy; }
        CSbdcEngine& engine;
    };
    // A button's whole run: no tick meanwhile, and whatever ends it, its buttons come back.
    struct ButtonScope {
        explicit ButtonScope(CSbdcEngine& e) : busy(e) {}
        ~ButtonScope() { busy.engine.SetIdleButtons(); }
        BusyScope busy;
    };

    void ReadOptions();
    void PrepareControls();
    void BeginButton();  // focus marks off, colours repainted after a change
    void RecordExtValid();
    void UpdateSelectionForLog();
    void WriteSelectionToIni(const std::string& intervalText);
    void SetButtons(const SBDC_BUTTONS& b);
    void SetIdleButtons();
    void StopAcquisition();  // the acquisition's own stop (ABORT, a failed row, the port)
    bool SendAbnormalityMail(int cause);
    void SkipExtension(int row);
    void AppendConsoleRecords();
    void PaintBits(int reg, bool ticked, bool readOk, uint32_t value);
    void ReadExtensionEntries(CPortSession& session, int& errors);
    void ShowPortFailure();
    // The log file holds rows of the unit on another port than the current one.
    bool FileHoldsOtherUnit() const;
    void NewFileForOtherUnit();
    void StopForOtherUnit();
    void WriteRow(const ST_GPIB_LOG* gpib);
    void HoldRow();
    void FinishRow(bool overdue);
    void PollGpib();
    // The steps of a tick (GetDataOnce).
    struct TICK;
    struct TICK_COMMAND;
    void BeginTick();
    void TickOperationStatus(CPortSession& session, TICK& t);
    void TickCommands(CPortSession& session, TICK& t);
    bool TickCommand(CPortSession& session, const TICK_COMMAND& cmd, TICK& t);
    void AbortAtCommand(const TICK_COMMAND& cmd, TICK& t);
    void TickFields(const TICK_COMMAND& cmd, const sbdc::READ_VALUE* value, uint32_t color, TICK& t);
    int EndTick(CPortSession& session, TICK& t);
    // Lets the window answer between two transactions of a tick; true once Stop came during this tick.
    bool AnswerWindow();
    // The row of the tick goes into the log: logging was on for the whole tick and the tick read it all.
    bool RowBelongsToLog() const {
        return controls.disableLog != 1 && !stopInTick && rowLogSwitches == logSwitches;
    }
    void TellIfPecUnsupported();

    CSbdcDoc& doc;
    ISbdcSink nullSink;
    ISbdcSink* sink;
    std::thread::id owner;
    SBDC_CONTROLS controls;
    SBDC_BUTTONS buttons;

    int extCount = 16;
    int wideBits = 0;
    int currUnitCheck = 0;
    int currUnit10mA = 0;
    std::string currUnitPort;  // the port whose unit currUnit10mA was asked of
    int acRequest = 0;
    int dispCmdNum = 0;
    sbdc::BIT_REGISTERS bitRegs;
    sbdc::BIT_GRID_LAYOUT bitLayout;
    int savedTick[256] = {};
    int savedModeCheck = 0;
    uint32_t textColor = 0;
    uint32_t backColor = 0xFFFFFF;
    std::vector<ST_SEQUENCE_INFO> sequences;

    bool timerRunning = false;
    int64_t timerInterval = 0;
    int busy = 0;
    int boxOpen = 0;
    std::string line;
    int ticksRun = 0;
    int ticksSkipped = 0;
    CSbdcGpib gpib;
    CMailPost mailPost;
    bool passAcquiring = false;  // the tick under way began while acquiring
    bool tickStopped = false;    // ... and ended the acquisition itself
    bool stopInTick = false;     // Stop came while it read: its row is left out
    int logSwitches = 0;         // Disable Log Output changes so far
    int rowLogSwitches = 0;      // ... when the tick under way (or the held row's) began
    std::string pecToldFor;      // the port whose board the user was told cannot talk with PEC
    std::string tickPort;        // the port the tick under way (or the held row's) read
    std::string logPort;         // the port whose unit the rows of the log file came from
    bool rowHeld = false;
    std::chrono::steady_clock::time_point heldSince;  // real time, as the meter's
};

// The live logger's guard, installed into the link's normal-firmware prologue. Without a live logger, or
// while it does not acquire, every operation may go on; asked from a thread other than the logger's while
// it acquires, it refuses (only the logger's thread may stop it).
void InstallStopLoggingGuard();
bool SbdcStopLoggingGuard(bool refuseWhileLogging);

inline constexpr const char* kGuardQuestion =
    "You are acquiring data in \n \"Smart Battery Data Communication\" \n\nDo you stop acquisition and "
    "continue "
    "operation?";
inline constexpr const char* kGuardRefusal =
    "You are acquiring data in\n \"Smart Battery Data Communication\" now.\nPlease stop the acquisition of "
    "data.";

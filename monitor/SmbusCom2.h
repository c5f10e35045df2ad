#pragma once
// The SMBus command console without a window: single Read/Write Word and Block with or without PEC, the
// continuous table, the String/Hex block edits kept in step, the PEC display, the console's CSV logs and
// the records handed to the logger through the pause handshake. The Qt view (CSmbusCom2View) owns the
// engine, shows what the sink reports and polls OnTimer every 100 ms while an operation waits.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/SbdcLogInfo.h"
#include "monitor/SbdcTypes.h"

class CPortSession;

// The document of "SMBus Command": the console keeps no data of its own.
class CSmbusCom2Doc {};

// The console's operations; the values are the view's timer ids.
enum class ConsoleOp : int { ReadWord = 0, ReadBlock = 1, WriteWord = 2, WriteBlock = 3, Exec = 5 };

// Protocol of a continuous-table row.
enum CONTI_PROTOCOL : int {
    CONTI_READ_WORD = 0,
    CONTI_WRITE_WORD = 1,
    CONTI_READ_BLOCK = 3,
    CONTI_WRITE_BLOCK = 4,
    CONTI_INVALID = 6
};
// Which console log a record goes to.
enum LOG_SELECT : int { LOG_SELECT_SINGLE = 0, LOG_SELECT_CONTI = 1 };

inline constexpr int kConsoleStringMax = 128;    // characters of a String edit
inline constexpr int kConsoleHexMax = 383;       // characters of a Hex edit
inline constexpr int kConsoleMsgMs = 2000;       // "msg" stays this long
inline constexpr int kPauseWaitLimitMs = 10000;  // the longest wait for the logger's acknowledgement

inline constexpr const char* kContiProtocols[] = {"ReadWord", "WriteWord", "ReadBlock", "WriteBlock"};
inline constexpr const char* kContiRadixes[] = {"Hex",      "Dec/Char", "Bit",
                                                "Hex(Blk)", "Dec(Blk)", "SDec(Blk)"};

// One row of the continuous table as the user filled it, with its result.
struct CONSOLE_ROW {
    int ticked = 0;
    std::string cmd;
    std::string protocol = "ReadWord";
    std::string data;
    std::string radix = "Hex";
    std::string result;  // "", "-", "Success", "Failure"
};

// A row read for execution (_ST_CONTI_PARAMS).
struct _ST_CONTI_PARAMS {
    int valid = 0;
    int command = 0;
    uint16_t word = 0;           // word data
    std::string hex;             // block data as hexadecimal text, two upper-case digits per byte
    std::vector<uint8_t> bytes;  // block bytes read or to write
    int length = 0;
    int protocol = CONTI_INVALID;
    int radix = DISP_BASE_INVALID;
    int result = 0;
    bool commandRead = false;  // CMD holds a command code
    // Why the row cannot be sent: the cell, its text and the reason; empty when it can be.
    std::string refusal;
};

// One record of a console log (_ST_LOG_DATA).
struct _ST_LOG_DATA {
    int slave = 0;
    int protocol = 0;  // 0 ReadWord, 1 WriteWord, 3 ReadBlock, 4 WriteBlock
    int command = 0;   // -1: a row's CMD that holds no command code
    int length = 0;
    long word = 0;     // word value
    std::string hex;   // block data as text, or "Error"
    std::string text;  // block data as characters, "---" for words
    int result = 0;
    std::string notSent = "";  // why the row was not sent (its refusal); empty when it was
};

// The console's controls as data.
struct SMBUS_CONSOLE_CONTROLS {
    std::string address = "16";  // "12", "14", "16"
    int pec = 0;
    std::string rwCmd, rwData;
    int rwDec = 0;  // Read Word shows decimal
    std::string wwCmd, wwData;
    int wwDec = 0;
    std::string rbCmd, rbString, rbHex;
    std::string wbCmd, wbString, wbHex;
    int logSingle = 0, logConti = 0;
    std::string interval = "0";
    std::vector<CONSOLE_ROW> rows;
};

class ISmbusCom2Sink {
  public:
    virtual ~ISmbusCom2Sink() = default;
    virtual void ControlsChanged() {}                              // texts, rows or results changed
    virtual void ButtonsEnabled(bool enabled) { (void)enabled; }   // the eight operation controls
    virtual void ShowMsg(const std::string& text) { (void)text; }  // "msg" for kConsoleMsgMs
    virtual void PecDisplay(const std::string& text, bool red) { (void)text, (void)red; }
    virtual void StartWaiting() {}  // poll OnTimer every 100 ms
};

class CSmbusCom2Engine {
  public:
    explicit CSmbusCom2Engine(ISmbusCom2Sink* sink = nullptr);
    ~CSmbusCom2Engine();  // a wait still asked of the logger is withdrawn
    CSmbusCom2Engine(const CSmbusCom2Engine&) = delete;
    CSmbusCom2Engine& operator=(const CSmbusCom2Engine&) = delete;

    void SetSink(ISmbusCom2Sink* sink);
    SMBUS_CONSOLE_CONTROLS& Controls() { return controls; }
    int RowCount() const { return int(controls.rows.size()); }
    bool Waiting() const { return pending.has_value(); }
    bool ButtonsOn() const { return buttonsOn; }
    std::string PecText() const { return pecText; }
    bool PecRed() const { return pecRed; }
    const std::string& LogName(LOG_SELECT select) const { return logName[select]; }

    // Buttons: each runs its operation now, after the logger's acknowledgement, or after the guard.
    void OnClickedReadWord() { Start(ConsoleOp::ReadWord); }
    void OnClickedReadBlock() { Start(ConsoleOp::ReadBlock); }
    void OnClickedWriteWord() { Start(ConsoleOp::WriteWord); }
    void OnClickedWriteBlock() { Start(ConsoleOp::WriteBlock); }
    void OnClickedExec() { Start(ConsoleOp::Exec); }
    void OnClickedAllReset();
    void OnClickedSave();
    void OnClickedLoad();
    void OnClickedResetLogSingle() { logName[LOG_SELECT_SINGLE].clear(); }
    void OnClickedResetLogConti() { logName[LOG_SELECT_CONTI].clear(); }
    // The 100 ms poll while an operation waits for the logger.
    void OnTimer();

    // Radix radios: they rewrite the data text.
    void OnClickedRwDec() { SwitchRadix(controls.rwData, controls.rwDec, 1); }
    void OnClickedRwHex() { SwitchRadix(controls.rwData, controls.rwDec, 0); }
    void OnClickedWwDec() { SwitchRadix(controls.wwData, controls.wwDec, 1); }
    void OnClickedWwHex() { SwitchRadix(controls.wwData, controls.wwDec, 0); }

    // Block edits in step. The Hex variants return the caret's new place for a caret at caret.
    void OnChangeRbStringData() { StringEdited(controls.rbString, controls.rbHex); }
    void OnChangeWbStringData() { StringEdited(controls.wbString, controls.wbHex); }
    int OnChangeRbBlockHexData(int caret) { return HexEdited(controls.rbHex, controls.rbString, caret); }
    int OnChangeWbBlockHexData(int caret) { return HexEdited(controls.wbHex, controls.wbString, caret); }

    // The operations (run by Start once the bus is free).
    void ReadWord();
    void ReadBlock();
    void WriteWord();
    void WriteBlock();
    void ExecContiProc();
    _ST_CONTI_PARAMS StoreInputData(const CONSOLE_ROW& row) const;

    // Pure helpers.
    static std::string StringToHex(std::string_view codes);  // "%02x " per byte
    // Reformats hex to "xx " groups (non-hex dropped) and returns the characters it stands for.
    static std::string NormaliseHex(std::string& hex, int* caret = nullptr);
    static std::vector<uint8_t> HexBytes(std::string_view hex);  // every pair of hex digits
    // Strict number: digits only (blanks at either end allowed), at most max.
    static std::optional<long> ParseNumber(std::string_view text, int base, long max);
    // ",CMD,Protocol,Data,Radix" lines of a table file.
    static std::string TableText(const std::vector<CONSOLE_ROW>& rows);
    // Fills rows from a table file's text; "" or the message of a broken file.
    static std::string ParseTable(const std::string& text, std::vector<CONSOLE_ROW>& rows);
    // One record's cells of a console log ("0x16,ReadWord,0x9,2,0x0BB8,---,Success").
    static std::string LogCells(const _ST_LOG_DATA& record);
    // The Result of a row that was not sent, for its refusal.
    static std::string NotSentText(const std::string& refusal);
    // PEC display of a read: its text and whether it is red.
    static std::pair<std::string, bool> PecDisplayOf(uint32_t status, bool pec, uint8_t pecByte);

    // Writes records to the selected console log (ConverLogData + OutputLogFile); false when dropped. Records
    // its file refuses go into a new file, and a box names both.
    bool OutputLogFile(const std::vector<_ST_LOG_DATA>& records, LOG_SELECT select);

  private:
    void Start(ConsoleOp op);
    void Run(ConsoleOp op);
    bool LoggerAcquiring() const;
    bool ReadWait();  // true once the bus is ours
    void EndPause();
    void SwitchRadix(std::string& data, int& dec, int to);
    int HexEdited(std::string& hex, std::string& text, int caret);
    // A String edit's text into its Hex edit: one byte per character, its code (the value entry's rule).
    void StringEdited(std::string& text, std::string& hex);
    bool Address(long& address) const;
    bool Command(const std::string& text, long& command, const char* what) const;
    bool BeginTransfer();  // the PEC capability check (it clears the PEC box when the board has none)
    void SetPecOn(const CPortSession& session) const;
    void Result(const std::string& text, bool ok, const std::string& failure);
    void SetRecords(int count);
    void SetPec(uint32_t status, bool pec, uint8_t pecByte);
    void RunRow(CPortSession& session, long address, CONSOLE_ROW& row, _ST_CONTI_PARAMS& p,
                ST_SBDC_LOG_INFO& record);
    std::vector<_ST_LOG_DATA> ContiLog(long address, const std::vector<_ST_CONTI_PARAMS>& params,
                                       const std::vector<CONSOLE_ROW>& rows) const;

    ISmbusCom2Sink nullSink;
    ISmbusCom2Sink* sink;
    SMBUS_CONSOLE_CONTROLS controls;
    std::optional<ConsoleOp> pending;
    int64_t waitStartMs = 0;
    bool pauseAsked = false;
    bool buttonsOn = true;
    std::string pecText = "--";
    bool pecRed = false;
    std::string logName[2];
};

inline constexpr const char* kConsoleTableFilter = "SMBus command data(*.csv)";
// Told with the file that did not take a log record (and the fresh file tried after it).
inline constexpr const char* kConsoleLogDropped = "\nThe operation is not in the console's log.";

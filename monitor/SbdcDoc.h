#pragma once
// CSbdcDoc: the document of the logger "Smart Battery Data Communication". It owns the command table
// copied from the SBS definition, its split over two grids, the extension entries, the column selection
// of the log, the acquiring flag that every other function tests, and the CSV log file.
#include <atomic>
#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "monitor/SbdcTypes.h"
#include "platform/Calendar.h"

struct ST_XML_FILE_TABLES;

inline constexpr const char* kSbdcTitle = "Smart Battery Data Communication";
inline constexpr const char* kLogBanner = "* Corvane Electronics Corp. Logging data file.\n";
inline constexpr const char* kTimeZoneError = "Time Zone Conversion Error!!";
inline constexpr const char* kHeaderWriteError = "Failed to write to a file!!";
inline constexpr const char* kAppendWriteError = "Failed to write to a file(appending)!!";

// Where one command of the table stands in the two grids. Rows count the header (first body row 1).
struct SBDC_ROW_PLACE {
    int grid = -1;  // 0 left, 1 right; -1 not shown
    int row = 0;
    int fieldRows = 0;  // field rows shown under it (expand 1 only)
};
struct SBDC_LAYOUT {
    std::vector<SBDC_ROW_PLACE> place;  // per command of the table
    int gridRows[2] = {0, 0};           // body rows each grid needs (never fewer than the split gives)
};

// The local calendar time of a log write (platform::LocalCalendarTime); false when it cannot be computed.
// Tests replace it.
using SbdcCalendar = platform::Calendar;

class CSbdcDoc {
  public:
    CSbdcDoc();
    ~CSbdcDoc();
    CSbdcDoc(const CSbdcDoc&) = delete;
    CSbdcDoc& operator=(const CSbdcDoc&) = delete;

    // Builds the tables from the current SBS definition of the store, reads ABORT, registers the acquiring
    // flag with the application.
    int OnNewDocument();
    // The same from any definition tables (tests).
    int BuildFrom(const ST_XML_FILE_TABLES& tables);
    const char* Title() const { return kSbdcTitle; }

    // One row of the log; null line returns 0. extCount: rows of the extension grid. A row its file does not
    // take goes into a new default file, and a box names both (LogMovedText).
    int LogOutput(const char* line, int extCount, const ST_GPIB_LOG* gpib);
    // When LogOutput wrote no row: the files it could not write, one failure text each ("" when none was
    // tried), for the caller's box.
    const std::string& LogFailure() const { return logFailure; }
    // "The log goes on in file [%s].": after the files a failure names, the file that takes the rows.
    static std::string LogMovedText(std::string_view path);
    void LogNameClear();
    // A name the user chose: its file is replaced when the log begins; its split parts, named by the tool,
    // replace none ("run_01-2.csv" where an earlier log left "run_01.csv"), and the first part of a log that
    // takes such a name is told in a box (platform::CreatedAsText).
    int SetLogName(const char* path);
    // The default name of a file begun now ("<app folder>/SBLOGYYYYMMDDHHMMSS.csv"); 0 when the local time
    // cannot be computed. Such a file (and each split part) never replaces one: where the name is taken
    // it is created numbered ("...-2.csv"), and LogName() tells the name created.
    int SetDefaultLogName();
    const std::string& LogName() const { return logName; }
    // The next row begins a file of its own (none chosen yet, a new name) rather than going on with one (a
    // split part goes on with its file).
    bool BeginsNewFile() const { return logName.empty() || (newFile == 1 && splitCount == 0); }

    void SetContinuityStatus(int status) { continuity.store(status); }
    int GetContinuityStatus(int* status) const;

    int SetValidStatus(int row, int valid);
    int GetValidStatus(int row, int* valid) const;
    int SetComId(int row, int code);
    int SetSMBusProtocol(int row, COM_TYPE protocol);
    int SetDisplayBase(int row, DISP_BASE radix);
    const ST_SBDC_EXT_INFO* ExtEntry(int row) const;

    int GetDisplayParamNum(int* n) const;
    int GetDisplayParamNum_L(int* n) const;
    int GetDisplayParamNum_R(int* n) const;
    int GetDisplayRowNum(int* n) const;
    int GetDisplayRowNum_L(int* n) const;
    int GetDisplayRowNum_R(int* n) const;
    int GetErrAbortCountLimit(int* n) const;
    int GetTotalLogNum(int* n) const;
    void SetTotalLogNum(int n) {
        if (n >= 0) totalLogNum = n;
    }

    // Column selection: one entry per command (SBDC_CMD_MAX), SBDC_EXT_INFO_MAX extension entries.
    int SetCommInfo(int modeCheck, const ST_COMM_INFO* perCommand, const ST_COMM_INFO* perExtension);
    int GetCommInfo(int* modeCheck, ST_COMM_INFO* perCommand, ST_COMM_INFO* perExtension) const;
    int Get2UnitComdInfo(int* count, int* codes) const;
    // Read access to the selection for the tick (index checked: outside the table nothing is logged).
    int ModeCheck() const { return modeCheck; }
    ST_COMM_INFO CommInfo(int index) const {
        return index >= 0 && index < SBDC_CMD_MAX ? commInfo[index] : ST_COMM_INFO{-1, 0};
    }

    // The one placement of the commands over the two grids, used to build and to walk them.
    const SBDC_LAYOUT& Layout() const { return layout; }

    // Replaces the source of the local time (nullptr: the system's).
    static void SetCalendar(SbdcCalendar calendar);
    // The local time from that source (the console's log names use it too); false when unknown.
    static bool Now(std::tm& local);

    // The command table and the counts (read by the view and the detail view).
    ST_SBDC_CMD_INFO cmd[SBDC_CMD_MAX] = {};
    int cmdCount = 0;
    int paramLeft = 0, paramRight = 0;
    int rowCount = 0, rowsLeft = 0, rowsRight = 0;
    int twoUnitCount = 0;
    int twoUnitCode[SBDC_CMD_MAX];

    // Log-file name helpers (from the file name only: a dotted folder never counts).
    static std::string SplitName(const std::string& name, int splitCount);  // "" when it cannot split
    static bool HasExtension(const std::string& path);

    std::atomic<int> continuity{0};  // the acquiring flag

  private:
    enum class Attempt { Written, Failed, Fatal };
    Attempt TryWrite(const char* line, int extCount, const ST_GPIB_LOG* gpib, std::string& failure);
    bool BeginFile(int extCount, const ST_GPIB_LOG* gpib, const std::tm& now, std::string& failure);
    bool NextPart(std::string& failure);
    std::string RowText(const char* line, const ST_GPIB_LOG* gpib, const std::tm& now, uint32_t tick) const;
    std::string HeaderText(int extCount, const ST_GPIB_LOG* gpib, const std::tm& now) const;
    void NameByTime(const std::tm& now);
    void ComputeSplit();

    ST_SBDC_EXT_INFO ext[SBDC_CMD_MAX] = {};
    int modeCheck = 0;
    ST_COMM_INFO commInfo[SBDC_CMD_MAX] = {};
    ST_COMM_INFO extInfo[SBDC_EXT_INFO_MAX] = {};
    int totalLogNum = 0;
    int abortLimit = 0;
    SBDC_LAYOUT layout;

    std::string logName;
    bool timeNamed = false;  // logName and its split parts are the tool's time-stamped names, not the user's
    std::string logFailure;  // what the last LogOutput could not write
    std::string partNote;    // a split part of the user's log created under another name, to tell
    bool partNameTold = false;  // this log told it already
    int newFile = 1;
    int splitCount = 0;
    int64_t startTime = 0;
    uint32_t startTick = 0;
    bool registered = false;
};

// Places the commands by the row walk: from row 1 of the left grid, each command takes its row and, with
// expand 1, its field rows; once the left grid's rows are used up (or the next command would not fit
// whole in them) the walk goes on in the right grid. Every placement lies inside the reported grid rows.
SBDC_LAYOUT PlaceCommandRows(const ST_SBDC_CMD_INFO* cmds, int count, int rowsLeft, int rowsRight);

/*
 * Builds the logger document's command table from the SBS definition tables, splits its rows over
 * two grids, places each command, and keeps the per-row extension entries and the column
 * selection. It also writes the CSV log. BuildFrom fills the table, the counts and the two-unit
 * codes, then ComputeSplit sets the split counts that PlaceCommandRows turns into the layout.
 * LogOutput drives TryWrite, which names a file by time when none is set, has BeginFile write the
 * header when newFile is 1, moves to a numbered part past the DIVIDE_FILE_SIZE limit and appends
 * one row; a failed attempt is retried once under a fresh time-stamped name. OnNewDocument
 * registers the continuity flag and the document with the application, and the destructor
 * unregisters them.
 */
#include "monitor/SbdcDoc.h"

#include <cstdio>
#include <cstring>

#include "app/TVK_RAZA2App.h"
#include "definitions/XmlFile.h"
#include "monitor/SbdcFormat.h"
#include "monitor/SbdcGpib.h"
#include "platform/AppFolder.h"
#include "platform/Calendar.h"
#include "platform/Clock.h"
#include "platform/Files.h"
#include "platform/Numbers.h"
#include "platform/Profile.h"
#include "platform/Ui.h"

namespace {

// Turns the DIVIDE_FILE_SIZE option, counted in megabytes, into the byte limit that TryWrite
// compares with the file size; the default 10 gives 10485760 bytes.
constexpr int64_t kMegabyte = 1048576;

bool LocalNow(std::tm& local) { return platform::LocalCalendarTime(local); }

// While the application object is alive, its stored folder and ini path are used; otherwise the
// platform's own are used, so the document also works without the application.
std::string AppFolderPath() { return TheAppAlive() ? theApp.appFolder : platform::AppFolder(); }
std::string IniPath() { return TheAppAlive() ? theApp.iniPath : platform::PathIn(kIniFileName); }

template <size_t N>
void CopyText(char (&dest)[N], const char* src) {
    // snprintf cuts src to N-1 characters and always ends dest with a NUL, so an overlong
    // definition text cannot overrun the fixed-size fields it is copied into.
    std::snprintf(dest, N, "%s", src);
}

// "Mon Jan 08 09:05:03 2024\n": the asctime form with a two-digit day.
std::string AscTime(const std::tm& t) {
    static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // Weekday and month are wrapped into range, negative values included (tm_mon -1 gives index
    // 11), so a malformed tm never indexes outside the name tables.
    return sbdc::Format("%s %s %02d %02d:%02d:%02d %d\n", kDays[(t.tm_wday % 7 + 7) % 7],
                        kMonths[(t.tm_mon % 12 + 12) % 12], t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec,
                        t.tm_year + 1900);
}

}  // namespace

bool CSbdcDoc::Now(std::tm& local) { return LocalNow(local); }

// Replaces the local-time source used by Now and, through LocalNow, by every log write and default
// name here.
void CSbdcDoc::SetCalendar(SbdcCalendar calendar) { platform::SetCalendar(std::move(calendar)); }

CSbdcDoc::CSbdcDoc() {
    // A twoUnitCode entry of -1 means no code, and every extension entry starts with an invalid
    // protocol and radix until it is set.
    for (int& c : twoUnitCode) c = -1;
    for (auto& e : ext) {
        e.protocol = COM_TYPE_INVALID;
        e.radix = DISP_BASE_INVALID;
    }
}

CSbdcDoc::~CSbdcDoc() {
    // Only a document that registered itself in OnNewDocument unregisters, and each pointer is
    // cleared only while it still points here, so a later document's registration survives this
    // one.
    if (registered && TheAppAlive()) {
        // Other functions must see no logger once it is gone.
        if (theApp.acquiringFlag == &continuity) theApp.acquiringFlag = nullptr;
        if (theApp.loggerDocument == this) theApp.loggerDocument = nullptr;
    }
}

int CSbdcDoc::OnNewDocument() {
    // Without the XML definition object nothing is built and nothing is registered.
    if (!XmlFileObjectAlive()) return 0;
    BuildFrom(XmlFile);
    if (TheAppAlive()) {
        theApp.acquiringFlag = &continuity;
        theApp.loggerDocument = this;
        registered = true;
    }
    return 1;
}

int CSbdcDoc::BuildFrom(const ST_XML_FILE_TABLES& tables) {
    // Every count and every two-unit code is reset first, so a second call rebuilds the table from
    // scratch.
    cmdCount = 0;
    rowCount = 0;
    twoUnitCount = 0;
    for (int& c : twoUnitCode) c = -1;
    // SbsCmdNum is clamped to 0..SBS_CMD_MAX, and the loop also stops once SBDC_CMD_MAX commands
    // are kept.
    const int n =
        tables.SbsCmdNum < 0 ? 0 : (tables.SbsCmdNum > SBS_CMD_MAX ? SBS_CMD_MAX : tables.SbsCmdNum);
    for (int i = 0; i < n && cmdCount < SBDC_CMD_MAX; ++i) {
        const ST_SBS_XML_TBL& s = tables.SbsCmd[i];
        if (std::strcmp(s.Name, "Reserved") == 0) continue;
        // Entries named Reserved and the write-only access types (word or block) are left out of
        // the table.
        if (s.Access == ACCESS_WRITE_WORD || s.Access == ACCESS_WRITE_BLOCK) continue;
        ST_SBDC_CMD_INFO& c = cmd[cmdCount++];
        // The slot is cleared so that nothing from an earlier build lingers in it.
        c = ST_SBDC_CMD_INFO{};
        // The definition gives the command code as hex text.
        c.code = platform::ParseInt(s.Code, 16);
        CopyText(c.name, s.Name);
        c.dispType = s.Base;
        c.protocol = s.Access;
        CopyText(c.unit, s.Unit);
        CopyText(c.unit2, s.Unit2);
        c.expand = s.Divide;
        // nFields is clamped to 0..SBDC_FIELD_MAX so that the field copy below stays inside
        // c.field.
        c.nFields = s.num < 0 ? 0 : (s.num > SBDC_FIELD_MAX ? SBDC_FIELD_MAX : s.num);
        for (int k = 0; k < c.nFields; ++k) {
            CopyText(c.field[k].name, s.DivideField[k].Divide_Name);
            c.field[k].size = s.DivideField[k].Divide_Size;
            c.field[k].type = s.DivideField[k].Divide_Disp;
            CopyText(c.field[k].unit, s.DivideField[k].Divide_Unit);
        }
        // A command whose second unit is set and differs from its first unit is recorded as
        // two-unit; twoUnitCount grows at most once per kept command, so it never passes
        // SBDC_CMD_MAX.
        if (c.unit2[0] != '\0' && std::strcmp(c.unit2, c.unit) != 0) twoUnitCode[twoUnitCount++] = c.code;
        // Each command counts one row plus one per field, whether it expands or not; a command
        // with 3 fields adds 4. PlaceCommandRows, by contrast, reserves field rows only for expand
        // 1.
        rowCount += 1 + c.nFields;
    }
    ComputeSplit();
    // The split has to exist first, as PlaceCommandRows takes the left and right row counts as the
    // grids' starting sizes.
    layout = PlaceCommandRows(cmd, cmdCount, rowsLeft, rowsRight);

    modeCheck = 0;
    // Every kept command starts unlogged under its own code; slots past cmdCount get code -1, as
    // do all extension entries.
    for (int i = 0; i < SBDC_CMD_MAX; ++i) commInfo[i] = {i < cmdCount ? cmd[i].code : -1, 0};
    for (auto& e : extInfo) e = {-1, 0};
    // The abort count limit is read from the OPTIONS/ABORT key of the ini file, with "0" as its
    // default.
    abortLimit = platform::GetProfileInt(IniPath(), "OPTIONS", "ABORT", "0", 16, 10);
    return 1;
}

void CSbdcDoc::ComputeSplit() {
    // Under 30 commands every parameter stays left; otherwise the right grid gets the smaller
    // half, so 31 commands give 16 left and 15 right.
    if (cmdCount < 30) {
        paramLeft = cmdCount;
        paramRight = 0;
    } else {
        paramRight = cmdCount / 2;
        paramLeft = cmdCount - paramRight;
    }
    rowsLeft = 0;
    rowsRight = 0;
    // Under 30 rows, every row stays in the left grid.
    if (rowCount < 30) {
        rowsLeft = rowCount;
        return;
    }
    // Commands go left until the left rows reach half of the total, then all later ones go right.
    // With rows 10, 10 and 12 (total 32, half 16), the left grid gets 20 and the right grid 12.
    const int half = rowCount / 2;
    bool right = false;
    for (int i = 0; i < cmdCount; ++i) {
        const int rows = cmd[i].nFields + 1;
        if (right) {
            rowsRight += rows;
            continue;
        }
        rowsLeft += rows;
        if (rowsLeft >= half) right = true;  // this one stays left whole
    }
}

SBDC_LAYOUT PlaceCommandRows(const ST_SBDC_CMD_INFO* cmds, int count, int rowsLeft, int rowsRight) {
    SBDC_LAYOUT out;
    // Each grid starts at the size the split gives and only grows, so every placement lies inside
    // gridRows.
    out.gridRows[0] = rowsLeft > 0 ? rowsLeft : 0;
    out.gridRows[1] = rowsRight > 0 ? rowsRight : 0;
    if (cmds == nullptr || count <= 0) return out;
    out.place.resize(size_t(count));
    int grid = 0;
    int pos = 1;
    for (int i = 0; i < count; ++i) {
        // Only expand-1 commands reserve field rows, clamped to 0..SBDC_FIELD_MAX; need also
        // counts the command's own row.
        const int fields = cmds[i].expand == 1 ? (cmds[i].nFields < 0 ? 0 : cmds[i].nFields) : 0;
        const int need = 1 + (fields > SBDC_FIELD_MAX ? SBDC_FIELD_MAX : fields);
        // A command is never divided between the grids.
        if (grid == 0 && pos > 1 && pos + need - 1 > out.gridRows[0]) {
            // A command that would run past the left grid's rows moves to row 1 of the right grid.
            // The first command of the left grid (pos 1) stays instead, and the left grid grows to
            // fit it.
            grid = 1;
            pos = 1;
        }
        out.place[size_t(i)] = {grid, pos, need - 1};
        // The right grid, and a left grid whose first command is taller than its split, grow to
        // fit.
        if (pos + need - 1 > out.gridRows[grid]) out.gridRows[grid] = pos + need - 1;
        pos += need;
        // Once the left rows are used up, the walk moves right and never comes back. With 5 left
        // rows and commands needing 3 and 2 rows, the second command takes rows 4-5, pos becomes
        // 6, and the next command starts at row 1 on the right.
        if (grid == 0 && pos > out.gridRows[0]) {
            grid = 1;
            pos = 1;
        }
    }
    return out;
}

// ---------------------------------------------------------------------------------------------------------
// Counts and entries

int CSbdcDoc::GetContinuityStatus(int* status) const {
    if (status == nullptr) return 0;
    *status = continuity.load();
    return 1;
}

int CSbdcDoc::SetValidStatus(int row, int valid) {
    // Rows are checked against SBDC_CMD_MAX, not against the extension count; an out-of-range row
    // changes nothing and returns 0.
    if (row < 0 || row >= SBDC_CMD_MAX) return 0;
    ext[row].valid = valid;
    return 1;
}

int CSbdcDoc::GetValidStatus(int row, int* valid) const {
    if (valid == nullptr || row < 0 || row >= SBDC_CMD_MAX) return 0;
    *valid = ext[row].valid;
    return 1;
}

int CSbdcDoc::SetComId(int row, int code) {
    if (row < 0 || row >= SBDC_CMD_MAX) return 0;
    ext[row].code = code;
    return 1;
}

int CSbdcDoc::SetSMBusProtocol(int row, COM_TYPE protocol) {
    // A protocol at or past COM_TYPE_INVALID is refused, so the sentinel the constructor sets
    // cannot be stored through this setter.
    if (row < 0 || row >= SBDC_CMD_MAX || int(protocol) >= COM_TYPE_INVALID) return 0;
    ext[row].protocol = protocol;
    return 1;
}

int CSbdcDoc::SetDisplayBase(int row, DISP_BASE radix) {
    if (row < 0 || row >= SBDC_CMD_MAX) return 0;
    ext[row].radix = radix;
    return 1;
}

const ST_SBDC_EXT_INFO* CSbdcDoc::ExtEntry(int row) const {
    // Returns null outside the table, so callers must check the result before reading it.
    return row >= 0 && row < SBDC_CMD_MAX ? &ext[row] : nullptr;
}

// Each getter returns 0 without writing when the out pointer is null, and 1 after storing the
// value.
#define TVK_GETTER(name, field)        \
    int CSbdcDoc::name(int* n) const { \
        if (n == nullptr) return 0;    \
        *n = field;                    \
        return 1;                      \
    }
TVK_GETTER(GetDisplayParamNum, cmdCount)
TVK_GETTER(GetDisplayParamNum_L, paramLeft)
TVK_GETTER(GetDisplayParamNum_R, paramRight)
TVK_GETTER(GetDisplayRowNum, rowCount)
TVK_GETTER(GetDisplayRowNum_L, rowsLeft)
TVK_GETTER(GetDisplayRowNum_R, rowsRight)
TVK_GETTER(GetErrAbortCountLimit, abortLimit)
TVK_GETTER(GetTotalLogNum, totalLogNum)
#undef TVK_GETTER

int CSbdcDoc::SetCommInfo(int mode, const ST_COMM_INFO* perCommand, const ST_COMM_INFO* perExtension) {
    if (perCommand == nullptr || perExtension == nullptr) return 0;
    modeCheck = mode;
    // The caller's arrays must hold SBDC_CMD_MAX and SBDC_EXT_INFO_MAX entries: the whole tables
    // are copied whatever cmdCount is.
    std::memcpy(commInfo, perCommand, sizeof commInfo);
    std::memcpy(extInfo, perExtension, sizeof extInfo);
    return 1;
}

int CSbdcDoc::GetCommInfo(int* mode, ST_COMM_INFO* perCommand, ST_COMM_INFO* perExtension) const {
    if (mode == nullptr || perCommand == nullptr || perExtension == nullptr) return 0;
    *mode = modeCheck;
    std::memcpy(perCommand, commInfo, sizeof commInfo);
    std::memcpy(perExtension, extInfo, sizeof extInfo);
    return 1;
}

int CSbdcDoc::Get2UnitComdInfo(int* count, int* codes) const {
    if (count == nullptr || codes == nullptr) return 0;
    *count = twoUnitCount;
    // codes must hold SBDC_CMD_MAX ints; the entries past count are -1.
    std::memcpy(codes, twoUnitCode, sizeof twoUnitCode);
    return 1;
}

// ---------------------------------------------------------------------------------------------------------
// Log file

void CSbdcDoc::LogNameClear() {
    // With an empty name, the next write picks a time-stamped name, which also begins a new file.
    logName.clear();
    splitCount = 0;
}

int CSbdcDoc::SetLogName(const char* path) {
    if (path == nullptr) return 0;
    // A cut path would write somewhere the user did not choose.
    if (platform::PathTooLong(path)) return 0;
    // A new user name begins a fresh log on the next write: newFile 1 with splitCount 0, which
    // BeginsNewFile reports and which makes TryWrite restart the accumulated time.
    logName = path;
    timeNamed = false;
    newFile = 1;
    splitCount = 0;
    return 1;
}

void CSbdcDoc::NameByTime(const std::tm& now) {
    // The file goes into the application folder, named SBLOG followed by the calendar stamp of now
    // and .csv.
    logName = platform::JoinPath(AppFolderPath(), "SBLOG" + platform::CalendarStamp(now) + ".csv");
    timeNamed = true;
    newFile = 1;
    splitCount = 0;
}

int CSbdcDoc::SetDefaultLogName() {
    std::tm now{};
    // Without a local time, no name is made and the current name stays.
    if (!LocalNow(now)) return 0;
    NameByTime(now);
    return 1;
}

bool CSbdcDoc::HasExtension(const std::string& path) {
    // Only the file-name part is searched, so a dot in a folder name does not count.
    return platform::FileNameOf(path).find('.') != std::string_view::npos;
}

// For count 0 the stem gets _01, so run.csv becomes run_01.csv. For later counts the last
// underscore suffix of the file name is cut first, so run_01.csv with count 1 becomes run_02.csv.
// Only '/' separates folders, a file name without a dot gives "", and every part ends in .csv.
std::string CSbdcDoc::SplitName(const std::string& name, int count) {
    const size_t slash = name.rfind('/');
    const size_t fileStart = slash == std::string::npos ? 0 : slash + 1;
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot < fileStart) return {};
    std::string cut = name.substr(0, dot);
    if (count > 0) {
        const size_t underscore = cut.rfind('_');
        if (underscore != std::string::npos && underscore >= fileStart) cut.resize(underscore);
    }
    return cut + sbdc::Format("_%02d.csv", count + 1);
}

std::string CSbdcDoc::HeaderText(int extCount, const ST_GPIB_LOG* gpib, const std::tm& now) const {
    // The column line lists, in order: date, time, accumulated time, the two mode columns when
    // modeCheck is 1, and each logged command with one " - field" column per field when it
    // expands. Then come one hex code per valid extension, the SMBus columns, and the two GPIB
    // channels with their units when a GPIB is present.
    std::string h = kLogBanner;
    h += "* File created " + AscTime(now);
    h += "* TVK_RAZA2 for Sample Ror6.31\n";
    const bool app = TheAppAlive();
    h += "* - sbs : ";
    if (app) h += theApp.sbsFileName;
    h += "\n* - mem : ";
    if (app) h += theApp.memoryFileName;
    h += "\n";
    h += "* \n";
    h += "Date,Time,Accumulated Time";
    if (modeCheck == 1) h += ",Mode name,Reason of failure";
    for (int i = 0; i < cmdCount; ++i) {
        if (commInfo[i].logged != 1) continue;
        sbdc::AppendCell(h, cmd[i].name);
        if (cmd[i].expand == 1)
            for (int k = 0; k < cmd[i].nFields; ++k)
                sbdc::AppendCell(h, std::string(" - ") + cmd[i].field[k].name);
    }
    // Extension entries sit at the even rows below extCount (the engine stores pair k at row 2k),
    // so only those rows are checked.
    for (int r = 0; r < extCount && r < SBDC_CMD_MAX; r += 2)
        if (ext[r].valid == 1) h += sbdc::Format(",0x%02X", ext[r].code);
    h += ",SMBusCom-R/W,SMBusCom-Result,SMBusCom-com,SMBusCom-data,SMBusCom-Radix,";
    if (gpib != nullptr && app && theApp.gpibPresent == 1)
        h += "Ach[" + std::string(gpib->unitA) + "],Bch[" + std::string(gpib->unitB) + "]";
    h += "\n";
    return h;
}

// Creates the file logName names and writes its header. Only the name the user chose is replaced, as the
// user was asked. A name the tool made never replaces a file: not the one begun before in the same second (by
// a Log Reset, another port, another tool), nor a split part an earlier log of the user's name left.
bool CSbdcDoc::BeginFile(int extCount, const ST_GPIB_LOG* gpib, const std::tm& now, std::string& failure) {
    const bool toolNamed = timeNamed || splitCount > 0;
    // CreateNewFile may create the file under another name and change logName; wanted keeps the
    // name that was asked for, so the check below can see the change.
    const std::string wanted = logName;
    platform::AppendingFile f(toolNamed ? platform::CreateNewFile(logName)
                                        : std::fopen(logName.c_str(), "wb"));
    if (!f.IsOpen()) {
        failure = platform::FileNotWrittenText(logName);
        return false;
    }
    // The header is written and the file closed at once; a failed close counts as a failed write
    // and is reported with kHeaderWriteError.
    bool ok = f.Append(HeaderText(extCount, gpib, now));
    if (!f.Close()) ok = false;
    if (!ok) {
        failure = platform::FileFailureText(kHeaderWriteError, logName);
        return false;
    }
    // The user looks for the parts beside the chosen name: one that had to take another is told, once a log.
    if (!timeNamed && logName != wanted && !partNameTold) {
        // Only a split part of a user-named log gets here, since timeNamed is false; LogOutput
        // shows partNote after the row is written.
        partNote = platform::CreatedAsText({logName});
        partNameTold = true;
    }
    return true;
}

// The name of the next split part; false, with the failure, when the name cannot split.
bool CSbdcDoc::NextPart(std::string& failure) {
    // The part name comes from the current logName, which after the first split already carries
    // the _NN suffix that SplitName replaces.
    std::string next = SplitName(logName, splitCount);
    if (next.empty() || platform::PathTooLong(next)) {
        failure = platform::FileNotWrittenText(logName);  // it takes no more rows
        return false;
    }
    // newFile 1 with splitCount above 0 makes TryWrite write a header in the new part while
    // keeping the log's start time and tick.
    ++splitCount;
    logName = next;
    newFile = 1;
    return true;
}

std::string CSbdcDoc::RowText(const char* line, const ST_GPIB_LOG* gpib, const std::tm& now,
                              uint32_t tick) const {
    // Unsigned subtraction keeps the elapsed time right across a wrap of the 32-bit millisecond
    // tick; an elapsed time of 1234567 ms prints as 1234.567.
    const uint32_t elapsed = tick - startTick;
    std::string row =
        sbdc::Format("%02d/%02d/%02d,%02d:%02d:%02d,%u.%03u", now.tm_year + 1900, now.tm_mon + 1, now.tm_mday,
                     now.tm_hour, now.tm_min, now.tm_sec, elapsed / 1000, elapsed % 1000);
    row += line;
    if (gpib != nullptr && TheAppAlive() && theApp.gpibPresent == 1) row += GpibLogCells(*gpib);
    row += "\n";
    return row;
}

CSbdcDoc::Attempt CSbdcDoc::TryWrite(const char* line, int extCount, const ST_GPIB_LOG* gpib,
                                     std::string& failure) {
    bool splitDone = false;
    // The loop repeats only after a split, so the row is written into the new part with a fresh
    // time.
    for (;;) {
        std::tm now{};
        if (!LocalNow(now)) {
            platform::Message(kTimeZoneError);
            return Attempt::Fatal;
        }
        const uint32_t tick = uint32_t(platform::NowMs());
        // A cleared name, after LogNameClear or a failed attempt, is replaced by a time-stamped
        // one, which also sets newFile.
        if (logName.empty()) NameByTime(now);
        if (newFile == 1) {
            newFile = 0;
            // Only the first file of a log (splitCount 0) resets the start time, the tick base of
            // the accumulated time and the once-a-log part note; a split part continues them.
            if (splitCount == 0) {
                std::tm copy = now;
                // mktime is given a copy because it normalises the tm it is passed.
                startTime = int64_t(std::mktime(&copy));
                startTick = tick;
                partNameTold = false;
            }
            // newFile is cleared before BeginFile runs, so a failed header is not retried under
            // this name; LogOutput clears the name instead.
            if (!BeginFile(extCount, gpib, now, failure)) return Attempt::Failed;
        }
        // A row the file does not take whole is cut off again: the file never ends inside a row.
        platform::AppendingFile f(logName);
        const long long size = f.Size();
        // A negative size is treated as a file that cannot be written.
        if (size < 0) {
            failure = platform::FileNotWrittenText(logName);
            return Attempt::Failed;
        }
        // The limit is read from the ini file for each row, so a changed option applies to the
        // next row. A limit of 0 or less turns splitting off, and since only a size above the
        // limit splits, a file can pass it by one row.
        const long long limit =
            platform::GetProfileInt(IniPath(), "OPTIONS", "DIVIDE_FILE_SIZE", "10", 16, 10) * kMegabyte;
        // One split per row at most: the new part holds only its header.
        if (limit > 0 && size > limit && !splitDone) {
            f.Close();
            if (!NextPart(failure)) return Attempt::Failed;
            splitDone = true;
            continue;
        }
        bool ok = f.Append(RowText(line, gpib, now, tick));
        if (!f.Close()) ok = false;
        if (!ok) {
            failure = platform::FileFailureText(kAppendWriteError, logName);
            return Attempt::Failed;
        }
        return Attempt::Written;
    }
}

int CSbdcDoc::LogOutput(const char* line, int extCount, const ST_GPIB_LOG* gpib) {
    // logFailure starts empty on every call, so LogFailure reports only this call's failures.
    logFailure.clear();
    if (line == nullptr) return 0;
    // At most two attempts: the current name, then a fresh time-stamped name after a failure. A
    // second failure returns 0 with both failure texts in logFailure.
    for (int attempt = 0; attempt < 2; ++attempt) {
        std::string failure;
        partNote.clear();
        switch (TryWrite(line, extCount, gpib, failure)) {
            case Attempt::Written:
                // The rows no longer go where the user looks for them: say where they go.
                if (!logFailure.empty())
                    platform::Message(logFailure + "\n" + LogMovedText(logName));
                else if (!partNote.empty())
                    platform::Message(partNote);
                logFailure.clear();
                return 1;
            // A local-time failure has already shown its box; it ends the call at once, without a
            // retry.
            case Attempt::Fatal:
                return 0;
            case Attempt::Failed:
                // The row goes into a new default-named file.
                if (!logFailure.empty()) logFailure += "\n";
                logFailure += failure;
                // With the name cleared, the next attempt's TryWrite picks a time-stamped name and
                // begins a new file.
                logName.clear();
                splitCount = 0;
                break;
        }
    }
    return 0;
}

std::string CSbdcDoc::LogMovedText(std::string_view path) {
    return "The log goes on in file [" + std::string(path) + "].";
}

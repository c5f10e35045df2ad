// The console's continuous table (execution, Save and Load) and its CSV logs.
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <sstream>

#include "app/TVK_RAZA2App.h"
#include "definitions/ValueEntry.h"
#include "link/PortSession.h"
#include "monitor/SbdcDoc.h"
#include "monitor/SbdcFormat.h"
#include "monitor/SmbusCom2.h"
#include "platform/Clock.h"
#include "platform/Csv.h"
#include "platform/Files.h"
#include "platform/Numbers.h"
#include "platform/SheetText.h"
#include "platform/Ui.h"

using sbdc::Format;

namespace {

constexpr const char* kComError = "!! Com Error !!";
constexpr const char* kRadixError = "!! Radix Error !!";

int IndexOf(std::string_view text, std::initializer_list<const char*> names) {
    int i = 0;
    for (const char* n : names) {
        if (text == n) return i;
        ++i;
    }
    return -1;
}

int ProtocolOf(std::string_view text) {
    switch (IndexOf(text, {"ReadWord", "WriteWord", "ReadBlock", "WriteBlock"})) {
        case 0:
            return CONTI_READ_WORD;
        case 1:
            return CONTI_WRITE_WORD;
        case 2:
            return CONTI_READ_BLOCK;
        case 3:
            return CONTI_WRITE_BLOCK;
        default:
            return CONTI_INVALID;
    }
}

int RadixOf(std::string_view text) { return int(sbdc::ParseRadixText(text)); }

const char* LogProtocolName(int protocol) {
    switch (protocol) {
        case 0:
            return "ReadWord";
        case 1:
            return "WriteWord";
        case 3:
            return "ReadBlock";
        case 4:
            return "WriteBlock";
        default:
            return "Unknown";
    }
}

std::string UpperSpaced(const std::vector<uint8_t>& bytes) {
    std::string s;
    for (uint8_t b : bytes) s += Format("%02X ", b);
    return s;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// Execution

namespace {

// A number of the table read as the value entry reads one, within 0..max.
EntryRefusal TableNumber(const std::string& text, bool dec, int64_t max, int64_t& value) {
    ENTRY_NUMBER n;
    EntryRefusal why = EntryParseNumber(text, dec, n);
    if (why == EntryRefusal::None) why = EntryWithin(n.value, 0, max);
    if (why == EntryRefusal::None) value = n.value;
    return why;
}

// The bytes of a block row's Data; "" or the reason it holds none that can be sent.
std::string BlockBytes(const std::string& data, int radix, std::vector<uint8_t>& bytes) {
    if (radix == DISP_BASE_HEX) {
        std::string digits;
        for (char c : data) {
            if (sbdc::HexDigit(c) >= 0)
                digits += char(std::toupper(uint8_t(c)));
            else if (c != ' ')  // blanks between the digits are allowed
                return "not hexadecimal digits";
        }
        if (digits.size() % 2 == 1) digits.insert(digits.begin(), '0');
        bytes = CSmbusCom2Engine::HexBytes(digits);
    } else {
        // Each character is one byte of the block, its code: the value entry's rule for a gauge's text.
        std::string codes;
        if (const ENTRY_RESULT r = EntryTextBytes(data, true, codes); r.outcome == ENTRY_OUTCOME::Refused)
            return "a character no byte holds: " + r.detail;
        bytes.assign(codes.begin(), codes.end());
    }
    if (bytes.empty()) return "empty";
    if (bytes.size() > size_t(SMBUS_BLOCK_MAX)) return Format("more than %d bytes", SMBUS_BLOCK_MAX);
    return "";
}

}  // namespace

_ST_CONTI_PARAMS CSmbusCom2Engine::StoreInputData(const CONSOLE_ROW& row) const {
    _ST_CONTI_PARAMS p;
    p.valid = row.ticked == 1 ? 1 : 0;
    p.protocol = ProtocolOf(row.protocol);
    p.radix = RadixOf(row.radix);
    // The first cell that cannot be sent names the row's refusal.
    auto refuse = [&p](const char* cell, const std::string& text, const std::string& reason) {
        if (p.refusal.empty()) p.refusal = Format("%s \"%s\": %s", cell, text.c_str(), reason.c_str());
    };
    int64_t number = 0;
    if (const EntryRefusal why = TableNumber(row.cmd, false, 0xFF, number); why != EntryRefusal::None)
        refuse("CMD", row.cmd, EntryRefusalText(why));
    else
        p.command = int(number), p.commandRead = true;
    if (p.protocol == CONTI_INVALID)
        refuse("Protocol", row.protocol, "none of ReadWord, WriteWord, ReadBlock and WriteBlock");
    if (p.radix == DISP_BASE_INVALID)
        refuse("Radix", row.radix, "none of Hex, Dec/Char, Bit, Hex(Blk), Dec(Blk) and SDec(Blk)");
    const bool write = p.protocol == CONTI_WRITE_WORD || p.protocol == CONTI_WRITE_BLOCK;
    if (write && p.radix != DISP_BASE_HEX && p.radix != DISP_BASE_DEC) {
        if (p.radix != DISP_BASE_INVALID) refuse("Radix", row.radix, "a write takes Hex or Dec/Char");
        p.radix = DISP_BASE_INVALID;
    }
    if (p.protocol == CONTI_WRITE_WORD && p.radix != DISP_BASE_INVALID) {
        if (const EntryRefusal why = TableNumber(row.data, p.radix == DISP_BASE_DEC, 0xFFFF, number);
            why != EntryRefusal::None)
            refuse("Data", row.data, EntryRefusalText(why));
        else
            p.word = uint16_t(number);
    } else if (p.protocol == CONTI_WRITE_BLOCK && p.radix != DISP_BASE_INVALID) {
        if (const std::string why = BlockBytes(row.data, p.radix, p.bytes); !why.empty())
            refuse("Data", row.data, why);
        p.length = int(p.bytes.size());
        for (uint8_t b : p.bytes) p.hex += Format("%02X", b);
    }
    return p;
}

std::string CSmbusCom2Engine::NotSentText(const std::string& refusal) {
    return "Failure (not sent: " + refusal + ")";
}

void CSmbusCom2Engine::RunRow(CPortSession& session, long address, CONSOLE_ROW& row, _ST_CONTI_PARAMS& p,
                              ST_SBDC_LOG_INFO& record) {
    record = ST_SBDC_LOG_INFO{};
    record.command = p.commandRead ? Format("%x", p.command) : row.cmd;
    record.radix = p.radix;
    const bool refused = !p.refusal.empty();
    bool ok = false;
    switch (p.protocol) {
        case CONTI_READ_WORD: {
            record.protocol = 0;
            if (refused) break;
            const std::optional<uint16_t> word = session.ReadWord(address, p.command);
            ok = word.has_value();
            p.word = word.value_or(0);
            const sbdc::READ_VALUE v = sbdc::READ_VALUE::FromWord(p.word);
            row.data = !ok                        ? kComError
                       : p.radix == DISP_BASE_HEX ? Format("%04X", p.word)
                       : p.radix == DISP_BASE_DEC || p.radix == DISP_BASE_BIT
                           ? sbdc::FormatExtensionValue(COM_TYPE_WORD, DISP_BASE(p.radix), v, false)
                           : kRadixError;
            record.data = row.data;
            break;
        }
        case CONTI_WRITE_WORD:
            record.protocol = 2;
            record.data = row.data;
            ok = !refused && session.WriteWord(address, p.command, p.word);
            break;
        case CONTI_READ_BLOCK: {
            record.protocol = 1;
            if (refused) break;
            const std::optional<std::vector<uint8_t>> block = session.ReadBlock(address, p.command);
            ok = block.has_value();
            p.bytes = block.value_or(std::vector<uint8_t>{});
            p.length = int(p.bytes.size());
            const sbdc::READ_VALUE v = sbdc::READ_VALUE::FromBlock(p.bytes.data(), long(p.bytes.size()));
            row.data =
                ok ? sbdc::FormatExtensionValue(COM_TYPE_BLOCK, DISP_BASE(p.radix), v, false) : kComError;
            record.data = row.data;
            break;
        }
        default:  // CONTI_WRITE_BLOCK and unknown protocols (refused)
            record.protocol = p.protocol == CONTI_WRITE_BLOCK ? 3 : 4;
            record.data = row.data;
            ok = !refused && p.protocol == CONTI_WRITE_BLOCK &&
                 session.WriteBlock(address, p.command, p.bytes);
            break;
    }
    p.result = record.result = ok ? 1 : 0;
    row.result = refused ? NotSentText(p.refusal) : ok ? "Success" : "Failure";
}

void CSmbusCom2Engine::ExecContiProc() {
    long address = 0;
    if (!Address(address)) return;
    BeginTransfer();
    std::vector<_ST_CONTI_PARAMS> params;
    for (const CONSOLE_ROW& row : controls.rows) params.push_back(StoreInputData(row));
    const std::optional<long> interval = ParseNumber(controls.interval, 10, 999999999);
    for (CONSOLE_ROW& row : controls.rows) row.result = "-";
    theApp.consoleRecordsFilled = 0;
    // Rows whose settings cannot be sent fail before the port opens.
    for (size_t i = 0; i < params.size(); ++i)
        if (params[i].valid == 1 && !params[i].refusal.empty())
            controls.rows[i].result = NotSentText(params[i].refusal);
    sink->ControlsChanged();

    CPortSession session;
    if (!session) return;
    SetPecOn(session);
    int count = 0;
    for (size_t i = 0; i < params.size(); ++i) {
        if (params[i].valid != 1) continue;
        if (size_t(count) >= theApp.consoleRecords.size()) break;
        RunRow(session, address, controls.rows[i], params[i], theApp.consoleRecords[size_t(count)]);
        ++count;
        sink->ControlsChanged();
        platform::Sleep(interval.value_or(0));
    }
    session.Close();
    SetRecords(count);
    if (controls.logConti == 1) OutputLogFile(ContiLog(address, params, controls.rows), LOG_SELECT_CONTI);
}

std::vector<_ST_LOG_DATA> CSmbusCom2Engine::ContiLog(long address,
                                                     const std::vector<_ST_CONTI_PARAMS>& params,
                                                     const std::vector<CONSOLE_ROW>& rows) const {
    std::vector<_ST_LOG_DATA> log;
    for (size_t i = 0; i < params.size(); ++i) {
        const _ST_CONTI_PARAMS& p = params[i];
        if (p.valid != 1) continue;
        _ST_LOG_DATA d;
        d.slave = int(address);
        d.protocol = p.protocol;
        d.command = p.commandRead ? p.command : -1;
        d.result = p.result;
        d.notSent = p.refusal;
        if (p.protocol == CONTI_READ_WORD || p.protocol == CONTI_WRITE_WORD) {
            d.length = 2;
            d.word = p.word;
            d.text = "---";
        } else {
            d.length = p.length;
            d.hex = UpperSpaced(p.bytes);
            d.text = p.protocol == CONTI_READ_BLOCK ? EntryBytesText(p.bytes.data(), int(p.bytes.size()))
                                                    : rows[i].data;
        }
        log.push_back(d);
    }
    return log;
}

// ---------------------------------------------------------------------------------------------------------
// The table

void CSmbusCom2Engine::OnClickedAllReset() {
    controls.rows.assign(controls.rows.size(), CONSOLE_ROW{});
    sink->ControlsChanged();
}

namespace {

// Cells as the table file writes them, so that a spreadsheet that opens the file keeps what they say: a
// cell it would read as another number or a formula ("0E10" as 0, a block's "007" as 7, "+5" as 5) gets a
// leading "'", as the logs write blocks, and so do one that reads as UTF-8 opened in another character set (a
// block's "cafÃ©", which Load would refuse) and one that begins with "'" itself; Load takes one off again. A
// number that only loses its leading zeros ("09", "0100") keeps its value and is written as it is.
bool Guarded(std::string_view cell) {
    return !cell.empty() && (cell.front() == '\'' || platform::SheetKeptText(cell).size() > cell.size());
}

bool NumberGuarded(std::string_view cell) {
    if (!Guarded(cell)) return false;
    std::string_view digits = sbdc::Trim(cell);
    while (digits.size() > 1 && digits.front() == '0') digits.remove_prefix(1);
    return digits.empty() || digits.size() > 15 ||
           digits.find_first_not_of("0123456789") != std::string_view::npos;
}

std::string Guard(const std::string& cell, bool number) {
    return (number ? NumberGuarded(cell) : Guarded(cell)) ? "'" + cell : cell;
}

std::string Unguarded(std::string cell) {
    if (!cell.empty() && cell.front() == '\'' && Guarded(std::string_view(cell).substr(1))) cell.erase(0, 1);
    return cell;
}

}  // namespace

std::string CSmbusCom2Engine::TableText(const std::vector<CONSOLE_ROW>& rows) {
    std::string text = ",CMD,Protocol,Data,Radix\n\n";
    // A cell with a comma, quote or line end is quoted, so every row keeps its five cells.
    for (const CONSOLE_ROW& r : rows) {
        const bool read = r.protocol.find("Read") != std::string::npos;
        sbdc::AppendCell(text, Guard(r.cmd, true));
        sbdc::AppendCell(text, r.protocol);
        sbdc::AppendCell(text, read ? std::string(" ") : Guard(r.data, r.protocol == "WriteWord"));
        sbdc::AppendCell(text, r.radix);
        text += "\n";
    }
    return text;
}

// The message that refuses a table line, or "" when its cells are a row of the table.
static std::string TableLineProblem(const std::vector<std::string>& cells, size_t skip, size_t line) {
    // A saved line (leading empty cell) that lost a cell shows its Protocol one cell to the right.
    const bool shifted =
        skip == 0 && cells.size() > 2 && cells[0].empty() && ProtocolOf(cells[2]) != CONTI_INVALID;
    if (cells.size() < skip + 4 || shifted)
        return Format(
            "Data File Error\nLine %zu has too few cells: CMD, Protocol, Data and Radix are needed.", line);
    if (ProtocolOf(cells[skip + 1]) == CONTI_INVALID)
        return Format(
            "Data File Error\nLine %zu: the Protocol \"%s\" is none of ReadWord, WriteWord, "
            "ReadBlock and WriteBlock.",
            line, cells[skip + 1].c_str());
    if (RadixOf(cells.back()) == DISP_BASE_INVALID)
        return Format(
            "Data File Error\nLine %zu: the Radix \"%s\" is none of Hex, Dec/Char, Bit, Hex(Blk), "
            "Dec(Blk) and SDec(Blk).",
            line, cells.back().c_str());
    return {};
}

std::string CSmbusCom2Engine::ParseTable(const std::string& text, std::vector<CONSOLE_ROW>& rows) {
    if (const ENTRY_RESULT why = EntryFileCharacterSet(text); why.outcome == ENTRY_OUTCOME::Refused)
        return "Data File Error\n" + EntryReasonText(why, 0);
    const std::vector<platform::CsvRecord> lines = platform::CsvRecords(text);
    if (lines.size() < 2) return "Data File Error";
    // A line that is not a row refuses the whole file: nothing of a file that is not a table is ticked.
    std::vector<CONSOLE_ROW> read(rows.size());
    for (size_t i = 2, r = 0; i < lines.size() && r < rows.size(); ++i, ++r) {
        const std::vector<std::string>& cells = lines[i].fields;
        // The saved form leads with an empty cell; a line without one starts with CMD. Radix is the last
        // cell and Data what lies between Protocol and Radix, so the unquoted commas of an older save stay
        // in Data.
        const size_t skip = cells.size() > 4 && (cells[0].empty() || ProtocolOf(cells[1]) == CONTI_INVALID);
        const std::string problem = TableLineProblem(cells, skip, lines[i].line);
        if (!problem.empty()) return problem;
        CONSOLE_ROW& row = read[r];
        row.cmd = cells[skip];
        row.protocol = cells[skip + 1];
        row.radix = cells.back();
        for (size_t k = skip + 2; k + 1 < cells.size(); ++k) row.data += (k > skip + 2 ? "," : "") + cells[k];
        // A text that a spreadsheet saved again in another character set would send other bytes; a cell
        // that is no UTF-8 (a file saved in Latin-1) is the text its bytes stand for, so that the window
        // shows, Exec sends and Save writes what the file meant.
        for (const auto& [column, cell] : {std::pair{"CMD", &row.cmd}, std::pair{"Data", &row.data}}) {
            if (const ENTRY_RESULT why = EntryFileCharacters(*cell); why.outcome == ENTRY_OUTCOME::Refused)
                return Format("Data File Error\nLine %zu, row %zu: the %s \"%s\" (%s).", lines[i].line, r + 1,
                              column, cell->c_str(), EntryReasonText(why, 0).c_str());
            *cell = EntryFileText(*cell);
        }
        row.cmd = Unguarded(row.cmd);
        row.data = Unguarded(row.data);
        row.ticked = row.cmd.empty() ? 0 : 1;
    }
    rows = read;
    return {};
}

void CSmbusCom2Engine::OnClickedSave() {
    const std::vector<platform::FileFilter> filters{{kConsoleTableFilter, {"*.csv"}}};
    const std::string path = platform::CurrentUi().GetSaveFileName("Save data", theApp.appFolder, filters);
    if (path.empty()) return;
    if (platform::WriteWholeFile(path, TableText(controls.rows)) != platform::FileWrite::Written)
        platform::Message(platform::FileFailureText("Data file could't open", path));
}

void CSmbusCom2Engine::OnClickedLoad() {
    for (CONSOLE_ROW& row : controls.rows) row.result.clear();
    sink->ControlsChanged();
    const std::vector<platform::FileFilter> filters{{kConsoleTableFilter, {"*.csv"}}};
    const std::string path = platform::CurrentUi().GetOpenFileName("Load data", theApp.appFolder, filters);
    if (path.empty()) return;
    const std::string name = path.substr(path.find_last_of('/') + 1);
    const size_t dot = name.rfind('.');
    const std::string ext = dot == std::string::npos ? "" : name.substr(dot + 1, 3);
    if (ext != "csv" && ext != "CSV") {
        platform::Message("File Format Error !");
        return;
    }
    std::string text;
    if (!platform::ReadWholeFile(path, text)) {
        platform::Message(platform::FileReadFailureText("Data file could't open", path));
        return;
    }
    std::vector<CONSOLE_ROW> rows(controls.rows.size());
    const std::string problem = ParseTable(text, rows);
    if (!problem.empty()) {
        platform::Message(problem);
        return;
    }
    controls.rows = rows;
    sink->ControlsChanged();
}

// ---------------------------------------------------------------------------------------------------------
// The console's CSV logs

std::string CSmbusCom2Engine::LogCells(const _ST_LOG_DATA& r) {
    const bool word = r.protocol == 0 || r.protocol == 1;
    if (!r.notSent.empty()) {
        // Nothing went to the gauge: no length and no value, and the Result says why.
        std::string cells = Format("0x%X,%s,", unsigned(r.slave), LogProtocolName(r.protocol));
        cells += r.command < 0 ? "" : Format("0x%X", unsigned(r.command));
        cells += ",0,";
        sbdc::AppendCell(cells, word ? "---" : "'");
        sbdc::AppendCell(cells, NotSentText(r.notSent));
        return cells;
    }
    std::string cells = Format("0x%X,%s,0x%X,%d", unsigned(r.slave), LogProtocolName(r.protocol),
                               unsigned(r.command), r.length);
    // Block texts come from the gauge or the user: quoted so that a ',' or line end keeps the columns.
    // A word read that failed has no value: an empty cell, never 0xFFFF that reads as data.
    const bool noValue = r.protocol == 0 && r.result != 1;
    sbdc::AppendCell(cells, noValue ? std::string() : word ? Format("0x%04lX", r.word & 0xFFFF) : r.hex);
    sbdc::AppendTextCell(cells, word ? std::string("---") : "'" + r.text);
    cells += r.result == 1 ? ",Success" : ",Failure";
    return cells;
}

bool CSmbusCom2Engine::OutputLogFile(const std::vector<_ST_LOG_DATA>& records, LOG_SELECT select) {
    std::tm now{};
    if (!CSbdcDoc::Now(now)) return false;
    std::string body = Format("%04d/%02d/%02d,%02d:%02d:%02d,", now.tm_year + 1900, now.tm_mon + 1,
                              now.tm_mday, now.tm_hour, now.tm_min, now.tm_sec);
    for (size_t k = 0; k < records.size(); ++k) body += (k > 0 ? "\n,," : "") + LogCells(records[k]);
    body += "\n";
    std::string tried;
    for (int attempt = 0; attempt < 2; ++attempt) {
        std::string& name = logName[select];
        const bool begins = name.empty();
        if (begins)
            name = Format("%s/SMBLOG_%s_%04d%02d%02d%02d%02d%02d.csv", theApp.appFolder.c_str(),
                          select == LOG_SELECT_SINGLE ? "Single" : "Conti", now.tm_year + 1900,
                          now.tm_mon + 1, now.tm_mday, now.tm_hour, now.tm_min, now.tm_sec);
        // A log begun (after Reset Log, or by another tool) in the same second as another gets a file of its
        // own rather than going on in that one.
        // Records the file does not take whole are cut off again, so it never ends inside a row.
        platform::AppendingFile f = platform::OpenAppending(name, begins);
        const char* header =
            f.Size() == 0 ? "Date,Time,Slave address,Protocol,Command,Length,Data,Data(String),Result\n" : "";
        bool ok = f.Append(header + body);
        if (!f.Close()) ok = false;
        if (ok) {
            // The records no longer go where the user looks for them: one box says where they go, as the
            // logger's does.
            if (!tried.empty())
                platform::Message(platform::FileNotWrittenText(tried) + "\n" + CSbdcDoc::LogMovedText(name));
            return true;
        }
        tried = name;
        name.clear();  // a fresh name for the second try
    }
    // The user asked for the log: a record it drops is told, with the file it could not go into.
    platform::Message(platform::FileNotWrittenText(tried) + kConsoleLogDropped);
    return false;
}

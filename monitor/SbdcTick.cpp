// The logger's acquisition: one tick reads every ticked command, OperationStatus and the extension entries,
// paints the grids, builds the log row and writes it with the GPIB readings; the abnormality mail and the
// port failure end it.
#include <optional>
#include <string>
#include <vector>

#include "definitions/XmlFile.h"
#include "link/PortSession.h"
#include "monitor/OperationStatusDoc.h"
#include "monitor/SbdcDetail.h"
#include "monitor/SbdcEngine.h"
#include "monitor/SbdcEngineShared.h"
#include "monitor/SbdcFormat.h"

using namespace sbdc::engine;

namespace {

constexpr const char* kComError = "Com Error";
constexpr const char* kReadError = "!! Error !!";
constexpr const char* kSettingError = "Setting Error";
constexpr const char* kNoConsoleCells = ",-,-,-,-,-";

}  // namespace

bool sbdc::engine::ReadCommand(CPortSession& session, int protocol, int code, READ_VALUE& value) {
    if (!IsCommandCode(code)) return false;
    if (IsWordProtocol(protocol)) {
        const std::optional<uint16_t> word = session.ReadWord(Address(), code);
        if (!word) return false;
        value = READ_VALUE::FromWord(*word);
        return true;
    }
    if (IsBlockProtocol(protocol)) {
        const std::optional<std::vector<uint8_t>> block = session.ReadBlock(Address(), code);
        if (!block) return false;
        value = READ_VALUE::FromBlock(block->data(), long(block->size()));
        return true;
    }
    return false;
}

// ---------------------------------------------------------------------------------------------------------
// The tick

bool CSbdcEngine::SendAbnormalityMail(int cause) {
    if (!Acquiring() || !TheAppAlive() || theApp.mailPresent != 1 || controls.enableMail != 1 || !mailSender)
        return false;
    return mailSender(cause);
}

void CSbdcEngine::ShowPortFailure() {
    // With the mail library loaded the link keeps quiet about the port; the user must still hear of it
    // whenever no mail told anybody.
    const bool sent = SendAbnormalityMail(MAIL_CAUSE_PORT);
    if (Acquiring()) StopAcquisition();
    if (!sent && TheAppAlive() && theApp.mailPresent == 1) platform::Message(kPortOpenFailure);
}

void CSbdcEngine::PaintBits(int reg, bool ticked, bool readOk, uint32_t value) {
    if (reg < 0 || size_t(reg) >= bitRegs.regs.size()) return;
    const sbdc::BIT_COLORS colors{theApp.bitColorOn, theApp.bitColorOff, theApp.bitColorError,
                                  theApp.bitColorReserved};
    const ST_SBDC_BIT_INFO& info = bitRegs.regs[size_t(reg)];
    const std::vector<uint32_t> painted = sbdc::PaintRegister(info, ticked, readOk, value, colors);
    const int bits = int(painted.size());
    for (int k = 0; k < bits; ++k) {
        const sbdc::BIT_CELL cell = sbdc::BitCell(bitLayout, reg, bits - 1 - k);
        sink->SetBitColor(cell.row + 1, cell.column, painted[size_t(k)]);
    }
}

void CSbdcEngine::SkipExtension(int row) {
    // Not read in this tick: an older value must not stand as if it were fresh.
    sink->SetCell(SBDC_GRID_EXT, row + 2, kValueColumn, "", textColor);
    const ST_SBDC_EXT_INFO* e = doc.ExtEntry(row);
    if (e != nullptr && e->valid == 1) line += ",-";
}

void CSbdcEngine::AppendConsoleRecords() {
    if (!TheAppAlive() || theApp.consoleRecordsReady != 1) {
        line += kNoConsoleCells;
        return;
    }
    theApp.consoleRecordsReady = 0;
    int count = theApp.consoleRecordsFilled;
    if (count > int(theApp.consoleRecords.size())) count = int(theApp.consoleRecords.size());
    if (count < 1) {
        line += kNoConsoleCells;
        return;
    }
    int total = 0;
    doc.GetTotalLogNum(&total);
    for (int k = 0; k < count; ++k) {
        const ST_SBDC_LOG_INFO& r = theApp.consoleRecords[size_t(k)];
        if (k > 0) line += "\n" + std::string(size_t(total + 2), ',');
        line += r.protocol == 0 || r.protocol == 1
                    ? ",Read"
                    : (r.protocol == 2 || r.protocol == 3 ? ",Write" : ",Unknown");
        line += r.result == 1 ? ",Success" : ",Failure";
        sbdc::AppendCell(line, r.command);
        const bool hexWord = (r.protocol == 0 || r.protocol == 2) && r.radix == 0;
        sbdc::AppendCell(line, (hexWord ? "0x" : "'") + r.data);
        line += ",";
        line += sbdc::RadixName(r.radix);
    }
}

void CSbdcEngine::ReadExtensionEntries(CPortSession& session, int& errors) {
    int abortLimit = 0;
    doc.GetErrAbortCountLimit(&abortLimit);
    bool aborted = false;
    for (int r = 0; r < extCount; r += 2) {
        const SBDC_EXT_ROW& row = controls.ext[size_t(r / 2)];
        const ST_SBDC_EXT_INFO* entry = doc.ExtEntry(r);
        const bool valid = entry != nullptr && entry->valid == 1;
        if (aborted || AnswerWindow()) {
            aborted = true;
            SkipExtension(r);
            continue;
        }
        if (row.ticked != 1 || !valid) {
            sink->SetCell(SBDC_GRID_EXT, r + 2, kValueColumn, "", textColor);
            if (valid) line += ", - ";
            continue;
        }
        const sbdc::EXT_CMD cmd = sbdc::ParseExtensionCmd(row.cmd);
        const COM_TYPE protocol = sbdc::ParseProtocolText(row.protocol);
        const DISP_BASE radix = sbdc::ParseRadixText(row.radix);
        doc.SetComId(r, cmd.code);
        doc.SetSMBusProtocol(r, protocol);
        doc.SetDisplayBase(r, radix);
        std::string text;
        uint32_t color = textColor;
        std::string prefix;
        bool isText = false;
        if (!cmd.valid || protocol == COM_TYPE_INVALID || radix == DISP_BASE_INVALID) {
            text = kSettingError;
        } else {
            sbdc::READ_VALUE value;
            if (ReadCommand(session, protocol, cmd.code, value)) {
                text = sbdc::FormatExtensionValue(protocol, radix, value, cmd.signedWord);
                prefix = protocol == COM_TYPE_BLOCK ? "'" : (radix == DISP_BASE_HEX ? "0x" : "");
                isText = protocol == COM_TYPE_BLOCK && radix == DISP_BASE_DEC;
            } else {
                ++errors;
                text = kReadError;
                color = kColorRed;
                if (abortLimit > 0 && errors >= abortLimit) {
                    SendAbnormalityMail(MAIL_CAUSE_ABORT);
                    if (Acquiring()) StopAcquisition();
                    Box(kAbortMessage, platform::Icon::Error);
                    aborted = true;
                }
            }
        }
        sink->SetCell(SBDC_GRID_EXT, r + 2, kValueColumn, text, color);
        (isText ? sbdc::AppendTextCell : sbdc::AppendCell)(line, prefix + text);
    }
}

// What one tick knows between its steps.
struct CSbdcEngine::TICK {
    int abortLimit = 0;
    int modeCheck = 0;
    bool conti = false;
    int errors = 0;
    // After an abort the rest of the tick is skipped: every column still gets its cell, and what was not
    // read is shown empty.
    bool aborted = false;
    bool statusStop = false;  // OperationStatus reached ABORT without Conti GPIB Comm: only its row follows
    std::string destination;
    const char* mA = "mA";
    size_t nextBit = 0;
    bool capacityMode = false;
    std::vector<int> unitCells;  // command indexes of two-unit commands read in this tick
    std::string fieldTexts[SBDC_FIELD_MAX];
};

// One command's turn in the tick: where its rows are and what its cells and log columns take.
struct CSbdcEngine::TICK_COMMAND {
    int index = 0;
    ST_SBDC_CMD_INFO* c = nullptr;
    SBDC_ROW_PLACE place;
    bool shown = false;
    bool logged = false;
    bool ticked = false;
    bool bitTurn = false;
    int fields = 0;

    void SetCell(ISbdcSink* sink, int fieldRow, int col, const std::string& text, uint32_t color) const {
        if (shown) sink->SetCell(place.grid, place.row + fieldRow, col, text, color);
    }
    void SetFields(ISbdcSink* sink, const std::string* texts, uint32_t color) const {
        for (int k = 0; k < fields; ++k) SetCell(sink, 1 + k, kValueColumn, texts ? texts[k] : "", color);
    }
    void PadLog(std::string& line, bool ownCell) const {
        if (!logged) return;
        if (ownCell) line += ",-";
        for (int k = 0; k < fields; ++k) line += ",-";
    }
};

int CSbdcEngine::GetDataOnce() {
    BusyScope scope(*this);
    // The link serves one operation at a time: a tick that finds it taken is skipped, not queued.
    CPortSession session(CPortSession::IfBusy::Quiet);
    if (session.Busy()) {
        ++ticksSkipped;
        return 0;
    }
    BeginTick();
    if (!session) {
        ShowPortFailure();
        NotifyDetailRefresh();
        return 0;
    }
    // Another port than the log file's rows were read on: no row of that unit goes into the file.
    if (passAcquiring && controls.disableLog != 1 && FileHoldsOtherUnit()) {
        session.Close();
        StopForOtherUnit();
        return 0;
    }
    Serial.PecControl(controls.enablePec == 1 ? 1 : 0);
    if (acRequest == 1) {
        acRequest = 0;
        if (const std::optional<uint16_t> value = ReadWord(session, 0x00))
            WriteWord(session, 0x00, (*value & kAcControlBit) ? 0x0000 : kAcControlBit);
    }
    // Another port since the unit was asked (Setting > Port while acquiring): another unit, whose currents
    // are in its own unit.
    if (currUnitCheck == 1 && currUnitPort != Serial.currentPort) CheckCurrUnit();
    sink->SetProgress(0, false);

    TICK t;
    doc.GetErrAbortCountLimit(&t.abortLimit);
    t.modeCheck = doc.ModeCheck();
    t.conti = controls.contiGpib == 1;
    TickOperationStatus(session, t);
    TickCommands(session, t);
    return EndTick(session, t);
}

void CSbdcEngine::BeginTick() {
    ++ticksRun;
    passAcquiring = Acquiring();
    tickStopped = false;
    stopInTick = false;
    rowLogSwitches = logSwitches;
    tickPort = Serial.currentPort;
    // The controls always cover the whole table, whatever a caller did to them.
    controls.ticked.resize(size_t(doc.cmdCount), 0);
    controls.ext.resize(size_t(extCount / 2));
    line.clear();
    sink->SetProgress(0, false);
}

void CSbdcEngine::TickOperationStatus(CPortSession& session, TICK& t) {
    std::string modeText = "-", reasonText = "-";
    uint32_t statusColor = textColor;
    if (controls.modeTicked == 1) {
        if (const std::optional<uint16_t> status = ReadWord(session, Serial.OperationStatusCmd)) {
            statusColor = kColorBlack;
            const char* mode = ModeTextOf(*status & 0xFF);
            const char* reason = FailureTextOf((*status >> 8) & 0xFF);
            modeText = mode ? mode : kDefinitionFileError;
            reasonText = reason ? reason : "-";
        } else {
            modeText = reasonText = kComError;
            statusColor = kColorRed;
            t.errors = 1;
            if (t.abortLimit == 1) {
                t.aborted = true;
                if (!t.conti) {
                    t.statusStop = true;
                    SendAbnormalityMail(MAIL_CAUSE_ABORT);
                    if (Acquiring()) StopAcquisition();
                }
            }
        }
    }
    sink->SetStatusTexts(modeText, reasonText, statusColor);
    if (t.modeCheck == 1) {
        sbdc::AppendCell(line, modeText);
        sbdc::AppendCell(line, reasonText);
    }
}

void CSbdcEngine::TickCommands(CPortSession& session, TICK& t) {
    const SBDC_LAYOUT& layout = doc.Layout();
    t.destination = XmlFileObjectAlive() ? std::string(XmlFile.curInfo.Destination) : std::string();
    t.mA = currUnit10mA == 1 ? "10mA" : "mA";
    for (int i = 0; i < doc.cmdCount; ++i) {
        // Stop takes effect between transactions: what was not read yet is shown empty as after an abort.
        if (!t.aborted && AnswerWindow()) t.aborted = true;
        TICK_COMMAND cmd;
        cmd.index = i;
        cmd.c = &doc.cmd[i];
        cmd.place = i < int(layout.place.size()) ? layout.place[size_t(i)] : SBDC_ROW_PLACE{};
        cmd.shown = cmd.place.grid >= 0;
        cmd.logged = doc.CommInfo(i).logged == 1;
        cmd.ticked = controls.ticked[size_t(i)] == 1;
        cmd.bitTurn = t.nextBit < bitRegs.regs.size() && bitRegs.regs[t.nextBit].code == cmd.c->code;
        cmd.fields = cmd.c->expand == 1 ? cmd.c->nFields : 0;

        if (t.aborted) {
            cmd.SetCell(sink, 0, kValueColumn, "", textColor);
            cmd.SetFields(sink, nullptr, textColor);
            cmd.PadLog(line, true);
            if (cmd.ticked) cmd.c->rawStale = 1;
            if (cmd.bitTurn) PaintBits(int(t.nextBit++), false, false, 0);
            continue;
        }
        if (cmd.ticked) {
            if (!TickCommand(session, cmd, t)) continue;
        } else {
            cmd.SetCell(sink, 0, kValueColumn, "", textColor);
            if (cmd.logged) line += ", - ";
            if (cmd.bitTurn) PaintBits(int(t.nextBit), false, false, 0);
            cmd.SetFields(sink, nullptr, textColor);
            for (int k = 0; k < cmd.fields && cmd.logged; ++k) line += ", - ";
        }
        if (cmd.bitTurn) ++t.nextBit;
        sink->SetProgress((i + 1) * 100 / doc.cmdCount, t.errors > 0);
    }
}

// A ticked command: its read, cells, bits and log columns. false when its failure aborted the tick.
bool CSbdcEngine::TickCommand(CPortSession& session, const TICK_COMMAND& cmd, TICK& t) {
    ST_SBDC_CMD_INFO& c = *cmd.c;
    sbdc::READ_VALUE value;
    const bool ok = ReadCommand(session, c.protocol, c.code, value);
    c.rawStale = ok ? 0 : 1;
    std::string text;
    std::string prefix;
    bool isText = false;
    uint32_t color = kColorBlack;
    if (ok) {
        const sbdc::FORMATTED f = sbdc::FormatCommandValue(c, value, cmd.bitTurn, t.destination);
        text = f.text;
        isText = f.isText;
        if (f.hasRaw) c.rawValue = f.raw;
        prefix =
            IsBlockProtocol(c.protocol) ? "'" : (IsWordProtocol(c.protocol) && c.dispType == 0 ? "0x" : "");
    } else {
        ++t.errors;
        text = kReadError;
        color = kColorRed;
        if (t.abortLimit > 0 && t.errors >= t.abortLimit) {
            AbortAtCommand(cmd, t);
            return false;
        }
    }
    cmd.SetCell(sink, 0, kValueColumn, text, color);
    if (cmd.logged) (isText ? sbdc::AppendTextCell : sbdc::AppendCell)(line, prefix + text);

    if (c.code == 0x0A || c.code == 0x0B) cmd.SetCell(sink, 0, kUnitColumn, t.mA, textColor);
    if (c.code == 0x03 && ok) t.capacityMode = (value.Word() & 0x8000) != 0;
    if (cmd.bitTurn) {
        const uint32_t bits = value.block
                                  ? uint32_t(value.bytes[0]) | uint32_t(value.bytes[1]) << 8 |
                                        uint32_t(value.bytes[2]) << 16 | uint32_t(value.bytes[3]) << 24
                                  : value.Word();
        PaintBits(int(t.nextBit), true, ok, bits);
    }
    for (int k = 0; k < doc.twoUnitCount; ++k)
        if (doc.twoUnitCode[k] == c.code) {
            t.unitCells.push_back(cmd.index);
            break;
        }
    if (cmd.fields > 0) TickFields(cmd, ok ? &value : nullptr, color, t);
    return true;
}

// The read failure that reached the abort limit: the command's cells, and the tick's end.
void CSbdcEngine::AbortAtCommand(const TICK_COMMAND& cmd, TICK& t) {
    t.aborted = true;
    cmd.SetCell(sink, 0, kValueColumn, kReadError, kColorRed);
    sbdc::FormatFields(*cmd.c, nullptr, t.fieldTexts);
    cmd.SetFields(sink, t.fieldTexts, kColorRed);
    if (cmd.bitTurn) PaintBits(int(t.nextBit++), true, false, 0);
    // With Conti GPIB Comm the failing command's own cell is a placeholder too.
    if (cmd.logged && !t.conti) line += std::string(",") + kReadError;
    cmd.PadLog(line, t.conti);
    sink->SetProgress((cmd.index + 1) * 100 / doc.cmdCount, true);
    if (!t.conti) {
        SendAbnormalityMail(MAIL_CAUSE_ABORT);
        if (Acquiring()) StopAcquisition();
        Box(kAbortMessage, platform::Icon::Error);
    }
}

void CSbdcEngine::TickFields(const TICK_COMMAND& cmd, const sbdc::READ_VALUE* value, uint32_t color,
                             TICK& t) {
    const ST_SBDC_CMD_INFO& c = *cmd.c;
    sbdc::FormatFields(c, value, t.fieldTexts);
    cmd.SetFields(sink, t.fieldTexts, color);
    for (int k = 0; k < cmd.fields && cmd.logged; ++k) {
        const bool isValue = value != nullptr && t.fieldTexts[k] != "-";
        if (isValue && c.field[k].type == DISP_BASE_TEXT)
            sbdc::AppendTextCell(line, t.fieldTexts[k]);
        else
            sbdc::AppendCell(line, (isValue && c.field[k].type == 0 ? "0x" : "") + t.fieldTexts[k]);
    }
}

// After the commands: the skipped rest of an aborted tick, the unit cells, the extension entries and the
// row.
int CSbdcEngine::EndTick(CPortSession& session, TICK& t) {
    if (t.aborted) {
        for (int r = 0; r < extCount; r += 2) SkipExtension(r);
        // Pending console records stay for the next tick.
        line += kNoConsoleCells;
    }
    if (t.statusStop) {
        sink->Refresh();
        session.Close();
        if (RowBelongsToLog() && t.modeCheck == 1) WriteRow(nullptr);
        Box(kAbortMessage, platform::Icon::Error);
        return 0;
    }

    // Unit cells of the two-unit commands.
    const SBDC_LAYOUT& layout = doc.Layout();
    for (int i : t.unitCells) {
        const SBDC_ROW_PLACE& place = layout.place[size_t(i)];
        if (place.grid < 0) continue;
        const ST_SBDC_CMD_INFO& c = doc.cmd[i];
        sink->SetCell(place.grid, place.row, kUnitColumn,
                      t.capacityMode || currUnit10mA == 1 ? c.unit2 : c.unit, textColor);
    }
    sink->Refresh();

    if (!t.aborted) {
        ReadExtensionEntries(session, t.errors);
        if (!stopInTick) AppendConsoleRecords();
    }
    session.Close();
    if (stopInTick) {
        // Half a row would log "-" for values nobody asked for: the row is left out, and pending console
        // records stay for the next one.
        line.clear();
        FinishRow(false);
        return 1;
    }

    if (controls.waitComp == 1 && gpib.MeasurementPending())
        HoldRow();
    else
        FinishRow(false);
    return 1;
}

bool CSbdcEngine::AnswerWindow() {
    if (stopInTick) return true;
    sink->BetweenTransactions();
    // Stop from the window or a guard, not one of the tick's own (ABORT, a failed row).
    stopInTick = passAcquiring && !Acquiring() && !tickStopped;
    return stopInTick;
}

void CSbdcEngine::HoldRow() {
    rowHeld = true;
    heldSince = std::chrono::steady_clock::now();
    sink->StateChanged();
}

// The measurement columns and the row: steps 13 and 14 of the tick, then the detail view's refresh.
void CSbdcEngine::FinishRow(bool overdue) {
    rowHeld = false;
    ST_GPIB_LOG gpibLog;
    const bool measured = gpib.Collect(gpibLog, overdue);
    if (measured) sink->SetGpibStatus(gpib.StatusText());
    if (RowBelongsToLog()) WriteRow(measured ? &gpibLog : nullptr);
    NotifyDetailRefresh();
    sink->StateChanged();
}

void CSbdcEngine::PollGpib() {
    for (const std::string& text : mailPost.TakeResults()) platform::Message(text);
    if (gpib.Poll()) sink->SetGpibStatus(gpib.StatusText());
    if (!rowHeld) return;
    const bool overdue =
        std::chrono::steady_clock::now() - heldSince > std::chrono::milliseconds(gpib.waitBoundMs);
    if (overdue || !gpib.MeasurementPending()) FinishRow(overdue);
}

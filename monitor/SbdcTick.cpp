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

int CSbdcEngine::GetDataOnce() {
    BusyScope scope(*this);
    // The link serves one operation at a time: a tick that finds it taken is skipped, not queued.
    CPortSession session(CPortSession::IfBusy::Quiet);
    if (session.Busy()) {
        ++ticksSkipped;
        return 0;
    }
    ++ticksRun;
    passAcquiring = Acquiring();
    tickStopped = false;
    stopInTick = false;
    rowLogSwitches = logSwitches;
    // The controls always cover the whole table, whatever a caller did to them.
    controls.ticked.resize(size_t(doc.cmdCount), 0);
    controls.ext.resize(size_t(extCount / 2));
    line.clear();
    sink->SetProgress(0, false);
    std::vector<int> unitCells;  // command indexes of two-unit commands read in this tick

    if (!session) {
        ShowPortFailure();
        NotifyDetailRefresh();
        return 0;
    }
    Serial.PecControl(controls.enablePec == 1 ? 1 : 0);
    if (acRequest == 1) {
        acRequest = 0;
        if (const std::optional<uint16_t> value = ReadWord(session, 0x00))
            WriteWord(session, 0x00, (*value & kAcControlBit) ? 0x0000 : kAcControlBit);
    }
    sink->SetProgress(0, false);

    int abortLimit = 0;
    doc.GetErrAbortCountLimit(&abortLimit);
    int modeCheck = doc.ModeCheck();
    const bool conti = controls.contiGpib == 1;
    int errors = 0;
    // After an abort the rest of the tick is skipped: every column still gets its cell, and what was not
    // read is shown empty.
    bool aborted = false;
    bool statusStop = false;  // OperationStatus reached ABORT without Conti GPIB Comm: only its row follows

    // OperationStatus.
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
            errors = 1;
            if (abortLimit == 1) {
                aborted = true;
                if (!conti) {
                    statusStop = true;
                    SendAbnormalityMail(MAIL_CAUSE_ABORT);
                    if (Acquiring()) StopAcquisition();
                }
            }
        }
    }
    sink->SetStatusTexts(modeText, reasonText, statusColor);
    if (modeCheck == 1) {
        sbdc::AppendCell(line, modeText);
        sbdc::AppendCell(line, reasonText);
    }

    // Commands.
    const SBDC_LAYOUT& layout = doc.Layout();
    const std::string destination =
        XmlFileObjectAlive() ? std::string(XmlFile.curInfo.Destination) : std::string();
    const char* const mA = currUnit10mA == 1 ? "10mA" : "mA";
    size_t nextBit = 0;
    bool capacityMode = false;
    std::string fieldTexts[SBDC_FIELD_MAX];
    for (int i = 0; i < doc.cmdCount; ++i) {
        // Stop takes effect between transactions: what was not read yet is shown empty as after an abort.
        if (!aborted && AnswerWindow()) aborted = true;
        ST_SBDC_CMD_INFO& c = doc.cmd[i];
        const SBDC_ROW_PLACE place =
            i < int(layout.place.size()) ? layout.place[size_t(i)] : SBDC_ROW_PLACE{};
        const bool shown = place.grid >= 0;
        const bool logged = doc.CommInfo(i).logged == 1;
        const bool ticked = controls.ticked[size_t(i)] == 1;
        const bool bitTurn = nextBit < bitRegs.regs.size() && bitRegs.regs[nextBit].code == c.code;
        const int fields = c.expand == 1 ? c.nFields : 0;
        auto setCell = [&](int fieldRow, int col, const std::string& text, uint32_t color) {
            if (shown) sink->SetCell(place.grid, place.row + fieldRow, col, text, color);
        };
        auto setFields = [&](const std::string* texts, uint32_t color) {
            for (int k = 0; k < fields; ++k) setCell(1 + k, kValueColumn, texts ? texts[k] : "", color);
        };
        auto padLog = [&](bool ownCell) {
            if (!logged) return;
            if (ownCell) line += ",-";
            for (int k = 0; k < fields; ++k) line += ",-";
        };

        if (aborted) {
            setCell(0, kValueColumn, "", textColor);
            setFields(nullptr, textColor);
            padLog(true);
            if (ticked) c.rawStale = 1;
            if (bitTurn) PaintBits(int(nextBit++), false, false, 0);
            continue;
        }
        if (ticked) {
            sbdc::READ_VALUE value;
            const bool ok = ReadCommand(session, c.protocol, c.code, value);
            c.rawStale = ok ? 0 : 1;
            std::string text;
            std::string prefix;
            bool isText = false;
            uint32_t color = kColorBlack;
            if (ok) {
                const sbdc::FORMATTED f = sbdc::FormatCommandValue(c, value, bitTurn, destination);
                text = f.text;
                isText = f.isText;
                if (f.hasRaw) c.rawValue = f.raw;
                prefix = IsBlockProtocol(c.protocol)
                             ? "'"
                             : (IsWordProtocol(c.protocol) && c.dispType == 0 ? "0x" : "");
            } else {
                ++errors;
                text = kReadError;
                color = kColorRed;
                if (abortLimit > 0 && errors >= abortLimit) {
                    aborted = true;
                    setCell(0, kValueColumn, text, color);
                    sbdc::FormatFields(c, nullptr, fieldTexts);
                    setFields(fieldTexts, color);
                    if (bitTurn) PaintBits(int(nextBit++), true, false, 0);
                    // With Conti GPIB Comm the failing command's own cell is a placeholder too.
                    if (logged && !conti) line += std::string(",") + kReadError;
                    padLog(conti);
                    sink->SetProgress((i + 1) * 100 / doc.cmdCount, true);
                    if (!conti) {
                        SendAbnormalityMail(MAIL_CAUSE_ABORT);
                        if (Acquiring()) StopAcquisition();
                        Box(kAbortMessage, platform::Icon::Error);
                    }
                    continue;
                }
            }
            setCell(0, kValueColumn, text, color);
            if (logged) (isText ? sbdc::AppendTextCell : sbdc::AppendCell)(line, prefix + text);

            if (c.code == 0x0A || c.code == 0x0B) setCell(0, kUnitColumn, mA, textColor);
            if (c.code == 0x03 && ok) capacityMode = (value.Word() & 0x8000) != 0;
            if (bitTurn) {
                const uint32_t bits = value.block ? uint32_t(value.bytes[0]) | uint32_t(value.bytes[1]) << 8 |
                                                        uint32_t(value.bytes[2]) << 16 |
                                                        uint32_t(value.bytes[3]) << 24
                                                  : value.Word();
                PaintBits(int(nextBit), true, ok, bits);
            }
            for (int k = 0; k < doc.twoUnitCount; ++k)
                if (doc.twoUnitCode[k] == c.code) {
                    unitCells.push_back(i);
                    break;
                }
            if (fields > 0) {
                sbdc::FormatFields(c, ok ? &value : nullptr, fieldTexts);
                setFields(fieldTexts, color);
                for (int k = 0; k < fields && logged; ++k) {
                    const bool isValue = ok && fieldTexts[k] != "-";
                    if (isValue && c.field[k].type == DISP_BASE_TEXT)
                        sbdc::AppendTextCell(line, fieldTexts[k]);
                    else
                        sbdc::AppendCell(line, (isValue && c.field[k].type == 0 ? "0x" : "") + fieldTexts[k]);
                }
            }
        } else {
            setCell(0, kValueColumn, "", textColor);
            if (logged) line += ", - ";
            if (bitTurn) PaintBits(int(nextBit), false, false, 0);
            setFields(nullptr, textColor);
            for (int k = 0; k < fields && logged; ++k) line += ", - ";
        }
        if (bitTurn) ++nextBit;
        sink->SetProgress((i + 1) * 100 / doc.cmdCount, errors > 0);
    }

    if (aborted) {
        for (int r = 0; r < extCount; r += 2) SkipExtension(r);
        // Pending console records stay for the next tick.
        line += kNoConsoleCells;
    }
    if (statusStop) {
        sink->Refresh();
        session.Close();
        if (RowBelongsToLog() && modeCheck == 1 && doc.LogOutput(line.c_str(), extCount, nullptr) != 1) {
            platform::Message(kLogOutputError);
            if (Acquiring()) StopAcquisition();
        }
        Box(kAbortMessage, platform::Icon::Error);
        return 0;
    }

    // Unit cells of the two-unit commands.
    for (int i : unitCells) {
        const SBDC_ROW_PLACE& place = layout.place[size_t(i)];
        if (place.grid < 0) continue;
        const ST_SBDC_CMD_INFO& c = doc.cmd[i];
        sink->SetCell(place.grid, place.row, kUnitColumn,
                      capacityMode || currUnit10mA == 1 ? c.unit2 : c.unit, textColor);
    }
    sink->Refresh();

    if (!aborted) {
        ReadExtensionEntries(session, errors);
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
    if (RowBelongsToLog()) {
        if (doc.LogOutput(line.c_str(), extCount, measured ? &gpibLog : nullptr) != 1) {
            platform::Message(kLogOutputError);
            if (Acquiring()) StopAcquisition();
        }
    }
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

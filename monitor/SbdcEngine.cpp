#include "monitor/SbdcEngine.h"

#include <cstring>
#include <optional>
#include <thread>

#include "app/TVK_RAZA2App.h"
#include "definitions/XmlFile.h"
#include "link/Flash.h"
#include "link/PortSession.h"
#include "monitor/OperationStatusDoc.h"
#include "monitor/SbdcDetail.h"
#include "monitor/SbdcFormat.h"
#include "monitor/SbdcMail.h"
#include "platform/AppFolder.h"
#include "platform/Clock.h"
#include "platform/Numbers.h"
#include "platform/Profile.h"
#include "platform/Ui.h"

using sbdc::Format;

namespace {

constexpr const char* kComError = "Com Error";
constexpr const char* kReadError = "!! Error !!";
constexpr const char* kSettingError = "Setting Error";
constexpr const char* kNoConsoleCells = ",-,-,-,-,-";
constexpr int kPathMax = 260;

// Plain box of the tool with an icon.
void Box(const std::string& text, platform::Icon icon) {
    platform::CurrentUi().MessageBox(text, platform::kAppCaption, platform::Buttons::Ok, icon);
}

std::string Option(const char* section, const char* key, const char* def, int maxChars = 255) {
    return platform::GetProfileString(theApp.iniPath, section, key, def, maxChars);
}

bool IsCommandCode(int code) { return code >= 0 && code <= 0xFF; }
long Address() { return theApp.smbusAddress; }

// One read of the tick: word for protocols 0 and 2, block for 3 and 5; anything else fails.
bool ReadCommand(CPortSession& session, int protocol, int code, sbdc::READ_VALUE& value) {
    if (!IsCommandCode(code)) return false;
    if (IsWordProtocol(protocol)) {
        const std::optional<uint16_t> word = session.ReadWord(Address(), code);
        if (!word) return false;
        value = sbdc::READ_VALUE::FromWord(*word);
        return true;
    }
    if (IsBlockProtocol(protocol)) {
        const std::optional<std::vector<uint8_t>> block = session.ReadBlock(Address(), code);
        if (!block) return false;
        value = sbdc::READ_VALUE::FromBlock(block->data(), long(block->size()));
        return true;
    }
    return false;
}

std::optional<uint16_t> ReadWord(CPortSession& session, int code) {
    return IsCommandCode(code) ? session.ReadWord(Address(), code) : std::nullopt;
}

bool WriteWord(CPortSession& session, int code, uint16_t word) {
    return IsCommandCode(code) && session.WriteWord(Address(), code, word);
}

// Start and Get Data 1 Time: the logger's own buttons run no stop-logging guard; a failed mode query ends
// the button silently.
PROLOGUE_OPTIONS LoggerPrologue(const char* escapeFailure) {
    return {.question = kBootQuestion,
            .escapeFailure = escapeFailure,
            .waitAfterEscape = true,
            .stopLoggingGuard = false,
            .portFailure = kPortCantOpen};
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// Grid model

void CSbdcGridModel::SetCell(int grid, int row, int col, const std::string& text, uint32_t color) {
    Cell& c = cells[Key(grid, row, col)];
    c.text = text;
    c.color = color;
}

std::string CSbdcGridModel::Text(int grid, int row, int col) const {
    auto it = cells.find(Key(grid, row, col));
    return it == cells.end() ? std::string() : it->second.text;
}

uint32_t CSbdcGridModel::Color(int grid, int row, int col) const {
    auto it = cells.find(Key(grid, row, col));
    return it == cells.end() ? 0 : it->second.color;
}

uint32_t CSbdcGridModel::BitColor(int row, int col) const {
    auto it = bits.find(Key(SBDC_GRID_BIT, row, col));
    return it == bits.end() ? 0xFFFFFFFFu : it->second;
}

// ---------------------------------------------------------------------------------------------------------
// Creation and options

CSbdcEngine::CSbdcEngine(CSbdcDoc& d, ISbdcSink* s)
    : doc(d), sink(s ? s : &nullSink), owner(std::this_thread::get_id()) {
    mailSender = [](int cause) { return SendMail(MAIL_STATE_ABNORMALITY, cause); };
}

CSbdcEngine::~CSbdcEngine() {
    // A held row is written with what there is: its SMBus readings are not lost.
    sink = &nullSink;
    if (rowHeld) FinishRow(true);
    if (TheAppAlive() && theApp.loggerView == this) theApp.loggerView = nullptr;
}

void CSbdcEngine::SetSink(ISbdcSink* s) { sink = s ? s : &nullSink; }

std::string CSbdcEngine::CommandTitle(int index) const {
    if (index < 0 || index >= doc.cmdCount) return {};
    const ST_SBDC_CMD_INFO& c = doc.cmd[index];
    return dispCmdNum == 1 ? Format("[0x%02X]%s", unsigned(c.code), c.name) : std::string(c.name);
}

void CSbdcEngine::ReadOptions() {
    // EXTENSION_NUM: even, 2..20; 0 or less and more than 20 give 20.
    std::string ext = Option("SELECT", "EXTENSION_NUM", "16");
    if (ext.empty()) ext = "16";
    extCount = platform::ParseInt(ext, 10);
    if (extCount % 2 != 0) ++extCount;
    if (extCount <= 0 || extCount > SBDC_EXT_ROW_MAX) extCount = SBDC_EXT_ROW_MAX;

    wideBits = Option("OPTIONS", "DISP_16_BIT_LEN", "0", 1) == "1" ? 1 : 0;
    dispCmdNum = Option("OPTIONS", "DISP_CMD_NUM", "0", 1) == "1" ? 1 : 0;
    currUnitCheck = platform::ParseInt(Option("OPTIONS", "CHECK_CURR_UNIT", "0"), 16);
    auto colour = [](const char* r, const char* g, const char* b, const char* def) {
        return Rgb(platform::ParseInt(Option("SELECT", r, def)), platform::ParseInt(Option("SELECT", g, def)),
                   platform::ParseInt(Option("SELECT", b, def)));
    };
    textColor = colour("TEXT_CLR_R", "TEXT_CLR_G", "TEXT_CLR_B", "0");
    backColor = colour("BACK_CLR_R", "BACK_CLR_G", "BACK_CLR_B", "255");
}

void CSbdcEngine::PrepareControls() {
    controls.ticked.assign(size_t(doc.cmdCount), 0);
    controls.ext.assign(size_t(extCount / 2), SBDC_EXT_ROW{});
    std::string interval = Option("SELECT", "TIMER", "500", 9);
    controls.interval = interval.empty() ? "500" : interval;
    controls.disableLog = Option("SELECT", "LOG", "0", 1) == "0" ? 1 : 0;
    for (int i = 0; i < doc.cmdCount; ++i)
        controls.ticked[size_t(i)] =
            Option("SELECT", Format("DATA%02X", unsigned(doc.cmd[i].code & 0xFF)).c_str(), "0", 1) == "1" ? 1
                                                                                                          : 0;
    controls.modeTicked = Option("SELECT", "MODECHK", "0", 1) == "1" ? 1 : 0;
    for (int k = 0; k < extCount / 2; ++k) {
        const unsigned r = unsigned(2 * k);
        if (Option("SELECT", Format("EXTDATA%02X", r).c_str(), "0", 1) != "1") continue;
        SBDC_EXT_ROW& row = controls.ext[size_t(k)];
        row.ticked = 1;
        row.cmd = Option("SELECT", Format("EXTCMD%02X", r).c_str(), "", 3);
        row.name = Option("SELECT", Format("EXTNAME%02X", r).c_str(), "", 63);
        row.protocol = Option("SELECT", Format("EXTBLK%02X", r).c_str(), "0", 1) == "1" ? "Block" : "Word";
        static const char* const kRadix[] = {"Hex", "Dec/Char", "Bit", "Hex(Blk)", "Dec(Blk)", "SDec(Blk)"};
        const std::string hex = Option("SELECT", Format("EXTHEX%02X", r).c_str(), "0", 1);
        const int index = hex.size() == 1 && hex[0] >= '1' && hex[0] <= '5' ? hex[0] - '0' : 0;
        row.radix = kRadix[index];
    }
    controls.enableMail = TheAppAlive() && theApp.mailPresent == 1 ? 1 : 0;
}

int CSbdcEngine::OnInitialUpdate() {
    if (TheAppAlive()) theApp.loggerView = this;
    InstallStopLoggingGuard();
    ReadOptions();
    PrepareControls();

    sbdc::BIT_SOURCE source;
    source.tables = XmlFileObjectAlive() ? static_cast<const ST_XML_FILE_TABLES*>(&XmlFile) : nullptr;
    source.unsetDefaultBitDisplay = Option("OPTIONS", "UNSET_DEFAULT_BIT_DISPLAY", "0", 1) == "0" ? 0 : 1;
    bitRegs = sbdc::SetDefaultBitInfo(source);
    bitLayout = sbdc::LayoutBitGrid(bitRegs.regs, wideBits == 1);

    sequences = LoadSequenceFileInfo(platform::JoinPath(theApp.appFolder, kSequenceFolder));
    buttons = SBDC_BUTTONS{};
    buttons.saveAs = controls.disableLog ? 0 : 1;
    buttons.exec = sequences.empty() ? 0 : 1;
    sink->SetProgress(0, false);
    sink->ControlsChanged();
    sink->StateChanged();
    if (doc.cmdCount == 0) {
        platform::Message(kReselectFile);
        return 0;
    }
    return 1;
}

// ---------------------------------------------------------------------------------------------------------
// Buttons

void CSbdcEngine::SetButtons(const SBDC_BUTTONS& b) {
    buttons = b;
    sink->StateChanged();
}

void CSbdcEngine::SetIdleButtons() {
    const SBDC_BUTTONS b{.start = 1,
                         .stop = 0,
                         .getData = 1,
                         .logReset = 1,
                         .saveAs = controls.disableLog ? 0 : 1,
                         .exec = sequences.empty() ? 0 : 1,
                         .pec = 1};
    SetButtons(b);
}

void CSbdcEngine::OnBnClickedButtonAllChk() {
    const bool restore = controls.saveAndRestore == 1;
    for (int i = 0; i < doc.cmdCount; ++i)
        controls.ticked[size_t(i)] = restore ? savedTick[doc.cmd[i].code & 0xFF] : 1;
    controls.modeTicked = !restore || savedModeCheck == 1 ? 1 : 0;
    sink->ControlsChanged();
}

void CSbdcEngine::OnBnClickedButtonAllClr() {
    if (controls.saveAndRestore == 1) {
        for (int i = 0; i < doc.cmdCount; ++i) savedTick[doc.cmd[i].code & 0xFF] = controls.ticked[size_t(i)];
        savedModeCheck = controls.modeTicked;
    }
    for (int& t : controls.ticked) t = 0;
    controls.modeTicked = 0;
    sink->ControlsChanged();
}

void CSbdcEngine::OnBnClickedButtonLogReset() { doc.LogNameClear(); }

void CSbdcEngine::OnBnClickedDisableLogOutput() {
    // Logging switched on while acquiring: Start took no selection for the log then, so take it now; a
    // changed selection begins a new file whose header matches the rows.
    if (controls.disableLog != 1 && Acquiring()) {
        RecordExtValid();
        if (CheckCommCmd() == 1) doc.LogNameClear();
    }
    buttons.saveAs = controls.disableLog ? 0 : 1;
    sink->StateChanged();
}

void CSbdcEngine::BeginButton() {
    sink->RemoveGridFocus();
    if (TheAppAlive() && theApp.bitColorsChanged == 1) {
        theApp.bitColorsChanged = 0;
        sink->RepaintColors();
    }
}

void CSbdcEngine::RecordExtValid() {
    for (int k = 0; k < extCount / 2; ++k)
        doc.SetValidStatus(2 * k, controls.ext[size_t(k)].ticked == 1 ? 1 : 0);
}

void CSbdcEngine::UpdateSelectionForLog() {
    if (controls.disableLog == 1) return;
    const int changed = CheckCommCmd();
    if (controls.saveAs == 1)
        InputNewLogFileName();
    else if (changed == 1)
        doc.LogNameClear();
}

void CSbdcEngine::WriteSelectionToIni(const std::string& intervalText) {
    const std::string& ini = theApp.iniPath;
    auto put = [&](const std::string& key, const std::string& value) {
        platform::WriteProfileString(ini, "SELECT", key, value);
    };
    put("LOG", controls.disableLog ? "0" : "1");
    put("TIMER", intervalText);
    for (int i = 0; i < doc.cmdCount; ++i)
        put(Format("DATA%02X", unsigned(doc.cmd[i].code & 0xFF)), controls.ticked[size_t(i)] ? "1" : "0");
    put("MODECHK", controls.modeTicked ? "1" : "0");
    for (int k = 0; k < extCount / 2; ++k) {
        const unsigned r = unsigned(2 * k);
        const SBDC_EXT_ROW& row = controls.ext[size_t(k)];
        if (row.ticked != 1) {
            put(Format("EXTDATA%02X", r), "0");
            continue;
        }
        put(Format("EXTDATA%02X", r), "1");
        put(Format("EXTCMD%02X", r), row.cmd);
        doc.SetComId(int(r), platform::ParseInt(row.cmd, 16));
        put(Format("EXTNAME%02X", r), row.name);
        put(Format("EXTBLK%02X", r), row.protocol == "Block" ? "1" : "0");
        static const char* const kRadix[] = {"Dec/Char", "Bit", "Hex(Blk)", "Dec(Blk)", "SDec(Blk)"};
        std::string hex = "0";
        for (int j = 0; j < 5; ++j)
            if (row.radix == kRadix[j]) hex = std::to_string(j + 1);
        put(Format("EXTHEX%02X", r), hex);
    }
}

void CSbdcEngine::OnBnClickedButtonStart() {
    if (busy > 0 || Acquiring()) return;
    BusyScope scope(*this);
    BeginButton();
    const std::string intervalText = controls.interval.substr(0, 9);
    const int64_t interval =
        platform::HasNumber(intervalText) ? int64_t(platform::ParseInt(intervalText)) : 0;
    if (interval < 1) {
        Box(kIntervalMessage, platform::Icon::Warning);
        return;
    }
    std::optional<CPortSession> session =
        Flash.NormalFirmwarePrologue(LoggerPrologue("SMBus communication error ! "));
    if (!session) return;
    CheckCalibMode();
    session->Close();  // the steps below may ask for a log file name: the port stays closed meanwhile

    for (int i = 0; i < doc.cmdCount; ++i) doc.cmd[i].ticked = controls.ticked[size_t(i)];
    RecordExtValid();
    if (Option("COMMON", "REC_INI", "0", 1) == "1") WriteSelectionToIni(intervalText);
    UpdateSelectionForLog();
    if (currUnitCheck == 1) CheckCurrUnit();

    timerInterval = interval;
    timerRunning = true;
    const SBDC_BUTTONS b{
        .start = 0, .stop = 1, .getData = 0, .logReset = 0, .saveAs = 0, .exec = 0, .pec = 0};
    doc.SetContinuityStatus(1);
    theApp.consoleRecordsReady = 0;
    SetButtons(b);
}

void CSbdcEngine::StopAcquisition() { OnBnClickedButtonStop(); }

void CSbdcEngine::OnBnClickedButtonStop() {
    sink->RemoveGridFocus();
    doc.SetContinuityStatus(0);
    timerRunning = false;
    SetIdleButtons();
}

void CSbdcEngine::OnBnClickedButtonGetData() {
    if (busy > 0 || Acquiring() || rowHeld) return;
    ButtonScope scope(*this);

    BeginButton();
    UpdateSelectionForLog();
    RecordExtValid();
    SBDC_BUTTONS b = buttons;
    b.logReset = 0;
    b.saveAs = 0;
    b.exec = 0;
    b.pec = 0;
    SetButtons(b);

    std::optional<CPortSession> session =
        Flash.NormalFirmwarePrologue(LoggerPrologue("SMBus communication error !"));
    if (!session) return;
    session->Close();  // each step below opens the port for itself, inside this session's lease
    CheckCalibMode();
    gpib.RequestMeasurement();
    if (currUnitCheck == 1) CheckCurrUnit();
    GetDataOnce();
}

void CSbdcEngine::OnTimer(int id) {
    if (id == TIMER_RESULT) {
        sink->HideResult();
        return;
    }
    if (id == TIMER_GPIB) {
        PollGpib();
        return;
    }
    if (id != TIMER_TICK || !timerRunning) return;
    // A box of a tick (or of the guard) lets the timer fire again, and a held row holds the acquisition:
    // that tick is skipped.
    if (busy > 0 || boxOpen > 0 || rowHeld) {
        ++ticksSkipped;
        return;
    }
    switch (theApp.pauseRequest.load()) {
        case 0:
            gpib.RequestMeasurement();
            GetDataOnce();
            break;
        case 1:
            theApp.pauseRequest.store(2);
            ++ticksSkipped;
            break;
        default:
            ++ticksSkipped;
            break;
    }
}

void CSbdcEngine::InputNewLogFileName() {
    doc.LogNameClear();
    const std::vector<platform::FileFilter> filters{{"Log File(*.csv)", {"*.csv"}}};
    for (;;) {
        std::string path = platform::CurrentUi().GetSaveFileName("Save As", theApp.appFolder, filters);
        if (path.empty()) {
            if (doc.SetDefaultLogName()) {
                platform::Message(
                    "The log file is created in the current directory with the default "
                    "name.\n<SBLOGYYYYMMDDHHMMSS.csv>");
                return;
            }
            platform::Message(kTimeZoneError);
            continue;
        }
        // The extension counts against the limit too.
        if (!CSbdcDoc::HasExtension(path)) path += ".csv";
        if (path.size() >= size_t(kPathMax)) {
            platform::Message(platform::kPathTooLong);
            return;
        }
        doc.SetLogName(path.c_str());
        return;
    }
}

// ---------------------------------------------------------------------------------------------------------
// Gauge checks and the column selection

// The checks run inside a button's lease (or take one quietly when called alone).
void CSbdcEngine::CheckCalibMode() {
    CPortSession session(CPortSession::IfBusy::Quiet);
    if (!session) return;
    const std::optional<uint16_t> status = ReadWord(session, Serial.OperationStatusCmd);
    if (status && (*status & 0xFF) == kCalibrationMode) {
        if (platform::Ask(kCalibQuestion) == platform::Answer::Yes) {
            WriteWord(session, 0x00, kCalibrationExitWord);
            platform::Sleep(100);
        }
    }
}

void CSbdcEngine::CheckCurrUnit() {
    currUnit10mA = 0;
    CPortSession session(CPortSession::IfBusy::Quiet);
    if (!session) return;
    const int cmd = Serial.ExtraFuncCmd;
    if (!WriteWord(session, cmd, kCurrentUnitQuery1) || !WriteWord(session, cmd, kCurrentUnitQuery1) ||
        !WriteWord(session, cmd, kCurrentUnitQuery2))
        return;
    if (ReadWord(session, cmd) == std::optional<uint16_t>(1)) currUnit10mA = 1;
}

int CSbdcEngine::CheckCommCmd() {
    int oldMode = 0;
    ST_COMM_INFO oldCmd[SBDC_CMD_MAX];
    ST_COMM_INFO oldExt[SBDC_EXT_INFO_MAX];
    doc.GetCommInfo(&oldMode, oldCmd, oldExt);

    ST_COMM_INFO newCmd[SBDC_CMD_MAX];
    ST_COMM_INFO newExt[SBDC_EXT_INFO_MAX];
    std::memcpy(newCmd, oldCmd, sizeof newCmd);
    std::memcpy(newExt, oldExt, sizeof newExt);
    const int mode = controls.modeTicked == 1 ? 1 : 0;
    bool changed = mode != oldMode;
    int total = mode == 1 ? 2 : 0;
    for (int i = 0; i < doc.cmdCount; ++i) {
        const int logged = controls.ticked[size_t(i)] == 1 ? 1 : 0;
        newCmd[i].code = doc.cmd[i].code;
        newCmd[i].logged = logged;
        changed = changed || logged != oldCmd[i].logged;
        if (logged) total += 1 + (doc.cmd[i].expand == 1 ? doc.cmd[i].nFields : 0);
    }
    for (int k = 0; k < extCount / 2 && 2 * k < SBDC_EXT_INFO_MAX; ++k) {
        const SBDC_EXT_ROW& row = controls.ext[size_t(k)];
        ST_COMM_INFO& e = newExt[2 * k];
        e.logged = row.ticked == 1 ? 1 : 0;
        e.code = platform::ParseInt(row.cmd, 16);
        changed = changed || e.logged != oldExt[2 * k].logged || e.code != oldExt[2 * k].code;
        if (e.logged) ++total;
    }
    doc.SetCommInfo(mode, newCmd, newExt);
    doc.SetTotalLogNum(total);
    return changed ? 1 : 0;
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
        if (aborted) {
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
        if (!cmd.valid || protocol == COM_TYPE_INVALID || radix == DISP_BASE_INVALID) {
            text = kSettingError;
        } else {
            sbdc::READ_VALUE value;
            if (ReadCommand(session, protocol, cmd.code, value)) {
                text = sbdc::FormatExtensionValue(protocol, radix, value, cmd.signedWord);
                prefix = protocol == COM_TYPE_BLOCK ? "'" : (radix == DISP_BASE_HEX ? "0x" : "");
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
        sbdc::AppendCell(line, prefix + text);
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
            uint32_t color = kColorBlack;
            if (ok) {
                const sbdc::FORMATTED f = sbdc::FormatCommandValue(c, value, bitTurn, destination);
                text = f.text;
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
            if (logged) sbdc::AppendCell(line, prefix + text);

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
        if (controls.disableLog != 1 && modeCheck == 1 &&
            doc.LogOutput(line.c_str(), extCount, nullptr) != 1) {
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
        AppendConsoleRecords();
    }
    session.Close();

    if (controls.waitComp == 1 && gpib.MeasurementPending())
        HoldRow();
    else
        FinishRow(false);
    return 1;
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
    if (controls.disableLog != 1) {
        if (doc.LogOutput(line.c_str(), extCount, measured ? &gpibLog : nullptr) != 1) {
            platform::Message(kLogOutputError);
            if (Acquiring()) StopAcquisition();
        }
    }
    NotifyDetailRefresh();
    sink->StateChanged();
}

void CSbdcEngine::PollGpib() {
    if (gpib.Poll()) sink->SetGpibStatus(gpib.StatusText());
    if (!rowHeld) return;
    const bool overdue =
        std::chrono::steady_clock::now() - heldSince > std::chrono::milliseconds(gpib.waitBoundMs);
    if (overdue || !gpib.MeasurementPending()) FinishRow(overdue);
}

void CSbdcEngine::OnBnClockedButtonGenericExec() {
    if (busy > 0 || Acquiring()) return;
    ButtonScope scope(*this);
    SBDC_BUTTONS b = buttons;
    b.logReset = b.saveAs = b.exec = b.start = b.getData = 0;
    SetButtons(b);
    sink->RemoveGridFocus();
    if (controls.sequence < 0 || size_t(controls.sequence) >= sequences.size()) return;
    const ST_SEQUENCE_INFO& sequence = sequences[size_t(controls.sequence)];
    int ok = 0;
    CPortSession session;
    if (session.OpenFailed())
        platform::Message(kSequencePortFailure);
    else if (session)
        ok = ExecuteSequenceSteps(sequence, Address());
    session.Close();
    sink->ShowResult(ok == 1 ? "Operation success" : "Operation failure");
}

// ---------------------------------------------------------------------------------------------------------
// The stop-logging guard

bool CSbdcEngine::RunGuard(bool refuseWhileLogging) {
    if (!Acquiring()) return true;
    ++boxOpen;
    bool goOn = false;
    if (refuseWhileLogging) {
        Box(kGuardRefusal, platform::Icon::Warning);
    } else if (platform::Ask(kGuardQuestion) == platform::Answer::Yes) {
        OnBnClickedButtonStop();
        goOn = true;
    }
    --boxOpen;
    return goOn;
}

bool SbdcStopLoggingGuard(bool refuseWhileLogging) {
    if (!TheAppAlive() || theApp.acquiringFlag == nullptr || theApp.acquiringFlag->load() != 1) return true;
    auto* engine = static_cast<CSbdcEngine*>(theApp.loggerView);
    // Only the logger's own thread may stop it: another thread, or a document without its view, is refused.
    if (engine != nullptr && std::this_thread::get_id() == engine->OwnerThread())
        return engine->RunGuard(refuseWhileLogging);
    Box(kGuardRefusal, platform::Icon::Warning);
    return false;
}

void InstallStopLoggingGuard() { SetStopLoggingGuard(&SbdcStopLoggingGuard); }

/*
 * Runs the logger view's state. It reads display and selection options from the ini file, prepares
 * the controls and buttons, and handles Start, Stop, Get Data, sequence execution and the timer
 * against the shared document. Start checks the interval, runs Flash.NormalFirmwarePrologue and
 * the calibration check, then copies the ticks into the document, optionally writes the selection
 * back to the ini file, and sets the continuity flag that the stop-logging guard tests. OnTimer
 * dispatches the result, GPIB and tick timers, and skips a tick while a button runs, a box is open
 * or a row is held. The guard, installed in OnInitialUpdate, lets only the engine's own thread
 * stop an acquisition.
 */
#include "monitor/SbdcEngine.h"

#include <optional>
#include <thread>

#include "app/TVK_RAZA2App.h"
#include "definitions/XmlFile.h"
#include "link/Flash.h"
#include "link/PortSession.h"
#include "monitor/SbdcEngineShared.h"
#include "monitor/SbdcFormat.h"
#include "monitor/SbdcMail.h"
#include "platform/AppFolder.h"
#include "platform/Clock.h"
#include "platform/Files.h"
#include "platform/Numbers.h"
#include "platform/Profile.h"
#include "platform/Ui.h"

using namespace sbdc::engine;
using sbdc::Format;

namespace {

// Start and Get Data 1 Time: the logger's own buttons run no stop-logging guard; a failed mode query ends
// the button silently.
PROLOGUE_OPTIONS LoggerPrologue(const char* escapeFailure) {
    // Each button passes its own escape-failure text; the boot question, the wait after escape and
    // the port-failure text are the same for all.
    return {.question = kBootQuestion,
            .escapeFailure = escapeFailure,
            .waitAfterEscape = true,
            .stopLoggingGuard = false,
            .portFailure = kPortCantOpen};
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// Creation and options

CSbdcEngine::CSbdcEngine(CSbdcDoc& d, ISbdcSink* s)
    : doc(d), sink(s ? s : &nullSink), owner(std::this_thread::get_id()) {
    // A null sink is replaced by nullSink, so every sink call can be made without a check; owner
    // records the creating thread, the only one the guard lets stop acquisition. The mail sender
    // posts an abnormality mail for the given cause.
    mailSender = [this](int cause) {
        // A port failure the mail does not tell is told in a box.
        return mailPost.Post(MAIL_STATE_ABNORMALITY, cause, cause == MAIL_CAUSE_PORT ? kPortOpenFailure : "");
    };
}

CSbdcEngine::~CSbdcEngine() {
    // A held row is written with what there is: its SMBus readings are not lost.
    sink = &nullSink;
    // nullSink was set just above, so FinishRow reaches no view during destruction; the
    // application's view pointer is cleared only while it points here.
    if (rowHeld) FinishRow(true);
    if (TheAppAlive() && theApp.loggerView == this) theApp.loggerView = nullptr;
}

void CSbdcEngine::SetSink(ISbdcSink* s) { sink = s ? s : &nullSink; }

std::string CSbdcEngine::CommandTitle(int index) const {
    if (index < 0 || index >= doc.cmdCount) return {};
    const ST_SBDC_CMD_INFO& c = doc.cmd[index];
    // With DISP_CMD_NUM on, the name is prefixed by the code in two hex digits: code 0x0D named
    // Name gives [0x0D]Name.
    return dispCmdNum == 1 ? Format("[0x%02X]%s", unsigned(c.code), c.name) : std::string(c.name);
}

void CSbdcEngine::ReadOptions() {
    // EXTENSION_NUM: even, 2..20; 0 or less and more than 20 give 20.
    std::string ext = Option("SELECT", "EXTENSION_NUM", "16");
    if (ext.empty()) ext = "16";
    extCount = platform::ParseInt(ext, 10);
    // An odd count rounds up, so 7 gives 8; 21 rounds to 22 and then falls back to
    // SBDC_EXT_ROW_MAX.
    if (extCount % 2 != 0) ++extCount;
    if (extCount <= 0 || extCount > SBDC_EXT_ROW_MAX) extCount = SBDC_EXT_ROW_MAX;

    wideBits = Option("OPTIONS", "DISP_16_BIT_LEN", "0", 1) == "1" ? 1 : 0;
    dispCmdNum = Option("OPTIONS", "DISP_CMD_NUM", "0", 1) == "1" ? 1 : 0;
    // CHECK_CURR_UNIT is parsed as hex; only the value 1 makes Start and Get Data run
    // CheckCurrUnit.
    currUnitCheck = platform::ParseInt(Option("OPTIONS", "CHECK_CURR_UNIT", "0"), 16);
    // Each colour reads its three components from SELECT with one shared default, so every text
    // component defaults to 0 and every background component to 255.
    auto colour = [](const char* r, const char* g, const char* b, const char* def) {
        return Rgb(platform::ParseInt(Option("SELECT", r, def)), platform::ParseInt(Option("SELECT", g, def)),
                   platform::ParseInt(Option("SELECT", b, def)));
    };
    textColor = colour("TEXT_CLR_R", "TEXT_CLR_G", "TEXT_CLR_B", "0");
    backColor = colour("BACK_CLR_R", "BACK_CLR_G", "BACK_CLR_B", "255");
}

void CSbdcEngine::PrepareControls() {
    // There is one tick per command and one row per extension pair; every control starts cleared
    // before the ini values are applied.
    controls.ticked.assign(size_t(doc.cmdCount), 0);
    controls.ext.assign(size_t(extCount / 2), SBDC_EXT_ROW{});
    std::string interval = Option("SELECT", "TIMER", "500", 9);
    controls.interval = interval.empty() ? "500" : interval;
    // LOG 0 turns logging off, which also keeps Save As disabled.
    controls.disableLog = Option("SELECT", "LOG", "0", 1) == "0" ? 1 : 0;
    for (int i = 0; i < doc.cmdCount; ++i)
        controls.ticked[size_t(i)] =
            Option("SELECT", Format("DATA%02X", unsigned(doc.cmd[i].code & 0xFF)).c_str(), "0", 1) == "1" ? 1
                                                                                                          : 0;
    controls.modeTicked = Option("SELECT", "MODECHK", "0", 1) == "1" ? 1 : 0;
    for (int k = 0; k < extCount / 2; ++k) {
        const unsigned r = unsigned(2 * k);
        // Extension keys use the even row index in hex (00, 02, 04, ...); an unticked extension
        // keeps the SBDC_EXT_ROW defaults.
        if (Option("SELECT", Format("EXTDATA%02X", r).c_str(), "0", 1) != "1") continue;
        SBDC_EXT_ROW& row = controls.ext[size_t(k)];
        row.ticked = 1;
        row.cmd = Option("SELECT", Format("EXTCMD%02X", r).c_str(), "", 3);
        row.name = Option("SELECT", Format("EXTNAME%02X", r).c_str(), "", 63);
        row.protocol = Option("SELECT", Format("EXTBLK%02X", r).c_str(), "0", 1) == "1" ? "Block" : "Word";
        static const char* const kRadix[] = {"Hex", "Dec/Char", "Bit", "Hex(Blk)", "Dec(Blk)", "SDec(Blk)"};
        const std::string hex = Option("SELECT", Format("EXTHEX%02X", r).c_str(), "0", 1);
        // Only a single digit from 1 to 5 picks a radix name (3 gives Hex(Blk)); anything else
        // gives Hex.
        const int index = hex.size() == 1 && hex[0] >= '1' && hex[0] <= '5' ? hex[0] - '0' : 0;
        row.radix = kRadix[index];
    }
    controls.enableMail = TheAppAlive() && theApp.mailPresent == 1 ? 1 : 0;
}

int CSbdcEngine::OnInitialUpdate() {
    // The engine registers as loggerView before the guard is installed, so the guard can find it.
    if (TheAppAlive()) theApp.loggerView = this;
    InstallStopLoggingGuard();
    ReadOptions();
    PrepareControls();

    sbdc::BIT_SOURCE source;
    source.tables = XmlFileObjectAlive() ? static_cast<const ST_XML_FILE_TABLES*>(&XmlFile) : nullptr;
    // UNSET_DEFAULT_BIT_DISPLAY "0" gives 0; any other value gives 1.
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
    // With an empty command table, the user is told to reselect a file and 0 is returned, although
    // the controls and buttons are already prepared.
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
    // With save-and-restore on, All Check brings back the ticks saved by the last All Clear,
    // looked up by the code's low byte; otherwise it ticks every command and the mode check.
    const bool restore = controls.saveAndRestore == 1;
    for (int i = 0; i < doc.cmdCount; ++i)
        controls.ticked[size_t(i)] = restore ? savedTick[doc.cmd[i].code & 0xFF] : 1;
    controls.modeTicked = !restore || savedModeCheck == 1 ? 1 : 0;
    sink->ControlsChanged();
}

void CSbdcEngine::OnBnClickedButtonAllClr() {
    if (controls.saveAndRestore == 1) {
        // The current ticks are saved before clearing, so that All Check can restore them.
        for (int i = 0; i < doc.cmdCount; ++i) savedTick[doc.cmd[i].code & 0xFF] = controls.ticked[size_t(i)];
        savedModeCheck = controls.modeTicked;
    }
    for (int& t : controls.ticked) t = 0;
    controls.modeTicked = 0;
    sink->ControlsChanged();
}

void CSbdcEngine::BeginButton() {
    sink->RemoveGridFocus();
    // A bit-colour change made elsewhere is applied once, at the next button, and the flag is
    // reset.
    if (TheAppAlive() && theApp.bitColorsChanged == 1) {
        theApp.bitColorsChanged = 0;
        sink->RepaintColors();
    }
}

void CSbdcEngine::RecordExtValid() {
    // Extension pair k is stored at document row 2k, the even rows that HeaderText checks.
    for (int k = 0; k < extCount / 2; ++k)
        doc.SetValidStatus(2 * k, controls.ext[size_t(k)].ticked == 1 ? 1 : 0);
}

void CSbdcEngine::WriteSelectionToIni(const std::string& intervalText) {
    const std::string& ini = theApp.iniPath;
    // The first key the file does not take is told once; the rest are not tried, as they would fail alike.
    bool saved = true;
    auto put = [&](const std::string& key, const std::string& value) {
        if (saved && !platform::WriteProfileString(ini, "SELECT", key, value)) {
            saved = false;
            Box(platform::OptionNotSavedText(ini), platform::Icon::Warning);
        }
    };
    // LOG is written inverted from disableLog, the way PrepareControls reads it back.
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
        // SetComId is called only here, so the extension codes reach the document only when Start
        // writes the selection with REC_INI 1.
        doc.SetComId(int(r), platform::ParseInt(row.cmd, 16));
        put(Format("EXTNAME%02X", r), row.name);
        put(Format("EXTBLK%02X", r), row.protocol == "Block" ? "1" : "0");
        // Hex, or a name not in this table, is written as 0; the other names are written as 1 to
        // 5, the digits PrepareControls maps back.
        static const char* const kRadix[] = {"Dec/Char", "Bit", "Hex(Blk)", "Dec(Blk)", "SDec(Blk)"};
        std::string hex = "0";
        for (int j = 0; j < 5; ++j)
            if (row.radix == kRadix[j]) hex = std::to_string(j + 1);
        put(Format("EXTHEX%02X", r), hex);
    }
}

void CSbdcEngine::OnBnClickedButtonStart() {
    // Start is refused while another button runs or an acquisition is on.
    if (busy > 0 || Acquiring()) return;
    BusyScope scope(*this);
    BeginButton();
    // The interval text is limited to 9 characters; a non-number, or a value below 1, shows a box
    // and starts nothing.
    const std::string intervalText = controls.interval.substr(0, 9);
    const int64_t interval =
        platform::HasNumber(intervalText) ? int64_t(platform::ParseInt(intervalText)) : 0;
    if (interval < 1) {
        Box(kIntervalMessage, platform::Icon::Warning);
        return;
    }
    TellIfPecUnsupported();
    std::optional<CPortSession> session =
        Flash.NormalFirmwarePrologue(LoggerPrologue("SMBus communication error ! "));
    if (!session) return;
    CheckCalibMode();
    session->Close();  // the steps below may ask for a log file name: the port stays closed meanwhile

    // The ticks reach the document only after the prologue succeeded, so a refused start leaves
    // the previous selection in place.
    for (int i = 0; i < doc.cmdCount; ++i) doc.cmd[i].ticked = controls.ticked[size_t(i)];
    RecordExtValid();
    if (Option("COMMON", "REC_INI", "0", 1) == "1") WriteSelectionToIni(intervalText);
    UpdateSelectionForLog();
    if (currUnitCheck == 1) CheckCurrUnit();

    // The timer state and continuity 1 are set last: from here on the guard treats logging as on,
    // and each tick runs GetDataOnce.
    timerInterval = interval;
    timerRunning = true;
    const SBDC_BUTTONS b{
        .start = 0, .stop = 1, .getData = 0, .logReset = 0, .saveAs = 0, .exec = 0, .pec = 0};
    doc.SetContinuityStatus(1);
    theApp.consoleRecordsReady = 0;
    SetButtons(b);
}

void CSbdcEngine::StopAcquisition() {
    tickStopped = true;
    OnBnClickedButtonStop();
}

void CSbdcEngine::OnBnClickedButtonStop() {
    sink->RemoveGridFocus();
    // Continuity 0 ends the acquisition for every function that tests the flag, before the buttons
    // return to idle.
    doc.SetContinuityStatus(0);
    timerRunning = false;
    SetIdleButtons();
}

void CSbdcEngine::OnBnClickedButtonGetData() {
    // Get Data is refused while busy, while acquiring, or while a row is held.
    if (busy > 0 || Acquiring() || rowHeld) return;
    ButtonScope scope(*this);

    BeginButton();
    UpdateSelectionForLog();
    RecordExtValid();
    // The current buttons stay as they are, except that log reset, Save As, sequence execution and
    // PEC are disabled while the reading runs.
    SBDC_BUTTONS b = buttons;
    b.logReset = 0;
    b.saveAs = 0;
    b.exec = 0;
    b.pec = 0;
    SetButtons(b);

    TellIfPecUnsupported();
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
    // The result timer only hides the result, and the GPIB timer only polls the GPIB; neither is
    // affected by timerRunning.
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
    // pauseRequest 1 is acknowledged by storing 2 and skipping the tick; 2, or any other value,
    // keeps skipping ticks until it is 0 again.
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

void CSbdcEngine::OnBnClockedButtonGenericExec() {
    if (busy > 0 || Acquiring()) return;
    ButtonScope scope(*this);
    SBDC_BUTTONS b = buttons;
    // Start and Get Data are disabled too, and Stop is left as it is.
    b.logReset = b.saveAs = b.exec = b.start = b.getData = 0;
    SetButtons(b);
    sink->RemoveGridFocus();
    // An out-of-range sequence selection returns with no result shown.
    if (controls.sequence < 0 || size_t(controls.sequence) >= sequences.size()) return;
    const ST_SEQUENCE_INFO& sequence = sequences[size_t(controls.sequence)];
    int ok = 0;
    CPortSession session;
    // A failed open shows its own box; a session that did not open but did not report a failure
    // runs nothing. Both end in "Operation failure".
    if (session.OpenFailed())
        platform::Message(kSequencePortFailure);
    else if (session)
        ok = ExecuteSequenceSteps(sequence, Address());
    session.Close();
    sink->ShowResult(ok == 1 ? "Operation success" : "Operation failure");
}

// ---------------------------------------------------------------------------------------------------------
// Gauge checks

// The ticks switch PEC on as the box asks, whatever the board can do; a board without PEC then refuses
// every read. The user learns why once (until PEC is left off or the port changes), not from a grid of
// errors.
void CSbdcEngine::TellIfPecUnsupported() {
    // With PEC off, the remembered port is forgotten, so turning PEC on again warns anew.
    if (controls.enablePec != 1) {
        pecToldFor.clear();
        return;
    }
    bool supported = true;
    {
        // The board's version is read with the port closed, before the button opens it.
        CLinkLease lease = Serial.TryLease();
        if (!lease) return;  // another operation holds the link: the button is refused anyway
        supported = Serial.PecSupported() == 1;
    }
    // The warning is shown once per port: a different current port warns again.
    if (supported || pecToldFor == Serial.currentPort) return;
    pecToldFor = Serial.currentPort;
    Box(kPecUnsupportedLogging, platform::Icon::Warning);
}

// The checks run inside a button's lease (or take one quietly when called alone).
void CSbdcEngine::CheckCalibMode() {
    CPortSession session(CPortSession::IfBusy::Quiet);
    // Without a session, the check is skipped.
    if (!session) return;
    const std::optional<uint16_t> status = ReadWord(session, Serial.OperationStatusCmd);
    // Only the low byte of the operation status is compared with kCalibrationMode; on Yes, the
    // exit word is written to command 0x00 and the gauge gets 100 ms.
    if (status && (*status & 0xFF) == kCalibrationMode) {
        if (platform::Ask(kCalibQuestion) == platform::Answer::Yes) {
            WriteWord(session, 0x00, kCalibrationExitWord);
            platform::Sleep(100);
        }
    }
}

void CSbdcEngine::CheckCurrUnit() {
    // currUnit10mA is reset and the port is remembered before the session opens, so a skipped or
    // failed check leaves 0 for this port.
    currUnit10mA = 0;
    currUnitPort = Serial.currentPort;
    CPortSession session(CPortSession::IfBusy::Quiet);
    if (!session) return;
    const int cmd = Serial.ExtraFuncCmd;
    // The query is two kCurrentUnitQuery1 writes then one kCurrentUnitQuery2 write; any failed
    // write ends the check at 0, and only a read of exactly 1 sets the 10 mA unit.
    if (!WriteWord(session, cmd, kCurrentUnitQuery1) || !WriteWord(session, cmd, kCurrentUnitQuery1) ||
        !WriteWord(session, cmd, kCurrentUnitQuery2))
        return;
    if (ReadWord(session, cmd) == std::optional<uint16_t>(1)) currUnit10mA = 1;
}

// ---------------------------------------------------------------------------------------------------------
// The stop-logging guard

bool CSbdcEngine::RunGuard(bool refuseWhileLogging) {
    // With no acquisition on there is nothing to stop, and the caller goes on.
    if (!Acquiring()) return true;
    // boxOpen makes OnTimer skip ticks while the box waits for the user.
    ++boxOpen;
    bool goOn = false;
    // When refusing while logging, the box only informs and false is returned; otherwise Yes stops
    // the acquisition and lets the caller go on, and No refuses.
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
    // The flag is the registered document's continuity; with no flag, or a value other than 1, the
    // caller goes on.
    if (!TheAppAlive() || theApp.acquiringFlag == nullptr || theApp.acquiringFlag->load() != 1) return true;
    auto* engine = static_cast<CSbdcEngine*>(theApp.loggerView);
    // Only the logger's own thread may stop it: another thread, or a document without its view, is refused.
    if (engine != nullptr && std::this_thread::get_id() == engine->OwnerThread())
        return engine->RunGuard(refuseWhileLogging);
    // Any other thread, or a flag with no engine registered, only gets the refusal box and false.
    Box(kGuardRefusal, platform::Icon::Warning);
    return false;
}

// Called from OnInitialUpdate, after the engine has registered as loggerView.
void InstallStopLoggingGuard() { SetStopLoggingGuard(&SbdcStopLoggingGuard); }

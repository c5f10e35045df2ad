/*
 * Drives the demonstration screen without owning a window: the engine reads a fixed list of gauge
 * words over a port session, either once or on each tick of timer 0, and turns them into the
 * texts, colours and arrow phases of DEMO_DISPLAY. Button handlers check stop-logging and boot
 * mode first, and they disable buttons through SetButtons while a pass runs. GetDataOnce fills
 * commands, and UpdateDisplay reads only commands and cellCount; each change is reported to the
 * sink. The three IC buttons write fixed words through SendWords and show a box with the outcome.
 */
#include "monitor/Demo90.h"

#include "app/TVK_RAZA2App.h"
#include "definitions/ValueText.h"
#include "definitions/XmlFile.h"
#include "link/Flash.h"
#include "link/GaugeProtocol.h"
#include "link/PortSession.h"
#include "link/Serial.h"
#include "monitor/OperationStatusDoc.h"
#include "monitor/SbdcFormat.h"
#include "monitor/SbdcTypes.h"
#include "platform/Clock.h"
#include "platform/Ui.h"

using sbdc::Format;

namespace {

// Entry i is the command code read into commands[i], so the order must follow DEMO_INDEX and the
// count must equal kDemoCommandCount.
constexpr int kDemoCodes[kDemoCommandCount] = {0x08, 0x09, 0x0A, 0x16, 0x30, 0x31, 0x32, 0x33, 0x34,
                                               0x35, 0x36, 0x37, 0x38, 0x39, 0x41, 0x45, 0x46};
constexpr int kIdleBandMa = 10;  // currents within +-10 mA show the idle picture

// Cells per device: the pack's cells, the grid's rows and the cells read (0: all ten).
struct DeviceCells {
    const char* device;
    int cells;
    int rows;
};
// Devices not listed here make the lookups below return their fallbacks.
constexpr DeviceCells kDevices[] = {
    {.device = "GLX7-M", .cells = 8, .rows = 10}, {.device = "GLX7-N", .cells = 10, .rows = 10},
    {.device = "GLX7-A", .cells = 4, .rows = 4},  {.device = "GLX7-L", .cells = 5, .rows = 5},
    {.device = "GLX7-C", .cells = 4, .rows = 4},  {.device = "GLX7-K", .cells = 5, .rows = 5},
};

// Exact, case-sensitive match on the device text; nullptr when no entry matches.
const DeviceCells* Device(std::string_view device) {
    for (const DeviceCells& d : kDevices)
        if (device == d.device) return &d;
    return nullptr;
}

// An empty device matches no table entry, so without a live store every caller gets its fallback.
std::string CurrentDevice() { return XmlFileObjectAlive() ? std::string(XmlFile.curInfo.Device) : ""; }

void Box(const std::string& text, platform::Icon icon) {
    platform::CurrentUi().MessageBox(text, platform::kAppCaption, platform::Buttons::Ok, icon);
}

}  // namespace

// A null sink is replaced by the member nullSink, so sink is never null and notifications need no
// check.
CDemo90Engine::CDemo90Engine(IDemo90Sink* s) : sink(s ? s : &nullSink) {
    for (int i = 0; i < kDemoCommandCount; ++i) commands[size_t(i)].code = kDemoCodes[i];
}

void CDemo90Engine::SetSink(IDemo90Sink* s) { sink = s ? s : &nullSink; }

// An unlisted device returns otherDevices; AskCellCount passes 8, so an unknown pack starts with 8
// cells.
int CDemo90Engine::CellsOfDevice(std::string_view device, int otherDevices) {
    const DeviceCells* d = Device(device);
    return d ? d->cells : otherDevices;
}

// Unlisted devices get kDemoCellMax (10) rows.
int CDemo90Engine::GridRowsOfDevice(std::string_view device) {
    const DeviceCells* d = Device(device);
    return d ? d->rows : kDemoCellMax;
}

// The pass reads exactly as many cell words as the grid has rows.
int CDemo90Engine::CellsReadOfDevice(std::string_view device) { return GridRowsOfDevice(device); }

// The session is quiet, so a busy port at view creation shows no message and leaves the device's
// default count.
void CDemo90Engine::OnInitialUpdate() {
    const std::string device = CurrentDevice();
    gridRows = GridRowsOfDevice(device);
    CPortSession session(CPortSession::IfBusy::Quiet);
    AskCellCount(session);
    interval = "500";
    SetButtons({});
}

// The device count is set first, so a closed session or a failed read still leaves a usable count.
// The port is recorded even then, so GetDataOnce asks again only after the port changes.
void CDemo90Engine::AskCellCount(CPortSession& session) {
    cellCount = CellsOfDevice(CurrentDevice(), 8);
    cellPort = Serial.currentPort;
    if (!session) return;
    const std::optional<uint16_t> cells = session.ReadWord(theApp.smbusAddress, gauge::kSeriesCellCountCmd);
    // Only the low byte counts, capped at 10: an answer of 0x010C gives 12, which becomes 10.
    if (cells) cellCount = std::min(int(*cells & 0xFF), kDemoCellMax);
}

void CDemo90Engine::SetButtons(const DEMO_BUTTONS& b) {
    buttons = b;
    sink->ButtonsChanged();
}

// A busy port abandons the button; a closed port lets it go on.
bool CDemo90Engine::LeaveBootMode() {
    CPortSession session;
    if (session.Busy()) return false;
    if (!session) return true;  // the reading itself will find the port closed
    // Only the answer No abandons the button: the reading shows a gauge that did not leave.
    return Flash.LeaveBootFirmware({.question = kBootQuestion,
                                    .waitAfterEscape = true,
                                    .questionIcon = platform::Icon::Question,
                                    .goOnAfterFailure = true});
}

// Buttons are off during the pass and return to their defaults afterwards, even when the pass read
// nothing.
void CDemo90Engine::OnBtnGetDataOneTime() {
    if (!RunStopLoggingGuard(false) || !LeaveBootMode()) return;
    SetButtons({.getData = false, .start = false, .stop = false, .ic = false});
    GetDataOnce();
    SetButtons({});
}

void CDemo90Engine::OnBtnStart() {
    if (!RunStopLoggingGuard(false)) return;
    if (sbdc::Trim(interval).empty()) {
        Box(kDemoIntervalEmpty, platform::Icon::Warning);
        return;
    }
    // A timer of 0 ms (or of text that is no number) would read the gauge without pause.
    long ms = 0;
    // Each character must be a digit. Once ms exceeds 99999999, one more digit resets it to 0:
    // "250" gives 250, " 12a" gives 0, and a ten-digit text gives 0.
    for (char c : sbdc::Trim(interval)) {
        if (c < '0' || c > '9' || ms > 99999999) {
            ms = 0;
            break;
        }
        ms = ms * 10 + (c - '0');
    }
    if (ms < 1) {
        Box(kDemoIntervalInvalid, platform::Icon::Warning);
        return;
    }
    // The boot-mode question comes only after the interval is valid, so a bad interval never
    // touches the gauge.
    if (!LeaveBootMode()) return;
    // The view reads TimerInterval and runs timer 0; while it runs, only Stop stays enabled.
    timerInterval = ms;
    timerRunning = true;
    SetButtons({.getData = false, .start = false, .stop = true, .ic = false});
}

void CDemo90Engine::OnBtnStop() {
    timerRunning = false;
    SetButtons({});
}

// Other timer ids and ticks arriving after Stop are ignored.
void CDemo90Engine::OnTimer(int id) {
    if (id == 0 && timerRunning) GetDataOnce();
}

void CDemo90Engine::GetDataOnce() {
    // Periodic ticks use a quiet session, so a busy port skips a tick without a message; a
    // one-time read tells the user.
    CPortSession session(timerRunning ? CPortSession::IfBusy::Quiet : CPortSession::IfBusy::Tell);
    if (!session) return;
    // Setting > Port since the count was asked: another pack, with cells of its own count.
    if (cellPort != Serial.currentPort) AskCellCount(session);
    const int cellsRead = CellsReadOfDevice(CurrentDevice());
    int failures = 0;
    for (int i = 0; i < kDemoCommandCount; ++i) {
        DEMO_COMMAND& c = commands[size_t(i)];
        // Entries a pass does not reach show "Error", never the values of an earlier pass.
        c.ok = 0;
        // Cell words past cellsRead are not read: with 4 cells read, indices 8 to 13 are skipped
        // and keep ok 0.
        const bool skipped = i >= DEMO_CELL1 + cellsRead && i < DEMO_CELL1 + kDemoCellMax;
        // After kDemoFailLimit (3) failed reads, the remaining entries are skipped and stay at ok
        // 0.
        if (skipped || failures >= kDemoFailLimit) continue;
        const std::optional<uint16_t> word = session.ReadWord(theApp.smbusAddress, c.code);
        c.ok = word ? 1 : 0;
        if (word) c.value = *word;
        if (!word) ++failures;
    }
    // The session closes before a stop or a repaint, so neither runs while the port is held.
    session.Close();
    // A periodic run stops itself after too many failures; a one-time pass only shows the errors.
    if (failures >= kDemoFailLimit && timerRunning) OnBtnStop();
    UpdateDisplay();
}

// ---------------------------------------------------------------------------------------------------------
// The display

void CDemo90Engine::Animate(int currentMa, DemoAnimation& state, int& phase1, int& phase2) {
    // The band is exclusive: 10 mA is idle, 11 mA is charging and -11 mA is discharging.
    const DemoAnimation next = currentMa > kIdleBandMa    ? DemoAnimation::Charging
                               : currentMa < -kIdleBandMa ? DemoAnimation::Discharging
                                                          : DemoAnimation::Idle;
    if (next == DemoAnimation::Idle) {
        state = next;
        phase1 = phase2 = 0;
        return;
    }
    // Discharging runs the same steps with the two counters' roles swapped.
    int& lead = next == DemoAnimation::Charging ? phase1 : phase2;
    int& follow = next == DemoAnimation::Charging ? phase2 : phase1;
    // Entering a new state starts the sequence at lead 1, follow 0.
    if (state != next) {
        state = next;
        lead = 1;
        follow = 0;
        return;
    }
    // Each later tick walks a cycle of ten pairs (lead, follow): (1,0) (2,0) (3,0) (4,0) (5,1)
    // (5,2) (5,3) (5,4) (5,5), then back to (1,0).
    if (lead < 5) {
        ++lead;
        follow = lead == 5 ? 1 : 0;
    } else if (++follow > 5) {
        lead = 1;
        follow = 0;
    }
}

void CDemo90Engine::UpdateDisplay() {
    auto cmd = [this](int i) -> const DEMO_COMMAND& { return commands[size_t(i)]; };
    DEMO_DISPLAY& d = display;
    // The status shows as four hex digits; its low byte selects the mode text, and
    // kDefinitionFileError appears when the definition has none.
    const DEMO_COMMAND& status = cmd(DEMO_OPERATION_STATUS);
    if (status.ok == 1) {
        d.status = Format("%04X", unsigned(status.value & 0xFFFF));
        const char* mode = ModeTextOf(status.value & 0xFF);
        d.mode = mode ? mode : kDefinitionFileError;
    } else {
        d.status = d.mode = "Error";
    }
    d.voltage = cmd(DEMO_VOLTAGE).ok == 1 ? Format("%d", cmd(DEMO_VOLTAGE).value) : "Error";
    // The word is signed 16-bit: 0xFFF6 gives -10 mA. A failed read feeds 0 to Animate, which
    // shows the idle picture.
    const int current = int(int16_t(cmd(DEMO_CURRENT).value));
    d.current = cmd(DEMO_CURRENT).ok == 1 ? Format("%d", current) : "Error";
    d.temperature =
        cmd(DEMO_TEMPERATURE).ok == 1 ? ValueTenthsText(uint32_t(cmd(DEMO_TEMPERATURE).value)) : "Error";
    const DEMO_COMMAND& balancing = cmd(DEMO_BALANCING);
    for (int i = 0; i < kDemoCellMax; ++i) {
        const DEMO_COMMAND& cell = cmd(DEMO_CELL1 + i);
        DEMO_CELL_TEXT& t = d.cells[size_t(i)];
        // A failed read shows "Error" before the cell-count test, so skipped cells show "Error"
        // rather than "-".
        t.voltage = cell.ok != 1 ? "Error" : i >= cellCount ? "-" : Format("%d", cell.value);
        // Bit i of the balancing word belongs to cell i.
        const bool on = (balancing.value >> i & 1) != 0;
        t.balancing = balancing.ok != 1 ? "Error" : i >= cellCount ? "-" : on ? "On" : "Off";
        t.red = balancing.ok == 1 && i < cellCount && on;
    }
    const DEMO_COMMAND& fet = cmd(DEMO_FET);
    // Bit 0 of the FET word drives the charge FET and bit 1 the discharge FET; a failed read shows
    // both off.
    d.chargeFet = fet.ok == 1 && (fet.value & 1) != 0;
    d.dischargeFet = fet.ok == 1 && (fet.value & 2) != 0;
    Animate(cmd(DEMO_CURRENT).ok == 1 ? current : 0, d.animation, d.phase1, d.phase2);
    sink->DisplayChanged();
}

// ---------------------------------------------------------------------------------------------------------
// The IC buttons (no stop-logging guard)

void CDemo90Engine::SendWords(std::initializer_list<std::pair<int, uint16_t>> writes, const char* sent,
                              const char* failed, bool numbered) {
    // A busy port returns silently. Writes go in list order and stop at the first failure. With
    // numbered set, the box names the failing write counting from 1, so a failed second PowerDown
    // word reads "... (2)". The session closes before any box.
    CPortSession session;
    if (session.Busy()) return;
    if (!session) {
        platform::Message("Failed to open com port !");
        return;
    }
    int n = 0;
    for (const auto& [command, word] : writes) {
        ++n;
        if (!session.WriteWord(theApp.smbusAddress, command, word)) {
            session.Close();
            Box(numbered ? Format("%s (%d)", failed, n) : std::string(failed), platform::Icon::Warning);
            return;
        }
    }
    session.Close();
    Box(sent, platform::Icon::Information);
}

void CDemo90Engine::OnBtnSwReset() {
    SendWords({{gauge::kSoftwareResetCmd, gauge::kSoftwareResetWord}}, "Sent S/W Reset command.",
              "Failed to send S/W Reset command !", false);
}

void CDemo90Engine::OnBtnSleep() {
    SendWords({{0x00, gauge::kSleepWord}}, "Sent Sleep command.", "Failed to send Sleep command !", false);
}

void CDemo90Engine::OnBtnPowerDown() {
    // Both words go to the same command, and the second is sent only if the first write succeeded.
    SendWords({{0x00, gauge::kPowerDownWord1}, {0x00, gauge::kPowerDownWord2}},
              "Sent Force PowerDown command.", "Failed to send Force PowerDown command !", true);
}

/*
 * Drives the SMBus console, where each button becomes a ConsoleOp passed to Start. Start runs the
 * operation at once, or, when SBDC_LOG is "1" and the logger is acquiring, parks it in pending and
 * raises the shared pauseRequest to 1. OnTimer runs the parked operation once the logger
 * acknowledges, stops or times out. Each single operation parses its inputs, opens a port session,
 * fills console record 0, shows the PEC and can log the transfer. HexBytes, NormaliseHex and
 * StringEdited keep the block edits in step, and every display change goes through the sink.
 */
#include "monitor/SmbusCom2.h"

#include <algorithm>

#include "app/TVK_RAZA2App.h"
#include "definitions/ValueEntry.h"
#include "link/Flash.h"
#include "link/PortSession.h"
#include "link/board/SmbusPec.h"
#include "monitor/SbdcFormat.h"
#include "platform/Clock.h"
#include "platform/Numbers.h"
#include "platform/Profile.h"
#include "platform/Ui.h"

using sbdc::Format;

namespace {

void ErrorBox(const std::string& text) {
    platform::CurrentUi().MessageBox(text, "Error", platform::Buttons::Ok, platform::Icon::Warning);
}

std::string WordText(uint16_t word, bool dec) { return dec ? Format("%d", int(word)) : Format("%04x", word); }

// "%02x " per byte, as the Hex edits and the records show a block.
std::string SpacedHex(const std::vector<uint8_t>& bytes) {
    std::string s;
    for (uint8_t b : bytes) s += Format("%02x ", b);
    return s;
}

// The block as characters, each byte the character of its code (the value entry's rule for a gauge's text).
std::string Chars(const std::vector<uint8_t>& bytes) {
    return EntryBytesText(bytes.data(), int(bytes.size()));
}

}  // namespace

// A null sink is replaced with nullSink, so every later sink call needs no check. The rows follow
// the app's console record count (at least 1), or 15 when the app is not alive.
CSmbusCom2Engine::CSmbusCom2Engine(ISmbusCom2Sink* s) : sink(s ? s : &nullSink) {
    const int rows = TheAppAlive() ? std::max(1, theApp.consoleRecordCount) : 15;
    controls.rows.assign(size_t(rows), CONSOLE_ROW{});
}

// Withdraws a pause request the engine still holds, so the logger is not left paused.
CSmbusCom2Engine::~CSmbusCom2Engine() { EndPause(); }

void CSmbusCom2Engine::SetSink(ISmbusCom2Sink* s) { sink = s ? s : &nullSink; }

// ---------------------------------------------------------------------------------------------------------
// Starting an operation and the pause handshake

bool CSmbusCom2Engine::LoggerAcquiring() const {
    // Acquiring means the app is alive, its acquiring flag exists and the flag reads 1.
    return TheAppAlive() && theApp.acquiringFlag != nullptr && theApp.acquiringFlag->load() == 1;
}

void CSmbusCom2Engine::Start(ConsoleOp op) {
    // While an operation waits for the pause, further requests are ignored rather than queued.
    if (pending) return;
    const std::string mode = platform::GetProfileString(theApp.iniPath, "SELECT", "SBDC_LOG", "0", 1);
    // With SBDC_LOG "1" the console works alongside the logger by pausing it. Any other setting
    // runs the stop-logging guard instead, and a refused guard runs nothing.
    if (mode == "1") {
        if (LoggerAcquiring()) {
            // The buttons go off and the operation is parked until OnTimer sees the pause granted;
            // waitStartMs starts the timeout.
            buttonsOn = false;
            sink->ButtonsEnabled(false);
            pending = op;
            waitStartMs = platform::NowMs();
            pauseAsked = true;
            theApp.pauseRequest.store(1);
            sink->StartWaiting();
            return;
        }
    } else if (!RunStopLoggingGuard(false)) {
        return;
    }
    Run(op);
}

bool CSmbusCom2Engine::ReadWait() {
    // The logger acknowledges at its next tick; a logger that stopped (or went) never will, and a logger
    // whose ticks are far apart must not hold the console for ever.
    if (theApp.pauseRequest.load() == 2) return true;
    // A logger that is no longer acquiring counts as having acknowledged. Storing 2 makes later
    // checks agree.
    if (!LoggerAcquiring()) {
        theApp.pauseRequest.store(2);
        return true;
    }
    // Otherwise the wait ends once kPauseWaitLimitMs has passed since Start, and the operation
    // runs without the acknowledgement.
    return platform::NowMs() - waitStartMs >= kPauseWaitLimitMs;
}

void CSmbusCom2Engine::OnTimer() {
    if (!pending || !ReadWait()) return;
    // The operation is taken out of pending before it runs. Afterwards EndPause sets pauseRequest
    // back to 0 and the buttons come back on.
    const ConsoleOp op = *pending;
    pending.reset();
    Run(op);
    EndPause();
    buttonsOn = true;
    sink->ButtonsEnabled(true);
}

void CSmbusCom2Engine::EndPause() {
    // Only a pause this engine asked for is withdrawn, and only while the app is alive.
    if (pauseAsked && TheAppAlive()) theApp.pauseRequest.store(0);
    pauseAsked = false;
    pending.reset();
}

void CSmbusCom2Engine::Run(ConsoleOp op) {
    switch (op) {
        case ConsoleOp::ReadWord:
            ReadWord();
            break;
        case ConsoleOp::ReadBlock:
            ReadBlock();
            break;
        case ConsoleOp::WriteWord:
            WriteWord();
            break;
        case ConsoleOp::WriteBlock:
            WriteBlock();
            break;
        case ConsoleOp::Exec: {
            // Exec restores the earlier button state rather than forcing it on, because Run may be
            // called while the buttons are already off for a pause.
            const bool was = buttonsOn;
            buttonsOn = false;
            sink->ButtonsEnabled(false);
            ExecContiProc();
            buttonsOn = was;
            sink->ButtonsEnabled(was);
            break;
        }
    }
    // Every operation ends with one ControlsChanged, including one that stopped at the input
    // checks.
    sink->ControlsChanged();
}

// ---------------------------------------------------------------------------------------------------------
// Inputs

std::optional<long> CSmbusCom2Engine::ParseNumber(std::string_view text, int base, long max) {
    // Accepts 1 to 9 trimmed digits below base: " 1F " in base 16 gives 31. "1G", an empty text,
    // or "A" in base 10 gives nullopt, and so does any value above max.
    text = sbdc::Trim(text);
    if (text.empty() || text.size() > 9) return std::nullopt;
    long value = 0;
    for (char c : text) {
        const int d = sbdc::HexDigit(c);
        if (d < 0 || d >= base) return std::nullopt;
        value = value * base + d;
    }
    if (value > max) return std::nullopt;
    return value;
}

bool CSmbusCom2Engine::Address(long& address) const {
    const std::optional<long> a = ParseNumber(controls.address, 16, 0xFF);
    if (a) address = *a;
    return a.has_value();
}

bool CSmbusCom2Engine::Command(const std::string& text, long& command, const char* what) const {
    const std::optional<long> c = ParseNumber(text, 16, 0xFF);
    if (!c) {
        ErrorBox(Format("%s: the command must be a hexadecimal byte (00 to FF).", what));
        return false;
    }
    command = *c;
    return true;
}

bool CSmbusCom2Engine::BeginTransfer() {
    // A board without PEC capability turns the PEC setting off in the controls, so this transfer
    // and its display use no PEC.
    if (controls.pec == 1 && !Serial.CheckPecCapability()) controls.pec = 0;
    return true;
}

// The board takes the PEC setting only while its port is open.
void CSmbusCom2Engine::SetPecOn(const CPortSession& session) const {
    if (session) Serial.PecControl(controls.pec == 1 ? 1 : 0);
}

void CSmbusCom2Engine::SetRecords(int count) {
    // Marks consoleRecordsFilled rows of the console records as set, for the records view.
    theApp.consoleRecordsFilled = count;
    theApp.consoleRecordsReady = 1;
}

std::pair<std::string, bool> CSmbusCom2Engine::PecDisplayOf(uint32_t status, bool pec, uint8_t pecByte) {
    // The board reports a PEC mismatch in its status; a good read's PEC byte is the one checked.
    if ((status & LINK_STATUS_PEC_ERROR) != 0) return {Format("%02x", unsigned(status & 0xFF)), true};
    if (pec && !LinkFailed(status)) return {Format("%02x", pecByte), false};
    return {"--", false};
}

void CSmbusCom2Engine::SetPec(uint32_t status, bool pec, uint8_t pecByte) {
    const auto [text, red] = PecDisplayOf(status, pec, pecByte);
    pecText = text;
    pecRed = red;
    sink->PecDisplay(pecText, pecRed);
}

void CSmbusCom2Engine::Result(const std::string& text, bool ok, const std::string& failure) {
    const std::string& shown = ok ? text : failure;
    // While the logger is acquiring, the result goes to the sink's message line instead of a modal
    // box.
    if (LoggerAcquiring()) {
        sink->ShowMsg(shown);
        return;
    }
    if (ok)
        platform::CurrentUi().MessageBox(shown, "Success", platform::Buttons::Ok, platform::Icon::None);
    else
        ErrorBox(shown);
}

// ---------------------------------------------------------------------------------------------------------
// Single operations

void CSmbusCom2Engine::ReadWord() {
    long address = 0, command = 0;
    if (!Address(address) || !Command(controls.rwCmd, command, "Read Word")) return;
    BeginTransfer();
    const bool dec = controls.rwDec == 1;
    // The log starts as a failed read (word -1) and changes only on success. It is still written
    // when the port did not open.
    _ST_LOG_DATA log{.slave = int(address),
                     .protocol = 0,
                     .command = int(command),
                     .length = 2,
                     .word = -1,
                     .hex = {},
                     .text = "---"};
    CPortSession session;
    SetPecOn(session);
    if (session) {
        // Record 0 is set with result 0 before the read, so a failed read still shows its command.
        ST_SBDC_LOG_INFO& r = theApp.consoleRecords.at(0);
        r = ST_SBDC_LOG_INFO{
            .protocol = 0, .result = 0, .command = Format("%lx", command), .data = {}, .radix = dec ? 1 : 0};
        SetRecords(1);
        const std::optional<uint16_t> word = session.ReadWord(address, command);
        if (word) {
            r.result = log.result = 1;
            r.data = controls.rwData = WordText(*word, dec);
            log.word = *word;
            // The shown PEC is computed from address, command and the two data bytes, low byte
            // first.
            const uint8_t lo = uint8_t(*word), hi = uint8_t(*word >> 8);
            SetPec(session.Status(), controls.pec == 1,
                   smbus::TransactionPec(smbus::Kind::ReadWord, uint8_t(address), uint8_t(command), {},
                                         std::vector<uint8_t>{lo, hi}));
        } else {
            SetPec(session.Status(), controls.pec == 1, 0);
            ErrorBox(Format("ReadWord Failed!!\n errcode=0x%02x", unsigned(session.Status() & 0xFF)));
        }
    }
    session.Close();
    if (controls.logSingle == 1) OutputLogFile({log}, LOG_SELECT_SINGLE);
}

void CSmbusCom2Engine::ReadBlock() {
    long address = 0, command = 0;
    if (!Address(address) || !Command(controls.rbCmd, command, "Read Block")) return;
    BeginTransfer();
    // "Error" with length -1 stays only if the port does not open. Once the port opens, a failed
    // read logs an empty block of length 0.
    _ST_LOG_DATA log{.slave = int(address),
                     .protocol = 3,
                     .command = int(command),
                     .length = -1,
                     .hex = "Error",
                     .text = "Error"};
    CPortSession session;
    SetPecOn(session);
    if (session) {
        ST_SBDC_LOG_INFO& r = theApp.consoleRecords.at(0);
        r = ST_SBDC_LOG_INFO{
            .protocol = 1, .result = 0, .command = Format("%lx", command), .data = {}, .radix = 0};
        SetRecords(1);
        const std::optional<std::vector<uint8_t>> block = session.ReadBlock(address, command);
        log.length = 0;
        log.hex.clear();
        log.text.clear();
        if (block) {
            r.result = log.result = 1;
            controls.rbString = Chars(*block);
            r.data = controls.rbHex = log.hex = SpacedHex(*block);
            log.text = controls.rbString;
            log.length = int(block->size());
            SetPec(session.Status(), controls.pec == 1,
                   smbus::TransactionPec(smbus::Kind::ReadBlock, uint8_t(address), uint8_t(command), {},
                                         *block));
        } else {
            SetPec(session.Status(), controls.pec == 1, 0);
            ErrorBox(Format("ReadBlock Failed!!\n errcode=0x%02x", unsigned(session.Status() & 0xFF)));
        }
    }
    session.Close();
    if (controls.logSingle == 1) OutputLogFile({log}, LOG_SELECT_SINGLE);
}

void CSmbusCom2Engine::WriteWord() {
    long address = 0, command = 0;
    if (!Address(address) || !Command(controls.wwCmd, command, "Write Word")) return;
    const bool dec = controls.wwDec == 1;
    // Only the first nine characters are parsed. In decimal "65536" exceeds the limit, while hex
    // "ffff" gives 65535.
    const std::string typed = controls.wwData.substr(0, 9);
    const std::optional<long> value = ParseNumber(typed, dec ? 10 : 16, 0xFFFF);
    if (!value) {
        ErrorBox(dec ? "Write Word: the data must be a decimal number from 0 to 65535."
                     : "Write Word: the data must be a hexadecimal number from 0 to FFFF.");
        return;
    }
    BeginTransfer();
    // The PEC shows "--" for a write, since no PEC byte is reported afterwards.
    SetPec(0, false, 0);
    _ST_LOG_DATA log{.slave = int(address),
                     .protocol = 1,
                     .command = int(command),
                     .length = 2,
                     .word = *value,
                     .hex = {},
                     .text = "---"};
    CPortSession session;
    SetPecOn(session);
    if (session) {
        ST_SBDC_LOG_INFO& r = theApp.consoleRecords.at(0);
        r = ST_SBDC_LOG_INFO{.protocol = 2,
                             .result = 0,
                             .command = Format("%lx", command),
                             .data = typed,
                             .radix = dec ? 1 : 0};
        SetRecords(1);
        const bool ok = session.WriteWord(address, command, uint16_t(*value));
        r.result = log.result = ok ? 1 : 0;
        // The status is taken before Close, so the error code shown is the write's own.
        const unsigned status = session.Status() & 0xFF;
        session.Close();
        Result("Write Word Succeeded !!", ok, Format("WriteWord Failed!!\n errcode=0x%02x", status));
    }
    session.Close();
    if (controls.logSingle == 1) OutputLogFile({log}, LOG_SELECT_SINGLE);
}

void CSmbusCom2Engine::WriteBlock() {
    long address = 0, command = 0;
    if (!Address(address) || !Command(controls.wbCmd, command, "Write Block")) return;
    // The bytes come from the whole edit; a block the link cannot carry is refused, never cut.
    const std::vector<uint8_t> bytes = HexBytes(controls.wbHex);
    if (bytes.size() > size_t(SMBUS_BLOCK_MAX)) {
        ErrorBox(Format("Write Block: at most %d bytes can be written in one block.", SMBUS_BLOCK_MAX));
        return;
    }
    BeginTransfer();
    SetPec(0, false, 0);
    _ST_LOG_DATA log{.slave = int(address),
                     .protocol = 4,
                     .command = int(command),
                     .length = int(bytes.size()),
                     .hex = controls.wbHex,
                     .text = controls.wbString};
    CPortSession session;
    SetPecOn(session);
    if (session) {
        ST_SBDC_LOG_INFO& r = theApp.consoleRecords.at(0);
        r = ST_SBDC_LOG_INFO{.protocol = 3,
                             .result = 0,
                             .command = Format("%lx", command),
                             .data = controls.wbHex,
                             .radix = 0};
        SetRecords(1);
        const bool ok = session.WriteBlock(address, command, bytes);
        r.result = log.result = ok ? 1 : 0;
        const unsigned status = session.Status() & 0xFF;
        session.Close();
        Result("Write Block Succeeded !!", ok, Format("WriteBlock Failed!!\n errcode=0x%02x", status));
    }
    session.Close();
    if (controls.logSingle == 1) OutputLogFile({log}, LOG_SELECT_SINGLE);
}

// ---------------------------------------------------------------------------------------------------------
// Radix radios and the block edits

void CSmbusCom2Engine::SwitchRadix(std::string& data, int& dec, int to) {
    // Converts the shown value, keeping 16 bits: hex "1f" becomes "31". Decimal "70000" becomes
    // "1170", since 70000 is 0x11170 and its low 16 bits are 0x1170.
    if (dec == to) return;
    dec = to;
    if (to == 1)
        data = Format("%d", int(platform::ParseInt(data, 16) & 0xFFFF));
    else
        data = Format("%04x", unsigned(platform::ParseInt(data, 10)) & 0xFFFFu);
    sink->ControlsChanged();
}

std::string CSmbusCom2Engine::StringToHex(std::string_view codes) {
    std::string hex;
    // Each character gives its byte code, so "AB" becomes "41 42 ".
    for (char c : codes) hex += Format("%02x ", unsigned(uint8_t(c)));
    return hex;
}

void CSmbusCom2Engine::StringEdited(std::string& text, std::string& hex) {
    std::string codes;
    const ENTRY_RESULT r = EntryTextBytes(text, true, codes);
    // Any outcome but Refused counts as bytes for the text and rewrites the Hex edit from them.
    if (r.outcome != ENTRY_OUTCOME::Refused) {
        hex = StringToHex(codes);
        return;
    }
    // A character that is no byte stays out of both edits, which keep the block they held, and is named.
    text = Chars(HexBytes(hex));
    sink->ShowMsg("A block byte cannot hold the character " + r.detail + ".");
}

std::vector<uint8_t> CSmbusCom2Engine::HexBytes(std::string_view hex) {
    std::vector<uint8_t> bytes;
    // Non-digits are skipped, so separators do not matter. "1 2 3" reads as 0x12 and then 0x03.
    int high = -1;
    for (char c : hex) {
        const int d = sbdc::HexDigit(c);
        if (d < 0) continue;
        if (high < 0) {
            high = d;
        } else {
            bytes.push_back(uint8_t(high << 4 | d));
            high = -1;
        }
    }
    if (high >= 0) bytes.push_back(uint8_t(high));  // a lone last digit is a byte of its own
    return bytes;
}

std::string CSmbusCom2Engine::NormaliseHex(std::string& hex, int* caret) {
    // Digits in pairs, each pair followed by one blank; the caret stays after the same digit.
    std::string out, text;
    // For "a1b" with the caret at 2, the result is "a1 b" with the caret at 3: two digits before
    // the caret plus one blank. The returned text holds bytes 0xa1 and 0x0b.
    int digitsBeforeCaret = 0, digits = 0;
    for (size_t i = 0; i < hex.size(); ++i) {
        const bool beforeCaret = caret != nullptr && int(i) < *caret;
        if (sbdc::HexDigit(hex[i]) < 0) continue;
        out += hex[i];
        ++digits;
        if (beforeCaret) ++digitsBeforeCaret;
        if (digits % 2 == 0) out += ' ';
    }
    text = Chars(HexBytes(out));
    if (caret != nullptr) {
        int place = digitsBeforeCaret + digitsBeforeCaret / 2;
        *caret = std::min<int>(place, int(out.size()));
    }
    hex = out;
    return text;
}

int CSmbusCom2Engine::HexEdited(std::string& hex, std::string& text, int caret) {
    // The Hex edit is rewritten in place and the text edit is rebuilt. The return value is the
    // caret's place in the new Hex text.
    text = NormaliseHex(hex, &caret);
    return caret;
}

/*
 * Drives the step-by-step calibration forms for one family row. Each step runs as Begin, which
 * checks and latches, then Work, which talks to the gauge through the document or a port session,
 * then End, which updates per-target results and flags; Run chains the three. Ready reads the
 * series count, erases the data flash, resets and reads the mode, and ReadyEnd rebuilds every
 * target and closes cells beyond the series count. erased_ and erasedPort_ tie later steps to the
 * erased unit, while the settled flags feed Incomplete for the close guard.
 */
#include "calibration/SampleEngine.h"

#include <cstdio>

#include "app/TVK_RAZA2App.h"
#include "calibration/OwnUnit.h"
#include "link/GaugeProtocol.h"
#include "link/PortSession.h"
#include "link/Serial.h"
#include "platform/Clock.h"
#include "platform/Ui.h"

namespace {

// Pause between the reset and the mode read.
constexpr int kWaitAfterResetMs = 500;
constexpr uint16_t kCalibModeWord = gauge::kCalibrationMode;  // the whole OperationStatus word

void Warn(const std::string& text) {
    platform::CurrentUi().MessageBox(text, platform::kAppCaption, platform::Buttons::Ok,
                                     platform::Icon::Warning);
}

void Inform(const std::string& text) {
    platform::CurrentUi().MessageBox(text, platform::kAppCaption, platform::Buttons::Ok,
                                     platform::Icon::Information);
}

// Picks the unit used when parsing a reference: temperature rows in degrees Celsius, discharge in
// milliamperes, and every other row in millivolts.
RefUnit UnitOf(RefRow row) {
    if (row == RefRow::Temperature) return RefUnit::DegC;
    if (row == RefRow::Discharge) return RefUnit::MilliAmp;
    return RefUnit::MilliVolt;
}

// The mark of a target shut because its counterpart succeeded, or because its cell lies beyond the
// series count.
const SAMPLE_RESULT kClosed = {.text = "-", .ink = SampleInk::Black};

}  // namespace

// family_ is held by reference, so the family row must outlive the engine; doc_ is built from the
// row's document kind.
CSampleEngine::CSampleEngine(const SAMPLE_FAMILY& family) : family_(family), doc_(family.document) {}

// Linear search of the family's table; a target not listed gives nullptr, which each caller treats
// as a refusal.
const SAMPLE_CONTROL* CSampleEngine::Control(int target) const {
    for (const SAMPLE_CONTROL& c : family_.controls)
        if (c.target == target) return &c;
    return nullptr;
}

void CSampleEngine::OnInitialUpdate() {
    doc_.OnNewDocument();
    for (const SAMPLE_CONTROL& c : family_.controls) {
        SAMPLE_TARGET& t = At(c.target);
        t = SAMPLE_TARGET{};
        // Targets without a reference box count their reference as settled, so Incomplete waits
        // only on their calibration.
        t.refSettled = !c.reference;
    }
    state_.eraseDf = state_.reset = false;
}

bool CSampleEngine::IsLowCell(int target) const {
    // For example, lowCell 10 and five cells make targets 10 to 14 the low-point cells.
    return target >= family_.lowCell && target < family_.lowCell + family_.cells;
}

bool CSampleEngine::IsHighCell(int target) const {
    return target >= family_.highCell && target < family_.highCell + family_.cells;
}

bool CSampleEngine::Incomplete() const {
    // Stays false until an erase has been sent; afterwards it is true while any listed target
    // lacks its calibration or reference.
    if (!erased_) return false;
    for (const SAMPLE_CONTROL& c : family_.controls)
        if (!Target(c.target).calibSettled || !Target(c.target).refSettled) return true;
    return false;
}

// ---- reference boxes ----

void CSampleEngine::SetText(int target, const std::string& text) {
    const SAMPLE_CONTROL* c = Control(target);
    if (c == nullptr || !c->reference || !family_.typedReference || Target(target).refDone) return;
    // Text is cut to kRefTextMax characters; an empty box turns yellow and a filled one white.
    At(target).text = text.substr(0, kRefTextMax);
    At(target).fill = text.empty() ? SampleFill::Yellow : SampleFill::White;
}

std::optional<SAMPLE_ENTRY> CSampleEngine::BeginEntry(int target) const {
    const SAMPLE_CONTROL* c = Control(target);
    if (c == nullptr || !c->reference || busy_) return std::nullopt;
    // In families with invalidLimit, the document flag is read on each click, and a nonzero flag
    // blocks the entry.
    if (family_.invalidLimit) {
        int flag = 0;
        doc_.GetInvalidLimitFlag(&flag);
        if (flag != 0) return std::nullopt;  // no reference can be entered on this form
    }
    if (Target(target).refDone) return std::nullopt;
    return SAMPLE_ENTRY{.text = Target(target).text.substr(0, kRefTextMax),
                        .range = RangeOf(c->row, series_)};
}

void CSampleEngine::EndEntry(int target, const std::string& text) {
    const SAMPLE_CONTROL* c = Control(target);
    if (c == nullptr || !c->reference || Target(target).refDone) return;
    At(target).text = text.substr(0, kRefTextMax);
    At(target).fill = text.empty() ? SampleFill::Yellow : SampleFill::White;
}

// ---- steps ----

bool CSampleEngine::Refuse(int target, const std::string& text) {
    // Marks the reference NG in red and warns, and returns false so Begin can return it directly.
    At(target).ref = {.text = "NG", .ink = SampleInk::Red};
    Warn(text);
    return false;
}

// The steps after Ready work only on the gauge whose data flash Ready erased: on another port they would
// calibrate, or erase, a unit this form never prepared.
bool CSampleEngine::OnErasedPort() {
    const std::string refused =
        ownunit::OtherPortText(erasedPort_, "Ready erased the data flash of the gauge on " + erasedPort_);
    // An empty answer from OtherPortText lets the step run; any other text is shown and the step
    // is refused.
    if (refused.empty()) return true;
    Warn(refused);
    return false;
}

bool CSampleEngine::Begin(Op op, int target) {
    if (busy_) return false;
    // Ready has no control, so the port check is skipped for it. An unknown Ref target passes the
    // port check but is refused just below.
    const SAMPLE_CONTROL* c = op == Op::Ready ? nullptr : Control(target);
    if (op == Op::Calib && (c == nullptr || !Target(target).calibEnabled)) return false;
    if (op != Op::Ready && c != nullptr && !OnErasedPort()) return false;
    if (op == Op::Ref) {
        if (c == nullptr || !c->reference || !Target(target).refEnabled) return false;
        // The text is checked here, before anything is sent: no text without digits as 0, nothing the
        // range row refuses.
        const std::string text = Target(target).text.substr(0, kRefTextMax);
        const REF_RANGE range = RangeOf(c->row, series_);
        const REF_VALUE v = ParseReference(text, UnitOf(c->row), range);
        if (v.error != RefError::None) return Refuse(target, RefErrorText(v.error, range));
        // The parsed value waits in value_ for Work, so the box can change during the write
        // without affecting it.
        value_ = v.value;
    }
    busy_ = true;
    return true;
}

int CSampleEngine::Work(Op op, int target) {
    switch (op) {
        case Op::Ready:
            return ReadyWork();
        case Op::Calib:
            // The target number is ORed into the execute command.
            return doc_.SendCalibCommand(gauge::kCalibExecute | target);
        case Op::Ref:
            return doc_.WriteRefData(target, value_);
    }
    return 0;
}

void CSampleEngine::End(Op op, int code, int target) {
    busy_ = false;
    if (op == Op::Ready) {
        ReadyEnd(code);
        return;
    }
    SAMPLE_TARGET& t = At(target);
    SAMPLE_RESULT& result = op == Op::Calib ? t.calib : t.ref;
    // For Calib and Ref, 0 is failure and any other code success. A failure keeps the target
    // enabled for another try; only Ref shows a warning.
    if (code == 0) {
        result = {.text = "NG", .ink = SampleInk::Red};
        if (op == Op::Ref) Warn("Failed to write the reference value !");
        return;
    }
    result = {.text = "OK", .ink = SampleInk::Black};
    if (op == Op::Calib) {
        t.calibEnabled = false;
        t.calibSettled = true;
    } else {
        t.refEnabled = false;
        t.refDone = t.refSettled = true;
    }
    CloseTargets(target, op == Op::Calib);
}

int CSampleEngine::Run(Op op, int target) {
    if (!Begin(op, target)) return -1;
    const int code = Work(op, target);
    End(op, code, target);
    return code;
}

// A per-cell success shuts its all-cells counterpart and the reverse.
void CSampleEngine::CloseTargets(int target, bool calib) {
    // For example, a low-point cell closes allLow, and allLow closes every low-point cell from
    // lowCell to lowCell + cells - 1.
    std::vector<int> closed;
    if (IsLowCell(target)) closed.push_back(family_.allLow);
    if (IsHighCell(target)) closed.push_back(family_.allHigh);
    for (int cell = 0; cell < family_.cells; ++cell) {
        if (target == family_.allLow) closed.push_back(family_.lowCell + cell);
        if (target == family_.allHigh) closed.push_back(family_.highCell + cell);
    }
    // A successful Calib closes only the counterparts' calibration, and a successful Ref only
    // their reference.
    for (int t : closed) calib ? CloseCalib(t) : CloseRef(t);
}

void CSampleEngine::CloseCalib(int target) {
    SAMPLE_TARGET& t = At(target);
    t.calibEnabled = false;
    t.calib = kClosed;
    t.calibSettled = true;
}

void CSampleEngine::CloseRef(int target) {
    SAMPLE_TARGET& t = At(target);
    t.refEnabled = false;
    t.fill = SampleFill::Grey;
    t.text.clear();
    t.ref = kClosed;
    // refDone makes SetText, BeginEntry and EndEntry ignore the box until the next Ready.
    t.refDone = t.refSettled = true;
}

// ---- Ready ----

int CSampleEngine::ReadyWork() {
    // Cleared so End sees only this run's readings.
    readSeries_ = readMode_ = std::nullopt;
    {
        CPortSession session;
        if (session) readSeries_ = session.ReadWord(theApp.smbusAddress, gauge::kSeriesCellCountCmd);
    }
    // A failed session or series read returns before anything is written to the gauge.
    if (!readSeries_) return SAMPLE_READY_SERIES;
    {
        CPortSession session;
        if (!session) return SAMPLE_READY_ERASE;
        // The port is recorded before the erase write, so a failed write, which may still have
        // erased, ties later steps to this unit.
        erasedPort_ = ownunit::CurrentPort();
        if (!session.WriteWord(theApp.smbusAddress, gauge::kDataFlashEraseCmd, gauge::kDataFlashEraseWord))
            return SAMPLE_READY_ERASE;
    }
    // Each later failure returns a code that tells End how far the sequence got.
    if (!SendReset()) return SAMPLE_READY_RESET;
    platform::Sleep(kWaitAfterResetMs);
    readMode_ = ReadMode();
    if (!readMode_) return SAMPLE_READY_MODE;
    return *readMode_ == kCalibModeWord ? SAMPLE_READY_CALIB : SAMPLE_READY_NOT_CALIB;
}

void CSampleEngine::ReadyEnd(int code) {
    for (const SAMPLE_CONTROL& c : family_.controls) {
        SAMPLE_TARGET& t = At(c.target);
        t.refDone = false;
        // Every target is unlocked first; a series failure just below locks them again through
        // ReadyFailed.
        t.calibEnabled = true;
        t.refEnabled = c.reference;
    }
    // An empty readSeries_ also catches a code that did not come from a completed ReadyWork.
    if (code == SAMPLE_READY_SERIES || !readSeries_) {  // (a worker that threw reads as 0)
        platform::Message("Failed to read series number !\nPlease confirm the condition of IC/board/etc.");
        ReadyFailed();
        return;
    }
    // Only the low byte counts: a word of 0x0305 gives series 5.
    series_ = *readSeries_ & 0xFF;
    char label[48];
    std::snprintf(label, sizeof label, "Series number : %d", series_);
    state_.series = label;
    for (const SAMPLE_CONTROL& c : family_.controls) {
        SAMPLE_TARGET& t = At(c.target);
        t.calib = t.ref = SAMPLE_RESULT{};
        t.text.clear();
        t.fill = c.reference ? SampleFill::Yellow : SampleFill::Grey;
        t.refDone = !c.reference;
        t.calibSettled = false;
        t.refSettled = !c.reference;
    }
    // For example, series 3 with five cells closes cells 4 and 5 at both points. A series at or
    // above the cell count closes nothing.
    for (int cell = series_; cell < family_.cells; ++cell)
        for (int t : {family_.lowCell + cell, family_.highCell + cell}) {
            CloseCalib(t);
            CloseRef(t);
        }
    erased_ = true;  // from here the gauge may have taken the erase
    // Targets are already rebuilt here, so a failure leaves them reset and then locked by
    // ReadyFailed.
    const char* failure = code == SAMPLE_READY_ERASE   ? "Failed to erase DataFlash !"
                          : code == SAMPLE_READY_RESET ? "Failed to send S/W Reset !"
                          : code == SAMPLE_READY_MODE  ? "Failed to obtain Mode !"
                                                       : nullptr;
    if (failure != nullptr) {
        // A failed erase write gets the may-be-erased note; a failed reset or mode read gets the
        // erased note.
        const char* note = code == SAMPLE_READY_ERASE ? kDataFlashMayBeErasedNote : kDataFlashErasedNote;
        platform::Message(std::string(failure) + "\n" + note);
        ReadyFailed();
        return;
    }
    // Not being in calibration mode only adds a message; the targets stay enabled.
    if (code == SAMPLE_READY_NOT_CALIB) platform::Message("Transition failure in Initial Calibration mode !");
    ShowMode(readMode_);
    // The Erase and Reset buttons open after any Ready that got past the mode read.
    state_.eraseDf = state_.reset = true;
}

// Locks every target's boxes and buttons until the next Ready.
void CSampleEngine::ReadyFailed() {
    for (const SAMPLE_CONTROL& c : family_.controls) {
        SAMPLE_TARGET& t = At(c.target);
        t.refDone = true;
        t.calibEnabled = t.refEnabled = false;
    }
}

// ---- the Control group ----

bool CSampleEngine::SendReset() {
    CPortSession session;
    if (!session) return false;
    // The family row chooses between the subcommand reset and the guarded reset command.
    if (family_.reset == SampleReset::Subcommand)
        return session.WriteWord(theApp.smbusAddress, gauge::kSubcommandCmd, gauge::kSubResetWord);
    return session.WriteWord(theApp.smbusAddress, gauge::kSoftwareResetCmd, gauge::kResetGuardWord);
}

std::optional<uint16_t> CSampleEngine::ReadMode() {
    CPortSession session;
    if (!session) return std::nullopt;
    // Gives nullopt both when the port does not open and when the read fails.
    return session.ReadWord(theApp.smbusAddress, Serial.OperationStatusCmd);
}

void CSampleEngine::ShowMode(std::optional<uint16_t> word) {
    // The whole word: 0x0120 is not initial-calibration mode although its low byte is 0x20.
    state_.mode = !word ? "error" : *word == kCalibModeWord ? "Calib" : "non Calib";
    // The mode shows red for a read error and for any word other than the calibration word.
    state_.modeRed = !word || *word != kCalibModeWord;
}

void CSampleEngine::OnBtnMode() {
    if (!busy_) ShowMode(ReadMode());
}

void CSampleEngine::OnBtnEraseDF() {
    // The port check runs before the question, so no question is asked on another unit.
    if (busy_ || !OnErasedPort() ||
        platform::Ask("Do you erase the DataFlash ?", "Confirmation", platform::Buttons::OkCancel,
                      platform::Icon::Warning) != platform::Answer::Ok)
        return;
    bool sent = false, attempted = false;
    {
        CPortSession session;
        // An opened session counts as an attempt: even a failed write may have erased the data
        // flash.
        attempted = static_cast<bool>(session);
        sent = attempted &&
               session.WriteWord(theApp.smbusAddress, gauge::kDataFlashEraseCmd, gauge::kDataFlashEraseWord);
    }
    if (attempted) {
        // What was calibrated since Ready is gone with the data flash.
        erased_ = true;
        erasedPort_ = ownunit::CurrentPort();
        // Only the settled flags are reset; enabled flags and shown results stay as they are.
        for (const SAMPLE_CONTROL& c : family_.controls) {
            At(c.target).calibSettled = false;
            At(c.target).refSettled = !c.reference;
        }
    }
    if (sent)
        Inform("Sent DataFlash Eraset command.");
    else
        Warn(std::string("Failed to send DataFlash Erase command !") +
             (attempted ? std::string("\n") + kDataFlashMayBeErasedNote : ""));
}

void CSampleEngine::OnBtnReset() {
    // Not sent while a step is busy; the outcome is reported in a message box.
    if (busy_) return;
    if (SendReset())
        Inform("Sent S/W Reset command.");
    else
        Warn("Failed to send S/W Reset command !");
}

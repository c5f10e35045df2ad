/*
 * Checks the update files against the checked area and hands the update sequencer a plan for the
 * device run. The plan's closures prepare, erase, write, verify and, when set, leave the boot
 * firmware. A write goes CheckFiles, which also sets chosenArea, then a snapshot of the files and
 * CheckImage for each bank the gauge may report. After that come the calibration question, the
 * retry and log options, ChoosePec and StartRun. In the run, prepare sets bank, which erase then
 * uses. The view's timer drives OnTimer, which turns the sequencer's phase into progress text and
 * a bar. Failed write cycles can be appended to a time-stamped error log.
 */
#include "update/FlashUpdate.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>

#include "app/TVK_RAZA2App.h"
#include "definitions/XmlFile.h"
#include "link/BootProtocol.h"
#include "platform/AppFolder.h"
#include "platform/Calendar.h"
#include "platform/Files.h"
#include "platform/Numbers.h"
#include "platform/Profile.h"
#include "platform/Ui.h"

namespace {

// One row per area, looked up by AreaRow. expectedEraseMs scales the erase bar: for Fixed data
// (200 ms), 100 ms elapsed shows 50, and anything past 200 ms stays at 100.
constexpr FLASH_AREA_ROW kAreas[] = {
    {.area = TARGET_ALL,
     .caption = "All",
     .expectedEraseMs = 1800,
     .ownExtension = ".mot",
     .filters = "F/W, Data file(*.mot; *.fix; *.flex; *.own; *.all_d)|*.mot; *.fix; *.flex; *.own; *.all_d|"},
    {.area = TARGET_CODE_ROM,
     .caption = "Firmware",
     .expectedEraseMs = 600,
     .ownExtension = ".srec",
     .filters = "F/W File(*.mot)|*.mot|F/W File(*.srec)|*.srec|"},
    {.area = TARGET_FIXED,
     .caption = "Fixed data",
     .expectedEraseMs = 200,
     .ownExtension = ".fix",
     .filters = "Fixed data(*.mot)|*.mot|Fixed data(*.fix)|*.fix|"},
    {.area = TARGET_FLEXIBLE,
     .caption = "Flexible data",
     .expectedEraseMs = 400,
     .ownExtension = ".flex",
     .filters = "Flexible data(*.mot)|*.mot|Flexible data(*.flex)|*.flex|"},
    {.area = TARGET_OWN,
     .caption = "Calibration data",
     .expectedEraseMs = 200,
     .ownExtension = ".own",
     .filters = "Calibration data(*.mot)|*.mot|Calibration data(*.own)|*.own|"},
    {.area = TARGET_Q7V,
     .caption = "Q7V data",
     .expectedEraseMs = 400,
     .ownExtension = ".q7v",
     .filters = "Q7V data(*.mot)|*.mot|Q7V data(*.q7v)|*.q7v|"},
    {.area = TARGET_EXTRA,
     .caption = "Extra data",
     .expectedEraseMs = 200,
     .ownExtension = ".mot",
     .filters = "Extra data(*.mot)|*.mot|"},
    {.area = TARGET_EXTRA2,
     .caption = "Extra 2 data",
     .expectedEraseMs = 200,
     .ownExtension = ".mot",
     .filters = "Extra 2 data(*.mot)|*.mot|"},
    {.area = TARGET_ALL_DATA,
     .caption = "All data",
     .expectedEraseMs = 600,
     .ownExtension = ".all_d",
     .filters = "All data(*.mot)|*.mot|All data(*.all_d)|*.all_d|"},
    {.area = TARGET_FW_NO_LIMIT,
     .caption = "Firmware (No limit)",
     .expectedEraseMs = 300,
     .ownExtension = ".mot",
     .filters = "F/W File(*.mot)|*.mot|"},
    {.area = TARGET_FW_DUAL_BANK,
     .caption = "Firmware (Swap)",
     .expectedEraseMs = 300,
     .ownExtension = ".mot",
     .filters = "F/W File(*.mot)|*.mot|"},
    {.area = TARGET_FWUP_FW,
     .caption = "FW update F/W",
     .expectedEraseMs = 300,
     .ownExtension = ".mot",
     .filters = "F/W File(*.mot)|*.mot|"},
};

// The prepare step's own exit: the image could not be loaded (its loader told the user why).
constexpr int kExitImage = 9;
// The single %s is filled by Format with the bare file name of the changed file.
constexpr const char* kFileChangedText =
    "File [%s] went or changed after it was checked.\nNothing was written; choose the file and write again.";

// The pattern takes at most one %s. The result is cut to 1399 characters by snprintf, so a very
// long name is truncated, not overrun.
std::string Format(const char* pattern, const std::string& value) {
    char text[1400];
    std::snprintf(text, sizeof text, pattern, value.c_str());
    return text;
}

// Only a path whose ExtensionOf gives "vqf" is scanned as encrypted.
bool IsEncrypted(const std::string& path) { return platform::ExtensionOf(path) == "vqf"; }

}  // namespace

// Linear search of kAreas. An area with no row falls back to kAreas[1], the Firmware row, so
// callers always get a valid row.
const FLASH_AREA_ROW& AreaRow(TARGET_AREA area) {
    for (const FLASH_AREA_ROW& row : kAreas)
        if (row.area == area) return row;
    return kAreas[1];
}

// The sequencer gets this engine as its update sink, so its step failures and its end come back to
// OnStepFailed and OnFinished here.
CFlashUpdateEngine::CFlashUpdateEngine(CFlashUpdateDoc& doc, IFlashUpdateSink* sink)
    : doc_(doc), sink_(sink), sequencer_(*this) {}

// Firmware and Calibration are always offered. The others depend on the loaded memory definition.
// All, All data and the firmware variants reach the default and are never shown by this test.
bool CFlashUpdateEngine::AreaShown(TARGET_AREA area) const {
    switch (area) {
        case TARGET_CODE_ROM:
        case TARGET_OWN:
            return true;
        case TARGET_FIXED:
            return XmlFile.MemArea[AREA_FIXED].genreNum != 0;
        case TARGET_FLEXIBLE:
            return XmlFile.indexNum != 0;
        case TARGET_Q7V:
            return XmlFile.curInfo.Q7V == 1;
        case TARGET_EXTRA:
            return XmlFile.MemArea[AREA_EXTRA].size != 0;
        case TARGET_EXTRA2:
            return XmlFile.MemArea[AREA_EXTRA2].size != 0;
        default:
            return false;
    }
}

bool CFlashUpdateEngine::FlexibleButtonsShown() const { return XmlFile.indexNum != 0; }

void CFlashUpdateEngine::Changed() {
    if (sink_ != nullptr) sink_->Changed();
}

// The result line is always replaced; box adds a message box. Changed lets the view redraw.
void CFlashUpdateEngine::Show(const std::string& text, bool box) {
    if (box) platform::Message(text);
    result = text;
    Changed();
}

// For example, retry 2 gives "[Retry:2] ", and the first attempt gives no prefix.
std::string CFlashUpdateEngine::RetryPrefix(int retry) const {
    return retry == 0 ? "" : "[Retry:" + std::to_string(retry) + "] ";
}

// Returns 1 only when the scan succeeds and the spans pass the checked area's rule. Only then does
// chosenArea take checkedArea; on failure it keeps its earlier value.
int CFlashUpdateEngine::PreAddressCheck(const std::string& path, bool encrypted) {
    std::vector<update::SPAN> spans;
    if (update::ScanFile(path, encrypted, false, spans) != update::ScanResult::Ok) return 0;
    if (!update::PassesRule(spans, update::RuleFor(checkedArea, update::GeometryFromStore()))) return 0;
    chosenArea = checkedArea;
    return 1;
}

// Every name must open and suit the checked area; the names are checked from the last to the first, and
// the first name's failure also goes to the result line.
bool CFlashUpdateEngine::CheckFiles(std::vector<std::string>& paths) {
    // Bare names in the box are resolved against the browsed folder. A false return means the list
    // could not be resolved within its limit.
    if (!update::ResolveNames(doc_.Text(), folder, paths)) {
        Show(update::kTooManyFilesMessage, true);
        return false;
    }
    if (paths.empty()) {
        Show("File name is empty.", true);
        return false;
    }
    // With three paths, i runs 2, 1, 0. The first failure met stops the check, so a later name's
    // problem hides an earlier one's.
    for (size_t i = paths.size(); i-- > 0;) {
        const std::string name(platform::FileNameOf(paths[i]));
        std::error_code ec;
        const char* problem = nullptr;
        if (!std::filesystem::is_regular_file(paths[i], ec))
            problem = "File [%s] doesn't exitst.";
        else if (!PreAddressCheck(paths[i], IsEncrypted(paths[i])))
            problem = "File [%s] is wrong. (address, etc.)";
        if (problem == nullptr) continue;
        platform::Message(Format(problem, name));
        // Only the first name's problem is repeated on the result line. Every problem goes to a
        // box.
        if (i == 0) Show(Format(problem, name), false);
        return false;
    }
    return true;
}

// Always returns true. pec_ ends up true only when the box is checked and update::ChoosePec
// agrees. When it refuses, the box is unchecked so the next write starts without PEC.
bool CFlashUpdateEngine::ChoosePec() {
    pec_ = false;
    if (!pecChecked) return true;
    pec_ = update::ChoosePec([this](const std::string& text) { Show(text, false); });
    if (!pec_) pecChecked = false;
    return true;
}

void CFlashUpdateEngine::OnBnClickedButtonWrite() {
    // Nothing starts during a run or when the logging guard says no. SetText keeps at most 1299
    // characters of the box.
    if (Busy() || !RunStopLoggingGuard(false)) return;
    doc_.SetText(fileText);
    if (doc_.Text().empty()) {
        platform::Message("File name is empty.");
        Show("[Error] File name is empty", false);
        return;
    }
    std::vector<std::string> paths;
    if (!CheckFiles(paths)) return;
    std::string names;
    // ReadMotFile takes all names as one comma-joined list.
    for (const std::string& p : paths) names += (names.empty() ? "" : ",") + p;
    // Taken before the checks read the files, so a change during the checks is caught as well.
    checkedFiles_.clear();
    // Each path is paired with its whole content. The prepare step compares against this, so the
    // worker writes only what was checked.
    for (const std::string& p : paths) checkedFiles_.emplace_back(p, platform::ReadWholeFile(p));
    if (!CheckImage(names)) return;
    // Only a Calibration write asks. Any answer but Yes cancels before the device is touched.
    if (chosenArea == TARGET_OWN &&
        platform::Ask("This area includes calibration data.\nDo you overwrite the calibration data ?") !=
            platform::Answer::Yes) {
        Show("Update operation was cancelled.", false);
        return;
    }
    // Retry count and log switch are read fresh on each write, so a profile change applies to the
    // next run.
    retryMax = platform::GetProfileInt(theApp.iniPath, "COMMON", "UPDATE_RETRY", "0", 9);
    errorLogSwitch = platform::GetProfileInt(theApp.iniPath, "COMMON", "OUTPUT_RETRY_ERROR_LOG", "0", 1);
    ChoosePec();
    StartRun(Op::Write, WritePlan(names));
}

// Dual-bank firmware areas are placed by the bank the gauge reports.
bool CFlashUpdateEngine::ReadsBank() const {
    // Only destination 1 with one of the five firmware-type areas reads the bank. Every other case
    // writes as bank 0.
    const TARGET_AREA a = chosenArea;
    return XmlFile.curDest == 1 && (a == TARGET_ALL || a == TARGET_CODE_ROM || a == TARGET_FW_NO_LIMIT ||
                                    a == TARGET_FW_DUAL_BANK || a == TARGET_FWUP_FW);
}

// Bytes the area's erase does not reach could never be programmed (the verify would fail on every run,
// with the area erased): the image is refused before the gauge is touched, for either bank it may report.
bool CFlashUpdateEngine::CheckImage(const std::string& names) {
    // Runs once for bank 0, or twice (banks 0 and 1) when the bank is read. Either refusal leaves
    // the same result line, but the uncovered case also names the address in a box.
    for (int b = 0; b <= (ReadsBank() ? 1 : 0); ++b) {
        if (!Flash.ReadMotFile(names.c_str(), chosenArea, b, nullptr)) {
            Show("[Error]Failed to read .mot file.", false);
            return false;
        }
        if (const std::optional<uint32_t> at = Flash.FirstUncovered(chosenArea, b)) {
            platform::Message(OutsideEraseText(*at));
            Show("[Error]Failed to read .mot file.", false);
            return false;
        }
    }
    return true;
}

// The first update file that went or changed since the checks read it (while the user was asked, say).
std::optional<std::string> CFlashUpdateEngine::ChangedSinceChecked() const {
    // A file that can no longer be read counts as changed. The first such path in checked order is
    // returned.
    for (const auto& [path, text] : checkedFiles_) {
        std::string now;
        if (!platform::ReadWholeFile(path, now) || now != text) return path;
    }
    return std::nullopt;
}

update::UPDATE_PLAN CFlashUpdateEngine::WritePlan(const std::string& names) {
    update::UPDATE_PLAN plan;
    // Runs in the sequencer and captures names by value. Its order matters: files unchanged, port,
    // PEC mode, boot firmware, bank, then the image of that bank. Any failure returns its exit
    // code before erase can run.
    plan.prepare = [this, names] {
        if (const std::optional<std::string> changed = ChangedSinceChecked()) {
            CLinkBoxScope box;
            platform::Message(Format(kFileChangedText, std::string(platform::FileNameOf(*changed))));
            return kExitImage;
        }
        if (!sequencer_.OpenPort()) return int(THREAD_EXIT_PORT);
        Serial.PecControl(pec_ ? 1 : 0);
        if (Flash.SetFlashUpdateMode() != INTO_FU_OK) return int(THREAD_EXIT_INTO_FU);
        bank = 0;
        const TARGET_AREA a = chosenArea;
        // Bank 1 is chosen only when the read succeeds and returns at least one byte equal to 1. A
        // failed or empty read leaves bank 0.
        if (ReadsBank()) {
            uint8_t bytes[SMBUS_BLOCK_MAX];
            long length = 0, status = 0;
            if (Serial.ReadCom(READ_BLOCK, theApp.bootAddress, boot::kCmdBankRead, bytes, &length, &status) &&
                length >= 1 && bytes[0] == 1)
                bank = 1;
        }
        if (!Flash.ReadMotFile(names.c_str(), a, bank, nullptr)) return kExitImage;
        auto refuse = [](const std::string& text) {
            CLinkBoxScope box;
            platform::Message(text);
            return kExitImage;
        };
        // An image with no records is refused rather than erasing the area for nothing.
        if (Flash.recordCount == 0) return refuse("The file(s) hold no data to write.");
        // Checked before the run too; the files may have changed since.
        if (const std::optional<uint32_t> at = Flash.FirstUncovered(a, bank))
            return refuse(OutsideEraseText(*at));
        return int(THREAD_EXIT_SUCCESS);
    };
    // Erases the chosen area for the bank prepare found. 0 is success.
    plan.erase = [this] { return Flash.EraseBeforeWrite(chosenArea, bank) ? 0 : int(THREAD_EXIT_ERASE); };
    plan.write = [this] {
        // The PEC variant is used exactly when ChoosePec left pec_ set, matching the PecControl
        // call in prepare.
        const int ok = pec_ ? Flash.WritefromFile_Write_Bin_withPEC() : Flash.WritefromFile_Write_Bin();
        return ok ? 0 : int(THREAD_EXIT_WRITE);
    };
    plan.verify = [this] {
        // The verify functions report through code, which stays success unless they set a read or
        // verify failure.
        THREAD_EXIT code = THREAD_EXIT_SUCCESS;
        if (pec_)
            Flash.WritefromFile_Verify_Bin_withPEC(&code);
        else
            Flash.WritefromFile_Verify_Bin(&code);
        return int(code);
    };
    // The wait is used only when the option is non-empty and does not begin with '0'. "250" waits
    // 250 ms, while "0500" gives no wait at all.
    const std::string wait = platform::GetProfileString(theApp.iniPath, "OPTIONS", "AFTER_WAIT", "0", 4);
    if (!wait.empty() && wait[0] != '0') plan.afterEraseWaitMs = platform::ParseInt(wait, 10);
    plan.successPauseMs = 1000;
    // Leaving the boot firmware is added only when autoEscape is set; otherwise the plan has no
    // after step.
    if (theApp.autoEscape)
        plan.after = [] { return Flash.EscapeFlashUpdateMode() ? 0 : int(THREAD_EXIT_ESCAPE_FU); };
    plan.retryMax = retryMax;
    return plan;
}

// Resets what the previous run left. The progress dialog opens only for Write and Read runs. If
// the sequencer will not start, op_ returns to None and the dialog is neither opened nor
// announced.
void CFlashUpdateEngine::StartRun(Op op, update::UPDATE_PLAN plan) {
    op_ = op;
    left_ = AreaLeft::Unchanged;
    rewritable_ = true;
    progress = UPDATE_PROGRESS{};
    progress.open = op == Op::Write || op == Op::Read;
    if (!sequencer_.Start(std::move(plan))) {
        progress.open = false;
        op_ = Op::None;
        return;
    }
    if (progress.open && sink_ != nullptr) sink_->ProgressOpened();
    Changed();
}

// Progress is recomputed only while the run is still going after the tick, so the end state set by
// OnFinished is not overwritten.
void CFlashUpdateEngine::OnTimer() {
    if (!Busy()) return;
    sequencer_.Tick();
    if (Busy()) ProgressTick();
    Changed();
}

// Loops on the sequencer until no run is left.
void CFlashUpdateEngine::RunToEnd() {
    while (Busy()) {
        sequencer_.RunToEnd();
    }
}

void CFlashUpdateEngine::CloseProgress() { progress.open = false; }

void CFlashUpdateEngine::ProgressTick() {
    // kNames is indexed from TARGET_FIXED through TARGET_EXTRA2 in enum order, and other values
    // show the placeholder text. The percent uses 64-bit math: 300 of 1200 bytes gives 25.
    if (op_ == Op::Read) {
        static const char* const kNames[] = {"Fixed data...", "Flexible data...", "Calibration data...",
                                             "Q7V data...",   "Extra data...",    "Extra 2 data..."};
        const int area = readArea_;
        progress.text =
            std::string(rwCtrl_ == RW_CTRL::Read ? "Now Read " : "Now Write ") +
            (area >= TARGET_FIXED && area <= TARGET_EXTRA2 ? kNames[area - TARGET_FIXED] : "!?!?!?!?!?!?");
        const int total = readProgress_.bytesTotal;
        progress.pos = total > 0 ? std::min(100, int(int64_t(readProgress_.bytesDone) * 100 / total)) : 0;
        return;
    }
    if (op_ != Op::Write) return;
    const std::string prefix = RetryPrefix(sequencer_.Retry());
    // At least 1, so an image with no records cannot divide by zero.
    const int records = std::max(1, Flash.recordCount);
    switch (sequencer_.CurrentPhase()) {
        case update::Phase::Erase:
            progress.text = prefix + "Now Erase Process ...";
            progress.pos =
                std::min(100, sequencer_.ElapsedEraseMs() * 100 / AreaRow(chosenArea).expectedEraseMs);
            break;
        case update::Phase::AfterWait:
            progress.pos = 0;
            break;
        case update::Phase::Write:
            progress.text = prefix + "Now Write Process...";
            progress.pos = std::min(100, int(Flash.progress.recordsDone) * 100 / records);
            break;
        case update::Phase::Verify:
            progress.text = prefix + "Now Verify Process ...";
            progress.pos = std::min(100, int(Flash.progress.recordsDone) * 100 / records);
            break;
        // Both end phases show Completed at 100 and copy it to the result line.
        case update::Phase::Pause:
        case update::Phase::After:
            progress.text = "Completed.";
            progress.pos = 100;
            result = progress.text;
            break;
        default:
            break;
    }
}

// Every failed write cycle is noted for what it left of the area. The log is written only for
// writes with retries enabled and the switch at 1.
void CFlashUpdateEngine::OnStepFailed(update::Phase phase, int code, int) {
    if (op_ == Op::Write) NoteLeft(phase, code);
    if (op_ != Op::Write || retryMax == 0 || errorLogSwitch != 1) return;
    update::UPDATE_ERROR_TYPE cause = update::UPDATE_ERROR_UNKNOWN;
    if (phase == update::Phase::Erase) cause = update::UPDATE_ERROR_ERASE;
    if (phase == update::Phase::Write) cause = update::UPDATE_ERROR_WRITE;
    // A verify failure with any other code stays Unknown.
    if (phase == update::Phase::Verify && code == THREAD_EXIT_READ) cause = update::UPDATE_ERROR_READ;
    if (phase == update::Phase::Verify && code == THREAD_EXIT_VERIFY) cause = update::UPDATE_ERROR_VERIFY;
    OutputErrorLog(cause);
}

void CFlashUpdateEngine::OutputErrorLog(update::UPDATE_ERROR_TYPE cause) {
    std::tm t{};
    platform::LocalCalendarTime(t);
    char name[64];
    // The name carries the local time to the second, as ErrorLog_YYYYMMDD_HHMMSS.txt.
    std::snprintf(name, sizeof name, "ErrorLog_%04d%02d%02d_%02d%02d%02d.txt", t.tm_year + 1900, t.tm_mon + 1,
                  t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
    static const char* const kFactors[] = {
        "Unknown Error", "Failed to Erase Operation.", "Failed to Write Operation.",
        "Failed to Read Operation for Verify.", "Failed to Verify Operation."};
    // The cause's value indexes kFactors. Any value outside 1 to 4 is written as Unknown Error.
    const char* factor = cause >= 1 && cause <= 4 ? kFactors[cause] : kFactors[0];
    char text[256];
    std::snprintf(text, sizeof text,
                  "Date : %04d/%02d/%02d\nTime : %02d:%02d:%02d\nRetry Count : %d/%d\nFactor : %s\n",
                  t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec,
                  sequencer_.Retry(), retryMax, factor);
    // This engine's failures of one second go on in one file; a file of that second that another update
    // (or another tool) began is never written into: this one gets a numbered name.
    const std::string stamped = platform::PathIn(name);
    // A new file begins when the stamp differs from the one lastErrorLog was made for, or no log
    // was written yet. Another failure in the same second appends to the same file.
    const bool begins = stamped != errorLogStamped_ || lastErrorLog.empty();
    if (begins) lastErrorLog = stamped;
    // An entry the file does not take whole is cut off again.
    platform::AppendingFile file = platform::OpenAppending(lastErrorLog, begins);
    // If the file could not be opened, the remembered stamp is cleared, so the next failure begins
    // a file again.
    if (begins) errorLogStamped_ = file.IsOpen() ? stamped : std::string();
    bool written = file.Append(text);
    // A failed close counts as a failed write and raises the same message.
    if (!file.Close()) written = false;
    if (!written) {
        CLinkBoxScope box;
        platform::Message(platform::FileFailureText("Failed to open Error Log File !", lastErrorLog));
    }
}

// The steps of the calibration form with Own-data backup: Ready, Finish, Cal and Ref, Get AD.
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "app/TVK_RAZA2App.h"
#include "calibration/Sample2Engine.h"
#include "definitions/ParamLayout.h"
#include "definitions/ValueText.h"
#include "definitions/XmlFile.h"
#include "link/GaugeProtocol.h"
#include "link/PortSession.h"
#include "platform/Clock.h"
#include "platform/Text.h"
#include "platform/Ui.h"

// Begin checks and latches a step before Work runs. It refuses when busy, when the stop-logging
// guard fails while the Own data are erased, when CalRef has no targets, when Restore has no kept
// backup, when the write-back check answers Stop, and when CalRef is asked on another unit. On
// success it saves the Ready and Finish flags, turns off all four step buttons and sets busy_.
bool CSample2Engine::Begin(Op op, int slot) {
    if (busy_) return false;
    // The refusal form of the stop-logging guard while the Own data are erased.
    if (backup_.OwnErased() && !RunStopLoggingGuard(true)) return false;
    if (op == Op::CalRef && TargetsOf(slot).empty()) return false;
    if (op == Op::Restore && !backup_.BackupKept()) return false;
    // Another copy the user took in the kept backup's place is written back as it is, in place of Finish.
    const COwnBackup::WriteStep write =
        op == Op::Finish || op == Op::Restore ? backup_.BeforeWriteBack() : COwnBackup::WriteStep::Go;
    if (write == COwnBackup::WriteStep::Stop) return false;
    // A target is calibrated only on the unit whose Own data wait for Finish.
    if (const std::string refused = backup_.OtherPortText(); op == Op::CalRef && !refused.empty()) {
        platform::Message(refused);
        return false;
    }
    // running_ is the step Work and End really carry out; Running maps op to it. For example,
    // Finish with a write-back answer of Restore runs Restore_Process and ends with the restore
    // texts.
    running_ = write == COwnBackup::WriteStep::Restore ? Op::Restore : op;
    // A Ready without a kept backup first offers a kept file. Declined refuses without a message,
    // Refused shows the Ready exit text, and Restore turns this Ready into a write-back.
    if (op == Op::Ready && !backup_.BackupKept()) {
        const COwnBackup::KeptFile kept = OfferKeptFile();
        if (kept == COwnBackup::KeptFile::Declined) return false;
        if (kept == COwnBackup::KeptFile::Refused) {
            platform::Message(ReadyExitText(SAMPLE_EXIT_KEPT_FILE));
            return false;
        }
        // Writing the backup back was chosen in place of this Ready.
        if (kept == COwnBackup::KeptFile::Restore) running_ = Op::Restore;
    } else if (op == Op::Ready && !BeginReadyWithKeptBackup()) {
        return false;
    }
    // The backup choice survives CalRef and GetAd; every other step clears it before it starts.
    if (op != Op::CalRef && op != Op::GetAd) backup_.ClearChoice();
    if (op == Op::Finish || running_ == Op::Restore) CalibRefCtrl(false);
    // End puts these two flags back after CalRef or GetAd, so those steps leave Ready and Finish
    // as they found them.
    savedReady_ = state_.ready;
    savedFinish_ = state_.finish;
    state_.ready = state_.finish = state_.checkMode = state_.getAd = false;
    busy_ = true;
    return true;
}

// The kept backup is in its file before the question that may drop it; No sets it aside.
bool CSample2Engine::BeginReadyWithKeptBackup() {
    // When the backup cannot be kept in its file, KeepFileOrTell shows the text and Ready is
    // refused before any question is asked.
    if (!backup_.KeepFileOrTell(ReadyExitText(SAMPLE_EXIT_BACKUP_FILE))) return false;
    // Asked on the backup's own unit, or with every copy that may be the unit's; another one is refused.
    const COwnBackup::KeptUse use = backup_.AskKeptBackup();
    // A Restore answer still returns true, so Begin goes on and runs a write-back in place of
    // Ready; only Refused stops it.
    if (use == COwnBackup::KeptUse::Restore) running_ = Op::Restore;
    return use != COwnBackup::KeptUse::Refused;
}

// Closing needs no question while a step is busy; otherwise it depends on KeepFileOrTell with the
// close text.
bool CSample2Engine::MayClose() { return busy_ || backup_.KeepFileOrTell(kCloseLosesBackupText); }

// What the step could not do with the backup file, in a box of its own.
void CSample2Engine::TellFileNote() {
    if (const std::string note = backup_.TakeFileNote(); !note.empty()) platform::Message(note);
}

int CSample2Engine::Work(Op op, int slot) {
    // Work follows the step Begin settled on, not the button that was pressed.
    op = Running(op);
    switch (op) {
        case Op::Ready:
            return ReadyWork();
        case Op::Finish:
            return backup_.Finish_Process();
        case Op::Restore:
            return backup_.Restore_Process();
        case Op::CalRef:
            for (int target : TargetsOf(slot))
                ExecCalibAndWriteRef(target);  // every step, even after a failure
            // CalRef reports 0 whatever each target's calibration returned.
            return 0;
        case Op::GetAd:
            return GetAdWork();
    }
    return 0;
}

int CSample2Engine::ReadyWork() {
    // Each precheck shows its own message and returns kPrecheckFailed, which End takes as a sign
    // to add no second message. Ready_Process starts only after all three pass.
    if (!CheckEscapeSMBusBoot()) {
        platform::Message("Failed to check operation mode (Normal or SMBus boot) !");
        return kPrecheckFailed;
    }
    if (!GetSeriNum()) {
        platform::Message("Failed to read Series number !\nPlease confirm the condition of IC/board/etc.");
        return kPrecheckFailed;
    }
    if (!GetCalibMode()) {
        platform::Message("Failed to get calibration mode !");
        return kPrecheckFailed;
    }
    return backup_.Ready_Process();
}

void CSample2Engine::End(Op op, int code) {
    busy_ = false;
    state_.checkMode = state_.getAd = true;
    // Read before anything else, so the failure branch sees whether a backup still waits to be
    // written back.
    const bool pending = backup_.BackupKept();
    // CalRef and GetAd only restore the flags saved by Begin; mode, status and messages stay as
    // they were.
    if (op == Op::CalRef || op == Op::GetAd) {
        state_.ready = savedReady_;
        state_.finish = savedFinish_;
        return;
    }
    op = Running(op);
    UpdateFinished();
    std::string text = op == Op::Ready ? ReadyExitText(code) : FinishExitText(code);
    // calibrating_ holds whether the latest Ready succeeded. A later successful Finish reads it to
    // choose between the complete and the not-calibrated texts.
    if (op == Op::Ready) calibrating_ = code == SAMPLE_EXIT_OK;
    if (code == SAMPLE_EXIT_OK && op == Op::Ready) {
        DispRefVal();
        state_.finish = true;
        CalibRefCtrl(true);
        SetStatus("Calibration ready");
        state_.mode = "Calibration";
        state_.modeRed = true;
        TellFileNote();
        return;
    }
    if (code == SAMPLE_EXIT_OK) {
        state_.ready = true;
        CalibRefCtrl(false);
        // Complete only when this form's Ready put the gauge into calibration: else the Own data are
        // back without any calibration of this run.
        const bool calibrated = op == Op::Finish && calibrating_;
        calibrating_ = false;
        SetStatus(op == Op::Restore ? kOwnRestoredText
                  : calibrated      ? "Calibration Complete"
                                    : kNotCalibratedText);
        state_.mode = "Not calibration";
        state_.modeRed = false;
        if (op == Op::Finish && !calibrated) platform::Message(kNotCalibratedText);
        TellFileNote();
        return;
    }
    // A failed Ready leaves Ready possible; a failed Finish or restore only Finish and the calibration
    // controls while a kept backup waits to be written back (Ready would erase again).
    state_.ready = op == Op::Ready || !pending;
    state_.finish = pending;
    CalibRefCtrl(op != Op::Ready && pending);
    if (op == Op::Ready) {
        state_.mode = "Not calibration";
        state_.modeRed = false;
    }
    // A failed precheck already showed its message, so the status and message box are left alone.
    if (code == kPrecheckFailed) return;
    SetStatus(text);
    // The single box combines the exit text, the backup's report and the file note, each on its
    // own line when present.
    if (!backup_.Report().empty()) text += "\n" + backup_.Report();
    if (const std::string note = backup_.TakeFileNote(); !note.empty()) text += "\n" + note;
    platform::Message(text);
}

int CSample2Engine::Run(Op op, int slot) {
    // Run returns -1 when Begin refuses; otherwise it returns Work's code after End has run.
    if (!Begin(op, slot)) return -1;
    const int code = Work(op, slot);
    End(op, code);
    return code;
}

// The references the backup holds, shown in their boxes (unwritten ones stay empty).
void CSample2Engine::DispRefVal() {
    // Walks the Own area's parameters in layout order and matches their lower-cased names against
    // the expected names. Cells must appear as cell 1, 2 and so on, because only the next number
    // is compared. Each matched name fills its box from the backup bytes. The walk returns as soon
    // as every kind has been found.
    const int cells = model_->cells;
    const std::string word = model_->referenceWord;
    int nextLow = 1, nextHigh = 1;
    bool totalLow = false, totalHigh = false, current = false, temperature = false;
    const int totalLowSlot = calibAll_ ? SLOT_LOW + 3 : SLOT_TOTAL_L;
    const int totalHighSlot = calibAll_ ? SLOT_HIGH + 3 : SLOT_TOTAL_H;
    const std::vector<uint8_t>& backup = backup_.Backup();
    auto show = [&](int slot, int offset, int size, bool temp) {
        // Only values of 1 to 4 bytes that lie inside the backup are shown; anything else leaves
        // the box untouched.
        if (size < 1 || size > 4 || offset + size > int(backup.size())) return;
        uint32_t v = 0;
        bool blank = true;
        for (int i = 0; i < size; ++i) {
            // Bytes are little-endian: 0x10 then 0x27 gives 0x2710, which is 10000. All bytes at
            // 0xFF mark an unwritten value.
            v |= uint32_t(backup[size_t(offset + i)]) << (8 * i);
            blank = blank && backup[size_t(offset + i)] == 0xFF;
        }
        const std::string b = temp ? ValueTenthsText(v) : std::to_string(int(v));
        state_.slot[size_t(slot)].text = blank ? "" : b;  // never an unwritten 65535 as a reference
    };
    for (const PARAM_PLACE& p : ParamLayout(XmlFile, AREA_OWN)) {
        const int offset = p.offset, size = p.size;
        const std::string name = platform::LowerText(p.name);
        char low[64], high[64];
        std::snprintf(low, sizeof low, "reference value of cell %d (low)", nextLow);
        std::snprintf(high, sizeof high, "reference value of cell %d (high)", nextHigh);
        if (nextLow <= cells && name == low) {
            // With onePoint_ the low boxes stay unfilled, but the match still advances the cell
            // counter.
            if (!onePoint_) show(SLOT_LOW + nextLow - 1, offset, size, false);
            ++nextLow;
        } else if (nextHigh <= cells && name == high) {
            show(SLOT_HIGH + nextHigh - 1, offset, size, false);
            ++nextHigh;
        } else if (!totalLow && name == "reference value of " + word + " (low)") {
            if (!onePoint_) show(totalLowSlot, offset, size, false);
            totalLow = true;
        } else if (!totalHigh && name == "reference value of " + word + " (high)") {
            show(totalHighSlot, offset, size, false);
            totalHigh = true;
        } else if (!current && name == "reference value of current") {
            show(SLOT_DISCHARGE, offset, size, false);
            current = true;
        } else if (!temperature && name == "reference value of temperature") {
            show(SLOT_TEMPERATURE, offset, size, true);
            temperature = true;
        }
        // Returns only once every cell at both points, both totals, current and temperature have
        // matched.
        if (nextLow > cells && nextHigh > cells && totalLow && totalHigh && current && temperature) return;
    }
    // Reached when the layout runs out before every expected name matched, including a layout with
    // fewer cells than model_->cells.
    platform::Message("Naiming error of parameters of Configuration file !");
}

int CSample2Engine::GetAdWork() {
    if (!CheckEscapeSMBusBoot()) {
        platform::Message("Failed to check operation mode (Normal or SMBus boot) !");
        return kPrecheckFailed;
    }
    const std::optional<uint16_t> mode = GetMode();
    if (!mode) {
        platform::Message("Failed to get operation mode !");
        return kPrecheckFailed;
    }
    // In calibration mode the AD conversion word is sent first, in a session closed before the 300
    // ms pause and before the reading session opens.
    if (*mode == gauge::kCalibrationMode) {
        bool sent = false;
        {
            CPortSession session;
            sent = session &&
                   session.WriteWord(theApp.smbusAddress, gauge::kSubcommandCmd, gauge::kAdConversionWord);
        }
        if (!sent) {
            platform::Message("Failed to write ExtraFunction(AD converion in Initial Calibration mode) !");
            return kPrecheckFailed;
        }
        platform::Sleep(300);
    }
    CPortSession session;
    if (!session) {
        platform::Message("Failed to open com port !");
        return kPrecheckFailed;
    }
    SetStatus("Get AD Value...");
    static const std::pair<int, const char*> kEntries[] = {
        {0x60, "[Cell 1]"}, {0x61, "[Cell 2]"}, {0x62, "[Cell 3]"}, {0x63, "[Cell 4]"}, {0x64, "[Cell 5]"},
        {0x65, "[Cell 6]"}, {0x66, "[Cell 7]"}, {0x67, "[Cell 8]"}, {0x68, "[Cell 9]"}, {0x69, "[Cell 10]"},
        {0x71, "[AN0]"},    {0x73, "[PACK]"},   {0x74, "[MCU BG]"}, {0x75, "[CREG2]"},  {0x76, "[Current]"},
    };
    char line[160];
    for (int e = 0; e < int(std::size(kEntries)); ++e) {
        // adSkipped holds positions in kEntries, not commands: for example, 10 skips the AN0 line.
        if (std::find(model_->adSkipped.begin(), model_->adSkipped.end(), e) != model_->adSkipped.end())
            continue;
        const auto& [command, label] = kEntries[e];
        // The raw current is read as a block, and its first four bytes form a little-endian 32-bit
        // value. A shorter block or a failed read gives Read Error. Every other entry is one
        // 16-bit word.
        if (command == gauge::kRawCurrentCmd) {
            const auto block = session.ReadBlock(theApp.smbusAddress, command);
            if (block && block->size() >= 4)
                std::snprintf(line, sizeof line, "%s 0x%08X", label,
                              unsigned((*block)[0] | (*block)[1] << 8 | (*block)[2] << 16 |
                                       unsigned((*block)[3]) << 24));
            else
                std::snprintf(line, sizeof line, "%s Read Error !", label);
        } else if (const auto w = session.ReadWord(theApp.smbusAddress, command)) {
            std::snprintf(line, sizeof line, "%s 0x%04X", label, unsigned(*w));
        } else {
            std::snprintf(line, sizeof line, "%s Read Error !", label);
        }
        // One line per entry, even on a read error. adLines is not cleared here, so each run
        // appends to what is already there.
        state_.adLines.push_back(line);
    }
    state_.adLines.push_back("Finish\n");
    SetStatus("Completed of getting AD Value");
    // Returns 0 even when single reads failed; only the prechecks give kPrecheckFailed.
    return 0;
}

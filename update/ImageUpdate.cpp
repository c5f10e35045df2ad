/*
 * Drives a one-button image update through the update sequencer. A derived class fills code and
 * data, SetBinaryData cuts them into records, and StartRun builds a plan whose steps run on the
 * sequencer's worker: prepare, the subclass's Erase, write and verify over Plan(), escape, then a
 * read-back of version and checksums. OnTimer ticks the sequencer and turns its phase into status
 * and bar; OnFinished reports the end. Write and verify both point into records, so records must
 * stay unchanged while Busy().
 */
#include "update/ImageUpdate.h"

#include <algorithm>
#include <cstdio>

#include "app/TVK_RAZA2App.h"
#include "link/GaugeProtocol.h"
#include "platform/Ui.h"

namespace {

// Every unlisted code, THREAD_EXIT_PORT included, gets the generic text.
const char* ExitText(int code) {
    switch (code) {
        case THREAD_EXIT_INTO_FU:
            return "Failed to move to SMBus boot F/W.";
        case THREAD_EXIT_ESCAPE_FU:
            return "Failed to escape from SMBus boot F/W.";
        case THREAD_EXIT_ERASE:
            return "Failed to Erase data.";
        case THREAD_EXIT_WRITE:
            return "Failed to Write data.";
        case THREAD_EXIT_READ:
            return "Failed to Read data.";
        case THREAD_EXIT_VERIFY:
            return "Failed to Verify data.";
        default:
            return "Operation failure.(Open com port/...)";
    }
}

}  // namespace

// Both images start as 0xFF, the erased value that ClearImages also restores; the sequencer
// reports back to this object as its sink.
CImageUpdateEngine::CImageUpdateEngine(IImageUpdateSink* sink)
    : code(CODEROM_SIZE, 0xFF), data(DATAFLASH_SIZE, 0xFF), sink_(sink), sequencer_(*this) {}

void CImageUpdateEngine::Changed() {
    if (sink_ != nullptr) sink_->Changed();
}

void CImageUpdateEngine::ClearImages() {
    std::fill(code.begin(), code.end(), 0xFF);
    std::fill(data.begin(), data.end(), 0xFF);
    records.clear();
}

bool CImageUpdateEngine::SetBinaryData(const std::string& tooManyText) {
    // Both calls append to the one array, and count runs across them, so data records follow code
    // records; data addresses are offset by DATAFLASH_START.
    records.assign(srec::WRITE_RECORD_MAX, ST_WRITE_RECORD{});
    int count = 0;
    if (!srec::BuildWriteRecords(code.data(), code.size(), 0, records.data(), srec::WRITE_RECORD_MAX,
                                 count) ||
        !srec::BuildWriteRecords(data.data(), data.size(), DATAFLASH_START, records.data(),
                                 srec::WRITE_RECORD_MAX, count)) {
        records.clear();
        platform::Message(tooManyText);
        return false;
    }
    // Cut down to the records actually built.
    records.resize(size_t(count));
    return true;
}

WRITE_PLAN CImageUpdateEngine::Plan() const {
    WRITE_PLAN plan;
    // Points into records, so the plan is valid only while records is not resized.
    plan.records = records.data();
    plan.count = int(records.size());
    plan.pec = pec_;
    return plan;
}

bool CImageUpdateEngine::StartRun() {
    // PEC is used only when the box is checked and ChoosePec says it is supported, and the box is
    // cleared when PEC is not used. The check's progress text goes to status.
    pec_ = pecChecked && update::ChoosePec([this](const std::string& text) {
               status = text;
               Changed();
           });
    if (!pec_) pecChecked = false;
    update::UPDATE_PLAN plan;
    plan.prepare = [this] {
        if (!sequencer_.OpenPort()) return int(THREAD_EXIT_PORT);
        Serial.PecControl(pec_ ? 1 : 0);
        return Flash.SetFlashUpdateMode() == INTO_FU_OK ? 0 : int(THREAD_EXIT_INTO_FU);
    };
    // eraseBar restarts at 0 on every erase, retries included.
    plan.erase = [this] {
        eraseBar = 0;
        Flash.MarkErase();
        return Erase();
    };
    plan.write = [this] {
        progress.Start(0);
        return Flash.WritePages(Plan(), progress) ? 0 : int(THREAD_EXIT_WRITE);
    };
    plan.verify = [this] {
        THREAD_EXIT exit = THREAD_EXIT_SUCCESS;
        Flash.VerifyPages(Plan(), progress, &exit);
        return int(exit);
    };
    plan.finish = [] { return Flash.EscapeFlashUpdateMode() ? 0 : int(THREAD_EXIT_ESCAPE_FU); };
    plan.successPauseMs = theApp.waitAfterEscape;
    plan.after = [this] { return ReadBack(); };
    // The boxes are cleared even when Start is refused; "Erase..." is set only for a started run.
    version = fwChecksum = fixedChecksum = "";
    bar = 0;
    barRed = false;
    readBackText_.clear();
    const bool started = sequencer_.Start(std::move(plan));
    if (started) status = "Erase...";
    Changed();
    return started;
}

// Reads the three words in order. The first failure marks its box "error" and stops, so later
// boxes stay empty; a value of 0x1A2B shows as "0x1A2B", which fits text[8].
int CImageUpdateEngine::ReadBack() {
    struct {
        uint8_t command;
        std::string* box;
        const char* failure;
    } reads[] = {{gauge::kCmdFirmwareVersion, &version, "Failed to read F/W Version"},
                 {gauge::kCmdFirmwareChecksum, &fwChecksum, "Failed to read F/W Checksum"},
                 {gauge::kCmdFixedChecksum, &fixedChecksum, "Failed to read Fixed data Checksum"}};
    for (auto& r : reads) {
        long value = 0, status = 0;
        if (!Serial.ReadCom(READ_WORD, theApp.smbusAddress, r.command, &value, nullptr, &status)) {
            *r.box = "error";
            readBackText_ = r.failure;
            return THREAD_EXIT_READ;
        }
        char text[8];
        std::snprintf(text, sizeof text, "0x%04X", unsigned(value & 0xFFFF));
        *r.box = text;
    }
    readBackText_ = "Complete !";
    return 0;
}

void CImageUpdateEngine::OnTimer() {
    if (!Busy()) return;
    sequencer_.Tick();
    if (Busy()) {
        // At least 1 avoids dividing by zero with no records: 250 of 1000 records done gives 25.
        const int count = std::max(1, int(records.size()));
        switch (sequencer_.CurrentPhase()) {
            case update::Phase::Erase:
                status = "Erase...";
                bar = eraseBar;
                break;
            case update::Phase::Write:
                status = "Write...";
                bar = std::min(100, int(progress.recordsDone) * 100 / count);
                break;
            case update::Phase::Verify:
                status = "Verify...";
                bar = std::min(100, int(progress.recordsDone) * 100 / count);
                break;
            default:
                break;
        }
    }
    // Called on every tick while a run is going, including the tick whose step ended it.
    Changed();
}

void CImageUpdateEngine::RunToEnd() {
    while (Busy()) sequencer_.RunToEnd();
}

// Done or After means write and verify succeeded; After means the read-back failed, and
// readBackText_ holds its failure, shown on a red bar.
void CImageUpdateEngine::OnFinished(update::Phase phase, int code, int) {
    bar = 100;
    if (phase == update::Phase::Done || phase == update::Phase::After) {
        // Programmed and verified; only the read-back may have failed.
        status = readBackText_;
        barRed = phase != update::Phase::Done;
        return Changed();
    }
    // Prepare and Finish failures get only the exit text; a cycle failure also says what it left
    // in AreaNames().
    status = ExitText(code);
    barRed = true;
    std::string text = status;
    if (phase == update::Phase::Erase || phase == update::Phase::Write || phase == update::Phase::Verify) {
        const AreaLeft left = phase == update::Phase::Erase ? Flash.EraseFailureLeft()
                              : phase == update::Phase::Verify && code == THREAD_EXIT_READ
                                  ? AreaLeft::WrittenUnverified
                                  : AreaLeft::PartlyWritten;
        text += "\n" + AreaLeftText(AreaNames(), left);
    }
    platform::Message(text);
    Changed();
}

// Reading and writing the Fixed area through the boot firmware on the assistant's worker.
#include <algorithm>
#include <cstring>

#include "app/TVK_RAZA2App.h"
#include "assistant/EverymanEngine.h"
#include "link/PortSession.h"
#include "memory/MemConvert.h"
#include "platform/Clock.h"

namespace {
// Each write record carries at most this many bytes. OnTimer also uses it to estimate verify
// progress as records done × 160.
constexpr int kPage = 160;
}  // namespace

// Cuts the image into consecutive records. For example, size 400 from 0x1000 gives records at
// 0x1000, 0x10A0 and 0x1140 with 160, 160 and 80 bytes.
EGUI_WRITE_PLAN EguiMakeWritePlan(const uint8_t* image, int size, int start) {
    EGUI_WRITE_PLAN plan;
    for (int done = 0; done < size;) {
        const int n = std::min(size - done, kPage);
        ST_WRITE_RECORD page{};
        page.address = start + done;
        std::memset(page.data, 0xFF, sizeof page.data);  // a short last page is filled to whole erased words
        std::memcpy(page.data, image + done, size_t(n));
        // The length is rounded up to whole 4-byte words: 21 bytes give 24, and the extra 3 bytes
        // are the 0xFF from the memset.
        page.length = uint8_t((n + 3) / 4 * 4);
        // Only the last record can be shorter than kPage. A plan whose last record holds fewer
        // than 64 bytes (size 340 leaves 20) asks for a 20 ms pause before it.
        if (n < 64 && n < kPage) plan.pauseBeforeLastMs = 20;
        plan.pages.push_back(page);
        done += n;
    }
    return plan;
}

const char* EguiFailCause(int exitCode) { return ThreadExitCause(exitCode); }

int EGUI_ReadProcess(CEverymanEngine* engine) { return engine->RunReadProcess(); }
int EGUI_WriteProcess(CEverymanEngine* engine) { return engine->RunWriteProcess(); }

// Takes the serial lease and starts the worker. The worker adopts the lease, runs the body and
// releases the lease when the body returns.
bool CEverymanEngine::StartWorker(int timer, int (CEverymanEngine::*body)()) {
    if (Running()) {
        platform::Message(kEguiBusy);
        return false;
    }
    lease_ = Serial.TryLeaseOrTell();
    if (!lease_) return false;
    // Cleared before the start, so the wait below sees only this worker's adoption.
    adopted_ = false;
    phase_ = int(EguiPhase::Idle);
    // Resets the read progress, so the bar of a new run starts at 0.
    readProgress_.Start(0);
    const bool started = worker_.Start([this, body] {
        lease_.Adopt();
        adopted_ = true;
        platform::WakeWaiters();
        const int code = (this->*body)();
        lease_.Release();
        return code;
    });
    // The worker never ran, so it never adopted the lease, and this thread must release it.
    if (!started) {
        lease_.Release();
        return false;
    }
    // Until the worker adopts the lease this thread holds it; a logger tick meanwhile must not join in.
    platform::WaitFor([this] { return adopted_ || worker_.Ended(); });
    // Running() depends on timer_, so it is set only once a worker really runs.
    timer_ = timer;
    barColor = EGUI_BAR_BLUE;
    Notify(false);
    return true;
}

// Each pass waits up to 100 ms and then drives OnTimer. OnTimer clears timer_ once the worker has
// ended, which ends the loop.
void CEverymanEngine::WaitForWorker() {
    while (Running()) {
        worker_.WaitFor(100);
        OnTimer(timer_);
    }
}

void CEverymanEngine::OnTimer(int id) {
    if (id < 0 || id != timer_) return;
    // While the worker runs, only the status text and the bar are updated. A write that the
    // progress reports as verifying is shown as Verifying.
    if (worker_.ExitCode() == platform::Worker::kRunning) {
        static const char* const texts[] = {"Operation wait...", "Reading data", "Erasing data",
                                            "Writing data", "Verifying data"};
        int phase = phase_;
        if (phase == int(EguiPhase::Writing) && writeProgress_.phase == WRITE_PROGRESS::Verifying)
            phase = int(EguiPhase::Verifying);
        statusText = texts[std::clamp(phase, 0, 4)];
        const int total = fixedSize > 0 ? fixedSize : 1;
        const int done = phase == int(EguiPhase::Writing)     ? writeProgress_.bytesWritten.load()
                         : phase == int(EguiPhase::Verifying) ? writeProgress_.recordsDone.load() * kPage
                                                              : readProgress_.bytesDone.load();
        // For example, 512 of 1024 bytes gives 50. The count of verified records × 160 can pass
        // the size (7 × 160 = 1120 > 1024), hence the cap at 100. int64 keeps done × 100 from
        // overflowing.
        progressPos = std::min(100, int(int64_t(done) * 100 / total));
        Notify(false);
        return;
    }
    // timer_ is cleared before the finish handlers run, so Running() is already false inside them.
    worker_.Join();
    timer_ = -1;
    lastExitCode = worker_.ExitCode();
    if (id == EGUI_TIMER_READ)
        FinishRead(lastExitCode);
    else
        FinishWrite(lastExitCode);
}

// ---------------------------------------------------------------------------------------------------------
// Read

void CEverymanEngine::OnBtnRead() {
    if (Running() || fileBusy_) {
        platform::Message(kEguiBusy);
        return;
    }
    if (!keys.Complete()) {
        platform::Message(kEguiConfigError);
        return;
    }
    if (!RunStopLoggingGuard(false)) return;
    StartWorker(EGUI_TIMER_READ, &CEverymanEngine::RunReadProcess);
}

// The unit is looked at before flash update mode is entered. The area is read into readBuffer_,
// filled with 0xFF first, and never straight into image.
int CEverymanEngine::RunReadProcess() {
    CPortSession session;  // inside the lease the worker adopted
    if (!session) return THREAD_EXIT_PORT;
    if (!Serial.PecControl(0)) return THREAD_EXIT_PORT;
    // The look is kept in readLook_ and becomes unitSource only when the whole read succeeds.
    readLook_ = unit::Look(session, &unitSeen);
    unitSeen = readLook_;
    if (Flash.SetFlashUpdateMode() != INTO_FU_OK) return THREAD_EXIT_INTO_FU;
    phase_ = int(EguiPhase::Reading);
    readBuffer_.assign(size_t(fixedSize), 0xFF);
    if (!Flash.ReadArea({.start = fixedStart, .buffer = readBuffer_.data(), .size = fixedSize},
                        readProgress_))
        return THREAD_EXIT_READ;
    // The gauge leaves flash update mode only when autoEscape is 1; otherwise it stays in it.
    if (theApp.autoEscape == 1 && !Flash.EscapeFlashUpdateMode()) return THREAD_EXIT_ESCAPE_FU;
    return THREAD_EXIT_SUCCESS;
}

void CEverymanEngine::FinishRead(int code) {
    if (code == THREAD_EXIT_SUCCESS) {
        // Only a complete read reaches the image: the pages never show a part-read area as fresh.
        std::copy(readBuffer_.begin(), readBuffer_.end(), image.begin());
        MarkSourced(0, fixedSize);
        unitSource = readLook_;
        loaded = true;
        // The image is set before the pages decode it.
        SetParamToChildDlg();
        CtrlReadOnlyOfChildDlg(false);
        writeEnabled = true;
        statusText = "Complete !";
        progressPos = 100;
        Notify(true);
        return;
    }
    barColor = EGUI_BAR_RED;
    statusText = "Error !";
    Notify(false);
    // The image, the pages and the lock stay as they were before the read.
    platform::CurrentUi().MessageBox(MemFormat("Read Failure !!\nFail Cause %s", EguiFailCause(code)),
                                     platform::kAppCaption, platform::Buttons::Ok, platform::Icon::Warning);
}

// ---------------------------------------------------------------------------------------------------------
// Write

bool CEverymanEngine::CheckFixedBlocks(std::string& why) const {
    // The erase takes whole 1 KB blocks: anything else in them would be lost.
    if (fixedSize > 0 && FillsWholeBlocks(fixedStart, fixedEnd)) return true;
    // The message gives the area's own bounds, so the user can see which block edge is not met.
    why = MemFormat(
        "The Fixed data area (0x%X-0x%X) does not fill whole 1 KB flash blocks, so erasing it would erase "
        "other data.\nNothing was written.",
        unsigned(fixedStart), unsigned(fixedEnd));
    return false;
}

// The checks run in this order: busy, logging guard, pages encoded into image, whole blocks, unit
// identity, plan. Each refusal returns before anything reaches the gauge.
void CEverymanEngine::OnBtnWrite() {
    if (Running() || fileBusy_) {
        platform::Message(kEguiBusy);
        return;
    }
    if (!RunStopLoggingGuard(false)) return;
    std::string why;
    if (!GetParamFromChildDlg(&why)) {
        platform::Message(why);
        return;
    }
    if (!CheckFixedBlocks(why)) {
        platform::Message(why);
        return;
    }
    const UNIT_CHECK check = unit::CheckBeforeWrite(unitSource, "Fixed", false);
    if (check.look) unitSeen = *check.look;
    if (!check.go) {
        // Setting -1 tells a caller that nothing was written, unlike a worker's exit code.
        lastExitCode = -1;  // nothing was written
        return;
    }
    // The plan is made from the just-encoded image. KeepUnsourcedBytes may remake it on the
    // worker.
    plan_ = EguiMakeWritePlan(image.data(), fixedSize, fixedStart);
    writeLeft = AreaLeft::Unchanged;
    failWhy.clear();
    StartWorker(EGUI_TIMER_WRITE, &CEverymanEngine::RunWriteProcess);
}

// Returns at once when every byte is sourced. Otherwise it reads the whole area from the gauge and
// copies only the unsourced bytes into image.
bool CEverymanEngine::KeepUnsourcedBytes() {
    const auto end = sourced.begin() + std::min(fixedSize, int(sourced.size()));
    if (std::find(sourced.begin(), end, false) == end) return true;
    phase_ = int(EguiPhase::Reading);
    readProgress_.Start(fixedSize);
    std::vector<uint8_t> gauge(size_t(fixedSize), 0xFF);
    if (!Flash.ReadArea({.start = fixedStart, .buffer = gauge.data(), .size = fixedSize}, readProgress_)) {
        failWhy =
            "The bytes of the Fixed data area that were neither read nor imported nor edited could not be "
            "read from the gauge to keep them.";
        return false;
    }
    for (int i = 0; i < fixedSize; ++i)
        if (!sourced[size_t(i)]) image[size_t(i)] = gauge[size_t(i)];
    MarkSourced(0, fixedSize);
    // The plan still holds the bytes from before the fill, so it is made again.
    plan_ = EguiMakeWritePlan(image.data(), fixedSize, fixedStart);
    return true;
}

int CEverymanEngine::RunWriteProcess() {
    CPortSession session;
    if (!session) return THREAD_EXIT_PORT;
    if (!Serial.PecControl(0)) return THREAD_EXIT_PORT;
    if (Flash.SetFlashUpdateMode() != INTO_FU_OK) return THREAD_EXIT_INTO_FU;
    // This runs before the erase, because once the area is erased the gauge's own bytes are gone.
    if (!KeepUnsourcedBytes()) return THREAD_EXIT_READ;
    phase_ = int(EguiPhase::Erasing);
    Flash.MarkErase();
    if (!Flash.EraseCodeRange(fixedStart, fixedEnd)) {
        // A failed erase may have cleared part of the area, and writeLeft records this for the
        // failure box.
        writeLeft = Flash.EraseFailureLeft();
        failWhy = Flash.EraseFailureText();
        return THREAD_EXIT_ERASE;
    }
    writeProgress_.Start(fixedSize);
    phase_ = int(EguiPhase::Writing);
    WRITE_PLAN pages;
    pages.records = plan_.pages.data();
    pages.count = int(plan_.pages.size());
    pages.pauseBeforeLastMs = plan_.pauseBeforeLastMs;
    pages.waitBeforeVerifyMs = 100;
    const WRITE_RESULT result = Flash.WriteAndVerify(pages, writeProgress_);
    // writeLeft tells FinishWrite whether the area is untouched or only partly written.
    writeLeft = result.left;
    return result.code;
}

void CEverymanEngine::FinishWrite(int code) {
    if (code == THREAD_EXIT_SUCCESS) {
        statusText = "Complete !";
        progressPos = 100;
        Notify(false);
        return;
    }
    barColor = EGUI_BAR_RED;
    statusText = "Error !";
    Notify(false);
    // The image keeps the user's values and Write stays enabled, so writing again restores the area.
    std::string text = std::string("Write Failure !!\nFail Cause ") + EguiFailCause(code);
    if (!failWhy.empty()) text.append("\n").append(failWhy);
    // The last sentence of the box tells whether the Fixed area was left untouched or names what
    // state it was left in.
    if (writeLeft == AreaLeft::Unchanged)
        text += "\nNothing was written to the Fixed data area.";
    else
        text.append("\n").append(AreaLeftText("The Fixed data", writeLeft));
    platform::CurrentUi().MessageBox(text, platform::kAppCaption, platform::Buttons::Ok,
                                     platform::Icon::Warning);
}

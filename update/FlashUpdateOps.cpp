// The flash update's other operations: the end of a run, read-back to a file, Erase Flexible, Escape,
// Device Check, and the two file tools.
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "app/TVK_RAZA2App.h"
#include "definitions/XmlFile.h"
#include "link/SRecord.h"
#include "platform/AppFolder.h"
#include "platform/Files.h"
#include "platform/Ui.h"
#include "update/FlashUpdate.h"

namespace {

// Fills the single %s of pattern with value; snprintf cuts any result longer than 1399 characters
// and always ends it with a NUL.
std::string Format(const char* pattern, const std::string& value) {
    char text[1400];
    std::snprintf(text, sizeof text, pattern, value.c_str());
    return text;
}

// Any phase other than Erase or Write, Verify included, gets the verify text.
const char* FailureText(update::Phase phase) {
    switch (phase) {
        case update::Phase::Erase:
            return "[Error] Erase Error !!";
        case update::Phase::Write:
            return "[Error] Write Error !!";
        default:
            return "[Error] Verify Error !!";
    }
}

// What a failed cycle left in the area, for the user: an erase the gauge never accepted left it as it was.
AreaLeft LeftBy(update::Phase phase, int code) {
    // An erase failure's state comes from Flash.EraseFailureLeft; only this branch can yield
    // AreaLeft::Unchanged, which NoteLeft ignores.
    if (phase == update::Phase::Erase) return Flash.EraseFailureLeft();
    // A write that failed before finishing any record leaves the area erased; one record or more
    // makes it partly written.
    if (phase == update::Phase::Write)
        return Flash.progress.recordsDone == 0 ? AreaLeft::Erased : AreaLeft::PartlyWritten;
    // THREAD_EXIT_READ in verify means the read-back failed after the data was written; any other
    // verify code counts as partly written.
    return code == THREAD_EXIT_READ ? AreaLeft::WrittenUnverified : AreaLeft::PartlyWritten;
}

}  // namespace

// op_ is cleared before dispatch. Reads and single operations have their own finishers, and only
// Op::Write goes on to the write messages below.
void CFlashUpdateEngine::OnFinished(update::Phase phase, int code, int retry) {
    const Op op = op_;
    op_ = Op::None;
    // A read gets 0 on Done, otherwise the code of the step that ended the run.
    if (op == Op::Read) return FinishRead(phase == update::Phase::Done ? 0 : code);
    if (op != Op::Write) return FinishSingle(op);
    if (phase == update::Phase::Done) {
        progress = UPDATE_PROGRESS{};
        return Show("Completed.", false);
    }
    if (phase == update::Phase::After) {  // written and verified; leaving the boot firmware failed
        progress = UPDATE_PROGRESS{};
        return Show("[error] Fail to escape from SMBus boot F/W.", true);
    }
    // A prepare failure: the port, entering the boot firmware, or any other code, reported as a
    // .mot read failure without a box.
    if (phase == update::Phase::Prepare) {
        progress = UPDATE_PROGRESS{};
        if (code == THREAD_EXIT_PORT) return Show("[Error] COM port can't open.", true);
        if (code == THREAD_EXIT_INTO_FU) return Show("[Error] Fail to change to SMBus boot F/W.", true);
        return Show("[Error]Failed to read .mot file.", false);
    }
    // Erase, write or verify failed after its retries: unlike the cases above, progress keeps the
    // text and shows its button.
    const std::string text = RetryPrefix(retry) + FailureText(phase);
    progress.text = text;
    progress.buttonShown = true;
    Show(text, false);
    // The gauge stays in the boot firmware with this area incomplete (or as it was): say which.
    platform::Message(AreaLeftText(std::string("the ") + AreaRow(chosenArea).caption, left_, rewritable_));
}

// Each failed cycle of a write: what the area holds now. A cycle whose erase never ran leaves what the
// cycle before it left.
void CFlashUpdateEngine::NoteLeft(update::Phase phase, int code) {
    // left_ changes only when this failure changed the area: a write failure (PartlyWritten)
    // followed by an erase that left it Unchanged still reports PartlyWritten.
    const AreaLeft now = LeftBy(phase, code);
    if (now != AreaLeft::Unchanged) left_ = now;
    // This only ever clears rewritable_; an unrepeatable erase failure keeps it false.
    if (phase == update::Phase::Erase && !Flash.EraseRepeatable()) rewritable_ = false;
}

// ---------------------------------------------------------------------------------------------------------
// Read to an S-record file

void CFlashUpdateEngine::OnBnClickedButtonRead() {
    if (Busy() || !RunStopLoggingGuard(false)) return;
    // The file name is taken through doc_, from fileText.
    doc_.SetText(fileText);
    std::string name = doc_.Text();
    if (name.empty()) {
        platform::Message("File name is empty.");
        return Show("[Error] File name is empty", false);
    }
    // ".mot" is added only when it appears nowhere in the name: "dump" becomes "dump.mot", while
    // "a.mot.bak" stays as it is.
    if (name.find(".mot") == std::string::npos) name += ".mot";
    // Relies on the enum order: only targets from TARGET_FIXED to TARGET_ALL_DATA can be read.
    if (checkedArea < TARGET_FIXED || checkedArea > TARGET_ALL_DATA)
        return Show("[Error] Read can Data area only !", true);
    // A name containing '/', or any name when folder is empty, is used as given; otherwise
    // "dump.mot" in folder "out" becomes platform::JoinPath("out", "dump.mot").
    readPath_ =
        name.find('/') != std::string::npos || folder.empty() ? name : platform::JoinPath(folder, name);
    std::error_code ec;
    // If exists fails it reports false through ec, so no question is asked; when the file exists,
    // any answer but Yes cancels the read.
    if (std::filesystem::exists(readPath_, ec) &&
        platform::Ask(Format("File [%s] already exists.\nDo you overwrite it ?",
                             std::string(platform::FileNameOf(readPath_)))) != platform::Answer::Yes)
        return;
    // pec_ is chosen here, before the worker's prepare step reads it.
    ChoosePec();
    // Cleared so that FinishRead reports a file failure only from this run.
    readFileFailed_ = false;
    update::UPDATE_PLAN plan;
    // Prepare does the whole read. The plan has no erase, write, verify or finish steps, so the
    // sequencer skips them.
    plan.prepare = [this] {
        if (!sequencer_.OpenPort()) return int(THREAD_EXIT_PORT);
        Serial.PecControl(pec_ ? 1 : 0);
        if (Flash.SetFlashUpdateMode() != INTO_FU_OK) return int(THREAD_EXIT_INTO_FU);
        return ReadAreas();
    };
    plan.successPauseMs = 1000;
    // Without autoEscape the gauge stays in the boot firmware. An escape failure ends the run in
    // After with THREAD_EXIT_ESCAPE_FU, which FinishRead reports.
    if (theApp.autoEscape)
        plan.after = [] { return Flash.EscapeFlashUpdateMode() ? 0 : int(THREAD_EXIT_ESCAPE_FU); };
    rwCtrl_ = RW_CTRL::Read;
    // All Data starts with Fixed, the first entry of kOrder; ReadAreas moves readArea_ on as it
    // reads each area.
    readArea_ = checkedArea == TARGET_ALL_DATA ? TARGET_FIXED : checkedArea;
    StartRun(Op::Read, std::move(plan));
}

int CFlashUpdateEngine::ReadAreas() {
    // kOrder gives both the order of areas in the file and the TARGET_AREA of each MEM_AREA.
    static const struct {
        TARGET_AREA target;
        MEM_AREA mem;
    } kOrder[] = {{TARGET_FIXED, AREA_FIXED}, {TARGET_FLEXIBLE, AREA_FLEXIBLE}, {TARGET_OWN, AREA_OWN},
                  {TARGET_Q7V, AREA_Q7V},     {TARGET_EXTRA, AREA_EXTRA},       {TARGET_EXTRA2, AREA_EXTRA2}};
    std::vector<int> areas;  // MEM_AREA values, in file order
    for (const auto& o : kOrder) {
        const ST_MEM_AREA_INFO& a = XmlFile.MemArea[o.mem];
        // An absent area, or one whose size is zero or less, is skipped in every mode.
        if (!a.present || a.size <= 0) continue;
        // A single checked area gives at most one entry; if it is absent, nothing is read and the
        // file holds only the S0 and S8 lines.
        if (checkedArea != TARGET_ALL_DATA) {
            if (o.target == checkedArea) areas.push_back(o.mem);
            continue;
        }
        // For All Data, Flexible needs Fixed's genreNum nonzero, Q7V needs curInfo.Q7V == 1, and
        // both Extra areas need userCsvFlag == 1.
        if (o.target == TARGET_FLEXIBLE && XmlFile.MemArea[AREA_FIXED].genreNum == 0) continue;
        if (o.target == TARGET_Q7V && XmlFile.curInfo.Q7V != 1) continue;
        if ((o.target == TARGET_EXTRA || o.target == TARGET_EXTRA2) && XmlFile.userCsvFlag != 1) continue;
        areas.push_back(o.mem);
    }
    // The buffer holds the areas actually read, back to back.
    size_t total = 0;
    // Example: Fixed of 0x800 bytes and Own of 0x400 give a 0xC00-byte buffer, with Own starting
    // at offset 0x800.
    for (int m : areas) total += size_t(XmlFile.MemArea[m].size);
    std::vector<uint8_t> buffer(total);
    size_t offset = 0;
    for (int m : areas) {
        const ST_MEM_AREA_INFO& a = XmlFile.MemArea[m];
        // Reverse lookup of the target that belongs to the memory area being read.
        for (const auto& o : kOrder)
            if (o.mem == m) readArea_ = o.target;
        const READ_PLAN plan{.start = a.start, .buffer = buffer.data() + offset, .size = a.size, .pec = pec_};
        // The first area that fails to read ends the step; no file is written.
        if (!Flash.ReadArea(plan, readProgress_)) return THREAD_EXIT_READ;
        offset += size_t(a.size);
    }
    rwCtrl_ = RW_CTRL::Write;
    // A failed file write comes back as THREAD_EXIT_PORT with readFileFailed_ set, which lets
    // FinishRead tell it apart from a port failure.
    readFileFailed_ = !WriteReadFile(areas, buffer);
    return readFileFailed_ ? int(THREAD_EXIT_PORT) : int(THREAD_EXIT_SUCCESS);
}

// Writes the fixed S0 and S8 lines around the data lines. Each area's slice of buffer, taken in
// the same order ReadAreas filled it, is written at that area's own start address.
bool CFlashUpdateEngine::WriteReadFile(const std::vector<int>& areas, const std::vector<uint8_t>& buffer) {
    std::string text = "S0030000FC\n";
    size_t offset = 0;
    for (int m : areas) {
        const ST_MEM_AREA_INFO& a = XmlFile.MemArea[m];
        srec::AppendDataLines(text, uint32_t(a.start), buffer.data() + offset, size_t(a.size),
                              {2, 16, true, "\n"});
        offset += size_t(a.size);
    }
    text += "S804000000FB\n";
    return platform::WriteWholeFile(readPath_, text) == platform::FileWrite::Written;
}

// Every code not named here, read failures and port failures included, ends in "Read Error"; the
// box naming the file is added only when the file write failed.
void CFlashUpdateEngine::FinishRead(int code) {
    progress = UPDATE_PROGRESS{};
    if (code == THREAD_EXIT_SUCCESS) return Show("Complete.", false);
    if (code == THREAD_EXIT_ESCAPE_FU) return Show("[error] Fail to escape from SMBus boot F/W.", true);
    if (code == THREAD_EXIT_INTO_FU) return Show("[Error] Fail to change to SMBus boot F/W.", true);
    if (code == THREAD_EXIT_PORT && readFileFailed_)
        platform::Message(platform::FileNotWrittenText(platform::FileNameOf(readPath_)));
    Show("[Error] Read Error !!", false);
}

// ---------------------------------------------------------------------------------------------------------
// Single operations: each runs as one step under the lease; the worker leaves its text in singleText_.

void CFlashUpdateEngine::FinishSingle(Op op) {
    // A completed Erase Flexible only says so in the result line; its failures and the other operations'
    // results come in a box as well.
    const bool quiet = op == Op::EraseFlexible && singleText_.rfind("[error]", 0) != 0;
    // An empty singleText_ never opens a box.
    Show(singleText_, !singleText_.empty() && !quiet);
}

void CFlashUpdateEngine::OnBnClickedButtonEraseDf() {
    if (Busy()) return;
    if (platform::Ask("Do you erase the content of Flexible data ?", "Confirmation",
                      platform::Buttons::OkCancel) != platform::Answer::Ok)
        return;
    // The guard runs only after the user has confirmed.
    if (!RunStopLoggingGuard(false)) return;
    update::UPDATE_PLAN plan;
    plan.prepare = [this] {
        // The comma expression sets the text and then returns the code.
        if (!sequencer_.OpenPort()) return singleText_ = "[error] COM port can't open", int(THREAD_EXIT_PORT);
        if (Flash.SetFlashUpdateMode() != INTO_FU_OK)
            return singleText_ = "[error] Fail to change to SMBus boot F/W.", int(THREAD_EXIT_INTO_FU);
        const ST_MEM_AREA_INFO& f = XmlFile.MemArea[AREA_FLEXIBLE];
        // The blocks from the Flexible start's, as many as its size fills (none: nothing erased, an error).
        const long blocks = f.size / FLASH_BLOCK_SIZE;
        const bool ok = f.present && Flash.EraseDataRange(f.start, f.start + (blocks - 1) * FLASH_BLOCK_SIZE);
        singleText_ = ok ? "Erase Flexible data completed." : "[error] Flexible data erase error";
        // Escape is tried whether or not the erase worked. Its failure replaces the text but not
        // the return value, so a completed erase whose escape failed still returns 0 and its
        // "[error]" text opens a box.
        if (theApp.autoEscape && !Flash.EscapeFlashUpdateMode())
            singleText_ = "[error] Fail to escape from SMBus boot F/W.";
        // A failure here ends the run in Prepare; OnFinished sends every operation that is neither
        // Read nor Write to FinishSingle, whatever the phase.
        return ok ? 0 : int(THREAD_EXIT_ERASE);
    };
    singleText_.clear();
    StartRun(Op::EraseFlexible, std::move(plan));
}

void CFlashUpdateEngine::OnBnClickedButtonEspaceUp() {
    if (Busy()) return;
    if (!RunStopLoggingGuard(true)) return Show("It is not the already SMBus boot F/W.", false);
    update::UPDATE_PLAN plan;
    plan.prepare = [this] {
        if (!sequencer_.OpenPort()) return singleText_ = "[error] COM port can't open", int(THREAD_EXIT_PORT);
        OPERATION_MODE mode = OPMODE_NORMAL;
        // Short-circuit evaluation: the mode is read only after the escape call succeeds.
        if (!Flash.EscapeFlashUpdateMode() || !Flash.GetOperationMode(&mode))
            singleText_ = "[error] SMBus communication error !";
        else if (mode != OPMODE_NORMAL)
            singleText_ = "[error] Fail to escape from SMBus boot F/W.";
        else
            singleText_ = "Escaped from SMBus boot F/W.";
        // Any result except a port failure returns 0; the outcome is carried only by singleText_.
        return 0;
    };
    singleText_.clear();
    StartRun(Op::Escape, std::move(plan));
}

void CFlashUpdateEngine::OnBnClickedButtonCheckDevice() {
    if (Busy() || !RunStopLoggingGuard(true)) return;
    update::UPDATE_PLAN plan;
    plan.prepare = [this] {
        if (!sequencer_.OpenPort()) return singleText_ = "[error] COM port can't open", int(THREAD_EXIT_PORT);
        if (Flash.SetFlashUpdateMode() != INTO_FU_OK)
            return singleText_ = "[error] Move to SMBus boot F/W !", int(THREAD_EXIT_INTO_FU);
        uint8_t target[SMBUS_BLOCK_MAX] = {}, info[SMBUS_BLOCK_MAX] = {};
        long targetLength = 0, infoLength = 0;
        // The target is used only when at least 3 bytes came back, and then exactly its first 3
        // bytes are appended.
        const bool haveTarget = Flash.GetTargetDevice(target, &targetLength) && targetLength >= 3;
        if (!Flash.GetDeviceInformation(info, &infoLength) || infoLength < 2) {
            singleText_ = "[Error] Failed to get the device information !";
        } else {
            char model[32];
            // Prints info[1] and then info[0] as two hex digits each: info[0] = 0x12 and info[1] =
            // 0x34 give the prefix followed by "3412".
            std::snprintf(model, sizeof model, "GLX%02X%02X", info[1], info[0]);
            std::string name = model;
            if (haveTarget) name.append(reinterpret_cast<const char*>(target), 3);
            singleText_ = Format("Connected device is %s.", name);
        }
        // Escape is tried in every case, and its result is ignored.
        Flash.EscapeFlashUpdateMode();
        return 0;
    };
    singleText_.clear();
    StartRun(Op::DeviceCheck, std::move(plan));
}

// ---------------------------------------------------------------------------------------------------------
// Checksum calculator and file encryption

void CFlashUpdateEngine::LoadChecksumFiles(const std::string& list) {
    checksumFiles = list;
    checksumResult.clear();  // a failed load never leaves an old checksum on show
    checksum.areaKind = update::KIND_NONE;
    std::vector<std::string> paths;
    // When the list names too many files, the result stays empty and areaKind stays KIND_NONE.
    if (!update::ResolveNames(list, folder, paths)) {
        platform::Message(update::kTooManyFilesMessage);
        return Changed();
    }
    // The geometry is read from the store on every load; a failed read leaves the result empty.
    if (checksum.ReadMotFile(paths, update::GeometryFromStore())) checksumResult = checksum.ResultText();
    Changed();
}

void CFlashUpdateEngine::SetChecksumKind(int kind) {
    checksum.checksumKind = kind;
    // Recomputed only after a successful load has set areaKind; otherwise the new kind just waits
    // for the next load.
    if (checksum.areaKind != update::KIND_NONE) checksumResult = checksum.ResultText();
    Changed();
}

// Runs on the calling thread and does not check Busy. The text that MakeEncryptedFile returns is
// shown without a box.
void CFlashUpdateEngine::OnBnClickedButtonExecEncrypt() {
    if (!RunStopLoggingGuard(false)) return;
    if (encryptFiles.empty()) return Show("File name is empty.", true);
    std::vector<std::string> paths;
    if (!update::ResolveNames(encryptFiles, encryptFolder, paths))
        return Show(update::kTooManyFilesMessage, true);
    if (!encryptor.ReadMotFileForEncrypt(paths)) return Show("Failed to read selected files!", false);
    Show(encryptor.MakeEncryptedFile(encryptFolder), false);
}

/*
 * Writes the S-record pages to the gauge, reads each one back, and runs a whole programming pass.
 * WriteRecord and VerifyRecord retry a single page once, WritePages and VerifyPages walk a
 * WRITE_PLAN and update the shared progress, and WriteAndVerify chains them with an optional SUM
 * record, mapping the point of failure to an AreaLeft state. ProgramImage enters FlashUpdate mode,
 * erases through the erase schemes, writes and verifies, optionally leaves the mode, and builds
 * programReport from the AreaLeft state when anything fails.
 */
#include "link/Flash.h"

// Programming: the one write-and-verify routine of every page writer, and a whole programming run.
#include <cctype>
#include <cstring>
#include <string>

#include "link/FlashInternal.h"
#include "platform/Clock.h"

using namespace flash_detail;

// The plan points at the loaded records without copying them. Pauses, waits and the SUM record
// keep their defaults from WRITE_PLAN.
WRITE_PLAN CFlash::RecordsPlan(bool pec) const {
    WRITE_PLAN plan;
    plan.records = writeRecords;
    plan.count = recordCount;
    plan.pec = pec;
    return plan;
}

bool CFlash::WriteRecord(const ST_WRITE_RECORD& rec, bool pec) {
    // A failed page write is tried once more after 1 ms, and that second result decides.
    if (PageWrite(rec.address, rec.data, rec.length, pec)) return true;
    platform::Sleep(1);
    return PageWrite(rec.address, rec.data, rec.length, pec) != 0;
}

// A failed read, or one that differs (a reply hit on the wire reads differently the second time), is read
// once more after 1 ms.
int CFlash::VerifyRecord(const ST_WRITE_RECORD& rec, bool pec) {
    uint8_t buffer[srec::WRITE_RECORD_BYTES];
    // After two failed reads the code from the second read is returned, so a read failure followed
    // by a mismatch reports THREAD_EXIT_VERIFY.
    int code = THREAD_EXIT_SUCCESS;
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (attempt > 0) platform::Sleep(1);
        if (!PageRead(rec.address, buffer, rec.length, pec))
            code = THREAD_EXIT_READ;
        else if (std::memcmp(buffer, rec.data, rec.length) != 0)
            code = THREAD_EXIT_VERIFY;
        else
            return THREAD_EXIT_SUCCESS;
    }
    return code;
}

int CFlash::WritePages(const WRITE_PLAN& plan, WRITE_PROGRESS& progress) {
    progress.phase = WRITE_PROGRESS::Writing;
    progress.recordsDone = 0;
    for (int i = 0; i < plan.count; ++i) {
        const ST_WRITE_RECORD& rec = plan.records[i];
        // The optional pause is applied only before the last record, and only when the plan sets
        // one.
        if (i == plan.count - 1 && plan.pauseBeforeLastMs > 0) platform::Sleep(plan.pauseBeforeLastMs);
        if (!WriteRecord(rec, plan.pec)) return 0;
        ++progress.recordsDone;
        // bytesWritten is added to here but not reset; WriteAndVerify starts it through
        // progress.Start.
        progress.bytesWritten += rec.length;
    }
    return 1;
}

int CFlash::VerifyPages(const WRITE_PLAN& plan, WRITE_PROGRESS& progress, THREAD_EXIT* code) {
    // With no place to put the code the verify does not run and counts as failed.
    if (code == nullptr) return 0;
    progress.phase = WRITE_PROGRESS::Verifying;
    progress.recordsDone = 0;
    for (int i = 0; i < plan.count; ++i) {
        const int result = VerifyRecord(plan.records[i], plan.pec);
        if (result != THREAD_EXIT_SUCCESS) {
            *code = THREAD_EXIT(result);
            return 0;
        }
        ++progress.recordsDone;
    }
    *code = THREAD_EXIT_SUCCESS;
    return 1;
}

WRITE_RESULT CFlash::WriteAndVerify(const WRITE_PLAN& plan, WRITE_PROGRESS& progress) {
    int total = 0;
    // The total byte count is summed from the records before writing so progress has its end
    // value. The SUM record is not included.
    for (int i = 0; i < plan.count; ++i) total += plan.records[i].length;
    progress.Start(total);
    if (!WritePages(plan, progress))
        return {THREAD_EXIT_WRITE, progress.recordsDone == 0 ? AreaLeft::Erased : AreaLeft::PartlyWritten};
    if (plan.waitBeforeVerifyMs > 0) platform::Sleep(plan.waitBeforeVerifyMs);
    THREAD_EXIT code = THREAD_EXIT_SUCCESS;
    if (!VerifyPages(plan, progress, &code))
        return {code, code == THREAD_EXIT_READ ? AreaLeft::WrittenUnverified : AreaLeft::PartlyWritten};
    if (plan.sum != nullptr) {
        progress.phase = WRITE_PROGRESS::Sum;
        // The SUM record is written only after every page verifies. Any failure here leaves the
        // area's data in place with its sum missing or unchecked.
        if (!WriteRecord(*plan.sum, plan.pec)) return {THREAD_EXIT_WRITE, AreaLeft::WithoutSum};
        const int sum = VerifyRecord(*plan.sum, plan.pec);
        if (sum != THREAD_EXIT_SUCCESS)
            return {THREAD_EXIT(sum),
                    sum == THREAD_EXIT_READ ? AreaLeft::SumUnverified : AreaLeft::WithoutSum};
    }
    return {THREAD_EXIT_SUCCESS, AreaLeft::Written};
}

int CFlash::WritefromFile_Write_Bin() { return WritePages(RecordsPlan(false), progress); }
int CFlash::WritefromFile_Write_Bin_withPEC() { return WritePages(RecordsPlan(true), progress); }
int CFlash::WritefromFile_Verify_Bin(THREAD_EXIT* code) {
    return VerifyPages(RecordsPlan(false), progress, code);
}
int CFlash::WritefromFile_Verify_Bin_withPEC(THREAD_EXIT* code) {
    return VerifyPages(RecordsPlan(true), progress, code);
}

namespace {
const char* TargetName(TARGET_AREA area) {
    switch (area) {
        case TARGET_ALL:
            return "whole flash";
        case TARGET_CODE_ROM:
            return "Code ROM";
        case TARGET_FIXED:
            return "Fixed data";
        case TARGET_FLEXIBLE:
            return "Flexible data";
        case TARGET_OWN:
            return "Calibration data";
        case TARGET_Q7V:
            return "Q7V data";
        case TARGET_EXTRA:
            return "Extra data";
        case TARGET_EXTRA2:
            return "Extra 2 data";
        case TARGET_ALL_DATA:
            return "all data";
        case TARGET_FW_NO_LIMIT:
            return "Firmware (No limit)";
        case TARGET_FW_DUAL_BANK:
            return "Firmware";
        case TARGET_FWUP_FW:
            return "FW update F/W";
    }
    return "target";
}
}  // namespace

THREAD_EXIT CFlash::ProgramImage(TARGET_AREA area, int bank, bool pec, bool escape) {
    programReport.clear();
    // When FlashUpdate mode cannot be entered, nothing is erased and no report is built.
    if (SetFlashUpdateMode() != INTO_FU_OK) return THREAD_EXIT_INTO_FU;
    WRITE_RESULT result;
    if (!EraseBeforeWrite(area, bank))
        result = {THREAD_EXIT_ERASE, EraseFailureLeft()};  // the erase step showed its message
    else
        result = WriteAndVerify(RecordsPlan(pec), progress);
    // Leaving the mode is tried even after a failure, so the gauge is not left in boot when
    // possible.
    const bool escapeFailed = escape && !EscapeFlashUpdateMode();
    if (result.code == THREAD_EXIT_SUCCESS && !escapeFailed) return THREAD_EXIT_SUCCESS;
    // With TARGET_CODE_ROM and AreaLeft::Erased this yields "The Code ROM area is left erased."
    // with the restore line when EraseRepeatable allows it.
    programReport = AreaLeftText(std::string("the ") + TargetName(area), result.left, EraseRepeatable());
    if (escapeFailed)
        programReport +=
            std::string(programReport.empty() ? "" : "\n") +
            "Leaving the boot firmware failed as well; the gauge may still be in FlashUpdate mode.";
    // An erase failure alone has already been shown by Step, so the report is shown only for other
    // failures or when leaving the mode failed.
    if (result.code != THREAD_EXIT_ERASE || escapeFailed) Tell(programReport);
    // When writing succeeded but leaving the mode failed, the caller gets THREAD_EXIT_ESCAPE_FU.
    return result.code != THREAD_EXIT_SUCCESS ? result.code : THREAD_EXIT_ESCAPE_FU;
}

// The verify cause is passed in by the caller; any code not listed gives "<Other factor>".
const char* ThreadExitCause(int exitCode, const char* verifyCause) {
    switch (exitCode) {
        case THREAD_EXIT_INTO_FU:
            return "<Move to SMBus boot F/W>";
        case THREAD_EXIT_ESCAPE_FU:
            return "<Escape from SMBus boot F/W>";
        case THREAD_EXIT_ERASE:
            return "<Erase Memory>";
        case THREAD_EXIT_WRITE:
            return "<Write Memory>";
        case THREAD_EXIT_READ:
            return "<Read Memory>";
        case THREAD_EXIT_VERIFY:
            return verifyCause;
        default:
            return "<Other factor>";
    }
}

std::string AreaLeftText(const std::string& area, AreaLeft left, bool rewritable) {
    const char* state = nullptr;
    switch (left) {
        case AreaLeft::Written:
            return "";
        case AreaLeft::Unchanged:
            state = "is unchanged: nothing was erased or written";
            // Nothing was changed, so the advice to write again is dropped even when the caller
            // allows it.
            rewritable = false;  // nothing to restore
            break;
        case AreaLeft::Erased:
            state = "is left erased";
            break;
        case AreaLeft::PartlyWritten:
            state = "is left partly written";
            break;
        case AreaLeft::WrittenUnverified:
            state = "is written, but its read-back failed, so it is not verified";
            break;
        case AreaLeft::WithoutSum:
            state = "is written without its SUM word";
            break;
        case AreaLeft::SumUnverified:
            state = "is written and verified, but the read-back of its SUM word failed";
            break;
    }
    std::string text = area + " area " + state + (rewritable ? ".\nWriting it again restores it." : ".");
    // Capitalises only the first character, so "the Code ROM" becomes "The Code ROM".
    text[0] = char(std::toupper(static_cast<unsigned char>(text[0])));
    return text;
}

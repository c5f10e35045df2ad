// Reading and writing the shown area through the boot firmware, reading it through the normal firmware,
// and the progress dialog that follows the worker.
#include "memory/MemTransfer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "app/TVK_RAZA2App.h"
#include "link/Flash.h"
#include "link/PortSession.h"
#include "platform/Clock.h"
#include "platform/Profile.h"
#include "platform/Ui.h"
#include "sealing/Sealing.h"

namespace {

// Name of the store's areas and ranges in the overlap message.
const char* RangeName(int storeArea) {
    // Indexed by the store's area number; any number outside the table gets "another area".
    static const char* const names[MEM_AREA_NUM] = {"Fixed data", "Flexible data", "Calibration data",
                                                    "RMA data",   "LifeTime data", "Q7V data",
                                                    "Extra data", "Extra 2 data"};
    return storeArea >= 0 && storeArea < MEM_AREA_NUM ? names[storeArea] : "another area";
}

// A named, inclusive address range that CheckWritePlan compares against the blocks an erase would
// take.
struct RANGE {
    const char* name;
    int start;
    int end;
};

}  // namespace

// The box runs inside a CLinkBoxScope, the same scope RunTransfer holds around its modal progress
// wait.
void MemLinkBox(const std::string& text, platform::Icon icon) {
    CLinkBoxScope box;
    platform::CurrentUi().MessageBox(text, platform::kAppCaption, platform::Buttons::Ok, icon);
}

const char* MemFailCause(int exitCode) { return ThreadExitCause(exitCode, "<Verify>"); }

// Joining here keeps the object alive until a running worker, which uses its members, has
// finished.
CMemTransfers::~CMemTransfers() { worker.Join(); }

int CMemTransfers::TargetMask() const {
    // Gives the single bit of the shown area, or 0 when that area is invalid or has no bytes.
    return shownArea >= 0 && shownArea < AreaCount() && Area(shownArea).size > 0 ? 1 << shownArea : 0;
}

std::string CMemTransfers::AreaListText(int mask) const {
    std::string out;
    for (int a = 0; a < AreaCount(); ++a) {
        if ((mask & (1 << a)) == 0) continue;
        // Names are joined with ", " in area order, and an empty mask gives an empty string.
        if (!out.empty()) out += ", ";
        out += Area(a).desc->name;
    }
    return out;
}

// ---------------------------------------------------------------------------------------------------------
// Boot-firmware read

static_assert(MEM_PAGE == srec::WRITE_RECORD_BYTES, "the editor's pages are the link's");

int CMemTransfers::ReadFromMCU(int mask, uint8_t* dest) {
    int result = 1;
    // Areas are scanned only up to bit 30 of the mask. A requested area that is missing or empty
    // is reported and makes the result 0, but the other areas are still read.
    for (int area = 0; area < 31; ++area) {
        if ((mask & (1 << area)) == 0) continue;
        if (area >= AreaCount() || Area(area).size <= 0) {
            MemLinkBox(kTargetAreaError);
            result = 0;
            continue;
        }
        const MEM_DOC_AREA& a = Area(area);
        // The progress counters restart for each area, and readArea is stored from 1 because
        // OnTimer treats values below 1 as no area yet.
        transfer.read.Start(a.size);
        transfer.totalSize = a.size;
        transfer.readArea = area + 1;
        // By the address table: an area may be gathered from several flash ranges.
        const READ_PLAN plan{
            .addresses = a.address.data(), .buffer = readBuffer.data() + a.offset, .size = a.size};
        // Only a complete read reaches the destination: a part-read area keeps what it held.
        if (!Flash.ReadArea(plan, transfer.read)) {
            MemLinkBox(MemFormat(kReadErrorArea, a.desc->name));
            result = 0;
            continue;
        }
        // The read goes through readBuffer at the area's own offset and is copied to dest only
        // after it succeeds.
        std::memcpy(dest + a.offset, readBuffer.data() + a.offset, size_t(a.size));
        // Only a read into the working image marks the area as read and records its unit; reading
        // into a comparison buffer leaves both untouched.
        if (dest == image.data()) MarkReadFromGauge(area);
    }
    return result;
}

void CMemTransfers::LookAtUnit(CPortSession& session) {
    // Passes the previous sighting and keeps the result both for marking the areas read and as the
    // last unit seen.
    transferLook_ = unit::Look(session, &unitSeen);
    unitSeen = transferLook_;
}

void CMemTransfers::MarkReadFromGauge(int area) {
    readFlag[size_t(area)] = 1;
    unitSource[size_t(area)] = transferLook_;
}

// Returns 0 when the unit entered the boot firmware, 2 when PEC control failed and 3 when the
// switch to flash-update mode failed; BracketExit turns 2 and 3 into exit codes.
int CMemTransfers::EnterBootBracket() {
    if (!Serial.PecControl(0)) return 2;
    if (Flash.SetFlashUpdateMode() != INTO_FU_OK) return 3;
    return 0;
}

// The worker's exit code of a failed boot bracket.
static int BracketExit(int step) { return step == 3 ? THREAD_EXIT_INTO_FU : THREAD_EXIT_PORT; }

int CMemTransfers::LeaveBoot(int code) {
    // Escapes only when autoEscape is 1. A failed escape is kept in the report so OnTimer can add
    // its cause, and it replaces the exit code only when nothing else failed.
    if (theApp.autoEscape == 1 && !Flash.EscapeFlashUpdateMode()) {
        report.escapeFailed = true;
        // The first failure stays the cause: an erased area must not pass for a mere escape failure.
        if (code == THREAD_EXIT_SUCCESS) code = THREAD_EXIT_ESCAPE_FU;
    }
    return code;
}

int CMemTransfers::RunReadProcess() {
    report = MEM_TRANSFER_REPORT{};
    CPortSession session;  // inside the lease the worker adopted
    if (!session) return THREAD_EXIT_PORT;
    // The unit is looked at before entering the boot firmware, because in the boot firmware
    // nothing tells it.
    LookAtUnit(session);
    if (const int step = EnterBootBracket()) return BracketExit(step);
    // The escape is attempted even after a failed read.
    return LeaveBoot(ReadFromMCU(transferMask, image.data()) ? THREAD_EXIT_SUCCESS : THREAD_EXIT_READ);
}

// ---------------------------------------------------------------------------------------------------------
// Normal-firmware read

// A word write of start to command, then word reads of command, each giving the next two bytes.
int CMemTransfers::ReadWordsNormal(int area, int command, int start, uint8_t* dest, int length) {
    long status;
    // The start value is written once; each following word read returns the next two bytes.
    long value = start;
    transfer.readArea = area + 1;
    transfer.totalSize = length;
    transfer.read.Start(length);
    if (!Serial.WriteCom(WRITE_WORD, theApp.smbusAddress, command, &value, 0, &status)) return 0;
    for (int done = 0; done < length; done += 2) {
        long word = 0;
        // A failure partway through returns 0 with dest only partly filled; ReadAreaNormal reads
        // into scratch, so the image is not touched.
        if (!Serial.ReadCom(READ_WORD, theApp.smbusAddress, command, &word, nullptr, &status)) return 0;
        // The low byte comes first. With an odd length the last word's high byte is dropped, so a
        // length of 5 takes three reads.
        dest[done] = uint8_t(word);
        if (done + 1 < length) dest[done + 1] = uint8_t(word >> 8);
        transfer.read.bytesDone = std::min(done + 2, length);
    }
    return 1;
}

static int ReadAreaNormal(CMemTransfers& e, int area, int mode) {
    if (area < 0 || area >= e.AreaCount() || e.Area(area).size <= 0) return 0;
    const MEM_DOC_AREA& a = e.Area(area);
    // Mode 1 or 2 selects the area's command and start word; a negative command means the area
    // cannot be read in that mode.
    const int command = a.desc->normalCmd[mode - 1];
    const int start = a.desc->normalStart[mode - 1];
    if (command < 0) return 0;
    // The scratch buffer starts at 0xFF, so every byte the read does not fill comes into the image
    // as erased.
    std::vector<uint8_t> scratch(size_t(a.size), 0xFF);
    int ok;
    if (a.desc->flexible && mode == 2) {
        // Only the latest record: it becomes the one written record of bank 1.
        const int first = e.FlexIndexParam(1);
        const int indexSize =
            first >= 0 ? a.params[size_t(first)].size : (a.params.empty() ? 0 : a.params[0].size);
        const int length = std::min(e.FlexRecordLength(), a.size - indexSize);
        // For example, with an 8-byte index and a 6-byte record, scratch[0] becomes the written
        // mark and bytes 8 to 13 are read. The area then holds one record in bank 1, and
        // everything else is 0xFF.
        scratch[0] = FLEX_INDEX_WRITTEN;
        ok = length > 0 && e.ReadWordsNormal(area, command, start, scratch.data() + indexSize, length);
    } else {
        ok = e.ReadWordsNormal(area, command, start, scratch.data(), a.size);
    }
    if (!ok) return 0;
    // The whole area is replaced, and only on success.
    std::memcpy(e.image.data() + a.offset, scratch.data(), scratch.size());
    e.MarkReadFromGauge(area);
    return 1;
}

// The offset argument is ignored; the area and readMode decide what is read.
int CMemTransfers::ReadFixedData(int /*offset*/) { return ReadAreaNormal(*this, DISP_VIEW_FIXED, readMode); }
int CMemTransfers::ReadFlexibleData(int /*offset*/) {
    return ReadAreaNormal(*this, DISP_VIEW_FLEXIBLE, readMode);
}
int CMemTransfers::ReadOwnData(int /*offset*/) { return ReadAreaNormal(*this, DISP_VIEW_OWN, readMode); }

int CMemTransfers::RunReadProcessNormal() {
    report = MEM_TRANSFER_REPORT{};
    CPortSession session;
    if (!session) return THREAD_EXIT_PORT;
    // The unit is first taken out of flash-update mode and given waitAfterEscape to start the
    // normal firmware before it is looked at and unsealed.
    if (!Flash.EscapeFlashUpdateMode()) return THREAD_EXIT_ESCAPE_FU;
    platform::Sleep(theApp.waitAfterEscape);
    LookAtUnit(session);
    if (!AutoUnseal()) return THREAD_EXIT_PORT;
    int code = THREAD_EXIT_SUCCESS;
    for (int area = 0; area < AreaCount(); ++area)
        if ((transferMask & (1 << area)) != 0 && !ReadAreaNormal(*this, area, readMode))
            code = THREAD_EXIT_READ;
    return code;
}

// ---------------------------------------------------------------------------------------------------------
// Workers and the progress dialog

int CMemTransfers::RunTransfer(int timer, int (CMemTransfers::*body)()) {
    // The lease is taken on the calling thread and handed to the worker, which adopts it, runs the
    // body and releases it. A lease that cannot be taken, or a worker that does not start, gives
    // -1.
    transferLease = Serial.TryLeaseOrTell();
    if (!transferLease) return -1;
    progress = MEM_PROGRESS{};
    progress.timer = timer;
    // Stays -1 until OnTimer sees the worker finish.
    lastExitCode = -1;
    const bool started = worker.Start([this, body] {
        transferLease.Adopt();
        const int code = (this->*body)();
        transferLease.Release();
        return code;
    });
    if (!started) {
        transferLease.Release();
        return -1;
    }
    {
        // Until the worker adopts the lease this thread is its holder: a logger tick inside the modal wait
        // must not join the transfer (and close the port under it).
        CLinkBoxScope box;
        RunProgress();
    }
    return lastExitCode;
}

void CMemTransfers::RunProgress() {
    while (!progress.closed) {
        // Each pass waits at most 100 ms, then lets OnTimer refresh the progress or finish the
        // transfer.
        worker.WaitFor(100);  // the timer's tick, or the worker's end; the worker alone moves the time
        OnTimer(progress.timer);
        if (progress.buttonShown) progress.closed = true;  // the user closes the failure with the button
    }
}

const char* CMemTransfers::ReadProgressFormat() const {
    // The single-area variant supplies its own read progress format.
    return doc.variant->single != nullptr ? doc.variant->single->readProgress : "Read data at %s area !";
}

const char* CMemTransfers::FailCause(int exitCode, bool reading) const {
    if (const MEM_SINGLE_AREA* single = doc.variant->single) {
        // The single-area variant has its own causes for failing to enter or leave the boot
        // firmware. A failed escape after a write uses the variant's text.
        if (exitCode == THREAD_EXIT_INTO_FU) return single->causeIntoBoot;
        if (exitCode == THREAD_EXIT_ESCAPE_FU) return single->causeEscapeBoot;
    }
    if (exitCode == THREAD_EXIT_ESCAPE_FU && !reading) return doc.variant->writeEscapeCause;
    return MemFailCause(exitCode);
}

bool CMemTransfers::NeverReadAccepted() {
    // The four-area editor asks about an area that is all 0xFF; the others about one never read or loaded,
    // which holds nothing the user chose to write.
    bool ask = !readFlag[size_t(shownArea)];
    if (doc.variant->emptyAreaQuestions) {
        // The empty flag is refreshed first, so the question reflects the image as it is now.
        EmptyCheck(shownArea);
        ask = emptyFlag[size_t(shownArea)] != 0;
    }
    return !ask ||
           platform::Ask(MemFormat(kNeverReadQuestion, Area(shownArea).desc->title)) == platform::Answer::Yes;
}

void CMemTransfers::OnTimer(int id) {
    // A negative id or one that is not the transfer's current timer is ignored; the timer is set
    // to -1 once the transfer ends.
    if (id < 0 || id != progress.timer) return;  // a timer that outlived its transfer
    const bool reading = id == MEM_TIMER_READ;
    if (worker.ExitCode() == platform::Worker::kRunning) {
        // readArea and writeArea count from 1, so 0 shows the waiting text.
        const int which = reading ? transfer.readArea.load() : transfer.writeArea.load();
        if (which >= 1 && which <= AreaCount())
            progress.text = MemFormat(reading ? ReadProgressFormat() : "Write data at %s area !",
                                      Area(which - 1).desc->name);
        else
            progress.text = reading ? "Read wait..." : doc.variant->writeWait;
        const int total = transfer.totalSize;
        const int done = reading ? transfer.read.bytesDone.load() : transfer.write.bytesWritten.load();
        // The product is taken in 64 bits and capped at 100. For example, 3000 of 4096 bytes gives
        // 73.
        progress.pos = total > 0 ? std::min(100, int(int64_t(done) * 100 / total)) : 0;
        return;
    }
    worker.Join();
    const int code = worker.ExitCode();
    lastExitCode = code;
    // Setting the timer to -1 makes any later tick a no-op.
    progress.timer = -1;
    if (code == THREAD_EXIT_SUCCESS) {
        progress.text = reading ? "Read Complete !" : "Write Complete !!";
        progress.pos = 100;
        if (reading) {
            // Every area's empty flags are recomputed after a read, which can also repair the
            // Flexible index, before the values are rendered again. The category view renders all
            // areas, the address view only the shown one.
            for (int a = 0; a < AreaCount(); ++a) EmptyCheck(a);
            if (dispMode == DISP_MODE_GENRE)
                for (int a = 0; a < AreaCount(); ++a) SaveToInternalStruct(a);
            else
                SaveToInternalStruct(shownArea);
        }
        platform::Sleep(1000);
        progress.closed = true;
    } else {
        progress.text =
            std::string(reading ? "Read Failure !!\nFail Cause " : "Write Failure !!\nFail Cause ") +
            FailCause(code, reading);
        // An escape failure is added as a second cause unless it is already the main one.
        if (report.escapeFailed && code != THREAD_EXIT_ESCAPE_FU)
            progress.text += std::string("\n") + FailCause(THREAD_EXIT_ESCAPE_FU, reading);
        // A failure leaves the text up with a button instead of closing after a pause.
        progress.buttonShown = true;
    }
    (reading ? transfer.read.bytesDone : transfer.write.bytesWritten) = 0;
}

// ---------------------------------------------------------------------------------------------------------
// Writing

int CMemTransfers::SumArea(int rule) const {
    // Gives the first area with the given sum rule and a nonzero size, or -1 when there is none.
    for (int area = 0; area < AreaCount(); ++area)
        if (Area(area).desc->sum == rule && Area(area).size > 0) return area;
    return -1;
}

int CMemTransfers::SumLength(int area) const {
    const MEM_DOC_AREA& a = Area(area);
    // Counts the bytes from the area's start up to the SUM word, not including it. With start
    // 0x1000, end 0x10FF, size 0x100 and the SUM word at 0x10FC, the length is 0x100 + (0x10FC -
    // 0x10FF) - 1 = 0xFC.
    return a.size + (doc.sumAddress[a.desc->sum] - a.end) - 1;
}

long CMemTransfers::MakeSumOf(int area) const {
    // An invalid area, or one without a sum rule, gives 0.
    if (area < 0 || area >= AreaCount() || Area(area).desc->sum == MEM_SUM_NONE) return 0;
    const MEM_DOC_AREA& a = Area(area);
    const int n = SumLength(area);
    uint32_t sum = 0;
    // Adds the 32-bit words MemValue reads, rounding the length up to whole words; bytes past the
    // area's size count as 0xFF.
    for (int w = 0; w < (n + 3) / 4; ++w) {
        uint8_t word[4] = {0xFF, 0xFF, 0xFF, 0xFF};
        for (int b = 0; b < 4; ++b)
            if (4 * w + b < a.size) word[b] = image[size_t(a.offset + 4 * w + b)];
        sum += MemValue(word, 4);
    }
    // Returns the 32-bit negation, so the words plus the SUM word total zero. For example, a word
    // total of 0x10 gives 0xFFFFFFF0.
    return long(uint32_t(0u - sum));
}

long CMemTransfers::MakeSum() { return MakeSumOf(SumArea(MEM_SUM_FIXED)); }

long CMemTransfers::MakeSumQ7V() { return MakeSumOf(SumArea(MEM_SUM_Q7V)); }

long CMemTransfers::MakeXorAdjustmentValue(int area) const {
    // An invalid area, or one without a sum rule, gives 0xFFFFFFFF.
    if (area < 0 || area >= AreaCount() || Area(area).desc->sum == MEM_SUM_NONE) return long(0xFFFFFFFFu);
    const MEM_DOC_AREA& a = Area(area);
    const int n = SumLength(area);
    // The words through the SUM word, with the SUM word as it will stand in flash.
    std::vector<uint8_t> bytes(image.begin() + a.offset, image.begin() + a.offset + a.size);
    // The copy is cut or padded with 0xFF to end just after the SUM word, and the computed sum is
    // stored in that word before the XOR is taken.
    bytes.resize(size_t(n + 4), 0xFF);
    MemStoreValue(bytes.data() + n, 4, uint32_t(MakeSumOf(area)));
    uint32_t x = 0;
    for (int w = 0; w < (n + 4) / 4; ++w) x ^= MemValue(bytes.data() + 4 * w, 4);
    return long(x);
}

bool CMemTransfers::XorSumLine() const {
    // The XOR word is used only when the variant allows it and the loaded device is the XOR-sum
    // device.
    return doc.variant->xorSumLine && std::strcmp(XmlFile.curInfo.Device, kXorSumDevice) == 0;
}

int CMemTransfers::SumWords(int area, uint8_t out[8]) const {
    MemStoreValue(out, 4, uint32_t(MakeSumOf(area)));
    // Returns how many bytes of out were filled: 4 for the SUM word alone, 8 with the XOR word
    // after it.
    if (!XorSumLine()) return 4;
    MemStoreValue(out + 4, 4, uint32_t(MakeXorAdjustmentValue(area)));
    return 8;
}

int CMemTransfers::CheckBitParameter() {
    reservedBitNames.clear();
    const int area = shownArea;
    for (const ST_MEM_PARAM_INFO& p : Area(area).params) {
        // Empty parameters, bit-less parameters and the Flexible index are not checked.
        if (!p.bitNamesFlag || ParamEmpty(area, p) || IsFlexIndex(area, p)) continue;
        const uint32_t v = MemValue(ParamBytes(area, p), p.size);
        const int bits = std::min(8 * p.size, MEM_BITS);
        bool set = false;
        // Only bits named "-" count, within both the parameter's width and MEM_BITS.
        for (int i = 0; i < bits; ++i)
            set = set || (std::strcmp(p.bitNames[i], "-") == 0 && (v >> i & 1) != 0);
        if (!set ||
            std::find(reservedBitNames.begin(), reservedBitNames.end(), p.name) != reservedBitNames.end())
            continue;
        // Each parameter name is listed once, and the list stops at MEM_RESERVED_BIT_MAX names.
        if (int(reservedBitNames.size()) < MEM_RESERVED_BIT_MAX) reservedBitNames.emplace_back(p.name);
    }
    return reservedBitNames.empty() ? 0 : 1;
}

bool CMemTransfers::ReservedBitsAccepted() {
    // Nothing to ask means the write may go on.
    if (!CheckBitParameter()) return true;
    std::string text = kReservedBitQuestion;
    for (const std::string& name : reservedBitNames) text += "\n - " + name;
    return platform::Ask(text) == platform::Answer::Yes;
}

bool CMemTransfers::CheckSumAddress(int area, std::string& problem) const {
    const MEM_DOC_AREA& a = Area(area);
    // The check applies only when the area has a sum rule and dest is 1, the same condition under
    // which MakeWritePlan adds the SUM page.
    if (a.desc->sum == MEM_SUM_NONE || doc.dest != 1) return true;
    const int s = doc.sumAddress[a.desc->sum];
    // The XOR word follows the SUM word in the same area.
    if (s >= a.start && s + (XorSumLine() ? 7 : 3) <= a.end) return true;
    problem = MemFormat(
        "The SUM address 0x%X of the %s data lies outside the area (0x%X-0x%X).\nNothing was "
        "written.",
        unsigned(s), a.desc->name, unsigned(a.start), unsigned(a.end));
    return false;
}

bool CMemTransfers::CheckWritePlan(int area, std::string& problem) const {
    if (!CheckSumAddress(area, problem)) return false;
    const MEM_DOC_AREA& a = Area(area);
    // Every byte the erase takes must belong to this area.
    const int base = a.dataFlash ? int(DATA_FLASH_START) : 0;
    // The range covers whole erase blocks, so it can be wider than the area itself; data flash
    // blocks count from DATA_FLASH_START.
    const int blockFirst = base + a.startBlock * FLASH_BLOCK_SIZE;
    const int blockLast = base + (a.endBlock + 1) * FLASH_BLOCK_SIZE - 1;
    std::vector<RANGE> others;
    for (int s = 0; s < MEM_AREA_NUM; ++s) {
        const ST_MEM_AREA_INFO& info = XmlFile.MemArea[s];
        // Every other present, nonempty store area is checked; firmware ranges are added only for
        // code flash.
        if (s != a.desc->storeArea && info.present && info.size > 0)
            others.push_back({RangeName(s), info.start, info.end});
    }
    if (!a.dataFlash) {
        others.push_back({"the firmware", XmlFile.FW.start, XmlFile.FW.end});
        // A negative second firmware start means there is no second range, and an update range
        // counts only when its end lies above its start.
        if (XmlFile.FW.start_2 >= 0) others.push_back({"the firmware", XmlFile.FW.start_2, XmlFile.FW.end_2});
        const ST_FW_UPDATE& fu = XmlFile.FW_Update;
        if (fu.end_1 > fu.start_1) others.push_back({"the firmware-update firmware", fu.start_1, fu.end_1});
        if (fu.end_2 > fu.start_2) others.push_back({"the firmware-update firmware", fu.start_2, fu.end_2});
    }
    for (const RANGE& r : others) {
        // Below the area, above it or inside it: any byte in the erased blocks is lost.
        if (r.end < blockFirst || r.start > blockLast) continue;
        problem = MemFormat(
            "The flash blocks of the %s data (0x%05X-0x%05X) also hold %s (0x%05X-0x%05X).\nWriting would "
            "erase it, "
            "so nothing was written.",
            a.desc->name, unsigned(blockFirst), unsigned(blockLast), r.name, unsigned(r.start),
            unsigned(r.end));
        return false;
    }
    return true;
}

bool CMemTransfers::MakeWritePlan(int area, MEM_WRITE_PLAN& plan, std::string& problem) {
    if (!CheckWritePlan(area, problem)) return false;
    const MEM_DOC_AREA& a = Area(area);
    plan = MEM_WRITE_PLAN{};
    plan.area = area;
    // Pages start at the first address-table entry when there is one, otherwise at the area's
    // start.
    plan.first = a.address.empty() ? a.start : a.address[0];
    plan.length = a.size;
    plan.bytes.assign(image.begin() + a.offset, image.begin() + a.offset + a.size);
    if (a.desc->sum != MEM_SUM_NONE && doc.dest == 1) {
        plan.sum = true;
        plan.sumAddress = doc.sumAddress[a.desc->sum];
        // With a sum, only the bytes before the SUM address are paged, and the SUM word goes in
        // its own sumPage. With start 0x1000 and the SUM at 0x10FC, that is 0xFC bytes.
        plan.length = plan.sumAddress - a.start;
        plan.sumValue = uint32_t(MakeSumOf(area));
        plan.sumPage.address = plan.sumAddress;
        // Where the exported S20C line writes the XOR word, a direct write writes it too.
        plan.sumPage.length = uint8_t(SumWords(area, plan.sumPage.data));
    }
    for (int done = 0; done < plan.length;) {
        const int n = std::min(plan.length - done, MEM_PAGE);
        ST_WRITE_RECORD page{};
        page.address = plan.first + done;
        std::memset(page.data, 0xFF, sizeof page.data);  // whole words: the rest of the last one stays erased
        std::memcpy(page.data, plan.bytes.data() + done, size_t(n));
        // A short final page is rounded up to whole 4-byte words, and the padding stays 0xFF. For
        // example, 10 bytes become 12.
        page.length = uint8_t(n % 4 == 0 ? n : (n + 3) / 4 * 4);
        // A page shorter than both 64 bytes and MEM_PAGE, which only the last one can be, asks for
        // a 20 ms pause before it.
        if (n < 64 && n < MEM_PAGE) plan.pauseBeforeLastMs = 20;
        plan.pages.push_back(page);
        done += n;
    }
    return true;
}

int CMemTransfers::EraseArea(const MEM_DOC_AREA& a) {
    if (a.dataFlash) {
        // Data flash is erased block by block and stops at the first block that fails; code flash
        // is erased as one block range.
        for (int b = a.startBlock; b <= a.endBlock; ++b)
            if (!Flash.BlockErase_DF(uint8_t(b))) return 0;
        return 1;
    }
    return Flash.BlockErase(uint8_t(a.startBlock), uint8_t(a.endBlock));
}

int CMemTransfers::RunWriteProcess() {
    // Uses the plan already built in writePlan rather than building one, so the plan must exist
    // before the worker starts.
    const MEM_WRITE_PLAN& plan = writePlan;
    report = MEM_TRANSFER_REPORT{};
    CPortSession session;
    if (!session) return THREAD_EXIT_PORT;
    if (const int step = EnterBootBracket()) return BracketExit(step);
    transfer.write.Start(plan.length);
    transfer.writeArea = plan.area + 1;
    transfer.totalSize = plan.length;
    Flash.MarkErase();
    if (!EraseArea(Area(plan.area))) {
        // On an erase failure, what is left in the area and the erase's own explanation are kept
        // for WriteFailureText before the unit leaves the boot firmware.
        report.left = Flash.EraseFailureLeft();
        report.eraseWhy = Flash.EraseFailureText();
        return LookAfterWrite(session, LeaveBoot(THREAD_EXIT_ERASE));
    }
    WRITE_PLAN pages;
    pages.records = plan.pages.data();
    pages.count = int(plan.pages.size());
    pages.pauseBeforeLastMs = plan.pauseBeforeLastMs;
    pages.waitBeforeVerifyMs = 100;
    pages.sum = plan.sum ? &plan.sumPage : nullptr;
    const WRITE_RESULT result = Flash.WriteAndVerify(pages, transfer.write);
    report.left = result.left;
    // The unit leaves the boot firmware whatever the result, and only then is it looked at again.
    return LookAfterWrite(session, LeaveBoot(result.code));
}

int CMemTransfers::LookAfterWrite(CPortSession& session, int code) {
    // The area may hold what the unit tells of itself (the Fixed area its serial number and manufacture
    // date): read it again, so that writing once more to the same unit is not taken for another one. In the
    // boot firmware nothing tells it; the unit stays as it was looked at before.
    const bool touched = code == THREAD_EXIT_SUCCESS || report.left != AreaLeft::Unchanged;
    // The unit is looked at again only when the area was touched, the write went to the same unit
    // seen before, that earlier look exists, autoEscape is on, and the escape worked. Without all
    // of these the unit is still in the boot firmware or unknown.
    if (!touched || writeCheck_.match != UNIT_MATCH::Same || !writeCheck_.look || theApp.autoEscape != 1 ||
        report.escapeFailed)
        return code;
    platform::Sleep(theApp.waitAfterEscape);  // the normal firmware starts
    const UNIT_LOOK now = unit::Look(session, &*writeCheck_.look);
    // Only a complete identity from the normal firmware replaces the area's source and the last
    // unit seen.
    if (now.firmware == UNIT_LOOK::Firmware::Normal && now.id.Complete()) {
        unitSource[size_t(writePlan.area)] = now;
        unitSeen = now;
    }
    return code;
}

std::string CMemTransfers::WriteFailureText() const {
    const std::string area = std::string(Area(writePlan.area).desc->name) + " data";
    std::string text = progress.text;
    // The failure text is followed by the erase's explanation, if any, and then by what the area
    // holds now.
    if (!report.eraseWhy.empty()) text += "\n" + report.eraseWhy;
    if (report.left == AreaLeft::Unchanged)
        text += "\nNothing was written to the " + area + " area.";
    else if (report.left == AreaLeft::Written)
        text += "\nThe " + area + " area is written and verified.";
    else
        text += "\n" + AreaLeftText("The " + area, report.left);
    return text;
}

bool CMemTransfers::UnitAccepted() {
    const MEM_AREA_DESC& desc = *Area(shownArea).desc;
    // Compares the unit the shown area's bytes came from with the connected one.
    writeCheck_ = unit::CheckBeforeWrite(unitSource[size_t(shownArea)], desc.name, desc.calibration);
    if (writeCheck_.look) unitSeen = *writeCheck_.look;
    // A refusal leaves lastExitCode at -1, so callers see that nothing was written.
    if (!writeCheck_.go) lastExitCode = -1;  // nothing was written
    return writeCheck_.go;
}

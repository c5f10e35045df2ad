/*
 * Reads, erases, exports and loads from a dump the two BMR rings kept in rings_, each a byte
 * buffer with its info word, read limits and record count. A read runs Read, then Prepare (leave
 * the boot firmware, then ReadInfo in normal mode or whole-area limits in boot mode), then
 * ReadProcess_RW word by word or ReadProcess_VLR page by page into the buffers, updating the
 * atomic progress_ and the mutex-guarded status text as it goes. Complete must follow a read: it
 * puts a whole-area read in oldest-first order and counts the records. The erase is split into
 * AskErase, EraseProcess and EraseEnded, with the box text held in eraseText_ until EraseEnded
 * shows it. Export writes one CSV per ring, AnalyzeBrowse fills the rings from an S-record dump,
 * and GraphOf reads Item1 values back out.
 */
#include "history/bmr/BmrEngine.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <optional>

#include "app/TVK_RAZA2App.h"
#include "history/HistoryCommon.h"
#include "link/Board.h"
#include "link/Flash.h"
#include "link/GaugeProtocol.h"
#include "link/PortSession.h"
#include "platform/Calendar.h"
#include "platform/Clock.h"
#include "platform/Csv.h"
#include "platform/Files.h"
#include "platform/Ui.h"

using history::Tell;
using history::Warn;

namespace {

platform::Answer AskYesNo(const std::string& text) {
    CLinkBoxScope box;
    return platform::Ask(text, "Confirmation", platform::Buttons::YesNo, platform::Icon::Question);
}

// The commands of a set: ring information and data of each item.
struct BMR_COMMANDS {
    uint8_t info[2];
    uint8_t data[2];
};
// Indexed by def_.commandSet, which BuildBmrDef sets to 0 or 1. In set 0 both items read through
// the same data command; in set 1 each item has its own, which is why ReadRingWords gives Item2
// its own offset base in that set.
constexpr BMR_COMMANDS kSets[2] = {{.info = {0xE9, 0xEA}, .data = {0xE8, 0xE8}},
                                   {.info = {0xEA, 0xEB}, .data = {0xE8, 0xE9}}};

// One erase command with the guard word written to it to start the erase; EraseProcess uses one of
// these in command set 0 and two in set 1.
struct BMR_ERASE {
    uint8_t command;
    uint16_t guard;
};

// Turns the status that PollErase returns into the erase box: 0 erased, 1 valid data remain, 2 no
// usable answer within the poll limit; any other status gets the generic text.
const char* EraseText(int status) {
    switch (status) {
        case 0:
            return "Erase complete !\nAll data is blank.";
        case 1:
            return "Failed to erase BMR data !\nValid data exists.";
        case 2:
            return "Communication Error !";
        case 3:
            return "Failed to erase BMR data !";
        default:
            return "Unexplained problem occurred !";
    }
}

// The dot count is counter / step + 1, capped at 5: head "Read Item1 data", counter 120 and step
// 50 give 3 dots. Callers pass words % 250 with step 50 (or pages % 50 with step 10), so the dots
// cycle from 1 to 5.
std::string Dots(const char* head, int counter, int step) {
    return std::string(head) + " " + std::string(size_t(std::min(5, counter / step + 1)), '.');
}

}  // namespace

// Complete turns the thread's exit code into the status line with this; BMR_EXIT_NOT_RUN would
// fall to the default text, but Complete returns before it asks.
const char* BmrExitText(int code) {
    switch (code) {
        case BMR_EXIT_COMPLETE:
            return "Complete !";
        case BMR_EXIT_OFFSET_ITEM1:
            return "Failed to write offset val[Item1]";
        case BMR_EXIT_OFFSET_ITEM2:
            return "Failed to write offset val[Item2]";
        case BMR_EXIT_READ_ITEM1:
            return "Failed to read data[Item1]";
        case BMR_EXIT_READ_ITEM2:
            return "Failed to read data[Item2]";
        case BMR_EXIT_BOOT:
            return "Failed to move FlashUpdate mode";
        default:
            return "Unexplained problem occurred";
    }
}

// Clear here sizes both buffers to the definition's rings before any read, so Ring() never hands
// out a buffer of the wrong size.
CBmrEngine::CBmrEngine(BMR_DEF def, IBmrSink* sink) : def_(std::move(def)), sink_(sink) { Clear(); }

// Resets each ring to its defaults (info zeroed, start kBmrNothing, size and count 0) and refills
// its buffer with 0xFF at the ring's size. A negative Size gives an empty buffer. 0xFF is what
// BmrRecordEmpty treats as no record, so unread bytes never count as data.
void CBmrEngine::Clear() {
    for (int i = 0; i < 2; ++i) {
        BMR_RING_DATA& r = rings_[size_t(i)];
        r = BMR_RING_DATA{};
        r.buffer.assign(size_t(std::max(0, def_.ring[i].Size())), 0xFF);
    }
    progress_ = 0;
}

// The worker thread writes the status while the view reads it, so both sides take statusMutex_ and
// the text is returned as a copy.
std::string CBmrEngine::Status() const {
    std::lock_guard lock(statusMutex_);
    return status_;
}

void CBmrEngine::SetStatus(const std::string& text) {
    std::lock_guard lock(statusMutex_);
    status_ = text;
}

// ---- the steps before the thread part ---------------------------------------------------------------------

bool CBmrEngine::ReadInfo(CPortSession& session, ST_BMR_DATA& data) {
    // Per ring, the info word gives w in its high byte and n in its low byte: 0x0305 gives w 3 and
    // n 5. The start address then comes from BmrStartAddress, and the size is n whole blocks. A
    // failure on Item2 leaves Item1's new info in rings_, which Read puts back.
    for (int i = 0; i < 2; ++i) {
        const std::optional<uint16_t> word =
            session.ReadWord(theApp.smbusAddress, kSets[def_.commandSet].info[i]);
        const BMR_INFO info{.w = word ? *word >> 8 : 0, .n = word ? *word & 0xFF : 0};
        // Information that does not fit the ring would read past it: the same box as a failed read.
        if (!word || !BmrInfoValid(info, def_.ring[i].Blocks())) {
            Warn(kBmrInfoFailure);
            return false;
        }
        rings_[size_t(i)].info = info;
        data.start[i] = BmrStartAddress(def_.ring[i], info);
        data.size[i] = info.n * kBmrBlock;
    }
    // With neither ring holding a block there is nothing to read; returning false makes Read
    // restore the previous info and end with BMR_EXIT_NOT_RUN.
    if (rings_[0].info.n == 0 && rings_[1].info.n == 0) {
        Tell("Valid data is nothing.", platform::Icon::Information);
        return false;
    }
    return true;
}

namespace {
// The BMR's boxes of leaving the boot firmware; the read waits its own 777 ms and asks the mode again.
PROLOGUE_OPTIONS LeaveOptions(bool read) {
    // The erase (read false) relies on waitAfterEscape and neither waits 777 ms nor asks the mode
    // again; both uses share the same failure and cancel boxes.
    const PROLOGUE_OPTIONS options{
        .escapeFailure = {"Failed to escape from FlashUpdateMode", platform::Icon::Warning},
        .waitAfterEscape = !read,
        .questionIcon = platform::Icon::Question,
        .waitMs = read ? 777 : 0,
        .recheck = read,
        .modeFailure = {"Failed to obtain the operation mode !", platform::Icon::Warning},
        .declined = {"Processing was cancelled.", platform::Icon::Information},
        .recheckFailure = {"Failed to obtain operation mode !", platform::Icon::Warning}};
    return options;
}
}  // namespace

// Fills data's command set and data commands before branching, so both modes hand ReadProcess_RW
// or ReadProcess_VLR the same commands. Normal mode takes the rings' limits from their info words
// through ReadInfo.
bool CBmrEngine::Prepare(EN_BMR_PROTOCOL protocol, CPortSession& session, ST_BMR_DATA& data) {
    OPERATION_MODE mode = OPMODE_NORMAL;
    PROLOGUE_OPTIONS options = LeaveOptions(true);
    // Only the word commands need the normal firmware; the page reads work in either.
    if (protocol != BMR_PROTOCOL_RW) options.inBoot = InBoot::Stay;
    // LeaveBootFirmware reports the mode the gauge ends in through mode, which picks the branch
    // below; a false return has already told the user.
    if (!Flash.LeaveBootFirmware(options, &mode)) return false;
    data.commandSet = def_.commandSet;
    data.dataCmd[0] = kSets[def_.commandSet].data[0];
    data.dataCmd[1] = kSets[def_.commandSet].data[1];
    if (mode == OPMODE_NORMAL) return ReadInfo(session, data);
    // In the boot firmware no info word is read, so each ring is read whole from its start and its
    // info is zeroed; Complete then finds the order and the written blocks from the bytes.
    for (int i = 0; i < 2; ++i) {  // the boot firmware: both whole areas
        data.start[i] = kBmrWholeArea;
        data.size[i] = def_.ring[i].Blocks() * kBmrBlock;
        rings_[size_t(i)].info = {};
    }
    return true;
}

// Every early return gives BMR_EXIT_NOT_RUN before the rings are touched, so a failed start keeps
// the last read's data on show; the session closes when it goes out of scope on return.
int CBmrEngine::Read(EN_BMR_PROTOCOL protocol) {
    CPortSession session;
    if (session.Busy()) return BMR_EXIT_NOT_RUN;
    if (!session) {
        Warn("Failed to Open Com Port !");
        return BMR_EXIT_NOT_RUN;
    }
    for (int i = 0; i < 2; ++i)
        if (!def_.ring[i].Valid()) {
            Warn("The BMR definition of the memory definition is not usable.");
            return BMR_EXIT_NOT_RUN;
        }
    ST_BMR_DATA data;
    // Prepare and ReadInfo may overwrite some rings' info before they fail; putting back the kept
    // info keeps it matched to the buffers that are still shown.
    const BMR_INFO kept[2] = {rings_[0].info, rings_[1].info};
    if (!Prepare(protocol, session, data)) {
        rings_[0].info = kept[0];
        rings_[1].info = kept[1];
        return BMR_EXIT_NOT_RUN;
    }
    // Clear zeroes the info as well, so the info Prepare just read is saved here and set again
    // after the buffers are reset.
    const BMR_INFO info[2] = {rings_[0].info, rings_[1].info};
    Clear();
    for (int i = 0; i < 2; ++i) {
        rings_[size_t(i)].info = info[i];
        rings_[size_t(i)].start = data.start[i];
        rings_[size_t(i)].size = data.size[i];
    }
    // Prepare sets both starts to kBmrWholeArea in boot mode, so Item1's start alone tells
    // Complete to rearrange the buffers and count their blocks.
    wholeArea_ = data.start[0] == kBmrWholeArea;
    return protocol == BMR_PROTOCOL_RW ? ReadProcess_RW(session, data) : ReadProcess_VLR(data);
}

// ---- the thread part --------------------------------------------------------------------------------------

int CBmrEngine::ReadRingWords(CPortSession& session, const ST_BMR_DATA& data, int item) {
    const BMR_RING_DEF& ring = def_.ring[item];
    // Offsets are relative to Item1's ring start, except Item2 in command set 1, whose own data
    // command counts from Item2's start. wrapAt is the offset just past the ring's end, wrapTo the
    // offset of its start. With base 0x1000 and Item2 at 0x2000 to 0x2FFF in set 0, wrapAt is
    // 0x2000 and wrapTo 0x1000.
    const int base = data.commandSet == 1 && item == BMR_ITEM2 ? def_.ring[1].start : def_.ring[0].start;
    const int wrapAt = ring.end - base + 1, wrapTo = ring.start - base;
    const long cmd = data.dataCmd[item];
    const int offsetFail = item == BMR_ITEM1 ? BMR_EXIT_OFFSET_ITEM1 : BMR_EXIT_OFFSET_ITEM2;
    const int readFail = item == BMR_ITEM1 ? BMR_EXIT_READ_ITEM1 : BMR_EXIT_READ_ITEM2;
    // Tries the offset write up to attempts times, 10 ms apart, and stops at the first one the
    // session accepts.
    auto writeOffset = [&](int offset, int attempts) {
        for (int a = 0; a < attempts; ++a) {
            if (a > 0) platform::Sleep(10);
            if (session.WriteWord(theApp.smbusAddress, cmd, uint16_t(offset))) return true;
        }
        return false;
    };
    SetStatus(item == BMR_ITEM1 ? "Write offset[Item1]..." : "Write offset[Item2]...");
    int offset = data.start[item] - base;
    // The first offset write gets ten attempts; the rewrites after a failed read or at the wrap
    // get one each.
    if (!writeOffset(offset, 10)) return offsetFail;
    progress_ = 0;
    std::vector<uint8_t>& buffer = rings_[size_t(item)].buffer;
    // The size from the info word is capped at the buffer's size, so the bytes read never land
    // past the buffer.
    const int size = std::min(data.size[item], int(buffer.size()));
    // Each word gives two bytes, low byte first; an odd size keeps only the low byte of the last
    // word.
    for (int pos = 0, words = 0; pos < size; pos += 2, ++words) {
        std::optional<uint16_t> word;
        for (int a = 0; a < 10 && !word; ++a) {
            // A retry first writes the offset again: a failed read may have moved the gauge's position.
            if (a > 0) {
                if (item == BMR_ITEM1) platform::Sleep(10);  // Item2 retries at once
                if (!writeOffset(offset, 1)) continue;
            }
            word = session.ReadWord(theApp.smbusAddress, cmd);
        }
        if (!word) return readFail;
        buffer[size_t(pos)] = uint8_t(*word);
        if (pos + 1 < size) buffer[size_t(pos + 1)] = uint8_t(*word >> 8);
        offset += 2;
        // The offset is tracked here alongside the gauge's own, and at the ring's end it is
        // rewritten to the ring's start, so the buffer fills in read order across the wrap.
        if (offset >= wrapAt) {
            offset = wrapTo;
            if (!writeOffset(offset, 1)) return offsetFail;
        }
        // Percent of bytes done, computed in 64 bits: pos 98 of size 200 gives 100 * 100 / 200, so
        // 50.
        progress_ = int(int64_t(pos + 2) * 100 / size);
        if (words % 50 == 0)
            SetStatus(Dots(item == BMR_ITEM1 ? "Read Item1 data" : "Read Item2 data", words % 250, 50));
    }
    return BMR_EXIT_COMPLETE;
}

// A ring with nothing to read (n 0) is skipped and its buffer stays 0xFF. The first failing ring
// ends the read with its code and the later ring is not read.
int CBmrEngine::ReadProcess_RW(CPortSession& session, const ST_BMR_DATA& data) {
    for (int item = 0; item < 2; ++item) {
        if (data.start[item] == kBmrNothing) continue;
        if (const int code = ReadRingWords(session, data, item); code != BMR_EXIT_COMPLETE) return code;
    }
    progress_ = 100;
    return BMR_EXIT_COMPLETE;
}

int CBmrEngine::ReadProcess_VLR(const ST_BMR_DATA& data) {
    // The page reads need the gauge in flash update mode; failing to enter it ends the read before
    // either buffer changes.
    if (Flash.SetFlashUpdateMode() != INTO_FU_OK) return BMR_EXIT_BOOT;
    for (int item = 0; item < 2; ++item) {
        const BMR_RING_DEF& ring = def_.ring[item];
        std::vector<uint8_t>& buffer = rings_[size_t(item)].buffer;
        const int size = std::min(data.size[item], int(buffer.size()));
        // A whole-area read starts at the ring's start; kBmrNothing has size 0, so its loop never
        // runs.
        int address = data.start[item] == kBmrWholeArea || data.start[item] == kBmrNothing ? ring.start
                                                                                           : data.start[item];
        // Up to the ring's end, then on from its start.
        int done = 0, pages = 0;
        // Each pass reads no further than the ring's end and then wraps: with the end at 0x1FFF,
        // the address at 0x1F00 and 0x400 bytes left, this pass reads 0x100 bytes, then continues
        // from the ring's start.
        while (done < size) {
            READ_PROGRESS read;
            const READ_PLAN plan{
                .start = address,
                .buffer = buffer.data() + done,
                .size = std::min(size - done, ring.end + 1 - address),
                .tries = 10,
                .retryWaitMs = 10,
                .afterPage = [&] {
                    // Progress counts the bytes of earlier passes plus those read in this pass so
                    // far; the status dots change every 10 pages.
                    progress_ = int(int64_t(done + read.bytesDone) * 100 / size);
                    if (pages % 10 == 0)
                        SetStatus(
                            Dots(item == BMR_ITEM1 ? "Read Item1 data" : "Read Item2 data", pages % 50, 10));
                    ++pages;
                }};
            // A non-positive size means the address lies past the ring's end, which is reported as
            // a read failure of that item, the same as a failed page read.
            if (plan.size <= 0 || !Flash.ReadArea(plan, read))
                return item == BMR_ITEM1 ? BMR_EXIT_READ_ITEM1 : BMR_EXIT_READ_ITEM2;
            done += plan.size;
            address += plan.size;
            if (address > ring.end) address = ring.start;
        }
    }
    progress_ = 100;
    return BMR_EXIT_COMPLETE;
}

void CBmrEngine::Complete(int exitCode) {
    // BMR_EXIT_NOT_RUN leaves the status as it was, since the user was already told; any other
    // code, a failure included, still counts whatever was read.
    if (exitCode == BMR_EXIT_NOT_RUN) return;
    SetStatus(BmrExitText(exitCode));
    for (int i = 0; i < 2; ++i) {
        BMR_RING_DATA& r = rings_[size_t(i)];
        // A whole-area read has no info, so the buffer is rotated to oldest first and n is counted
        // from the bytes; BmrRecordCount needs that order and that n.
        if (wholeArea_) {
            BmrRearrange(def_.ring[i], r.buffer);
            r.info.n = BmrWrittenBlocks(def_.ring[i], r.buffer);
        }
        r.count = BmrRecordCount(def_.ring[i], r.buffer, r.info.n);
    }
}

// ---- erase ------------------------------------------------------------------------------------------------

namespace {

// Polls an erase command's status while it answers busy (2), for about ten seconds; 2 when it never ends or
// the reads keep failing.
int PollErase(CPortSession& session, uint8_t command) {
    // Polls at most kBmrPollLimit times, 100 ms apart. Ten failed reads in all, not necessarily in
    // a row, give 2; the first status other than 2 is returned as it is.
    int failed = 0;
    for (int poll = 0; poll < kBmrPollLimit; ++poll) {
        const std::optional<uint16_t> status = session.ReadWord(theApp.smbusAddress, command);
        if (!status && ++failed >= 10) return 2;
        if (status && *status != 2) return *status;
        platform::Sleep(100);
    }
    return 2;
}

// What is known of a ring after its erase command.
enum class RingErased { No, Yes, Unknown };

// A ring's state from its command's status: 0 erased, 1 valid data remain; a status read that never came
// (2) or any other failure says nothing of the data.
RingErased RingByStatus(int status) {
    return status == 0 ? RingErased::Yes : status == 1 ? RingErased::No : RingErased::Unknown;
}

// Adds one line per ring to the erase box, telling whether its data is erased, not erased or
// unknown.
std::string RingsText(const RingErased (&rings)[2]) {
    std::string text;
    for (int i = 0; i < 2; ++i) {
        const std::string item = "Item" + std::to_string(i + 1);
        text += rings[i] == RingErased::Yes  ? "\nThe " + item + " data is erased."
                : rings[i] == RingErased::No ? "\nThe " + item + " data is not erased."
                                             : "\nWhether the " + item + " data is erased is unknown.";
    }
    return text;
}

}  // namespace

// Declining shows the cancel box here, so callers only need to stop on false.
bool CBmrEngine::AskErase() {
    if (AskYesNo(kBmrEraseQuestion) == platform::Answer::Yes) return true;
    Tell("Erasing BMR data was canceld.", platform::Icon::Information);
    return false;
}

// The gauge must run its normal firmware; from the boot firmware only after the user agreed to leave it.
bool CBmrEngine::EraseFromNormalFirmware() {
    // Boxes that leaving the boot firmware would show are routed to EraseReport, so they wait in
    // eraseText_ and appear only in EraseEnded.
    PROLOGUE_OPTIONS options = LeaveOptions(false);
    options.tell = [this](const PROLOGUE_BOX& box) { EraseReport(box.text, box.icon); };
    return Flash.LeaveBootFirmware(options);
}

// Keeps only the last text and icon given; the false return lets a caller end with return
// EraseReport(...).
bool CBmrEngine::EraseReport(const std::string& text, platform::Icon icon) {
    eraseText_ = text;
    eraseIcon_ = icon;
    return false;
}

int CBmrEngine::EraseProcess() {
    // Cleared first, so an erase that stops at a busy session, which told the user itself, shows
    // no stale box in EraseEnded.
    eraseText_.clear();
    CPortSession session;
    if (session.Busy()) return 0;  // the session told the user
    if (!session) {
        EraseReport("Failed to Open Com Port !");
        return 0;
    }
    if (!EraseFromNormalFirmware()) return 0;
    // Command set 0 erases through one command; set 1 uses one command per ring, in Item1, Item2
    // order.
    const std::vector<BMR_ERASE> commands =
        def_.commandSet == 0
            ? std::vector<BMR_ERASE>{{.command = gauge::kCmdBmrErase, .guard = gauge::kBmrEraseWord}}
            : std::vector<BMR_ERASE>{
                  {.command = gauge::kCmdBmrEraseItem1, .guard = gauge::kBmrEraseItem1Word},
                  {.command = gauge::kCmdBmrEraseItem2, .guard = gauge::kBmrEraseItem2Word}};
    // With one command per ring, a stop says what each ring is known to hold.
    RingErased rings[2] = {RingErased::No, RingErased::No};
    // Reports the stop and returns 0. Rings not reached stay No, so a failed send on Item1 reads
    // "Item1 unknown, Item2 not erased".
    const auto stop = [&](const std::string& text) {
        EraseReport(text + (commands.size() > 1 ? RingsText(rings) : ""));
        return 0;
    };
    for (size_t k = 0; k < commands.size(); ++k) {
        // An unacknowledged guard word may still have reached the gauge.
        if (!session.WriteWord(theApp.smbusAddress, commands[k].command, commands[k].guard)) {
            rings[k] = RingErased::Unknown;
            return stop("Failed to send Erase command !");
        }
        platform::Sleep(300);
        // A failing first erase is reported as it is: the second would hide it.
        const int status = PollErase(session, commands[k].command);
        // An Item2 status of 1 after Item1 gave 0 reports Item1 erased and Item2 not erased.
        rings[k] = RingByStatus(status);
        if (status != 0) return stop(EraseText(status));
    }
    // Only success uses the information icon; every stop keeps the default warning icon.
    EraseReport(EraseText(0), platform::Icon::Information);
    return 1;
}

void CBmrEngine::EraseEnded(int code) {
    // Runs after EraseProcess returned, so the box appears once the port is closed. Only code 1
    // clears the rings, and the sink is told in either case.
    if (!eraseText_.empty()) Tell(eraseText_, eraseIcon_);
    SetStatus("Wait operation...");
    if (code == 1) Clear();
    if (sink_ != nullptr) sink_->EraseEnded(code == 1);
}

// Runs the three erase parts in turn on one thread and returns EraseProcess's code, 0 on a
// declined question.
int CBmrEngine::Erase() {
    if (!AskErase()) return 0;
    const int code = EraseProcess();
    EraseEnded(code);
    return code;
}

// ---- export, dump analysis, graph -------------------------------------------------------------------------

bool CBmrEngine::WriteFiles(const std::string& base) {
    std::tm t{};
    // Without a local time the creation text is a lone newline, which keeps the header's line
    // structure in BmrCsvText.
    const std::string created = platform::LocalCalendarTime(t) ? platform::CalendarText(t) : "\n";
    const char* items[2] = {"Item1", "Item2"};
    // Item1 is written before Item2, so a failure on Item2 leaves Item1's file written.
    for (int i = 0; i < 2; ++i) {
        const std::string text =
            BmrCsvText(def_.ring[i], rings_[size_t(i)].buffer, rings_[size_t(i)].count, items[i], created);
        const std::string path = base + "_" + items[i] + ".csv";
        if (!platform::WriteCsvFile(path, text)) {
            Warn(platform::FileFailureText("Data file could't open", path));
            return false;
        }
    }
    return true;
}

int CBmrEngine::Export() {
    // Counts come only from Complete or AnalyzeBrowse, so both at 0 means nothing was read or
    // loaded.
    if (rings_[0].count == 0 && rings_[1].count == 0) {
        Tell("Read BMR data is nothing.\nPlease read BMR data first of all.", platform::Icon::Information);
        return 0;
    }
    const std::vector<platform::FileFilter> filter = {
        {.description = "csv File(*.csv)", .patterns = {"*.csv"}}};
    std::string path;
    // An empty path (the dialog cancelled) asks whether to stop; answering No opens the dialog
    // again.
    while ((path = platform::CurrentUi().GetSaveFileName("Export", theApp.appFolder + "/*.csv", filter))
               .empty()) {
        if (AskYesNo("Do you want to cancel exporting the BMR data file ?") == platform::Answer::Yes) {
            Warn("Export of the BMR data file was cancelled.");
            return 0;
        }
    }
    if (platform::PathTooLong(path, 10)) {  // room for "_Item1.csv"
        Warn(platform::kPathTooLong);
        return 0;
    }
    // The extension is cut only when the last dot follows the last slash: "/x/data.csv" gives
    // "/x/data", while "/x.d/data" stays whole.
    const size_t slash = path.find_last_of('/'), dot = path.find_last_of('.');
    const std::string base =
        dot == std::string::npos || (slash != std::string::npos && dot < slash) ? path : path.substr(0, dot);
    // The files written are base_Item1.csv and base_Item2.csv: those are the ones a replace must ask for.
    std::string existing;
    for (const char* item : {"_Item1.csv", "_Item2.csv"})
        if (std::FILE* f = std::fopen((base + item).c_str(), "r")) {
            std::fclose(f);
            existing += base + item + "\n";
        }
    if (!existing.empty() &&
        AskYesNo(existing + "already exists.\nDo you want to replace it?") != platform::Answer::Yes)
        return 0;
    return WriteFiles(base) ? 1 : 0;
}

int CBmrEngine::AnalyzeBrowse() {
    const std::vector<platform::FileFilter> filters = {
        {.description = "dump data(*.mot)", .patterns = {"*.mot"}},
        {.description = "All File(*.*)", .patterns = {"*.*"}}};
    const std::string path = platform::CurrentUi().GetOpenFileName("Browse", "*.mot", filters);
    if (path.empty()) return 0;
    if (platform::PathTooLong(path)) {
        Warn(platform::kPathTooLong);
        return 0;
    }
    // Clear runs before the file is read, so a failed analysis leaves both rings blank.
    Clear();
    // The copies start at ring size and all 0xFF; the rings take them only when the analysis
    // succeeds.
    std::vector<uint8_t> buffers[2] = {rings_[0].buffer, rings_[1].buffer};
    EN_BMR_ANALYZE_RESULT result = BMR_ANALYZE_OPEN;
    // A file that will not open keeps BMR_ANALYZE_OPEN; otherwise the whole file is read in
    // 4096-byte chunks before parsing.
    if (std::FILE* f = std::fopen(path.c_str(), "r")) {
        std::string text;
        char chunk[4096];
        for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;) text.append(chunk, n);
        std::fclose(f);
        result = BmrAnalyzeDump(def_, text, buffers);
    }
    // Indexed by the analysis result; index 0 is the success value and is never shown.
    static const char* const kTexts[] = {"",
                                         "Failed to open .mot file !",
                                         "Failed to read .mot file !",
                                         ".mot file error (Address wrong) !",
                                         "Checksum error !",
                                         ".mot file error (S-record format wrong) !"};
    if (result != BMR_ANALYZE_OK) {
        Warn(kTexts[result]);
        return 0;
    }
    // A dump holds each ring as stored, so it is rotated and counted the same way as a boot-mode
    // read.
    for (int i = 0; i < 2; ++i) {
        rings_[size_t(i)].buffer = buffers[i];
        BmrRearrange(def_.ring[i], rings_[size_t(i)].buffer);
        rings_[size_t(i)].info.n = BmrWrittenBlocks(def_.ring[i], rings_[size_t(i)].buffer);
        rings_[size_t(i)].count =
            BmrRecordCount(def_.ring[i], rings_[size_t(i)].buffer, rings_[size_t(i)].info.n);
    }
    return 1;
}

CBmrEngine::GRAPH CBmrEngine::GraphOf(int field) const {
    GRAPH g;
    const BMR_RING_DEF& ring = def_.ring[BMR_ITEM1];
    // Only Item1's fields are graphed; a field number out of range gives an empty graph with min
    // and max 0.
    if (field < 0 || field >= int(ring.fields.size())) return g;
    const ST_BMR_FIELD& f = ring.fields[size_t(field)];
    const std::vector<uint8_t>& buffer = rings_[0].buffer;
    // Stops at the first record whose field owns no bytes, so a field beyond a full record gives
    // no values at all.
    for (int r = 1; r <= rings_[0].count; ++r) {
        const std::span<const uint8_t> bytes = BmrFieldBytes(ring, buffer, r, f);
        if (bytes.empty()) break;
        g.values.push_back(BmrGraphValue(f, bytes));
    }
    if (!g.values.empty()) {
        g.min = *std::min_element(g.values.begin(), g.values.end());
        g.max = *std::max_element(g.values.begin(), g.values.end());
    }
    return g;
}

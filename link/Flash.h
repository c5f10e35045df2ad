#pragma once
// CFlash: the boot-mode flash engine. Tells which firmware the gauge runs, brings it into the boot firmware
// and back, erases, reads and writes flash pages, and programs and verifies the image that ReadMotFile
// loaded. Every operation works on the port the caller opened (and leased) and leaves it open; every
// transaction goes through Serial, every wait through platform::Sleep.
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "definitions/XmlFile.h"
#include "link/PortSession.h"
#include "link/SRecord.h"
#include "link/Serial.h"
#include "platform/Ui.h"

enum OPERATION_MODE {
    OPMODE_NORMAL = 0,        // normal firmware
    OPMODE_BOOT_READY = 1,    // boot firmware, status 0
    OPMODE_BOOT_FF = 2,       // boot firmware, status 0xFF
    OPMODE_BOOT_REFUSED = 3,  // boot firmware, the probe was refused
};

enum INTO_FU_RESULT {
    INTO_FU_OK = 0,
    INTO_FU_FAILED = 3,
};

// (Named TARGET_* because the definition store's MEM_AREA already uses AREA_*.)
enum TARGET_AREA {
    TARGET_ALL = 0,
    TARGET_CODE_ROM = 1,
    TARGET_FIXED = 2,
    TARGET_FLEXIBLE = 3,
    TARGET_OWN = 4,
    TARGET_Q7V = 5,
    TARGET_EXTRA = 6,
    TARGET_EXTRA2 = 7,
    TARGET_ALL_DATA = 8,
    TARGET_FW_NO_LIMIT = 9,
    TARGET_FW_DUAL_BANK = 10,
    TARGET_FWUP_FW = 11,
};

// Result codes of the workers of all flash-related functions (functions add their own above 8).
enum THREAD_EXIT {
    THREAD_EXIT_SUCCESS = 0,
    THREAD_EXIT_INTO_FU = 1,
    THREAD_EXIT_ESCAPE_FU = 2,
    THREAD_EXIT_ERASE = 3,
    THREAD_EXIT_WRITE = 4,
    THREAD_EXIT_READ = 5,
    THREAD_EXIT_VERIFY = 6,
    THREAD_EXIT_PORT = 8,
};

// The "<…>" cause a progress box names for a worker's result; the functions word a failed verify apart.
const char* ThreadExitCause(int exitCode, const char* verifyCause = "<Verify Memory>");

constexpr int CODEROM_SIZE = 0x20000;
constexpr int DATAFLASH_SIZE = 0x1000;
constexpr uint32_t DATAFLASH_START = 0xF1000;
constexpr int DATAFLASH_BLOCKS = 4;
constexpr int DEST_COUNT = 18;
constexpr int ERASE_WAIT_LIMIT_MS = 9000;

inline constexpr const char* kDeviceMismatchMessage =
    "The connected device and current configuration are different.\nPlease confirm the connected device, "
    "current setting, etc.";
inline constexpr const char* kSealFailedMessage = "Failed to Seal.";
inline constexpr const char* kEscapeQuestion =
    "Now MCU has been FlashUpdate mode.\nDo you escape from FlashUpdate mode ?";
inline constexpr const char* kCommErrorMessage = "SMBus communication error !";

using ST_WRITE_RECORD = srec::ST_WRITE_RECORD;

// What a write left in the area it wrote, as the report to the user names it.
enum class AreaLeft {
    Unchanged,          // nothing was erased
    Erased,             // erased (perhaps in part), nothing written
    PartlyWritten,      // some pages written, or the read-back differs
    WrittenUnverified,  // every page written, the read-back failed
    WithoutSum,         // written and verified, the SUM word missing or wrong
    SumUnverified,      // written and verified, the SUM word written but its read-back failed
    Written,            // written and verified completely
};

// The sentences that tell the user what a failed write left in an area ("" for Written). rewritable: writing
// the same again restores the area (not when the definition itself keeps the erase from running).
std::string AreaLeftText(const std::string& area, AreaLeft left, bool rewritable = true);

// The data-flash block of an address from 0xF1000 on (it may lie past the last block).
constexpr int DataFlashBlockOf(long address) {
    return int((address - long(DATAFLASH_START)) / FLASH_BLOCK_SIZE);
}

// Blocks first..last of one flash.
struct FLASH_BLOCKS {
    int first = 0;
    int last = 0;
};
// The code-flash blocks (address / 1024) that hold the addresses start..end; none when the range is empty or
// leaves the code flash.
std::optional<FLASH_BLOCKS> CodeFlashBlocks(long start, long end);
// The data-flash blocks (0-3, counted from 0xF1000) that hold start..end; none when the range is empty or
// leaves the data flash.
std::optional<FLASH_BLOCKS> DataFlashBlocks(long start, long end);
// Whether start..end begins and ends on block boundaries, so erasing its blocks takes nothing else.
bool FillsWholeBlocks(long start, long end);

// Which blocks an erase covers: code-flash blocks by address / 1024, data-flash blocks 0-3.
struct ERASE_COVERAGE {
    bool code[CODEROM_SIZE / 0x400] = {};
    bool data[DATAFLASH_BLOCKS] = {};
    bool Covers(uint32_t address) const;
};

// The first byte of the two images (code flash from 0, data flash from 0xF1000) that is not erased (0xFF)
// and that covered(address) refuses, or none: bytes no erase reaches could never be programmed.
std::optional<uint32_t> FirstUncoveredByte(const uint8_t* code, size_t codeSize, const uint8_t* data,
                                           size_t dataSize, const std::function<bool(uint32_t)>& covered);
// The refusal of such a byte, naming its address.
std::string OutsideEraseText(uint32_t address);

// Why the last erase failed.
enum class EraseOutcome {
    Done,
    NotSent,   // the definition's blocks lie outside the flash
    Refused,   // the erase command was not acknowledged, twice
    Status,    // accepted, then the status answered a failure (0xFF or another value)
    TimedOut,  // accepted, and the status never answered within 9 s
};

// One write-and-verify run: records written in order (each retried once after 1 ms), then read back and
// compared (a failed or differing read is read once more after 1 ms); then the optional SUM record the same
// way, written only after everything else verified.
struct WRITE_PLAN {
    const ST_WRITE_RECORD* records = nullptr;
    int count = 0;
    bool pec = false;
    int pauseBeforeLastMs = 0;   // the board needs a pause before a short last page
    int waitBeforeVerifyMs = 0;  // after the last page, before the read-back
    const ST_WRITE_RECORD* sum = nullptr;
};

// Progress of a write-and-verify run, written by the worker and polled by the view of the engine that owns
// it.
struct WRITE_PROGRESS {
    enum Phase { Idle = 0, Writing = 1, Verifying = 2, Sum = 3 };
    std::atomic<int> phase{Idle};
    std::atomic<int> recordsDone{0};   // records written (Writing) or verified (Verifying)
    std::atomic<int> bytesWritten{0};  // of the records (SUM word excluded)
    std::atomic<int> bytesTotal{0};
    void Start(int total) {
        phase = Idle;
        recordsDone = 0;
        bytesWritten = 0;
        bytesTotal = total;
    }
};

// The outcome of a write-and-verify run.
struct WRITE_RESULT {
    THREAD_EXIT code = THREAD_EXIT_SUCCESS;
    AreaLeft left = AreaLeft::Written;
};

// One area read through the boot firmware: pages of at most 160 bytes from start into the caller's buffer.
// An area gathered from several flash ranges gives the flash address of each of its bytes instead; a page
// then ends where the addresses jump, so no page reads across the gap.
struct READ_PLAN {
    long start = 0;
    const int* addresses = nullptr;  // size entries, or none: the bytes lie from start on
    uint8_t* buffer = nullptr;
    int size = 0;
    bool pec = false;
    int tries = 1;        // reads of a page before the area read fails
    int retryWaitMs = 0;  // before each further read of a page
    // After each page read: the worker's own reports (status texts); the progress is already counted.
    std::function<void()> afterPage{};
};

// Progress of an area read, written by the worker and polled by the view of the engine that owns it.
struct READ_PROGRESS {
    std::atomic<int> pagesDone{0};
    std::atomic<int> bytesDone{0};
    std::atomic<int> bytesTotal{0};
    void Start(int total) {
        pagesDone = 0;
        bytesDone = 0;
        bytesTotal = total;
    }
};

// A box of the prologue: its text ("" shows nothing), icon and caption.
struct PROLOGUE_BOX {
    std::string text;
    platform::Icon icon = platform::Icon::None;
    std::string caption = platform::kAppCaption;
    PROLOGUE_BOX() = default;
    PROLOGUE_BOX(const char* t, platform::Icon i = platform::Icon::None,
                 std::string c = platform::kAppCaption)
        : text(t), icon(i), caption(std::move(c)) {}
    PROLOGUE_BOX(std::string t, platform::Icon i = platform::Icon::None,
                 std::string c = platform::kAppCaption)
        : text(std::move(t)), icon(i), caption(std::move(c)) {}
};

// What the prologue does when it finds the gauge in its boot firmware.
enum class InBoot {
    Ask,           // ask the question; No ends
    AskWhenReady,  // only a ready boot firmware (status 0) asks; No, or another state, goes on in it
    Leave,         // leave it without asking
    Stay,          // go on in it: the caller reads the mode and works there
    Refuse,        // show refused and end
};

// How a function runs the normal-firmware prologue.
struct PROLOGUE_OPTIONS {
    // The stop-logging guard's form: false asks the user, true refuses while the logger acquires.
    bool refuseWhileLogging = false;
    std::string question = kEscapeQuestion;
    PROLOGUE_BOX escapeFailure = kCommErrorMessage;
    bool waitAfterEscape = false;  // wait the settings' waitAfterEscape ms after leaving the boot firmware
    bool stopLoggingGuard = true;  // false: the function does not run the guard
    InBoot inBoot = InBoot::Ask;
    platform::Icon questionIcon = platform::Icon::Warning;
    int waitMs = 0;        // a wait of the function's own after leaving (instead of waitAfterEscape)
    bool recheck = false;  // query the mode again after the wait; the boot firmware still: escapeFailure
    // A failed mode query or escape is told and the function goes on (after a failed escape the wait still
    // runs and mode stays the boot firmware's): for a reader whose own reads show a silent gauge.
    bool goOnAfterFailure = false;
    PROLOGUE_BOX portFailure{};     // the port did not open (the link told kPortOpenFailure already)
    PROLOGUE_BOX modeFailure{};     // the mode query failed
    PROLOGUE_BOX declined{};        // the user answered No
    PROLOGUE_BOX refused{};         // InBoot::Refuse met the boot firmware
    PROLOGUE_BOX recheckFailure{};  // the second mode query failed
    // Where the boxes go (a worker's report, a status line); empty: shown as boxes.
    std::function<void(const PROLOGUE_BOX&)> tell{};
};

// The stop-logging guard (the logger installs it): true when the operation may go on. Empty: go on.
using StopLoggingGuard = std::function<bool(bool refuseWhileLogging)>;
void SetStopLoggingGuard(StopLoggingGuard guard);
bool RunStopLoggingGuard(bool refuseWhileLogging);

class CFlash {
  public:
    CFlash();
    CFlash(const CFlash&) = delete;
    CFlash& operator=(const CFlash&) = delete;

    int GetOperationMode(OPERATION_MODE* mode);
    INTO_FU_RESULT SetFlashUpdateMode();
    int EscapeFlashUpdateMode();

    // Page transfers at the boot address: length 1..160 (FLASH_PAGE_MAX). A read over 64 bytes waits 2 ms
    // between request and data.
    int PageReadBinary(long address, uint8_t* buffer, uint8_t length);
    int PageReadBinaryWithPEC(long address, uint8_t* buffer, uint8_t length);
    int PageWriteBinary(long address, const uint8_t* data, uint8_t length);
    int PageWriteBinaryWithPEC(long address, const uint8_t* data, uint8_t length);

    int BlockErase(uint8_t first, uint8_t last);
    int BlockErase_DF(uint8_t block);
    // Polls the status after each ERASE_WAIT interval until it answers, for at most 9000 ms of intervals;
    // returns the status (0 done) or 0xFF. Intervals below 1 ms count as 1 ms and above 9000 ms as 9000 ms,
    // so every setting ends after at most 9000 polls.
    uint8_t EraseWait();
    // Why the last BlockErase or BlockErase_DF failed, as a sentence for the user.
    std::string EraseFailureText() const;
    int EraseBeforeWrite(TARGET_AREA area, int bank);
    // Erases the code-flash blocks that hold start..end; outside the code flash nothing is sent (NotSent).
    int EraseCodeRange(long start, long end);
    // Erases the data-flash blocks that hold start..end one by one up to the first failure; outside the data
    // flash nothing is sent (NotSent). erased: the blocks erased before the end.
    int EraseDataRange(long start, long end, int* erased = nullptr);
    // What EraseBeforeWrite(area, bank) erases, worked out without a transaction or a box.
    ERASE_COVERAGE EraseCoverage(TARGET_AREA area, int bank);
    // The first byte of the loaded image that EraseBeforeWrite(area, bank) leaves unerased where the page
    // writes land (on a dual-bank gauge in bank 1, the swapped 4 KB blocks), or none.
    std::optional<uint32_t> FirstUncovered(TARGET_AREA area, int bank);
    // The erase commands the gauge accepted since the last MarkErase (EraseBeforeWrite marks at its start).
    void MarkErase() { erasesAccepted_ = 0; }
    // What a failed erase left: as it was while the gauge accepted no erase command since the mark.
    AreaLeft EraseFailureLeft() const { return erasesAccepted_ > 0 ? AreaLeft::Erased : AreaLeft::Unchanged; }
    // Whether running the same erase again can succeed (not when the definition's blocks lie outside).
    bool EraseRepeatable() const { return lastErase != EraseOutcome::NotSent; }

    // The one page writer: writes and verifies a plan, reporting into progress.
    WRITE_RESULT WriteAndVerify(const WRITE_PLAN& plan, WRITE_PROGRESS& progress);
    // The one area reader: reads a plan's pages in order (split where its address table jumps), a failing
    // page up to plan.tries times, reporting into progress; FALSE at the first page that never read (the
    // buffer then holds no byte of an earlier page there).
    int ReadArea(const READ_PLAN& plan, READ_PROGRESS& progress);
    int ReadArea(const READ_PLAN& plan);
    // The write pass and the verify pass of WriteAndVerify on their own.
    int WritePages(const WRITE_PLAN& plan, WRITE_PROGRESS& progress);
    int VerifyPages(const WRITE_PLAN& plan, WRITE_PROGRESS& progress, THREAD_EXIT* code);
    // A programming run on the open port: enter the boot firmware, erase what the area needs, write and
    // verify the write records, leave the boot firmware (escape: also after a failure). A failure from the
    // erase on tells the user what the flash was left holding; the escape's failure is added to an earlier
    // one, never put in its place. Progress goes to this engine's progress.
    THREAD_EXIT ProgramImage(TARGET_AREA area, int bank, bool pec, bool escape = true);
    // The report of the last failed ProgramImage ("" after success).
    std::string programReport;

    int WritefromFile_Write_Bin();
    int WritefromFile_Write_Bin_withPEC();
    int WritefromFile_Verify_Bin(THREAD_EXIT* code);
    int WritefromFile_Verify_Bin_withPEC(THREAD_EXIT* code);

    // Block reads 0x59 / 0x5A: buffer of at least SMBUS_BLOCK_MAX bytes.
    int GetDeviceInformation(uint8_t* buffer, long* length);
    int GetTargetDevice(uint8_t* buffer, long* length);

    // Loads one to ten comma-separated S-record files (".vqf" deciphered) into the images, then builds the
    // write records. sum: 32-bit byte sum of both images, written on success only.
    int ReadMotFile(const char* names, TARGET_AREA area, int bank, long* sum);
    // Cuts both images into write records; FALSE (records cleared) when more than 5000 would be needed.
    int SetBinaryData();

    // The normal-firmware prologue: stop-logging guard, a port session (kLinkBusyMessage when another
    // operation has the link), query the mode and offer to leave the boot firmware. A session: the port is
    // open and the gauge runs its normal firmware; the caller runs its operation, and the session's end
    // closes the port and lets the lease go. None: ended (port closed, the user told where needed).
    std::optional<CPortSession> NormalFirmwarePrologue(const PROLOGUE_OPTIONS& options = {});
    // The prologue's part on a port the caller opened: query the mode and act on the boot firmware as the
    // options say. True: go on; mode (if given) is what the gauge runs then.
    bool LeaveBootFirmware(const PROLOGUE_OPTIONS& options, OPERATION_MODE* mode = nullptr);

    // Data model.
    uint8_t CODEROM[CODEROM_SIZE];
    uint8_t DATAFLASH[DATAFLASH_SIZE];
    ST_WRITE_RECORD writeRecords[srec::WRITE_RECORD_MAX];
    int recordCount = 0;
    uint8_t dataFlashBlockUsed[DATAFLASH_BLOCKS] = {};
    WRITE_PROGRESS progress;  // of the write records' programming (records done)
    EraseOutcome lastErase = EraseOutcome::Done;
    uint8_t lastEraseStatus = 0;
    // Common command codes per destination: ExtraFuncCmd, OperationStatusCmd, SealCmd, PfCmd.
    int commandTable[DEST_COUNT][4];

    // Texts of ReadMotFile (other functions load through srec with their own).
    srec::Messages motMessages;

  private:
    int PageRead(long address, uint8_t* buffer, uint8_t length, bool pec);
    int PageWrite(long address, const uint8_t* data, uint8_t length, bool pec);
    WRITE_PLAN RecordsPlan(bool pec) const;
    bool WriteRecord(const ST_WRITE_RECORD& rec, bool pec);
    int VerifyRecord(const ST_WRITE_RECORD& rec, bool pec);  // THREAD_EXIT code
    int ReadDeviceName(std::string& name);
    int EraseCode(int first, int last);  // range check, then BlockErase
    int EraseScheme(TARGET_AREA area, int bank);
    bool Step(int ok, const char* message);  // one erase step of a scheme; shows the message on failure
    std::vector<std::string> erasedSteps_;   // steps of the running scheme already erased
    int erasesAccepted_ = 0;
    int EraseDualBank(TARGET_AREA area, int bank);
    int ReadStatus(uint8_t* status);  // block read 0x70 with a one-byte answer
    int BootBlockRead(uint8_t command, uint8_t* buffer, long* length);
};

// The process-wide flash engine, built after Serial.
extern CFlash& Flash;
void CreateFlashObject();
void DestroyFlashObject();

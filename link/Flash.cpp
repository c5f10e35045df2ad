#include "link/Flash.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "app/TVK_RAZA2App.h"
#include "definitions/XmlFile.h"
#include "link/BootProtocol.h"
#include "link/Serial.h"
#include "platform/Clock.h"
#include "platform/Numbers.h"
#include "platform/ProcessObject.h"
#include "platform/Profile.h"
#include "platform/Ui.h"

namespace {

constexpr int kCodeBlocks = CODEROM_SIZE / FLASH_BLOCK_SIZE;
constexpr int kDualBankDest = 1;
constexpr int kPageReadWaitAbove = 64;  // bytes; a longer page needs 2 ms between request and data

std::mutex g_guardMutex;
StopLoggingGuard g_guard;

// Set while EraseCoverage runs a scheme on this thread: its erases only mark their blocks. Per thread, so
// a writer erasing on another thread meanwhile really erases.
thread_local ERASE_COVERAGE* t_planning = nullptr;

// The engine's boxes: shown while the caller holds the link, so inside a CLinkBoxScope.
void Tell(const std::string& text) {
    CLinkBoxScope box;
    platform::Message(text);
}

bool IsAnyOf(TARGET_AREA area, std::initializer_list<TARGET_AREA> areas) {
    for (TARGET_AREA a : areas)
        if (a == area) return true;
    return false;
}

}  // namespace

void SetStopLoggingGuard(StopLoggingGuard guard) {
    std::lock_guard lock(g_guardMutex);
    g_guard = std::move(guard);
}

bool RunStopLoggingGuard(bool refuseWhileLogging) {
    StopLoggingGuard guard;
    {
        std::lock_guard lock(g_guardMutex);
        guard = g_guard;
    }
    return !guard || guard(refuseWhileLogging);
}

CFlash::CFlash() {
    std::memset(CODEROM, 0xFF, sizeof CODEROM);
    std::memset(DATAFLASH, 0xFF, sizeof DATAFLASH);
    std::memset(writeRecords, 0, sizeof writeRecords);
    for (auto& row : commandTable) {
        row[0] = 0x40;
        row[1] = 0x41;
        row[2] = 0x50;
        row[3] = 0x52;
    }
    commandTable[1][3] = 0x51;   // tamber
    commandTable[14][0] = 0x60;  // jot
    commandTable[14][1] = 0x61;
}

// ---------------------------------------------------------------------------------------------------------
// Boot firmware status and mode

int CFlash::BootBlockRead(uint8_t command, uint8_t* buffer, long* length) {
    if (buffer == nullptr || length == nullptr) return 0;
    long status;
    return Serial.ReadCom(READ_BLOCK, theApp.bootAddress, command, buffer, length, &status);
}

int CFlash::ReadStatus(uint8_t* status) {
    uint8_t buffer[SMBUS_BLOCK_MAX];
    long length = 0;
    if (!BootBlockRead(boot::kCmdStatus, buffer, &length) || length != 1) return 0;
    *status = buffer[0];
    return 1;
}

int CFlash::GetOperationMode(OPERATION_MODE* mode) {
    if (mode == nullptr) return 0;
    uint8_t status = 0;
    int answered = ReadStatus(&status);
    if (!answered) {
        platform::Sleep(100);
        answered = ReadStatus(&status);
    }
    OPERATION_MODE result;
    if (!answered) {
        result = OPMODE_NORMAL;
    } else if (status == 0) {
        result = OPMODE_BOOT_READY;
    } else if (status == 0xFF) {
        result = OPMODE_BOOT_FF;
    } else {
        long st;
        if (!Serial.WriteBlockBytes(theApp.bootAddress, boot::kCmdProbe, nullptr, 0, &st))
            result = OPMODE_BOOT_REFUSED;
        else
            result = ReadStatus(&status) && status == 0 ? OPMODE_BOOT_READY : OPMODE_NORMAL;
    }
    Serial.ChangeI2cClock(result == OPMODE_NORMAL ? CLOCK_BOARD_DEFAULT : CLOCK_100KHZ);
    *mode = result;
    return 1;
}

INTO_FU_RESULT CFlash::SetFlashUpdateMode() {
    OPERATION_MODE mode;
    GetOperationMode(&mode);
    if (mode == OPMODE_BOOT_FF || mode == OPMODE_BOOT_REFUSED) return INTO_FU_FAILED;
    if (mode == OPMODE_NORMAL) {
        long status;
        if (platform::GetProfileInt(theApp.iniPath, "OPTIONS", "UNCHECK_DEVICE", "0", 1, 16) == 0) {
            std::string connected;
            const int read = ReadDeviceName(connected);
            if (read <= 0) return INTO_FU_FAILED;  // no trustworthy name: a communication failure
            if (read == 2) {
                Tell(kDeviceMismatchMessage);
                return INTO_FU_FAILED;
            }
        }
        long guard = boot::kEnterBootGuard;
        if (!Serial.WriteCom(WRITE_WORD, theApp.smbusAddress, boot::kCmdEnterBoot, &guard, 0, &status))
            return INTO_FU_FAILED;
        platform::Sleep(200);
        GetOperationMode(&mode);
        if (mode != OPMODE_BOOT_READY) return INTO_FU_FAILED;
    }
    Serial.ChangeI2cClock(CLOCK_100KHZ);
    uint8_t version[SMBUS_BLOCK_MAX];
    long length = 0;
    BootBlockRead(boot::kCmdVersion, version, &length);  // read as the boot loader expects; not used
    return INTO_FU_OK;
}

// The DeviceName of the normal firmware against the configuration's Device: 1 the same, 2 a different device,
// 0 no trustworthy answer. A failed, empty or cut-short answer (the start of the configured name) is read
// once more after 100 ms; a different name counts only when the second read agrees with a first one that
// answered.
int CFlash::ReadDeviceName(std::string& name) {
    const std::string_view configured(XmlFile.curInfo.Device,
                                      strnlen(XmlFile.curInfo.Device, sizeof XmlFile.curInfo.Device));
    auto read = [&](std::string& out) {
        uint8_t buffer[SMBUS_BLOCK_MAX];
        long length = 0, status;
        if (!Serial.ReadCom(READ_BLOCK, theApp.smbusAddress, 0x21, buffer, &length, &status) || length <= 0)
            return false;
        out.assign(reinterpret_cast<const char*>(buffer),
                   strnlen(reinterpret_cast<const char*>(buffer), size_t(length)));
        return true;
    };
    auto cutShort = [&](const std::string& n) {
        return n.size() < configured.size() && configured.starts_with(n);
    };
    std::string first;
    const bool firstRead = read(first);
    if (firstRead && first == configured) {
        name = first;
        return 1;
    }
    platform::Sleep(100);
    if (!read(name) || cutShort(name)) return 0;
    if (name == configured) return 1;
    return !firstRead || first == name ? 2 : 0;
}

int CFlash::EscapeFlashUpdateMode() {
    long status;
    const uint8_t leave = boot::kLeaveByte;
    if (!Serial.WriteBlockBytes(theApp.bootAddress, boot::kCmdLeave, &leave, 1, &status)) return 0;
    Serial.ChangeI2cClock(CLOCK_BOARD_DEFAULT);
    if (platform::GetProfileInt(theApp.iniPath, "COMMON", "AUTO_SEAL", "0", 1, 10) != 1) return 1;

    bool sealed = false;
    const int sealCmd = Serial.SealCmd;
    if (sealCmd >= 0 && sealCmd <= 0xFF) {  // an unset code is never sent
        long zero = 0;
        if (Serial.WriteCom(WRITE_WORD, theApp.smbusAddress, sealCmd, &zero, 0, &status)) {
            platform::Sleep(300);
            long value = -1;
            sealed = Serial.ReadCom(READ_WORD, theApp.smbusAddress, sealCmd, &value, nullptr, &status) &&
                     value == 0;
        }
    }
    if (!sealed) {
        Tell(kSealFailedMessage);
        return 0;
    }
    return 1;
}

// ---------------------------------------------------------------------------------------------------------
// Pages

int CFlash::PageRead(long address, uint8_t* buffer, uint8_t length, bool pec) {
    if (buffer == nullptr || length == 0) return 0;
    long status;
    if (!Serial.PageReadRequest(address, length, pec, &status)) {
        std::memset(buffer, 0, length);  // nothing of an earlier page may pass for this one
        return 0;
    }
    if (length > kPageReadWaitAbove) platform::Sleep(2);
    return Serial.PageReadData(buffer, length, pec, &status);
}

int CFlash::PageWrite(long address, const uint8_t* data, uint8_t length, bool pec) {
    if (data == nullptr) return 0;
    long status;
    return Serial.PageWrite(address, data, length, pec, &status);
}

int CFlash::PageReadBinary(long address, uint8_t* buffer, uint8_t length) {
    return PageRead(address, buffer, length, false);
}
int CFlash::PageReadBinaryWithPEC(long address, uint8_t* buffer, uint8_t length) {
    return PageRead(address, buffer, length, true);
}
int CFlash::PageWriteBinary(long address, const uint8_t* data, uint8_t length) {
    return PageWrite(address, data, length, false);
}
int CFlash::PageWriteBinaryWithPEC(long address, const uint8_t* data, uint8_t length) {
    return PageWrite(address, data, length, true);
}

// ---------------------------------------------------------------------------------------------------------
// Erase

uint8_t CFlash::EraseWait() {
    int interval =
        platform::ParseInt(platform::GetProfileString(theApp.iniPath, "OPTIONS", "ERASE_WAIT", "10", 9));
    // "0" (or nonsense) would poll forever without the waits adding up.
    if (interval < 1) interval = 1;
    if (interval > ERASE_WAIT_LIMIT_MS) interval = ERASE_WAIT_LIMIT_MS;
    for (int waited = 0; waited < ERASE_WAIT_LIMIT_MS; waited += interval) {
        platform::Sleep(interval);
        uint8_t status;
        if (ReadStatus(&status)) {
            lastErase = status == 0 ? EraseOutcome::Done : EraseOutcome::Status;
            lastEraseStatus = status;
            return status;
        }
    }
    lastErase = EraseOutcome::TimedOut;
    lastEraseStatus = 0xFF;
    return 0xFF;
}

std::string CFlash::EraseFailureText() const {
    char text[160];
    switch (lastErase) {
        case EraseOutcome::NotSent:
            return "The blocks of the definition lie outside the flash; nothing was erased.";
        case EraseOutcome::Refused:
            return "The gauge did not accept the erase command.";
        case EraseOutcome::TimedOut:
            return "The gauge did not end the erase within 9 seconds.";
        case EraseOutcome::Status:
            std::snprintf(text, sizeof text,
                          "The gauge accepted the erase and then answered status 0x%02X%s.",
                          unsigned(lastEraseStatus), lastEraseStatus == 0xFF ? " (erase failed)" : "");
            return text;
        case EraseOutcome::Done:
            break;
    }
    return "";
}

namespace {
int SendErase(uint8_t command, const uint8_t* blocks, int count) {
    long status;
    if (Serial.WriteBlockBytes(theApp.bootAddress, command, blocks, count, &status)) return 1;
    platform::Sleep(200);
    return Serial.WriteBlockBytes(theApp.bootAddress, command, blocks, count, &status);
}
}  // namespace

int CFlash::BlockErase(uint8_t first, uint8_t last) {
    if (t_planning != nullptr) {
        for (int b = first; b <= last && b < kCodeBlocks; ++b) t_planning->code[b] = true;
        return 1;
    }
    const uint8_t blocks[2] = {first, last};
    lastErase = EraseOutcome::Refused;
    if (!SendErase(boot::kCmdEraseCode, blocks, 2)) return 0;
    ++erasesAccepted_;
    return EraseWait() == 0 ? 1 : 0;
}

int CFlash::BlockErase_DF(uint8_t block) {
    if (t_planning != nullptr) {
        if (block < DATAFLASH_BLOCKS) t_planning->data[block] = true;
        return 1;
    }
    lastErase = EraseOutcome::Refused;
    if (!SendErase(boot::kCmdEraseData, &block, 1)) return 0;
    ++erasesAccepted_;
    return EraseWait() == 0 ? 1 : 0;
}

// A range from the definition: outside the code flash it fails like a refused erase (and covers nothing).
int CFlash::EraseCode(int first, int last) {
    if (first < 0 || last < first || last >= kCodeBlocks) {
        if (t_planning != nullptr) return 1;
        lastErase = EraseOutcome::NotSent;
        return 0;
    }
    return BlockErase(uint8_t(first), uint8_t(last));
}

int CFlash::EraseCodeRange(long start, long end) {
    const std::optional<FLASH_BLOCKS> blocks = CodeFlashBlocks(start, end);
    if (!blocks) return EraseCode(-1, -1);  // refused as the definition's ranges outside the flash are
    return EraseCode(blocks->first, blocks->last);
}

int CFlash::EraseDataRange(long start, long end, int* erased) {
    if (erased != nullptr) *erased = 0;
    const std::optional<FLASH_BLOCKS> blocks = DataFlashBlocks(start, end);
    if (!blocks) {
        if (t_planning != nullptr) return 1;
        lastErase = EraseOutcome::NotSent;
        return 0;
    }
    for (int b = blocks->first; b <= blocks->last; ++b) {
        if (!BlockErase_DF(uint8_t(b))) return 0;
        if (erased != nullptr) ++*erased;
    }
    return 1;
}

// Shows the step's message when it failed (why, and what the scheme erased before it); the scheme then ends.
bool CFlash::Step(int ok, const char* message) {
    if (t_planning != nullptr) return true;
    std::string_view name(message);
    // The step's area is the message's bracketed name: "Erase Error ! (Fixed data)".
    const size_t open = name.find('(');
    name = open == std::string_view::npos ? name : name.substr(open + 1, name.size() - open - 2);
    if (ok) {
        if (erasedSteps_.empty() || erasedSteps_.back() != name) erasedSteps_.emplace_back(name);
        return true;
    }
    std::string text = message;
    if (const std::string why = EraseFailureText(); !why.empty()) text += "\n" + why;
    // The failing step itself may be erased in part; its name leads the message.
    std::string already;
    for (const std::string& step : erasedSteps_)
        if (step != name) already += (already.empty() ? "" : ", ") + step;
    if (!already.empty()) text += "\nAlready erased: " + already + ".";
    Tell(text);
    return false;
}

namespace {
const ST_MEM_AREA_INFO& Area(MEM_AREA area) { return XmlFile.MemArea[area]; }
bool Present(MEM_AREA area) { return Area(area).present != 0 && Area(area).size > 0; }
}  // namespace

int CFlash::EraseScheme(TARGET_AREA area, int /*bank*/) {
    const ST_FW_INFO& fw = XmlFile.FW;
    const bool all = IsAnyOf(area, {TARGET_ALL, TARGET_ALL_DATA});
    for (int b = 0; b < DATAFLASH_BLOCKS; ++b)
        if ((dataFlashBlockUsed[b] != 0 || all) &&
            !Step(BlockErase_DF(uint8_t(b)), "Erase Error ! (DataFlash)"))
            return 0;
    if (IsAnyOf(area, {TARGET_ALL, TARGET_CODE_ROM})) {
        if (!Step(EraseCode(fw.startBlock, fw.startBlock + fw.blockNum - 1), "Erase Error ! (Code ROM)"))
            return 0;
        if (fw.startBlock_2 >= 0 && fw.blockNum_2 > 0 &&
            !Step(EraseCode(fw.startBlock_2, fw.startBlock_2 + fw.blockNum_2 - 1), "Erase Error ! (F/W 2)"))
            return 0;
    }
    if (IsAnyOf(area, {TARGET_ALL, TARGET_FIXED, TARGET_ALL_DATA}) && Present(AREA_FIXED) &&
        !Step(EraseCode(Area(AREA_FIXED).start / 0x400, Area(AREA_FIXED).end / 0x400),
              "Erase Error ! (Fixed data)"))
        return 0;
    if (XmlFile.curInfo.Q7V == 1 && IsAnyOf(area, {TARGET_ALL, TARGET_Q7V, TARGET_ALL_DATA}) &&
        Present(AREA_Q7V) &&
        !Step(EraseCode(Area(AREA_Q7V).start / 0x400, Area(AREA_Q7V).end / 0x400),
              "Erase Error ! (Q7V data)"))
        return 0;
    // Extra areas in code flash (those in data flash go with the data-flash blocks above).
    auto eraseExtra = [&](MEM_AREA extra, const char* message) {
        const ST_MEM_AREA_INFO& a = Area(extra);
        if (!Present(extra) || a.start >= int(DATAFLASH_START)) return true;
        return Step(EraseCode(a.start / 0x400, a.end / 0x400), message);
    };
    if ((area == TARGET_EXTRA || all) && !eraseExtra(AREA_EXTRA, "Erase Error ! (Extra data)")) return 0;
    if ((area == TARGET_EXTRA2 || all) && !eraseExtra(AREA_EXTRA2, "Erase Error ! (Extra 2 data)")) return 0;
    return 1;
}

int CFlash::EraseDualBank(TARGET_AREA area, int bank) {
    const ST_FW_INFO& fw = XmlFile.FW;
    const ST_FW_UPDATE& fu = XmlFile.FW_Update;
    const int fwLast = fw.startBlock + fw.blockNum - 1;
    if (IsAnyOf(area, {TARGET_ALL, TARGET_CODE_ROM, TARGET_FW_DUAL_BANK})) {
        int ok;
        if (bank == 0) {
            ok = EraseCode(fw.startBlock, fwLast);
        } else {
            EraseCode(fu.startBlockNo_1, fu.startBlockNo_1 + fu.totalBlockNo_1 - 1);  // does not decide
            ok = EraseCode(fw.startBlock + fu.totalBlockNo_1, fwLast);
        }
        if (!Step(ok, "Erase Error ! (Firmware)")) return 0;
    }
    if (IsAnyOf(area, {TARGET_ALL, TARGET_FIXED, TARGET_ALL_DATA}) && Present(AREA_FIXED) &&
        !Step(EraseCode(Area(AREA_FIXED).start / 0x400, Area(AREA_FIXED).end / 0x400),
              "Erase Error ! (Fixed data)"))
        return 0;
    if (IsAnyOf(area, {TARGET_ALL, TARGET_FLEXIBLE, TARGET_ALL_DATA}) && Present(AREA_FLEXIBLE) &&
        !Step(EraseDataRange(Area(AREA_FLEXIBLE).start, Area(AREA_FLEXIBLE).end),
              "Erase Error ! (Flexible data)"))
        return 0;
    if (IsAnyOf(area, {TARGET_ALL, TARGET_OWN, TARGET_ALL_DATA}) && Present(AREA_OWN) &&
        !Step(EraseDataRange(Area(AREA_OWN).start, Area(AREA_OWN).end), "Erase Error ! (Calibration data)"))
        return 0;
    const bool q7v = XmlFile.curInfo.Q7V == 1 && Present(AREA_Q7V);
    const int q7vFirst = Area(AREA_Q7V).start / 0x400;
    const int q7vLast = Area(AREA_Q7V).end / 0x400;
    if (q7v && IsAnyOf(area, {TARGET_ALL, TARGET_Q7V, TARGET_ALL_DATA}) &&
        !Step(EraseCode(q7vFirst, q7vLast), "Erase Error ! (Q7V data)"))
        return 0;
    if (IsAnyOf(area, {TARGET_ALL, TARGET_FWUP_FW})) {
        int ok = bank == 0 ? EraseCode(fu.startBlockNo_1, fu.startBlockNo_1 + fu.totalBlockNo_1 - 1)
                           : EraseCode(fw.startBlock, fw.startBlock + fu.totalBlockNo_1 - 1);
        if (!Step(ok, "Erase Error ! (FW update F/W)")) return 0;
        if (!Step(EraseCode(fu.startBlockNo_2, fu.startBlockNo_2 + fu.totalBlockNo_2 - 1),
                  "Erase Error ! (FW Update F/W)"))
            return 0;
    }
    if (area == TARGET_FW_NO_LIMIT) {
        const int first = XmlFile.curInfo.startBlockNo;
        const int last = fu.startBlockNo_2 + fu.totalBlockNo_2 - 1;
        // The Q7V data inside the range survives a firmware update.
        if (q7v && first < q7vFirst && q7vLast < last) {
            if (!Step(EraseCode(first, q7vFirst - 1), "Erase Error ! (Firmware (No limit))")) return 0;
            if (!Step(EraseCode(q7vLast + 1, last), "Erase Error ! (Fimeware (No limit))")) return 0;
        } else if (!Step(EraseCode(first, last), "Erase Error ! (Fimeware (No limit))")) {
            return 0;
        }
    }
    return 1;
}

int CFlash::EraseBeforeWrite(TARGET_AREA area, int bank) {
    erasedSteps_.clear();
    MarkErase();
    return XmlFile.curDest == kDualBankDest ? EraseDualBank(area, bank) : EraseScheme(area, bank);
}

ERASE_COVERAGE CFlash::EraseCoverage(TARGET_AREA area, int bank) {
    ERASE_COVERAGE coverage;
    t_planning = &coverage;
    if (XmlFile.curDest == kDualBankDest)
        EraseDualBank(area, bank);
    else
        EraseScheme(area, bank);
    t_planning = nullptr;
    return coverage;
}

std::optional<uint32_t> CFlash::FirstUncovered(TARGET_AREA area, int bank) {
    const ERASE_COVERAGE coverage = EraseCoverage(area, bank);
    const int pageBank = XmlFile.curDest == kDualBankDest ? bank : 0;
    return FirstUncoveredByte(CODEROM, sizeof CODEROM, DATAFLASH, sizeof DATAFLASH, [&](uint32_t address) {
        return coverage.Covers(boot::BankPageAddress(pageBank, address));
    });
}

std::optional<FLASH_BLOCKS> CodeFlashBlocks(long start, long end) {
    if (start < 0 || end < start || end >= long(CODEROM_SIZE)) return std::nullopt;
    return FLASH_BLOCKS{.first = int(start / FLASH_BLOCK_SIZE), .last = int(end / FLASH_BLOCK_SIZE)};
}

std::optional<FLASH_BLOCKS> DataFlashBlocks(long start, long end) {
    if (start < long(DATAFLASH_START) || end < start || DataFlashBlockOf(end) >= DATAFLASH_BLOCKS)
        return std::nullopt;
    return FLASH_BLOCKS{.first = DataFlashBlockOf(start), .last = DataFlashBlockOf(end)};
}

bool FillsWholeBlocks(long start, long end) {
    return start >= 0 && end >= start && start % FLASH_BLOCK_SIZE == 0 && (end + 1) % FLASH_BLOCK_SIZE == 0;
}

bool ERASE_COVERAGE::Covers(uint32_t address) const {
    if (address >= DATAFLASH_START) {
        const int block = DataFlashBlockOf(long(address));
        return block < DATAFLASH_BLOCKS && data[block];
    }
    return address < uint32_t(CODEROM_SIZE) && code[address / FLASH_BLOCK_SIZE];
}

std::optional<uint32_t> FirstUncoveredByte(const uint8_t* code, size_t codeSize, const uint8_t* data,
                                           size_t dataSize, const std::function<bool(uint32_t)>& covered) {
    for (size_t i = 0; i < codeSize; ++i)
        if (code[i] != 0xFF && !covered(uint32_t(i))) return uint32_t(i);
    for (size_t i = 0; i < dataSize; ++i)
        if (data[i] != 0xFF && !covered(DATAFLASH_START + uint32_t(i))) return DATAFLASH_START + uint32_t(i);
    return std::nullopt;
}

std::string OutsideEraseText(uint32_t address) {
    char text[96];
    std::snprintf(text, sizeof text, "Data of Address 0x%05X lies outside the areas the update erases !",
                  unsigned(address));
    return text;
}

// ---------------------------------------------------------------------------------------------------------
// Programming

WRITE_PLAN CFlash::RecordsPlan(bool pec) const {
    WRITE_PLAN plan;
    plan.records = writeRecords;
    plan.count = recordCount;
    plan.pec = pec;
    return plan;
}

bool CFlash::WriteRecord(const ST_WRITE_RECORD& rec, bool pec) {
    if (PageWrite(rec.address, rec.data, rec.length, pec)) return true;
    platform::Sleep(1);
    return PageWrite(rec.address, rec.data, rec.length, pec) != 0;
}

// A failed read, or one that differs (a reply hit on the wire reads differently the second time), is read
// once more after 1 ms.
int CFlash::VerifyRecord(const ST_WRITE_RECORD& rec, bool pec) {
    uint8_t buffer[srec::WRITE_RECORD_BYTES];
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
        if (i == plan.count - 1 && plan.pauseBeforeLastMs > 0) platform::Sleep(plan.pauseBeforeLastMs);
        if (!WriteRecord(rec, plan.pec)) return 0;
        ++progress.recordsDone;
        progress.bytesWritten += rec.length;
    }
    return 1;
}

int CFlash::VerifyPages(const WRITE_PLAN& plan, WRITE_PROGRESS& progress, THREAD_EXIT* code) {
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

namespace {

// The flash address of a plan's byte at, and how many bytes from there one page reads: at most a page, and
// only as far as the addresses run on without a gap.
long PlanAddress(const READ_PLAN& plan, int at) {
    return plan.addresses != nullptr ? long(plan.addresses[at]) : plan.start + at;
}
int PlanPageLength(const READ_PLAN& plan, int at) {
    const int most = std::min(plan.size - at, srec::WRITE_RECORD_BYTES);
    if (plan.addresses == nullptr) return most;
    int length = 1;
    while (length < most && long(plan.addresses[at + length]) == PlanAddress(plan, at) + length) ++length;
    return length;
}

}  // namespace

int CFlash::ReadArea(const READ_PLAN& plan, READ_PROGRESS& progress) {
    progress.Start(std::max(plan.size, 0));
    if (plan.size < 0 || (plan.buffer == nullptr && plan.size > 0)) return 0;
    for (int done = 0; done < plan.size;) {
        const int length = PlanPageLength(plan, done);
        bool read = false;
        for (int attempt = 0; attempt < std::max(plan.tries, 1) && !read; ++attempt) {
            if (attempt > 0 && plan.retryWaitMs > 0) platform::Sleep(plan.retryWaitMs);
            read = PageRead(PlanAddress(plan, done), plan.buffer + done, uint8_t(length), plan.pec) != 0;
        }
        if (!read) return 0;
        done += length;
        ++progress.pagesDone;
        progress.bytesDone = done;
        if (plan.afterPage) plan.afterPage();
    }
    return 1;
}

int CFlash::ReadArea(const READ_PLAN& plan) {
    READ_PROGRESS progress;
    return ReadArea(plan, progress);
}

WRITE_RESULT CFlash::WriteAndVerify(const WRITE_PLAN& plan, WRITE_PROGRESS& progress) {
    int total = 0;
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
    if (SetFlashUpdateMode() != INTO_FU_OK) return THREAD_EXIT_INTO_FU;
    WRITE_RESULT result;
    if (!EraseBeforeWrite(area, bank))
        result = {THREAD_EXIT_ERASE, EraseFailureLeft()};  // the erase step showed its message
    else
        result = WriteAndVerify(RecordsPlan(pec), progress);
    const bool escapeFailed = escape && !EscapeFlashUpdateMode();
    if (result.code == THREAD_EXIT_SUCCESS && !escapeFailed) return THREAD_EXIT_SUCCESS;
    programReport = AreaLeftText(std::string("the ") + TargetName(area), result.left, EraseRepeatable());
    if (escapeFailed)
        programReport +=
            std::string(programReport.empty() ? "" : "\n") +
            "Leaving the boot firmware failed as well; the gauge may still be in FlashUpdate mode.";
    if (result.code != THREAD_EXIT_ERASE || escapeFailed) Tell(programReport);
    return result.code != THREAD_EXIT_SUCCESS ? result.code : THREAD_EXIT_ESCAPE_FU;
}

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
    text[0] = char(std::toupper(static_cast<unsigned char>(text[0])));
    return text;
}

int CFlash::GetDeviceInformation(uint8_t* buffer, long* length) {
    return BootBlockRead(boot::kCmdDeviceInfo, buffer, length);
}

int CFlash::GetTargetDevice(uint8_t* buffer, long* length) {
    return BootBlockRead(boot::kCmdTargetDevice, buffer, length);
}

// ---------------------------------------------------------------------------------------------------------
// Images

namespace {
// Where a record of the dual-bank gauge's image goes: bank 1 swaps or shifts the first two 4 KB blocks.
uint32_t DualBankAddress(TARGET_AREA area, int bank, uint32_t address) {
    const bool low = address < 0x1000;
    const bool second = address >= 0x1000 && address <= 0x1FFF;
    if (area == TARGET_CODE_ROM && bank == 1) return second ? address - 0x1000 : address;
    if (area == TARGET_FW_DUAL_BANK && bank == 0) return low ? address + 0x1000 : address;
    if (area == TARGET_FWUP_FW && bank == 1) return low ? address + 0x1000 : address;
    if ((area == TARGET_ALL || area == TARGET_FW_NO_LIMIT) && bank == 1)
        return low ? address + 0x1000 : second ? address - 0x1000 : address;
    return address;
}
}  // namespace

int CFlash::ReadMotFile(const char* names, TARGET_AREA area, int bank, long* sum) {
    std::vector<std::string> files = srec::SplitNames(names != nullptr ? names : "");
    std::memset(CODEROM, 0xFF, sizeof CODEROM);
    std::memset(DATAFLASH, 0xFF, sizeof DATAFLASH);
    if (files.empty()) {
        srec::ShowStatus(srec::Status::OpenError, motMessages);
        return 0;
    }
    srec::LoadOptions options;
    options.regions = {{0, CODEROM, sizeof CODEROM}, {DATAFLASH_START, DATAFLASH, sizeof DATAFLASH}};
    if (XmlFile.curDest == kDualBankDest)
        options.remap = [area, bank](uint32_t address) { return DualBankAddress(area, bank, address); };
    options.decipher = [](const std::string& cipher, std::string& plain) {
        return XmlFile.Decript(cipher, EN_DECRYPT_DATA, plain) != 0;
    };
    for (const std::string& file : files) {
        srec::Status status = srec::LoadFile(file, options);
        if (status != srec::Status::Ok) {
            srec::ShowStatus(status, motMessages);
            return 0;
        }
    }
    unsigned long total = 0;
    for (uint8_t b : CODEROM) total += b;
    for (uint8_t b : DATAFLASH) total += b;
    if (!SetBinaryData()) return 0;
    if (sum != nullptr) *sum = static_cast<long>(total & 0xFFFFFFFFul);
    return 1;
}

int CFlash::SetBinaryData() {
    recordCount = 0;
    std::memset(dataFlashBlockUsed, 0, sizeof dataFlashBlockUsed);
    int count = 0;
    if (!srec::BuildWriteRecords(CODEROM, sizeof CODEROM, 0, writeRecords, srec::WRITE_RECORD_MAX, count) ||
        !srec::BuildWriteRecords(DATAFLASH, sizeof DATAFLASH, DATAFLASH_START, writeRecords,
                                 srec::WRITE_RECORD_MAX, count)) {
        // Nothing is left to program from an image the table cannot hold.
        srec::ShowStatus(srec::Status::TooManyRecords, motMessages);
        return 0;
    }
    recordCount = count;
    for (int i = 0; i < count; ++i)
        if (uint32_t(writeRecords[i].address) >= DATAFLASH_START)
            dataFlashBlockUsed[DataFlashBlockOf(writeRecords[i].address)] = 1;
    return 1;
}

// ---------------------------------------------------------------------------------------------------------
// Normal-firmware prologue

namespace {
void TellBox(const PROLOGUE_OPTIONS& options, const PROLOGUE_BOX& box) {
    if (box.text.empty()) return;
    if (options.tell) return options.tell(box);
    CLinkBoxScope scope;
    platform::CurrentUi().MessageBox(box.text, box.caption, platform::Buttons::Ok, box.icon);
}

// Whether the user wants to leave the boot firmware; the port is open, so a tick inside the box must not
// close it.
bool AskToLeave(const PROLOGUE_OPTIONS& options) {
    CLinkBoxScope box;
    return platform::Ask(options.question, "Confirmation", platform::Buttons::YesNo, options.questionIcon) ==
           platform::Answer::Yes;
}
}  // namespace

bool CFlash::LeaveBootFirmware(const PROLOGUE_OPTIONS& options, OPERATION_MODE* mode) {
    OPERATION_MODE found = OPMODE_NORMAL;
    if (!GetOperationMode(&found)) return TellBox(options, options.modeFailure), options.goOnAfterFailure;
    if (mode != nullptr) *mode = found;
    if (found == OPMODE_NORMAL || options.inBoot == InBoot::Stay) return true;
    switch (options.inBoot) {
        case InBoot::Refuse:
            return TellBox(options, options.refused), false;
        case InBoot::AskWhenReady:
            if (found != OPMODE_BOOT_READY || !AskToLeave(options)) return true;
            break;
        case InBoot::Ask:
            if (!AskToLeave(options)) return TellBox(options, options.declined), false;
            break;
        case InBoot::Leave:
        case InBoot::Stay:
            break;
    }
    const bool left = EscapeFlashUpdateMode() != 0;
    if (!left) {
        TellBox(options, options.escapeFailure);
        if (!options.goOnAfterFailure) return false;
    }
    if (options.waitMs > 0)
        platform::Sleep(options.waitMs);
    else if (options.waitAfterEscape)
        platform::Sleep(theApp.waitAfterEscape);
    if (left && options.recheck) {
        if (!GetOperationMode(&found)) return TellBox(options, options.recheckFailure), false;
        if (found != OPMODE_NORMAL) return TellBox(options, options.escapeFailure), false;
    }
    if (mode != nullptr && left) *mode = OPMODE_NORMAL;
    return true;
}

std::optional<CPortSession> CFlash::NormalFirmwarePrologue(const PROLOGUE_OPTIONS& options) {
    if (options.stopLoggingGuard && !RunStopLoggingGuard(options.refuseWhileLogging)) return std::nullopt;
    std::optional<CPortSession> session(std::in_place);
    if (session->OpenFailed()) TellBox(options, options.portFailure);
    if (!*session) return std::nullopt;  // busy (the user was told) or the port did not open
    if (!LeaveBootFirmware(options)) return std::nullopt;
    return session;
}

// ---------------------------------------------------------------------------------------------------------
// The process-wide object

namespace {
platform::ProcessObject<CFlash> g_flash;
}

CFlash& Flash = g_flash.Get();

void CreateFlashObject() { g_flash.Construct(); }

void DestroyFlashObject() { g_flash.Destroy(); }

#include "link/Flash.h"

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

constexpr int kCodeBlocks = CODEROM_SIZE / 0x400;
constexpr int kDualBankDest = 1;
constexpr int kPageReadWaitAbove = 64;  // bytes; a longer page needs 2 ms between request and data

std::mutex g_guardMutex;
StopLoggingGuard g_guard;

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
            uint8_t name[SMBUS_BLOCK_MAX];
            long length = 0;
            if (!Serial.ReadCom(READ_BLOCK, theApp.smbusAddress, 0x21, name, &length, &status))
                return INTO_FU_FAILED;
            std::string_view connected(reinterpret_cast<const char*>(name),
                                       strnlen(reinterpret_cast<const char*>(name), size_t(length)));
            std::string_view configured(XmlFile.curInfo.Device,
                                        strnlen(XmlFile.curInfo.Device, sizeof XmlFile.curInfo.Device));
            if (connected != configured) {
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
        if (ReadStatus(&status)) return status;
    }
    return 0xFF;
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
    const uint8_t blocks[2] = {first, last};
    return SendErase(boot::kCmdEraseCode, blocks, 2) && EraseWait() == 0 ? 1 : 0;
}

int CFlash::BlockErase_DF(uint8_t block) {
    return SendErase(boot::kCmdEraseData, &block, 1) && EraseWait() == 0 ? 1 : 0;
}

// A range from the definition: outside the code flash it fails like a refused erase.
int CFlash::EraseCode(int first, int last) {
    if (first < 0 || last < first || last >= kCodeBlocks) return 0;
    return BlockErase(uint8_t(first), uint8_t(last));
}

// The data-flash blocks that hold the addresses start..end.
int CFlash::EraseDataBlocks(int start, int end) {
    const int first = (start - int(DATAFLASH_START)) / 0x400;
    const int last = (end - int(DATAFLASH_START)) / 0x400;
    if (start < int(DATAFLASH_START) || last < first || last >= DATAFLASH_BLOCKS) return 0;
    for (int b = first; b <= last; ++b)
        if (!BlockErase_DF(uint8_t(b))) return 0;
    return 1;
}

namespace {
// Shows the step's message when it failed; the scheme then ends.
bool Step(int ok, const char* message) {
    if (!ok) Tell(message);
    return ok != 0;
}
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
        !Step(EraseDataBlocks(Area(AREA_FLEXIBLE).start, Area(AREA_FLEXIBLE).end),
              "Erase Error ! (Flexible data)"))
        return 0;
    if (IsAnyOf(area, {TARGET_ALL, TARGET_OWN, TARGET_ALL_DATA}) && Present(AREA_OWN) &&
        !Step(EraseDataBlocks(Area(AREA_OWN).start, Area(AREA_OWN).end), "Erase Error ! (Calibration data)"))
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
    return XmlFile.curDest == kDualBankDest ? EraseDualBank(area, bank) : EraseScheme(area, bank);
}

// ---------------------------------------------------------------------------------------------------------
// Programming

int CFlash::WriteAll(bool pec) {
    recordsDone = 0;
    for (int i = 0; i < recordCount; ++i) {
        const ST_WRITE_RECORD& rec = writeRecords[i];
        if (!PageWrite(rec.address, rec.data, rec.length, pec)) {
            platform::Sleep(1);
            if (!PageWrite(rec.address, rec.data, rec.length, pec)) return 0;
        }
        ++recordsDone;
    }
    return 1;
}

int CFlash::VerifyAll(bool pec, THREAD_EXIT* code) {
    if (code == nullptr) return 0;
    recordsDone = 0;
    uint8_t buffer[srec::WRITE_RECORD_BYTES];
    for (int i = 0; i < recordCount; ++i) {
        const ST_WRITE_RECORD& rec = writeRecords[i];
        if (!PageRead(rec.address, buffer, rec.length, pec)) {
            platform::Sleep(1);
            if (!PageRead(rec.address, buffer, rec.length, pec)) {
                *code = THREAD_EXIT_READ;
                return 0;
            }
        }
        if (std::memcmp(buffer, rec.data, rec.length) != 0) {
            *code = THREAD_EXIT_VERIFY;
            return 0;
        }
        ++recordsDone;
    }
    *code = THREAD_EXIT_SUCCESS;
    return 1;
}

int CFlash::WritefromFile_Write_Bin() { return WriteAll(false); }
int CFlash::WritefromFile_Write_Bin_withPEC() { return WriteAll(true); }
int CFlash::WritefromFile_Verify_Bin(THREAD_EXIT* code) { return VerifyAll(false, code); }
int CFlash::WritefromFile_Verify_Bin_withPEC(THREAD_EXIT* code) { return VerifyAll(true, code); }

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
            dataFlashBlockUsed[(uint32_t(writeRecords[i].address) - DATAFLASH_START) / 0x400] = 1;
    return 1;
}

// ---------------------------------------------------------------------------------------------------------
// Normal-firmware prologue

CLinkLease CFlash::NormalFirmwarePrologue(const PROLOGUE_OPTIONS& options) {
    if (!RunStopLoggingGuard(options.refuseWhileLogging)) return {};
    CLinkLease lease = Serial.TryLeaseOrTell();
    if (!lease) return {};
    if (!Serial.OpenComPort()) return {};
    OPERATION_MODE mode;
    if (!GetOperationMode(&mode)) {
        Serial.CloseComPort();
        return {};
    }
    if (mode != OPMODE_NORMAL) {
        platform::Answer answer;
        {
            CLinkBoxScope box;  // the port is open: a tick inside the box must not close it
            answer = platform::Ask(options.question, "Confirmation", platform::Buttons::YesNo,
                                   platform::Icon::Warning);
        }
        if (answer != platform::Answer::Yes) {
            Serial.CloseComPort();
            return {};
        }
        if (!EscapeFlashUpdateMode()) {
            Tell(options.escapeFailure);
            Serial.CloseComPort();
            return {};
        }
        if (options.waitAfterEscape) platform::Sleep(theApp.waitAfterEscape);
    }
    return lease;
}

// ---------------------------------------------------------------------------------------------------------
// The process-wide object

namespace {
platform::ProcessObject<CFlash> g_flash;
}

CFlash& Flash = g_flash.Get();

void CreateFlashObject() { g_flash.Construct(); }

void DestroyFlashObject() { g_flash.Destroy(); }

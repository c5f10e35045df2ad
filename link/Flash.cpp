/*
 * Implements CFlash's boot-firmware primitives: telling the running firmware from status reads,
 * entering and leaving the boot firmware, single page transfers, and loading S-record images into
 * CODEROM and DATAFLASH. GetOperationMode is the shared probe: SetFlashUpdateMode calls it before
 * and after the enter-boot word write, and as a side effect it switches the I2C clock (board
 * default for normal firmware, 100 kHz for the boot firmware). ReadMotFile clears and fills both
 * images and then calls SetBinaryData, which rebuilds writeRecords, recordCount and
 * dataFlashBlockUsed from them. Every transaction goes through Serial at the settings' boot or
 * SMBus address.
 */
#include "link/Flash.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "definitions/XmlFile.h"
#include "link/BootProtocol.h"
#include "link/FlashInternal.h"
#include "link/Serial.h"
#include "platform/Clock.h"
#include "platform/ProcessObject.h"
#include "platform/Profile.h"
#include "platform/Ui.h"

using namespace flash_detail;

namespace {
constexpr int kPageReadWaitAbove = 64;  // bytes; a longer page needs 2 ms between request and data
}  // namespace

void flash_detail::Tell(const std::string& text) {
    CLinkBoxScope box;
    platform::Message(text);
}

// Images start erased (0xFF). Every destination row gets the default codes, and two rows are then
// overridden. The columns follow SetCommonCmd's order: ExtraFuncCmd, OperationStatusCmd, SealCmd,
// PfCmd.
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
    return Serial.ReadCom(READ_BLOCK, Serial.settings.bootAddress, command, buffer, length, &status);
}

int CFlash::ReadStatus(uint8_t* status) {
    uint8_t buffer[SMBUS_BLOCK_MAX];
    long length = 0;
    // An answer of any length other than one byte counts as no answer, the same as a failed read.
    if (!BootBlockRead(boot::kCmdStatus, buffer, &length) || length != 1) return 0;
    *status = buffer[0];
    return 1;
}

// A status read that fails twice, 100 ms apart, is taken as normal firmware, since only the boot
// firmware answers at the boot address. Status 0 is ready and 0xFF is its own state. Any other
// value sends the empty probe: a refused probe gives REFUSED, and otherwise the status must then
// read 0 for READY or the result is NORMAL. With a non-null mode it always returns 1.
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
        if (!Serial.WriteBlockBytes(Serial.settings.bootAddress, boot::kCmdProbe, nullptr, 0, &st))
            result = OPMODE_BOOT_REFUSED;
        else
            result = ReadStatus(&status) && status == 0 ? OPMODE_BOOT_READY : OPMODE_NORMAL;
    }
    // Leaves the clock matching the detected firmware, so later transactions run at the right
    // speed.
    Serial.ChangeI2cClock(result == OPMODE_NORMAL ? CLOCK_BOARD_DEFAULT : CLOCK_100KHZ);
    *mode = result;
    return 1;
}

// GetOperationMode's return is ignored; it only fails for a null mode. A gauge already READY skips
// straight to the clock and version read.
INTO_FU_RESULT CFlash::SetFlashUpdateMode() {
    OPERATION_MODE mode;
    GetOperationMode(&mode);
    if (mode == OPMODE_BOOT_FF || mode == OPMODE_BOOT_REFUSED) return INTO_FU_FAILED;
    if (mode == OPMODE_NORMAL) {
        long status;
        // Only a zero UNCHECK_DEVICE setting (the default "0") runs the device-name check before
        // entering the boot firmware.
        if (platform::GetProfileInt(Serial.settings.iniPath, "OPTIONS", "UNCHECK_DEVICE", "0", 1, 16) == 0) {
            std::string connected;
            const int read = ReadDeviceName(connected);
            if (read <= 0) return INTO_FU_FAILED;  // no trustworthy name: a communication failure
            if (read == 2) {
                Tell(kDeviceMismatchMessage);
                return INTO_FU_FAILED;
            }
        }
        long guard = boot::kEnterBootGuard;
        // The guard word goes to the normal firmware's SMBus address. After 200 ms the gauge must
        // report READY, or entry counts as failed.
        if (!Serial.WriteCom(WRITE_WORD, Serial.settings.smbusAddress, boot::kCmdEnterBoot, &guard, 0,
                             &status))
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
    // Bounded by the field's size because Device need not hold a terminator.
    const std::string_view configured(XmlFile.curInfo.Device,
                                      strnlen(XmlFile.curInfo.Device, sizeof XmlFile.curInfo.Device));
    auto read = [&](std::string& out) {
        uint8_t buffer[SMBUS_BLOCK_MAX];
        long length = 0, status;
        if (!Serial.ReadCom(READ_BLOCK, Serial.settings.smbusAddress, 0x21, buffer, &length, &status) ||
            length <= 0)
            return false;
        // The name ends at the first NUL inside the answered length.
        out.assign(reinterpret_cast<const char*>(buffer),
                   strnlen(reinterpret_cast<const char*>(buffer), size_t(length)));
        return true;
    };
    auto cutShort = [&](const std::string& n) {
        // For example, configured "ABC123" read as "ABC" counts as cut short, not as a different
        // device.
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
    // Traces: first read failed and second "XYZ" gives 2; "XYZ" then "XYZ" gives 2; "XYZ" then
    // "QRS" gives 0, since two disagreeing names are not trusted.
    return !firstRead || first == name ? 2 : 0;
}

int CFlash::EscapeFlashUpdateMode() {
    long status;
    const uint8_t leave = boot::kLeaveByte;
    // If the leave command is not acknowledged, the clock stays at 100 kHz and no seal is tried.
    if (!Serial.WriteBlockBytes(Serial.settings.bootAddress, boot::kCmdLeave, &leave, 1, &status)) return 0;
    Serial.ChangeI2cClock(CLOCK_BOARD_DEFAULT);
    // Only AUTO_SEAL equal to 1 seals; any other value reports success right after leaving.
    if (platform::GetProfileInt(Serial.settings.iniPath, "COMMON", "AUTO_SEAL", "0", 1, 10) != 1) return 1;

    bool sealed = false;
    const int sealCmd = Serial.SealCmd;
    if (sealCmd >= 0 && sealCmd <= 0xFF) {  // an unset code is never sent
        long zero = 0;
        // Sealing writes word 0 to the seal code and waits 300 ms. It counts only when a read of
        // that code returns 0. A failure returns 0 even though the boot firmware was already left.
        if (Serial.WriteCom(WRITE_WORD, Serial.settings.smbusAddress, sealCmd, &zero, 0, &status)) {
            platform::Sleep(300);
            long value = -1;
            sealed =
                Serial.ReadCom(READ_WORD, Serial.settings.smbusAddress, sealCmd, &value, nullptr, &status) &&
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
    // A zero length is refused before any transaction.
    if (buffer == nullptr || length == 0) return 0;
    long status;
    if (!Serial.PageReadRequest(address, length, pec, &status)) {
        std::memset(buffer, 0, length);  // nothing of an earlier page may pass for this one
        return 0;
    }
    // For example, a 64-byte page reads without a pause, while a 65-byte page waits 2 ms.
    if (length > kPageReadWaitAbove) platform::Sleep(2);
    return Serial.PageReadData(buffer, length, pec, &status);
}

int CFlash::PageWrite(long address, const uint8_t* data, uint8_t length, bool pec) {
    if (data == nullptr) return 0;
    long status;
    return Serial.PageWrite(address, data, length, pec, &status);
}

// The four public transfers differ only in the pec flag passed to PageRead or PageWrite.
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
    // With area TARGET_ALL and bank 1: 0x0800 maps to 0x1800, 0x1800 to 0x0800, and 0x2000 stays.
    // With TARGET_FW_DUAL_BANK and bank 0: 0x0800 maps to 0x1800 and 0x1800 stays.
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
    // A null names is read as an empty list, which ends below with the open-error status.
    std::vector<std::string> files = srec::SplitNames(names != nullptr ? names : "");
    // Images are cleared before any check, so a failed load still leaves both erased.
    std::memset(CODEROM, 0xFF, sizeof CODEROM);
    std::memset(DATAFLASH, 0xFF, sizeof DATAFLASH);
    if (files.empty()) {
        srec::ShowStatus(srec::Status::OpenError, motMessages);
        return 0;
    }
    srec::LoadOptions options;
    options.regions = {{0, CODEROM, sizeof CODEROM}, {DATAFLASH_START, DATAFLASH, sizeof DATAFLASH}};
    // The remap applies only on the dual-bank destination; elsewhere records land at their own
    // addresses.
    if (XmlFile.curDest == kDualBankDest)
        options.remap = [area, bank](uint32_t address) { return DualBankAddress(area, bank, address); };
    options.decipher = [](const std::string& cipher, std::string& plain) {
        return XmlFile.Decript(cipher, EN_DECRYPT_DATA, plain) != 0;
    };
    // Files load in order into the same images, and the first failing file's status is shown and
    // ends the load.
    for (const std::string& file : files) {
        srec::Status status = srec::LoadFile(file, options);
        if (status != srec::Status::Ok) {
            srec::ShowStatus(status, motMessages);
            return 0;
        }
    }
    // The sum covers the whole images, fill bytes included. An image with nothing loaded sums to
    // 0x21000 * 0xFF = 0x20DF000.
    unsigned long total = 0;
    for (uint8_t b : CODEROM) total += b;
    for (uint8_t b : DATAFLASH) total += b;
    // The sum is written only once the records were built.
    if (!SetBinaryData()) return 0;
    if (sum != nullptr) *sum = static_cast<long>(total & 0xFFFFFFFFul);
    return 1;
}

int CFlash::SetBinaryData() {
    // Reset first, so an image the table cannot hold leaves no records and no used blocks.
    recordCount = 0;
    std::memset(dataFlashBlockUsed, 0, sizeof dataFlashBlockUsed);
    int count = 0;
    // count carries across both calls, so data-flash records follow the code-flash records in
    // writeRecords.
    if (!srec::BuildWriteRecords(CODEROM, sizeof CODEROM, 0, writeRecords, srec::WRITE_RECORD_MAX, count) ||
        !srec::BuildWriteRecords(DATAFLASH, sizeof DATAFLASH, DATAFLASH_START, writeRecords,
                                 srec::WRITE_RECORD_MAX, count)) {
        // Nothing is left to program from an image the table cannot hold.
        srec::ShowStatus(srec::Status::TooManyRecords, motMessages);
        return 0;
    }
    recordCount = count;
    // Marks each data-flash block that some record starts in; code-flash records lie below
    // DATAFLASH_START and mark nothing.
    for (int i = 0; i < count; ++i)
        if (uint32_t(writeRecords[i].address) >= DATAFLASH_START)
            dataFlashBlockUsed[DataFlashBlockOf(writeRecords[i].address)] = 1;
    return 1;
}

// ---------------------------------------------------------------------------------------------------------
// The process-wide object

namespace {
platform::ProcessObject<CFlash> g_flash;
}

// Flash is bound once to the object g_flash holds; CreateFlashObject and DestroyFlashObject build
// and end that object.
CFlash& Flash = g_flash.Get();

void CreateFlashObject() { g_flash.Construct(); }

void DestroyFlashObject() { g_flash.Destroy(); }

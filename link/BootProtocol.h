#pragma once
// The boot firmware's command set and the tool's own page-transfer framing, shared by the flash engine,
// both boards and the simulated gauge (docs/board-framing.md).
#include <cstdint>

namespace boot {

constexpr int kBootAddress = 0x16;  // 8-bit form

constexpr uint8_t kCmdStatus = 0x70;       // block read, 1 byte: 0 ready
constexpr uint8_t kCmdProbe = 0x50;        // block write, 0 bytes
constexpr uint8_t kCmdVersion = 0x55;      // block read
constexpr uint8_t kCmdDeviceInfo = 0x59;   // block read
constexpr uint8_t kCmdTargetDevice = 0x5A; // block read
constexpr uint8_t kCmdEraseCode = 0x20;    // block write: first block, last block
constexpr uint8_t kCmdEraseData = 0x21;    // block write: data-flash block 0..3
constexpr uint8_t kCmdLeave = 0x00;        // block write: 0xD0
constexpr uint8_t kLeaveByte = 0xD0;
constexpr uint8_t kCmdBankRead = 0x7C;     // block read: active firmware bank (dual-bank gauges)

// A dual-bank gauge running bank 1 swaps the first two 4 KB blocks of the code flash for page reads and
// writes, while its erase commands take the physical block numbers: a page at address reaches the physical
// byte BankPageAddress(bank, address). (The erase scheme of bank 1 and the image remap rely on this.)
constexpr uint32_t kBankSwapSize = 0x1000;
constexpr uint32_t BankPageAddress(int bank, uint32_t address) {
    return bank == 1 && address < 2 * kBankSwapSize ? address ^ kBankSwapSize : address;
}

// Page framing (our own): raw I2C messages at the boot address.
constexpr uint8_t kCmdPageWrite = 0x7A;    // [0x7A][n+4][addr lo][addr mid][addr hi][n][data * n](PEC)
constexpr uint8_t kCmdPageRequest = 0x7B;  // [0x7B][4][addr lo][addr mid][addr hi][n](PEC)
constexpr uint8_t kCmdPageData = 0x7D;     // write [0x7D], read [n][data * n](PEC)

// Normal firmware: word write of this guard value to command 0x5A enters the boot firmware.
constexpr uint8_t kCmdEnterBoot = 0x5A;
constexpr uint16_t kEnterBootGuard = 0xB007;

}  // namespace boot

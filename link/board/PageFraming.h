#pragma once
// The tool's own framing of boot-mode page transfers, and the SMBus block messages it rides on
// (docs/board-framing.md). Written once: the boards encode, the simulated gauge decodes.
//
// A page write is an SMBus block write of boot::kCmdPageWrite whose payload is
//     [address bits 7-0][address bits 15-8][address bits 23-16][n][n data bytes]
// a page read is a block write of boot::kCmdPageRequest with the payload [address x3][n], then a block
// read of boot::kCmdPageData that returns the n bytes. With PEC each message carries the SMBus PEC.
#include <cstdint>
#include <span>
#include <vector>

namespace framing {

bool ValidPageLength(int length);  // 1..FLASH_PAGE_MAX

// Payloads of the two block writes (without command and count).
std::vector<uint8_t> PageWritePayload(uint32_t address, std::span<const uint8_t> data);
std::vector<uint8_t> PageRequestPayload(uint32_t address, int length);

// Device side. False for a payload that is not a well-formed frame (length byte disagreeing with the
// data, a length outside 1..FLASH_PAGE_MAX).
struct PageWrite {
    uint32_t address = 0;
    std::span<const uint8_t> data;  // points into the payload
};
bool DecodePageWrite(std::span<const uint8_t> payload, PageWrite& out);
struct PageRequest {
    uint32_t address = 0;
    int length = 0;
};
bool DecodePageRequest(std::span<const uint8_t> payload, PageRequest& out);

// Raw I2C messages, for adapters that move plain I2C messages (i2c-dev I2C_RDWR) and for device models
// that take them. addr8 is the 8-bit address form; it enters only the PEC.
//
// Block write message: [command][count][payload](PEC).
std::vector<uint8_t> EncodeBlockWrite(uint8_t addr8, uint8_t command, std::span<const uint8_t> payload,
                                      bool pec);
// Device side: takes the message apart; a PEC byte is recognised by the length (count + 3 bytes) and
// checked. Returns LINK_STATUS_OK or a failure status (short or inconsistent message, PEC mismatch).
uint32_t DecodeBlockWrite(uint8_t addr8, std::span<const uint8_t> message, uint8_t& command,
                          std::vector<uint8_t>& payload, bool& hadPec);

// Block read: the write message is [command], the read message [count][data](PEC).
int BlockReadLength(int dataLength, bool pec);
// Device side: the bytes the device sends for data.
std::vector<uint8_t> EncodeBlockReadReply(uint8_t addr8, uint8_t command, std::span<const uint8_t> data,
                                          bool pec);
// Host side: checks the count (expected >= 0: the count must be exactly that, fewer is a short block;
// expected < 0: any count the message holds) and the PEC, and fills data. data is emptied on failure.
uint32_t DecodeBlockRead(uint8_t addr8, uint8_t command, std::span<const uint8_t> message, bool pec,
                         int expected, std::vector<uint8_t>& data);

// The three page messages at the boot address.
std::vector<uint8_t> PageWriteMessage(uint32_t address, std::span<const uint8_t> data, bool pec);
std::vector<uint8_t> PageRequestMessage(uint32_t address, int length, bool pec);
// The page-data read: write [kCmdPageData], then read PageDataReadLength bytes and decode them.
int PageDataReadLength(int length, bool pec);
uint32_t DecodePageData(std::span<const uint8_t> message, int length, bool pec, std::vector<uint8_t>& data);

}  // namespace framing

#pragma once
// The communication-board library as the link sees it: exactly the operations CSerial and CFlash use.
// Implementations: the simulated board (sim/) and the Linux i2c-dev board (link/board/LinuxBoard.h).
// Every SMBus call takes the 8-bit address form the tool keeps (0x16 = 7-bit 0x0B).
#include <cstdint>
#include <string>
#include <vector>

// Link status word: bit 28 set means the transaction failed; the low byte is the error code.
constexpr uint32_t LINK_STATUS_OK = 0x00000000;
constexpr uint32_t LINK_STATUS_FAIL = 0x10000000;
constexpr uint32_t LINK_STATUS_PEC_ERROR = 0x20000000;  // set together with LINK_STATUS_FAIL
enum LINK_ERROR : uint8_t {
    LINK_ERR_NONE = 0x00,
    LINK_ERR_NACK = 0x01,        // no acknowledge from the device
    LINK_ERR_TIMEOUT = 0x02,     // bus or device time-out
    LINK_ERR_PEC = 0x03,         // packet error code mismatch
    LINK_ERR_SHORT = 0x04,       // block shorter than announced or than asked for
    LINK_ERR_BUS = 0x05,         // arbitration loss, adapter error
    LINK_ERR_NOT_OPEN = 0x06,    // port not open
    LINK_ERR_BAD_ARG = 0x07,     // length or data out of range
    LINK_ERR_BUSY = 0x08,        // the link is leased by another operation
};
inline bool LinkFailed(uint32_t status) { return (status & LINK_STATUS_FAIL) != 0; }
inline uint32_t LinkFailure(uint8_t code, bool pec = false) {
    return LINK_STATUS_FAIL | (pec ? LINK_STATUS_PEC_ERROR : 0) | code;
}

// Largest block an SMBus block read may return to the caller (SMBus 3.0 allows 255 data bytes).
constexpr int SMBUS_BLOCK_MAX = 255;
// Largest boot-mode page transfer.
constexpr int FLASH_PAGE_MAX = 160;

class CBoard {
public:
    virtual ~CBoard() = default;

    // Port search: each appends the port names it finds (room for 10 per search).
    virtual void SearchPorts_4410(std::vector<std::string>& ports) = 0;
    virtual void SearchPorts(const std::string& key, std::vector<std::string>& ports) = 0;

    virtual int OpenSerial(const std::string& port) = 0;  // non-zero on success
    virtual void CloseSerial() = 0;
    virtual uint32_t SetClock() = 0;                        // board default I2C clock
    virtual int OutPortB(const uint8_t* bytes, int length) = 0;  // raw board output
    virtual bool SetPECEnable(char onOff) = 0;             // '1' on, '0' off; false: not switched

    virtual uint32_t QuickCommand(long address) = 0;
    virtual uint32_t ReceiveByte(long address, long* value) = 0;
    virtual uint32_t ReadByte(long address, long command, long* value) = 0;
    virtual uint32_t ReadWord(long address, long command, long* value) = 0;
    // bytes must hold SMBUS_BLOCK_MAX bytes; count receives the number of data bytes.
    virtual uint32_t ReadBlock(long address, long command, uint8_t* bytes, long* count) = 0;
    virtual uint32_t SendByte(long address, long value) = 0;
    virtual uint32_t WriteByte(long address, long command, long value) = 0;
    virtual uint32_t WriteWord(long address, long command, long value) = 0;
    virtual uint32_t ProcessCall(long address, long command, long value) = 0;
    // hexText: two upper-case hexadecimal digits per byte; count: number of bytes.
    virtual uint32_t WriteBlock(long address, long command, const char* hexText, long count) = 0;

    virtual int GetBoardVersion(const std::string& port, char* text, int size) = 0;  // non-zero on success

    // Boot-mode page transfer at the boot address (framing in docs/board-framing.md).
    virtual uint32_t FlashRead_M(long address, int length, bool pec) = 0;
    virtual uint32_t FlashRead_2(uint8_t* buffer, int length, bool pec) = 0;
    virtual uint32_t FlashWrite_M(long address, const uint8_t* data, int length, bool pec) = 0;
};

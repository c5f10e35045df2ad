#pragma once
// SMBus packet error checking: CRC-8 (polynomial x^8 + x^2 + x + 1, initial value 0) over every byte of a
// transaction as it crosses the bus, address bytes included.
#include <cstddef>
#include <cstdint>
#include <span>

namespace smbus {

// The SMBus transaction kinds a board offers.
enum class Kind : uint8_t {
    Quick,
    ReceiveByte,
    ReadByte,
    ReadWord,
    ReadBlock,
    SendByte,
    WriteByte,
    WriteWord,
    WriteBlock,
    ProcessCall,
};
const char* KindName(Kind kind);
// True when the device sends bytes back (and so the PEC byte comes from the device).
bool HasReadPhase(Kind kind);
// True when a command byte follows the write address.
bool HasCommand(Kind kind);

uint8_t Crc8(std::span<const uint8_t> bytes, uint8_t crc = 0);

// PEC of one transaction. addr8 is the 8-bit address form (0x16); writeData are the bytes after the
// command (send byte: the byte itself; write block: the data without the count, which is added here);
// readData the bytes the device sends (read block: the data without the count). Quick commands carry
// no PEC; the result for them is meaningless.
uint8_t TransactionPec(Kind kind, uint8_t addr8, uint8_t command, std::span<const uint8_t> writeData,
                       std::span<const uint8_t> readData);

// Number of bytes on the wire (address bytes, command, count, data, PEC) of a complete transaction.
int WireBytes(Kind kind, size_t writeLength, size_t readLength, bool pec);

}  // namespace smbus

/*
 * Computes SMBus packet error codes with a table-driven CRC-8, and counts the bytes a transaction
 * puts on the wire. The 256-entry table is built at compile time. Step folds one byte through it,
 * Crc8 folds a span, and TransactionPec feeds them the address, command, count and data bytes in
 * bus order. HasCommand and HasReadPhase decide which of those bytes a given Kind carries, and
 * WireBytes applies the same per-kind rules to lengths instead of bytes.
 */
#include "link/board/SmbusPec.h"

#include <array>

namespace smbus {

namespace {

// Each entry is the CRC of the single byte i: eight left shifts, XORing in 0x07 (the x^2 + x + 1
// terms) whenever the top bit falls out.
constexpr std::array<uint8_t, 256> MakeTable() {
    std::array<uint8_t, 256> table{};
    for (int i = 0; i < 256; ++i) {
        uint8_t crc = static_cast<uint8_t>(i);
        for (int bit = 0; bit < 8; ++bit)
            crc = static_cast<uint8_t>((crc & 0x80) ? (crc << 1) ^ 0x07 : crc << 1);
        table[i] = crc;
    }
    return table;
}
constexpr std::array<uint8_t, 256> kTable = MakeTable();

// The register and the next byte are XORed before the eight shifts, so one lookup equals
// processing that byte bit by bit from crc.
uint8_t Step(uint8_t crc, uint8_t byte) { return kTable[crc ^ byte]; }

}  // namespace

const char* KindName(Kind kind) {
    switch (kind) {
        case Kind::Quick:
            return "Quick";
        case Kind::ReceiveByte:
            return "ReceiveByte";
        case Kind::ReadByte:
            return "ReadByte";
        case Kind::ReadWord:
            return "ReadWord";
        case Kind::ReadBlock:
            return "ReadBlock";
        case Kind::SendByte:
            return "SendByte";
        case Kind::WriteByte:
            return "WriteByte";
        case Kind::WriteWord:
            return "WriteWord";
        case Kind::WriteBlock:
            return "WriteBlock";
        case Kind::ProcessCall:
            return "ProcessCall";
    }
    return "?";
}

bool HasReadPhase(Kind kind) {
    return kind == Kind::ReceiveByte || kind == Kind::ReadByte || kind == Kind::ReadWord ||
           kind == Kind::ReadBlock || kind == Kind::ProcessCall;
}

bool HasCommand(Kind kind) {
    return kind != Kind::Quick && kind != Kind::ReceiveByte && kind != Kind::SendByte;
}

uint8_t Crc8(std::span<const uint8_t> bytes, uint8_t crc) {
    for (uint8_t b : bytes) crc = Step(crc, b);
    return crc;
}

uint8_t TransactionPec(Kind kind, uint8_t addr8, uint8_t command, std::span<const uint8_t> writeData,
                       std::span<const uint8_t> readData) {
    uint8_t crc = 0;
    // ReceiveByte has no write phase; every other kind starts with the write address.
    const bool writePhase = kind != Kind::ReceiveByte;
    if (writePhase) {
        // The write address has the R/W bit cleared and the read phase repeats it with the bit
        // set, so 0x16 goes out as 0x16 and then 0x17.
        crc = Step(crc, static_cast<uint8_t>(addr8 & 0xFE));
        if (HasCommand(kind)) crc = Step(crc, command);
        // Only WriteBlock puts a count in the write phase; ProcessCall's two bytes are plain
        // writeData.
        if (kind == Kind::WriteBlock) crc = Step(crc, static_cast<uint8_t>(writeData.size()));
        crc = Crc8(writeData, crc);
    }
    if (HasReadPhase(kind)) {
        crc = Step(crc, static_cast<uint8_t>(addr8 | 0x01));
        if (kind == Kind::ReadBlock) crc = Step(crc, static_cast<uint8_t>(readData.size()));
        crc = Crc8(readData, crc);
    }
    return crc;
}

// Example: ReadWord with PEC counts address and command (2), read address and two data bytes (3),
// and the PEC byte (1), which gives 6.
int WireBytes(Kind kind, size_t writeLength, size_t readLength, bool pec) {
    int n = 0;
    if (kind != Kind::ReceiveByte)
        n += 1 + (HasCommand(kind) ? 1 : 0) + (kind == Kind::WriteBlock ? 1 : 0) +
             static_cast<int>(writeLength);
    if (HasReadPhase(kind)) n += 1 + (kind == Kind::ReadBlock ? 1 : 0) + static_cast<int>(readLength);
    if (pec && kind != Kind::Quick) n += 1;
    return n;
}

}  // namespace smbus

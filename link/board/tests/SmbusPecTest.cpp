/*
 * Checks the SMBus PEC arithmetic: Crc8 against known check values, and TransactionPec and
 * WireBytes for each transaction kind against the exact bytes that kind puts on the wire,
 * including its address bytes.
 */
#include <gtest/gtest.h>

#include <vector>

#include "link/board/SmbusPec.h"

using smbus::Kind;

TEST(SmbusPec, Crc8CheckValue) {
    const std::string text = "123456789";
    // This is the usual CRC-8 check string, and 0xF4 is the usual result for this CRC.
    EXPECT_EQ(smbus::Crc8({reinterpret_cast<const uint8_t*>(text.data()), text.size()}), 0xF4);
    // The CRC starts at zero, so an empty input gives zero.
    EXPECT_EQ(smbus::Crc8({}), 0x00);
    const uint8_t one[] = {0x01};
    // With a zero start, the single byte 0x01 shifted through eight rounds leaves the polynomial
    // itself, 0x07.
    EXPECT_EQ(smbus::Crc8(one), 0x07);
}

// The PEC of each kind is the CRC over exactly the bytes on the wire.
TEST(SmbusPec, TransactionPecCoversTheWireBytes) {
    struct Case {
        Kind kind;
        std::vector<uint8_t> write, read;
        std::vector<uint8_t> wire;  // address bytes included
        int wireBytesWithPec;
    };
    // Reads repeat the address with its low bit set (0x16, then 0x17) after the command, and a
    // receive byte sends only that read address; block kinds carry a count byte (0x03, 0x02) ahead
    // of their data. Each wire count with PEC is the byte count of wire plus one.
    const Case cases[] = {
        {Kind::ReceiveByte, {}, {0x42}, {0x17, 0x42}, 3},
        {Kind::ReadByte, {}, {0x42}, {0x16, 0x0D, 0x17, 0x42}, 5},
        {Kind::ReadWord, {}, {0x34, 0x12}, {0x16, 0x0D, 0x17, 0x34, 0x12}, 6},
        {Kind::ReadBlock, {}, {0xAA, 0xBB, 0xCC}, {0x16, 0x0D, 0x17, 0x03, 0xAA, 0xBB, 0xCC}, 8},
        {Kind::SendByte, {0x0D}, {}, {0x16, 0x0D}, 3},
        {Kind::WriteByte, {0x42}, {}, {0x16, 0x0D, 0x42}, 4},
        {Kind::WriteWord, {0x34, 0x12}, {}, {0x16, 0x0D, 0x34, 0x12}, 5},
        {Kind::WriteBlock, {0x01, 0xA0}, {}, {0x16, 0x0D, 0x02, 0x01, 0xA0}, 6},
        {Kind::ProcessCall, {0x34, 0x12}, {0x78, 0x56}, {0x16, 0x0D, 0x34, 0x12, 0x17, 0x78, 0x56}, 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(smbus::KindName(c.kind));
        const uint8_t command = smbus::HasCommand(c.kind) ? 0x0D : 0x00;
        EXPECT_EQ(smbus::TransactionPec(c.kind, 0x16, command, c.write, c.read), smbus::Crc8(c.wire));
        EXPECT_EQ(smbus::WireBytes(c.kind, c.write.size(), c.read.size(), true), c.wireBytesWithPec);
        EXPECT_EQ(smbus::WireBytes(c.kind, c.write.size(), c.read.size(), false), c.wireBytesWithPec - 1);
    }
    // A quick command puts only its address byte on the wire, and no PEC is added even when asked
    // for.
    EXPECT_EQ(smbus::WireBytes(Kind::Quick, 0, 0, true), 1);  // quick commands never carry a PEC
}

/*
 * Tests CLinuxBoard against FakeI2cDevice by comparing the exact bus bytes each board call
 * produces, with and without PEC. The fixture gives a fake to the board and keeps a raw pointer
 * for inspecting calls and wire. Count tallies call-log entries by prefix. TxCases holds one case
 * per transaction kind with its expected wire and route, SMBus call or plain I2C, and LoadReplies
 * gives the slave the matching answers. The other tests cover caching of slave and PEC settings,
 * errno mapping, argument checks, adapter functionality limits, empty and long blocks, port names,
 * and the system device on a temporary folder.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>

#include "FakeI2cDevice.h"
#include "link/BootProtocol.h"
#include "link/board/LinuxBoard.h"
#include "link/board/SmbusPec.h"

namespace {

using Wire = FakeI2cDevice::Xfer;

class LinuxBoardTest : public testing::Test {
  protected:
    // dev stays valid only while board owns the fake; after board.reset() it must not be used.
    LinuxBoardTest() {
        auto fake = std::make_unique<FakeI2cDevice>();
        dev = fake.get();
        board = std::make_unique<CLinuxBoard>(std::move(fake));
    }
    // Adapter 3 is in the fake's default list; OpenSerial returns 1 on success.
    void Open() { ASSERT_EQ(board->OpenSerial("COMI2C3"), 1); }
    int Count(const std::string& prefix) const {
        return static_cast<int>(std::count_if(dev->calls.begin(), dev->calls.end(),
                                              [&](const std::string& c) { return c.rfind(prefix, 0) == 0; }));
    }

    FakeI2cDevice* dev;
    std::unique_ptr<CLinuxBoard> board;
};

// The PEC a correct sender appends: the CRC over every address byte and data byte of the transfer.
Wire WithPec(Wire w) {
    // Folds each address byte (7-bit address shifted, R/W in bit 0) and then the message bytes.
    // The result goes on the last message, which is where the host puts it for a write and the
    // slave for a read.
    uint8_t crc = 0;
    for (const auto& m : w) {
        const uint8_t a = static_cast<uint8_t>(m.addr7 << 1 | (m.read ? 1 : 0));
        crc = smbus::Crc8({&a, 1}, crc);
        crc = smbus::Crc8(m.bytes, crc);
    }
    w.back().bytes.push_back(crc);
    return w;
}

// Board calls take the 8-bit form, so 0x16 in a call appears as A on the wire.
constexpr uint16_t A = 0x0B;  // the gauge, 8-bit 0x16

struct TxCase {
    const char* name;
    std::function<uint32_t(CLinuxBoard&, long&)> run;
    Wire wire;        // as sent without PEC
    const char* via;  // "smbus" or "rdwr"
    long value;       // expected value read (or -1)
    bool pecApplies = true;
};

const std::vector<TxCase>& TxCases() {
    // Words go low byte first: 0xB007 as 0x07 0xB0, and -100 as 0xFF9C, so 0x9C 0xFF. An empty
    // block write is expected as plain I2C, and so are the three page messages.
    static const std::vector<TxCase> cases = {
        {"quick",
         [](CLinuxBoard& b, long&) { return b.QuickCommand(0x16); },
         {{A, false, {}}},
         "smbus",
         -1,
         false},
        {"receive byte",
         [](CLinuxBoard& b, long& v) { return b.ReceiveByte(0x16, &v); },
         {{A, true, {0x42}}},
         "smbus",
         0x42},
        {"read byte",
         [](CLinuxBoard& b, long& v) { return b.ReadByte(0x16, 0x0D, &v); },
         {{A, false, {0x0D}}, {A, true, {0x42}}},
         "smbus",
         0x42},
        {"read word",
         [](CLinuxBoard& b, long& v) { return b.ReadWord(0x16, 0x09, &v); },
         {{A, false, {0x09}}, {A, true, {0x34, 0x12}}},
         "smbus",
         0x1234},
        {"read block",
         [](CLinuxBoard& b, long& v) {
             uint8_t bytes[SMBUS_BLOCK_MAX];
             const uint32_t st = b.ReadBlock(0x16, 0x21, bytes, &v);
             // A wrong count or wrong bytes turn the result into a failure, so the status
             // comparison also checks the data.
             return (v == 3 && bytes[0] == 'G' && bytes[2] == 'X') ? st : LinkFailure(LINK_ERR_BUS);
         },
         {{A, false, {0x21}}, {A, true, {3, 'G', 'L', 'X'}}},
         "smbus",
         3},
        {"send byte",
         [](CLinuxBoard& b, long&) { return b.SendByte(0x16, 0x0D); },
         {{A, false, {0x0D}}},
         "smbus",
         -1},
        {"write byte",
         [](CLinuxBoard& b, long&) { return b.WriteByte(0x16, 0x0D, 0x42); },
         {{A, false, {0x0D, 0x42}}},
         "smbus",
         -1},
        {"write word",
         [](CLinuxBoard& b, long&) { return b.WriteWord(0x16, 0x5A, 0xB007); },
         {{A, false, {0x5A, 0x07, 0xB0}}},
         "smbus",
         -1},
        {"write word signed",
         [](CLinuxBoard& b, long&) { return b.WriteWord(0x16, 0x04, -100); },
         {{A, false, {0x04, 0x9C, 0xFF}}},
         "smbus",
         -1},
        {"process call",
         [](CLinuxBoard& b, long&) { return b.ProcessCall(0x16, 0x30, 0x1234); },
         {{A, false, {0x30, 0x34, 0x12}}, {A, true, {0x78, 0x56}}},
         "smbus",
         -1},
        {"write block",
         [](CLinuxBoard& b, long&) { return b.WriteBlock(0x16, 0x20, "01A0", 2); },
         {{A, false, {0x20, 0x02, 0x01, 0xA0}}},
         "smbus",
         -1},
        {"write empty block",
         [](CLinuxBoard& b, long&) { return b.WriteBlock(0x16, 0x50, "", 0); },
         {{A, false, {0x50, 0x00}}},
         "rdwr",
         -1},
        {"page write",
         [](CLinuxBoard& b, long&) {
             const uint8_t d[] = {1, 2, 3, 4};
             // The count 8 is three address bytes, the length byte and four data bytes. 0x1000
             // goes lowest byte first: 0x00 0x10 0x00.
             return b.FlashWrite_M(0x1000, d, 4, b.PecEnabled());
         },
         {{A, false, {boot::kCmdPageWrite, 8, 0x00, 0x10, 0x00, 4, 1, 2, 3, 4}}},
         "rdwr",
         -1},
        {"page request",
         [](CLinuxBoard& b, long&) { return b.FlashRead_M(0xF1000, 16, b.PecEnabled()); },
         {{A, false, {boot::kCmdPageRequest, 4, 0x00, 0x10, 0x0F, 16}}},
         "rdwr",
         -1},
        {"page data",
         [](CLinuxBoard& b, long& v) {
             uint8_t d[4] = {};
             const uint32_t st = b.FlashRead_2(d, 4, b.PecEnabled());
             // Assembled with the first byte highest, so 0x12345678 also checks the byte order.
             v = d[0] << 24 | d[1] << 16 | d[2] << 8 | d[3];
             return st;
         },
         {{A, false, {boot::kCmdPageData}}, {A, true, {4, 0x12, 0x34, 0x56, 0x78}}},
         "rdwr",
         0x12345678},
    };
    return cases;
}

// Keyed by command byte, each reply equals the read part of the matching TxCases wire. The
// page-data reply starts with its count, 4.
void LoadReplies(FakeI2cDevice& dev) {
    dev.receiveReply = {0x42};
    dev.replies[0x0D] = {0x42};
    dev.replies[0x09] = {0x34, 0x12};
    dev.replies[0x21] = {3, 'G', 'L', 'X'};
    dev.replies[0x30] = {0x78, 0x56};
    dev.replies[boot::kCmdPageData] = {4, 0x12, 0x34, 0x56, 0x78};
}

}  // namespace

TEST_F(LinuxBoardTest, EveryTransactionKindWithAndWithoutPec) {
    LoadReplies(*dev);
    Open();
    for (bool pec : {false, true}) {
        board->SetPECEnable(pec ? '1' : '0');
        for (const auto& c : TxCases()) {
            SCOPED_TRACE(testing::Message() << c.name << (pec ? " with PEC" : " without PEC"));
            // Cleared per case, so exactly one transfer and one call on the expected route are
            // counted.
            dev->wire.clear();
            dev->calls.clear();
            long value = -1;
            EXPECT_EQ(c.run(*board, value), LINK_STATUS_OK);
            if (c.value >= 0) {
                EXPECT_EQ(value, c.value);
            }
            ASSERT_EQ(dev->wire.size(), 1u);
            // Quick cases compare the plain wire even with PEC on.
            EXPECT_EQ(dev->wire[0], pec && c.pecApplies ? WithPec(c.wire) : c.wire);
            EXPECT_EQ(Count(c.via), 1);
        }
    }
}

TEST_F(LinuxBoardTest, SlaveAndPecAreSetOnlyWhenTheyChange) {
    LoadReplies(*dev);
    Open();
    long v;
    // The first call sets slave and PEC; the repeat must not set them again.
    board->ReadWord(0x16, 0x09, &v);
    board->ReadWord(0x16, 0x09, &v);
    EXPECT_EQ(Count("slave 0b"), 1);
    EXPECT_EQ(Count("pec 0"), 1);
    board->SetPECEnable('1');
    board->ReadWord(0x16, 0x09, &v);
    board->ReadWord(0x16, 0x09, &v);
    EXPECT_EQ(Count("pec 1"), 1);
    // 8-bit 0x20 is 7-bit 0x10.
    board->ReadWord(0x20, 0x09, &v);  // another device
    EXPECT_EQ(Count("slave 10"), 1);
}

TEST_F(LinuxBoardTest, PecMismatchIsReported) {
    LoadReplies(*dev);
    dev->corruptPec = true;
    Open();
    board->SetPECEnable('1');
    long v = 7;
    // A failed word read leaves v untouched.
    EXPECT_EQ(board->ReadWord(0x16, 0x09, &v), LinkFailure(LINK_ERR_PEC, true));
    EXPECT_EQ(v, 7);
    uint8_t bytes[SMBUS_BLOCK_MAX];
    long count = 5;
    EXPECT_EQ(board->ReadBlock(0x16, 0x21, bytes, &count), LinkFailure(LINK_ERR_PEC, true));
    // A failed block read reports a count of 0 rather than leaving the caller's 5.
    EXPECT_EQ(count, 0);
    uint8_t page[4] = {9, 9, 9, 9};
    EXPECT_EQ(board->FlashRead_2(page, 4, true), LinkFailure(LINK_ERR_PEC, true));
    // A failed page read zeroes the whole buffer.
    EXPECT_EQ(page[0] | page[1] | page[2] | page[3], 0);  // no stale bytes
    // Without PEC the same device reads fine.
    board->SetPECEnable('0');
    EXPECT_EQ(board->ReadWord(0x16, 0x09, &v), LINK_STATUS_OK);
    EXPECT_EQ(board->FlashRead_2(page, 4, false), LINK_STATUS_OK);
}

TEST_F(LinuxBoardTest, ShortAndLongBlocks) {
    Open();
    // The page data announces fewer bytes than were asked for.
    dev->replies[boot::kCmdPageData] = {2, 0xAA, 0xBB};
    uint8_t page[4] = {1, 1, 1, 1};
    EXPECT_EQ(board->FlashRead_2(page, 4, false), LinkFailure(LINK_ERR_SHORT));
    // Even the bytes beyond the two received are zeroed.
    EXPECT_EQ(page[3], 0);
    // A block beyond the kernel's 32 bytes is read again as plain I2C and arrives whole.
    dev->calls.clear();
    // A count of 40 is over the 32 the fake's SMBus block read accepts, so it answers -EPROTO. The
    // board must then read the block as plain I2C, once per pass, which gives 2 rdwr calls in all.
    std::vector<uint8_t> reply = {40};
    for (int i = 0; i < 40; ++i) reply.push_back(static_cast<uint8_t>(i));
    dev->replies[0x23] = reply;
    for (bool pec : {false, true}) {
        board->SetPECEnable(pec ? '1' : '0');
        uint8_t bytes[SMBUS_BLOCK_MAX];
        long count = 0;
        EXPECT_EQ(board->ReadBlock(0x16, 0x23, bytes, &count), LINK_STATUS_OK);
        ASSERT_EQ(count, 40);
        EXPECT_EQ(bytes[39], 39);
    }
    EXPECT_EQ(Count("rdwr"), 2);
    // Writing 40 bytes goes as plain I2C as well.
    std::string text;
    for (int i = 0; i < 40; ++i) text += "A5";
    dev->wire.clear();
    EXPECT_EQ(board->WriteBlock(0x16, 0x44, text.c_str(), 40), LINK_STATUS_OK);
    ASSERT_EQ(dev->wire.size(), 1u);
    // 2 + 40 + 1 = 43 bytes. The PEC byte is there because the loop's last pass left PEC on.
    EXPECT_EQ(dev->wire[0][0].bytes.size(), 2u + 40u + 1u);  // command, count, data, PEC
}

TEST_F(LinuxBoardTest, ErrnoBecomesTheLinkErrorCode) {
    struct Case {
        int err;
        uint32_t status;
    };
    const Case cases[] = {
        {ENXIO, LinkFailure(LINK_ERR_NACK)},        {EREMOTEIO, LinkFailure(LINK_ERR_NACK)},
        {ETIMEDOUT, LinkFailure(LINK_ERR_TIMEOUT)}, {EBADMSG, LinkFailure(LINK_ERR_PEC, true)},
        {EPROTO, LinkFailure(LINK_ERR_SHORT)},      {EAGAIN, LinkFailure(LINK_ERR_BUS)},
        {EIO, LinkFailure(LINK_ERR_BUS)},           {EINVAL, LinkFailure(LINK_ERR_BAD_ARG)},
        {EOPNOTSUPP, LinkFailure(LINK_ERR_BUS)},  // the adapter cannot make it: it was asked, not refused
    };
    // failErrno makes every transfer fail, so each ReadWord shows how its errno is mapped.
    Open();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.err);
        dev->failErrno = c.err;
        long v;
        EXPECT_EQ(board->ReadWord(0x16, 0x09, &v), c.status);
        EXPECT_EQ(LinkStatusFromErrno(c.err), c.status);
    }
    dev->failErrno = 0;
    long v;
    // 8-bit 0x40 is 7-bit 0x20, not the fake's slave, so Bus answers -ENXIO.
    EXPECT_EQ(board->ReadWord(0x40, 0x09, &v), LinkFailure(LINK_ERR_NACK));  // nobody at that address
    // 0x50 is a new address, so SetSlave runs and fails.
    dev->slaveErrno = EBUSY;  // a kernel driver holds the address
    EXPECT_EQ(board->ReadWord(0x50, 0x09, &v), LinkFailure(LINK_ERR_BUS));
}

TEST_F(LinuxBoardTest, BadArgumentsSendNothing) {
    Open();
    long v;
    uint8_t bytes[SMBUS_BLOCK_MAX];
    // Each call breaks one rule: a null output, a command, address, word or byte out of range,
    // non-hex text, text with fewer bytes than the count, null text, a count past the block
    // maximum, a page length of 0 or past the maximum, a negative address, or a null buffer.
    const std::function<uint32_t()> calls[] = {
        [&] { return board->ReadWord(0x16, 0x09, nullptr); },
        [&] { return board->ReadBlock(0x16, 0x21, bytes, nullptr); },
        [&] { return board->ReadByte(0x16, 0x100, &v); },
        [&] { return board->ReadWord(0x100, 0x09, &v); },
        [&] { return board->WriteWord(0x16, 0x09, 0x10000); },
        [&] { return board->WriteByte(0x16, 0x09, 0x100); },
        [&] { return board->WriteBlock(0x16, 0x20, "0G", 1); },
        [&] { return board->WriteBlock(0x16, 0x20, "01", 2); },  // text shorter than the count
        [&] { return board->WriteBlock(0x16, 0x20, nullptr, 1); },
        [&] { return board->WriteBlock(0x16, 0x20, "00", SMBUS_BLOCK_MAX + 1); },
        [&] { return board->FlashWrite_M(0x1000, bytes, 0, false); },
        [&] { return board->FlashWrite_M(0x1000, bytes, FLASH_PAGE_MAX + 1, false); },
        [&] { return board->FlashRead_M(-1, 16, false); },
        [&] { return board->FlashRead_2(nullptr, 16, false); },
    };
    for (size_t i = 0; i < std::size(calls); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(calls[i](), LinkFailure(LINK_ERR_BAD_ARG));
    }
    // None of the rejected calls reached the bus.
    EXPECT_TRUE(dev->wire.empty());
}

// Zero-length blocks are legal on the bus (an empty answer, the boot probe): they pass through every path
// of the board that can carry them, and copying nothing from an empty buffer stays well-defined.
TEST_F(LinuxBoardTest, EmptyBlocksOnEveryPath) {
    struct Adapter {
        const char* name;
        unsigned long funcs;
        bool readsEmpty;  // the kernel's SMBus block read refuses a count of 0; plain I2C reads it
    };
    const Adapter adapters[] = {
        {.name = "plain I2C only",
         .funcs = FakeI2cDevice::FullFunctions() & ~I2C_FUNC_SMBUS_READ_BLOCK_DATA &
                  ~I2C_FUNC_SMBUS_WRITE_BLOCK_DATA,
         .readsEmpty = true},
        {.name = "SMBus calls only", .funcs = I2C_FUNC_SMBUS_EMUL, .readsEmpty = false},
        {.name = "both", .funcs = FakeI2cDevice::FullFunctions(), .readsEmpty = true},
    };
    for (const Adapter& a : adapters) {
        SCOPED_TRACE(a.name);
        dev->funcs = a.funcs;
        // A reply with a count of 0.
        dev->replies[0x21] = {0};
        Open();
        uint8_t bytes[SMBUS_BLOCK_MAX] = {};
        long count = -1;
        // Only the SMBus-only adapter fails the read, since its block call refuses a count of 0.
        // Either way count ends at 0.
        EXPECT_EQ(LinkFailed(board->ReadBlock(0x16, 0x21, bytes, &count)), !a.readsEmpty);
        EXPECT_EQ(count, 0);
        dev->wire.clear();
        EXPECT_EQ(board->WriteBlock(0x16, 0x44, "", 0), LINK_STATUS_OK);
        ASSERT_EQ(dev->wire.size(), 1u);
        // Whatever path the adapter allows, the wire carries only the command and a count of 0.
        EXPECT_EQ(dev->wire[0][0].bytes, (std::vector<uint8_t>{0x44, 0x00}));
        // Closed so the next adapter's funcs take effect on a fresh open.
        board->CloseSerial();
    }
}

TEST_F(LinuxBoardTest, AdapterLimits) {
    long v;
    // Before OpenSerial every call reports LINK_ERR_NOT_OPEN.
    EXPECT_EQ(board->ReadWord(0x16, 0x09, &v), LinkFailure(LINK_ERR_NOT_OPEN));
    EXPECT_EQ(board->SetClock(), LinkFailure(LINK_ERR_NOT_OPEN));
    // An adapter with SMBus calls only, without PEC: PEC transfers are refused rather than sent unprotected,
    // page transfers cannot be framed.
    dev->funcs = I2C_FUNC_SMBUS_EMUL & ~I2C_FUNC_SMBUS_PEC;
    Open();
    board->SetPECEnable('1');
    // The adapter lacks I2C_FUNC_SMBUS_PEC, so the read is refused with the PEC error.
    EXPECT_EQ(board->ReadWord(0x16, 0x09, &v), LinkFailure(LINK_ERR_PEC, true));
    board->SetPECEnable('0');
    const uint8_t d[1] = {0};
    EXPECT_EQ(board->FlashWrite_M(0, d, 1, false), LinkFailure(LINK_ERR_BUS));
    // Neither refused transfer reached the bus.
    EXPECT_TRUE(dev->wire.empty());
    // The clock belongs to the kernel: both clock calls are accepted.
    const uint8_t clock100k[] = {0x02, 'S', 'P', '0', '5', 0x03};
    EXPECT_EQ(board->SetClock(), LINK_STATUS_OK);
    // OutPortB reports all 6 bytes as written.
    EXPECT_EQ(board->OutPortB(clock100k, 6), 6);
}

// What an adapter cannot make is refused before anything is sent, with the code that says so, whatever
// the transfer: the functionality bits decide, as they do for the kernel.
TEST_F(LinuxBoardTest, TransfersTheAdapterCannotMake) {
    constexpr unsigned long kSmbusWithBlockReads = I2C_FUNC_SMBUS_EMUL_ALL;  // no plain I2C
    constexpr unsigned long kNoFunctions = 0;
    std::string long40;
    for (int i = 0; i < 40; ++i) long40 += "A5";
    long v = 0;
    uint8_t bytes[SMBUS_BLOCK_MAX];
    long count = 0;
    struct Case {
        const char* name;
        unsigned long funcs;
        std::function<uint32_t(CLinuxBoard&)> run;
        bool sent;  // the adapter was asked (and answered it could not)
    };
    const Case cases[] = {
        {.name = "block longer than 32 on SMBus calls only",
         .funcs = kSmbusWithBlockReads,
         .run = [&](CLinuxBoard& b) { return b.ReadBlock(0x16, 0x23, bytes, &count); },
         .sent = true},
        {.name = "block write longer than 32 on SMBus calls only",
         .funcs = kSmbusWithBlockReads,
         .run = [&](CLinuxBoard& b) { return b.WriteBlock(0x16, 0x44, long40.c_str(), 40); },
         .sent = false},
        {.name = "empty block write without byte writes",
         .funcs = kSmbusWithBlockReads & ~I2C_FUNC_SMBUS_WRITE_BYTE_DATA,
         .run = [&](CLinuxBoard& b) { return b.WriteBlock(0x16, 0x44, "", 0); },
         .sent = false},
        {.name = "read block, no functions",
         .funcs = kNoFunctions,
         .run = [&](CLinuxBoard& b) { return b.ReadBlock(0x16, 0x23, bytes, &count); },
         .sent = false},
        {.name = "read word, no functions",
         .funcs = kNoFunctions,
         .run = [&](CLinuxBoard& b) { return b.ReadWord(0x16, 0x09, &v); },
         .sent = false},
        {.name = "write word, no functions",
         .funcs = kNoFunctions,
         .run = [&](CLinuxBoard& b) { return b.WriteWord(0x16, 0x09, 1); },
         .sent = false},
        {.name = "read byte, no functions",
         .funcs = kNoFunctions,
         .run = [&](CLinuxBoard& b) { return b.ReadByte(0x16, 0x09, &v); },
         .sent = false},
        {.name = "write byte, no functions",
         .funcs = kNoFunctions,
         .run = [&](CLinuxBoard& b) { return b.WriteByte(0x16, 0x09, 1); },
         .sent = false},
        {.name = "send byte, no functions",
         .funcs = kNoFunctions,
         .run = [&](CLinuxBoard& b) { return b.SendByte(0x16, 1); },
         .sent = false},
        {.name = "receive byte, no functions",
         .funcs = kNoFunctions,
         .run = [&](CLinuxBoard& b) { return b.ReceiveByte(0x16, &v); },
         .sent = false},
        {.name = "process call, no functions",
         .funcs = kNoFunctions,
         .run = [&](CLinuxBoard& b) { return b.ProcessCall(0x16, 0x09, 1); },
         .sent = false},
        {.name = "quick command, no functions",
         .funcs = kNoFunctions,
         .run = [&](CLinuxBoard& b) { return b.QuickCommand(0x16); },
         .sent = false},
        {.name = "word on SMBus calls without word calls",
         .funcs = kSmbusWithBlockReads & ~I2C_FUNC_SMBUS_WORD_DATA,
         .run = [&](CLinuxBoard& b) { return b.ReadWord(0x16, 0x09, &v); },
         .sent = false},
        {.name = "process call on SMBus calls without it",
         .funcs = kSmbusWithBlockReads & ~I2C_FUNC_SMBUS_PROC_CALL,
         .run = [&](CLinuxBoard& b) { return b.ProcessCall(0x16, 0x09, 1); },
         .sent = false},
    };
    std::vector<uint8_t> reply = {40};
    for (int i = 0; i < 40; ++i) reply.push_back(static_cast<uint8_t>(i));
    dev->replies[0x23] = reply;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dev->funcs = c.funcs;
        Open();
        dev->calls.clear();
        dev->wire.clear();
        // Only the over-long block read reaches the adapter, yet every case ends in LINK_ERR_BUS.
        EXPECT_EQ(c.run(*board), LinkFailure(LINK_ERR_BUS));
        EXPECT_EQ(Count("smbus") + Count("rdwr") > 0, c.sent);
        // Closed so the next case opens with its own funcs.
        board->CloseSerial();
    }
}

// An empty block write on an adapter without plain I2C goes as the byte write of 0 that puts the same bytes
// on the wire (PEC included), never as an SMBus block write with a count of 0.
TEST_F(LinuxBoardTest, EmptyBlockWriteOnSmbusOnlyAdapter) {
    dev->funcs = I2C_FUNC_SMBUS_EMUL_ALL;
    for (bool pec : {false, true}) {
        SCOPED_TRACE(pec);
        Open();
        board->SetPECEnable(pec ? '1' : '0');
        dev->calls.clear();
        dev->wire.clear();
        EXPECT_EQ(board->WriteBlock(0x16, 0x44, "", 0), LINK_STATUS_OK);
        // Call entries read "smbus w <command> <size>", so the size constant tells the block call
        // from the byte call.
        EXPECT_EQ(Count("smbus w 44 " + std::to_string(I2C_SMBUS_BLOCK_DATA)), 0);
        EXPECT_EQ(Count("smbus w 44 " + std::to_string(I2C_SMBUS_BYTE_DATA)), 1);
        const Wire plain = {{A, false, {0x44, 0x00}}};
        ASSERT_EQ(dev->wire.size(), 1u);
        EXPECT_EQ(dev->wire[0], pec ? WithPec(plain) : plain);
        board->CloseSerial();
    }
}

TEST_F(LinuxBoardTest, PortNamesAndSearch) {
    struct Case {
        const char* port;
        int adapter;
    };
    // Adapters 0 to 999 are accepted. The rest give -1: four digits, no number, another prefix, a
    // sign, a trailing letter, lower case.
    for (const Case c : {Case{"COMI2C3", 3}, Case{"COMI2C0", 0}, Case{"COMI2C999", 999},
                         Case{"COMI2C1000", -1}, Case{"COMI2C", -1}, Case{"COM1", -1}, Case{"COMI2C-1", -1},
                         Case{"COMI2C1a", -1}, Case{"comi2c1", -1}}) {
        SCOPED_TRACE(c.port);
        EXPECT_EQ(CLinuxBoard::AdapterOf(c.port), c.adapter);
    }
    EXPECT_EQ(CLinuxBoard::PortName(12), "COMI2C12");
    // Three digits plus the prefix make 9 characters, leaving room for the terminator.
    EXPECT_LE(CLinuxBoard::PortName(999).size(), 9u);  // fits the link's char[10]

    std::vector<std::string> ports;
    // Neither SearchPorts_4410 nor the "23E" search adds any port here.
    board->SearchPorts_4410(ports);
    board->SearchPorts("23E", ports);
    EXPECT_TRUE(ports.empty());
    board->SearchPorts("I2C", ports);
    // The fake's default adapters 0 and 3.
    EXPECT_EQ(ports, (std::vector<std::string>{"COMI2C0", "COMI2C3"}));
    ports.clear();
    dev->adapters = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    // The search term matches in lower case as well.
    board->SearchPorts("i2c", ports);
    EXPECT_EQ(ports.size(), 10u);  // room for ten per search
}

TEST_F(LinuxBoardTest, OpenAndClose) {
    EXPECT_EQ(board->OpenSerial("COM1"), 0);
    EXPECT_EQ(board->OpenSerial("COMI2C7"), 0);  // no such adapter
    EXPECT_FALSE(board->IsOpen());
    Open();
    EXPECT_EQ(dev->openFds, 1);
    // openFds stays 1, so the earlier descriptor was closed.
    Open();  // opening again replaces the descriptor
    EXPECT_EQ(dev->openFds, 1);
    board->CloseSerial();
    // A second close leaves openFds at 0.
    board->CloseSerial();
    EXPECT_EQ(dev->openFds, 0);
    Open();
    board.reset();  // the destructor closes
}

TEST_F(LinuxBoardTest, BoardVersionTellsPecCapability) {
    char text[64];
    // GetBoardVersion opens and closes the adapter itself, leaving openFds at 0.
    ASSERT_EQ(board->GetBoardVersion("COMI2C3", text, sizeof text), 1);
    EXPECT_STREQ(text, "QPL9HM4412W5112xKx Linux i2c-dev Ver1.00 ");
    EXPECT_EQ(dev->openFds, 0);
    dev->funcs = I2C_FUNC_I2C;
    // With only I2C_FUNC_I2C the version text differs from the full-function one.
    ASSERT_EQ(board->GetBoardVersion("COMI2C0", text, sizeof text), 1);
    EXPECT_STREQ(text, "QPL9HM4412W5112xKx Linux i2c-dev Ver0.01 ");
    // Adapter 5 is not in the list.
    EXPECT_EQ(board->GetBoardVersion("COMI2C5", text, sizeof text), 0);
    EXPECT_EQ(board->GetBoardVersion("COM1", text, sizeof text), 0);
    // With a 5-byte buffer the text is cut to 4 characters and terminated.
    ASSERT_EQ(board->GetBoardVersion("COMI2C3", text, 5), 1);
    EXPECT_STREQ(text, "QPL9");
}

// The real device calls, on a folder that only looks like /dev: names are found, ioctls fail cleanly.
TEST(LinuxBoardSystem, DeviceFolderScanAndRefusedIoctl) {
    char pattern[] = "/tmp/tvk_i2c_XXXXXX";
    // mkdtemp replaces the XXXXXX and creates the folder.
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string folder = pattern;
    // Only names of the form i2c-<digits> should become ports.
    for (const char* name : {"i2c-10", "i2c-3", "i2c-x", "i2c-", "tty0"})
        std::ofstream(folder + "/" + name) << "";
    CLinuxBoard board(i2cdev::MakeSystemDevice(folder));
    std::vector<std::string> ports;
    board.SearchPorts("I2C", ports);
    // Ports are listed by adapter number, so 3 comes before 10.
    EXPECT_EQ(ports, (std::vector<std::string>{"COMI2C3", "COMI2C10"}));
    // A plain file fails the functionality query, so the open fails.
    EXPECT_EQ(board.OpenSerial("COMI2C3"), 0);  // a plain file has no I2C_FUNCS
    char text[64];
    EXPECT_EQ(board.GetBoardVersion("COMI2C3", text, sizeof text), 0);
    // Removes the temporary folder and its files.
    std::filesystem::remove_all(folder);
}

// The boot firmware: mode switching, status, erase with its busy time, NOR-flash page transfers.
#include <gtest/gtest.h>

#include "SimTestSupport.h"

using namespace simtest;
using sim::Fault;
using sim::Mode;

namespace {

// Every test starts in the boot firmware. SetUp fails the test before its body runs if entering
// boot is not acknowledged.
class SimBootTest : public SimFixture {
  protected:
    void SetUp() override { ASSERT_EQ(EnterBoot(), LINK_STATUS_OK); }
    // Any answer that is not exactly one byte, a failed read included, comes back as 0xEE, so it
    // never matches the 0, 0xFF or 0x03 the tests expect.
    uint8_t Status(uint32_t* st = nullptr) {
        const auto b = Block(boot::kCmdStatus, st);
        return b.size() == 1 ? b[0] : 0xEE;
    }
};

}  // namespace

TEST_F(SimBootTest, EnterAndLeave) {
    EXPECT_EQ(gauge->GetMode(), Mode::Boot);
    EXPECT_EQ(Status(), 0);
    uint32_t st;
    Word(0x09, &st);  // the normal firmware is gone
    EXPECT_EQ(st, LinkFailure(LINK_ERR_NACK));
    // Leaving takes only kLeaveByte. Any other byte is refused and the boot firmware stays, which
    // is why the next write can still leave.
    EXPECT_EQ(WriteBlock(boot::kCmdLeave, {0xD1}), LinkFailure(LINK_ERR_NACK));
    EXPECT_EQ(WriteBlock(boot::kCmdLeave, {boot::kLeaveByte}), LINK_STATUS_OK);
    EXPECT_EQ(gauge->GetMode(), Mode::Normal);
    EXPECT_EQ(Block(boot::kCmdStatus, &st).size(), 16u);  // LifetimeData: never a one-byte boot status
    EXPECT_EQ(st, LINK_STATUS_OK);
    EXPECT_EQ(board.WriteWord(0x16, boot::kCmdEnterBoot, 0x1234), LINK_STATUS_OK);  // taken, ignored
    EXPECT_EQ(gauge->GetMode(), Mode::Normal);
}

// With the gauge configured at 0x18, the normal firmware ignores 0x16. Once in boot, the boot
// firmware answers only at 0x16, and 0x18 gets a NACK.
TEST(SimBootAddress, BootFirmwareAnswersAt0x16Only) {
    platform::ScopedVirtualClock clock;
    sim::GaugeConfig config;
    config.smbusAddress = 0x18;
    auto gauge = std::make_shared<sim::CSimGauge>(config);
    sim::CSimBoard board(gauge);
    board.OpenSerial("COM1");
    long v;
    EXPECT_EQ(board.ReadWord(0x16, 0x09, &v), LinkFailure(LINK_ERR_NACK));
    EXPECT_EQ(board.ReadWord(0x18, 0x09, &v), LINK_STATUS_OK);
    EXPECT_EQ(board.WriteWord(0x18, boot::kCmdEnterBoot, boot::kEnterBootGuard), LINK_STATUS_OK);
    uint8_t b[SMBUS_BLOCK_MAX];
    long n;
    EXPECT_EQ(board.ReadBlock(0x18, boot::kCmdStatus, b, &n), LinkFailure(LINK_ERR_NACK));
    EXPECT_EQ(board.ReadBlock(0x16, boot::kCmdStatus, b, &n), LINK_STATUS_OK);
}

// These are the fixed answers of the default config. The bank read follows SetActiveBank, and the
// probe accepts only an empty write.
TEST_F(SimBootTest, InformationCommands) {
    EXPECT_EQ(Block(boot::kCmdVersion), (std::vector<uint8_t>{0x02, 0x01}));
    EXPECT_EQ(Block(boot::kCmdDeviceInfo), (std::vector<uint8_t>{0x76, 0x0A}));
    EXPECT_EQ(Text(boot::kCmdTargetDevice), "GLX7-N");
    EXPECT_EQ(Block(boot::kCmdBankRead), std::vector<uint8_t>{0});
    gauge->SetActiveBank(1);
    EXPECT_EQ(Block(boot::kCmdBankRead), std::vector<uint8_t>{1});
    EXPECT_EQ(WriteBlock(boot::kCmdProbe, {}), LINK_STATUS_OK);
    EXPECT_EQ(WriteBlock(boot::kCmdProbe, {0}), LinkFailure(LINK_ERR_NACK));
}

// For each flash, erasing one block must leave it all 0xFF while the block before it stays 0x00. A
// second write without an erase can only clear bits, because the old and new bytes are ANDed: 0xF0
// then 0x0F gives 0x00, and 0x3C then 0xFF keeps 0x3C.
TEST_F(SimBootTest, NorFlashShowsAMissingErase) {
    struct Case {
        uint32_t base;
        std::function<uint32_t()> erase;
    };
    const Case cases[] = {
        {0x00400,
         [&] {
             // The two bytes are the first and last block, inclusive: {0, 3} is the four blocks of
             // EraseIsBusyOnTheClock, so {1, 1} erases only the block at base.
             return WriteBlock(boot::kCmdEraseCode, {1, 1});
         }},
        {0xF1800, [&] { return WriteBlock(boot::kCmdEraseData, {2}); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.base);
        // Zeros across the block before base and the block at base make the erased block show as
        // 0xFF and the kept edge show as 0x00.
        gauge->LoadFlash(c.base - sim::kFlashBlock, std::vector<uint8_t>(2 * sim::kFlashBlock, 0x00));
        ASSERT_EQ(c.erase(), LINK_STATUS_OK);
        // 100 ms on the virtual clock lets the erase finish before the flash is read back.
        clock.Advance(100000);
        EXPECT_EQ(gauge->ReadFlash(c.base, sim::kFlashBlock), std::vector<uint8_t>(sim::kFlashBlock, 0xFF));
        EXPECT_EQ(gauge->ReadFlash(c.base - 1, 1), std::vector<uint8_t>{0x00});  // the block before is kept
        ASSERT_EQ(PageWrite(c.base + 0x10, {0xF0, 0x3C}), LINK_STATUS_OK);
        EXPECT_EQ(PageRead(c.base + 0x10, 2), (std::vector<uint8_t>{0xF0, 0x3C}));
        ASSERT_EQ(PageWrite(c.base + 0x10, {0x0F, 0xFF}), LINK_STATUS_OK);  // no erase in between
        EXPECT_EQ(PageRead(c.base + 0x10, 2), (std::vector<uint8_t>{0x00, 0x3C}));
    }
    // A whole page of 160 bytes, with PEC.
    std::vector<uint8_t> page(FLASH_PAGE_MAX);
    for (size_t i = 0; i < page.size(); ++i) page[i] = static_cast<uint8_t>(i);
    // Block 0 is erased first so no earlier bits are ANDed into the full page written at 0x0100.
    ASSERT_EQ(WriteBlock(boot::kCmdEraseCode, {0, 0}), LINK_STATUS_OK);
    clock.Advance(100000);
    EXPECT_EQ(PageWrite(0x0100, page, true), LINK_STATUS_OK);
    uint32_t st;
    EXPECT_EQ(PageRead(0x0100, FLASH_PAGE_MAX, &st, true), page);
    EXPECT_EQ(st, LINK_STATUS_OK);
}

TEST_F(SimBootTest, PagesOutsideTheFlashAreRefused) {
    const uint32_t nack = LinkFailure(LINK_ERR_NACK);
    // Each two-byte page has at least one byte outside both flashes. 0x1FFFF and 0xF1FFF straddle
    // an end, and the others start outside. Write requests and read requests are both refused.
    for (uint32_t address : {0x1FFFFu, 0x20000u, 0xF0FFFu, 0xF1FFFu, 0xF3C00u}) {  // past the BMR rings
        SCOPED_TRACE(testing::Message() << std::hex << address);
        EXPECT_EQ(PageWrite(address, {0, 0}), nack);
        EXPECT_EQ(board.FlashRead_M(address, 2, false), nack);
    }
    EXPECT_EQ(PageWrite(0x1FFFE, {0, 0}), LINK_STATUS_OK);  // the last two bytes of each flash
    EXPECT_EQ(PageWrite(0xF1FFE, {0, 0}), LINK_STATUS_OK);
    // The data read without a request is refused; a short page is reported as short.
    uint8_t buffer[4] = {1, 2, 3, 4};
    // FlashRead_2 fetches the data of an earlier FlashRead_M request. With no request pending it
    // fails and must still zero the caller's buffer.
    EXPECT_EQ(board.FlashRead_2(buffer, 4, false), nack);
    EXPECT_EQ(buffer[0] | buffer[1] | buffer[2] | buffer[3], 0);  // no stale bytes after a failed read
    buffer[0] = 1;
    // A valid request comes first so the next fetch reaches the gauge and meets the short-block
    // fault. buffer[0] was set back to 1 so the zeroing can be seen again.
    board.FlashRead_M(0x0000, 4, false);
    gauge->InjectFault(Fault::ShortBlockOn(boot::kCmdPageData, 1, 1));
    EXPECT_EQ(board.FlashRead_2(buffer, 4, false), LinkFailure(LINK_ERR_SHORT));
    EXPECT_EQ(buffer[0] | buffer[1] | buffer[2] | buffer[3], 0);
    // Refused: a last block below the first, a code range past the end, and a data block index
    // past the last one.
    EXPECT_EQ(WriteBlock(boot::kCmdEraseCode, {3, 2}), nack);
    EXPECT_EQ(WriteBlock(boot::kCmdEraseCode, {0, 128}), nack);
    EXPECT_EQ(WriteBlock(boot::kCmdEraseData, {4}), nack);
}

TEST_F(SimBootTest, EraseIsBusyOnTheClock) {
    // Four blocks at 25 ms: the status is not answered for 100 ms, polled every 10 ms.
    ASSERT_EQ(WriteBlock(boot::kCmdEraseCode, {0, 3}), LINK_STATUS_OK);
    EXPECT_TRUE(gauge->Erasing());
    int polls = 0;
    uint32_t st = LINK_STATUS_FAIL;
    // The poll count is capped at 100 so a status that never answers still ends the loop. The 10
    // ms sleeps on the virtual clock are what move the erase along.
    while (LinkFailed(st) && polls < 100) {
        platform::Sleep(10);
        ++polls;
        Status(&st);
    }
    // Ten polls of 10 ms reach the 100 ms that four blocks need, so the tenth read is the first
    // one answered.
    EXPECT_EQ(polls, 10);
    EXPECT_EQ(Status(), 0);
    EXPECT_FALSE(gauge->Erasing());
}

TEST_F(SimBootTest, StatusFaults) {
    const uint32_t nack = LinkFailure(LINK_ERR_NACK);
    uint32_t st;
    // BusyPolls(2) NACKs the next two status reads, and then the real status 0 answers again.
    gauge->InjectFault(Fault::BusyPolls(2));
    Status(&st);
    EXPECT_EQ(st, nack);
    Status(&st);
    EXPECT_EQ(st, nack);
    EXPECT_EQ(Status(), 0);

    // With no count the forced 0xFF keeps answering until ClearFaults.
    gauge->InjectFault(Fault::BootStatusIs(0xFF));
    EXPECT_EQ(Status(), 0xFF);
    EXPECT_EQ(Status(), 0xFF);
    gauge->ClearFaults();

    gauge->InjectFault(Fault::BootStatusIs(0x03, 1));
    gauge->InjectFault(Fault::RefuseProbe());
    EXPECT_EQ(Status(), 0x03);
    EXPECT_EQ(WriteBlock(boot::kCmdProbe, {}), nack);
    gauge->ClearFaults();
    // The probe refusal belongs to the boot firmware: the seal command of the same code is untouched.
    gauge->InjectFault(Fault::RefuseProbe());
    ASSERT_EQ(WriteBlock(boot::kCmdLeave, {boot::kLeaveByte}), LINK_STATUS_OK);
    EXPECT_EQ(Word(0x50, &st), 0);
    EXPECT_EQ(st, LINK_STATUS_OK);
}

// Memory reads through the normal firmware (word streams 0xE0, 0xE1, 0xE2 and 0x53) and the boot-leave
// command that reaches the normal firmware.
#include <gtest/gtest.h>

#include "SimTestSupport.h"
#include "sim/SimFlexibleBanks.h"

using namespace simtest;

namespace {

const uint32_t kOk = LINK_STATUS_OK;
const uint32_t kNack = LinkFailure(LINK_ERR_NACK);

class SimMemoryStreamTest : public SimFixture {
  protected:
    SimMemoryStreamTest() {
        // Every byte of both flashes tells its address.
        std::vector<uint8_t> code(sim::kCodeFlashSize), data(sim::kDataFlashSize);
        for (size_t i = 0; i < code.size(); ++i) code[i] = static_cast<uint8_t>(i * 7 + (i >> 8));
        for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 13 + (i >> 8) + 1);
        gauge->LoadFlash(0, code);
        gauge->LoadFlash(sim::kDataFlashStart, data);
        gauge->SetSealed(false);
    }
    // The start value, then words little-endian as bytes.
    std::vector<uint8_t> Stream(uint8_t cmd, long start, int words, uint32_t* status = nullptr) {
        std::vector<uint8_t> bytes;
        uint32_t st = WriteWord(cmd, start);
        for (int i = 0; i < words && !LinkFailed(st); ++i) {
            const long w = Word(cmd, &st);
            if (!LinkFailed(st))
                bytes.insert(bytes.end(), {static_cast<uint8_t>(w), static_cast<uint8_t>(w >> 8)});
        }
        if (status) *status = st;
        return bytes;
    }
    void SetIndexes(std::vector<uint8_t> bank1, std::vector<uint8_t> bank2) {
        const auto& c = gauge->Config();
        gauge->LoadFlash(c.flexibleStart, bank1);
        gauge->LoadFlash(c.flexibleStart + c.flexibleSize / 2, bank2);
    }
};

}  // namespace

TEST_F(SimMemoryStreamTest, AreaStreamsServeTheFlashBytes) {
    struct Case {
        uint8_t cmd;
        long start;
        uint32_t address;
    };
    const Case cases[] = {
        {0xE0, 0, 0xD800},  {0xE0, 0x11, 0xD811},   {0xE1, 0, 0xF1000},
        {0xE2, 0, 0xF1800}, {0xE2, 0x3FE, 0xF1BFE}, {0x53, sim::kStreamFixed, 0xD800},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << int(c.cmd) << " from " << c.start);
        uint32_t st;
        EXPECT_EQ(Stream(c.cmd, c.start, 100, &st), gauge->ReadFlash(c.address, 200));
        EXPECT_EQ(st, kOk);
    }
    // The same bytes as the boot firmware's page reads.
    const auto streamed = Stream(0xE2, 0, 80);
    ASSERT_EQ(EnterBoot(), kOk);
    EXPECT_EQ(PageRead(0xF1800, 160), streamed);
}

TEST_F(SimMemoryStreamTest, LatestFlexibleRecord) {
    // Bank 1 at 0xF1000, bank 2 at 0xF1200, each with a 2-byte index and records of 255 bytes after it.
    struct Case {
        const char* what;
        std::vector<uint8_t> bank1, bank2;
        uint32_t record;
    };
    const Case cases[] = {
        {"nothing written", {0xFF, 0xFF}, {0xFF, 0xFF}, 0xF1002},
        {"first record", {0xA0, 0xFF}, {0xFF, 0xFF}, 0xF1002},
        {"second record", {0xA0, 0xA0}, {0xFF, 0xFF}, 0xF1101},
        {"bank 1 full, bank 2 begun", {0xA0, 0xA0}, {0xA0, 0xFF}, 0xF1202},
        {"bank 2 full, bank 1 erased", {0xFF, 0xFF}, {0xA0, 0xA0}, 0xF1301},
        {"bank 2 full, bank 1 begun again", {0xA0, 0xFF}, {0xA0, 0xA0}, 0xF1002},
        {"both full, before the older one is erased", {0xA0, 0xA0}, {0xA0, 0xA0}, 0xF1101},
        {"a gap ends the count", {0xFF, 0xA0}, {0xA0, 0xFF}, 0xF1202},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SetIndexes(c.bank1, c.bank2);
        EXPECT_EQ(Stream(0x53, sim::kStreamFlexible, 128), gauge->ReadFlash(c.record, 256));
    }
}

// After each record the gauge writes, the stream starts at the slot that record went to.
TEST_F(SimMemoryStreamTest, LatestFlexibleRecordFollowsTheGaugesWrites) {
    const auto& c = gauge->Config();
    const int perBank = int(c.flexibleIndexSize);
    for (int records = 1; records <= 4 * perBank + 1; ++records) {
        SCOPED_TRACE(testing::Message() << records << " records");
        const auto banks = sim::FlexibleSlotsAfter(records, perBank);
        std::vector<uint8_t> index[2];
        uint32_t latest = 0;
        for (int b = 0; b < 2; ++b)
            for (int s = 0; s < perBank; ++s) {
                const int held = banks[size_t(b)][size_t(s)];
                index[b].push_back(held ? sim::kFlexibleWritten : 0xFF);
                if (held == records)
                    latest = c.flexibleStart + uint32_t(b) * c.flexibleSize / 2 + c.flexibleIndexSize +
                             uint32_t(s) * c.flexibleRecordSize;
            }
        ASSERT_NE(latest, 0u);
        SetIndexes(index[0], index[1]);
        EXPECT_EQ(Stream(0x53, sim::kStreamFlexible, 4), gauge->ReadFlash(latest, 8));
    }
}

TEST(SimMemoryStreamLayout, FlexibleLayoutFromTheOptions) {
    platform::ScopedVirtualClock clock;
    sim::GaugeConfig config;
    config.sealed = false;
    config.flexibleStart = 0xF1400;
    config.flexibleSize = 0x800;
    config.flexibleIndexSize = 4;
    config.flexibleRecordSize = 100;
    SimRig rig(config);
    // Bank 1 full, bank 2 holding the three newest records.
    rig.gauge->LoadFlash(0xF1400, std::vector<uint8_t>{0xA0, 0xA0, 0xA0, 0xA0});
    rig.gauge->LoadFlash(0xF1800, std::vector<uint8_t>{0xA0, 0xA0, 0xA0, 0xFF});
    rig.gauge->LoadFlash(0xF1800 + 4 + 200, std::vector<uint8_t>{0x12, 0x34, 0x56});
    ASSERT_EQ(rig.WriteWord(0x53, 0), kOk);
    EXPECT_EQ(rig.Word(0x53), 0x3412);
    EXPECT_EQ(rig.Word(0x53) & 0xFF, 0x56);
}

TEST_F(SimMemoryStreamTest, ProtectedWhileSealedAndBoundedByTheFlash) {
    struct Case {
        const char* what;
        bool sealed;
        uint8_t cmd;
        long start;
        std::vector<uint32_t> statuses;  // the start value, then word reads
        std::vector<long> words;         // values of the reads that succeed
    };
    const uint8_t last = gauge->ReadFlash(0xF1FFF, 1).at(0);
    const Case cases[] = {
        {"sealed: start value refused", true, 0xE0, 0, {kNack, kNack}, {}},
        // 0x53 refuses the start value too, but answers its access word (no flash bytes) as the logger reads
        // it.
        {"sealed: 0x53 too", true, 0x53, sim::kStreamFixed, {kNack, kOk, kOk}, {0, 0}},
        {"an unknown start value of 0x53", false, 0x53, 0x2222, {kNack}, {}},
        {"a start beyond the data flash", false, 0xE2, 0x800, {kNack}, {}},
        {"the last byte of the data flash", false, 0xE2, 0x7FF, {kOk, kOk, kNack}, {0xFF00 | last}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        gauge->SetSealed(c.sealed);
        EXPECT_EQ(WriteWord(c.cmd, c.start), c.statuses[0]);
        std::vector<long> words;
        for (size_t i = 1; i < c.statuses.size(); ++i) {
            uint32_t st;
            const long w = Word(c.cmd, &st);
            EXPECT_EQ(st, c.statuses[i]) << "read " << i;
            if (!LinkFailed(st)) words.push_back(w);
        }
        EXPECT_EQ(words, c.words);
    }
    // Without a start value a stream reads as from start value 0, also after a refused one.
    gauge->SetSealed(false);
    EXPECT_EQ(WriteWord(0xE1, 0x9999), kNack);
    const auto first = gauge->ReadFlash(0xF1000, 2);
    EXPECT_EQ(Word(0xE1), first[0] | first[1] << 8);
    // Unsealing with the keys opens the streams.
    gauge->SetSealed(true);
    ASSERT_EQ(WriteWord(0x50, 0x0414), kOk);
    ASSERT_EQ(WriteWord(0x50, 0x3672), kOk);
    EXPECT_EQ(Stream(0xE0, 0, 2), gauge->ReadFlash(0xD800, 4));
}

TEST_F(SimMemoryStreamTest, BootLeaveIsAcknowledgedByTheNormalFirmware) {
    struct Case {
        std::vector<uint8_t> bytes;
        uint32_t status;
    };
    const Case cases[] = {
        {{boot::kLeaveByte}, kOk}, {{0xD1}, kNack}, {{}, kNack}, {{boot::kLeaveByte, 0x00}, kNack}};
    ASSERT_EQ(WriteWord(0x00, 0x0008), kOk);
    for (bool pec : {false, true}) {
        board.SetPECEnable(pec ? '1' : '0');
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << HexText(c.bytes) << (pec ? " with PEC" : ""));
            EXPECT_EQ(WriteBlock(boot::kCmdLeave, c.bytes), c.status);
            EXPECT_EQ(gauge->GetMode(), sim::Mode::Normal);
            EXPECT_EQ(Word(0x00), 0x0008);  // ManufacturerAccess is not touched
        }
    }
}

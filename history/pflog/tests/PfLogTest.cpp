// The PF log: decoding, the raw text, and the read against the simulated gauge.
#include <gtest/gtest.h>

#include "history/pflog/PfLogDoc.h"
#include "monitor/tests/MonitorWorld.h"
#include "sim/SimPfLog.h"

using namespace monitortest;

namespace {

// Keeps the last grids it was given and counts the calls, so a failed read can be checked to have
// told the sink nothing.
struct Sink : IPfLogSink {
    void ShowPfLog(const PFLOG_GRIDS& g) override {
        grids = g;
        ++shown;
    }
    PFLOG_GRIDS grids;
    int shown = 0;
};

// Packs each value as a little-endian 16-bit word, as a `_ST_PFLOG` record holds it. For example,
// 4200 = 0x1068 becomes the bytes 0x68, 0x10.
std::vector<uint8_t> Words(std::initializer_list<int> words) {
    std::vector<uint8_t> b;
    for (int w : words) {
        b.push_back(uint8_t(w));
        b.push_back(uint8_t(w >> 8));
    }
    return b;
}

// Temperatures are tenths of a kelvin counted from 2730: 2731 gives "0.1", 2729 gives "-0.1", 0
// gives "-273.0", and FET 3232 gives "50.2". Current is a signed word, so 0xFFFF shows as "-1" and
// 0x8000 as "-32768".
TEST(PfLogDecode, FieldsAndTemperatures) {
    const struct {
        int cellTemp;
        int current;
        const char* temp;
        const char* amps;
    } cases[] = {
        {.cellTemp = 2731, .current = 0xFFFF, .temp = "0.1", .amps = "-1"},
        {.cellTemp = 2729, .current = 0x8000, .temp = "-0.1", .amps = "-32768"},
        {.cellTemp = 2730, .current = 1500, .temp = "0.0", .amps = "1500"},
        {.cellTemp = 0, .current = 0, .temp = "-273.0", .amps = "0"},
    };
    for (const auto& c : cases) {
        const auto f = DecodePfLog(Words({65535, 4200, 4100, 4000, 3900, c.current, c.cellTemp, 3232}));
        EXPECT_EQ(f[0], "65535");
        EXPECT_EQ(f[1], "4200");
        EXPECT_EQ(f[4], "3900");
        EXPECT_EQ(f[5], c.amps) << c.current;
        EXPECT_EQ(f[6], c.temp) << c.cellTemp;
        EXPECT_EQ(f[7], "50.2");
    }
}

// An odd byte count leaves the last byte unpaired ("0E"), and no bytes give an empty string.
TEST(PfLogDecode, RawTextPairsBytes) {
    const uint8_t four[] = {0x00, 0x11, 0x22, 0x33};
    EXPECT_EQ(PfLogRawText(four), "0011,2233");
    const uint8_t three[] = {0xAB, 0xCD, 0x0E};
    EXPECT_EQ(PfLogRawText(three), "ABCD,0E");
    EXPECT_EQ(PfLogRawText({}), "");
}

class PfLogRead : public testing::Test {
  protected:
    void SetUp() override {
        world.LoadSample();
        // Clearing the log makes BlockReads see only the reads made by the test itself.
        world.gauge->ClearLog();
    }
    // Keeps the commands of block reads from 0x31 to 0x33, in the order the gauge saw them.
    std::vector<uint8_t> BlockReads() const {
        std::vector<uint8_t> commands;
        for (const sim::LogEntry& e : world.gauge->Log())
            if (e.kind == smbus::Kind::ReadBlock && e.command >= 0x31 && e.command <= 0x33)
                commands.push_back(e.command);
        return commands;
    }
    MonitorWorld world;
    CPfLogDoc doc;
    Sink sink;
};

TEST_F(PfLogRead, ShowsWhatTheGaugeHolds) {
    ASSERT_EQ(doc.ReadPfLog(sink), 1);
    EXPECT_EQ(sink.shown, 1);
    EXPECT_TRUE(world.ui.Texts().empty());
    auto& pf = world.gauge->Feature<sim::CPfLog>();
    EXPECT_EQ(BlockReads(), (std::vector<uint8_t>{0x31, 0x32, 0x33}));
    // The raw text covers only the shownBytes of each block: 16 for the 0x31 record and 24 for
    // 0x33.
    EXPECT_EQ(sink.grids.raw[0], PfLogRawText(std::span(pf.Block(0x31)).first(16)));
    EXPECT_EQ(sink.grids.raw[2], PfLogRawText(std::span(pf.Block(0x33)).first(24)));
    EXPECT_EQ(sink.grids.decoded[0], DecodePfLog(pf.Block(0x31)));
    EXPECT_EQ(sink.grids.decoded[1][0], "1527");
    EXPECT_EQ(sink.grids.decoded[0][6], "45.0");  // the warmest the pack has been
}

// The block buffer is zeroed before each read, so a two-byte reply leaves the other fourteen bytes
// at 0 rather than the first read's data. 0x1234 decodes as 4660.
TEST_F(PfLogRead, AShortReplyShowsZerosNotTheLastRead) {
    ASSERT_EQ(doc.ReadPfLog(sink), 1);
    world.gauge->SetBlock(0x32, {0x34, 0x12});
    ASSERT_EQ(doc.ReadPfLog(sink), 1);
    EXPECT_EQ(sink.grids.raw[1], "3412,0000,0000,0000,0000,0000,0000,0000");
    EXPECT_EQ(sink.grids.decoded[1][0], "4660");
    EXPECT_EQ(sink.grids.decoded[1][1], "0");
}

// Each block fails in turn. The read returns 0, the last message is that block's readError
// (indexed by command − 0x31), and the sink is never called.
TEST_F(PfLogRead, AFailedBlockReadLeavesTheGridsAndNamesTheBlock) {
    for (uint8_t command : {0x31, 0x32, 0x33}) {
        world.gauge->ClearFaults();
        world.gauge->InjectFault(sim::Fault::FailCommand(command));
        EXPECT_EQ(doc.ReadPfLog(sink), 0);
        EXPECT_EQ(world.ui.LastText(), std::string(kPfLogBlocks[command - 0x31].readError));
    }
    EXPECT_EQ(sink.shown, 0);
}

// With the gauge in boot mode and the user answering No to leaving it, no block is read, the sink
// is not told, and the serial lease is released.
TEST_F(PfLogRead, DecliningTheEscapeReadsNothing) {
    world.gauge->SetMode(sim::Mode::Boot);
    world.ui.Expect(platform::Answer::No, kEscapeQuestion, true);
    EXPECT_EQ(doc.ReadPfLog(sink), 0);
    EXPECT_TRUE(BlockReads().empty());
    EXPECT_EQ(sink.shown, 0);
    EXPECT_FALSE(Serial.Leased());
}

}  // namespace

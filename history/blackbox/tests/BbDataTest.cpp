// The black box's pure parts: scrambling, check word, layouts, decoders, fault names.
#include <gtest/gtest.h>

#include "history/blackbox/BbData.h"
#include "history/blackbox/BbFiles.h"
#include "link/GaugeProtocol.h"

namespace {

// The expected 0xA5 equals (0x00 XOR 0x05) + 0xA0. The loop below checks that Descramble undoes
// Scramble for every byte value under nine code pairs, including codes of 0x00 and 0xFF.
TEST(BbScramble, KnownAnswersAndInverse) {
    EXPECT_EQ(bb::Descramble(0xA5, 0x05, 0xA0), 0x00);
    EXPECT_EQ(bb::Scramble(0x00, 0x05, 0xA0), 0xA5);
    EXPECT_EQ(bb::Descramble(0x37, 0, 0), 0x37);  // both codes 0: a copy
    for (int c1 : {0x00, 0x05, 0xFF})
        for (int c2 : {0x00, 0xA0, 0x3C})
            for (int b = 0; b < 256; ++b)
                ASSERT_EQ(bb::Descramble(bb::Scramble(uint8_t(b), uint8_t(c1), uint8_t(c2)), uint8_t(c1),
                                         uint8_t(c2)),
                          b);
}

// Each exported character becomes two hex digits, read back with std::stoi in base 16.
TEST(BbScramble, ExportCharactersRoundTripAndDependOnRowAndPosition) {
    const std::string pair = bb::EncryptExportData('A', 0, 13, 0x12, 0x34);
    ASSERT_EQ(pair.size(), 2u);
    // The expected byte is built in the test: XOR with the first code, add the second code (the
    // uint8_t cast wraps it modulo 256), then XOR with gauge::BbExportKey for row 0 and position
    // 13.
    const uint8_t expected = uint8_t((('A' ^ 0x12) + 0x34) ^ gauge::BbExportKey(0, 13));
    EXPECT_EQ(std::stoi(pair, nullptr, 16), expected);
    // The same character in row 1 must give a different pair, so the key depends on the row.
    EXPECT_NE(bb::EncryptExportData('A', 1, 13, 0x12, 0x34), pair);
    // Every 7-bit character from 1 upward must round-trip at row 7, position 31.
    for (int c = 1; c < 128; ++c) {
        const std::string s = bb::EncryptExportData(char(c), 7, 31, 0x12, 0x34);
        ASSERT_EQ(bb::DecryptExportData(s[0], s[1], 7, 31, 0x12, 0x34), char(c));
    }
    // Lower-case digits read the same.
    EXPECT_EQ(
        bb::DecryptExportData(char(std::tolower(pair[0])), char(std::tolower(pair[1])), 0, 13, 0x12, 0x34),
        'A');
}

// Words are read low byte first: {0x01, 0x00} is 0x0001 and {0xFF, 0xFF} is 0xFFFF. A 16-bit sum
// that wraps to zero counts as valid.
TEST(BbCheckWord, SumOfWordsMustBeZero) {
    bb::Packets p;
    const uint8_t state[] = {0x01, 0x00};
    p.SetPayload(2, state);
    const uint8_t ev[] = {0xFF, 0xFF, 0x00};  // odd length: completed with a zero byte
    p.SetPayload(3, ev);
    EXPECT_EQ(bb::CheckWord(p), 0);  // 0x0001 + 0xFFFF = 0x10000
    // Setting the event's third byte to 1 turns the padded word from 0x0000 into 0x0001, so the
    // sum is no longer zero.
    p.Put(3, 2, 1);
    EXPECT_NE(bb::CheckWord(p), 0);
}

TEST(BbLayout, ByVersion) {
    struct Case {
        double version;
        int packets;
        bool lifetime;
        int items;
        bool event400;
    };
    // Without definition items, the version alone sets the packet count, whether lifetime data
    // exists, how many lifetime items are shown, and the wider event rows that begin at 4.00 (16
    // rows instead of 13).
    const Case cases[] = {
        {.version = 1.04, .packets = 11, .lifetime = false, .items = 0, .event400 = false},
        {.version = 1.05, .packets = 13, .lifetime = true, .items = 25, .event400 = false},
        {.version = 1.07, .packets = 13, .lifetime = true, .items = 25, .event400 = false},
        {.version = 1.08, .packets = 14, .lifetime = true, .items = 33, .event400 = false},
        {.version = 4.00, .packets = 14, .lifetime = true, .items = 33, .event400 = true},
    };
    for (const Case& c : cases) {
        bb::Layout l;
        std::string problem;
        ASSERT_TRUE(bb::MakeLayout(c.version, {}, l, problem));
        EXPECT_EQ(l.PacketCount(), c.packets) << c.version;
        EXPECT_EQ(l.lifetime, c.lifetime) << c.version;
        EXPECT_EQ(l.ShownItems(), c.items) << c.version;
        EXPECT_EQ(l.event400, c.event400) << c.version;
        EXPECT_EQ(bb::EventRowNames(l.event400).size(), c.event400 ? 16u : 13u);
    }
}

TEST(BbLayout, DefinitionItemsPlacedByTheirPacketGroup) {
    const std::vector<bb::DefItem> items = {
        {.packetNum = 7, .name = "A", .size = 2},        {.packetNum = 7, .name = "Reserved", .size = 3},
        {.packetNum = 2, .name = "B", .size = 4},        {.packetNum = 7, .name = "C", .size = 1},
        {.packetNum = 2, .name = "Reserved", .size = 2}, {.packetNum = 5, .name = "D", .size = 2},
    };
    bb::Layout l;
    std::string problem;
    // With definition items, even version 1.02 gets lifetime data. 1.04 without items has none.
    ASSERT_TRUE(bb::MakeLayout(1.02, items, l, problem));
    EXPECT_TRUE(l.lifetime && l.byDefinition);
    EXPECT_EQ(l.PacketCount(), 14);
    // Groups take packets in the order their packet numbers first appear: 7 (2+3+1 bytes), then 2
    // (4+2), then 5 (2). They start at packet 11, so the count is 11 + 3 = 14.
    EXPECT_EQ(l.groupBytes, (std::vector<int>{6, 6, 2}));
    // A trailing reserved item of one packet never shifts the next packet's items.
    EXPECT_EQ(l.items[3].packet, 11);
    // C follows A (2 bytes) and the reserved item (3 bytes) in packet 7's group, so its offset is
    // 5.
    EXPECT_EQ(l.items[3].offset, 5);
    EXPECT_EQ(l.items[5].packet, 13);
    EXPECT_EQ(l.items[5].offset, 0);
    // Six items less the two named "Reserved" leaves four shown.
    EXPECT_EQ(l.ShownItems(), 4);
}

TEST(BbLayout, MalformedDefinitionsAreRefused) {
    std::vector<bb::DefItem> tooManyPackets;
    for (int i = 0; i < 256; ++i) tooManyPackets.push_back({.packetNum = i, .name = "X", .size = 1});
    std::vector<bb::DefItem> overfull;
    for (int i = 0; i < 32; ++i) overfull.push_back({.packetNum = 1, .name = "X", .size = 2});
    // Refused here: 256 distinct packet numbers, 32 two-byte items in one packet, and item sizes
    // 0, 5 and 3. Each refusal must fill in a problem text.
    const std::vector<std::vector<bb::DefItem>> cases = {tooManyPackets,
                                                         overfull,
                                                         {{.packetNum = 1, .name = "X", .size = 0}},
                                                         {{.packetNum = 1, .name = "X", .size = 5}},
                                                         {{.packetNum = 1, .name = "X", .size = 3}}};
    for (const auto& items : cases) {
        bb::Layout l;
        std::string problem;
        EXPECT_FALSE(bb::MakeLayout(3.0, items, l, problem));
        EXPECT_FALSE(problem.empty());
    }
}

TEST(BbDecode, FaultCodesNamesAndCurrentUnit) {
    const auto names = bb::FaultNames({});
    ASSERT_EQ(names.size(), 101u);
    EXPECT_EQ(names[53], "Reserved_53");
    EXPECT_EQ(names[100], "LDO OCP Latch");
    EXPECT_EQ(bb::FaultName(names, 101), "Undefined");
    EXPECT_EQ(bb::FaultNames({"None", "Over", "", "Late"}).size(), 2u);
    bb::Packets p;
    p.SetPayload(3, std::vector<uint8_t>(19, 0));
    // The first byte 0x85 has its top bit set. The low seven bits give fault 5, and the current
    // byte counts in mA (-7). The same byte with 0x05 counts in 100 mA units (-700).
    p.Put(3, 0, 0x85);
    p.Put(3, 13, uint8_t(-7));
    bb::Event ev = bb::DecodeEvent(p, 0);
    EXPECT_EQ(bb::EventCellText(ev, names, 1), "5\nReserved_5");
    EXPECT_EQ(ev.current, -7);
    p.Put(3, 0, 0x05);
    EXPECT_EQ(bb::DecodeEvent(p, 0).current, -700);
}

TEST(BbDecode, LifetimeItemsAsShown) {
    bb::Layout l;
    std::string problem;
    ASSERT_TRUE(bb::MakeLayout(1.08, {}, l, problem));
    bb::Packets p;
    std::vector<uint8_t> third(14, 0);
    // These two bytes show as their value less 128: 153 as 25, 100 as -28.
    third[10] = 153;  // record 62: "Experience of max T"
    third[11] = 100;  // record 63: "Experience of min T"
    p.SetPayload(11, std::vector<uint8_t>(26, 0));
    p.SetPayload(12, std::vector<uint8_t>(26, 0));
    p.SetPayload(13, third);
    EXPECT_EQ(bb::ItemValueText(p, l.items[30], l), "25");
    EXPECT_EQ(bb::ItemValueText(p, l.items[31], l), "-28");
    p.Put(12, 22, 0xFF);  // record 48..51: total life time 0xFFFFFFFF shows signed
    p.Put(12, 23, 0xFF);
    p.Put(12, 24, 0xFF);
    p.Put(12, 25, 0xFF);
    // The four-byte total is shown signed, so all 0xFF reads as -1.
    EXPECT_EQ(bb::ItemValueText(p, l.items[24], l), "-1");
}

TEST(BbDecode, DefinitionValueFormats) {
    const std::vector<bb::DefItem> items = {{.packetNum = 1, .name = "T2", .size = 2, .disp = 3},
                                            {.packetNum = 1, .name = "T1", .size = 1, .disp = 3},
                                            {.packetNum = 1, .name = "S", .size = 2, .disp = 2}};
    bb::Layout l;
    std::string problem;
    ASSERT_TRUE(bb::MakeLayout(3.0, items, l, problem));
    bb::Packets p;
    const uint8_t payload[] = {0xA5, 0x0B, 100, 0xFE, 0xFF};  // 2981, 100, -2
    p.SetPayload(11, payload);
    // A display-3 item shows the same number whether it is two bytes (2981) or one byte (100), as
    // in the fixed 1.08 layout. Display 2 reads 0xFFFE as signed -2.
    EXPECT_EQ(bb::ItemValueText(p, l.items[0], l), "25");
    EXPECT_EQ(bb::ItemValueText(p, l.items[1], l), "-28");
    EXPECT_EQ(bb::ItemValueText(p, l.items[2], l), "-2");
}

}  // namespace

// BMR: the ring arithmetic, the ordering of a whole-area read, Read Word and Variable Length Read against
// the simulated gauge in both command sets, the dump analysis, the graph values and the erase.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "history/bmr/BmrEngine.h"
#include "history/bmr/tests/BmrWorld.h"
#include "link/BootProtocol.h"
#include "link/GaugeProtocol.h"
#include "monitor/tests/MonitorWorld.h"
#include "platform/Clock.h"
#include "sim/SimBmr.h"
#include "tests/support/FaultSweep.h"

using namespace monitortest;

namespace {

// Four 1 KB blocks from 0xF2000 to 0xF2FFF, each with 32 records of 32 bytes and no padding, so c
// = 4 and the blocks start at 0xF2000, 0xF2400, 0xF2800 and 0xF2C00.
BMR_RING_DEF Ring4() {
    return {.start = 0xF2000, .end = 0xF2FFF, .perBlock = 32, .recordSize = 32, .padding = 0, .fields = {}};
}

TEST(BmrRing, StartAddressByValidBlocks) {
    // The expected starts are the start of block w - n + 1, wrapped into 1..c. For example, w = 2,
    // n = 3 gives 0, which wraps to 4 (0xF2C00); w = 2, n = 4 gives -1, which wraps to 3
    // (0xF2800); n = 0 reads nothing.
    const BMR_RING_DEF ring = Ring4();  // c = 4
    const struct {
        int w, n, start;
    } cases[] = {
        {.w = 3, .n = 0, .start = kBmrNothing}, {.w = 3, .n = 1, .start = 0xF2800},
        {.w = 2, .n = 3, .start = 0xF2C00},     {.w = 3, .n = 3, .start = 0xF2000},
        {.w = 2, .n = 4, .start = 0xF2800},     {.w = 4, .n = 4, .start = 0xF2000},
        {.w = 2, .n = 2, .start = 0xF2000},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BmrStartAddress(ring, {.w = c.w, .n = c.n}), c.start) << "w " << c.w << " n " << c.n;
}

// The dump reader's answer to each kind of line: end records, the first character, the record types, the
// checksum before the address, text after a checksum, line ends and an end of file before the end record.
TEST(BmrRing, DumpLinesAndTheirResults) {
    BMR_DEF def;
    def.ring[BMR_ITEM1] = Ring4();
    // Item2 follows Item1 directly, so an address from 0xF4000 up lies in neither ring.
    def.ring[BMR_ITEM2] = {.start = 0xF3000, .end = 0xF3FFF, .perBlock = 32, .recordSize = 32, .padding = 0};
    const struct {
        const char* text;
        EN_BMR_ANALYZE_RESULT result;
        int item1, item2;  // the first byte of each buffer afterwards
    } cases[] = {
        {"", BMR_ANALYZE_READ, 0xFF, 0xFF},
        {"S0030000FC\n", BMR_ANALYZE_READ, 0xFF, 0xFF},
        {"S0030000FC\nS804000000FB\n", BMR_ANALYZE_OK, 0xFF, 0xFF},
        {"S2050F20005A71\nS2050F30003388\nS9030000FC\n", BMR_ANALYZE_OK, 0x5A, 0x33},
        {"S2050f20005a71\r\nS804000000FB\r\n", BMR_ANALYZE_OK, 0x5A, 0xFF},
        {"s2050f20005a71\nS804000000FB\n", BMR_ANALYZE_FORMAT, 0xFF, 0xFF},  // a record starts with 'S'
        {"S2050F20005A71 trailing note\nS804000000FB\n", BMR_ANALYZE_OK, 0x5A, 0xFF},
        {"X2050F20005A71\nS804000000FB\n", BMR_ANALYZE_FORMAT, 0xFF, 0xFF},
        {"\nS804000000FB\n", BMR_ANALYZE_FORMAT, 0xFF, 0xFF},
        {"S5030001FB\n", BMR_ANALYZE_FORMAT, 0xFF, 0xFF},
        {"S3050F20005A71\n", BMR_ANALYZE_FORMAT, 0xFF, 0xFF},
        {"S2050F20005G71\n", BMR_ANALYZE_FORMAT, 0xFF, 0xFF},
        {"S2050F2000\n", BMR_ANALYZE_FORMAT, 0xFF, 0xFF},
        {"S2050F20005A72\n", BMR_ANALYZE_CHECKSUM, 0xFF, 0xFF},
        {"S2050F40005A52\n", BMR_ANALYZE_CHECKSUM, 0xFF, 0xFF},  // the checksum is looked at first
        {"S2050F40005A51\n", BMR_ANALYZE_ADDRESS, 0xFF, 0xFF},
        {"S2050F30003388\nS2050F20005A72\n", BMR_ANALYZE_CHECKSUM, 0xFF, 0x33},
    };
    for (const auto& c : cases) {
        // Fresh buffers of 0xFF for each case, so the first byte of a buffer shows whether a line
        // reached it.
        std::vector<uint8_t> buffers[2] = {std::vector<uint8_t>(4096, 0xFF),
                                           std::vector<uint8_t>(4096, 0xFF)};
        EXPECT_EQ(BmrAnalyzeDump(def, c.text, buffers), c.result) << c.text;
        EXPECT_EQ(buffers[0][0], c.item1) << c.text;
        EXPECT_EQ(buffers[1][0], c.item2) << c.text;
    }
}

TEST(BmrRing, InformationOutsideTheRingIsRefused) {
    // w = 0 is accepted only with n = 0. n = 5 exceeds c = 4, and with n >= 1 a write block of 0
    // or 5 lies outside 1..4.
    EXPECT_TRUE(BmrInfoValid({.w = 0, .n = 0}, 4));
    EXPECT_TRUE(BmrInfoValid({.w = 4, .n = 4}, 4));
    EXPECT_FALSE(BmrInfoValid({.w = 1, .n = 5}, 4));
    EXPECT_FALSE(BmrInfoValid({.w = 0, .n = 1}, 4));
    EXPECT_FALSE(BmrInfoValid({.w = 5, .n = 2}, 4));
}

// A ring whose blocks hold the given numbers of records, each record marked with its block's label.
std::vector<uint8_t> Blocks(const BMR_RING_DEF& ring, std::initializer_list<int> used) {
    // A block's records get their first four bytes set to the block's 0-based index. Index 0 also
    // differs from 0xFF, so any block with at least one record counts as written.
    std::vector<uint8_t> buffer(size_t(ring.Size()), 0xFF);
    int b = 0;
    for (int n : used) {
        for (int r = 0; r < n; ++r)
            std::fill_n(buffer.begin() + b * kBmrBlock + r * ring.recordSize, 4, uint8_t(b));
        ++b;
    }
    return buffer;
}

TEST(BmrRing, RearrangePutsTheOldestBlockFirst) {
    const BMR_RING_DEF ring = Ring4();
    const struct {
        const char* name;
        std::initializer_list<int> used;
        // First is a 0-based block index into the buffer before rearranging.
        int first;  // the block that comes first
    } cases[] = {
        {.name = "all written, write block 1 partly", .used = {32, 5, 32, 32}, .first = 2},
        {.name = "all written, the last block writing", .used = {32, 32, 32, 7}, .first = 0},
        {.name = "block 2 blank, write block 1 partly", .used = {32, 5, 0, 32}, .first = 3},
        {.name = "block 2 blank, write block 1 full", .used = {32, 32, 0, 32}, .first = 3},
        {.name = "block 3 blank", .used = {32, 32, 9, 0}, .first = 0},
        {.name = "not wrapped yet", .used = {32, 4, 0, 0}, .first = 0},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> buffer = Blocks(ring, c.used);
        const std::vector<uint8_t> before = buffer;
        BmrRearrange(ring, buffer);
        // Only the first block of the result is compared; its label bytes identify which source
        // block it came from.
        EXPECT_TRUE(
            std::equal(buffer.begin(), buffer.begin() + kBmrBlock, before.begin() + c.first * kBmrBlock))
            << c.name;
    }
}

TEST(BmrRing, TheLastBlockCountStaysInsideItsRecords) {
    // 17 records of 60 bytes and 4 bytes of padding, which are not 0xFF here.
    const BMR_RING_DEF ring{
        .start = 0xF3000, .end = 0xF3BFF, .perBlock = 17, .recordSize = 60, .padding = 4, .fields = {}};
    std::vector<uint8_t> buffer(size_t(ring.Size()), 0);
    // All zeros, padding included: two full blocks give 2 × 17 = 34, and the padding is not taken
    // as an extra record.
    EXPECT_EQ(BmrRecordCount(ring, buffer, 2), 34);
    // From record 6 of block 2 onward everything is 0xFF, so the count is 17 + 5 = 22. Block 3 is
    // never looked at because n = 2.
    std::fill(buffer.begin() + kBmrBlock + 5 * 60, buffer.end(), 0xFF);
    EXPECT_EQ(BmrRecordCount(ring, buffer, 2), 22);
    EXPECT_EQ(BmrRecordCount(ring, buffer, 0), 0);
}

TEST(BmrRead, ReadWordAcrossTheRingEndGivesTheSimulatorsRecords) {
    for (int set : {0, 1}) {
        BmrWorld w(set);
        ASSERT_EQ(w.bmr->CommandSet(), set);
        // Only this read's transactions are left in the log for the count of offset writes below.
        w.world.gauge->ClearLog();
        ASSERT_EQ(w.Read(BMR_PROTOCOL_RW), BMR_EXIT_COMPLETE) << w.world.ui.LastText();
        for (int item = 0; item < 2; ++item)
            EXPECT_EQ(w.Records(item), w.bmr->Records(item)) << "set " << set << " item " << item;
        EXPECT_EQ(w.engine->Ring(0).count, int(w.bmr->Records(0).size()));
        // The Item1 read starts after the write block and wraps: its offset is written twice.
        int offsetWrites = 0;
        for (const sim::LogEntry& e : w.world.gauge->Log())
            offsetWrites += e.kind == smbus::Kind::WriteWord && e.command == 0xE8;
        EXPECT_GE(offsetWrites, 2) << "set " << set;
    }
}

TEST(BmrRead, VariableLengthReadAndADumpGiveTheSameRows) {
    BmrWorld w(1);
    ASSERT_EQ(w.Read(BMR_PROTOCOL_VLR), BMR_EXIT_COMPLETE);
    const auto normal = std::array{w.Records(0), w.Records(1)};
    EXPECT_EQ(normal[0], w.bmr->Records(0));
    // After the first read the gauge is in its boot firmware, so the second read takes the whole
    // areas and orders them, and must give the same rows.
    EXPECT_EQ(w.world.gauge->GetMode(), sim::Mode::Boot);  // the boot-firmware read stays there
    // Now in the boot firmware: the whole areas, ordered afterwards.
    ASSERT_EQ(w.Read(BMR_PROTOCOL_VLR), BMR_EXIT_COMPLETE);
    EXPECT_EQ(w.Records(0), normal[0]);
    EXPECT_EQ(w.Records(1), normal[1]);
    // A dump of both rings as S2 records.
    std::string dump = "S0030000FC\n";
    for (int item = 0; item < 2; ++item) {
        const std::vector<uint8_t>& ring = w.bmr->Ring(item);
        for (size_t at = 0; at < ring.size(); at += 32) {
            const uint32_t address = sim::kBmrRings[item].start + uint32_t(at);
            char head[16];
            // A count of 36 = 3 address bytes + 32 data bytes + 1 checksum byte.
            std::snprintf(head, sizeof head, "S2%02X%06X", 32 + 4, address);
            std::string line = head;
            int sum = 36 + int(address >> 16 & 0xFF) + int(address >> 8 & 0xFF) + int(address & 0xFF);
            for (size_t k = 0; k < 32; ++k) {
                char b[4];
                std::snprintf(b, sizeof b, "%02X", ring[at + k]);
                line += b;
                sum += ring[at + k];
            }
            char check[4];
            // The one's complement of the low byte of count, address bytes and data, as the reader
            // checks it.
            std::snprintf(check, sizeof check, "%02X", ~sum & 0xFF);
            dump += line + check + "\n";
        }
    }
    dump += "S804000000FB\n";
    w.world.dir.Write("dump.mot", dump);
    // This path answers the next file dialog.
    w.world.ui.ExpectFile(w.world.dir.PathOf("dump.mot"));
    ASSERT_EQ(w.engine->AnalyzeBrowse(), 1) << w.world.ui.LastText();
    EXPECT_EQ(w.Records(0), normal[0]);
    EXPECT_EQ(w.Records(1), normal[1]);
    // A wrong checksum stops the analysis.
    std::string broken = dump;
    // The header "S0030000FC\n" ends at index 10, so the search from 12 finds the end of the first
    // data line. Swapping its last digit between 0 and 1 keeps it hex, so the error is a checksum
    // error rather than a format error.
    char& digit = broken[broken.find('\n', 12) - 1];  // the first data line's checksum, still a hex digit
    digit = digit == '0' ? '1' : '0';
    w.world.dir.Write("broken.mot", broken);
    w.world.ui.ExpectFile(w.world.dir.PathOf("broken.mot"));
    EXPECT_EQ(w.engine->AnalyzeBrowse(), 0);
    EXPECT_EQ(w.world.ui.LastText(), "Checksum error !");
}

TEST(BmrRead, RingInformationOutsideTheRingGivesTheInformationBox) {
    BmrWorld w(1);
    // Write block 6 fails BmrInfoValid against c = 4, so the read ends as not run.
    w.bmr->SetInfo(0, 6, 2);  // write block 6 of 4
    EXPECT_EQ(w.Read(BMR_PROTOCOL_RW), BMR_EXIT_NOT_RUN);
    EXPECT_EQ(w.world.ui.LastText(), kBmrInfoFailure);
}

TEST(BmrRead, ReadWordRefusesABootFirmwareThatStays) {
    BmrWorld w(1);
    w.world.gauge->SetMode(sim::Mode::Boot);
    // The leave command is taken, the gauge stays in its boot firmware.
    w.world.gauge->SetHandler(sim::Mode::Boot, boot::kCmdLeave,
                              [](sim::Call&) -> uint32_t { return LINK_STATUS_OK; });
    w.world.ui.Expect(platform::Answer::Yes, kEscapeQuestion, true);
    EXPECT_EQ(w.Read(BMR_PROTOCOL_RW), BMR_EXIT_NOT_RUN);
    EXPECT_EQ(w.world.ui.LastText(), "Failed to escape from FlashUpdateMode");
}

TEST(BmrGraph, SignExtendsByDisplayAndIsEmptyWithoutRecords) {
    BmrWorld w(1);
    // Before any read there are no records, so the graph has no values.
    EXPECT_TRUE(w.engine->GraphOf(7).values.empty());
    ASSERT_EQ(w.Read(BMR_PROTOCOL_RW), BMR_EXIT_COMPLETE);
    const CBmrEngine::GRAPH current = w.engine->GraphOf(7);  // Average Current, s_number
    ASSERT_EQ(current.values.size(), w.bmr->Records(0).size());
    EXPECT_LT(current.max, 0);
    EXPECT_EQ(current.min, -1299);
    const CBmrEngine::GRAPH stamp = w.engine->GraphOf(0);  // Time Stamp, 4 bytes unsigned
    // The time stamps rise by a fixed number of hours per record. Read oldest first and unsigned,
    // max - min is that step times (count - 1).
    EXPECT_EQ(stamp.max - stamp.min, int64_t(sim::kBmrRecordHours[0]) * (int64_t(stamp.values.size()) - 1));
}

// A record's text shows as the memory editor shows a string's bytes (each byte the character of its code),
// and the CSV quotes it where a comma or a blank at its end would be lost to a reader.
TEST(BmrRecords, TextsShowByTheStringRuleAndKeepTheirColumns) {
    BMR_RING_DEF ring = Ring4();
    ring.fields = {{.name = "Lot", .size = 6, .disp = DISP_STRING, .unit = "-", .offset = 0},
                   {.name = "Count", .size = 2, .disp = DISP_U_NUMBER, .unit = "cycle", .offset = 6}};
    std::vector<uint8_t> buffer(size_t(ring.Size()), 0xFF);
    // Lot is 'A', ',', 0xE9, ' ' and then a 0 byte, so the 'x' after it is not shown. Count is 7,
    // 0, least significant byte first, which gives 7.
    const uint8_t record[] = {'A', ',', 0xE9, ' ', 0, 'x', 7, 0};
    std::copy(std::begin(record), std::end(record), buffer.begin());
    // The byte 0xE9 shows as the character of code 0xE9, written in UTF-8 as C3 A9, and the
    // trailing blank is kept.
    EXPECT_EQ(BmrRecordTexts(ring, buffer, 1), (std::vector<std::string>{"A,\xC3\xA9 ", "7"}));
    const std::string csv = BmrCsvText(ring, buffer, 1, "1", "Mon Jan  8 09:05:03 2024\n");
    // The comma and the trailing blank make the CSV quote the Lot value; Count stays unquoted.
    EXPECT_EQ(csv.substr(csv.find("Lot[-],Count[cycle]\n")), "Lot[-],Count[cycle]\n\"A,\xC3\xA9 \",7\n");
}

TEST(BmrErase, ASet1EraseStopsAtTheFirstFailingStatus) {
    BmrWorld w(1);
    const std::vector<uint8_t> item2 = w.bmr->Ring(1);
    // Item1's erase status reports a failure, so the erase stops before any Item2 command is sent
    // and Item2 stays byte for byte as it was.
    w.bmr->SetEraseStatus(0, 1);
    w.world.gauge->ClearLog();
    w.world.ui.Expect(platform::Answer::Yes, kBmrEraseQuestion, true);
    EXPECT_EQ(w.engine->Erase(), 0);
    EXPECT_EQ(
        w.world.ui.LastText(),
        "Failed to erase BMR data !\nValid data exists.\nThe Item1 data is not erased.\nThe Item2 data is "
        "not erased.");
    for (const sim::LogEntry& e : w.world.gauge->Log()) EXPECT_NE(e.command, gauge::kCmdBmrEraseItem2);
    EXPECT_EQ(w.bmr->Ring(1), item2);
}

TEST(BmrErase, BothSetsEraseAndABusyGaugeEndsInTime) {
    for (int set : {0, 1}) {
        BmrWorld w(set);
        w.world.ui.Expect(platform::Answer::Yes, kBmrEraseQuestion, true);
        EXPECT_EQ(w.engine->Erase(), 1) << w.world.ui.LastText();
        EXPECT_EQ(w.world.ui.LastText(), "Erase complete !\nAll data is blank.");
        EXPECT_TRUE(w.bmr->Records(0).empty());
        EXPECT_TRUE(w.bmr->Records(1).empty());
    }
    BmrWorld w(0);
    // Every status read returns 2, so the engine keeps polling until its time limit and then
    // reports a communication error. The 11 s bound leaves a margin over the ten-second poll.
    w.world.gauge->SetHandler(sim::Mode::Normal, gauge::kCmdBmrErase,
                              sim::Serve({.read = [] { return std::optional<uint16_t>(2); },
                                          .write = [](uint16_t) { return LINK_STATUS_OK; }}));
    w.world.ui.Expect(platform::Answer::Yes, kBmrEraseQuestion, true);
    const int64_t before = platform::NowMs();
    EXPECT_EQ(w.engine->Erase(), 0);
    EXPECT_EQ(w.world.ui.LastText(), "Communication Error !");
    EXPECT_LE(platform::NowMs() - before, 11000);
}

// What the boxes say of each ring against the ring: "erased" needs it empty, "not erased" as it was, and a
// ring that changed without a completion needs a word about it.
std::string RingClaimProblems(BmrWorld& w, const std::vector<uint8_t> (&before)[2]) {
    std::string problem;
    // Without a completion box, a changed ring must be mentioned in some box line that names it.
    const bool claimed = w.world.ui.Shown("Erase complete !");
    for (int i = 0; i < 2; ++i) {
        const std::string item = "Item" + std::to_string(i + 1);
        const bool empty = w.bmr->Records(i).empty(), same = w.bmr->Ring(i) == before[i];
        if (w.world.ui.Shown("The " + item + " data is erased.") && !empty)
            problem += item + " claimed erased, it holds records; ";
        if (w.world.ui.Shown("The " + item + " data is not erased.") && !same)
            problem += item + " claimed not erased, it changed; ";
        // Shown(item + " data") matches every sentence about that ring, both "erased" and "not
        // erased".
        if (!claimed && !same && !w.world.ui.Shown(item + " data"))
            problem += item + " changed without a word; ";
    }
    return problem;
}

struct EraseCase {
    const char* name;
    std::function<void(BmrWorld&)> fault;
    const char* text;
    bool erased[2];  // the rings afterwards
};

sim::Fault PollsFail(uint8_t command) {
    sim::Fault f = sim::Fault::FailCommand(command, 10);
    // The command's later transactions, the status polls, fail, so the ring may be erased without
    // the engine knowing.
    f.skip = 1;  // the guard word passes
    return f;
}

// The gauge takes the guard word and erases, and its acknowledgement is lost on the way.
void LoseAcknowledgement(BmrWorld& w, uint8_t command, int item) {
    sim::CBmr* bmr = w.bmr;
    // The status read returns 0. The write blanks the ring and then reports a NACK, so the engine
    // sees a failed guard word for an erase that took place.
    w.world.gauge->SetHandler(sim::Mode::Normal, command,
                              sim::Serve({.read = [] { return std::optional<uint16_t>(0); },
                                          .write =
                                              [bmr, item](uint16_t) {
                                                  std::fill(bmr->Ring(item).begin(), bmr->Ring(item).end(),
                                                            0xFF);
                                                  return LinkFailure(LINK_ERR_NACK);
                                              }}));
}

class BmrEraseStop : public ::testing::TestWithParam<EraseCase> {};

TEST_P(BmrEraseStop, SaysWhatTheStatusShowedOfEachRing) {
    const EraseCase& c = GetParam();
    BmrWorld w(1);
    const std::vector<uint8_t> before[2] = {w.bmr->Ring(0), w.bmr->Ring(1)};
    c.fault(w);
    w.world.ui.Expect(platform::Answer::Yes, kBmrEraseQuestion, true);
    // Each stop must end in failure, with the exact box text, rings changed only as erased[] says,
    // claims consistent with the rings, and the port closed.
    EXPECT_EQ(w.engine->Erase(), 0);
    EXPECT_EQ(w.world.ui.LastText(), c.text);
    for (int i = 0; i < 2; ++i) EXPECT_EQ(w.bmr->Ring(i) != before[i], c.erased[i]) << "Item" << i + 1;
    EXPECT_EQ(RingClaimProblems(w, before), "");
    EXPECT_FALSE(w.world.board->IsOpen());
}

const EraseCase kEraseStops[] = {
    {.name = "Item1GuardNotAcknowledged",
     .fault =
         [](BmrWorld& w) {
             w.world.gauge->InjectFault(sim::Fault::FailCommand(gauge::kCmdBmrEraseItem1, 1));
         },
     .text = "Failed to send Erase command !\nWhether the Item1 data is erased is unknown.\nThe Item2 data "
             "is not erased.",
     .erased = {false, false}},
    {.name = "Item1AcknowledgementLost",
     .fault = [](BmrWorld& w) { LoseAcknowledgement(w, gauge::kCmdBmrEraseItem1, 0); },
     .text = "Failed to send Erase command !\nWhether the Item1 data is erased is unknown.\nThe Item2 data "
             "is not erased.",
     .erased = {true, false}},
    {.name = "Item1PollsFail",
     .fault = [](BmrWorld& w) { w.world.gauge->InjectFault(PollsFail(gauge::kCmdBmrEraseItem1)); },
     .text =
         "Communication Error !\nWhether the Item1 data is erased is unknown.\nThe Item2 data is not erased.",
     .erased = {true, false}},
    {.name = "Item2GuardNotAcknowledged",
     .fault =
         [](BmrWorld& w) {
             w.world.gauge->InjectFault(sim::Fault::FailCommand(gauge::kCmdBmrEraseItem2, 1));
         },
     .text = "Failed to send Erase command !\nThe Item1 data is erased.\nWhether the Item2 data is erased is "
             "unknown.",
     .erased = {true, false}},
    {.name = "Item2PollsFail",
     .fault = [](BmrWorld& w) { w.world.gauge->InjectFault(PollsFail(gauge::kCmdBmrEraseItem2)); },
     .text = "Communication Error !\nThe Item1 data is erased.\nWhether the Item2 data is erased is unknown.",
     .erased = {true, true}},
    {.name = "Item2StatusFailed",
     .fault = [](BmrWorld& w) { w.bmr->SetEraseStatus(1, 3); },
     .text = "Failed to erase BMR data !\nThe Item1 data is erased.\nWhether the Item2 data is erased is "
             "unknown.",
     .erased = {true, false}},
};
INSTANTIATE_TEST_SUITE_P(Points, BmrEraseStop, ::testing::ValuesIn(kEraseStops),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(BmrErase, EveryFaultEndsKnown) {
    std::unique_ptr<BmrWorld> state;
    std::vector<uint8_t> before[2];
    sweep::Operation op;
    op.fresh = [&]() -> sim::CSimGauge& {
        state.reset();
        state = std::make_unique<BmrWorld>(1);
        // The rings are kept as each fresh gauge holds them, for the checks of "not erased" and of
        // partial changes.
        before[0] = state->bmr->Ring(0);
        before[1] = state->bmr->Ring(1);
        return *state->world.gauge;
    };
    op.run = [&] {
        state->world.ui.Expect(platform::Answer::Yes, kBmrEraseQuestion, true);
        state->engine->Erase();
    };
    op.check = [&]() -> std::string {
        std::string problem;
        const bool claimed = state->world.ui.Shown("Erase complete !");
        for (int i = 0; i < 2; ++i) {
            const bool erased = state->bmr->Records(i).empty();
            if (claimed && !erased) problem += "completion claimed, a ring holds records; ";
            // Without a completion, a ring may either stay the same or become empty; anything in
            // between is a partial change.
            if (!claimed && state->bmr->Ring(i) != before[i] && !erased)
                problem += "a ring changed in part; ";
        }
        problem += RingClaimProblems(*state, before);
        // After any failure the link lease and the port must be released.
        if (Serial.Leased()) problem += "the link is still leased; ";
        if (state->world.board->IsOpen()) problem += "the port is open; ";
        return problem;
    };
    op.retry = [&]() -> std::string {
        // Boxes of the failed run are forgotten, so the retry is judged only by its own last box.
        state->world.ui.ClearRecord();
        state->world.ui.Expect(platform::Answer::Yes, kBmrEraseQuestion, true);
        return state->engine->Erase() == 1 ? "" : "ended with: " + state->world.ui.LastText();
    };
    op.shown = [&] { return state->world.ui.Texts(); };
    const sweep::Result result = sweep::Sweep(op);
    state.reset();
    EXPECT_TRUE(result.findings.empty()) << result.Report();
}

}  // namespace

namespace {

TEST(BmrExport, TwoFilesAndAReplaceQuestionForThem) {
    BmrWorld w(1);
    // Before a read there is nothing to export, and the result is 0 with a box saying so.
    EXPECT_EQ(w.engine->Export(), 0);
    EXPECT_EQ(w.world.ui.LastText(), "Read BMR data is nothing.\nPlease read BMR data first of all.");
    ASSERT_EQ(w.Read(BMR_PROTOCOL_RW), BMR_EXIT_COMPLETE);
    // The chosen name "bmr" gives two files, bmr_Item1.csv and bmr_Item2.csv.
    w.world.ui.ExpectFile(w.world.dir.PathOf("bmr"));
    ASSERT_EQ(w.engine->Export(), 1) << w.world.ui.LastText();
    const std::vector<std::string> lines = Lines(ReadText(w.world.dir.PathOf("bmr_Item1.csv")));
    ASSERT_EQ(lines.size(), 5u + w.bmr->Records(0).size());
    EXPECT_EQ(lines[0], "* Corvane Electronics Corp. BMR Item1 Data File");
    EXPECT_EQ(lines[4].substr(0, 37), "Time Stamp[hour],Cycle Count[cycle],F");
    // Record 1's value texts joined with commas, the form the CSV uses when no value needs quotes.
    EXPECT_EQ(lines[5], [&] {
        std::string line;
        for (const std::string& v : BmrRecordTexts(w.engine->Def().ring[0], w.engine->Ring(0).buffer, 1))
            line += (line.empty() ? "" : ",") + v;
        return line;
    }());
    EXPECT_FALSE(ReadText(w.world.dir.PathOf("bmr_Item2.csv")).empty());
    // The files written exist now: a second export asks before replacing them.
    w.world.ui.ExpectFile(w.world.dir.PathOf("bmr.csv"));
    w.world.ui.Expect(platform::Answer::No, "already exists");
    EXPECT_EQ(w.engine->Export(), 0);
}

}  // namespace

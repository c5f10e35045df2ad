// The normal firmware, the board, the clock charging and the injected faults.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

#include "SimTestSupport.h"
#include "sim/VersionTables.h"

using namespace simtest;
using sim::CSimGauge;
using sim::Fault;
using sim::Mode;

namespace {

// The link's PEC decision for a board version text with "KBX-4410".
bool LinkWouldUsePec(const std::string& text) {
    // Without the "KBX-4410" key the answer is always no PEC; otherwise the number between the 'V'
    // and the next blank decides it, e.g. "V2.70 " gives strtod("2.70") = 2.70 >= 2.62, so true,
    // while "V2.61 " gives false.
    if (text.find("KBX-4410") == std::string::npos) return false;
    // The search for 'V' begins at index 9, so a 'V' among the first nine characters is never
    // taken as the start of the version number.
    const size_t v = text.find('V', 9);
    if (v == std::string::npos) return false;
    const size_t blank = text.find(' ', v);
    // A version number not followed by a blank counts as no PEC, like a text without 'V'.
    if (blank == std::string::npos) return false;
    return std::strtod(text.substr(v + 1, blank - v - 1).c_str(), nullptr) >= 2.62;
}

// Adds nothing to SimFixture; gtest builds a new fixture for each test, so the tests below start
// from a fresh board and gauge.
class SimGaugeTest : public SimFixture {};

}  // namespace

TEST_F(SimGaugeTest, BoardIsFoundOnlyByItsKey) {
    std::vector<std::string> ports;
    board.SearchPorts("I2C", ports);
    board.SearchPorts("23E", ports);  // the ports after the tenth only
    // Neither of the other keys finds the simulated board, so the list is still empty when the
    // board's own search runs.
    EXPECT_TRUE(ports.empty());
    board.SearchPorts_4410(ports);
    EXPECT_EQ(ports, std::vector<std::string>{"COM1"});
    // OpenSerial returns 1 on success and 0 for a port the board does not have, and a failed open
    // leaves the board closed.
    EXPECT_EQ(board.OpenSerial("COM2"), 0);
    EXPECT_FALSE(board.IsOpen());
    ASSERT_EQ(board.OpenSerial("COM1"), 1);
    // Closed again on purpose: GetBoardVersion names its port itself, and the ReadWord below needs
    // a closed board to report LINK_ERR_NOT_OPEN.
    board.CloseSerial();
    char text[64];
    ASSERT_EQ(board.GetBoardVersion("COM1", text, sizeof text), 1);
    EXPECT_TRUE(LinkWouldUsePec(text)) << text;
    EXPECT_EQ(board.GetBoardVersion("COM3", text, sizeof text), 0);
    long v;
    EXPECT_EQ(board.ReadWord(0x16, 0x09, &v), LinkFailure(LINK_ERR_NOT_OPEN));
}

TEST_F(SimGaugeTest, VersionBlockAndNames) {
    // Bytes 0 and 1 are the minor and major version (1.05), byte 2 the model index, bytes 4 and 5
    // the sub-version low byte first, with 0xFF as high byte while it fits one byte, and byte 6 is
    // 0xFF unless an extended device index is set; the cases below show each of these.
    EXPECT_EQ(Block(0xF0), (std::vector<uint8_t>{0x05, 0x01, 0x01, 0x16, 0x1A, 0xFF, 0xFF}));
    EXPECT_EQ(Text(0x21), "GLX7-N");
    EXPECT_EQ(Text(0x20), "KVR");
    EXPECT_EQ(Text(0x22), "LION");
    // The key joins the names, the version 1.05 and the sub-version text 1A with underscores.
    EXPECT_EQ(gauge->Config().ConfigurationKey(), "GLX7-N_KVR_Tamber_MXQ_1.05_1A");

    // Each case changes a default config and names the version block and sub-version text expected
    // from it.
    struct Case {
        const char* what;
        std::function<void(sim::GaugeConfig&)> set;
        std::vector<uint8_t> block;
        const char* subText;
    };
    const Case cases[] = {
        {"extended device GLW7-C, maker Quorra, model JOT",
         [](sim::GaugeConfig& c) {
             c.deviceIndex = sim::kExtendedDevice;
             c.extDeviceIndex = 7;
             c.packMakerIndex = 2;
             c.pcModelIndex = 17;
         },
         {0x05, 0x01, 17, 0x2F, 0x1A, 0xFF, 7},
         "1A"},
        {"two-byte sub-version",
         [](sim::GaugeConfig& c) { c.subVersion = 0x1234; },
         {0x05, 0x01, 0x01, 0x16, 0x34, 0x12, 0xFF},
         "1234"},
        {"three-digit sub-version",
         [](sim::GaugeConfig& c) { c.subVersion = 0x100; },
         {0x05, 0x01, 0x01, 0x16, 0x00, 0x01, 0xFF},
         "100"},
        {"no sub-version, version 2.10",
         [](sim::GaugeConfig& c) {
             // A zero sub-version still fills bytes 4 and 5 (0x00, 0xFF) but gives an empty text.
             c.subVersion = 0;
             c.versionMajor = 2;
             c.versionMinor = 0x10;
         },
         {0x10, 0x02, 0x01, 0x16, 0x00, 0xFF, 0xFF},
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from a default-constructed config, not from the fixture gauge's, so no
        // case sees another's changes.
        sim::GaugeConfig config;
        c.set(config);
        EXPECT_EQ(config.VersionBlock(), c.block);
        // The text is the sub-version in upper-case hex without leading zeros: 0x100 gives "100",
        // 0x1A gives "1A".
        EXPECT_EQ(config.SubVersionText(), c.subText);
    }
}

TEST_F(SimGaugeTest, MeasuredValuesArePlausibleAndMove) {
    auto sample = [&] {
        std::vector<long> v;
        // Order matters for the indexes used below: 0 temperature, 1 voltage, 2 current, 3
        // relative charge, 4 remaining capacity, 5 to 8 the four cells.
        for (uint8_t cmd : {0x08, 0x09, 0x0A, 0x0D, 0x0F, 0x3C, 0x3D, 0x3E, 0x3F}) v.push_back(Word(cmd));
        return v;
    };
    const auto first = sample();
    const long temperature = first[0], voltage = first[1], rsoc = first[3];
    EXPECT_GT(temperature, 2730);  // 0.1 K: between 0 and 60 degrees C
    EXPECT_LT(temperature, 3330);
    EXPECT_EQ(voltage, first[5] + first[6] + first[7] + first[8]);  // the pack is its four cells
    EXPECT_GE(rsoc, 0);
    EXPECT_LE(rsoc, 100);
    // 15 minutes in microseconds, 15 x 60 x 1000000 = 900000000; the LL keeps the product in 64
    // bits.
    clock.Advance(15LL * 60 * 1000000);
    const auto later = sample();
    EXPECT_NE(later[1], voltage);
    EXPECT_NE(later[2], first[2]);
    // The word comes back unsigned; the cast restores the sign, e.g. 0xF830 becomes -2000 mA.
    EXPECT_GE(static_cast<int16_t>(later[2]), -3000);  // current is signed, discharging here
    EXPECT_LT(static_cast<int16_t>(later[2]), 0);
    EXPECT_LT(later[4], first[4]);  // remaining capacity goes down while discharging
    // Standard registers that a write changes keep the written value; read-only ones refuse writes.
    EXPECT_EQ(board.WriteWord(0x16, 0x03, 0xE001), LINK_STATUS_OK);
    EXPECT_EQ(Word(0x03), 0xE001);
    EXPECT_EQ(board.WriteWord(0x16, 0x09, 1), LinkFailure(LINK_ERR_NACK));
    // Fixed values set by a test win over the built-in ones.
    gauge->SetWord(0x09, 12345);
    EXPECT_EQ(Word(0x09), 12345);
    gauge->SetWord(0x44, 0x0BAD);  // a command the firmware did not have
    EXPECT_EQ(Word(0x44), 0x0BAD);
    gauge->SetText(0x21, "GLX7-M");
    EXPECT_EQ(Text(0x21), "GLX7-M");
}

TEST_F(SimGaugeTest, SealAndUnseal) {
    struct Case {
        std::vector<long> writes;
        long status;
    };
    const Case cases[] = {
        {{}, 0},
        {{0x0414, 0x3672}, 1},
        {{0x3672, 0x0414}, 0},
        {{0x0414, 0x1111, 0x3672}, 0},
        {{0x0414, 0x0414, 0x3672}, 1},
        {{0x0414, 0x3672, 0x0000}, 0},
        {{0x0414, 0x3672, 0x1234}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "writes " << c.writes.size() << " status " << c.status);
        // Resealed before each case so no case starts from the previous one's unsealed state.
        gauge->SetSealed(true);
        // Each write is acknowledged whether or not it is a key, so only the read of 0x50 shows
        // the result: 1 unsealed, 0 sealed; 0x0414 then 0x3672 unseals, any other word between
        // them breaks the pair, and 0x0000 after unsealing seals again.
        for (long w : c.writes) EXPECT_EQ(board.WriteWord(0x16, 0x50, w), LINK_STATUS_OK);
        EXPECT_EQ(Word(0x50), c.status);
        EXPECT_EQ(gauge->Sealed(), c.status == 0);
    }
    // 0x41 reads 0 until a test sets it.
    EXPECT_EQ(Word(0x41), 0x0000);
    gauge->SetOperationStatus(0x0320);
    EXPECT_EQ(Word(0x41), 0x0320);
}

TEST_F(SimGaugeTest, WireTimeAtBothClocks) {
    struct Case {
        const char* what;
        bool clock100k;
        bool pec;
        std::function<uint32_t()> run;
        int64_t us;
    };
    long v;
    const Case cases[] = {
        // address W, command, address R, two bytes: 5 bytes x 9 clocks + start, stop, repeated start
        {"word read 400 kHz", false, false, [&] { return board.ReadWord(0x16, 0x09, &v); }, 120},
        {"word read 100 kHz", true, false, [&] { return board.ReadWord(0x16, 0x09, &v); }, 480},
        {"word read 100 kHz PEC", true, true, [&] { return board.ReadWord(0x16, 0x09, &v); }, 570},
        {"word write 100 kHz", true, false, [&] { return board.WriteWord(0x16, 0x04, 0); }, 380},
        {"not acknowledged: the address byte only", true, false,
         [&] { return board.ReadWord(0x40, 0x09, &v); }, 110},
    };
    // The framed board command that moves the bus to 100 kHz; SetClock in the other branch puts it
    // back to 400 kHz, as the check of clockKHz shows.
    const uint8_t clock100k[] = {0x02, 'S', 'P', '0', '5', 0x03};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.clock100k)
            EXPECT_EQ(board.OutPortB(clock100k, 6), 6);
        else
            EXPECT_EQ(board.SetClock(), LINK_STATUS_OK);
        // The cases share one board, so PEC is set again for each.
        board.SetPECEnable(c.pec ? '1' : '0');
        const int64_t before = clock.NowUs();
        c.run();
        // The clock moves only by what the transaction charges, so the difference equals the wire
        // time exactly.
        EXPECT_EQ(clock.NowUs() - before, c.us);
        EXPECT_EQ(gauge->LastEntry().clockKHz, c.clock100k ? 100 : 400);
    }
    const uint8_t other[] = {0x02, 'X', 0x03};
    EXPECT_EQ(board.OutPortB(other, 3), 3);  // other board commands change nothing
    // The last case left the bus at 100 kHz, and the unknown command did not change it.
    EXPECT_EQ(gauge->BusClockKHz(), 100);
}

TEST_F(SimGaugeTest, PecOnTheWire) {
    board.SetPECEnable('1');
    EXPECT_EQ(Word(0x18), 4400);
    EXPECT_EQ(Text(0x21), "GLX7-N");
    EXPECT_EQ(board.WriteWord(0x16, 0x04, 0x0010), LINK_STATUS_OK);
    EXPECT_EQ(Word(0x04), 0x0010);
    EXPECT_EQ(board.SendByte(0x16, 0x04), LinkFailure(LINK_ERR_NACK));  // taken apart, refused by the gauge
    EXPECT_TRUE(gauge->LastEntry().pec);
    // A gauge's PEC that does not match is the board's PEC failure.
    gauge->InjectFault(Fault::WrongPecOn(0x18, 1));
    uint32_t st;
    // Word gives -1 on failure and the status through the pointer.
    EXPECT_EQ(Word(0x18, &st), -1);
    EXPECT_EQ(st, LinkFailure(LINK_ERR_PEC, true));
    // The fault was for one read only, so the next read of 0x18 succeeds again.
    EXPECT_EQ(Word(0x18), 4400);
    // Without PEC nothing checks it.
    board.SetPECEnable('0');
    gauge->InjectFault(Fault::WrongPecOn());
    // The argument-free fault is still injected, but with PEC off the read returns the value
    // unharmed.
    EXPECT_EQ(Word(0x18), 4400);
    EXPECT_FALSE(gauge->LastEntry().pec);
}

TEST_F(SimGaugeTest, InjectedFaults) {
    struct Case {
        const char* what;
        std::vector<Fault> faults;
        bool pec;
        std::vector<uint8_t> commands;  // word reads in this order
        std::vector<uint32_t> statuses;
    };
    const uint32_t ok = LINK_STATUS_OK, nack = LinkFailure(LINK_ERR_NACK);
    const Case cases[] = {
        {"the 2nd transaction fails", {Fault::FailNth(2)}, false, {0x09, 0x09, 0x09}, {ok, nack, ok}},
        {"every read of a command",
         {Fault::FailCommand(0x0A)},
         false,
         {0x09, 0x0A, 0x0A, 0x09},
         {ok, nack, nack, ok}},
        {"a command twice with a time-out",
         {Fault::FailCommand(0x0A, 2, LINK_ERR_TIMEOUT)},
         false,
         {0x0A, 0x0A, 0x0A},
         {LinkFailure(LINK_ERR_TIMEOUT), LinkFailure(LINK_ERR_TIMEOUT), ok}},
        {"wrong PEC",
         {Fault::WrongPecOn(0x09, 1)},
         true,
         {0x09, 0x09},
         {LinkFailure(LINK_ERR_PEC, true), ok}},
        {"two faults count on their own",
         {Fault::FailNth(1), Fault::FailNth(3, LINK_ERR_BUS)},
         false,
         {0x09, 0x09, 0x09, 0x09},
         {nack, ok, LinkFailure(LINK_ERR_BUS), ok}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Faults left from the previous case would otherwise go on firing; FailCommand without a
        // count fails every read of its command.
        gauge->ClearFaults();
        board.SetPECEnable(c.pec ? '1' : '0');
        for (const auto& f : c.faults) gauge->InjectFault(f);
        for (size_t i = 0; i < c.commands.size(); ++i) {
            uint32_t st;
            Word(c.commands[i], &st);
            // FailNth counts transactions from its injection, not from the gauge's start, since
            // the earlier cases have already run reads.
            EXPECT_EQ(st, c.statuses[i]) << "transaction " << i + 1;
        }
        // The log's last entry carries the status of the last transaction.
        EXPECT_EQ(gauge->LastEntry().status, c.statuses.back());
    }
    // A failed write changes nothing; a write whose PEC the gauge sees as wrong neither.
    gauge->InjectFault(Fault::FailNth(1));
    EXPECT_EQ(board.WriteWord(0x16, 0x04, 7), nack);
    // 0x04 reads 0 after the failed write, so the refused write left it unchanged.
    EXPECT_EQ(Word(0x04), 0);
    board.SetPECEnable('1');
    gauge->InjectFault(Fault::WrongPecOn(0x04, 1));
    EXPECT_EQ(board.WriteWord(0x16, 0x04, 7), LinkFailure(LINK_ERR_PEC, true));
    EXPECT_EQ(Word(0x04), 0);
    // A short block.
    gauge->InjectFault(Fault::ShortBlockOn(0xF0, 3, 1));
    EXPECT_EQ(Block(0xF0).size(), 4u);
    EXPECT_EQ(Block(0xF0).size(), 7u);
    EXPECT_EQ(gauge->PendingFaults(), 0u);
}

TEST_F(SimGaugeTest, LogRecordsEveryTransaction) {
    board.WriteWord(0x16, 0x04, 0x1234);
    long v;
    board.ReadWord(0x16, 0x04, &v);
    // 0x22 has no device and is not acknowledged, yet the transaction is still logged.
    board.ReadWord(0x22, 0x04, &v);
    const auto log = gauge->Log();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0].kind, smbus::Kind::WriteWord);
    EXPECT_EQ(log[0].command, 0x04);
    // The written word goes out low byte first: 0x1234 becomes 0x34, 0x12.
    EXPECT_EQ(log[0].sent, (std::vector<uint8_t>{0x34, 0x12}));
    EXPECT_EQ(log[1].received, (std::vector<uint8_t>{0x34, 0x12}));
    EXPECT_EQ(log[1].Word(), 0x1234);
    EXPECT_EQ(log[2].address, 0x22);
    EXPECT_EQ(log[2].status, LinkFailure(LINK_ERR_NACK));
    EXPECT_EQ(log[2].mode, Mode::Normal);
    EXPECT_NE(log[1].ToString().find("ReadWord"), std::string::npos);
    // Clearing empties the log but keeps the count, so the next read is entry 4.
    gauge->ClearLog();
    board.ReadWord(0x16, 0x04, &v);
    EXPECT_EQ(gauge->Log().front().index, 4u);
    EXPECT_EQ(gauge->TransactionCount(), 4u);
    // With the limit the log keeps only the newest two entries; five more reads raise the index
    // from 4 to 9.
    gauge->SetLogLimit(2);
    for (int i = 0; i < 5; ++i) board.ReadWord(0x16, 0x04, &v);
    ASSERT_EQ(gauge->Log().size(), 2u);
    EXPECT_EQ(gauge->LastEntry().index, 9u);
}

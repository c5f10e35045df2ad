// Whole programming sequences through Serial and Flash against the simulated gauge: enter the boot firmware,
// erase what the area needs, write, verify, leave and seal; then the same with a fault at every transaction.
#include <map>
#include <memory>
#include <set>

#include "link/BootProtocol.h"
#include "link/tests/LinkFixture.h"
#include "sim/SimBoard.h"
#include "sim/SimGauge.h"

namespace {

// Prepare fills both flash areas with this value, and image bytes are never 0x00, so ExpectFlash
// can tell bytes that nothing touched from erased 0xFF bytes and from written bytes.
constexpr uint8_t kUntouched = 0x00;  // what the flash holds before a test: visible under any erase

// A span of image data: start address and length in bytes.
struct Range {
    uint32_t start, length;
};

// The programming worker as the flash functions run it.
THREAD_EXIT Program(TARGET_AREA area, int bank, bool pec) {
    // The lease and the port come first, and a failure of either returns THREAD_EXIT_PORT before
    // any flash step runs; each later step returns its own code at its first failure, so a test
    // can tell which step stopped the sequence.
    CLinkLease lease = Serial.TryLease();
    if (!lease || !Serial.OpenComPort()) return THREAD_EXIT_PORT;
    Serial.PecControl(pec ? 1 : 0);
    if (Flash.SetFlashUpdateMode() != INTO_FU_OK) return THREAD_EXIT_INTO_FU;
    if (!Flash.EraseBeforeWrite(area, bank)) return THREAD_EXIT_ERASE;
    if (!(pec ? Flash.WritefromFile_Write_Bin_withPEC() : Flash.WritefromFile_Write_Bin()))
        return THREAD_EXIT_WRITE;
    // Verify reports its failure through code, so the function returns whatever verify stored
    // there rather than a fixed value.
    THREAD_EXIT code = THREAD_EXIT_SUCCESS;
    if (!(pec ? Flash.WritefromFile_Verify_Bin_withPEC(&code) : Flash.WritefromFile_Verify_Bin(&code)))
        return code;
    if (!Flash.EscapeFlashUpdateMode()) return THREAD_EXIT_ESCAPE_FU;
    // The port is closed only on the success path; failing returns leave it open, which is why
    // FaultAtEveryTransaction closes it itself after every run.
    Serial.CloseComPort();
    return THREAD_EXIT_SUCCESS;
}

class SimSequence : public ::testing::Test {
  protected:
    void SetUp() override {
        // The board wraps the fixture's gauge, and AUTO_SEAL=1 is the setting under which the
        // tests expect the gauge to be sealed after a successful sequence.
        board = std::make_unique<sim::CSimBoard>(gauge);
        world.Build(*board, {"[OPTIONS]\nERASE_WAIT=20\n[COMMON]\nAUTO_SEAL=1\n"});
        // snprintf truncates the gauge's device name to the size of the Device buffer and always
        // terminates it.
        std::snprintf(XmlFile.curInfo.Device, sizeof XmlFile.curInfo.Device, "%s",
                      gauge->Config().DeviceName().c_str());
    }
    void Definition(bool dualBank) {
        if (dualBank)
            DualBankDefinition(0x1E000);
        else
            SingleBankDefinition();
        SetCommonCmd();
    }
    // Fills the gauge's flash with kUntouched and loads an image with data in ranges (bytes never 0x00 or
    // 0xFF).
    void Prepare(const std::vector<Range>& ranges, TARGET_AREA area, int bank) {
        // The gauge is shared by every case of a test, so faults, mode, seal state and both flash
        // areas are reset before each case.
        gauge->ClearFaults();
        gauge->SetMode(sim::Mode::Normal);
        gauge->SetSealed(false);
        gauge->LoadFlash(0, std::vector<uint8_t>(sim::kCodeFlashSize, kUntouched));
        gauge->LoadFlash(sim::kDataFlashStart, std::vector<uint8_t>(sim::kDataFlashSize, kUntouched));
        std::string text;
        for (const Range& r : ranges) {
            std::vector<uint8_t> bytes(r.length);
            // 1 + (x % 253) lies in 1..253, never 0x00 or 0xFF; for start 0x4000 and i = 1, (16384
            // + 7) % 253 = 199, giving byte 200.
            for (uint32_t i = 0; i < r.length; ++i) bytes[i] = uint8_t(1 + (r.start + i * 7) % 253);
            srec::AppendDataLines(text, r.start, bytes.data(), bytes.size(), {2, 32, true, "\n"});
        }
        // An S8 termination record closes the image text.
        text += "S804000000FB\n";
        // An ASSERT failure inside this helper returns only from Prepare, not from the calling
        // test.
        ASSERT_TRUE(Flash.ReadMotFile(world.dir.Write("image.mot", text).c_str(), area, bank, nullptr));
        // The log and the UI record are cleared after the load, so ErasedBlocks and the message
        // checks see only what Program does.
        gauge->ClearLog();
        world.ui.ClearRecord();
    }
    // Blocks erased according to the gauge's log: code blocks 0..127, data-flash blocks as 1000 + n.
    std::set<int> ErasedBlocks() const {
        std::set<int> blocks;
        for (const sim::LogEntry& e : gauge->Log()) {
            // Only block writes in boot mode whose status did not fail count, so a failed erase
            // transaction adds no blocks.
            if (e.mode != sim::Mode::Boot || e.kind != smbus::Kind::WriteBlock || LinkFailed(e.status))
                continue;
            // A code erase sends first and last block, inclusive; sent {2, 4} adds blocks 2, 3 and
            // 4, while a data erase sends one block number, stored as 1000 + n to keep it apart.
            if (e.command == boot::kCmdEraseCode && e.sent.size() == 2)
                for (int b = e.sent[0]; b <= e.sent[1]; ++b) blocks.insert(b);
            if (e.command == boot::kCmdEraseData && e.sent.size() == 1) blocks.insert(1000 + e.sent[0]);
        }
        return blocks;
    }
    static int BlockOf(uint32_t address) {
        return address >= sim::kDataFlashStart ? 1000 + int((address - sim::kDataFlashStart) / 0x400)
                                               : int(address / 0x400);
    }
    // Records written (the first `written` of them), the other records still erased; outside the records,
    // erased blocks read 0xFF and the rest is untouched.
    void ExpectFlash(int written) {
        const std::set<int> erased = ErasedBlocks();
        // The expected image holds code flash followed by data flash, the same order in which
        // actual is assembled below.
        std::vector<uint8_t> expected(sim::kCodeFlashSize + sim::kDataFlashSize, kUntouched);
        // Data-flash addresses map past the code part: kDataFlashStart + 5 lands at kCodeFlashSize
        // + 5.
        auto at = [&](uint32_t a) -> uint8_t& {
            return expected[a >= sim::kDataFlashStart ? sim::kCodeFlashSize + (a - sim::kDataFlashStart) : a];
        };
        // Erased blocks are set to 0xFF before the records are laid over them, so a record inside
        // an erased block keeps its data.
        for (int b : erased)
            for (uint32_t i = 0; i < 0x400; ++i)
                at(b >= 1000 ? sim::kDataFlashStart + uint32_t(b - 1000) * 0x400 + i
                             : uint32_t(b) * 0x400 + i) = 0xFF;
        // Only the first `written` records are laid down, matching a write that stopped after that
        // many records; the rest read as erased or untouched.
        for (int r = 0; r < written; ++r)
            for (int i = 0; i < Flash.writeRecords[r].length; ++i)
                at(uint32_t(Flash.writeRecords[r].address + i)) = Flash.writeRecords[r].data[i];
        std::vector<uint8_t> actual = gauge->CodeFlash();
        const std::vector<uint8_t> data = gauge->DataFlash();
        actual.insert(actual.end(), data.begin(), data.end());
        ASSERT_EQ(actual.size(), expected.size());
        // The byte scan yields the first differing offset for the message instead of printing both
        // whole vectors.
        size_t firstDifference = 0;
        while (firstDifference < actual.size() && actual[firstDifference] == expected[firstDifference])
            ++firstDifference;
        EXPECT_EQ(firstDifference, actual.size())
            << "first difference at offset 0x" << std::hex << firstDifference;
    }

    // The images here are sparse: the gauge leaves the boot firmware whatever the firmware area holds.
    std::shared_ptr<sim::CSimGauge> gauge = [] {
        // A new fixture, and so a new gauge, is built for each TEST_F; the loops inside a test
        // reuse it.
        sim::GaugeConfig config;
        config.startsOnlyWholeFirmware = false;
        return std::make_shared<sim::CSimGauge>(config);
    }();
    std::unique_ptr<sim::CSimBoard> board;
    LinkWorld world;
};

// kExtra and kExtra2 appear only in single-bank cases, while kFwHigh, kFwUp1 and kFwUp2 appear
// only in dual-bank ones.
const Range kFw{0x0000, 0x300}, kFwHigh{0x4000, 0x300}, kFixed{0xD800, 0x120}, kQ7v{0x1E000, 0x40},
    kExtra{0x1F000, 0x80}, kFlex{0xF1000, 0x100}, kFlex2{0xF1400, 0x20}, kOwn{0xF1800, 0x80},
    kExtra2{0xF1C00, 0x40}, kFwUp1{0x10000, 0x100}, kFwUp2{0x11000, 0x200};

struct AreaCase {
    bool dualBank;
    TARGET_AREA area;
    int bank;
    std::vector<Range> image;
};

TEST_F(SimSequence, EveryAreaOfBothSchemesProgramsAndVerifies) {
    // Each case names the scheme, the target area, the bank and image ranges that lie inside that
    // area; the only case with bank 1 uses kFwHigh.
    const AreaCase cases[] = {
        {false, TARGET_ALL, 0, {kFw, kFixed, kQ7v, kExtra, kFlex, kOwn, kExtra2}},
        {false, TARGET_CODE_ROM, 0, {kFw}},
        {false, TARGET_FIXED, 0, {kFixed}},
        {false, TARGET_FLEXIBLE, 0, {kFlex, kFlex2}},
        {false, TARGET_OWN, 0, {kOwn}},
        {false, TARGET_Q7V, 0, {kQ7v}},
        {false, TARGET_EXTRA, 0, {kExtra}},
        {false, TARGET_EXTRA2, 0, {kExtra2}},
        {false, TARGET_ALL_DATA, 0, {kFixed, kQ7v, kExtra, kFlex, kOwn, kExtra2}},
        {false, TARGET_FW_NO_LIMIT, 0, {kOwn}},
        {true, TARGET_ALL, 0, {kFw, kFixed, kQ7v, kFlex, kOwn, kFwUp1, kFwUp2}},
        {true, TARGET_CODE_ROM, 0, {kFw}},
        {true, TARGET_CODE_ROM, 1, {kFwHigh}},
        {true, TARGET_FW_DUAL_BANK, 0, {kFwHigh}},
        {true, TARGET_FIXED, 0, {kFixed}},
        {true, TARGET_FLEXIBLE, 0, {kFlex, kFlex2}},
        {true, TARGET_OWN, 0, {kOwn}},
        {true, TARGET_Q7V, 0, {kQ7v}},
        {true, TARGET_FWUP_FW, 0, {kFwUp1, kFwUp2}},
        {true, TARGET_FW_NO_LIMIT, 0, {kFwHigh, kFwUp1, kFwUp2}},
        {true, TARGET_ALL_DATA, 0, {kFixed, kQ7v, kFlex, kOwn}},
    };
    for (const AreaCase& c : cases) {
        // The trace labels any failure with the case, because all cases run inside one test.
        SCOPED_TRACE(::testing::Message() << (c.dualBank ? "dual bank" : "single bank") << " area " << c.area
                                          << " bank " << c.bank);
        Definition(c.dualBank);
        Prepare(c.image, c.area, c.bank);
        EXPECT_EQ(Program(c.area, c.bank, false), THREAD_EXIT_SUCCESS);
        // After a success every record must count as done, and ExpectFlash then checks every
        // record against the gauge's flash.
        EXPECT_EQ(Flash.progress.recordsDone, Flash.recordCount);
        ExpectFlash(Flash.recordCount);
        // A success must leave the gauge in normal mode and sealed, with no messages shown and the
        // port closed.
        EXPECT_EQ(gauge->GetMode(), sim::Mode::Normal);
        EXPECT_TRUE(gauge->Sealed());
        EXPECT_TRUE(world.ui.Texts().empty());
        EXPECT_EQ(Serial.portOpen, 0);
    }
}

TEST_F(SimSequence, ProgramsWithPecAndReadsTheNormalFirmwareAfterwards) {
    Definition(false);
    Prepare({kFw, kFixed, kFlex}, TARGET_ALL, 0);
    EXPECT_EQ(Program(TARGET_ALL, 0, true), THREAD_EXIT_SUCCESS);
    ExpectFlash(Flash.recordCount);
    // At least one page-write transaction in the log must have carried a PEC.
    bool pecPages = false;
    for (const sim::LogEntry& e : gauge->Log())
        pecPages = pecPages || (e.command == boot::kCmdPageWrite && e.pec);
    EXPECT_TRUE(pecPages);

    // Program closed the port, so it is leased and opened again; a positive word read shows the
    // normal firmware answers after the boot firmware was left.
    CLinkLease lease = Serial.TryLease();
    ASSERT_TRUE(Serial.OpenComPort());
    long voltage = 0, status = 0;
    EXPECT_TRUE(Serial.ReadCom(READ_WORD, Serial.settings.smbusAddress, 0x09, &voltage, nullptr, &status));
    EXPECT_GT(voltage, 0);
}

TEST_F(SimSequence, ABadPecOnAPageWriteIsRetriedAndAPersistentOneFails) {
    Definition(false);
    Prepare({kFw}, TARGET_CODE_ROM, 0);
    // With a count of 1 only one page write gets a bad PEC, and the retry lets the sequence
    // succeed.
    gauge->InjectFault(sim::Fault::WrongPecOn(boot::kCmdPageWrite, 1));
    EXPECT_EQ(Program(TARGET_CODE_ROM, 0, true), THREAD_EXIT_SUCCESS);
    ExpectFlash(Flash.recordCount);

    Prepare({kFw}, TARGET_CODE_ROM, 0);
    // Without a count the test expects the bad PEC to persist, so the write fails with no record
    // done and the flash shows only the erases.
    gauge->InjectFault(sim::Fault::WrongPecOn(boot::kCmdPageWrite));
    EXPECT_EQ(Program(TARGET_CODE_ROM, 0, true), THREAD_EXIT_WRITE);
    EXPECT_EQ(Flash.progress.recordsDone, 0);
    ExpectFlash(0);
}

TEST_F(SimSequence, EraseThatNeverEndsFailsAfterNineSeconds) {
    Definition(false);
    Prepare({kFixed}, TARGET_FIXED, 0);
    // The busy answer lasts for far more polls than the erase wait allows, so the erase can only
    // end by timing out.
    sim::Fault busy = sim::Fault::BusyPolls(100000);
    busy.skip = 1;  // the status read that finds the boot firmware answers
    gauge->InjectFault(busy);
    // Time is read from the world's simulated clock, so the nine-second check does not need real
    // waiting.
    const int64_t start = world.clock.NowUs();
    EXPECT_EQ(Program(TARGET_FIXED, 0, false), THREAD_EXIT_ERASE);
    EXPECT_EQ(world.ui.Texts(),
              std::vector<std::string>{"Erase Error ! (Fixed data)\nThe gauge did not end the "
                                       "erase within 9 seconds."});
    EXPECT_GE(world.clock.NowUs() - start, 9'000'000);
}

// A fault at every transaction of the sequence, once (the retries absorb most) and twice in a row.
TEST_F(SimSequence, FaultAtEveryTransaction) {
    Definition(false);
    const std::vector<Range> image = {kFw, kFixed, kFlex};
    Prepare(image, TARGET_ALL, 0);
    ASSERT_EQ(Program(TARGET_ALL, 0, false), THREAD_EXIT_SUCCESS);
    // A fault-free run's log length sets how many transaction positions the sweep below faults,
    // one run per position.
    const int transactions = int(gauge->Log().size());
    ASSERT_GT(transactions, 20);

    // Counts how many runs ended with each exit code.
    std::map<int, int> results;
    for (int times : {1, 2}) {
        for (int nth = 1; nth <= transactions; ++nth) {
            SCOPED_TRACE(::testing::Message()
                         << "fault at transaction " << nth << ", " << times << " time(s)");
            Prepare(image, TARGET_ALL, 0);
            sim::Fault fault = sim::Fault::FailNth(nth);
            fault.times = times;
            gauge->InjectFault(fault);
            const THREAD_EXIT result = Program(TARGET_ALL, 0, false);
            ++results[result];
            // Failing paths return without closing the port, so it is closed here before the lease
            // and port state are checked.
            Serial.CloseComPort();
            EXPECT_FALSE(Serial.Leased());
            EXPECT_EQ(Serial.portOpen, 0);
            // A success or a read failure leaves every record written; an escape failure leaves
            // the gauge in boot mode or shows the seal message; a write failure keeps only the
            // records done; entry or erase failures write nothing, though logged erases still read
            // 0xFF.
            switch (result) {
                case THREAD_EXIT_SUCCESS:
                case THREAD_EXIT_READ:
                    ExpectFlash(Flash.recordCount);
                    break;
                case THREAD_EXIT_ESCAPE_FU:
                    ExpectFlash(Flash.recordCount);
                    EXPECT_TRUE(gauge->GetMode() == sim::Mode::Boot || world.ui.Shown(kSealFailedMessage));
                    break;
                case THREAD_EXIT_WRITE:
                    ExpectFlash(Flash.progress.recordsDone);
                    break;
                case THREAD_EXIT_INTO_FU:
                case THREAD_EXIT_ERASE:
                    ExpectFlash(0);
                    break;
                default:
                    ADD_FAILURE() << "unexpected result " << result;
            }
            if (result == THREAD_EXIT_ERASE) {
                // An erase failure must show exactly one message.
                EXPECT_EQ(world.ui.Texts().size(), 1u);
            }
        }
    }
    // The double faults reach every step's own code.
    for (THREAD_EXIT code : {THREAD_EXIT_SUCCESS, THREAD_EXIT_INTO_FU, THREAD_EXIT_ERASE, THREAD_EXIT_WRITE,
                             THREAD_EXIT_READ, THREAD_EXIT_ESCAPE_FU})
        EXPECT_GT(results[code], 0) << code;
}

}  // namespace

// The link helpers the function folders share, against the simulated gauge: area reads, the flash block
// arithmetic and erase ranges, and the prologue's ways with the boot firmware.
#include <memory>
#include <set>

#include "link/BootProtocol.h"
#include "link/UnitIdentity.h"
#include "link/tests/LinkFixture.h"
#include "sim/SimBoard.h"
#include "sim/SimGauge.h"

namespace {

using sim::Fault;
using sim::FaultKind;

// The fixture wires a simulated board around the shared gauge, builds the link world with
// ERASE_WAIT=20, and fills the gauge's data flash with 1 + (i*7 % 253). Because of operator
// precedence that value stays within 1 to 253 and is never zero, so a zero in a read buffer cannot
// have come from flash.
class FlashHelpers : public ::testing::Test {
  protected:
    void SetUp() override {
        board = std::make_unique<sim::CSimBoard>(gauge);
        world.Build(*board, {"[OPTIONS]\nERASE_WAIT=20\n"});
        std::vector<uint8_t> data(sim::kDataFlashSize);
        for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(1 + i * 7 % 253);
        gauge->LoadFlash(sim::kDataFlashStart, data);
    }
    // Clears the stop-logging guard that a test may install, so it does not reach the tests that
    // follow.
    void TearDown() override { SetStopLoggingGuard({}); }
    // A leased, open port in the boot firmware, its log cleared.
    CLinkLease OpenInBoot() {
        CLinkLease lease = Serial.TryLease();
        EXPECT_TRUE(Serial.OpenComPort());
        gauge->SetMode(sim::Mode::Boot);
        gauge->ClearLog();
        return lease;
    }
    int Count(uint8_t command) const {
        int n = 0;
        // The bool adds 1 for each logged command of this kind that the gauge received in boot
        // mode.
        for (const sim::LogEntry& e : gauge->Log()) n += e.command == command && e.mode == sim::Mode::Boot;
        return n;
    }
    // The data-flash blocks the gauge erased, by its log.
    std::set<int> ErasedDataBlocks() const {
        std::set<int> blocks;
        for (const sim::LogEntry& e : gauge->Log())
            if (e.command == boot::kCmdEraseData && !LinkFailed(e.status) && e.sent.size() == 1)
                blocks.insert(e.sent[0]);
        return blocks;
    }
    // A code erase sends a first and a last block, and every block between them, both ends
    // included, counts as erased.
    std::set<int> ErasedCodeBlocks() const {
        std::set<int> blocks;
        for (const sim::LogEntry& e : gauge->Log())
            if (e.command == boot::kCmdEraseCode && !LinkFailed(e.status) && e.sent.size() == 2)
                for (int b = e.sent[0]; b <= e.sent[1]; ++b) blocks.insert(b);
        return blocks;
    }

    std::shared_ptr<sim::CSimGauge> gauge = std::make_shared<sim::CSimGauge>();
    std::unique_ptr<sim::CSimBoard> board;
    LinkWorld world;
};

// ---------------------------------------------------------------------------------------------------------
// Area reads

TEST_F(FlashHelpers, AreaReadsGoPageByPageAndStopAtAPageThatNeverReads) {
    struct Case {
        const char* name;
        int size;
        bool pec;
        int tries;
        int retryWaitMs;
        std::optional<Fault> fault;  // injected once the port is open
        bool ok;
        int pages;       // pages read
        int requests;    // page requests sent
        int64_t waited;  // ms of retry waits at least
    } cases[] = {
        {.name = "three pages",
         .size = 400,
         .pec = false,
         .tries = 1,
         .retryWaitMs = 0,
         .fault = {},
         .ok = true,
         .pages = 3,
         .requests = 3,
         .waited = 0},
        {.name = "with PEC",
         .size = 160,
         .pec = true,
         .tries = 1,
         .retryWaitMs = 0,
         .fault = {},
         .ok = true,
         .pages = 1,
         .requests = 1,
         .waited = 0},
        {.name = "nothing to read",
         .size = 0,
         .pec = false,
         .tries = 1,
         .retryWaitMs = 0,
         .fault = {},
         .ok = true,
         .pages = 0,
         .requests = 0,
         .waited = 0},
        {.name = "one try: a failing page ends it",
         .size = 400,
         .pec = false,
         .tries = 1,
         .retryWaitMs = 0,
         .fault = Fault::FailCommand(boot::kCmdPageRequest, 1),
         .ok = false,
         .pages = 0,
         .requests = 1,
         .waited = 0},
        {.name = "a wrong PEC read again",
         .size = 400,
         .pec = true,
         .tries = 2,
         .retryWaitMs = 0,
         .fault = Fault::WrongPecOn(boot::kCmdPageData, 1),
         .ok = true,
         .pages = 3,
         .requests = 4,
         .waited = 0},
        {.name = "ten tries 10 ms apart",
         .size = 400,
         .pec = false,
         .tries = 10,
         .retryWaitMs = 10,
         .fault = Fault::FailCommand(boot::kCmdPageRequest, 9),
         .ok = true,
         .pages = 3,
         .requests = 12,
         .waited = 90},
        {.name = "ten tries exhausted",
         .size = 400,
         .pec = false,
         .tries = 10,
         .retryWaitMs = 10,
         .fault = Fault::FailCommand(boot::kCmdPageRequest, 10),
         .ok = false,
         .pages = 0,
         .requests = 10,
         .waited = 90},
    };
    // Snapshot of the flash taken before any read, used as the reference for every case.
    const std::vector<uint8_t> flash = gauge->DataFlash();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CLinkLease lease = OpenInBoot();
        Serial.PecControl(c.pec ? 1 : 0);
        gauge->ClearFaults();
        if (c.fault) gauge->InjectFault(*c.fault);
        // The buffer is filled with 0xA5 so that any byte ReadArea did not write keeps that value.
        std::vector<uint8_t> buffer(size_t(c.size) + 1, 0xA5);  // one byte more: never written
        int afterPage = 0;
        READ_PROGRESS progress;
        // A leftover count from an earlier read, set so the test proves ReadArea resets bytesDone
        // rather than adding to it.
        progress.bytesDone = 77;  // of an earlier read
        // The read starts 0x100 bytes into the data flash, which is why the comparison below
        // begins at flash.begin() + 0x100.
        const READ_PLAN plan{.start = long(sim::kDataFlashStart) + 0x100,
                             .buffer = buffer.data(),
                             .size = c.size,
                             .pec = c.pec,
                             .tries = c.tries,
                             .retryWaitMs = c.retryWaitMs,
                             .afterPage = [&] { ++afterPage; }};
        const int64_t start = world.clock.NowUs();
        EXPECT_EQ(Flash.ReadArea(plan, progress) != 0, c.ok);
        // Measured on the world's simulated clock, so retry waits show as elapsed time without
        // real sleeping.
        EXPECT_GE((world.clock.NowUs() - start) / 1000, c.waited);
        EXPECT_EQ(Count(boot::kCmdPageRequest), c.requests);
        EXPECT_EQ(progress.pagesDone, c.pages);
        EXPECT_EQ(afterPage, c.pages);
        EXPECT_EQ(progress.bytesTotal, c.size);
        // For a failed first page this is 0; for 400 bytes over three pages it is min(400, 480) =
        // 400.
        const int done = std::min(c.size, c.pages * 160);
        EXPECT_EQ(progress.bytesDone, done);
        EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + done, flash.begin() + 0x100));
        EXPECT_EQ(buffer.back(), 0xA5);
        if (!c.ok) {  // the page that failed holds nothing of an earlier one
            // Flash bytes are never zero, so a zero here shows that ReadArea cleared the failed
            // page's first byte.
            EXPECT_EQ(buffer[size_t(done)], 0);
        }
        // Every page request, retries included, must carry the PEC setting the plan asked for.
        for (const sim::LogEntry& e : gauge->Log())
            if (e.command == boot::kCmdPageRequest) {
                EXPECT_EQ(e.pec, c.pec);
            }
        Serial.CloseComPort();
    }
}

// An area gathered from several flash ranges: each page reads from where its first byte lies and ends where
// the addresses jump, so no page reads across the gap.
TEST_F(FlashHelpers, GatheredAreaReadsSplitPagesWhereTheAddressesJump) {
    using Run = std::pair<long, int>;  // first offset in the data flash, bytes
    struct Case {
        const char* name;
        std::vector<Run> runs;       // the address table, run by run
        std::optional<Fault> fault;  // injected once the port is open
        bool ok;
        std::vector<Run> requests;  // page requests sent: offset, length
        int pages;                  // pages read
        int bytes;                  // bytes read
    } cases[] = {
        {.name = "a jump in the middle of the first page",
         .runs = {{0x100, 100}, {0x400, 200}},
         .fault = {},
         .ok = true,
         .requests = {{0x100, 100}, {0x400, 160}, {0x4A0, 40}},
         .pages = 3,
         .bytes = 300},
        {.name = "back to a lower address, then one lone byte",
         .runs = {{0x300, 50}, {0x100, 50}, {0x7FF, 1}},
         .fault = {},
         .ok = true,
         .requests = {{0x300, 50}, {0x100, 50}, {0x7FF, 1}},
         .pages = 3,
         .bytes = 101},
        {.name = "no jump: whole pages",
         .runs = {{0x100, 400}},
         .fault = {},
         .ok = true,
         .requests = {{0x100, 160}, {0x1A0, 160}, {0x240, 80}},
         .pages = 3,
         .bytes = 400},
        {.name = "the page after the jump fails",
         .runs = {{0x100, 100}, {0x400, 200}},
         .fault = Fault::FailNth(3),  // the second page's request
         .ok = false,
         .requests = {{0x100, 100}, {0x400, 160}},
         .pages = 1,
         .bytes = 100},
    };
    const std::vector<uint8_t> flash = gauge->DataFlash();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<int> addresses;
        for (const auto& [first, length] : c.runs)
            for (int i = 0; i < length; ++i) addresses.push_back(int(sim::kDataFlashStart + first + i));
        const int size = int(addresses.size());
        CLinkLease lease = OpenInBoot();
        Serial.PecControl(0);
        gauge->ClearFaults();
        if (c.fault) gauge->InjectFault(*c.fault);
        std::vector<uint8_t> buffer(size_t(size) + 1, 0xA5);  // one byte more: never written
        int afterPage = 0;
        READ_PROGRESS progress;
        const READ_PLAN plan{.start = 0x7FFFFF,  // unused beside the table
                             .addresses = addresses.data(),
                             .buffer = buffer.data(),
                             .size = size,
                             .afterPage = [&] { ++afterPage; }};
        EXPECT_EQ(Flash.ReadArea(plan, progress) != 0, c.ok);
        std::vector<Run> requests;
        for (const sim::LogEntry& e : gauge->Log())
            if (e.command == boot::kCmdPageRequest && e.sent.size() >= 4)
                requests.emplace_back(
                    long(e.sent[0] | e.sent[1] << 8 | e.sent[2] << 16) - long(sim::kDataFlashStart),
                    e.sent[3]);
        EXPECT_EQ(requests, c.requests);
        EXPECT_EQ(progress.pagesDone, c.pages);
        EXPECT_EQ(afterPage, c.pages);
        EXPECT_EQ(progress.bytesDone, c.bytes);
        EXPECT_EQ(progress.bytesTotal, size);
        for (int i = 0; i < c.bytes; ++i)
            ASSERT_EQ(buffer[size_t(i)], flash[size_t(addresses[size_t(i)]) - sim::kDataFlashStart]) << i;
        EXPECT_EQ(buffer.back(), 0xA5);
        Serial.CloseComPort();
    }
}

// ---------------------------------------------------------------------------------------------------------
// Block arithmetic and erase ranges

TEST_F(FlashHelpers, BlocksOfAnAddressRange) {
    using Blocks = std::optional<FLASH_BLOCKS>;
    struct Case {
        long start, end;
        Blocks code, data;
        bool whole;
    } cases[] = {
        {.start = 0, .end = 0x3FF, .code = FLASH_BLOCKS{0, 0}, .data = {}, .whole = true},
        {.start = 0xD800, .end = 0xDFFF, .code = FLASH_BLOCKS{54, 55}, .data = {}, .whole = true},
        {.start = 0x1FC00, .end = 0x20000, .code = {}, .data = {}, .whole = false},  // one byte past
        {.start = 0x100, .end = 0x4FF, .code = FLASH_BLOCKS{0, 1}, .data = {}, .whole = false},
        {.start = 0x400, .end = 0x3FF, .code = {}, .data = {}, .whole = false},  // empty
        {.start = -1, .end = 0x3FE, .code = {}, .data = {}, .whole = false},
        {.start = 0xF1000, .end = 0xF1FFF, .code = {}, .data = FLASH_BLOCKS{0, 3}, .whole = true},
        {.start = 0xF1800, .end = 0xF1BFF, .code = {}, .data = FLASH_BLOCKS{2, 2}, .whole = true},
        {.start = 0xF1C00, .end = 0xF2000, .code = {}, .data = {}, .whole = false},  // past block 3
        {.start = 0xF0C00, .end = 0xF13FF, .code = {}, .data = {}, .whole = true},   // begins below
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.start) + ".." + std::to_string(c.end));
        auto same = [](const Blocks& a, const Blocks& b) {
            return a.has_value() == b.has_value() && (!a || (a->first == b->first && a->last == b->last));
        };
        EXPECT_TRUE(same(CodeFlashBlocks(c.start, c.end), c.code));
        EXPECT_TRUE(same(DataFlashBlocks(c.start, c.end), c.data));
        EXPECT_EQ(FillsWholeBlocks(c.start, c.end), c.whole);
    }
    EXPECT_EQ(DataFlashBlockOf(0xF1000), 0);
    EXPECT_EQ(DataFlashBlockOf(0xF1FFF), 3);
    // DataFlashBlockOf does only the arithmetic, (0xF2000 - 0xF1000)/0x400 = 4, with no bound.
    EXPECT_EQ(DataFlashBlockOf(0xF2000), 4);  // past the data flash: a neighbour test still sees it
}

TEST_F(FlashHelpers, EraseRangesEraseTheirBlocksUpToTheFirstFailure) {
    struct Case {
        const char* name;
        bool data;  // EraseDataRange, else EraseCodeRange
        long start, end;
        std::optional<Fault> fault;
        bool ok;
        std::set<int> erased;
        int erasedCount;  // as EraseDataRange counts them
        // In the first-block case the log shows block 0's erase went out, yet the count is 0 and
        // the outcome is Status, so a block counts only once its status checks out.
        EraseOutcome outcome;
    } cases[] = {
        {.name = "data blocks 1-2",
         .data = true,
         .start = 0xF1400,
         .end = 0xF1BFF,
         .fault = {},
         .ok = true,
         .erased = {1, 2},
         .erasedCount = 2,
         .outcome = EraseOutcome::Done},
        {.name = "the second block refused",
         .data = true,
         .start = 0xF1000,
         .end = 0xF1FFF,
         .fault =
             [] {
                 Fault f = Fault::FailCommand(boot::kCmdEraseData, 2);
                 f.skip = 1;
                 return f;
             }(),
         .ok = false,
         .erased = {0},
         .erasedCount = 1,
         .outcome = EraseOutcome::Refused},
        {.name = "the first block fails",
         .data = true,
         .start = 0xF1000,
         .end = 0xF13FF,
         .fault = Fault::BootStatusIs(0xFF, 1),
         .ok = false,
         .erased = {0},
         .erasedCount = 0,
         .outcome = EraseOutcome::Status},
        {.name = "past the data flash",
         .data = true,
         .start = 0xF1C00,
         .end = 0xF23FF,
         .fault = {},
         .ok = false,
         .erased = {},
         .erasedCount = 0,
         .outcome = EraseOutcome::NotSent},
        {.name = "code blocks",
         .data = false,
         .start = 0xD800,
         .end = 0xDFFF,
         .fault = {},
         .ok = true,
         .erased = {54, 55},
         .erasedCount = 0,
         .outcome = EraseOutcome::Done},
        {.name = "code range past the flash",
         .data = false,
         .start = 0x1FC00,
         .end = 0x203FF,
         .fault = {},
         .ok = false,
         .erased = {},
         .erasedCount = 0,
         .outcome = EraseOutcome::NotSent},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CLinkLease lease = OpenInBoot();
        gauge->ClearFaults();
        if (c.fault) gauge->InjectFault(*c.fault);
        // Reset so the outcome checked below is not one left over from the previous case.
        Flash.lastErase = EraseOutcome::Done;
        // Starts at -1 so the check proves EraseDataRange writes the count even when it fails.
        int erased = -1;
        const int ok =
            c.data ? Flash.EraseDataRange(c.start, c.end, &erased) : Flash.EraseCodeRange(c.start, c.end);
        EXPECT_EQ(ok != 0, c.ok);
        EXPECT_EQ(c.data ? ErasedDataBlocks() : ErasedCodeBlocks(), c.erased);
        if (c.data) {
            EXPECT_EQ(erased, c.erasedCount);
        }
        EXPECT_EQ(Flash.lastErase, c.outcome);
        Serial.CloseComPort();
    }
}

// ---------------------------------------------------------------------------------------------------------
// The prologue's ways with the boot firmware

TEST_F(FlashHelpers, PrologueOptionsForTheBootFirmware) {
    // Its caption is checked separately below, since Texts records only each box's text.
    const PROLOGUE_BOX refused{"Boot firmware: refused.", platform::Icon::Warning, "Error."};
    struct Case {
        const char* name;
        PROLOGUE_OPTIONS options;
        std::optional<platform::Answer> answer;  // to the question, when it is asked
        bool goesOn;
        std::vector<std::string> texts;
        sim::Mode after;
        int64_t waitedMs;
    } cases[] = {
        {.name = "leave without asking",
         .options = {.waitAfterEscape = true, .inBoot = InBoot::Leave},
         .answer = {},
         .goesOn = true,
         .texts = {},
         .after = sim::Mode::Normal,
         .waitedMs = 777},
        {.name = "refuse",
         .options = {.inBoot = InBoot::Refuse, .refused = refused},
         .answer = {},
         .goesOn = false,
         .texts = {refused.text},
         .after = sim::Mode::Boot,
         .waitedMs = 0},
        {.name = "stay",
         .options = {.inBoot = InBoot::Stay},
         .answer = {},
         .goesOn = true,
         .texts = {},
         .after = sim::Mode::Boot,
         .waitedMs = 0},
        {.name = "ask when ready, No goes on",
         .options = {.inBoot = InBoot::AskWhenReady},
         .answer = platform::Answer::No,
         .goesOn = true,
         .texts = {kEscapeQuestion},
         .after = sim::Mode::Boot,
         .waitedMs = 0},
        {.name = "ask, No with its box",
         .options = {.declined = {"Cancelled.", platform::Icon::Information}},
         .answer = platform::Answer::No,
         .goesOn = false,
         .texts = {kEscapeQuestion, "Cancelled."},
         .after = sim::Mode::Boot,
         .waitedMs = 0},
        {.name = "ask, Yes, own wait and a second look",
         .options = {.waitMs = 500, .recheck = true},
         .answer = platform::Answer::Yes,
         .goesOn = true,
         .texts = {kEscapeQuestion},
         .after = sim::Mode::Normal,
         .waitedMs = 500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set on each pass, because the leave case expects at least this long a wait after the
        // escape.
        Serial.settings.waitAfterEscape = 777;
        gauge->SetMode(sim::Mode::Boot);
        world.ui.ClearRecord();
        // Registers the scripted answer only for cases that reach the question, so a question in
        // any other case has no answer waiting for it.
        if (c.answer) world.ui.Expect(*c.answer, kEscapeQuestion, true);
        const int64_t start = world.clock.NowUs();
        std::optional<CPortSession> session = Flash.NormalFirmwarePrologue(c.options);
        EXPECT_EQ(session.has_value(), c.goesOn);
        EXPECT_EQ(world.ui.Texts(), c.texts);
        EXPECT_EQ(gauge->GetMode(), c.after);
        EXPECT_GE((world.clock.NowUs() - start) / 1000, c.waitedMs);
        EXPECT_LT((world.clock.NowUs() - start) / 1000, c.waitedMs + 400);  // status reads and wire time
        for (const platform::ScriptedUi::Box& box : world.ui.Boxes())
            if (box.text == refused.text) {
                EXPECT_EQ(box.caption, "Error.");
            }
    }
}

TEST_F(FlashHelpers, PrologueBoxesGoWhereTheFunctionSays) {
    gauge->SetMode(sim::Mode::Boot);
    // Makes leaving the boot firmware fail, so the prologue reports its escape failure and goes no
    // further.
    gauge->InjectFault(Fault::FailCommand(boot::kCmdLeave, -1));
    std::vector<std::string> told;
    SetStopLoggingGuard([](bool) { return false; });  // not run: the function has no guard
    const std::optional<CPortSession> session =
        Flash.NormalFirmwarePrologue({.escapeFailure = "Cannot leave.",
                                      .stopLoggingGuard = false,
                                      .inBoot = InBoot::Leave,
                                      .tell = [&](const PROLOGUE_BOX& box) { told.push_back(box.text); }});
    EXPECT_FALSE(session.has_value());
    EXPECT_EQ(told, std::vector<std::string>{"Cannot leave."});
    EXPECT_TRUE(world.ui.Texts().empty());
    // After a failed prologue on a port it opened itself, the port is closed again.
    EXPECT_EQ(Serial.portOpen, 0);

    // On a port the caller opened: the mode it found, nothing asked.
    CLinkLease lease = Serial.TryLease();
    ASSERT_TRUE(Serial.OpenComPort());
    OPERATION_MODE mode = OPMODE_NORMAL;
    // With Stay on a port the caller opened, the call succeeds, reports the boot-ready mode it
    // found, asks nothing and leaves the port open.
    EXPECT_TRUE(Flash.LeaveBootFirmware({.inBoot = InBoot::Stay}, &mode));
    EXPECT_EQ(mode, OPMODE_BOOT_READY);
    EXPECT_EQ(Serial.portOpen, 1);
}

}  // namespace

namespace {

// A unit's DeviceName is the gauge's bytes: the messages that name the unit show it as the memory editor
// shows a string's bytes (each byte the character of its code).
TEST(UnitDescription, ShowsTheDeviceNameByTheStringRule) {
    // Each device byte becomes the character of its code, so 0xE9 comes out as UTF-8 C3 A9. The
    // date packs the year from 1980 above bit 9, the month above bit 5 and the day below, so 44,
    // 1, 8 reads as 2024-01-08.
    const UNIT_IDENTITY id{
        .device = "GLX7-\xE9", .serial = 0x1234, .date = uint16_t((44 << 9) | (1 << 5) | 8)};
    EXPECT_EQ(unit::Describe(id), "GLX7-\xC3\xA9, serial number 0x1234, manufacture date 2024-01-08");
    // A default identity reports each field as not read rather than as zero.
    EXPECT_EQ(unit::Describe(UNIT_IDENTITY{}),
              "DeviceName not read, serial number not read, manufacture date not read");
}

}  // namespace

// CFlash against a scripted board: mode detection, entering and leaving the boot firmware, erase waits and
// plans of both schemes, page transfers, writing and verifying, the prologue, SetCommonCmd.
#include <deque>
#include <map>
#include <optional>
#include <thread>

#include "link/tests/LinkFixture.h"
#include "platform/Clock.h"

namespace {

using ::testing::_;
using ::testing::Invoke;
using ::testing::NiceMock;
using ::testing::Return;

using Answer = std::optional<std::vector<uint8_t>>;  // nullopt: the read fails

// Block reads answer per command from queues (then from a default); block writes are logged as
// "CC:HEXTEXT" and fail when their text is listed in failWrites.
struct BootScript {
    // Each command has its own queue of answers, used front first. Once a queue is empty, reads of
    // that command fall back to readDefault. With neither, the read fails.
    std::map<long, std::deque<Answer>> reads;
    // Unlike a queued answer, a default is never used up, so every read of that command after its
    // queue runs dry gets the same answer.
    std::map<long, Answer> readDefault;
    // Every block write is logged in call order, failed ones included. This is why tests can see a
    // retry as the same entry twice.
    std::vector<std::string> writes;
    // Each failure counts down. When the count reaches zero, later writes of that text succeed, so
    // 1 fails only the first try and 2 also fails a single retry.
    std::map<std::string, int> failWrites;  // text -> how many times it fails
    // Every read is logged by its command, failed reads included; Polls counts the 0x70 entries
    // here.
    std::vector<long> readCommands;

    // The default is taken first and a queued answer overrides it. For example, with reads[0x70] =
    // {kNoAnswer, Byte(0)} and no default, the first 0x70 read fails, the second returns the
    // single byte 0, and any third read fails.
    uint32_t Read(long, long command, uint8_t* out, long* count) {
        readCommands.push_back(command);
        Answer a = readDefault.count(command) ? readDefault[command] : Answer();
        if (auto it = reads.find(command); it != reads.end() && !it->second.empty()) {
            a = it->second.front();
            it->second.pop_front();
        }
        *count = 0;
        // kNoAnswer becomes a NACK failure, which stands for the gauge not answering that read.
        if (!a) return LinkFailure(LINK_ERR_NACK);
        for (size_t i = 0; i < a->size(); ++i) out[i] = (*a)[i];
        *count = long(a->size());
        return LINK_STATUS_OK;
    }
    // The entry is the command as two upper-case hex digits, a colon and the text. For example,
    // command 0x20 with text "0510" logs "20:0510", and a probe with empty text logs "50:".
    uint32_t Write(long, long command, const char* text, long) {
        char head[8];
        std::snprintf(head, sizeof head, "%02lX:", command);
        std::string entry = head + std::string(text);
        // The entry is logged before the failure check, so a refused write still shows up in
        // writes.
        writes.push_back(entry);
        if (auto it = failWrites.find(entry); it != failWrites.end() && it->second > 0) {
            --it->second;
            return LinkFailure(LINK_ERR_NACK);
        }
        return LINK_STATUS_OK;
    }
    // The tests queue status answers under command 0x70, so counting those reads counts the status
    // polls.
    int Polls() const { return int(std::count(readCommands.begin(), readCommands.end(), 0x70)); }
};

// Each test gets a mock board whose block reads and writes go to script, a LinkWorld built from an
// ini text, and an open COM port.
class FlashTest : public ::testing::Test {
  protected:
    void SetUp() override { Build(""); }
    // The board's default actions are set before the world is built and the port opened. The port
    // search yields "COM3" and OpenSerial returns 1, so OpenComPort is expected to succeed.
    void Build(const std::string& ini) {
        ON_CALL(board, SearchPorts_4410(_)).WillByDefault(Invoke([](std::vector<std::string>& p) {
            p.push_back("COM3");
        }));
        ON_CALL(board, OpenSerial(_)).WillByDefault(Return(1));
        // The default actions are bound to this fixture's script object. Tests reset it with
        // script = {}, which replaces its contents but keeps the binding.
        ON_CALL(board, ReadBlock(_, _, _, _)).WillByDefault(Invoke(&script, &BootScript::Read));
        ON_CALL(board, WriteBlock(_, _, _, _)).WillByDefault(Invoke(&script, &BootScript::Write));
        world.Build(board, {ini});
        ASSERT_TRUE(Serial.OpenComPort());
    }
    // Milliseconds are the clock's microseconds divided down with truncation, so 2500 us reads as
    // 2. The waits below are compared exactly.
    int64_t NowMs() { return world.clock.NowUs() / 1000; }

    // NiceMock keeps board calls that have no EXPECT_CALL from raising warnings.
    NiceMock<MockBoard> board;
    BootScript script;
    LinkWorld world;
};

const Answer kNoAnswer;
// A one-byte answer, which is the shape of a status read.
Answer Byte(uint8_t b) { return std::vector<uint8_t>{b}; }
// The string's bytes without a terminator, so Text("") is a successful but empty answer.
Answer Text(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

// ---------------------------------------------------------------------------------------------------------
// Operation mode

struct ModeCase {
    const char* name;
    // These answers to 0x70 are consumed in order; after them every status read fails.
    std::vector<Answer> statusReads;
    std::optional<bool> probeAccepted;  // nullopt: no probe may be sent
    OPERATION_MODE mode;
    // This is the time GetOperationMode must spend on the clock, compared exactly.
    int64_t waitedMs;
};

// The table's waits show that a failed first status read costs 100 ms before the second one. A
// status of 0x03 leads to a probe written as "50:", and then the status is read again when the
// probe is taken. A two-byte answer counts as no answer.
TEST_F(FlashTest, OperationModeDetection) {
    const ModeCase cases[] = {
        {"normal firmware", {kNoAnswer, kNoAnswer}, std::nullopt, OPMODE_NORMAL, 100},
        {"ready", {Byte(0)}, std::nullopt, OPMODE_BOOT_READY, 0},
        {"ready on the second read", {kNoAnswer, Byte(0)}, std::nullopt, OPMODE_BOOT_READY, 100},
        {"two-byte answer is no answer",
         {std::vector<uint8_t>{0, 0}, kNoAnswer},
         std::nullopt,
         OPMODE_NORMAL,
         100},
        {"status 0xFF", {Byte(0xFF)}, std::nullopt, OPMODE_BOOT_FF, 0},
        {"probe refused", {Byte(0x03)}, false, OPMODE_BOOT_REFUSED, 0},
        {"probe accepted, ready", {Byte(0x03), Byte(0)}, true, OPMODE_BOOT_READY, 0},
        {"probe accepted, still busy", {Byte(0x03), Byte(0x03)}, true, OPMODE_NORMAL, 0},
        {"probe accepted, no answer", {Byte(0x03), kNoAnswer}, true, OPMODE_NORMAL, 0},
    };
    for (const ModeCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Queues, defaults, failures and logs are cleared between cases, while the mock actions
        // stay bound to the same object.
        script = {};
        script.reads[0x70] = std::deque<Answer>(c.statusReads.begin(), c.statusReads.end());
        // Because the probe carries no text, its log entry is "50:", and a count of 1 refuses that
        // one write.
        if (c.probeAccepted == false) script.failWrites["50:"] = 1;
        const bool boot = c.mode != OPMODE_NORMAL;
        EXPECT_CALL(board, OutPortB(_, 6)).Times(boot ? 1 : 0);
        EXPECT_CALL(board, SetClock()).Times(boot ? 0 : 1);
        const int64_t start = NowMs();
        // The preset is overwritten on success. The "status 0xFF" case expects that same value, so
        // it is checked through the call's result as well.
        OPERATION_MODE mode = OPMODE_BOOT_FF;
        ASSERT_TRUE(Flash.GetOperationMode(&mode));
        EXPECT_EQ(mode, c.mode);
        EXPECT_EQ(NowMs() - start, c.waitedMs);
        // Here the optional is tested for having a value. The refused case therefore also expects
        // one "50:" entry, since Write logs failed writes too.
        EXPECT_EQ(script.writes,
                  c.probeAccepted ? std::vector<std::string>{"50:"} : std::vector<std::string>{});
        ::testing::Mock::VerifyAndClearExpectations(&board);
    }
    // A null output pointer is refused outright.
    EXPECT_FALSE(Flash.GetOperationMode(nullptr));
}

// ---------------------------------------------------------------------------------------------------------
// Entering and leaving the boot firmware

class FlashEnter : public FlashTest {
  protected:
    // Only these status answers exist; every later 0x70 read fails, because no default is set.
    void Expect(std::vector<Answer> status) {
        script.reads[0x70] = std::deque<Answer>(status.begin(), status.end());
    }
};

// A refused probe means entry fails at once, before the guard word is ever written.
TEST_F(FlashEnter, RefusedProbeFailsWithoutTheGuardWord) {
    Expect({Byte(0x03)});
    script.failWrites["50:"] = 1;
    EXPECT_CALL(board, WriteWord(_, _, _)).Times(0);
    EXPECT_EQ(Flash.SetFlashUpdateMode(), INTO_FU_FAILED);
}

TEST_F(FlashEnter, ChecksTheDeviceNameThenSendsTheGuardWord) {
    std::snprintf(XmlFile.curInfo.Device, sizeof XmlFile.curInfo.Device, "GLX7-M");
    // Two failed status reads find the normal firmware. The third answer, Byte(0), is the ready
    // status read after the guard word.
    Expect({kNoAnswer, kNoAnswer, Byte(0)});
    script.reads[0x21] = {std::vector<uint8_t>{'G', 'L', 'X', '7', '-', 'M'}};
    // Command 0x55 is answered with the same two bytes every time; the test only needs it to
    // succeed.
    script.readDefault[0x55] = std::vector<uint8_t>{0x01, 0x02};
    int64_t guardAt = -1;
    // The time of the guard write is recorded so the 200 ms between it and the return can be
    // checked exactly.
    EXPECT_CALL(board, WriteWord(0x16, 0x5A, 0xB007)).WillOnce(Invoke([&](long, long, long) {
        guardAt = NowMs();
        return LINK_STATUS_OK;
    }));
    EXPECT_EQ(Flash.SetFlashUpdateMode(), INTO_FU_OK);
    EXPECT_EQ(NowMs() - guardAt, 200);
    // The reads come in this order: two status reads, the name, one status read after the guard,
    // then 0x55. The name is therefore checked before the guard word is sent.
    EXPECT_EQ(script.readCommands, (std::vector<long>{0x70, 0x70, 0x21, 0x70, 0x55}));
}

TEST_F(FlashEnter, UncheckDeviceSkipsTheDeviceName) {
    // The ini is written after SetUp and still takes effect, so the option is read when
    // SetFlashUpdateMode runs.
    world.dir.Write(kLinkIniName, "[OPTIONS]\nUNCHECK_DEVICE=1\n");
    Expect({kNoAnswer, kNoAnswer, Byte(0)});
    EXPECT_CALL(board, WriteWord(0x16, 0x5A, 0xB007)).WillOnce(Return(LINK_STATUS_OK));
    EXPECT_EQ(Flash.SetFlashUpdateMode(), INTO_FU_OK);
    EXPECT_EQ(std::count(script.readCommands.begin(), script.readCommands.end(), 0x21), 0);
}

TEST_F(FlashEnter, Failures) {
    struct Case {
        const char* name;
        const char* device;  // DeviceName answer; nullptr: the read fails
        uint32_t guardStatus;
        std::vector<Answer> status;  // status reads
        bool mismatchMessage;
        int guardWrites;
    } cases[] = {
        {"device differs", "GLX7-N", LINK_STATUS_OK, {kNoAnswer, kNoAnswer}, true, 0},
        {"longer device name", "GLX7-MX", LINK_STATUS_OK, {kNoAnswer, kNoAnswer}, true, 0},
        {"device read fails", nullptr, LINK_STATUS_OK, {kNoAnswer, kNoAnswer}, false, 0},
        {"guard refused", "GLX7-M", LinkFailure(LINK_ERR_NACK), {kNoAnswer, kNoAnswer}, false, 1},
        {"still normal afterwards",
         "GLX7-M",
         LINK_STATUS_OK,
         {kNoAnswer, kNoAnswer, kNoAnswer, kNoAnswer},
         false,
         1},
        {"status 0xFF", nullptr, LINK_STATUS_OK, {Byte(0xFF)}, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        script = {};
        world.ui.ClearRecord();
        std::snprintf(XmlFile.curInfo.Device, sizeof XmlFile.curInfo.Device, "GLX7-M");
        Expect(c.status);
        const Answer device =
            c.device ? Answer(std::vector<uint8_t>(c.device, c.device + strlen(c.device))) : kNoAnswer;
        // The answer is queued twice because a failed or different name is read once more before
        // the result is decided.
        script.reads[0x21] = {device, device};
        // ON_CALL sets what the guard write returns, while EXPECT_CALL only counts it. An
        // EXPECT_CALL without an action falls back to the ON_CALL default.
        ON_CALL(board, WriteWord(0x16, 0x5A, 0xB007)).WillByDefault(Return(c.guardStatus));
        EXPECT_CALL(board, WriteWord(0x16, 0x5A, 0xB007)).Times(c.guardWrites);
        EXPECT_EQ(Flash.SetFlashUpdateMode(), INTO_FU_FAILED);
        // The mismatch message appears only when the gauge named a different device, not when the
        // read failed or the guard was refused.
        EXPECT_EQ(world.ui.Shown(kDeviceMismatchMessage), c.mismatchMessage);
        ::testing::Mock::VerifyAndClearExpectations(&board);
    }
}

// The DeviceName is read once more after a failed, empty, cut-short or different answer; only two agreeing
// answers of another name are a different device, anything else untrustworthy is a communication failure.
TEST_F(FlashEnter, DeviceNameReads) {
    struct Case {
        const char* name;
        std::vector<Answer> answers;
        bool entered;
        bool mismatchMessage;
    } cases[] = {
        {.name = "fails once",
         .answers = {kNoAnswer, Text("GLX7-M")},
         .entered = true,
         .mismatchMessage = false},
        {.name = "fails twice",
         .answers = {kNoAnswer, kNoAnswer},
         .entered = false,
         .mismatchMessage = false},
        {.name = "empty twice", .answers = {Text(""), Text("")}, .entered = false, .mismatchMessage = false},
        {.name = "cut short twice",
         .answers = {Text("GLX7-"), Text("GLX7-")},
         .entered = false,
         .mismatchMessage = false},
        {.name = "a changed byte once",
         .answers = {Text("GLX7-K"), Text("GLX7-M")},
         .entered = true,
         .mismatchMessage = false},
        {.name = "two different answers",
         .answers = {Text("GLX7-K"), Text("GLX7-L")},
         .entered = false,
         .mismatchMessage = false},
        {.name = "another device, failed first",
         .answers = {kNoAnswer, Text("GLX7-N")},
         .entered = false,
         .mismatchMessage = true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        script = {};
        world.ui.ClearRecord();
        std::snprintf(XmlFile.curInfo.Device, sizeof XmlFile.curInfo.Device, "GLX7-M");
        Expect({kNoAnswer, kNoAnswer, Byte(0)});
        // After the two queued answers, any further name read fails.
        script.reads[0x21] = std::deque<Answer>(c.answers.begin(), c.answers.end());
        ON_CALL(board, WriteWord(0x16, 0x5A, 0xB007)).WillByDefault(Return(LINK_STATUS_OK));
        EXPECT_EQ(Flash.SetFlashUpdateMode(), c.entered ? INTO_FU_OK : INTO_FU_FAILED);
        EXPECT_EQ(world.ui.Shown(kDeviceMismatchMessage), c.mismatchMessage);
    }
}

// A first status read of 0 means the boot firmware is already ready, so entry succeeds with no
// name check and no guard word.
TEST_F(FlashEnter, AlreadyInBootModeNeedsNoGuardWord) {
    Expect({Byte(0)});
    EXPECT_CALL(board, WriteWord(_, _, _)).Times(0);
    EXPECT_EQ(Flash.SetFlashUpdateMode(), INTO_FU_OK);
}

// The leave command is the block write "00:D0", sent in every case. With AUTO_SEAL=1, the seal
// code is written as a word and read back; a read-back of 1 shows the seal failed message and
// gives 0. An unset seal code skips the write but still reports the failure. AUTO_SEAL=2 counts as
// off.
TEST_F(FlashTest, EscapeAndAutoSeal) {
    struct Case {
        const char* name;
        const char* ini;
        bool leaveFails;
        int sealCmd;
        long readBack;
        int result;
        bool sealMessage;
        int sealWrites;
    } cases[] = {
        {"no auto seal", "", false, 0x50, 0, 1, false, 0},
        {"leave refused", "[COMMON]\nAUTO_SEAL=1\n", true, 0x50, 0, 0, false, 0},
        {"sealed", "[COMMON]\nAUTO_SEAL=1\n", false, 0x50, 0, 1, false, 1},
        {"read-back 0x0001", "[COMMON]\nAUTO_SEAL=1\n", false, 0x50, 1, 0, true, 1},
        {"seal code from the definition", "[COMMON]\nAUTO_SEAL=1\n", false, 0x44, 0, 1, false, 1},
        {"no seal code", "[COMMON]\nAUTO_SEAL=1\n", false, COMMON_CMD_UNSET, 0, 0, true, 0},
        {"AUTO_SEAL 2 is off", "[COMMON]\nAUTO_SEAL=2\n", false, 0x50, 1, 1, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        script = {};
        world.ui.ClearRecord();
        world.dir.Write(kLinkIniName, c.ini);
        // The escape takes its seal code from Serial.SealCmd, so the case sets it directly.
        Serial.SealCmd = c.sealCmd;
        if (c.leaveFails) script.failWrites["00:D0"] = 1;
        ON_CALL(board, WriteWord(0x16, c.sealCmd, 0)).WillByDefault(Return(LINK_STATUS_OK));
        ON_CALL(board, ReadWord(0x16, c.sealCmd, _)).WillByDefault(Invoke([&](long, long, long* v) {
            *v = c.readBack;
            return LINK_STATUS_OK;
        }));
        EXPECT_CALL(board, WriteWord(0x16, c.sealCmd, 0)).Times(c.sealWrites);
        EXPECT_CALL(board, ReadWord(0x16, c.sealCmd, _)).Times(c.sealWrites);
        // A refused leave ends the escape before SetClock and before any seal step.
        EXPECT_CALL(board, SetClock()).Times(c.leaveFails ? 0 : 1);
        const int64_t start = NowMs();
        EXPECT_EQ(Flash.EscapeFlashUpdateMode(), c.result);
        EXPECT_EQ(script.writes, std::vector<std::string>{"00:D0"});
        EXPECT_EQ(world.ui.Shown(kSealFailedMessage), c.sealMessage);
        // 300 ms pass only when a seal word is written.
        EXPECT_EQ(NowMs() - start, c.sealWrites ? 300 : 0);
        ::testing::Mock::VerifyAndClearExpectations(&board);
    }
}

// ---------------------------------------------------------------------------------------------------------
// Erase

TEST_F(FlashTest, EraseWaitIsBounded) {
    struct Case {
        const char* ini;
        std::vector<Answer> status;  // then no answer
        int polls;
        int64_t waitedMs;
        uint8_t result;
    } cases[] = {
        {"", {}, 900, 9000, 0xFF},  // default 10 ms
        {"[OPTIONS]\nERASE_WAIT=3000\n", {}, 3, 9000, 0xFF},
        {"[OPTIONS]\nERASE_WAIT=0\n", {}, 9000, 9000, 0xFF},  // 0 counts as 1 ms
        {"[OPTIONS]\nERASE_WAIT=\n", {}, 9000, 9000, 0xFF},
        {"[OPTIONS]\nERASE_WAIT=-5\n", {}, 9000, 9000, 0xFF},
        {"[OPTIONS]\nERASE_WAIT=99999\n", {}, 1, 9000, 0xFF},  // one poll at the limit
        {"[OPTIONS]\nERASE_WAIT=3000\n", {kNoAnswer, Byte(0)}, 2, 6000, 0},
        {"[OPTIONS]\nERASE_WAIT=100\n", {Byte(0x05)}, 1, 100, 0x05},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ini);
        script = {};
        world.dir.Write(kLinkIniName, c.ini);
        script.reads[0x70] = std::deque<Answer>(c.status.begin(), c.status.end());
        const int64_t start = NowMs();
        EXPECT_EQ(Flash.EraseWait(), c.result);
        EXPECT_EQ(script.Polls(), c.polls);
        EXPECT_EQ(NowMs() - start, c.waitedMs);
    }
}

// The erase text is the hex of the two block arguments, 0x05 and 0x10. The 210 ms are one default
// 10 ms poll plus the 200 ms that came with the refused first attempt.
TEST_F(FlashTest, BlockEraseRetriesTheCommandOnce) {
    script.readDefault[0x70] = Byte(0);
    script.failWrites["20:0510"] = 1;
    int64_t start = NowMs();
    EXPECT_TRUE(Flash.BlockErase(0x05, 0x10));
    EXPECT_EQ(script.writes, (std::vector<std::string>{"20:0510", "20:0510"}));
    EXPECT_EQ(NowMs() - start, 200 + 10);

    script = {};
    // With a count of 2, the first try and the retry both fail, so the data-flash erase fails
    // without polling at all.
    script.failWrites["21:03"] = 2;
    EXPECT_FALSE(Flash.BlockErase_DF(3));
    EXPECT_EQ(script.Polls(), 0);

    script = {};
    // An erase the gauge took but finished with status 0x01 fails with a single write; the command
    // is not retried.
    script.readDefault[0x70] = Byte(0x01);  // finished with an error
    EXPECT_FALSE(Flash.BlockErase_DF(2));
    EXPECT_EQ(script.writes, std::vector<std::string>{"21:02"});
}

struct EraseCase {
    TARGET_AREA area;
    int bank;
    // The block writes expected, in order, for one area and bank.
    std::vector<std::string> erases;
};

// For each case the script is reset, every status poll answers 0, and the given definition is
// applied before the erase runs.
void RunEraseCases(FlashTest& t, BootScript& script, void (*definition)(),
                   const std::vector<EraseCase>& cases) {
    for (const EraseCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << "area " << c.area << " bank " << c.bank);
        script = {};
        script.readDefault[0x70] = Byte(0);
        definition();
        Flash.dataFlashBlockUsed[1] = 1;  // the loaded image has data in data-flash block 1
        EXPECT_TRUE(Flash.EraseBeforeWrite(c.area, c.bank));
        EXPECT_EQ(script.writes, c.erases);
    }
    (void)t;
}

TEST_F(FlashTest, ErasePlanOfEveryArea) {
    // Each erase text is the first and last block in hex. For example, FW.startBlock_2 = 0x70 with
    // blockNum_2 = 2 below becomes "20:7071".
    const std::string fw = "20:0035", fixed = "20:3637", q7v = "20:7878", extra = "20:7C7C";
    const std::string df0 = "21:00", df1 = "21:01", df2 = "21:02", df3 = "21:03";
    // In the single-bank scheme, every area except the whole-data ones erases the used data-flash
    // block 1 before its own ranges. TARGET_ALL and TARGET_ALL_DATA erase all four data-flash
    // blocks first.
    RunEraseCases(*this, script, SingleBankDefinition,
                  {
                      {TARGET_ALL, 0, {df0, df1, df2, df3, fw, fixed, q7v, extra}},
                      {TARGET_CODE_ROM, 0, {df1, fw}},
                      {TARGET_FIXED, 0, {df1, fixed}},
                      {TARGET_FLEXIBLE, 0, {df1}},
                      {TARGET_OWN, 0, {df1}},
                      {TARGET_Q7V, 0, {df1, q7v}},
                      {TARGET_EXTRA, 0, {df1, extra}},
                      {TARGET_EXTRA2, 0, {df1}},  // Extra 2 lies in data flash
                      {TARGET_ALL_DATA, 0, {df0, df1, df2, df3, fixed, q7v, extra}},
                      {TARGET_FW_NO_LIMIT, 0, {df1}},
                  });
    // The second firmware range is erased right after the first. Q7V set to 0 and an absent Extra
    // area drop their erases.
    RunEraseCases(*this, script,
                  [] {
                      SingleBankDefinition();
                      XmlFile.FW.startBlock_2 = 0x70;
                      XmlFile.FW.blockNum_2 = 2;
                      XmlFile.curInfo.Q7V = 0;
                      XmlFile.MemArea[AREA_EXTRA].present = 0;
                  },
                  {{TARGET_CODE_ROM, 0, {df1, fw, "20:7071"}},
                   {TARGET_ALL, 0, {df0, df1, df2, df3, fw, "20:7071", fixed}}});
}

// In the dual-bank scheme the data areas sit in data-flash blocks 0 to 2, and TARGET_EXTRA erases
// nothing. Bank 1 of the code ROM erases "20:4043" before "20:0435".
TEST_F(FlashTest, ErasePlanOfTheDualBankScheme) {
    const std::string fw = "20:0035", fixed = "20:3637", q7v = "20:7878", flex0 = "21:00", flex1 = "21:01",
                      own = "21:02";
    RunEraseCases(*this, script, [] { DualBankDefinition(0x1E000); },
                  {
                      {TARGET_CODE_ROM, 0, {fw}},
                      {TARGET_CODE_ROM, 1, {"20:4043", "20:0435"}},
                      {TARGET_FW_DUAL_BANK, 0, {fw}},
                      {TARGET_FIXED, 0, {fixed}},
                      {TARGET_FLEXIBLE, 0, {flex0, flex1}},
                      {TARGET_OWN, 0, {own}},
                      {TARGET_Q7V, 0, {q7v}},
                      {TARGET_FWUP_FW, 0, {"20:4043", "20:4473"}},
                      {TARGET_FWUP_FW, 1, {"20:0003", "20:4473"}},
                      {TARGET_FW_NO_LIMIT, 0, {"20:0473"}},  // Q7V (block 120) lies outside 4..115
                      {TARGET_ALL_DATA, 0, {fixed, flex0, flex1, own, q7v}},
                      {TARGET_ALL, 0, {fw, fixed, flex0, flex1, own, q7v, "20:4043", "20:4473"}},
                      {TARGET_EXTRA, 0, {}},
                  });
    // Q7V inside the no-limit range stays.
    RunEraseCases(*this, script, [] { DualBankDefinition(0x18000); },
                  {{TARGET_FW_NO_LIMIT, 0, {"20:045F", "20:6173"}}});
}

// Each case makes one erase fail on both the try and the retry. The call must then end with that
// step's message, except for the bank-1 "20:4043" erase, which leaves the result at success with
// no message.
TEST_F(FlashTest, FirstFailingEraseEndsWithItsMessage) {
    struct Case {
        void (*definition)();
        TARGET_AREA area;
        int bank;
        const char* failing;
        const char* message;
        bool result;
    } cases[] = {
        {SingleBankDefinition, TARGET_ALL, 0, "21:02", "Erase Error ! (DataFlash)", false},
        {SingleBankDefinition, TARGET_ALL, 0, "20:0035", "Erase Error ! (Code ROM)", false},
        {SingleBankDefinition, TARGET_FIXED, 0, "20:3637", "Erase Error ! (Fixed data)", false},
        {SingleBankDefinition, TARGET_Q7V, 0, "20:7878", "Erase Error ! (Q7V data)", false},
        {SingleBankDefinition, TARGET_EXTRA, 0, "20:7C7C", "Erase Error ! (Extra data)", false},
        {[] { DualBankDefinition(0x1E000); }, TARGET_CODE_ROM, 1, "20:0435", "Erase Error ! (Firmware)",
         false},
        {[] { DualBankDefinition(0x1E000); }, TARGET_CODE_ROM, 1, "20:4043", nullptr,
         true},  // does not decide
        {[] { DualBankDefinition(0x1E000); }, TARGET_FLEXIBLE, 0, "21:01", "Erase Error ! (Flexible data)",
         false},
        {[] { DualBankDefinition(0x1E000); }, TARGET_OWN, 0, "21:02", "Erase Error ! (Calibration data)",
         false},
        {[] { DualBankDefinition(0x1E000); }, TARGET_FWUP_FW, 0, "20:4043", "Erase Error ! (FW update F/W)",
         false},
        {[] { DualBankDefinition(0x1E000); }, TARGET_FWUP_FW, 0, "20:4473", "Erase Error ! (FW Update F/W)",
         false},
        {[] { DualBankDefinition(0x18000); }, TARGET_FW_NO_LIMIT, 0, "20:045F",
         "Erase Error ! (Firmware (No limit))", false},
        {[] { DualBankDefinition(0x18000); }, TARGET_FW_NO_LIMIT, 0, "20:6173",
         "Erase Error ! (Fimeware (No limit))", false},
        {[] { DualBankDefinition(0x1E000); }, TARGET_FW_NO_LIMIT, 0, "20:0473",
         "Erase Error ! (Fimeware (No limit))", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failing);
        script = {};
        world.ui.ClearRecord();
        script.readDefault[0x70] = Byte(0);
        c.definition();
        // A count of 2 covers the single retry that BlockErase makes.
        script.failWrites[c.failing] = 2;
        EXPECT_EQ(Flash.EraseBeforeWrite(c.area, c.bank), c.result ? 1 : 0);
        if (c.message) {
            // The step's message, then why: the command was not taken (then what was erased before it).
            ASSERT_EQ(world.ui.Texts().size(), 1u);
            EXPECT_TRUE(world.ui.LastText().starts_with(std::string(c.message) +
                                                        "\nThe gauge did not accept the erase command."))
                << world.ui.LastText();
            // The failing erase must be the last write, so no later step ran.
            EXPECT_EQ(script.writes.back(), c.failing);  // nothing after the failing erase
        } else {
            EXPECT_TRUE(world.ui.Texts().empty());
        }
    }
}

// The definition is checked against the flash size before anything is sent, so an impossible range
// erases nothing at all.
TEST_F(FlashTest, DefinitionRangesOutsideTheFlashAreNotSent) {
    SingleBankDefinition();
    XmlFile.FW.blockNum = 200;  // would pass the 128 KB code flash
    script.readDefault[0x70] = Byte(0);
    EXPECT_FALSE(Flash.EraseBeforeWrite(TARGET_CODE_ROM, 0));
    EXPECT_EQ(
        world.ui.LastText(),
        "Erase Error ! (Code ROM)\nThe blocks of the definition lie outside the flash; nothing was erased.");
    EXPECT_TRUE(script.writes.empty());
}

// A later step's failure names what the scheme erased before it, and a status the gauge answered after
// taking the erase is reported as that status, not as a time-out.
TEST_F(FlashTest, AFailedEraseSaysWhyAndWhatIsErasedAlready) {
    struct Case {
        const char* name;
        void (*definition)();
        TARGET_AREA area;
        // After these queued statuses, readDefault answers 0 to every further poll.
        std::vector<Answer> status;  // then 0
        const char* text;
    } cases[] = {
        {.name = "status 0xFF after the Fixed erase",
         .definition = SingleBankDefinition,
         .area = TARGET_ALL_DATA,
         .status = {Byte(0), Byte(0), Byte(0), Byte(0), Byte(0xFF)},
         .text =
             "Erase Error ! (Fixed data)\nThe gauge accepted the erase and then answered status 0xFF (erase "
             "failed).\nAlready erased: DataFlash."},
        {.name = "Own after Fixed and Flexible, dual bank",
         .definition = [] { DualBankDefinition(0x1E000); },
         .area = TARGET_ALL_DATA,
         .status = {Byte(0), Byte(0), Byte(0), Byte(0x01)},
         .text = "Erase Error ! (Calibration data)\nThe gauge accepted the erase and then answered status "
                 "0x01.\nAlready erased: Fixed data, Flexible data."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        script = {};
        world.ui.ClearRecord();
        script.reads[0x70] = std::deque<Answer>(c.status.begin(), c.status.end());
        script.readDefault[0x70] = Byte(0);
        c.definition();
        EXPECT_FALSE(Flash.EraseBeforeWrite(c.area, 0));
        EXPECT_EQ(world.ui.Texts(), std::vector<std::string>{c.text});
    }
}

// ---------------------------------------------------------------------------------------------------------
// Pages, writing, verifying

class FlashPages : public FlashTest {
  protected:
    // A flash behind the page functions.
    void SetUp() override {
        // FlashRead_M only records a request in pending, and FlashRead_2 returns the bytes at that
        // request. A page read therefore needs both calls in that order.
        FlashTest::SetUp();
        ON_CALL(board, FlashRead_M(_, _, _)).WillByDefault(Invoke([this](long address, int length, bool) {
            requestAt = NowMs();
            pending = {address, length};
            return LINK_STATUS_OK;
        }));
        ON_CALL(board, FlashRead_2(_, _, _)).WillByDefault(Invoke([this](uint8_t* out, int length, bool) {
            dataAtUs = world.clock.NowUs();
            for (int i = 0; i < length; ++i) out[i] = flash[size_t(pending.first + i)];
            return LINK_STATUS_OK;
        }));
        // Bytes are AND-ed into the model flash, the way flash programming can only clear bits, so
        // writing over data that is not erased cannot restore it.
        ON_CALL(board, FlashWrite_M(_, _, _, _))
            .WillByDefault(Invoke([this](long address, const uint8_t* d, int n, bool) {
                for (int i = 0; i < n; ++i) flash[size_t(address + i)] &= d[i];
                return LINK_STATUS_OK;
            }));
    }
    // n records of 16 bytes at 0x100 * i.
    void Records(int n) {
        Flash.recordCount = n;
        for (int i = 0; i < n; ++i) {
            // Record i sits at 0x100 * i with data i*16 to i*16+15, so record 4 is at 0x400 and
            // record 2 ends at 0x20F.
            Flash.writeRecords[i].address = 0x100 * i;
            Flash.writeRecords[i].length = 16;
            for (int k = 0; k < 16; ++k) Flash.writeRecords[i].data[k] = uint8_t(i * 16 + k);
        }
    }
    // 128 KB of erased 0xFF bytes; every address the tests use must stay below 0x20000.
    std::vector<uint8_t> flash = std::vector<uint8_t>(0x20000, 0xFF);
    std::pair<long, int> pending;
    // requestAt is in milliseconds and dataAtUs in microseconds.
    int64_t requestAt = 0, dataAtUs = 0;
};

TEST_F(FlashPages, ReadsAbove64BytesWait2ms) {
    uint8_t buffer[255];
    for (int length : {1, 64, 65, 160}) {
        const int64_t before = world.clock.NowUs();
        ASSERT_TRUE(Flash.PageReadBinary(0x100, buffer, uint8_t(length)));
        // A read of 1 or 64 bytes fetches its data at once, while 65 and 160 bytes fetch it 2000
        // us after the request.
        EXPECT_EQ(dataAtUs - before, length > 64 ? 2000 : 0) << length;
    }
    // A null buffer or a zero length is refused before any request is sent.
    EXPECT_CALL(board, FlashRead_M(_, _, _)).Times(0);
    EXPECT_FALSE(Flash.PageReadBinary(0x100, nullptr, 16));
    EXPECT_FALSE(Flash.PageReadBinary(0x100, buffer, 0));
}

TEST_F(FlashPages, PecTwinsPassPec) {
    uint8_t data[4] = {1, 2, 3, 4};
    EXPECT_CALL(board, FlashWrite_M(0x200, _, 4, true)).WillOnce(Return(LINK_STATUS_OK));
    EXPECT_CALL(board, FlashWrite_M(0x200, _, 4, false)).WillOnce(Return(LinkFailure(LINK_ERR_NACK)));
    EXPECT_CALL(board, FlashRead_M(0x200, 4, true)).WillOnce(Return(LINK_STATUS_OK));
    // A PEC error on the data read fails the PEC read, and the buffer is then cleared.
    EXPECT_CALL(board, FlashRead_2(_, 4, true)).WillOnce(Return(LinkFailure(LINK_ERR_PEC, true)));
    EXPECT_TRUE(Flash.PageWriteBinaryWithPEC(0x200, data, 4));
    EXPECT_FALSE(Flash.PageWriteBinary(0x200, data, 4));
    EXPECT_FALSE(Flash.PageReadBinaryWithPEC(0x200, data, 4));
    EXPECT_EQ(data[0], 0);  // a failed read leaves no stale bytes

    // A refused request fetches nothing and leaves nothing of an earlier page either.
    std::fill(std::begin(data), std::end(data), uint8_t{0xA5});
    EXPECT_CALL(board, FlashRead_M(0x300, 4, false)).WillOnce(Return(LinkFailure(LINK_ERR_NACK)));
    EXPECT_CALL(board, FlashRead_2(_, _, false)).Times(0);
    EXPECT_FALSE(Flash.PageReadBinary(0x300, data, 4));
    EXPECT_EQ(std::vector<uint8_t>(std::begin(data), std::end(data)), std::vector<uint8_t>(4, 0));
}

// Records 0 to 3 are written with four calls. Record 4, at 0x400, fails and then fails its one
// retry, which makes 6 calls with 4 records done.
TEST_F(FlashPages, WriteStopsAtARecordThatFailsTwice) {
    Records(12);
    int calls = 0;
    EXPECT_CALL(board, FlashWrite_M(_, _, 16, false))
        .WillRepeatedly(Invoke([&](long address, const uint8_t*, int, bool) {
            ++calls;
            return address == 0x400 ? LinkFailure(LINK_ERR_NACK) : LINK_STATUS_OK;
        }));
    EXPECT_FALSE(Flash.WritefromFile_Write_Bin());
    EXPECT_EQ(Flash.progress.recordsDone, 4);
    EXPECT_EQ(calls, 6);
}

TEST_F(FlashPages, WriteRetriesOnceAfter1ms) {
    Records(12);
    int failures = 1;
    int64_t firstAt = 0, retryAt = 0;
    // Twelve records plus the one retry make 13 calls, and the retry comes exactly 1000 us after
    // the failure.
    EXPECT_CALL(board, FlashWrite_M(_, _, 16, true))
        .Times(13)
        .WillRepeatedly(Invoke([&](long address, const uint8_t*, int, bool) {
            if (address != 0x400) return LINK_STATUS_OK;
            if (failures-- > 0) {
                firstAt = world.clock.NowUs();
                return LinkFailure(LINK_ERR_NACK);
            }
            retryAt = world.clock.NowUs();
            return LINK_STATUS_OK;
        }));
    EXPECT_TRUE(Flash.WritefromFile_Write_Bin_withPEC());
    EXPECT_EQ(Flash.progress.recordsDone, 12);
    EXPECT_EQ(retryAt - firstAt, 1000);
}

TEST_F(FlashPages, VerifyCodes) {
    Records(5);
    ASSERT_TRUE(Flash.WritefromFile_Write_Bin());
    THREAD_EXIT code = THREAD_EXIT_PORT;
    EXPECT_TRUE(Flash.WritefromFile_Verify_Bin(&code));
    EXPECT_EQ(code, THREAD_EXIT_SUCCESS);
    EXPECT_EQ(Flash.progress.recordsDone, 5);

    // Clearing flash[0x20F] spoils record 2. The verify stops there with THREAD_EXIT_VERIFY and
    // counts only the two records before it as done.
    flash[0x200 + 15] = 0x00;  // the third record's last byte
    EXPECT_FALSE(Flash.WritefromFile_Verify_Bin(&code));
    EXPECT_EQ(code, THREAD_EXIT_VERIFY);
    EXPECT_EQ(Flash.progress.recordsDone, 2);

    // The first PEC data read succeeds and every later one fails, so one record is verified and
    // the code becomes THREAD_EXIT_READ.
    EXPECT_CALL(board, FlashRead_2(_, _, true))
        .WillOnce(::testing::DoDefault())
        .WillRepeatedly(Return(LinkFailure(LINK_ERR_NACK)));
    EXPECT_FALSE(Flash.WritefromFile_Verify_Bin_withPEC(&code));
    EXPECT_EQ(code, THREAD_EXIT_READ);
    EXPECT_EQ(Flash.progress.recordsDone, 1);
    // Without a place to put the code, verify fails.
    EXPECT_FALSE(Flash.WritefromFile_Verify_Bin(nullptr));
}

// The page writer of the memory transfers: a read-back hit on the wire is read again, and the SUM record
// after a verified write reports what it left.
TEST_F(FlashPages, WriteAndVerifyReportsWhatItLeft) {
    Records(3);
    // Three records of 16 bytes each are written, with a 100 ms wait before verifying, and the
    // plan carries a four-byte SUM record at 0x1000.
    WRITE_PLAN plan{.records = Flash.writeRecords, .count = 3, .waitBeforeVerifyMs = 100};
    ST_WRITE_RECORD sum{.address = 0x1000, .length = 4, .data = {1, 2, 3, 4}};
    plan.sum = &sum;
    WRITE_PROGRESS progress;
    // Only the first read-back of the page at 0x100 has a flipped bit. The run still succeeds,
    // which shows the re-read is accepted.
    int corrupt = 1;
    ON_CALL(board, FlashRead_2(_, _, _)).WillByDefault(Invoke([&](uint8_t* out, int length, bool) {
        for (int i = 0; i < length; ++i) out[i] = flash[size_t(pending.first + i)];
        if (pending.first == 0x100 && corrupt-- > 0) out[3] ^= 0x10;
        return LINK_STATUS_OK;
    }));
    WRITE_RESULT result = Flash.WriteAndVerify(plan, progress);
    EXPECT_EQ(result.code, THREAD_EXIT_SUCCESS);
    EXPECT_EQ(result.left, AreaLeft::Written);
    // The 48 bytes are the three records only; the four SUM bytes are not counted, though the SUM
    // is written, as flash[0x1003] shows.
    EXPECT_EQ(progress.bytesWritten, 48);
    EXPECT_EQ(flash[0x1003], 4);

    struct Case {
        const char* name;
        long failWriteAt, failReadAt;  // page address whose write or read always fails; -1 none
        THREAD_EXIT code;
        AreaLeft left;
    } cases[] = {
        {"first page", 0x000, -1, THREAD_EXIT_WRITE, AreaLeft::Erased},
        {"second page", 0x100, -1, THREAD_EXIT_WRITE, AreaLeft::PartlyWritten},
        {"read-back", -1, 0x200, THREAD_EXIT_READ, AreaLeft::WrittenUnverified},
        {"SUM word", 0x1000, -1, THREAD_EXIT_WRITE, AreaLeft::WithoutSum},
        {"SUM read-back", -1, 0x1000, THREAD_EXIT_READ, AreaLeft::SumUnverified},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The flash is erased again for each case, because AND-ed writes from the run before would
        // otherwise stay.
        std::fill(flash.begin(), flash.end(), uint8_t{0xFF});
        ON_CALL(board, FlashWrite_M(_, _, _, _))
            .WillByDefault(Invoke([&](long address, const uint8_t* d, int n, bool) {
                if (address == c.failWriteAt) return LinkFailure(LINK_ERR_NACK);
                for (int i = 0; i < n; ++i) flash[size_t(address + i)] &= d[i];
                return LINK_STATUS_OK;
            }));
        // This replaces the fixture's request action, so requestAt is no longer updated here.
        ON_CALL(board, FlashRead_M(_, _, _)).WillByDefault(Invoke([&](long address, int length, bool) {
            pending = {address, length};
            return address == c.failReadAt ? LinkFailure(LINK_ERR_NACK) : LINK_STATUS_OK;
        }));
        result = Flash.WriteAndVerify(plan, progress);
        EXPECT_EQ(result.code, c.code);
        EXPECT_EQ(result.left, c.left);
    }
    EXPECT_EQ(AreaLeftText("The Fixed data", AreaLeft::WithoutSum),
              "The Fixed data area is written without its SUM word.\nWriting it again restores it.");
}

// Zero records means nothing is written or verified, and both calls succeed with
// THREAD_EXIT_SUCCESS.
TEST_F(FlashPages, NoRecordsIsNothingToDo) {
    Flash.recordCount = 0;
    THREAD_EXIT code;
    EXPECT_TRUE(Flash.WritefromFile_Write_Bin());
    EXPECT_TRUE(Flash.WritefromFile_Verify_Bin(&code));
    EXPECT_EQ(code, THREAD_EXIT_SUCCESS);
}

TEST_F(FlashTest, DeviceInformationBlocks) {
    script.readDefault[0x59] = std::vector<uint8_t>{1, 2, 3};
    uint8_t buffer[SMBUS_BLOCK_MAX];
    long length = 0;
    EXPECT_TRUE(Flash.GetDeviceInformation(buffer, &length));
    EXPECT_EQ(length, 3);
    EXPECT_EQ(buffer[2], 3);
    // A null length pointer is refused.
    EXPECT_FALSE(Flash.GetDeviceInformation(buffer, nullptr));
    EXPECT_FALSE(Flash.GetTargetDevice(buffer, &length));  // 0x5A does not answer
    EXPECT_EQ(length, 0);
}

// ---------------------------------------------------------------------------------------------------------
// The normal-firmware prologue

class FlashPrologue : public FlashTest {
  protected:
    // The port is closed again after SetUp, so each prologue has to open it itself.
    void SetUp() override {
        FlashTest::SetUp();
        Serial.CloseComPort();
    }
    // The stop-logging guard is cleared so that no later test inherits one.
    void TearDown() override { SetStopLoggingGuard({}); }
};

// With no status answers at all, the gauge counts as running normal firmware. The session opens
// the port without asking anything, and dropping the session closes the port and frees the lease.
TEST_F(FlashPrologue, NormalFirmwareGoesOnWithThePortOpen) {
    std::optional<CPortSession> session = Flash.NormalFirmwarePrologue();
    ASSERT_TRUE(session);
    EXPECT_EQ(Serial.portOpen, 1);
    EXPECT_TRUE(world.ui.Texts().empty());
    session.reset();
    EXPECT_EQ(Serial.portOpen, 0);
    EXPECT_FALSE(Serial.Leased());
}

// A ready status shows the boot firmware, so the escape question is asked. "No" ends without a
// session. "Yes" writes "00:D0", and a failed leave adds the communication error. A wait after the
// escape costs 777 ms, and a session survives a failed leave only when the options let the
// function go on.
TEST_F(FlashPrologue, BootModeAsksAndLeavesIt) {
    struct Case {
        const char* name;
        platform::Answer answer;
        bool leaveFails;
        PROLOGUE_OPTIONS options;
        bool goesOn;
        std::vector<std::string> texts;
        int64_t waitedMs;
    } cases[] = {
        {"no", platform::Answer::No, false, {}, false, {kEscapeQuestion}, 0},
        {"yes", platform::Answer::Yes, false, {}, true, {kEscapeQuestion}, 0},
        {"yes and wait",
         platform::Answer::Yes,
         false,
         {false, kEscapeQuestion, kCommErrorMessage, true},
         true,
         {kEscapeQuestion},
         777},
        {"leave fails", platform::Answer::Yes, true, {}, false, {kEscapeQuestion, kCommErrorMessage}, 0},
        {"own wording",
         platform::Answer::Yes,
         true,
         {false, "Escape?", "Cannot escape.", false},
         false,
         {"Escape?", "Cannot escape."},
         0},
        {"leave fails, the function goes on after the wait",
         platform::Answer::Yes,
         true,
         {.waitAfterEscape = true, .goOnAfterFailure = true},
         true,
         {kEscapeQuestion, kCommErrorMessage},
         777},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        script = {};
        world.ui.ClearRecord();
        // Only the first status read answers ready, which puts the gauge in boot firmware for the
        // question.
        script.reads[0x70] = {Byte(0)};
        if (c.leaveFails) script.failWrites["00:D0"] = 1;
        world.ui.Expect(c.answer, c.options.question, true);
        const int64_t start = NowMs();
        std::optional<CPortSession> session = Flash.NormalFirmwarePrologue(c.options);
        EXPECT_EQ(session.has_value(), c.goesOn);
        EXPECT_EQ(Serial.portOpen, c.goesOn ? 1 : 0);
        EXPECT_EQ(world.ui.Texts(), c.texts);
        EXPECT_EQ(NowMs() - start, c.waitedMs);
        // In every case the first box is the question, with its caption, buttons and icon.
        const auto boxes = world.ui.Boxes();
        EXPECT_EQ(boxes[0].caption, "Confirmation");
        EXPECT_EQ(boxes[0].buttons, platform::Buttons::YesNo);
        EXPECT_EQ(boxes[0].icon, platform::Icon::Warning);
    }
}

// A function that goes on after a failed escape learns that the gauge still runs its boot firmware.
TEST_F(FlashPrologue, GoingOnAfterAFailedEscapeReportsTheBootFirmware) {
    script.reads[0x70] = {Byte(0)};
    script.failWrites["00:D0"] = 1;
    world.ui.Expect(platform::Answer::Yes, kEscapeQuestion, true);
    CPortSession session;
    OPERATION_MODE mode = OPMODE_NORMAL;
    // The call still returns true, and the mode it reports says the gauge stayed ready in boot
    // firmware.
    EXPECT_TRUE(Flash.LeaveBootFirmware({.goOnAfterFailure = true}, &mode));
    EXPECT_EQ(mode, OPMODE_BOOT_READY);
    EXPECT_EQ(world.ui.LastText(), kCommErrorMessage);
}

// A logger tick that runs inside the question's box neither joins the operation nor closes its port.
TEST_F(FlashPrologue, ATickInsideTheQuestionIsSkipped) {
    script.reads[0x70] = {Byte(0)};
    // The flag starts true, so it can only become false if the tick really ran and was refused a
    // lease.
    bool tickLeased = true;
    TickingUi ui(world.ui, [&] {
        CLinkLease lease = Serial.TryLease();
        tickLeased = bool(lease);
        Serial.CloseComPort();
    });
    world.ui.Expect(platform::Answer::Yes, kEscapeQuestion, true);
    std::optional<CPortSession> session = Flash.NormalFirmwarePrologue();
    EXPECT_FALSE(tickLeased);
    ASSERT_TRUE(session);
    EXPECT_EQ(Serial.portOpen, 1);
    EXPECT_EQ(world.ui.Texts(), std::vector<std::string>{kEscapeQuestion});
    // The tick did not stop the prologue from leaving the boot firmware with its one write.
    EXPECT_EQ(script.writes, std::vector<std::string>{"00:D0"});  // it left the boot firmware
}

TEST_F(FlashPrologue, GuardAndBusyLinkEndItBeforeThePortOpens) {
    bool refuse = false;
    // The guard receives the refusal flag, and by returning false it ends the prologue before
    // OpenSerial is called.
    SetStopLoggingGuard([&](bool refusal) {
        refuse = refusal;
        return false;
    });
    EXPECT_CALL(board, OpenSerial(_)).Times(0);
    PROLOGUE_OPTIONS options;
    options.refuseWhileLogging = true;
    EXPECT_FALSE(Flash.NormalFirmwarePrologue(options).has_value());
    EXPECT_TRUE(refuse);

    SetStopLoggingGuard({});
    // This lease is held for the rest of the test. The prologue running on another thread cannot
    // get it and shows the busy message.
    CLinkLease mine = Serial.TryLease();
    std::thread([] { EXPECT_FALSE(Flash.NormalFirmwarePrologue().has_value()); }).join();
    EXPECT_EQ(world.ui.LastText(), kLinkBusyMessage);
}

// ---------------------------------------------------------------------------------------------------------
// Common command codes

TEST_F(FlashTest, SetCommonCmdPrefersTheDefinition) {
    // By destination, the extra and status codes are 0x40 and 0x41, or 0x60 and 0x61 for
    // destination 14. The seal code comes from the definition unless it is ABSENT_CMD_CODE, which
    // gives 0x50. The PF code is 0x51 only for destination 1 and 0x52 otherwise.
    struct Case {
        int dest;
        int sealFromDefinition;
        int extra, status, seal, pf;
    } cases[] = {
        {5, 0x44, 0x40, 0x41, 0x44, 0x52},
        {1, ABSENT_CMD_CODE, 0x40, 0x41, 0x50, 0x51},
        {14, ABSENT_CMD_CODE, 0x60, 0x61, 0x50, 0x52},
        {14, 0x44, 0x60, 0x61, 0x44, 0x52},
        {17, ABSENT_CMD_CODE, 0x40, 0x41, 0x50, 0x52},
        {0, ABSENT_CMD_CODE, 0x40, 0x41, 0x50, 0x52},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dest);
        XmlFile.curDest = c.dest;
        XmlFile.SealCmd = c.sealFromDefinition;
        SetCommonCmd();
        EXPECT_EQ(Serial.ExtraFuncCmd, c.extra);
        EXPECT_EQ(Serial.OperationStatusCmd, c.status);
        EXPECT_EQ(Serial.SealCmd, c.seal);
        EXPECT_EQ(Serial.PfCmd, c.pf);
    }
}

}  // namespace

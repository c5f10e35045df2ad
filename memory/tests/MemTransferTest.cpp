// Reading and writing against the simulated gauge on virtual time: the page plan, erase commands, verify,
// the SUM word, the normal-firmware reads, the failure codes, compare, and the guards that keep bytes the
// user did not mean to write off the gauge.
#include <gtest/gtest.h>

#include <cctype>
#include <numeric>
#include <thread>

#include "link/BootProtocol.h"
#include "memory/tests/MemWorld.h"
#include "platform/Profile.h"

namespace {

using namespace memtest;

// Tests that drive the memory editor against the simulated gauge in MemWorld, then check the
// gauge's command log and flash to see what was sent and what landed. The fixture loads known
// patterns at these three flash addresses, after zeroing every parameter that has bit names, so
// the gauge and the test's own vectors agree. Pages and Sent filter the boot-mode log by command,
// which recovers the page plan and the erase arguments. Parameterized suites inject faults and
// check the exit code, the progress text and the box that says what the area was left holding.
// Later groups cover the normal-firmware read modes, the compare, and a probe that checks no tick
// on the interface thread joins an operation's link lease.
constexpr uint32_t kFixed = 0xD800, kFlex = 0xF1000, kOwn = 0xF1800;

// One logged page command, decoded into its flash address, its byte count and its start on virtual
// time.
struct Page {
    uint32_t address;
    int length;
    int64_t startUs;
};

// Page writes (or page read requests) of the gauge's log.
std::vector<Page> Pages(const sim::CSimGauge& gauge, uint8_t command) {
    // Entries in another mode, with fewer than four sent bytes, or whose link status failed are
    // dropped, so a page refused once and then accepted shows up once.
    std::vector<Page> out;
    for (const sim::LogEntry& e : gauge.Log())
        if (e.command == command && e.mode == sim::Mode::Boot && e.sent.size() >= 4 && !LinkFailed(e.status))
            out.push_back({uint32_t(e.sent[0] | e.sent[1] << 8 | e.sent[2] << 16), e.sent[3], e.startUs});
    return out;
}

// Unlike Pages, this keeps failed entries and the whole payload; the tests use it to compare erase
// arguments byte for byte.
std::vector<std::vector<uint8_t>> Sent(const sim::CSimGauge& gauge, uint8_t command) {
    std::vector<std::vector<uint8_t>> out;
    for (const sim::LogEntry& e : gauge.Log())
        if (e.command == command && e.mode == sim::Mode::Boot) out.push_back(e.sent);
    return out;
}

// Both questions of an Own write answered Yes.
void ExpectOwnWrite(platform::ScriptedUi& ui) {
    // Queues Yes for the area question and then for kCalibrationQuestion, which are the two
    // questions a write of the Own area asks here.
    ui.Expect(platform::Answer::Yes, "Do you write Calibration data?");
    ui.Expect(platform::Answer::Yes, kCalibrationQuestion);
}

class MemTransfer : public ::testing::Test {
  protected:
    // The ini text is a parameter so MemWriteFailure can build the world with AUTO_ESCAPE switched
    // on.
    explicit MemTransfer(const std::string& ini = kDefaultIni) : world(ini) {}
    void SetUp() override {
        world.LoadSample();
        // Fixed is 0x200 bytes and Own 0x400; each gets a pattern with its own seed so a mix-up
        // between areas shows. Flexible is all 0xFF.
        fixed = Pattern(0x200, 1);
        flex.assign(0x400, 0xFF);
        own = Pattern(0x400, 7);
        // No reserved bit set, so writing asks only the area's questions.
        CMemDoc doc;
        // Only areas 0 (Fixed) and 2 (Own) are cleaned; the all-0xFF flexible vector is left as it
        // is.
        for (auto [area, bytes] : {std::pair{0, &fixed}, std::pair{2, &own}})
            for (const ST_MEM_PARAM_INFO& p : doc.Area(area).params)
                if (p.bitNamesFlag)
                    std::fill_n(bytes->begin() + doc.Area(area).OffsetOf(p), p.size, uint8_t(0));
        // Flash is loaded after the zeroing, so `fixed` and `own` equal what the gauge holds.
        world.gauge->LoadFlash(kFixed, fixed);
        world.gauge->LoadFlash(kFlex, flex);
        world.gauge->LoadFlash(kOwn, own);
    }
    // Reads the simulator's flash directly, not over the link, so the check adds nothing to the
    // command log.
    std::vector<uint8_t> Gauge(uint32_t address, size_t n) { return world.gauge->ReadFlash(address, n); }
    // Selects the area first, because the read button reads only the shown area.
    void Read(Editor& e, int area) {
        e->OnAreaButton(area);
        e->OnBnClickedButtonReadMcu();
    }
    MemWorld world;
    std::vector<uint8_t> fixed, flex, own;
};

// 0x200 = 512 bytes = 3 × 160 + 32, so the read takes four page requests, and the last one starts
// at kFixed + 480 with 32 bytes.
TEST_F(MemTransfer, ReadsTheShownAreaInPages) {
    Editor e;
    world.gauge->ClearLog();
    e->OnBnClickedButtonReadMcu();
    EXPECT_EQ(e->lastExitCode, THREAD_EXIT_SUCCESS);
    EXPECT_EQ(e->progress.text, "Read Complete !");
    EXPECT_EQ(AreaBytes(*e, DISP_VIEW_FIXED), fixed);
    EXPECT_EQ(e->readFlag[DISP_VIEW_FIXED], 1);
    const auto pages = Pages(*world.gauge, boot::kCmdPageRequest);
    ASSERT_EQ(pages.size(), 4u);
    EXPECT_EQ(pages[0].address, kFixed);
    EXPECT_EQ(pages[3].address, kFixed + 480);
    EXPECT_EQ(pages[3].length, 32);
    // The first read enables writing and exporting, and the compare with another gauge.
    EXPECT_TRUE(e->Ctrl(IDC_BTN_WRITE_MCU).enabled);
    EXPECT_TRUE(e->Ctrl(IDC_BTN_WRITE_MOT).enabled);
    EXPECT_TRUE(e->Ctrl(IDC_BTN_ANOTHER).enabled);
    // Once the operation ends, the board is closed and the link lease is given back.
    EXPECT_FALSE(world.board->IsOpen());
    EXPECT_FALSE(Serial.Leased());
    EXPECT_NE(ValueCell(*e, DISP_VIEW_FIXED, "Firmware Version")->text, "");
}

TEST_F(MemTransfer, AFailedReadLeavesTheAreaAsItWas) {
    Editor e;
    e->OnBnClickedButtonReadMcu();
    const auto before = e->image;
    const auto shown = ValueCell(*e, DISP_VIEW_FIXED, "Firmware Version")->text;
    // The flash now holds a new pattern, so a read that wrongly committed partial data would
    // change the image or the shown text.
    world.gauge->LoadFlash(kFixed, Pattern(0x200, 50));
    // Two refusals of the page data fail the read; a single refusal is retried, as
    // OneRefusedPageIsWrittenAgain shows.
    world.gauge->InjectFault(sim::Fault::FailCommand(boot::kCmdPageData, 2, LINK_ERR_NACK, sim::Mode::Boot));
    e->OnBnClickedButtonReadMcu();
    EXPECT_EQ(e->lastExitCode, THREAD_EXIT_READ);
    EXPECT_EQ(e->progress.text, "Read Failure !!\nFail Cause <Read Memory>");
    EXPECT_TRUE(world.ui.Shown("Read Error !\n  <Fixed data area>"));
    EXPECT_EQ(e->image, before);
    EXPECT_EQ(ValueCell(*e, DISP_VIEW_FIXED, "Firmware Version")->text, shown);
}

TEST_F(MemTransfer, AFailedFirstReadEnablesNothing) {
    Editor e;
    // Because the very first read fails, readFlag stays 0 and neither write button turns on,
    // unlike after the successful read above.
    world.gauge->InjectFault(sim::Fault::FailCommand(boot::kCmdPageData, -1, LINK_ERR_NACK, sim::Mode::Boot));
    e->OnBnClickedButtonReadMcu();
    EXPECT_EQ(e->lastExitCode, THREAD_EXIT_READ);
    EXPECT_EQ(e->readFlag[DISP_VIEW_FIXED], 0);
    EXPECT_FALSE(e->Ctrl(IDC_BTN_WRITE_MCU).enabled);
    EXPECT_FALSE(e->Ctrl(IDC_BTN_WRITE_MOT).enabled);
    EXPECT_EQ(ValueCell(*e, DISP_VIEW_FIXED, "Firmware Version")->text, "");
}

// An area gathered from two flash ranges reads by its address table, a page ending where the addresses
// jump; the counters the progress dialog polls follow the pages.
TEST_F(MemTransfer, AGatheredAreaReadsByItsAddressTable) {
    Editor e;
    constexpr uint32_t kElsewhere = 0xE000;
    const std::vector<uint8_t> elsewhere = Pattern(0x200, 90);
    world.gauge->LoadFlash(kElsewhere, elsewhere);
    std::vector<int>& address = e.doc->Area(DISP_VIEW_FIXED).address;
    // From byte 100 on, the table points at kElsewhere. The first page stops at 100 bytes where
    // the addresses jump, and the other 412 bytes go as 160 + 160 + 92.
    for (size_t b = 100; b < address.size(); ++b) address[b] = int(kElsewhere + b - 100);
    world.gauge->ClearLog();
    e->OnBnClickedButtonReadMcu();
    EXPECT_EQ(e->lastExitCode, THREAD_EXIT_SUCCESS);
    std::vector<uint8_t> expected(fixed.begin(), fixed.begin() + 100);
    expected.insert(expected.end(), elsewhere.begin(), elsewhere.begin() + (0x200 - 100));
    EXPECT_EQ(AreaBytes(*e, DISP_VIEW_FIXED), expected);
    using Request = std::pair<uint32_t, int>;
    std::vector<Request> requests;
    for (const Page& p : Pages(*world.gauge, boot::kCmdPageRequest))
        requests.emplace_back(p.address, p.length);
    EXPECT_EQ(requests,
              (std::vector<Request>{
                  {kFixed, 100}, {kElsewhere, 160}, {kElsewhere + 160, 160}, {kElsewhere + 320, 92}}));
    // pagesDone counts the short first page as well, which makes four; totalSize is the whole
    // area, 0x200.
    EXPECT_EQ(e->transfer.read.pagesDone, 4);
    EXPECT_EQ(e->transfer.totalSize, 0x200);
}

// The Own area is 0x400 = 1024 bytes = 6 × 160 + 64, so seven pages are written and the last
// starts at kOwn + 960.
TEST_F(MemTransfer, WritesOwnInSevenPagesAfterTwoQuestions) {
    Editor e;
    Read(e, DISP_VIEW_OWN);
    ShowTabOf(*e, "Calibration");
    Type(*e, DISP_VIEW_OWN, "Cell1 Voltage Gain", "8001");
    world.gauge->ClearLog();
    world.ui.Expect(platform::Answer::Yes, "Do you write Calibration data?", true);
    world.ui.Expect(platform::Answer::Yes, kCalibrationQuestion, true);
    e->OnBnClickedButtonWriteMcu();
    EXPECT_EQ(e->lastExitCode, THREAD_EXIT_SUCCESS) << world.ui.LastText();
    EXPECT_EQ(e->progress.text, "Write Complete !!");
    // Exactly one erase-data command is sent, and its one-byte payload is 2.
    EXPECT_EQ(Sent(*world.gauge, boot::kCmdEraseData), (std::vector<std::vector<uint8_t>>{{2}}));
    const auto pages = Pages(*world.gauge, boot::kCmdPageWrite);
    ASSERT_EQ(pages.size(), 7u);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(pages[size_t(i)].length, 160);
    EXPECT_EQ(pages[6].length, 64);
    EXPECT_EQ(pages[6].address, kOwn + 960);
    // The verify read covers the area.
    EXPECT_EQ(Pages(*world.gauge, boot::kCmdPageRequest).size(), 7u);
    std::vector<uint8_t> expected = AreaBytes(*e, DISP_VIEW_OWN);
    EXPECT_EQ(Gauge(kOwn, 0x400), expected);
    // Turns the parameter's flash address into an offset inside the area bytes.
    const int gain = Param(*e, DISP_VIEW_OWN, "Cell1 Voltage Gain").address - int(kOwn);
    EXPECT_EQ(MemValue(expected.data() + gain, 2), 8001u);
}

TEST_F(MemTransfer, WriteAnsweredNoWritesNothing) {
    Editor e;
    Read(e, DISP_VIEW_OWN);
    world.gauge->ClearLog();
    world.ui.Expect(platform::Answer::Yes, "Do you write Calibration data?");
    world.ui.Expect(platform::Answer::No, kCalibrationQuestion);
    e->OnBnClickedButtonWriteMcu();
    // Answering No to the second question stops the write before anything is sent, boot entry
    // included.
    EXPECT_TRUE(world.gauge->Log().empty());
}

TEST_F(MemTransfer, FixedWriteEndsWithTheSumWordForTheDualBankDestination) {
    Editor e;
    e->OnBnClickedButtonReadMcu();
    world.gauge->ClearLog();
    world.ui.Expect(platform::Answer::Yes, "Do you write Fixed data?");
    e->OnBnClickedButtonWriteMcu();
    ASSERT_EQ(e->lastExitCode, THREAD_EXIT_SUCCESS) << world.ui.LastText();
    // The Fixed area is erased with the erase-code command and a two-byte payload, not with
    // erase-data.
    EXPECT_EQ(Sent(*world.gauge, boot::kCmdEraseCode), (std::vector<std::vector<uint8_t>>{{0x36, 0x36}}));
    const auto pages = Pages(*world.gauge, boot::kCmdPageWrite);
    ASSERT_FALSE(pages.empty());
    // 0xD9FC = kFixed + 0x1FC, which is the last 32-bit word of the 0x200-byte area.
    EXPECT_EQ(pages.back().address, 0xD9FCu);  // the SUM word after the data up to it
    EXPECT_EQ(pages.back().length, 4);
    const auto image = Gauge(kFixed, 0x200);
    uint32_t sum = 0;
    // The SUM word makes the 32-bit sum of every word in the area wrap to zero, so adding all 128
    // words read back must give 0.
    for (size_t i = 0; i < image.size(); i += 4) sum += MemValue(image.data() + i, 4);
    EXPECT_EQ(sum, 0u);
}

TEST_F(MemTransfer, UneditedParametersReachTheGaugeUnchanged) {
    // A written record whose display loses information (mAh not a multiple of 14400).
    std::vector<uint8_t> record(0x400, 0xFF);
    // The first byte is the header, and the 16 record bytes follow from offset 2.
    record[0] = 0xA0;
    const std::vector<uint8_t> data = {0x05, 0x00, 0x98, 0x10, 0x01, 0x2E, 0x93, 0x02,
                                       0x68, 0x10, 0xA5, 0x0B, 0x21, 0x58, 0x23, 0x00};
    std::copy(data.begin(), data.end(), record.begin() + 2);
    world.gauge->LoadFlash(kFlex, record);
    Editor e;
    Read(e, DISP_VIEW_FLEXIBLE);
    // Switching the radix and the views redraws every value. A write with no edit must still send
    // the bytes that were read, not values parsed back from the display.
    e->OnSelChangeDispBase(RADIX_HEX);
    e->OnBnClickedButtonAddress();
    e->OnSelChangeDispBase(RADIX_DEC);
    e->OnBnClickedButtonGenre();
    world.ui.Expect(platform::Answer::Yes, "Do you write Flexible data?");
    e->OnBnClickedButtonWriteMcu();
    ASSERT_EQ(e->lastExitCode, THREAD_EXIT_SUCCESS);
    EXPECT_EQ(Gauge(kFlex, 0x400), record);
    // The flexible area's erase-data payload is 0, where the Own area's is 2.
    EXPECT_EQ(Sent(*world.gauge, boot::kCmdEraseData).back(), std::vector<uint8_t>{0});
}

struct FailureCase {
    // A label that is printed when the expectation fails.
    const char* what;
    sim::Fault fault;
    // Selects the ini with AUTO_ESCAPE=1; without it the leave command that the escape case fails
    // is not sent.
    bool autoEscape;
    int code;
};

class MemWriteFailure : public MemTransfer, public ::testing::WithParamInterface<FailureCase> {
  protected:
    // GetParam can be used in the constructor, so the ini is chosen before the base fixture builds
    // the world.
    MemWriteFailure() : MemTransfer(GetParam().autoEscape ? WithAutoEscape() : kDefaultIni) {}
    static std::string WithAutoEscape() {
        std::string ini = kDefaultIni;
        // 13 is the length of "AUTO_ESCAPE=0". If kDefaultIni lacked that text, find would return
        // npos and replace would throw std::out_of_range.
        ini.replace(ini.find("AUTO_ESCAPE=0"), 13, "AUTO_ESCAPE=1");
        return ini;
    }
};

TEST_P(MemWriteFailure, EndsWithItsCauseAndABox) {
    // Reloads the start options, so the AUTO_ESCAPE value chosen in the constructor applies to
    // this write.
    theApp.ReadStartOptions();
    Editor e;
    Read(e, DISP_VIEW_OWN);
    // Putting the gauge back in normal mode after the read makes the write enter boot first, so
    // the boot-entry case can fail.
    world.gauge->SetMode(sim::Mode::Normal);
    world.gauge->InjectFault(GetParam().fault);
    ExpectOwnWrite(world.ui);
    e->OnBnClickedButtonWriteMcu();
    EXPECT_EQ(e->lastExitCode, GetParam().code) << GetParam().what;
    EXPECT_EQ(e->progress.text, std::string("Write Failure !!\nFail Cause ") + MemFailCause(GetParam().code));
    EXPECT_TRUE(e->progress.buttonShown);
    // The box repeats the progress text with a trailing newline.
    EXPECT_TRUE(world.ui.Shown(e->progress.text + "\n")) << world.ui.LastText();
    EXPECT_FALSE(world.board->IsOpen());
}

// Each case fails the command of one stage. The escape case alone needs auto-escape, and its write
// otherwise succeeds.
const FailureCase kFailures[] = {
    {"boot entry", sim::Fault::FailCommand(boot::kCmdEnterBoot, -1, LINK_ERR_NACK, sim::Mode::Normal), false,
     THREAD_EXIT_INTO_FU},
    {"erase", sim::Fault::FailCommand(boot::kCmdEraseData, -1, LINK_ERR_NACK, sim::Mode::Boot), false,
     THREAD_EXIT_ERASE},
    {"page write", sim::Fault::FailCommand(boot::kCmdPageWrite, -1, LINK_ERR_NACK, sim::Mode::Boot), false,
     THREAD_EXIT_WRITE},
    {"read back", sim::Fault::FailCommand(boot::kCmdPageData, -1, LINK_ERR_NACK, sim::Mode::Boot), false,
     THREAD_EXIT_READ},
    {"escape after success", sim::Fault::FailCommand(boot::kCmdLeave, -1, LINK_ERR_NACK, sim::Mode::Boot),
     true, THREAD_EXIT_ESCAPE_FU},
};
INSTANTIATE_TEST_SUITE_P(Causes, MemWriteFailure, ::testing::ValuesIn(kFailures));

// The first failure stays the cause; the escape's failure is added to it, and the box says what the area
// was left holding.
TEST_F(MemTransfer, AnEscapeFailureIsAddedToAnEarlierCause) {
    // Set directly on theApp instead of through the ini, which has the same effect as
    // WithAutoEscape.
    theApp.autoEscape = 1;
    Editor e;
    Read(e, DISP_VIEW_OWN);
    world.gauge->InjectFault(
        sim::Fault::FailCommand(boot::kCmdEraseData, -1, LINK_ERR_NACK, sim::Mode::Boot));
    // Both the erase and the leave are refused. The exit code stays the erase's, and the escape
    // cause is added as a second line.
    world.gauge->InjectFault(sim::Fault::FailCommand(boot::kCmdLeave, -1, LINK_ERR_NACK, sim::Mode::Boot));
    ExpectOwnWrite(world.ui);
    e->OnBnClickedButtonWriteMcu();
    EXPECT_EQ(e->lastExitCode, THREAD_EXIT_ERASE);
    const std::string progress = "Write Failure !!\nFail Cause <Erase Memory>\n<Escape from SMBus boot F/W>";
    EXPECT_EQ(e->progress.text, progress);
    // The gauge accepted no erase command: the area is as it was.
    EXPECT_EQ(world.ui.LastText(),
              progress +
                  "\nThe gauge did not accept the erase command.\nNothing was written to "
                  "the Calibration data area.");
    // Write stays enabled after the failure, so the user can try again.
    EXPECT_TRUE(e->Ctrl(IDC_BTN_WRITE_MCU).enabled);
}

// What a failed write leaves is told in a box; the image keeps the user's data, so writing again restores the
// area.
struct LeftCase {
    const char* name;
    std::vector<sim::Fault> faults;
    // The view index whose area is read and then written.
    int area;
    // The exit code expected from the failed write; the retry must then succeed.
    int code;
    const char* state;     // the box's last sentence before "Writing it again restores it."
    const char* why = "";  // a line before it
};

class MemWriteLeft : public MemTransfer, public ::testing::WithParamInterface<LeftCase> {};

// Writes once with the faults, then clears them and the recorded UI and writes again. This checks
// the image kept the user's bytes and the second write puts them on the gauge.
TEST_P(MemWriteLeft, TheBoxNamesTheAreaAndItsState) {
    const LeftCase& c = GetParam();
    Editor e;
    Read(e, c.area);
    for (const sim::Fault& f : c.faults) world.gauge->InjectFault(f);
    if (c.area == DISP_VIEW_OWN)
        ExpectOwnWrite(world.ui);
    else
        world.ui.Expect(platform::Answer::Yes, "Do you write Fixed data?");
    e->OnBnClickedButtonWriteMcu();
    EXPECT_EQ(e->lastExitCode, c.code);
    EXPECT_TRUE(world.ui.Shown(std::string(c.state) + ".\nWriting it again restores it."))
        << world.ui.LastText();
    // Copied after the failure, so the retry can be shown to leave the image exactly as it was.
    const auto image = e->image;
    EXPECT_TRUE(e->Ctrl(IDC_BTN_WRITE_MCU).enabled);
    world.gauge->ClearFaults();
    world.ui.ClearRecord();
    if (c.area == DISP_VIEW_OWN)
        ExpectOwnWrite(world.ui);
    else
        world.ui.Expect(platform::Answer::Yes, "Do you write Fixed data?");
    e->OnBnClickedButtonWriteMcu();
    EXPECT_EQ(e->lastExitCode, THREAD_EXIT_SUCCESS) << world.ui.LastText();
    EXPECT_EQ(e->image, image);                  // the failed write kept what the user meant to write
    const auto written = AreaBytes(*e, c.area);  // up to the SUM word where the area has one
    // Compares writePlan.length bytes from the area's start address, and so leaves out any SUM
    // word.
    EXPECT_EQ(world.gauge->ReadFlash(uint32_t(e->Area(c.area).start), size_t(e->writePlan.length)),
              std::vector<uint8_t>(written.begin(), written.begin() + e->writePlan.length));
}

// skip lets that many matching commands pass before the fault applies for `times` commands.
sim::Fault PageWriteFault(int skip, int times) {
    sim::Fault f = sim::Fault::FailCommand(boot::kCmdPageWrite, times, LINK_ERR_NACK, sim::Mode::Boot);
    f.skip = skip;
    return f;
}
sim::Fault PageDataFault(int skip, int times) {
    sim::Fault f = sim::Fault::FailCommand(boot::kCmdPageData, times, LINK_ERR_NACK, sim::Mode::Boot);
    f.skip = skip;
    return f;
}

sim::Fault EraseStatusFF() {
    sim::Fault f = sim::Fault::BootStatusIs(0xFF, 1);
    f.skip = 1;  // the status read that finds the boot firmware ready passes
    return f;
}

// Failing a page twice beats its retry. Page 0 leaves the area erased and page 2 leaves it partly
// written. Page data skip 1 fails the second read-back page, and skip 4 in Fixed hits the SUM word
// that follows the four data pages.
const LeftCase kLeft[] = {
    {.name = "status 0xFF after the erase",
     .faults = {EraseStatusFF()},
     .area = DISP_VIEW_OWN,
     .code = THREAD_EXIT_ERASE,
     .state = "The Calibration data area is left erased",
     .why = "The gauge accepted the erase and then answered status 0xFF (erase failed).\n"},
    {.name = "first page twice",
     .faults = {PageWriteFault(0, 2)},
     .area = DISP_VIEW_OWN,
     .code = THREAD_EXIT_WRITE,
     .state = "The Calibration data area is left erased"},
    {.name = "third page twice",
     .faults = {PageWriteFault(2, 2)},
     .area = DISP_VIEW_OWN,
     .code = THREAD_EXIT_WRITE,
     .state = "The Calibration data area is left partly written"},
    {.name = "read-back twice",
     .faults = {PageDataFault(1, 2)},
     .area = DISP_VIEW_OWN,
     .code = THREAD_EXIT_READ,
     .state = "The Calibration data area is written, but its read-back failed, so it is not verified"},
    {.name = "SUM word write twice",
     .faults = {PageWriteFault(4, 2)},  // four data pages of the Fixed area, then the SUM word
     .area = DISP_VIEW_FIXED,
     .code = THREAD_EXIT_WRITE,
     .state = "The Fixed data area is written without its SUM word"},
    {.name = "SUM word read-back twice",
     .faults = {PageDataFault(4, 2)},
     .area = DISP_VIEW_FIXED,
     .code = THREAD_EXIT_READ,
     .state = "The Fixed data area is written and verified, but the read-back of its SUM word failed"},
};
// Turns each case name into a gtest parameter name, which allows only letters, digits and
// underscores; "first page twice" becomes "first_page_twice".
INSTANTIATE_TEST_SUITE_P(States, MemWriteLeft, ::testing::ValuesIn(kLeft), [](const auto& info) {
    std::string n = info.param.name;
    for (char& ch : n)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return n;
});

// The memory write goes through the flash engine's page writer and its retry: one refused page is no failure.
TEST_F(MemTransfer, OneRefusedPageIsWrittenAgain) {
    Editor e;
    Read(e, DISP_VIEW_OWN);
    // The fourth page write and the third read-back page are each refused once; the retry of each
    // lets the write succeed.
    world.gauge->InjectFault(PageWriteFault(3, 1));
    world.gauge->InjectFault(PageDataFault(2, 1));
    ExpectOwnWrite(world.ui);
    e->OnBnClickedButtonWriteMcu();
    EXPECT_EQ(e->lastExitCode, THREAD_EXIT_SUCCESS) << world.ui.LastText();
    EXPECT_EQ(Gauge(kOwn, 0x400), AreaBytes(*e, DISP_VIEW_OWN));
}

TEST_F(MemTransfer, APortFailureIsAnOtherFactor) {
    Editor e;
    // Points the link at a port with no board behind it, so the failure happens before any gauge
    // command.
    std::snprintf(Serial.currentPort, sizeof Serial.currentPort, "COM9");  // no such board
    e->OnBnClickedButtonReadMcu();
    EXPECT_EQ(e->lastExitCode, THREAD_EXIT_PORT);
    EXPECT_EQ(e->progress.text, "Read Failure !!\nFail Cause <Other factor>");
    EXPECT_EQ(e->readFlag[DISP_VIEW_FIXED], 0);
    EXPECT_FALSE(Serial.Leased());
}

TEST_F(MemTransfer, AMissingEraseShowsInTheVerify) {
    Editor e;
    Read(e, DISP_VIEW_OWN);
    world.gauge->LoadFlash(kOwn, std::vector<uint8_t>(0x400, 0x00));  // erased bits only clear: 0x00 stays
    // The erase handler now answers OK without erasing, so the command is accepted and the zeroed
    // flash stays as it is.
    world.gauge->SetHandler(sim::Mode::Boot, boot::kCmdEraseData, [](sim::Call&) { return LINK_STATUS_OK; });
    ExpectOwnWrite(world.ui);
    // Since writing can only clear bits, the pattern written over zeros reads back as zeros, and
    // the verify reports the mismatch.
    e->OnBnClickedButtonWriteMcu();
    EXPECT_EQ(e->lastExitCode, THREAD_EXIT_VERIFY);
}

TEST_F(MemTransfer, TheLinkLeaseRefusesAConcurrentOperation) {
    Editor e;
    // The test holds the lease as if another operation were running.
    CLinkLease other = Serial.TryLease();
    ASSERT_TRUE(other);
    // The read runs on another thread so the test's lease counts as foreign there; join waits for
    // it before the checks.
    std::thread([&] { e->OnBnClickedButtonReadMcu(); }).join();
    EXPECT_EQ(world.ui.LastText(), kLinkBusyMessage);
    EXPECT_EQ(e->readFlag[DISP_VIEW_FIXED], 0);
}

// The transfer's modal wait and the compare's boxes run an event loop on the interface thread while that
// thread holds the link (the worker adopts the lease only once it runs): a logger tick firing there must
// find the link taken, or it would join the operation and close the port under it. A tick after the
// worker let the link go is a tick of its own: on a busy machine the worker may end before the wait's
// first tick.
class TickProbe : public CMemEditor {
  public:
    using CMemEditor::CMemEditor;
    // Ticks once before the base class starts the modal progress wait.
    void RunProgress() override {
        Tick();
        CMemEditor::RunProgress();
    }
    // Simulates a logger tick: if it gets the lease, it gives it straight back and then checks
    // whether the link is still held.
    void Tick() {
        ++ticks;
        CLinkLease lease = Serial.TryLease();
        if (!lease) return;
        lease.Release();
        // A lease taken inside the operation's hold leaves it held; one of its own leaves the link free.
        if (Serial.Leased()) ++ticksWithLease;
    }
    // ticks counts every tick; ticksWithLease counts ticks that got the lease while an operation
    // held the link, which must stay 0.
    int ticks = 0, ticksWithLease = 0;
};

class TickingUi : public platform::ScriptedUi {
  public:
    // The thread that builds the UI is taken as the interface thread.
    explicit TickingUi(TickProbe& probe) : probe_(probe), uiThread_(std::this_thread::get_id()) {}
    platform::Answer MessageBox(const std::string& text, const std::string& caption,
                                platform::Buttons buttons, platform::Icon icon) override {
        // Only boxes shown on the interface thread tick; boxes from the worker thread do not.
        if (std::this_thread::get_id() == uiThread_) probe_.Tick();
        return ScriptedUi::MessageBox(text, caption, buttons, icon);
    }

  private:
    TickProbe& probe_;
    std::thread::id uiThread_;
};

TEST_F(MemTransfer, ATickDuringTheWaitOrACompareBoxGetsNoLease) {
    CMemDoc doc;
    TickProbe e(doc);
    e.OnInitialUpdate();
    {
        // The scope ends before the tick checks, so this UI is gone by then.
        TickingUi ui(e);
        e.OnBnClickedButtonReadMcu();
        EXPECT_EQ(e.lastExitCode, THREAD_EXIT_SUCCESS);
        world.gauge->InjectFault(
            sim::Fault::FailCommand(boot::kCmdPageData, -1, LINK_ERR_NACK, sim::Mode::Boot));
        // Every page data reply is refused, so the compare's read of the other gauge fails.
        e.OnBnClickedButtonAnother();  // read error, read failure, finish: three boxes
        EXPECT_EQ(ui.LastText(), kCompareFinish);
    }
    // Installs the world's scripted UI again once the ticking UI has left scope.
    platform::SetUi(&world.ui);
    // Four ticks ran on the interface thread during the waits and boxes, and none of them joined
    // an operation's hold.
    EXPECT_EQ(e.ticks, 4);
    EXPECT_EQ(e.ticksWithLease, 0);
    EXPECT_FALSE(world.board->IsOpen());
    EXPECT_FALSE(Serial.Leased());
}

TEST_F(MemTransfer, NeverReadAreaAsksBeforeWriting) {
    Editor e;
    e->OnBnClickedButtonReadMcu();  // Fixed read: Write is enabled for every area
    e->OnBnClickedButtonOwnData();
    world.gauge->ClearLog();
    ExpectOwnWrite(world.ui);
    // The Own area was never read, so a third question follows the usual two; answering No leaves
    // both the log and the flash untouched.
    world.ui.Expect(platform::Answer::No, "Calibration data area has never been read. Do you write it ?",
                    true);
    e->OnBnClickedButtonWriteMcu();
    EXPECT_TRUE(world.gauge->Log().empty());
    EXPECT_EQ(Gauge(kOwn, 0x400), own);
}

TEST_F(MemTransfer, ReservedBitsAsk) {
    Editor e;
    e->OnBnClickedButtonReadMcu();
    ShowTabOf(*e, "Configuration");
    e->OnSelChangeDispBase(RADIX_HEX);
    // Typing 0020 in hex sets only bit 5, which makes the reserved-bit question list this
    // parameter.
    Type(*e, DISP_VIEW_FIXED, "Operation Cfg", "0020");  // bit 5 is reserved
    world.ui.Expect(platform::Answer::Yes, "Do you write Fixed data?");
    world.ui.Expect(platform::Answer::No,
                    "Reserved Bit of the following parameter(s) are set to 1.\nDo you want to write ?\n\n - "
                    "Operation Cfg");
    world.gauge->ClearLog();
    e->OnBnClickedButtonWriteMcu();
    // Answering No to the reserved-bit question stops the write before any command is sent.
    EXPECT_TRUE(world.gauge->Log().empty());
}

TEST(MemTransferPlan, PagesOfAnOddSizedArea) {
    MemWorld world;
    // The Own area here is 2 + 0x3E4 = 998 bytes = 6 × 160 + 38, so seven pages are written.
    DefBuilder()
        .Area(AREA_FIXED, 0xD800, {{"A", 4, DISP_HEX, "-", "X"}})
        .Area(AREA_OWN, 0xF1800,
              {{"Gain", 2, DISP_U_NUMBER, "-", "Cal"}, {"Data", 0x3E4, DISP_HEX, "-", "Cal"}});
    Editor e;
    e->OnBnClickedButtonOwnData();
    const MEM_DOC_AREA& a = e->Area(DISP_VIEW_OWN);
    // Fills the image and sets readFlag by hand, so the write asks only the two usual questions
    // and never goes to the gauge for a read.
    std::fill(e->image.begin() + a.offset, e->image.begin() + a.offset + a.size, 0x42);
    e->readFlag[DISP_VIEW_OWN] = 1;
    e->ShowValues();
    ExpectOwnWrite(world.ui);
    e->OnBnClickedButtonWriteMcu();
    ASSERT_EQ(e->lastExitCode, THREAD_EXIT_SUCCESS);
    const auto pages = Pages(*world.gauge, boot::kCmdPageWrite);
    ASSERT_EQ(pages.size(), 7u);
    EXPECT_EQ(pages.back().length, 40);  // 38 bytes rounded up to whole words
    // The short last page waits 20 ms after the page before it has gone over the wire.
    std::vector<sim::LogEntry> writes;
    for (const sim::LogEntry& entry : world.gauge->Log())
        if (entry.command == boot::kCmdPageWrite) writes.push_back(entry);
    ASSERT_EQ(writes.size(), 7u);
    const sim::LogEntry& before = writes[5];
    // The gap is measured from the end of the previous page on the wire, which is its start plus
    // wireNs turned into microseconds.
    EXPECT_GE(writes[6].startUs - (before.startUs + before.wireNs / 1000), 20000);
    // The two padding bytes at 0x3E6 and 0x3E7 that round 38 up to 40 read 0xFF, while the area's
    // last byte at 0x3E5 holds 0x42.
    const auto tail = world.gauge->ReadFlash(kOwn + 0x3E6, 2);
    EXPECT_EQ(tail, (std::vector<uint8_t>{0xFF, 0xFF}));
    EXPECT_EQ(world.gauge->ReadFlash(kOwn + 0x3E5, 1)[0], 0x42);
}

TEST(MemTransferPlan, ASumWordOutsideTheAreaIsRefusedBeforeAnyErase) {
    MemWorld world;
    DefBuilder()
        .Area(AREA_FIXED, 0xD800, {{"A", 0x200, DISP_HEX, "-", "X"}})
        .Area(AREA_OWN, 0xF1800, {{"Gain", 2, DISP_U_NUMBER, "-", "Cal"}})
        .FixedSum(0xDA00);
    Editor e;
    e->readFlag[0] = 1;
    world.ui.Expect(platform::Answer::Yes, "Do you write Fixed data?");
    e->OnBnClickedButtonWriteMcu();
    EXPECT_TRUE(world.ui.Shown("The SUM address 0xDA00 of the Fixed data lies outside the area"));
    // The plan is checked before anything is sent, so not even boot entry appears in the log.
    EXPECT_TRUE(world.gauge->Log().empty());
}

TEST(MemTransferPlan, EraseBlocksSharedWithAnotherRangeAreRefused) {
    MemWorld world;
    // The Own area is 2 + 0x1FE = 0x200 bytes and ends at 0xF1A00, where the RMA area starts
    // inside the same erase block.
    DefBuilder()
        .Area(AREA_FIXED, 0xD800, {{"A", 4, DISP_HEX, "-", "X"}})
        .Area(AREA_OWN, 0xF1800,
              {{"Gain", 2, DISP_U_NUMBER, "-", "Cal"}, {"Data", 0x1FE, DISP_HEX, "-", "Cal"}})
        .Area(AREA_RMA, 0xF1A00, {{"PF", 4, DISP_HEX, "-", "RMA"}});
    world.gauge->LoadFlash(0xF1A00, std::vector<uint8_t>{1, 2, 3, 4});
    Editor e;
    e->OnBnClickedButtonOwnData();
    e->readFlag[DISP_VIEW_OWN] = 1;
    ExpectOwnWrite(world.ui);
    e->OnBnClickedButtonWriteMcu();
    EXPECT_TRUE(world.ui.Shown("also hold RMA data"));
    EXPECT_TRUE(world.gauge->Log().empty());
    // The RMA bytes loaded before the attempt survive the refused write.
    EXPECT_EQ(world.gauge->ReadFlash(0xF1A00, 4), (std::vector<uint8_t>{1, 2, 3, 4}));
}

TEST(MemTransferPlan, ASharedEraseBlockRefusesTheWriteButNotTheExport) {
    MemWorld world;
    DefBuilder()
        .Area(AREA_FIXED, 0xD800, {{"A", 0xFC, DISP_HEX, "-", "X"}, {"Fixed SUM", 4, DISP_HEX, "-", "X"}})
        .Area(AREA_OWN, 0xF1800, {{"Gain", 2, DISP_U_NUMBER, "-", "Cal"}})
        .Area(AREA_Q7V, 0xD900, {{"Q", 4, DISP_HEX, "-", "Q7V"}})
        .FixedSum(0xD8FC);
    Editor e;
    const MEM_DOC_AREA& a = e->Area(DISP_VIEW_FIXED);
    std::fill(e->image.begin() + a.offset, e->image.begin() + a.offset + a.size, 0x11);
    e->readFlag[DISP_VIEW_FIXED] = 1;
    world.ui.Expect(platform::Answer::Yes, "Do you write Fixed data?");
    e->OnBnClickedButtonWriteMcu();
    EXPECT_TRUE(world.ui.Shown("also hold Q7V data"));
    EXPECT_TRUE(world.gauge->Log().empty());
    // A file holds no flash block: the export goes on, SUM line included.
    ASSERT_EQ(e->ExportTo(world.dir.PathOf("fixed.mot"), 3), 1) << world.ui.LastText();
    // The S2 line carries the 24-bit address 00D8FC. Its count of 08 is 3 address bytes, 4 data
    // bytes and 1 checksum byte.
    EXPECT_NE(ReadFile(world.dir.PathOf("fixed.mot")).find("\nS20800D8FC"), std::string::npos);
}

TEST(MemTransferPlan, ARefusedExportLeavesThePreviousFileAsItWas) {
    MemWorld world;
    DefBuilder()
        .Area(AREA_FIXED, 0xD800, {{"A", 0x200, DISP_HEX, "-", "X"}})
        .Area(AREA_OWN, 0xF1800, {{"Gain", 2, DISP_U_NUMBER, "-", "Cal"}})
        .FixedSum(0xDA00);
    Editor e;
    e->readFlag[DISP_VIEW_FIXED] = 1;
    const std::string path = world.dir.PathOf("fixed.mot");
    world.dir.Write("fixed.mot", "S00600004844521B\n");
    // A SUM address outside the area refuses the export as well, which returns 0 and keeps the
    // file's previous content.
    EXPECT_EQ(e->ExportTo(path, 3), 0);
    EXPECT_TRUE(world.ui.Shown("The SUM address 0xDA00 of the Fixed data lies outside the area"));
    EXPECT_EQ(ReadFile(path), "S00600004844521B\n");
}

// ---- Normal-firmware reads --------------------------------------------------------------------------

class MemNormalRead : public MemTransfer {
  protected:
    // Writes FLASH_NORMAL into the app's ini, so Editors built after this call read with that
    // mode.
    void Mode(int mode) {
        platform::WriteProfileString(theApp.iniPath, "OPTIONS", "FLASH_NORMAL", std::to_string(mode));
    }
};

TEST_F(MemNormalRead, ModesOneAndTwoReadWhatTheBootFirmwareReads) {
    Editor boot;
    // A boot-firmware read gives the reference bytes for both normal modes.
    boot->OnBnClickedButtonReadMcu();
    ASSERT_EQ(boot->lastExitCode, 0);
    for (int mode : {1, 2}) {
        Mode(mode);
        // The gauge is sealed and left in normal mode, so each read must unseal it and must not
        // enter boot.
        world.gauge->SetSealed(true);
        world.gauge->SetMode(sim::Mode::Normal);
        Editor e;
        e->OnBnClickedButtonReadMcu();
        EXPECT_EQ(e->lastExitCode, THREAD_EXIT_SUCCESS) << mode << world.ui.LastText();
        EXPECT_EQ(AreaBytes(*e, DISP_VIEW_FIXED), AreaBytes(*boot, DISP_VIEW_FIXED)) << mode;
        EXPECT_FALSE(world.gauge->Sealed()) << "the auto-unseal opened the gauge";
    }
}

TEST_F(MemNormalRead, ModeTwoReadsTheLatestFlexibleRecord) {
    std::vector<uint8_t> flexible(0x400, 0xFF);
    flexible[0] = flexible[1] = 0xA0;  // bank 1: two records
    const auto r1 = Pattern(255, 11), r2 = Pattern(255, 22);
    std::copy(r1.begin(), r1.end(), flexible.begin() + 2);
    // The two 255-byte records sit back to back from offset 2.
    std::copy(r2.begin(), r2.end(), flexible.begin() + 2 + 255);
    world.gauge->LoadFlash(kFlex, flexible);
    Mode(2);
    Editor e;
    e->OnAreaButton(DISP_VIEW_FLEXIBLE);
    e->OnBnClickedButtonReadMcu();
    ASSERT_EQ(e->lastExitCode, THREAD_EXIT_SUCCESS) << world.ui.LastText();
    const auto got = AreaBytes(*e, DISP_VIEW_FLEXIBLE);
    // The latest record, r2, comes back at offset 2 with one header mark; flexEffective reports 1.
    EXPECT_EQ(got[0], 0xA0);
    EXPECT_EQ(got[1], 0xFF);
    EXPECT_EQ(std::vector<uint8_t>(got.begin() + 2, got.begin() + 2 + 255), r2);
    EXPECT_EQ(e->flexEffective, 1);
}

TEST_F(MemNormalRead, ModeTwoAsksBeforeReadingOwn) {
    Mode(2);
    Editor e;
    e->OnAreaButton(DISP_VIEW_OWN);
    // Answering No cancels the read and leaves readFlag at 0; the Yes after it reads the Own
    // bytes.
    world.ui.Expect(platform::Answer::No, kFlashNormalOwnQuestion, true);
    e->OnBnClickedButtonReadMcu();
    EXPECT_EQ(world.ui.LastText(), kProcessingCancelled);
    EXPECT_EQ(e->readFlag[DISP_VIEW_OWN], 0);
    world.ui.Expect(platform::Answer::Yes, kFlashNormalOwnQuestion, true);
    e->OnBnClickedButtonReadMcu();
    EXPECT_EQ(AreaBytes(*e, DISP_VIEW_OWN), own);
}

// ---- Compare ----------------------------------------------------------------------------------------

TEST_F(MemTransfer, CompareMarksTheDifferences) {
    Editor e;
    e->OnBnClickedButtonReadMcu();
    ShowTabOf(*e, "Pack Specification");
    // The gauge changes under the tool: Design Capacity differs now.
    const ST_MEM_PARAM_INFO& dc = Param(*e, DISP_VIEW_FIXED, "Design Capacity");
    // Writes two bytes straight into the gauge at Design Capacity, so the gauge now differs from
    // the read in that one parameter.
    world.gauge->LoadFlash(uint32_t(dc.address), std::vector<uint8_t>{0x34, 0x12});
    e->OnBnClickedButtonAnother();
    EXPECT_EQ(world.ui.LastText(), kCompareFinish);
    EXPECT_EQ(ValueCell(*e, DISP_VIEW_FIXED, "Design Capacity")->back, MEM_CLR_COMPARE);
    EXPECT_NE(ValueCell(*e, DISP_VIEW_FIXED, "Design Voltage")->back, MEM_CLR_COMPARE);
    // The tab that holds a difference gets a trailing '*', and the compare button turns off after
    // one compare.
    EXPECT_EQ(e->tabTexts[size_t(e->curTab)], "Pack Specification*");
    EXPECT_FALSE(e->Ctrl(IDC_BTN_ANOTHER).enabled);
    // The mark survives the redraw to the address view.
    e->OnBnClickedButtonAddress();
    EXPECT_EQ(ValueCell(*e, DISP_VIEW_FIXED, "Design Capacity")->back, MEM_CLR_COMPARE);
    EXPECT_FALSE(Serial.Leased());
}

TEST_F(MemTransfer, AFailedCompareChangesNothing) {
    Editor e;
    e->OnBnClickedButtonReadMcu();
    const auto image = e->image;
    const auto comp = e->compImage[0];
    world.gauge->InjectFault(sim::Fault::FailCommand(boot::kCmdPageData, -1, LINK_ERR_NACK, sim::Mode::Boot));
    // Checks the box that makes the edited data the comparison base, then starts a compare that
    // fails on every page data.
    e->Ctrl(IDC_CHECK_COMPARE_BASE).checked = 1;
    e->OnBnClickedButtonCompare();
    EXPECT_TRUE(world.ui.Shown(kCompareReadFailure));
    EXPECT_EQ(world.ui.LastText(), kCompareFinish);
    EXPECT_EQ(e->image, image);
    EXPECT_EQ(e->compImage[0], comp);
    // compareActive stays 0, and both the image and the stored comparison image are unchanged.
    EXPECT_EQ(e->compareActive, 0);
    EXPECT_FALSE(e->Ctrl(IDC_BTN_COMPARE).enabled);
}

TEST_F(MemTransfer, CompareWithTheSecondDataAsBase) {
    Editor e;
    e->OnBnClickedButtonReadMcu();
    ShowTabOf(*e, "Pack Specification");
    Type(*e, DISP_VIEW_FIXED, "Design Capacity", "1234");
    e->Ctrl(IDC_CHECK_COMPARE_BASE).checked = 1;
    // The gauge is read again and its values are shown, while the edited Design Capacity becomes
    // the base, so that cell is marked as different.
    e->OnBnClickedButtonCompare();
    // The gauge's values are shown; the edited value became the comparison base.
    EXPECT_EQ(AreaBytes(*e, DISP_VIEW_FIXED), fixed);
    EXPECT_EQ(ValueCell(*e, DISP_VIEW_FIXED, "Design Capacity")->back, MEM_CLR_COMPARE);
}

}  // namespace

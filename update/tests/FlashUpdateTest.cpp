// The update by area against the simulated gauge: programming, the retry cycle and its error log, the
// checks before any device access, read-back to a file and the single operations.
#include <algorithm>
#include <filesystem>
#include <functional>

#include "link/BootProtocol.h"
#include "tests/support/ChangingUi.h"
#include "update/FlashUpdate.h"
#include "update/tests/UpdateWorld.h"

namespace {

using updtest::Range;
using updtest::UpdateWorld;

const Range kFw{0x0000, 0x300}, kFixed{0xD800, 0x120}, kOwn{0xF1800, 0x80};

struct RunOut {
    std::string result;
    std::vector<std::string> texts;
};

// Set-up is the caller's; the action is one Write of names for area; the result line and boxes come back.
RunOut WriteAndTell(UpdateWorld& w, TARGET_AREA area, const std::string& names) {
    return {updtest::WriteArea(w, area, names), w.ui.Texts()};
}

size_t CountErrorLogRecords(const std::string& folder) {
    size_t records = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("ErrorLog_", 0) != 0) continue;
        const std::string text = platform::ReadWholeFile(entry.path().string());
        for (size_t pos = 0;
             (pos = text.find("Factor : Failed to Verify Operation.", pos)) != std::string::npos; ++pos)
            ++records;
    }
    return records;
}

TEST(FlashUpdate, FirmwareAndDataAreasProgrammedByArea) {
    UpdateWorld w;
    w.Write("fw.mot", {kFw});
    w.Write("fixed.fix", {kFixed});
    w.ui.Expect(platform::Answer::Yes, "This area includes calibration data.");
    w.Write("own.own", {kOwn});
    EXPECT_EQ(WriteAndTell(w, TARGET_CODE_ROM, "fw.mot").result, "Completed.");
    EXPECT_EQ(WriteAndTell(w, TARGET_FIXED, "fixed.fix").result, "Completed.");
    EXPECT_EQ(WriteAndTell(w, TARGET_OWN, "own.own").result, "Completed.");
    EXPECT_TRUE(w.Holds({kFw, kFixed, kOwn}));
    EXPECT_EQ(w.gauge->ReadFlash(0x300, 4),
              std::vector<uint8_t>(4, 0xFF));  // the firmware blocks were erased
}

TEST(FlashUpdate, RepeatedVerifyMismatchRetriesTwiceAndLogsEachFailure) {
    UpdateWorld w("[COMMON]\nUPDATE_RETRY=2\nOUTPUT_RETRY_ERROR_LOG=1\n[OPTIONS]\nERASE_WAIT=10\n");
    w.Write("fw.mot", {kFw});
    sim::Fault corrupt;
    corrupt.kind = sim::FaultKind::CorruptByte;
    corrupt.command = boot::kCmdPageData;
    corrupt.times = -1;
    corrupt.value = -1;
    w.gauge->InjectFault(corrupt);
    const RunOut run = WriteAndTell(w, TARGET_CODE_ROM, "fw.mot");
    EXPECT_EQ(run.result, "[Retry:2] [Error] Verify Error !!");
    EXPECT_EQ(CountErrorLogRecords(w.dir.Path()), 3u);
    EXPECT_TRUE(w.ui.Shown("Firmware area is left partly written.")) << w.ui.LastText();
    // Rerunning without the fault completes.
    w.gauge->ClearFaults();
    EXPECT_EQ(WriteAndTell(w, TARGET_CODE_ROM, "fw.mot").result, "Completed.");
    EXPECT_TRUE(w.Holds({kFw}));
}

TEST(FlashUpdate, RetryZeroWritesNoErrorLog) {
    UpdateWorld w("[COMMON]\nUPDATE_RETRY=0\nOUTPUT_RETRY_ERROR_LOG=1\n[OPTIONS]\nERASE_WAIT=10\n");
    w.Write("fw.mot", {kFw});
    w.gauge->InjectFault(sim::Fault::FailCommand(boot::kCmdPageWrite));
    EXPECT_EQ(WriteAndTell(w, TARGET_CODE_ROM, "fw.mot").result, "[Error] Write Error !!");
    EXPECT_EQ(CountErrorLogRecords(w.dir.Path()), 0u);
    EXPECT_TRUE(w.ui.Shown("Firmware area is left erased.")) << w.ui.LastText();
}

struct RefusalCase {
    const char* name;
    TARGET_AREA area;
    std::string names;
    const char* shown;
    const char* result;
};

class FlashUpdateRefusals : public ::testing::TestWithParam<RefusalCase> {};

// Refused before any device access: the gauge sees no transaction.
TEST_P(FlashUpdateRefusals, NothingReachesTheGauge) {
    const RefusalCase& c = GetParam();
    UpdateWorld w;
    w.Write("fw.mot", {kFw});
    w.Write("fixed.mot", {kFixed});
    w.gauge->ClearLog();
    const RunOut run = WriteAndTell(w, c.area, c.names);
    EXPECT_TRUE(w.ui.Shown(c.shown)) << testing::PrintToString(run.texts);
    EXPECT_EQ(run.result, c.result);
    EXPECT_TRUE(w.gauge->Log().empty());
}

const RefusalCase kRefusals[] = {
    {.name = "Empty",
     .area = TARGET_CODE_ROM,
     .names = "",
     .shown = "File name is empty.",
     .result = "[Error] File name is empty"},
    {.name = "Missing",
     .area = TARGET_CODE_ROM,
     .names = "nofile.mot",
     .shown = "File [nofile.mot] doesn't exitst.",
     .result = "File [nofile.mot] doesn't exitst."},
    {.name = "WrongArea",
     .area = TARGET_CODE_ROM,
     .names = "fixed.mot",
     .shown = "File [fixed.mot] is wrong. (address, etc.)",
     .result = "File [fixed.mot] is wrong. (address, etc.)"},
    {.name = "ElevenFiles",
     .area = TARGET_CODE_ROM,
     .names = "fw.mot,fw.mot,fw.mot,fw.mot,fw.mot,fw.mot,fw.mot,"
              "fw.mot,fw.mot,fw.mot,fw.mot",
     .shown = "Too many files",
     .result = update::kTooManyFilesMessage},
};
INSTANTIATE_TEST_SUITE_P(Table, FlashUpdateRefusals, ::testing::ValuesIn(kRefusals),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FlashUpdate, OwnAnsweredNoChangesNothing) {
    UpdateWorld w;
    w.Write("own.mot", {kOwn});
    w.ui.Expect(platform::Answer::No, "This area includes calibration data.");
    w.gauge->ClearLog();
    EXPECT_EQ(WriteAndTell(w, TARGET_OWN, "own.mot").result, "Update operation was cancelled.");
    EXPECT_TRUE(w.gauge->Log().empty());
}

// The user's file goes, or changes, while the tool asks about the calibration data: nothing on the gauge is
// touched, and the box names the file.
TEST(FlashUpdate, AFileThatGoesOrChangesWhileTheToolAsksIsNamedAndNothingIsWritten) {
    const struct {
        const char* name;
        std::function<void(UpdateWorld&)> change;
    } cases[] = {
        {.name = "deleted",
         .change = [](UpdateWorld& w) { std::filesystem::remove(w.dir.PathOf("own.mot")); }},
        {.name = "emptied", .change = [](UpdateWorld& w) { w.dir.Write("own.mot", ""); }},
        {.name = "replaced",
         .change =
             [](UpdateWorld& w) {
                 w.Write("own.mot", {Range{0xF1800, 0x40}});
             }},
    };
    for (const auto& c : cases) {
        UpdateWorld w;
        w.Write("own.mot", {kOwn});
        const std::vector<uint8_t> before = w.gauge->ReadFlash(kOwn.start, kOwn.length);
        w.ui.Expect(platform::Answer::Yes, "This area includes calibration data.");
        w.gauge->ClearLog();
        std::string result;
        {
            ChangingUi world(w.ui, "This area includes calibration data.", [&] { c.change(w); });
            result = updtest::WriteArea(w, TARGET_OWN, "own.mot");
        }
        EXPECT_NE(result, "Completed.") << c.name;
        EXPECT_TRUE(w.ui.Shown("File [own.mot] went or changed after it was checked.")) << c.name;
        EXPECT_TRUE(w.gauge->Log().empty()) << c.name;
        EXPECT_EQ(w.gauge->ReadFlash(kOwn.start, kOwn.length), before) << c.name;
    }
}

TEST(FlashUpdate, ReadWritesTheAreaAsSixteenByteLinesAndAsksBeforeOverwriting) {
    UpdateWorld w;
    XmlFile.MemArea[AREA_OWN].end = 0xF1800 + 99;  // a 100-byte area
    XmlFile.MemArea[AREA_OWN].size = 100;
    const Range own{0xF1800, 100};
    w.gauge->LoadFlash(own.start, updtest::Bytes(own));
    CFlashUpdateDoc doc;
    CFlashUpdateEngine engine(doc);
    engine.checkedArea = TARGET_OWN;
    engine.fileText = "back";
    engine.folder = w.dir.Path();
    engine.OnBnClickedButtonRead();
    engine.RunToEnd();
    EXPECT_EQ(engine.result, "Complete.");
    const std::string text = platform::ReadWholeFile(w.dir.PathOf("back.mot"));
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 9);  // S0, six full lines, one of 4 bytes, S8
    EXPECT_NE(text.find("\nS2080F1860"), std::string::npos) << text;
    // Again: the user keeps the file.
    w.ui.Expect(platform::Answer::No, "File [back.mot] already exists.");
    engine.OnBnClickedButtonRead();
    EXPECT_FALSE(engine.Busy());
    // A data area only.
    engine.checkedArea = TARGET_CODE_ROM;
    engine.OnBnClickedButtonRead();
    EXPECT_EQ(engine.result, "[Error] Read can Data area only !");
}

TEST(FlashUpdate, EscapeLeavesTheBootFirmware) {
    UpdateWorld w;
    w.gauge->SetMode(sim::Mode::Boot);
    CFlashUpdateDoc doc;
    CFlashUpdateEngine engine(doc);
    engine.OnBnClickedButtonEspaceUp();
    engine.RunToEnd();
    EXPECT_EQ(engine.result, "Escaped from SMBus boot F/W.");
    EXPECT_EQ(w.gauge->GetMode(), sim::Mode::Normal);
}

// Browse offers the checked area's own filters, takes several files and completes a bare name by the
// filter chosen: the second one gives the area's own extension.
TEST(FlashUpdate, BrowseOffersTheCheckedAreasFilters) {
    struct Case {
        TARGET_AREA area;
        std::vector<std::string> filters;  // before the encrypted and all-files ones
        const char* secondFilterExtension;
    };
    const Case cases[] = {
        {TARGET_CODE_ROM, {"F/W File(*.mot)", "F/W File(*.srec)"}, ".srec"},
        {TARGET_FIXED, {"Fixed data(*.mot)", "Fixed data(*.fix)"}, ".fix"},
        {TARGET_FLEXIBLE, {"Flexible data(*.mot)", "Flexible data(*.flex)"}, ".flex"},
        {TARGET_OWN, {"Calibration data(*.mot)", "Calibration data(*.own)"}, ".own"},
        {TARGET_Q7V, {"Q7V data(*.mot)", "Q7V data(*.q7v)"}, ".q7v"},
        {TARGET_EXTRA, {"Extra data(*.mot)"}, ".mot"},
        {TARGET_EXTRA2, {"Extra 2 data(*.mot)"}, ".mot"},
        {TARGET_ALL_DATA, {"All data(*.mot)", "All data(*.all_d)"}, ".all_d"},
        {TARGET_ALL, {"F/W, Data file(*.mot; *.fix; *.flex; *.own; *.all_d)"}, ".mot"},
        {TARGET_FW_NO_LIMIT, {"F/W File(*.mot)"}, ".mot"},
        {TARGET_FW_DUAL_BANK, {"F/W File(*.mot)"}, ".mot"},
        {TARGET_FWUP_FW, {"F/W File(*.mot)"}, ".mot"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(AreaRow(c.area).caption);
        UpdateWorld w;
        CFlashUpdateDoc doc;
        CFlashUpdateEngine engine(doc);
        engine.checkedArea = c.area;
        w.ui.ExpectFiles({w.dir.PathOf("a"), w.dir.PathOf("b.fix")}, 1);
        engine.OnBnClickedButtonBrowse();
        const auto requests = w.ui.FileRequests();
        ASSERT_EQ(requests.size(), 1u);
        std::vector<std::string> shown;
        for (const platform::FileFilter& f : requests[0].filters) shown.push_back(f.description);
        std::vector<std::string> expected = c.filters;
        expected.insert(expected.end(), {"Encrypted File(*.vqf)", "All File(*.*)"});
        EXPECT_EQ(shown, expected);
        EXPECT_EQ(requests[0].initial, "*.mot");
        EXPECT_EQ(engine.fileText, std::string("a") + c.secondFilterExtension + ",b.fix");
        EXPECT_EQ(engine.folder, w.dir.Path());
    }
    UpdateWorld w;
    CFlashUpdateDoc doc;
    CFlashUpdateEngine engine(doc);
    const auto& all = platform::ParseFilters(AreaRow(TARGET_ALL).filters);
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].patterns, (std::vector<std::string>{"*.mot", "*.fix", "*.flex", "*.own", "*.all_d"}));
    // A path the file box cannot hold changes nothing.
    engine.fileText = "kept.mot";
    w.ui.ExpectFiles({w.dir.PathOf(std::string(260, 'x') + ".mot")});
    engine.OnBnClickedButtonBrowse();
    EXPECT_EQ(w.ui.LastText(), platform::kPathTooLong);
    EXPECT_EQ(engine.fileText, "kept.mot");
    w.ui.ExpectFiles({});  // cancelled
    engine.OnBnClickedButtonBrowse();
    EXPECT_EQ(engine.fileText, "kept.mot");
}

// What the result line said, in order.
class ResultTrail : public IFlashUpdateSink {
  public:
    void Changed() override {
        if (engine != nullptr && (said.empty() || said.back() != engine->result))
            said.push_back(engine->result);
    }
    const CFlashUpdateEngine* engine = nullptr;
    std::vector<std::string> said;
};

TEST(FlashUpdate, PecCheckEndsWithFinish) {
    UpdateWorld w;
    w.Write("fw.mot", {kFw});
    CFlashUpdateDoc doc;
    ResultTrail trail;
    CFlashUpdateEngine engine(doc, &trail);
    trail.engine = &engine;
    engine.checkedArea = TARGET_CODE_ROM;
    engine.fileText = "fw.mot";
    engine.folder = w.dir.Path();
    engine.pecChecked = true;
    engine.OnBnClickedButtonWrite();
    engine.RunToEnd();
    const std::string checking =
        "Now is checking comm board version for whether corresponding to communicate with PEC...";
    const auto at = std::find(trail.said.begin(), trail.said.end(), checking);
    ASSERT_NE(at, trail.said.end()) << ::testing::PrintToString(trail.said);
    ASSERT_NE(at + 1, trail.said.end());
    EXPECT_EQ(*(at + 1), checking + "Finish!");
    EXPECT_EQ(engine.result, "Completed.");
}

TEST(FlashUpdate, EraseFlexibleSaysItsSuccessInTheResultLineOnly) {
    UpdateWorld w;
    w.ui.Expect(platform::Answer::Ok, "Do you erase the content of Flexible data ?");
    CFlashUpdateDoc doc;
    CFlashUpdateEngine engine(doc);
    engine.OnBnClickedButtonEraseDf();
    engine.RunToEnd();
    EXPECT_EQ(engine.result, "Erase Flexible data completed.");
    EXPECT_EQ(w.ui.Texts(), (std::vector<std::string>{"Do you erase the content of Flexible data ?"}));
    const ST_MEM_AREA_INFO& f = XmlFile.MemArea[AREA_FLEXIBLE];
    EXPECT_EQ(w.gauge->ReadFlash(uint32_t(f.start), uint32_t(f.size)),
              std::vector<uint8_t>(size_t(f.size), 0xFF));
    // A failed erase comes in a box as well.
    w.gauge->InjectFault(sim::Fault::FailCommand(boot::kCmdEraseData, -1, LINK_ERR_NACK, sim::Mode::Boot));
    w.ui.Expect(platform::Answer::Ok, "Do you erase the content of Flexible data ?");
    engine.OnBnClickedButtonEraseDf();
    engine.RunToEnd();
    EXPECT_EQ(engine.result, "[error] Flexible data erase error");
    EXPECT_EQ(w.ui.LastText(), "[error] Flexible data erase error");
}

// The checksum Browse loads what was chosen; data flash alone has no range to sum and shows 0.
TEST(FlashUpdate, ChecksumBrowseOfDataFlashOnlyShowsZero) {
    UpdateWorld w;
    w.Write("own.own", {kOwn});
    w.Write("fixed.mot", {kFixed});
    CFlashUpdateDoc doc;
    CFlashUpdateEngine engine(doc);
    w.ui.ExpectFiles({w.dir.PathOf("fixed.mot")});
    engine.OnBnClickedButtonChecksumBrowse();
    EXPECT_EQ(engine.checksumFiles, "fixed.mot");
    EXPECT_NE(engine.checksumResult, "");
    EXPECT_NE(engine.checksumResult, "0x0000");
    w.ui.ExpectFiles({w.dir.PathOf("own.own")});
    engine.OnBnClickedButtonChecksumBrowse();
    EXPECT_EQ(engine.checksumFiles, "own.own");
    EXPECT_EQ(engine.checksumResult, "0x0000");
    engine.SetChecksumKind(update::CHECKSUM_CRC16);
    EXPECT_EQ(engine.checksumResult, "0x0000");
    const auto requests = w.ui.FileRequests();
    ASSERT_FALSE(requests.empty());
    std::vector<std::string> shown;
    for (const platform::FileFilter& f : requests[0].filters) shown.push_back(f.description);
    EXPECT_EQ(shown, (std::vector<std::string>{"F/W, Data file(*.mot; *.srec; *.fix; *.own;)",
                                               "Encrypted file(*.vqf)", "All File(*.*)"}));
}

}  // namespace

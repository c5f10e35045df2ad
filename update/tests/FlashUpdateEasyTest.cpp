// Folder update on the sample Tamber configuration: the files of the folder merged, only the touched areas
// erased, the image programmed and verified, the words read back; refusals before any device access.
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>

#include "link/BootProtocol.h"
#include "update/FlashUpdateEasy.h"
#include "update/tests/UpdateWorld.h"

namespace {

using updtest::Range;

const Range kFw{0x0000, 0x400}, kFixed{0xD800, 0x200}, kOwn{0xF1800, 0x100};

std::unique_ptr<updtest::UpdateWorld> TamberWorld(const std::string& ini = updtest::kIni) {
    auto w = std::make_unique<updtest::UpdateWorld>(ini);
    updtest::UseTamberDefinition();
    return w;
}

int Update(CFlashUpdateEasyEngine& e) {
    e.OnBnClickedButtonExec();
    e.RunToEnd();
    return e.status == "Complete !" ? 0 : 1;
}

int Erases(const sim::CSimGauge& gauge, uint8_t command) {
    int n = 0;
    for (const sim::LogEntry& entry : gauge.Log())
        if (entry.mode == sim::Mode::Boot && entry.command == command) ++n;
    return n;
}

TEST(FlashUpdateEasy, FirmwareAndFixedFilesEraseOnlyTheirAreasAndOwnStays) {
    auto w = TamberWorld();
    w->Write("UpdateFiles/fw.mot", {kFw});
    w->Write("UpdateFiles/fixed.srec", {kFixed});
    const std::string cwd = std::filesystem::current_path().string();
    CFlashUpdateEasyEngine e;
    EXPECT_EQ(e.folder, w->dir.Path() + "/UpdateFiles");
    EXPECT_EQ(Update(e), 0) << w->ui.LastText();
    EXPECT_EQ(e.names, (std::vector<std::string>{"fw.mot", "fixed.srec"}));  // .mot before .srec
    EXPECT_EQ(e.eraseBits, ERASE_BIT_FW | ERASE_BIT_FIXED);
    EXPECT_TRUE(w->Holds({kFw, kFixed}));
    EXPECT_EQ(w->gauge->ReadFlash(0x400, 4), std::vector<uint8_t>(4, 0xFF));  // the rest of the firmware
    EXPECT_EQ(w->gauge->ReadFlash(0xF1800, 0x400), std::vector<uint8_t>(0x400, 0x00));  // Own untouched
    EXPECT_EQ(Erases(*w->gauge, boot::kCmdEraseData), 0);
    EXPECT_EQ(w->gauge->GetMode(), sim::Mode::Normal);
    char word[8];
    std::snprintf(word, sizeof word, "0x%04X", updtest::Bytes(kFixed)[0] | updtest::Bytes(kFixed)[1] << 8);
    EXPECT_EQ(e.version, word);
    EXPECT_EQ(e.fwChecksum.size(), 6u);
    EXPECT_EQ(e.bar, 100);
    EXPECT_FALSE(e.barRed);
    EXPECT_FALSE(Serial.Leased());
    EXPECT_EQ(std::filesystem::current_path().string(), cwd);
}

// A few bytes of an encrypted Own file erase the whole Own area; a relative EASY_FU_DIR is taken from
// the application folder.
TEST(FlashUpdateEasy, EncryptedOwnFileErasesTheWholeOwnArea) {
    auto w = TamberWorld(std::string(updtest::kIni) + "EASY_FU_DIR=Set 1\n");
    std::string cipher;
    ASSERT_EQ(XmlFile.Encript(updtest::MotText({{0xF1800, 0x10}}), cipher), 1);
    w->dir.Write("Set 1/own.vqf", cipher);
    w->dir.Write("Set 1/own.txt", "not an update file");
    CFlashUpdateEasyEngine e;
    EXPECT_EQ(e.folder, w->dir.Path() + "/Set 1");
    EXPECT_EQ(Update(e), 0) << w->ui.LastText();
    EXPECT_EQ(e.eraseBits, ERASE_BIT_OWN);
    EXPECT_TRUE(w->Holds({{0xF1800, 0x10}}));
    EXPECT_EQ(w->gauge->ReadFlash(0xF1810, 0x3F0), std::vector<uint8_t>(0x3F0, 0xFF));
    EXPECT_EQ(w->gauge->ReadFlash(0xF1000, 4), std::vector<uint8_t>(4, 0x00));  // Flexible untouched
    EXPECT_EQ(w->gauge->ReadFlash(0, 4), std::vector<uint8_t>(4, 0x00));        // firmware untouched
}

// The temporary folders of the tests go under folder while it lives.
class TempFoldersUnder {
  public:
    explicit TempFoldersUnder(const std::string& folder) {
        if (const char* previous = std::getenv("TMPDIR")) kept_ = previous;
        setenv("TMPDIR", folder.c_str(), 1);
    }
    ~TempFoldersUnder() { kept_ ? setenv("TMPDIR", kept_->c_str(), 1) : unsetenv("TMPDIR"); }

  private:
    std::optional<std::string> kept_;
};

// An application folder and files whose names hold any character, with EASY_FU_DIR naming a folder and
// without (the default folder of an application folder more than 259 bytes deep stays whole): the
// options, the key file and the update files are all found where they are.
TEST(FlashUpdateEasy, FoldersAndFilesOfAnyCharacter) {
    struct FolderCase {
        std::string appParent;  // below a fresh temporary folder
        std::string option;     // EASY_FU_DIR, "" for none
        std::string folder;     // the update folder in the application folder
    };
    std::string deep;
    for (int i = 0; i < 13; ++i) deep += "アプリ";  // 117 bytes
    const FolderCase cases[] = {
        {.appParent = "アプリ é", .option = "EASY_FU_DIR=更新 ö\n", .folder = "更新 ö"},
        {.appParent = deep + "/" + deep, .option = "", .folder = "UpdateFiles"},
    };
    for (const FolderCase& c : cases) {
        SCOPED_TRACE(c.folder);
        platform::TempFolder outer;
        const std::string appParent = outer.PathOf(c.appParent);
        std::filesystem::create_directories(appParent);
        TempFoldersUnder under(appParent);
        auto w = TamberWorld(std::string(updtest::kIni) + c.option);
        ASSERT_EQ(w->dir.Path().rfind(appParent, 0), 0u);
        std::string cipher;
        ASSERT_EQ(XmlFile.Encript(updtest::MotText({kOwn}), cipher), 1);
        w->dir.Write(c.folder + "/データ é.vqf", cipher);
        w->Write(c.folder + "/fw 日本.mot", {kFw});
        CFlashUpdateEasyEngine e;
        EXPECT_EQ(e.folder, w->dir.Path() + "/" + c.folder);
        EXPECT_EQ(Update(e), 0) << w->ui.LastText();
        EXPECT_EQ(e.names, (std::vector<std::string>{"fw 日本.mot", "データ é.vqf"}));
        EXPECT_TRUE(w->Holds({kFw, kOwn}));
    }
}

// 44 words from a 1 KB boundary: one 160-byte record and one of 16; code records before data records.
TEST(FlashUpdateEasy, WriteRecordsStopAt160BytesAndAtBlocks) {
    auto w = TamberWorld();
    w->Write("UpdateFiles/a.mot", {{0x400, 44 * 4}, {0x7F8, 0x10}, {0xF1800, 8}});
    CFlashUpdateEasyEngine e;
    ASSERT_TRUE(e.FindFiles());
    ASSERT_EQ(e.ReadMot(), 1) << w->ui.LastText();
    ASSERT_EQ(e.records.size(), 5u);
    const int expected[][2] = {{0x400, 160}, {0x4A0, 16}, {0x7F8, 8}, {0x800, 8}, {0xF1800, 8}};
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(e.records[i].address, expected[i][0]) << i;
        EXPECT_EQ(e.records[i].length, expected[i][1]) << i;
    }
}

struct RefusalCase {
    const char* name;
    std::vector<std::pair<std::string, std::vector<Range>>> files;
    const char* shown;
};

class FlashUpdateEasyRefusals : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(FlashUpdateEasyRefusals, NothingReachesTheGauge) {
    const RefusalCase& c = GetParam();
    auto w = TamberWorld();
    std::filesystem::create_directories(w->dir.Path() + "/UpdateFiles/sub.mot");  // a folder is no file
    for (const auto& [name, ranges] : c.files) w->Write("UpdateFiles/" + name, ranges);
    w->gauge->ClearLog();
    CFlashUpdateEasyEngine e;
    e.OnBnClickedButtonExec();
    EXPECT_FALSE(e.Busy());
    EXPECT_TRUE(w->ui.Shown(c.shown)) << w->ui.LastText();
    EXPECT_EQ(w->ui.Texts().size(), 1u);
    EXPECT_TRUE(w->gauge->Log().empty());
    EXPECT_FALSE(Serial.Leased());
}

std::vector<std::pair<std::string, std::vector<Range>>> Seventeen() {
    std::vector<std::pair<std::string, std::vector<Range>>> files;
    for (int i = 0; i < 17; ++i)
        files.push_back({"f" + std::to_string(10 + i) + ".mot", {{uint32_t(i) * 0x40, 0x40}}});
    return files;
}

// Every other word erased over the firmware: 6,912 page writes.
std::vector<Range> Sparse() {
    std::vector<Range> ranges;
    for (uint32_t a = 0; a < 0xD800; a += 8) ranges.push_back({a, 4});
    return ranges;
}

const RefusalCase kRefusals[] = {
    {.name = "NoFiles", .files = {}, .shown = "There is not any file !"},
    {.name = "SeventeenFiles", .files = Seventeen(), .shown = "Too many files !"},
    {.name = "Overlap",
     .files = {{"a.mot", {{0x000, 0x20}}}, {"b.mot", {{0x010, 0x20}}}},
     .shown = "Data of Address 0x00010 is overlapping !"},
    {.name = "RecordStraddlingTheGapAfterFixed",
     .files = {{"a.mot", {{0xD9F0, 0x20}}}},
     .shown = "File [a.mot] is wrong ! (address, etc.)"},
    {.name = "RecordAfterOwn", .files = {{"a.mot", {{0xF1C00, 0x10}}}}, .shown = "File [a.mot] is wrong !"},
    {.name = "BytesNoEraseCovers",
     .files = {{"a.mot", {{0xF1400, 0x10}}}},
     .shown = "Data of Address 0xF1400 lies outside the areas the update erases !"},
    {.name = "TooManyWriteRecords", .files = {{"a.mot", Sparse()}}, .shown = "too many write records"},
};
INSTANTIATE_TEST_SUITE_P(Table, FlashUpdateEasyRefusals, ::testing::ValuesIn(kRefusals),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FlashUpdateEasy, BrokenFilesAreNamed) {
    struct Case {
        std::string text;
        const char* shown;
    } cases[] = {
        {"S0030000FC\nS1130000000102030405060708090A0B0C0D0E0F00\nS9030000FC\n", "file error ! (sum error)"},
        {"S0030000FC\nS30900000000010203F0\nS804000000FB\n", "file error ! (format wrong)"},
        {"S0030000FC\nS1130000000102030405060708090A0B0C0D0E0F74\n", "File [a.mot] is wrong !"},
    };
    for (const Case& c : cases) {
        auto w = TamberWorld();
        w->dir.Write("UpdateFiles/a.mot", c.text);
        w->gauge->ClearLog();
        CFlashUpdateEasyEngine e;
        e.OnBnClickedButtonExec();
        EXPECT_TRUE(w->ui.Shown(c.shown)) << c.text << w->ui.LastText();
        EXPECT_TRUE(w->gauge->Log().empty());
    }
}

// A failed erase names the areas it leaves incomplete; the next run completes them.
TEST(FlashUpdateEasy, ARefusedEraseSaysWhichAreasAreIncomplete) {
    auto w = TamberWorld();
    w->Write("UpdateFiles/fw.mot", {kFw});
    w->Write("UpdateFiles/own.mot", {kOwn});
    w->gauge->InjectFault(sim::Fault::FailCommand(boot::kCmdEraseData, -1, LINK_ERR_NACK, sim::Mode::Boot));
    CFlashUpdateEasyEngine e;
    EXPECT_EQ(Update(e), 1);
    EXPECT_EQ(e.status, "Failed to Erase data.");
    EXPECT_TRUE(e.barRed);
    EXPECT_TRUE(w->ui.Shown("The firmware and Calibration data area is left erased.")) << w->ui.LastText();
    EXPECT_FALSE(Serial.Leased());
    w->gauge->ClearFaults();
    w->ui.ClearRecord();
    EXPECT_EQ(Update(e), 0) << w->ui.LastText();
    EXPECT_TRUE(w->Holds({kFw, kOwn}));
}

}  // namespace

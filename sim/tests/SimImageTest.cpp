// The initial image of a fresh gauge: loading an S-record file into both flashes, refusing damaged ones
// without touching the flash, and the installation that uses it only when no session is resumed.
#include <gtest/gtest.h>

#include <filesystem>

#include "SimTestSupport.h"
#include "link/SRecord.h"
#include "platform/TempFolder.h"

using namespace simtest;

namespace {

// The code flash vector is indexed by absolute address, so kCodeAt also serves as an offset into
// it; kDataAt is the first byte of the data flash, index 0 of DataFlash().
const std::vector<uint8_t> kCode = {0x12, 0x34, 0x56, 0x78};
const std::vector<uint8_t> kData = {0xA0, 0xFF, 0x01, 0x02, 0x03};
constexpr uint32_t kCodeAt = 0xD800, kDataAt = 0xF1000;

// Each record becomes one text line; types 2 and 8 are the S2 data record with a 24-bit address
// and its end record.
std::string Record(int type, uint32_t address, const std::vector<uint8_t>& bytes) {
    return srec::FormatRecord(type, address, bytes.data(), static_cast<int>(bytes.size())) + "\n";
}

// An S0 header, one data record per flash and an S8 end record, enough for a file the loader
// accepts.
std::string GoodImage() {
    return Record(0, 0, {'t', 'e', 's', 't'}) + Record(2, kCodeAt, kCode) + Record(2, kDataAt, kData) +
           Record(8, 0, {});
}

// 0xFF is the erased byte value.
bool AllErased(const std::vector<uint8_t>& bytes) {
    return std::all_of(bytes.begin(), bytes.end(), [](uint8_t b) { return b == 0xFF; });
}

class SimImageTest : public SimFixture {
  protected:
    // Each test gets its own folder, so files written by one test are not seen by another.
    platform::TempFolder folder;
};

}  // namespace

TEST_F(SimImageTest, AnImageReplacesBothFlashesOverErasedBytes) {
    gauge->LoadFlash(0x100, std::vector<uint8_t>{1, 2, 3});  // earlier content does not survive
    gauge->LoadFlash(0xF1800, std::vector<uint8_t>{4});
    std::string problem;
    ASSERT_TRUE(gauge->LoadImageFile(folder.Write("image.mot", GoodImage()), problem)) << problem;
    EXPECT_EQ(gauge->ReadFlash(kCodeAt, kCode.size()), kCode);
    EXPECT_EQ(gauge->ReadFlash(kDataAt, kData.size()), kData);
    std::vector<uint8_t> code = gauge->CodeFlash(), data = gauge->DataFlash();
    // Erasing the image's bytes again and finding all bytes 0xFF proves the image wrote nothing
    // else and that the earlier bytes at 0x100 and 0xF1800 are gone.
    std::fill_n(code.begin() + kCodeAt, kCode.size(), 0xFF);
    std::fill_n(data.begin(), kData.size(), 0xFF);
    EXPECT_TRUE(AllErased(code));
    EXPECT_TRUE(AllErased(data));
    // A fresh gauge that only took its image has no session to save.
    sim::CSimGauge fresh;
    // A gauge built directly, without the fixture, loading the file written above.
    ASSERT_TRUE(fresh.LoadImageFile(folder.PathOf("image.mot"), problem)) << problem;
    EXPECT_FALSE(fresh.Dirty());
    // The boot firmware's page reads see it.
    ASSERT_EQ(EnterBoot(), LINK_STATUS_OK);
    EXPECT_EQ(PageRead(kCodeAt, 4), kCode);
}

TEST_F(SimImageTest, AnUnusableImageLeavesTheFlashAsItWas) {
    std::string badSum = Record(2, kCodeAt, kCode);
    // The character before the newline is the checksum's last hex digit; swapping '0' and '1'
    // always changes it.
    badSum[badSum.size() - 2] = badSum[badSum.size() - 2] == '0' ? '1' : '0';
    struct Case {
        const char* what;
        std::string content;
        const char* problem;
    };
    const Case cases[] = {
        {"a wrong record checksum", Record(2, kDataAt, kData) + badSum + Record(8, 0, {}),
         "is damaged (record checksum)"},
        {"an address beyond the code flash", Record(2, 0x20000, kCode) + Record(8, 0, {}),
         "holds bytes outside the code and data flash"},
        {"a record running past the data flash", Record(2, 0xF1FFE, kCode) + Record(8, 0, {}),
         "holds bytes outside the code and data flash"},
        {"cut before its end record", Record(2, kCodeAt, kCode),
         "ends without an end record (S8 or S9)"},
        // The reader takes S0, S1, S2, S8 and S9 records only.
        {"an S7 end record", Record(2, kCodeAt, kCode) + "S70500000000FA\n",
         "is not an S-record file (format wrong)"},
        {"an S3 data record", "S3090000D800123456780A\n" + Record(8, 0, {}),
         "is not an S-record file (format wrong)"},
        {"not an S-record file", "[GAUGE]\nDEVICE=GLX7-N\n", "is not an S-record file (format wrong)"},
    };
    const std::vector<uint8_t> before = {9, 8, 7};
    // Known bytes in the data flash and erased bytes at kCodeAt must be found unchanged after
    // every refused file.
    gauge->LoadFlash(kDataAt, before);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string problem;
        EXPECT_FALSE(gauge->LoadImageFile(folder.Write("bad.mot", c.content), problem));
        EXPECT_EQ(problem, c.problem);
        EXPECT_EQ(gauge->ReadFlash(kDataAt, 3), before);
        EXPECT_EQ(gauge->ReadFlash(kCodeAt, 4), std::vector<uint8_t>(4, 0xFF));
    }
    std::string problem;
    EXPECT_FALSE(gauge->LoadImageFile(folder.PathOf("missing.mot"), problem));
    // A file that does not exist gives its own problem text.
    EXPECT_EQ(problem, "cannot be opened");
}

TEST_F(SimImageTest, TheOptionNamesAFileOfTheApplicationFolder) {
    const struct {
        const char* value;
        std::string path;
    } cases[] = {
        {"initial.mot", folder.PathOf("initial.mot")},
        {"/elsewhere/initial.mot", "/elsewhere/initial.mot"},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        folder.Write(sim::kSimOptionFile, std::string("[GAUGE]\nINITIAL_IMAGE=") + c.value + "\n");
        // The second argument is the folder that a relative name is resolved against; an absolute
        // name is kept and an empty one stays empty.
        const auto o = sim::LoadSimOptions(folder.PathOf(sim::kSimOptionFile), folder.Path());
        EXPECT_EQ(o.gauge.initialImage, c.path);
    }
    folder.Write(sim::kSimOptionFile, "[GAUGE]\n");
    // Without the key the path is empty, as for an empty value.
    EXPECT_EQ(sim::LoadSimOptions(folder.PathOf(sim::kSimOptionFile), folder.Path()).gauge.initialImage, "");
}

TEST_F(SimImageTest, AFreshStartLoadsTheImageAndAResumedSessionIgnoresIt) {
    // Both names are relative, so the state file and the image are looked for in the folder.
    folder.Write(sim::kSimOptionFile, "[GAUGE]\nSTATE_FILE=session.state\nINITIAL_IMAGE=initial.mot\n");
    folder.Write("initial.mot", GoodImage());
    {
        auto board = sim::InstallSimulatedBoard(folder.Path());
        ASSERT_TRUE(board);
        EXPECT_EQ(board->Gauge().ReadFlash(kCodeAt, kCode.size()), kCode);
        EXPECT_EQ(board->Gauge().ReadFlash(kDataAt, kData.size()), kData);
        // A session without changes leaves no state behind: the next start is fresh again.
        ASSERT_EQ(board->OpenSerial("COM1"), 1);
        board->CloseSerial();
        EXPECT_FALSE(std::filesystem::exists(folder.PathOf("session.state")));
        // A change of the session is saved, flash included.
        ASSERT_EQ(board->OpenSerial("COM1"), 1);
        // Loading flash counts as a change, so closing writes the state file.
        board->Gauge().LoadFlash(kDataAt, std::vector<uint8_t>{0x55});
        board->CloseSerial();
        ASSERT_TRUE(std::filesystem::exists(folder.PathOf("session.state")));
    }
    // Another image now: the resumed session keeps its own flash.
    folder.Write("initial.mot", Record(2, kCodeAt, {0, 0, 0, 0}) + Record(8, 0, {}));
    auto resumed = sim::InstallSimulatedBoard(folder.Path());
    ASSERT_TRUE(resumed);
    // The resumed gauge keeps the first image's code bytes and the 0x55 written during the
    // session, not the new image.
    EXPECT_EQ(resumed->Gauge().ReadFlash(kCodeAt, kCode.size()), kCode);
    EXPECT_EQ(resumed->Gauge().ReadFlash(kDataAt, 1), std::vector<uint8_t>{0x55});

    // Without the state file the gauge is fresh and takes the new image.
    std::filesystem::remove(folder.PathOf("session.state"));
    auto fresh = sim::InstallSimulatedBoard(folder.Path());
    ASSERT_TRUE(fresh);
    EXPECT_EQ(fresh->Gauge().ReadFlash(kCodeAt, 4), (std::vector<uint8_t>{0, 0, 0, 0}));
    // The new image has no data record, so the data flash stays erased.
    EXPECT_EQ(fresh->Gauge().ReadFlash(kDataAt, 1), std::vector<uint8_t>{0xFF});

    // A damaged state file starts a fresh gauge, which holds the image.
    folder.Write("session.state", "garbage");
    // The message about the damaged state file is captured to keep it out of the test output and
    // then dropped.
    testing::internal::CaptureStderr();
    auto restarted = sim::InstallSimulatedBoard(folder.Path());
    testing::internal::GetCapturedStderr();
    ASSERT_TRUE(restarted);
    EXPECT_EQ(restarted->Gauge().ReadFlash(kCodeAt, 4), (std::vector<uint8_t>{0, 0, 0, 0}));
}

TEST_F(SimImageTest, ADamagedOrMissingImageGivesErasedFlashAndALine) {
    // STATE_FILE is left empty here, and each install below goes to the image.
    folder.Write(sim::kSimOptionFile, "[GAUGE]\nSTATE_FILE=\nINITIAL_IMAGE=initial.mot\n");
    std::string damaged = GoodImage();
    // After the first newline come 'S', '2' and two digits of the byte count, so index + 5 is the
    // first address digit of the data record.
    damaged[damaged.find('\n') + 5] = 'x';  // a non-hexadecimal digit in the first data record
    const struct {
        const char* what;
        const std::string* content;  // nullptr: no file
        const char* problem;
    } cases[] = {
        {"damaged", &damaged, "is not an S-record file (format wrong)"},
        {"missing", nullptr, "cannot be opened"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Removed each time so the missing case does not find the file the damaged case wrote.
        std::filesystem::remove(folder.PathOf("initial.mot"));
        if (c.content) folder.Write("initial.mot", *c.content);
        testing::internal::CaptureStderr();
        auto board = sim::InstallSimulatedBoard(folder.Path());
        const std::string err = testing::internal::GetCapturedStderr();
        ASSERT_TRUE(board);
        EXPECT_TRUE(AllErased(board->Gauge().CodeFlash()));
        EXPECT_TRUE(AllErased(board->Gauge().DataFlash()));
        // The line names the image path and the problem and ends with a newline.
        EXPECT_EQ(err, "Simulated gauge: the initial image " + folder.PathOf("initial.mot") + " " +
                           c.problem + "; the gauge starts with erased flash.\n");
    }
}

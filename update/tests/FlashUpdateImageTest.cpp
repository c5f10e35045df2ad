// The update by area and its image: files made by other tools whose bytes the area's erase does not reach
// are refused before the gauge is touched; the dual-bank firmware programs on either bank; and the box
// after a failure says only what the failure left.
#include <cstdio>
#include <functional>

#include "link/BootProtocol.h"
#include "update/FlashUpdate.h"
#include "update/tests/UpdateWorld.h"

namespace {

using updtest::Range;
using updtest::UpdateWorld;
using updtest::WholeFlash;
using updtest::WriteArea;

// ---------------------------------------------------------------------------------------------------------
// Files of other tools

enum class Geometry { SingleBank, DualBank, Tamber };

void UseGeometry(Geometry g) {
    if (g == Geometry::SingleBank) SingleBankDefinition();
    if (g == Geometry::DualBank) DualBankDefinition(0x1E000);
    if (g == Geometry::Tamber) updtest::UseTamberDefinition();
    XmlFile.curInfo.Q7V = 0;
}

struct ForeignCase {
    const char* name;
    const char* tool;  // srec_cat or objcopy, placing length bytes at address
    Geometry geometry;
    TARGET_AREA area;
    uint32_t address, length;
    const char* shown;
};

class ForeignImageOutsideTheErase : public ::testing::TestWithParam<ForeignCase> {};

TEST_P(ForeignImageOutsideTheErase, IsRefusedBeforeTheGaugeIsTouched) {
    const ForeignCase& c = GetParam();
    if (!HaveTool(c.tool)) GTEST_SKIP() << c.tool << " is not installed";
    UpdateWorld w;
    UseGeometry(c.geometry);
    std::string bytes(c.length, '\0');
    for (uint32_t i = 0; i < c.length; ++i) bytes[i] = char(0x11 + i);
    const std::string bin = w.dir.Write("image.bin", bytes);
    const std::string out = w.dir.PathOf("image.mot");
    char command[512];
    if (std::string(c.tool) == "srec_cat")
        std::snprintf(command, sizeof command,
                      "srec_cat %s -binary -offset 0x%X -o %s -motorola -address-length=3 "
                      "-disable=data-count -execution-start-address=0 >/dev/null 2>&1",
                      bin.c_str(), unsigned(c.address), out.c_str());
    else
        std::snprintf(command, sizeof command,
                      "objcopy -I binary -O srec --change-addresses 0x%X %s %s >/dev/null 2>&1",
                      unsigned(c.address), bin.c_str(), out.c_str());
    ASSERT_EQ(std::system(command), 0) << command;
    w.gauge->ClearLog();
    const std::vector<uint8_t> before = WholeFlash(*w.gauge);

    EXPECT_EQ(WriteArea(w, c.area, "image.mot"), "[Error]Failed to read .mot file.");
    EXPECT_EQ(w.ui.Texts(), std::vector<std::string>{c.shown});
    EXPECT_TRUE(w.gauge->Log().empty());
    EXPECT_EQ(WholeFlash(*w.gauge), before);
}

const ForeignCase kForeign[] = {
    // The dual-bank scheme's All erases the Flexible and Own blocks only.
    {.name = "AllOverTheDataFlashBlockBetweenFlexibleAndOwn",
     .tool = "srec_cat",
     .geometry = Geometry::Tamber,
     .area = TARGET_ALL,
     .address = 0xF1400,
     .length = 0x40,
     .shown = "Data of Address 0xF1400 lies outside the areas the update erases !"},
    {.name = "AllOverTheDataFlashBlockBetweenFlexibleAndOwnByObjcopy",
     .tool = "objcopy",
     .geometry = Geometry::Tamber,
     .area = TARGET_ALL,
     .address = 0xF13F0,
     .length = 0x20,
     .shown = "Data of Address 0xF1400 lies outside the areas the update erases !"},
    // The area check lets one byte past the Fixed end through; the Fixed erase does not reach it.
    {.name = "FixedWithTheByteAfterItsEnd",
     .tool = "objcopy",
     .geometry = Geometry::SingleBank,
     .area = TARGET_FIXED,
     .address = 0xDFF0,
     .length = 0x11,
     .shown = "Data of Address 0x0E000 lies outside the areas the update erases !"},
    // Firmware (No limit) erases from the configuration's first block (4) on.
    {.name = "NoLimitBelowTheFirstBlock",
     .tool = "srec_cat",
     .geometry = Geometry::DualBank,
     .area = TARGET_FW_NO_LIMIT,
     .address = 0x0200,
     .length = 0x40,
     .shown = "Data of Address 0x00200 lies outside the areas the update erases !"},
};
INSTANTIATE_TEST_SUITE_P(Files, ForeignImageOutsideTheErase, ::testing::ValuesIn(kForeign),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------------------
// Dual bank

struct BankCase {
    const char* name;
    int bank;
    TARGET_AREA area;
    std::vector<Range> image;
    std::vector<Range> physical;   // what the flash holds afterwards (at the ranges' own addresses)
    std::vector<Range> untouched;  // left with the old bytes (0x00)
};

class DualBankUpdate : public ::testing::TestWithParam<BankCase> {};

TEST_P(DualBankUpdate, ProgramsAndVerifiesTwiceInARow) {
    const BankCase& c = GetParam();
    UpdateWorld w;
    updtest::UseTamberDefinition();
    w.gauge->SetActiveBank(c.bank);
    w.Write("image.mot", c.image);
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        EXPECT_EQ(WriteArea(w, c.area, "image.mot"), "Completed.") << w.ui.LastText();
        EXPECT_TRUE(w.Holds(c.physical));
        for (const Range& r : c.untouched)
            EXPECT_EQ(w.gauge->ReadFlash(r.start, r.length), std::vector<uint8_t>(r.length, 0x00));
    }
    bool bankRead = false;
    for (const sim::LogEntry& e : w.gauge->Log()) bankRead = bankRead || e.command == boot::kCmdBankRead;
    EXPECT_TRUE(bankRead);
}

const Range kLow{0x0000, 0x300}, kSecond{0x1000, 0x300}, kHigh{0x4000, 0x200}, kFixed{0xD800, 0x100},
    kOwn{0xF1800, 0x40};

const BankCase kBanks[] = {
    {.name = "FirmwareBank0",
     .bank = 0,
     .area = TARGET_CODE_ROM,
     .image = {kLow, kSecond, kHigh},
     .physical = {kLow, kSecond, kHigh},
     .untouched = {}},
    // Bank 1 takes the file's second 4 KB block for the first; its pages land in the second block again.
    {.name = "FirmwareBank1",
     .bank = 1,
     .area = TARGET_CODE_ROM,
     .image = {kLow, kSecond, kHigh},
     .physical = {kSecond, kHigh},
     .untouched = {kLow}},
    {.name = "AllBank0",
     .bank = 0,
     .area = TARGET_ALL,
     .image = {kLow, kSecond, kHigh, kFixed, kOwn},
     .physical = {kLow, kSecond, kHigh, kFixed, kOwn},
     .untouched = {}},
    {.name = "AllBank1",
     .bank = 1,
     .area = TARGET_ALL,
     .image = {kLow, kSecond, kHigh, kFixed, kOwn},
     .physical = {kLow, kSecond, kHigh, kFixed, kOwn},
     .untouched = {}},
};
INSTANTIATE_TEST_SUITE_P(Banks, DualBankUpdate, ::testing::ValuesIn(kBanks),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------------------
// What the box after a failure claims

sim::Fault CommandFault(uint8_t command, int skip, int times) {
    sim::Fault f = sim::Fault::FailCommand(command, times, LINK_ERR_NACK, sim::Mode::Boot);
    f.skip = skip;
    return f;
}

struct TextCase {
    const char* name;
    const char* ini;
    TARGET_AREA area;
    std::vector<Range> image;
    std::function<void(UpdateWorld&)> fault;
    const char* result;
    const char* box;  // the last box
    bool changed;     // the flash differs from before the run
};

class FailureText : public ::testing::TestWithParam<TextCase> {};

TEST_P(FailureText, ClaimsOnlyWhatHappened) {
    const TextCase& c = GetParam();
    UpdateWorld w(c.ini);
    w.Write("image.mot", c.image);
    const std::vector<uint8_t> before = WholeFlash(*w.gauge);
    c.fault(w);
    EXPECT_EQ(WriteArea(w, c.area, "image.mot"), c.result);
    EXPECT_EQ(w.ui.LastText(), c.box);
    EXPECT_EQ(WholeFlash(*w.gauge) != before, c.changed);
    // Whatever it says, writing again (with a mended definition) restores the area.
    w.gauge->ClearFaults();
    UseGeometry(Geometry::SingleBank);
    w.ui.ClearRecord();
    EXPECT_EQ(WriteArea(w, c.area, "image.mot"), "Completed.") << w.ui.LastText();
    EXPECT_TRUE(w.Holds(c.image));
}

constexpr const char* kIni = updtest::kIni;
constexpr const char* kRetryIni = "[COMMON]\nUPDATE_RETRY=1\n[OPTIONS]\nERASE_WAIT=10\n";
const std::vector<Range> kFirmware = {{0x0000, 0x300}};

const TextCase kTexts[] = {
    {.name = "EraseNeverAccepted",
     .ini = kIni,
     .area = TARGET_CODE_ROM,
     .image = kFirmware,
     .fault = [](UpdateWorld& w) { w.gauge->InjectFault(CommandFault(boot::kCmdEraseCode, 0, -1)); },
     .result = "[Error] Erase Error !!",
     .box = "The Firmware area is unchanged: nothing was erased or written.",
     .changed = false},
    {.name = "EraseAcceptedThenStatusFF",
     .ini = kIni,
     .area = TARGET_CODE_ROM,
     .image = kFirmware,
     .fault =
         [](UpdateWorld& w) {
             sim::Fault f = sim::Fault::BootStatusIs(0xFF, 1);
             f.skip = 1;  // the status read that finds the boot firmware ready passes
             w.gauge->InjectFault(f);
         },
     .result = "[Error] Erase Error !!",
     .box = "The Firmware area is left erased.\nWriting it again restores it.",
     .changed = true},
    {.name = "FirstPageRefused",
     .ini = kIni,
     .area = TARGET_CODE_ROM,
     .image = kFirmware,
     .fault = [](UpdateWorld& w) { w.gauge->InjectFault(CommandFault(boot::kCmdPageWrite, 0, 2)); },
     .result = "[Error] Write Error !!",
     .box = "The Firmware area is left erased.\nWriting it again restores it.",
     .changed = true},
    {.name = "ThirdPageRefused",
     .ini = kIni,
     .area = TARGET_CODE_ROM,
     .image = kFirmware,
     .fault = [](UpdateWorld& w) { w.gauge->InjectFault(CommandFault(boot::kCmdPageWrite, 2, 2)); },
     .result = "[Error] Write Error !!",
     .box = "The Firmware area is left partly written.\nWriting it again restores it.",
     .changed = true},
    {.name = "ReadBackFails",
     .ini = kIni,
     .area = TARGET_CODE_ROM,
     .image = kFirmware,
     .fault = [](UpdateWorld& w) { w.gauge->InjectFault(CommandFault(boot::kCmdPageData, 1, 2)); },
     .result = "[Error] Verify Error !!",
     .box = "The Firmware area is written, but its read-back failed, so it is not verified.\nWriting it "
            "again restores it.",
     .changed = true},
    // The retry's erase never runs: the area holds what the first cycle left.
    {.name = "RetryWhoseEraseNeverRuns",
     .ini = kRetryIni,
     .area = TARGET_CODE_ROM,
     .image = kFirmware,
     .fault =
         [](UpdateWorld& w) {
             w.gauge->InjectFault(CommandFault(boot::kCmdPageWrite, 2, 2));
             w.gauge->InjectFault(CommandFault(boot::kCmdEraseCode, 1, -1));
         },
     .result = "[Retry:1] [Error] Erase Error !!",
     .box = "The Firmware area is left partly written.\nWriting it again restores it.",
     .changed = true},
    // The data-flash blocks are erased, then the firmware blocks of the definition lie outside the flash:
    // writing the same again cannot help.
    {.name = "DefinitionOutsideTheFlash",
     .ini = kIni,
     .area = TARGET_ALL,
     .image = {{0xF1800, 0x80}},
     .fault = [](UpdateWorld&) { XmlFile.FW.blockNum = 200; },
     .result = "[Error] Erase Error !!",
     .box = "The All area is left erased.",
     .changed = true},
};
INSTANTIATE_TEST_SUITE_P(Points, FailureText, ::testing::ValuesIn(kTexts),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

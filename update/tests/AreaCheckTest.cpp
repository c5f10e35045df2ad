// The area checks of the update files: the rule of each area as a table, the overlap test, and the scan's
// bound by the file.
#include "update/AreaCheck.h"
#include "update/tests/UpdateWorld.h"

namespace {

using update::SPAN;

struct RuleCase {
    const char* name;
    TARGET_AREA area;
    std::vector<SPAN> spans;
    bool passes;
};

class AreaRules : public ::testing::TestWithParam<RuleCase> {};

TEST_P(AreaRules, FileSuitsTheArea) {
    updtest::UpdateWorld world;  // single bank: FW 0-0xD7FF, Fixed 0xD800-0xDFFF, Flexible 0xF1000-0xF17FF
    const RuleCase& c = GetParam();
    EXPECT_EQ(update::PassesRule(c.spans, update::RuleFor(c.area, update::GeometryFromStore())), c.passes);
}

const RuleCase kRuleCases[] = {
    {.name = "FirmwareToItsEnd", .area = TARGET_CODE_ROM, .spans = {{0xD7F0, 16}}, .passes = true},
    {.name = "FirmwarePastItsEnd", .area = TARGET_CODE_ROM, .spans = {{0xD7F0, 17}}, .passes = false},
    {.name = "FixedOneBytePastItsEnd", .area = TARGET_FIXED, .spans = {{0xDFF0, 17}}, .passes = true},
    {.name = "FixedInFirmware", .area = TARGET_FIXED, .spans = {{0xD000, 16}}, .passes = false},
    {.name = "OwnInOwn", .area = TARGET_OWN, .spans = {{0xF1800, 0x400}}, .passes = true},
    {.name = "AllWithFirmwareAndFlexible",
     .area = TARGET_ALL,
     .spans = {{0, 16}, {0xF1000, 16}},
     .passes = true},
    // The gap after the Fixed data must stay empty; a record straddling into it fails.
    {.name = "AllRecordInTheGap", .area = TARGET_ALL, .spans = {{0x10000, 16}}, .passes = false},
    {.name = "AllRecordStraddlingIntoTheGap", .area = TARGET_ALL, .spans = {{0xDFF8, 16}}, .passes = false},
    {.name = "AllDataWithFixedAndOwn",
     .area = TARGET_ALL_DATA,
     .spans = {{0xD800, 16}, {0xF1800, 16}},
     .passes = true},
    {.name = "AllDataStraddlingTheGap", .area = TARGET_ALL_DATA, .spans = {{0xDFF8, 32}}, .passes = false},
};
INSTANTIATE_TEST_SUITE_P(Table, AreaRules, ::testing::ValuesIn(kRuleCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(AreaCheck, OverlapTestCatchesARecordAcrossTheRange) {
    const std::vector<SPAN> across = {{0x0FF0, 0x20}};
    EXPECT_FALSE(update::NoneOverlaps(across, 0x1000, 0x1FFF));              // starts before, ends inside
    EXPECT_FALSE(update::NoneOverlaps({{0x0FF0, 0x2000}}, 0x1000, 0x1FFF));  // covers it
    EXPECT_TRUE(update::NoneOverlaps({{0x0FF0, 0x10}}, 0x1000, 0x1FFF));     // ends right before
    EXPECT_TRUE(update::NoneOverlaps(across, 0x2000, 0x1FFF));               // an empty range
}

TEST(AreaCheck, WholeImageAtSixteenBytesALineIsScannedToItsEnd) {
    updtest::UpdateWorld world;
    const std::string path = world.Write("big.mot", {{0, 0x20000}}, 16);  // 8,192 data lines + S0 + S8
    std::vector<SPAN> spans;
    ASSERT_EQ(update::ScanFile(path, false, true, spans), update::ScanResult::Ok);
    EXPECT_EQ(spans.size(), 8192u);
    world.dir.Write("noend.mot", "S0030000FC\nS1130000000102030405060708090A0B0C0D0E0F74\n");
    EXPECT_EQ(update::ScanFile(world.dir.Path() + "/noend.mot", false, true, spans),
              update::ScanResult::NoEnd);
    EXPECT_EQ(update::ScanFile(world.dir.Path() + "/missing.mot", false, true, spans),
              update::ScanResult::OpenFailed);
}

}  // namespace

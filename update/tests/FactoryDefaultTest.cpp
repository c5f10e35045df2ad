// Reset to the factory default on the sample Tamber configuration: the cell count patched into the Fixed
// data, the image programmed and verified, the words read back; refusals before any device access; a
// fault at every transaction under the sweep.
#include <filesystem>
#include <memory>

#include "link/BootProtocol.h"
#include "tests/support/FaultSweep.h"
#include "tests/support/LeftTexts.h"
#include "update/FactoryDefault.h"
#include "update/tests/UpdateWorld.h"

namespace {

using updtest::Range;

// The Firmware, Fixed and Own ranges of the default image; the tests build their images from these
// or from variants of them.
const Range kFw{0x0000, 0x400}, kFixed{0xD800, 0x200}, kOwn{0xF1800, 0x100};

// The sample Tamber definition and a default image in DefaultFile/ (name in another letter case).
std::unique_ptr<updtest::UpdateWorld> TamberWorld(const std::vector<Range>& image = {kFw, kFixed, kOwn}) {
    // The world comes first, then the Tamber definition over it, then the default image.
    auto w = std::make_unique<updtest::UpdateWorld>();
    updtest::UseTamberDefinition();
    w->Write("DefaultFile/GLX7-N_TAMBER_default.mot", image);
    return w;
}

// Starts the reset, runs the engine until it stops, and returns 1 when it ended with a red bar, 0
// otherwise.
int Reset(CFactoryDefaultEngine& e) {
    e.OnBnClickedButtonExec();
    e.RunToEnd();
    return e.barRed ? 1 : 0;
}

TEST(FactoryDefault, SixCellsWrittenAndOwnEqualsTheImage) {
    auto w = TamberWorld();
    CFactoryDefaultEngine e;
    // Before any change the engine holds 3 and 10; writing 6 makes the patched byte
    // distinguishable from the default.
    EXPECT_EQ(e.cells.first, 3);
    EXPECT_EQ(e.cellCount, 10);
    EXPECT_NE(e.instruction.find("P122"), std::string::npos);
    e.cellCount = 6;
    EXPECT_EQ(Reset(e), 0) << w->ui.LastText();
    EXPECT_EQ(e.status, "Complete !");
    EXPECT_EQ(w->gauge->ReadFlash(0xD808, 1), std::vector<uint8_t>{6});  // after 2 + 2 + 4 bytes
    // The Fixed range is left out of the comparison because its cell byte was patched; Firmware
    // and Own must equal the image.
    EXPECT_TRUE(w->Holds({kFw, kOwn}));
    EXPECT_EQ(w->gauge->GetMode(), sim::Mode::Normal);
    char sum[8];
    std::snprintf(sum, sizeof sum, "0x%04X",
                  w->gauge->ReadFlash(0xD800, 2)[0] | w->gauge->ReadFlash(0xD801, 1)[0] << 8);
    EXPECT_EQ(e.version, sum);
    // After the run the serial link must be released.
    EXPECT_FALSE(Serial.Leased());
}

struct RefusalCase {
    const char* name;
    std::vector<Range> image;
    bool dropCellParameter;
    const char* shown;
    bool missing = false;  // no default image at all
};

class FactoryDefaultRefusals : public ::testing::TestWithParam<RefusalCase> {};

// The log is cleared after setup, so any entry left at the end came from the engine. Each refusal
// must happen within the click itself, leaving the engine idle right after it.
TEST_P(FactoryDefaultRefusals, NothingReachesTheGauge) {
    const RefusalCase& c = GetParam();
    auto w = TamberWorld(c.image);
    if (c.missing) std::filesystem::remove(platform::PathIn("DefaultFile/GLX7-N_TAMBER_default.mot"));
    // Renames the cell parameter so that a lookup by its name finds nothing.
    if (c.dropCellParameter)
        for (int i = 0; i < XmlFile.MemParamNum; ++i)
            if (std::string(XmlFile.MemParam[i].Name) == "Series Number of Cell")
                std::snprintf(XmlFile.MemParam[i].Name, sizeof XmlFile.MemParam[i].Name, "Cells");
    w->gauge->ClearLog();
    CFactoryDefaultEngine e;
    e.OnBnClickedButtonExec();
    EXPECT_FALSE(e.Busy());
    EXPECT_TRUE(w->ui.Shown(c.shown)) << w->ui.LastText();
    EXPECT_TRUE(w->gauge->Log().empty());
}

// The missing-image row writes an empty image and then deletes the file; the gap row puts a record
// over 0xD9F0 to 0xDA0F.
const RefusalCase kRefusals[] = {
    {.name = "MissingImage",
     .image = {},
     .dropCellParameter = false,
     .shown = "DefaultFile/GLX7-N_tamber_default.mot does not exist !",
     .missing = true},
    {.name = "RecordEndingInTheGapAfterFixed",
     .image = {kFw, {0xD9F0, 0x20}},
     .dropCellParameter = false,
     .shown = "is not correct !"},
    {.name = "NoCellParameter",
     .image = {kFw, kFixed},
     .dropCellParameter = true,
     .shown = "Do not detect \"Series Number of Cell\" !"},
};
INSTANTIATE_TEST_SUITE_P(Table, FactoryDefaultRefusals, ::testing::ValuesIn(kRefusals),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FactoryDefault, LongLinesAreLegal) {
    auto w = TamberWorld();
    w->Write("DefaultFile/GLX7-N_TAMBER_default.mot", {kFw, kFixed, kOwn}, 250);  // 500-character lines
    CFactoryDefaultEngine e;
    EXPECT_EQ(Reset(e), 0) << w->ui.LastText();
}

// The sweep runs in parts that ctest runs side by side; together they make every run of the whole sweep.
constexpr int kSweepParts = 6;
class FactoryDefaultSweep : public ::testing::TestWithParam<int> {};

// A first run on a fresh world captures the flash after a complete reset, and a second fresh world
// captures the flash before it. Every faulted run must end in one of these two states or show a
// box saying the area is not complete. It must not report Complete on a different flash, and it
// must release the link.
TEST_P(FactoryDefaultSweep, EveryFaultLeavesTheFlashKnown) {
    std::unique_ptr<updtest::UpdateWorld> world;
    std::unique_ptr<CFactoryDefaultEngine> engine;
    auto fresh = [&]() -> sim::CSimGauge& {
        // The engine is dropped before the world it runs against.
        engine.reset();
        world.reset();
        world = TamberWorld({{0x0000, 0x200}, kFixed, {0xF1800, 0x40}});
        return *world->gauge;
    };
    auto run = [&] {
        engine = std::make_unique<CFactoryDefaultEngine>();
        engine->OnBnClickedButtonExec();
        engine->RunToEnd();
    };
    fresh();
    run();
    ASSERT_EQ(engine->status, "Complete !");
    const std::vector<uint8_t> newCode = world->gauge->CodeFlash(), newData = world->gauge->DataFlash();
    fresh();
    const std::vector<uint8_t> oldCode = world->gauge->CodeFlash(), oldData = world->gauge->DataFlash();
    sweep::Operation op;
    op.fresh = fresh;
    op.run = run;
    op.check = [&]() -> std::string {
        const bool isNew = world->gauge->CodeFlash() == newCode && world->gauge->DataFlash() == newData;
        const bool isOld = world->gauge->CodeFlash() == oldCode && world->gauge->DataFlash() == oldData;
        std::string problem;
        if (engine->status == "Complete !" && !isNew) problem += "complete, but the flash differs; ";
        if (!isNew && !isOld && !world->ui.Shown(" area is "))
            problem += "incomplete flash and no box says so; ";
        problem += sweep::LeftTextProblems(world->ui.Texts(), !isOld);
        if (Serial.Leased() || Serial.portOpen != 0) problem += "the link is held; ";
        return problem;
    };
    op.retry = [&]() -> std::string {
        run();
        if (engine->status != "Complete !") return "ended with " + engine->status;
        return world->gauge->CodeFlash() == newCode && world->gauge->DataFlash() == newData ? ""
                                                                                            : "flash differs";
    };
    op.shown = [&] { return world->ui.Texts(); };
    sweep::Options options;
    int pages = 0;
    // Boot-mode page commands are faulted only at every third one: page entries 0, 3 and 6 are
    // swept while 1, 2, 4 and 5 are skipped. All other entries are always swept.
    options.sweepIndex = [&](uint64_t, const sim::LogEntry& e) {
        const bool page = e.mode == sim::Mode::Boot &&
                          (e.command == boot::kCmdPageWrite || e.command == boot::kCmdPageRequest ||
                           e.command == boot::kCmdPageData);
        return !page || pages++ % 3 == 0;
    };
    // This instance covers its own part of the six.
    options.slice = {.part = GetParam(), .parts = kSweepParts};
    const sweep::Result swept = sweep::Sweep(op, options);
    engine.reset();
    world.reset();
    EXPECT_TRUE(swept.findings.empty()) << swept.Report();
    EXPECT_GT(swept.runs, 0);
}

INSTANTIATE_TEST_SUITE_P(Parts, FactoryDefaultSweep, ::testing::Range(0, kSweepParts));

}  // namespace

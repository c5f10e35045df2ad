// The update by area and the folder update under the fault sweep: after a fault of any kind at any
// transaction the flash holds its old bytes, or the new ones verified, or the user was told which area is
// incomplete, and no box claims more than happened; the link is free and the port closed; a fault-free
// rerun completes the update.
#include <memory>
#include <tuple>

#include "link/BootProtocol.h"
#include "tests/support/FaultSweep.h"
#include "tests/support/LeftTexts.h"
#include "tests/support/SweepParts.h"
#include "update/FlashUpdate.h"
#include "update/FlashUpdateEasy.h"
#include "update/tests/UpdateWorld.h"

namespace {

using updtest::Range;
using updtest::WholeFlash;

// Each sweep runs in parts that ctest runs side by side; together they make every run of the whole sweep.
constexpr int kParts = 6;

// Transactions outside the page phase, and every third of the pages' repeating pattern; part of kParts.
sweep::Options Strided(int part) {
    sweep::Options options;
    options.slice = {.part = part, .parts = kParts};
    // The page counter sits behind a shared pointer, so every copy of the lambda the sweep keeps
    // shares one count, and the count carries on across every call made with these options.
    auto pages = std::make_shared<int>(0);
    options.sweepIndex = [pages](uint64_t, const sim::LogEntry& e) {
        // A transaction counts as a page transfer only in boot mode and only for the three page
        // commands; anything else is a cut point.
        const bool page = e.mode == sim::Mode::Boot &&
                          (e.command == boot::kCmdPageWrite || e.command == boot::kCmdPageRequest ||
                           e.command == boot::kCmdPageData);
        // Page transfers are swept only at counts 0, 3, 6 and so on: the first page command is
        // swept and the next two are skipped.
        return !page || (*pages)++ % 3 == 0;
    };
    return options;
}

struct SweepCase {
    const char* name;
    TARGET_AREA area;
    std::vector<Range> image;
};

// The parameter pairs a case with the index of its part, from 0 to kParts - 1.
class UpdateByAreaSweep : public ::testing::TestWithParam<std::tuple<SweepCase, int>> {};

TEST_P(UpdateByAreaSweep, EveryFaultLeavesTheFlashKnown) {
    const SweepCase& c = std::get<0>(GetParam());
    std::unique_ptr<updtest::UpdateWorld> world;
    std::string result;
    // The run leaves the engine's result line in result, so check and retry read the outcome after
    // the engine is gone.
    auto run = [&] {
        CFlashUpdateDoc doc;
        CFlashUpdateEngine engine(doc);
        engine.checkedArea = c.area;
        engine.fileText = "image.mot";
        engine.folder = world->dir.Path();
        engine.OnBnClickedButtonWrite();
        engine.RunToEnd();
        result = engine.result;
    };
    // The old world is reset before the new one is built, so its destructor tears down the
    // process-wide objects and restores the app folder before the constructor creates them again.
    auto fresh = [&]() -> sim::CSimGauge& {
        world.reset();
        world = std::make_unique<updtest::UpdateWorld>();
        world->Write("image.mot", c.image);
        return *world->gauge;
    };
    // The fault-free run on a fresh world sets the two allowed end states: the flash before the
    // update and the flash after it.
    fresh();
    const std::vector<uint8_t> oldFlash = WholeFlash(*world->gauge);
    run();
    ASSERT_EQ(result, "Completed.") << world->ui.LastText();
    const std::vector<uint8_t> newFlash = WholeFlash(*world->gauge);

    sweep::Operation op;
    op.fresh = fresh;
    op.run = run;
    op.check = [&]() -> std::string {
        std::string problem;
        const std::vector<uint8_t> flash = WholeFlash(*world->gauge);
        // For the update by area, an erase error box also counts as telling the user.
        const bool told = world->ui.Shown(" area is ") || world->ui.Shown("Erase Error !");
        if (result == "Completed." && flash != newFlash) problem += "completed, but the flash differs; ";
        // Flash holding neither the old nor the new bytes is accepted only when a box reported it.
        if (flash != oldFlash && flash != newFlash && !told)
            problem += "the flash holds neither its old nor its new bytes, and no box says so; ";
        if (result.empty()) problem += "no result; ";
        // Whether the flash changed is passed on, so the boxes left on screen are judged against
        // what really happened.
        problem += sweep::LeftTextProblems(world->ui.Texts(), flash != oldFlash);
        if (Serial.Leased()) problem += "the link is still leased; ";
        if (Serial.portOpen != 0) problem += "the port is open; ";
        return problem;
    };
    op.retry = [&]() -> std::string {
        // Clearing the record keeps the faulted run's boxes out of LastText and Shown for the
        // rerun.
        world->ui.ClearRecord();
        run();
        if (result != "Completed.") return "ended with " + result + ": " + world->ui.LastText();
        return WholeFlash(*world->gauge) == newFlash ? "" : "the flash differs from the fault-free run";
    };
    op.shown = [&] { return world->ui.Texts(); };
    const sweep::Result swept = sweep::Sweep(op, Strided(std::get<1>(GetParam())));
    // The world is destroyed before the expectations, so the process-wide objects are gone even
    // when an expectation fails.
    world.reset();
    EXPECT_TRUE(swept.findings.empty()) << swept.Report();
    EXPECT_GT(swept.runs, 0);
}

const SweepCase kCases[] = {
    {.name = "Firmware", .area = TARGET_CODE_ROM, .image = {{0x0000, 0x300}}},
    {.name = "AllData", .area = TARGET_ALL_DATA, .image = {{0xD800, 0x120}, {0xF1800, 0x80}}},
};
INSTANTIATE_TEST_SUITE_P(Runs, UpdateByAreaSweep, sweep::CasesInParts(kCases, kParts), sweep::NamedPart());

// A folder of firmware, Fixed and Own files: the areas are erased, written and verified in one run.
class FolderUpdateSweep : public ::testing::TestWithParam<int> {};

// This test follows the same pattern as the update by area, but it drives the folder engine and
// reads its status line instead of a result line.
TEST_P(FolderUpdateSweep, EveryFaultLeavesTheFlashKnown) {
    std::unique_ptr<updtest::UpdateWorld> world;
    std::string status;
    auto run = [&] {
        CFlashUpdateEasyEngine engine;
        engine.OnBnClickedButtonExec();
        engine.RunToEnd();
        status = engine.status;
    };
    auto fresh = [&]() -> sim::CSimGauge& {
        world.reset();
        world = std::make_unique<updtest::UpdateWorld>();
        // The Tamber definition is loaded on each fresh world, because the world's constructor
        // sets up the definition objects again.
        updtest::UseTamberDefinition();
        world->Write("UpdateFiles/fw.mot", {{0x0000, 0x200}});
        world->Write("UpdateFiles/fixed.mot", {{0xD800, 0x200}});
        world->Write("UpdateFiles/own.mot", {{0xF1800, 0x40}});
        return *world->gauge;
    };
    fresh();
    const std::vector<uint8_t> oldFlash = WholeFlash(*world->gauge);
    run();
    ASSERT_EQ(status, "Complete !") << world->ui.LastText();
    const std::vector<uint8_t> newFlash = WholeFlash(*world->gauge);

    sweep::Operation op;
    op.fresh = fresh;
    op.run = run;
    op.check = [&]() -> std::string {
        std::string problem;
        const std::vector<uint8_t> flash = WholeFlash(*world->gauge);
        if (status == "Complete !" && flash != newFlash) problem += "complete, but the flash differs; ";
        if (flash != oldFlash && flash != newFlash && !world->ui.Shown(" area is "))
            problem += "the flash holds neither its old nor its new bytes, and no box says so; ";
        // "Wait operation..." is the status the view shows before any run, so a run that still
        // shows it, or shows nothing, reached no outcome.
        if (status == "Wait operation..." || status.empty()) problem += "no result; ";
        problem += sweep::LeftTextProblems(world->ui.Texts(), flash != oldFlash);
        if (Serial.Leased()) problem += "the link is still leased; ";
        if (Serial.portOpen != 0) problem += "the port is open; ";
        return problem;
    };
    op.retry = [&]() -> std::string {
        world->ui.ClearRecord();
        run();
        if (status != "Complete !") return "ended with " + status + ": " + world->ui.LastText();
        return WholeFlash(*world->gauge) == newFlash ? "" : "the flash differs from the fault-free run";
    };
    op.shown = [&] { return world->ui.Texts(); };
    // The test parameter is the part index itself, so the same striding is applied to this sweep.
    const sweep::Result swept = sweep::Sweep(op, Strided(GetParam()));
    world.reset();
    EXPECT_TRUE(swept.findings.empty()) << swept.Report();
    EXPECT_GT(swept.runs, 0);
}

// The parts run from 0 to kParts - 1; together they cover every cut point of the sweep.
INSTANTIATE_TEST_SUITE_P(Parts, FolderUpdateSweep, ::testing::Range(0, kParts));

}  // namespace

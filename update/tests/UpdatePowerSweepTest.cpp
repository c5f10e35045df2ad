// The update by area, the folder update and the factory default under the power-loss sweep: the power is
// cut before a transaction of the run; after the gauge and the tool restart (the gauge in the boot
// firmware where the firmware is no longer whole), the same job completes and leaves the flash as the uncut
// run does, or a box names the incomplete area. Runs of more than 300 transactions are cut at every
// transaction but the page transfers and at 24 page transfers spread over the run (sweep::PowerOptions).
#include <functional>
#include <memory>
#include <tuple>

#include "tests/support/PowerSweep.h"
#include "tests/support/SweepParts.h"
#include "update/FactoryDefault.h"
#include "update/FlashUpdate.h"
#include "update/FlashUpdateEasy.h"
#include "update/tests/UpdateWorld.h"

namespace {

using updtest::Range;

std::vector<uint8_t> WholeFlash(const sim::CSimGauge& gauge) {
    std::vector<uint8_t> all = gauge.CodeFlash();
    const std::vector<uint8_t> data = gauge.DataFlash();
    all.insert(all.end(), data.begin(), data.end());
    return all;
}

// One job: makeWorld builds the starting state; run runs the job and returns whether it reported success.
struct Job {
    std::function<std::unique_ptr<updtest::UpdateWorld>()> makeWorld;
    std::function<bool()> run;
};

// Each job's cut points run in parts that ctest runs side by side; together they cut at every one.
constexpr int kParts = 3;

sweep::Result SweepJob(const Job& job, int part) {
    std::unique_ptr<updtest::UpdateWorld> world;
    bool completed = false;
    auto fresh = [&]() -> sim::CSimGauge& {
        world.reset();
        world = job.makeWorld();
        sweep::LoadWholeFirmware(*world->gauge);
        return *world->gauge;
    };
    fresh();
    EXPECT_TRUE(job.run()) << world->ui.LastText();
    const std::vector<uint8_t> newFlash = WholeFlash(*world->gauge);

    sweep::PowerOperation op;
    op.fresh = fresh;
    op.run = [&] { completed = job.run(); };
    op.afterCut = [&]() -> std::string {
        std::string problem;
        if (completed && WholeFlash(*world->gauge) != newFlash) problem += "success reported for a cut run; ";
        if (Serial.Leased() || Serial.portOpen != 0) problem += "the link is held; ";
        return problem;
    };
    op.afterRerun = [&]() -> std::string {
        if (completed && WholeFlash(*world->gauge) == newFlash) return "";
        return world->ui.Shown(" area is ") ? "" : "the job did not complete and no box names the area";
    };
    op.shown = [&] { return world->ui.Texts(); };
    sweep::PowerOptions options;
    options.slice = {.part = part, .parts = kParts};
    sweep::Result result = sweep::PowerSweep(op, options);
    world.reset();
    return result;
}

struct Case {
    const char* name;
    Job job;
};

Job ByArea(TARGET_AREA area, std::vector<Range> image) {
    auto world = std::make_shared<updtest::UpdateWorld*>(nullptr);
    return {.makeWorld =
                [world, image] {
                    auto w = std::make_unique<updtest::UpdateWorld>();
                    w->Write("image.mot", image);
                    *world = w.get();
                    return w;
                },
            .run =
                [world, area] {
                    CFlashUpdateDoc doc;
                    CFlashUpdateEngine engine(doc);
                    engine.checkedArea = area;
                    engine.fileText = "image.mot";
                    engine.folder = (*world)->dir.Path();
                    engine.OnBnClickedButtonWrite();
                    engine.RunToEnd();
                    return engine.result == "Completed.";
                }};
}

Job Folder() {
    return {.makeWorld =
                [] {
                    auto w = std::make_unique<updtest::UpdateWorld>();
                    updtest::UseTamberDefinition();
                    w->Write("UpdateFiles/fw.mot", {{0x0000, 0x200}});
                    w->Write("UpdateFiles/fixed.mot", {{0xD800, 0x200}});
                    w->Write("UpdateFiles/own.mot", {{0xF1800, 0x40}});
                    return w;
                },
            .run =
                [] {
                    CFlashUpdateEasyEngine engine;
                    engine.OnBnClickedButtonExec();
                    engine.RunToEnd();
                    return engine.status == "Complete !";
                }};
}

Job FactoryDefault() {
    return {.makeWorld =
                [] {
                    auto w = std::make_unique<updtest::UpdateWorld>();
                    updtest::UseTamberDefinition();
                    w->Write("DefaultFile/GLX7-N_TAMBER_default.mot",
                             {{0x0000, 0x200}, {0xD800, 0x200}, {0xF1800, 0x40}});
                    return w;
                },
            .run =
                [] {
                    CFactoryDefaultEngine engine;
                    engine.OnBnClickedButtonExec();
                    engine.RunToEnd();
                    return engine.status == "Complete !";
                }};
}

class UpdatePowerSweep : public ::testing::TestWithParam<std::tuple<Case, int>> {};

TEST_P(UpdatePowerSweep, TheRestartedToolCompletesOrNamesTheArea) {
    const sweep::Result result = SweepJob(std::get<0>(GetParam()).job, std::get<1>(GetParam()));
    EXPECT_TRUE(result.findings.empty()) << result.Report();
    EXPECT_GT(result.runs, 0);
    sweep::RecordFigures(result);
}

const Case kCases[] = {
    {.name = "FirmwareByArea", .job = ByArea(TARGET_CODE_ROM, {{0x0000, 0x300}})},
    {.name = "AllDataByArea", .job = ByArea(TARGET_ALL_DATA, {{0xD800, 0x120}, {0xF1800, 0x80}})},
    {.name = "FolderUpdate", .job = Folder()},
    {.name = "FactoryDefault", .job = FactoryDefault()},
};
INSTANTIATE_TEST_SUITE_P(Jobs, UpdatePowerSweep, sweep::CasesInParts(kCases, kParts), sweep::NamedPart());

}  // namespace

// A programming run of the flash engine under the fault sweep, single-bank with PEC and dual-bank without:
// after a fault of any kind at any transaction the flash holds the old bytes, or the new ones verified, or
// the user was told which area is incomplete; the link is free and the port closed; a fault-free retry
// completes.
#include <memory>

#include "link/BootProtocol.h"
#include "link/PortSession.h"
#include "link/tests/LinkFixture.h"
#include "sim/SimBoard.h"
#include "sim/SimGauge.h"
#include "tests/support/FaultSweep.h"
#include "tests/support/LeftTexts.h"

namespace {

struct Range {
    uint32_t start, length;
};

std::vector<uint8_t> WholeFlash(const sim::CSimGauge& gauge) {
    std::vector<uint8_t> all = gauge.CodeFlash();
    const std::vector<uint8_t> data = gauge.DataFlash();
    all.insert(all.end(), data.begin(), data.end());
    return all;
}

// A gauge whose flash holds old bytes (0x00, visible under any erase) and an image loaded for the run.
struct State {
    State(bool dualBank, TARGET_AREA area, int bank, const std::vector<Range>& image) {
        board = std::make_unique<sim::CSimBoard>(gauge);
        world.Build(*board, {"[OPTIONS]\nERASE_WAIT=20\n[COMMON]\nAUTO_SEAL=1\n"});
        std::snprintf(XmlFile.curInfo.Device, sizeof XmlFile.curInfo.Device, "%s",
                      gauge->Config().DeviceName().c_str());
        if (dualBank)
            DualBankDefinition(0x1E000);
        else
            SingleBankDefinition();
        SetCommonCmd();
        gauge->SetSealed(false);
        gauge->LoadFlash(0, std::vector<uint8_t>(sim::kCodeFlashSize, 0x00));
        gauge->LoadFlash(sim::kDataFlashStart, std::vector<uint8_t>(sim::kDataFlashSize, 0x00));
        std::string text;
        for (const Range& r : image) {
            std::vector<uint8_t> bytes(r.length);
            for (uint32_t i = 0; i < r.length; ++i) bytes[i] = uint8_t(1 + (r.start + i * 7) % 253);
            srec::AppendDataLines(text, r.start, bytes.data(), bytes.size(), {2, 32, true, "\n"});
        }
        text += "S804000000FB\n";
        loaded = Flash.ReadMotFile(world.dir.Write("image.mot", text).c_str(), area, bank, nullptr) != 0;
        world.ui.ClearRecord();
    }
    // The programming worker as a flash function runs it.
    THREAD_EXIT Program(TARGET_AREA area, int bank, bool pec) {
        CPortSession session;
        if (!session) return THREAD_EXIT_PORT;
        if (!Serial.PecControl(pec ? 1 : 0)) return THREAD_EXIT_PORT;
        return Flash.ProgramImage(area, bank, pec);
    }

    // The images here are sparse: the gauge leaves the boot firmware whatever the firmware area holds.
    std::shared_ptr<sim::CSimGauge> gauge = [] {
        sim::GaugeConfig config;
        config.startsOnlyWholeFirmware = false;
        return std::make_shared<sim::CSimGauge>(config);
    }();
    std::unique_ptr<sim::CSimBoard> board;
    LinkWorld world;
    bool loaded = false;
};

struct ProgramCase {
    const char* name;
    bool dualBank;
    TARGET_AREA area;
    int bank;
    bool pec;
    std::vector<Range> image;
};

class FlashProgramSweep : public ::testing::TestWithParam<ProgramCase> {};

TEST_P(FlashProgramSweep, EveryFaultLeavesTheFlashKnown) {
    const ProgramCase& c = GetParam();
    std::unique_ptr<State> state;
    std::vector<uint8_t> oldFlash, newFlash;
    THREAD_EXIT result = THREAD_EXIT_SUCCESS;
    {
        State clean(c.dualBank, c.area, c.bank, c.image);
        ASSERT_TRUE(clean.loaded) << clean.world.ui.LastText();
        oldFlash = WholeFlash(*clean.gauge);
        ASSERT_EQ(clean.Program(c.area, c.bank, c.pec), THREAD_EXIT_SUCCESS) << clean.world.ui.LastText();
        newFlash = WholeFlash(*clean.gauge);
    }
    sweep::Operation op;
    op.fresh = [&]() -> sim::CSimGauge& {
        state.reset();
        state = std::make_unique<State>(c.dualBank, c.area, c.bank, c.image);
        return *state->gauge;
    };
    op.run = [&] { result = state->Program(c.area, c.bank, c.pec); };
    op.check = [&]() -> std::string {
        std::string problem;
        const std::vector<uint8_t> flash = WholeFlash(*state->gauge);
        const bool told = state->world.ui.Shown(" area is ") || state->world.ui.Shown("Erase Error !");
        if (result == THREAD_EXIT_SUCCESS && flash != newFlash) problem += "success, but the flash differs; ";
        if (flash != oldFlash && flash != newFlash && !told)
            problem += "the flash holds neither its old nor its new bytes, and no box says so; ";
        problem += sweep::LeftTextProblems(state->world.ui.Texts(), flash != oldFlash);
        if (Serial.Leased()) problem += "the link is still leased; ";
        if (Serial.portOpen != 0) problem += "the port is open; ";
        return problem;
    };
    op.retry = [&]() -> std::string {
        state->world.ui.ClearRecord();
        state->gauge->SetSealed(false);  // a run that got as far as sealing sealed the gauge
        const THREAD_EXIT again = state->Program(c.area, c.bank, c.pec);
        if (again != THREAD_EXIT_SUCCESS)
            return "ended with " + std::to_string(again) + ": " + state->world.ui.LastText();
        return WholeFlash(*state->gauge) == newFlash ? "" : "the flash differs from the fault-free run";
    };
    op.shown = [&] { return state->world.ui.Texts(); };
    // Every transaction outside the page phase (entry, erase and its polls, escape and seal); the pages'
    // writes and read-backs repeat one pattern, so a stride of them keeps the run short under the sanitizers.
    int pageTransactions = 0;
    sweep::Options options;
    options.sweepIndex = [&](uint64_t, const sim::LogEntry& e) {
        const bool page = e.mode == sim::Mode::Boot &&
                          (e.command == boot::kCmdPageWrite || e.command == boot::kCmdPageRequest ||
                           e.command == boot::kCmdPageData);
        return !page || pageTransactions++ % 3 == 0;
    };
    const sweep::Result sweepResult = sweep::Sweep(op, options);
    state.reset();
    EXPECT_TRUE(sweepResult.findings.empty()) << sweepResult.Report();
    EXPECT_GT(sweepResult.runs, 0);
}

const Range kFw{0x0000, 0x300}, kFixed{0xD800, 0x120}, kFlex{0xF1000, 0x100}, kOwn{0xF1800, 0x80};

const ProgramCase kCases[] = {
    {.name = "SingleBankWithPec",
     .dualBank = false,
     .area = TARGET_ALL,
     .bank = 0,
     .pec = true,
     .image = {kFw, kFixed, kFlex}},
    {.name = "DualBank",
     .dualBank = true,
     .area = TARGET_ALL,
     .bank = 0,
     .pec = false,
     .image = {kFw, kFixed, kOwn}},
};
std::string CaseName(const ::testing::TestParamInfo<ProgramCase>& info) { return info.param.name; }
INSTANTIATE_TEST_SUITE_P(Runs, FlashProgramSweep, ::testing::ValuesIn(kCases), CaseName);

}  // namespace

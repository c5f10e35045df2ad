// Power: the state file follows every flash change, a power cut silences the gauge, an erase cut halfway
// keeps the blocks it finished, and a gauge built from the state comes up as a real one whose power returns.
#include <gtest/gtest.h>

#include <filesystem>

#include "SimTestSupport.h"
#include "platform/TempFolder.h"
#include "sim/SimBmr.h"
#include "sim/SimCalibration.h"

using namespace simtest;
using sim::Mode;

namespace {

constexpr uint32_t kFixedStart = 0xD800;  // the firmware area is the code flash below it

std::vector<uint8_t> Filled(size_t n, uint8_t value) { return std::vector<uint8_t>(n, value); }

class SimPowerTest : public testing::Test, protected WithVirtualClock {
  protected:
    SimPowerTest() {
        config.stateFile = folder.PathOf("gauge.state");
        rig = std::make_unique<SimRig>(config);
        rig->gauge->LoadFlash(0, Filled(kFixedStart, 0x5A));  // a whole firmware
        rig->gauge->SetSealed(false);
    }
    // A new gauge from the state file, as a restarted tool builds it.
    std::shared_ptr<sim::CSimGauge> Restarted() {
        auto gauge = std::make_shared<sim::CSimGauge>(config);
        std::string problem;
        EXPECT_TRUE(gauge->LoadState(config.stateFile, problem)) << problem;
        return gauge;
    }
    uint32_t EraseCode(uint8_t first, uint8_t last) {
        return rig->WriteBlock(boot::kCmdEraseCode, {first, last});
    }

    platform::TempFolder folder;
    sim::GaugeConfig config;
    std::unique_ptr<SimRig> rig;
};

}  // namespace

TEST_F(SimPowerTest, TheStateFileFollowsEveryFlashChangeAndNothingElse) {
    // Reads and register writes leave no file; a page write saves at once, before the port closes.
    rig->Word(0x09);
    EXPECT_FALSE(std::filesystem::exists(config.stateFile));
    ASSERT_EQ(rig->EnterBoot(), LINK_STATUS_OK);
    ASSERT_EQ(rig->PageWrite(0xF1000, {1, 2, 3}), LINK_STATUS_OK);
    ASSERT_TRUE(std::filesystem::exists(config.stateFile));
    // The tool is killed here: the port never closes, yet a restart finds the write.
    auto gauge = Restarted();
    EXPECT_EQ(gauge->ReadFlash(0xF1000, 3), (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(gauge->GetMode(), Mode::Boot);  // the gauge kept its power: still in the boot firmware
    const auto written = std::filesystem::last_write_time(config.stateFile);
    rig->PageRead(0xF1000, 3);
    EXPECT_EQ(std::filesystem::last_write_time(config.stateFile), written);
}

TEST_F(SimPowerTest, ACutSilencesTheGaugeFromItsTransactionOn) {
    rig->gauge->InjectFault(sim::Fault::PowerCut(2));
    uint32_t status = 0;
    rig->Word(0x09, &status);
    EXPECT_EQ(status, LINK_STATUS_OK);
    for (int i = 0; i < 3; ++i) {
        rig->Word(0x09, &status);
        EXPECT_TRUE(LinkFailed(status));
        EXPECT_EQ(status & 0xFF, uint32_t(LINK_ERR_NACK));
    }
    EXPECT_TRUE(rig->gauge->PoweredOff());
    rig->gauge->ClearFaults();  // the gauge stays without power
    rig->Word(0x09, &status);
    EXPECT_TRUE(LinkFailed(status));
    auto gauge = Restarted();
    EXPECT_FALSE(gauge->PoweredOff());
    EXPECT_EQ(gauge->GetMode(), Mode::Normal);
}

TEST_F(SimPowerTest, TheRestartTakesTheModeTheFirmwareAreaAllows) {
    struct Case {
        const char* name;
        std::function<void(SimRig&)> damage;
        Mode mode;
    };
    const Case cases[] = {
        {"whole, cut in the boot firmware", [](SimRig&) {}, Mode::Normal},
        {"one block erased",
         [](SimRig& r) {
             EXPECT_EQ(r.WriteBlock(boot::kCmdEraseCode, {7, 7}), 0u);
         },
         Mode::Boot},
        {"written short of its end",
         [](SimRig& r) {
             EXPECT_EQ(r.WriteBlock(boot::kCmdEraseCode, {0, 53}), 0u);
             r.gauge->LoadFlash(0, Filled(kFixedStart - 64, 0x11));
         },
         Mode::Boot},
        {"a data block erased only", [](SimRig& r) { EXPECT_EQ(r.WriteBlock(boot::kCmdEraseData, {2}), 0u); },
         Mode::Normal},
        {"a block erased and written again",
         [](SimRig& r) {
             EXPECT_EQ(r.WriteBlock(boot::kCmdEraseCode, {0, 0}), 0u);
             platform::CurrentClock().Advance(2'000'000);
             for (uint32_t a = 0; a < 0x400; a += 160)
                 EXPECT_EQ(r.PageWrite(a, Filled(std::min<uint32_t>(160, 0x400 - a), 0x22)), 0u);
         },
         Mode::Normal},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rig = std::make_unique<SimRig>(config);
        rig->gauge->LoadFlash(0, Filled(kFixedStart, 0x5A));
        ASSERT_EQ(rig->EnterBoot(), LINK_STATUS_OK);
        c.damage(*rig);
        platform::CurrentClock().Advance(2'000'000);  // past any erase
        if (c.mode == Mode::Boot) {
            // No firmware to start: the leave is refused, also in a gauge a restarted tool finds powered.
            EXPECT_NE(rig->WriteBlock(boot::kCmdLeave, {boot::kLeaveByte}), LINK_STATUS_OK);
            EXPECT_EQ(rig->gauge->GetMode(), Mode::Boot);
            SimRig resumed(Restarted());
            EXPECT_NE(resumed.WriteBlock(boot::kCmdLeave, {boot::kLeaveByte}), LINK_STATUS_OK);
            EXPECT_EQ(resumed.gauge->GetMode(), Mode::Boot);
        }
        rig->gauge->CutPower();
        EXPECT_EQ(Restarted()->GetMode(), c.mode);
        std::filesystem::remove(config.stateFile);
    }
}

TEST_F(SimPowerTest, AnEraseCutHalfwayKeepsTheBlocksItFinished) {
    ASSERT_EQ(rig->EnterBoot(), LINK_STATUS_OK);
    ASSERT_EQ(EraseCode(0, 9), LINK_STATUS_OK);  // ten blocks, 25 ms each
    platform::CurrentClock().Advance(3 * 25'000 + 10'000);
    rig->gauge->CutPower();
    const std::vector<uint8_t> code = Restarted()->CodeFlash();
    for (uint32_t block = 0; block < 12; ++block) {
        const uint8_t want = block < 3 ? 0xFF : 0x5A;  // the fourth was under way: as it was
        EXPECT_EQ(std::vector<uint8_t>(code.begin() + block * 0x400, code.begin() + (block + 1) * 0x400),
                  Filled(0x400, want))
            << "block " << block;
    }
}

TEST_F(SimPowerTest, TheCalibrationModeFollowsTheOwnResults) {
    // The Own results written once (the gauge was calibrated); a cut with them erased comes back in
    // initial-calibration mode, a cut with them written leaves it.
    const uint32_t own = rig->gauge->Config().ownStart;
    rig->gauge->LoadFlash(own, Filled(2 * sim::CSimCalibration::kTargets, 0x40));
    ASSERT_EQ(rig->EnterBoot(), LINK_STATUS_OK);  // the gauge sees them
    ASSERT_EQ(rig->WriteBlock(boot::kCmdEraseData, {uint8_t((own - sim::kDataFlashStart) / 0x400)}),
              LINK_STATUS_OK);
    platform::CurrentClock().Advance(100'000);
    rig->gauge->CutPower();
    auto blank = Restarted();
    EXPECT_EQ(blank->GetMode(), Mode::Normal);
    EXPECT_EQ(blank->OperationStatus() & 0xFF, 0x20);

    blank->LoadFlash(own, Filled(2 * sim::CSimCalibration::kTargets, 0x40));
    blank->CutPower();
    std::string problem;
    ASSERT_TRUE(blank->SaveState(config.stateFile));
    EXPECT_NE(Restarted()->OperationStatus() & 0xFF, 0x20);
}

TEST_F(SimPowerTest, TheBmrRingsOutsideTheDataFlashAreKeptToo) {
    // Command set 0 erases both rings with one guard word; the cut comes before the status polls.
    ASSERT_EQ(rig->WriteWord(0xEB, gauge::kBmrEraseWord), LINK_STATUS_OK);
    rig->gauge->CutPower();
    auto gauge = Restarted();
    EXPECT_TRUE(gauge->Feature<sim::CBmr>().Records(0).empty());
    EXPECT_TRUE(gauge->Feature<sim::CBmr>().Records(1).empty());
    EXPECT_FALSE(
        sim::CSimGauge(config).Feature<sim::CBmr>().Records(0).empty());  // a fresh gauge has records
}

// A killed tool leaves the gauge powered: a calibration it entered and wrote results in stays the one it
// entered, so the next restart with results written leaves the mode.
TEST_F(SimPowerTest, ACalibrationModeResumedWithResultsWrittenIsLeftAtTheNextRestart) {
    const uint32_t own = rig->gauge->Config().ownStart;
    rig->gauge->LoadFlash(own, Filled(2 * sim::CSimCalibration::kTargets, 0x40));
    ASSERT_EQ(rig->EnterBoot(), LINK_STATUS_OK);
    ASSERT_EQ(rig->WriteBlock(boot::kCmdEraseData, {uint8_t((own - sim::kDataFlashStart) / 0x400)}),
              LINK_STATUS_OK);
    platform::CurrentClock().Advance(100'000);
    ASSERT_EQ(rig->WriteBlock(boot::kCmdLeave, {boot::kLeaveByte}), LINK_STATUS_OK);
    ASSERT_EQ(rig->Word(config.operationStatusCmd) & 0xFF, 0x20);
    // One target calibrated: its result is written into the Own area.
    ASSERT_EQ(rig->WriteWord(gauge::kCalibControlCmd, gauge::kCalibExecute | 3), LINK_STATUS_OK);
    for (int poll = 0; poll < 4; ++poll) rig->Word(gauge::kCalibControlCmd);
    ASSERT_NE(rig->gauge->ReadFlash(own + 6, 2), Filled(2, 0xFF));

    auto resumed = Restarted();  // the tool was killed here
    EXPECT_EQ(resumed->OperationStatus() & 0xFF, 0x20);
    rig = std::make_unique<SimRig>(resumed);
    ASSERT_EQ(rig->WriteWord(gauge::kSubcommandCmd, gauge::kSubResetWord), LINK_STATUS_OK);
    EXPECT_NE(rig->Word(config.operationStatusCmd) & 0xFF, 0x20);
}

// The BMR erase of both command sets under the power-loss sweep: the power is cut before every transaction
// of the erase; the rings are kept in the gauge's saved state, and after the gauge and the tool restart the
// same erase leaves both rings blank, or a box says which data is not erased.
#include <gtest/gtest.h>

#include <memory>

#include "history/bmr/BmrEngine.h"
#include "monitor/tests/MonitorWorld.h"
#include "sim/SimBmr.h"
#include "tests/support/PowerSweep.h"

using namespace monitortest;

namespace {

// The JOT definition (command set 1), or with kzf_type 0 on a Tamber gauge (command set 0).
struct EraseWorld {
    explicit EraseWorld(int set) : world(kDefaultIni, Gauge(set)) {
        std::string xml = ReadText(std::string(TVK_SOURCE_DIR) +
                                   "/resources/config/configuration/memory/GLX7-P_Vantoka_JOT_None_2.00#MEM.xml");
        if (set == 0) xml.replace(xml.find("kzf_type=\"2\""), 12, "kzf_type=\"0\"");
        EXPECT_EQ(XmlFile.ParseMemXmlText(xml), 1) << world.ui.LastText();
        std::snprintf(XmlFile.curInfo.Device, sizeof XmlFile.curInfo.Device, "%s",
                      world.gauge->Config().DeviceName().c_str());
        sweep::LoadWholeFirmware(*world.gauge);
        engine = std::make_unique<CBmrEngine>(BuildBmrDef(XmlFile));
    }
    static sim::GaugeConfig Gauge(int set) {
        sim::GaugeConfig g;
        g.pcModelIndex = set == 1 ? 17 : 1;  // JOT or Tamber
        g.ApplyDestinationDefaults();
        return g;
    }
    bool Blank() { return world.gauge->Feature<sim::CBmr>().Records(0).empty() && world.gauge->Feature<sim::CBmr>().Records(1).empty(); }
    MonitorWorld world;
    std::unique_ptr<CBmrEngine> engine;
};

class BmrPowerSweep : public ::testing::TestWithParam<int> {};

TEST_P(BmrPowerSweep, TheRestartedToolErasesOrSaysWhatIsLeft) {
    std::unique_ptr<EraseWorld> state;
    int ended = 0;
    sweep::PowerOperation op;
    op.fresh = [&]() -> sim::CSimGauge& {
        state.reset();
        state = std::make_unique<EraseWorld>(GetParam());
        return *state->world.gauge;
    };
    op.run = [&] {
        state->world.ui.Expect(platform::Answer::Yes, kBmrEraseQuestion, true);
        ended = state->engine->Erase();
    };
    op.afterCut = [&]() -> std::string {
        std::string problem;
        if (ended == 1 && !state->Blank()) problem += "success reported for a cut erase; ";
        if (Serial.Leased() || state->world.board->IsOpen()) problem += "the link is held; ";
        return problem;
    };
    op.afterRerun = [&]() -> std::string {
        if (ended == 1 && state->Blank()) return "";
        return state->world.ui.Shown("not erased") ? "" : "the erase did not complete and no box says what is left";
    };
    op.shown = [&] { return state->world.ui.Texts(); };
    const sweep::Result result = sweep::PowerSweep(op);
    state.reset();
    EXPECT_TRUE(result.findings.empty()) << result.Report();
    EXPECT_GT(result.runs, 0);
    RecordProperty("cut_points", result.runs);
}

INSTANTIATE_TEST_SUITE_P(CommandSets, BmrPowerSweep, ::testing::Values(0, 1),
                         [](const auto& info) { return "Set" + std::to_string(info.param); });

}  // namespace

// The advanced calibration forms: the store-pass planner as a table, the store passes and the target
// buttons against the simulated gauge, and a store pass under the fault sweep.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "calibration/AdvancedEngine.h"
#include "calibration/tests/EasyWorld.h"
#include "tests/support/FaultSweep.h"

namespace {

using namespace calibtest;
using Op = CAdvancedEngine::Op;

struct PlanCase {
    // Each case gives a device and which slots the gauge holds, then sets text on named controls.
    // It expects the plan's kind, the words written per control name, the names skipped, and
    // whether any control is refused.
    const char* what;
    AdvancedFamily family;
    const char* device;
    std::set<int> written;  // slots the gauge holds
    bool charger;
    std::map<std::string, std::string> edits;
    STORE_PLAN::Kind kind;
    std::map<std::string, long> writes;
    std::set<std::string> skipped;
    bool refused = false;
};

TEST(AdvancedPlan, StorePassTable) {
    using K = STORE_PLAN::Kind;
    const auto F = AdvancedFamily::FiveCell;
    const auto T = AdvancedFamily::TenCell;
    // all14 and all28 mark every slot of the five-cell and ten-cell tables as written.
    std::set<int> all14, all28;
    for (int s = 0; s < 14; ++s) all14.insert(s);
    for (int s = 0; s < 28; ++s) all28.insert(s);
    // The fourteen five-cell control names, expected as skipped when every slot already holds
    // data.
    std::set<std::string> five14 = {"LowCell_1",  "LowCell_2",  "LowCell_3",  "LowCell_4",  "LowCell_5",
                                    "HighCell_1", "HighCell_2", "HighCell_3", "HighCell_4", "HighCell_5",
                                    "Vin12Low",   "Vin12High",  "DisCurrent", "Temp"};
    // Example: the case named "above a word" types "65.536" for Vin12High. The neighbouring cases
    // expect 1000 per unit, for instance "12.6" gives 12600, so this value is 65536, which exceeds
    // 0xFFFF, and the case expects a refusal.
    const PlanCase cases[] = {
        {"all written", F, "GLX7-D", all14, false, {{"Temp", "25"}}, K::AllWritten, {}, five14},
        {"all written, ten cells", T, "GLX7-N", all28, false, {}, K::AllWritten, {}, {}},
        {"all cells low",
         F,
         "GLX7-D",
         {},
         false,
         {{"LowCell_All", "3.0"}, {"LowCell_2", "2.5"}},
         K::Go,
         {{"LowCell_All", 3000}},
         {}},
        {"all cells low with cell 2 written",
         F,
         "GLX7-D",
         {1},
         false,
         {{"LowCell_All", "3.0"}, {"LowCell_3", "2.5"}},
         K::Ask,
         {},
         {"LowCell_All"}},
        {"cells one by one",
         F,
         "GLX7-L",
         {5},
         false,
         {{"HighCell_1", "4.2"}, {"HighCell_2", "1.001"}, {"Temp", "25.06"}, {"DisCurrent", "3.7"}},
         K::Ask,
         {{"HighCell_2", 1001}, {"Temp", 2980}, {"DisCurrent", 3700}},
         {"HighCell_1"}},
        {"skipped text is left",
         F,
         "GLX7-L",
         {},
         false,
         {{"LowCell_All", "Skipped"}, {"LowCell_1", "Skipped"}, {"LowCell_2", "2.9"}},
         K::Go,
         {{"LowCell_2", 2900}},
         {}},
        {"ten cells all high on GLX7-M",
         T,
         "GLX7-M",
         {},
         false,
         {{"HighCell_All", "4.1"}, {"HighTcv", "32.8"}},
         K::Go,
         {{"HighCell_All", 4100}, {"HighTcv", 32800}},
         {}},
        {"charger: slots 0, 1 and 3 count",
         F,
         "GLX7-V",
         {0, 1, 3},
         true,
         {{"Icd", "1.5"}},
         K::AllWritten,
         {},
         {"Ivl", "Ivh", "Icd"}},
        {"charger: reference tests slot 3",
         F,
         "GLX7-V",
         {0, 2},
         true,
         {{"Ivh", "12.6"}, {"Icd", "1.5"}},
         K::Ask,
         {{"Ivh", 12600}, {"Icd", 1500}},
         {"Ivl"}},
        {"no number", F, "GLX7-L", {}, false, {{"Temp", "abc"}}, K::Go, {}, {}, true},
        {"above a word", F, "GLX7-L", {}, false, {{"Vin12High", "65.536"}}, K::Go, {}, {}, true},
    };
    for (const PlanCase& c : cases) {
        // A fresh world per case. The device is set before OnInitialUpdate because the five-cell
        // layout depends on it, as FiveCellLayoutByDevice checks.
        CalibWorld world;
        std::snprintf(XmlFile.curInfo.Device, sizeof XmlFile.curInfo.Device, "%s", c.device);
        CAdvancedEngine e(c.family);
        e.OnInitialUpdate();
        for (const auto& [name, text] : c.edits) e.State().control[size_t(e.ControlIndex(name))].text = text;
        // A charger table has 4 slots, five-cell 14, ten-cell 28. Every slot starts at 0xFFFF, and
        // the case's written slots get 1234.
        std::vector<long> slots(c.charger ? 4 : c.family == F ? 14 : 28, 0xFFFF);
        for (int s : c.written) slots[size_t(s)] = 1234;
        const STORE_PLAN p = e.PlanStorePass(slots, c.charger);
        EXPECT_EQ(p.kind, c.kind) << c.what;
        std::map<std::string, long> writes;
        // Control indices are mapped back to names, so the table can state writes by name.
        for (const auto& [control, value] : p.writes) writes[e.Controls()[size_t(control)].name] = value;
        EXPECT_EQ(writes, c.writes) << c.what;
        std::set<std::string> skipped;
        for (int control : p.skipped) skipped.insert(e.Controls()[size_t(control)].name);
        // Skipped names are compared only when the case lists some or the plan is not AllWritten.
        // So "all written, ten cells", with its empty list, skips this check.
        if (!c.skipped.empty() || c.kind != K::AllWritten) {
            EXPECT_EQ(skipped, c.skipped) << c.what;
        }
        // refused holds the controls whose text the planner rejects. Any entry counts as a
        // refusal.
        EXPECT_EQ(!p.refused.empty(), c.refused) << c.what;
    }
}

void BlankReferences(CalibWorld& world) {
    // Fills the reference area at kOwnStart + 0x60, two bytes per target, with 0xFF, so every slot
    // starts out as not yet written.
    world.gauge->LoadFlash(kOwnStart + 0x60, std::vector<uint8_t>(2 * sim::CSimCalibration::kTargets, 0xFF));
}

TEST(Advanced, StorePassWritesAndReports) {
    CalibWorld world;
    BlankReferences(world);
    CAdvancedEngine e(AdvancedFamily::TenCell);
    e.OnInitialUpdate();
    e.State().control[size_t(e.ControlIndex("LowCell_3"))].text = "2.345";
    e.State().control[size_t(e.ControlIndex("Temp_2"))].text = "30";
    ASSERT_EQ(e.Run(Op::Store), 0) << world.ui.LastText();
    EXPECT_EQ(world.ui.LastText(), "Completed");
    // LowCell_3 sits in slot 2 and Temp_2 in slot 41, each word at 0x60 plus twice the slot.
    EXPECT_EQ(OwnWord(world.Own(), 0x60 + 2 * 2), 2345);
    EXPECT_EQ(OwnWord(world.Own(), 0x60 + 2 * 41), 3030);

    // Again: the written slots are skipped after the question; a failed store says "NG" and counts.
    e.State().control[size_t(e.ControlIndex("DisCurrent"))].text = "2.5";
    // The second pass finds data and asks. Yes continues and skips the slots already written.
    world.ui.Expect(platform::Answer::Yes, "Already some data exist.");
    sim::Fault fault = sim::Fault::FailCommand(0x57, 1);
    fault.skip = 56;  // past the two reads of the 28 slots
    world.gauge->InjectFault(fault);
    // One failed write makes Run return 2, not 0.
    EXPECT_EQ(e.Run(Op::Store), 2);
    EXPECT_EQ(e.State().control[size_t(e.ControlIndex("LowCell_3"))].text, "Skipped");
    EXPECT_EQ(e.State().control[size_t(e.ControlIndex("DisCurrent"))].text, "NG");
    EXPECT_TRUE(world.ui.Shown("Failed to write 1 reference value(s) !"));
    EXPECT_FALSE(world.ui.LastText() == "Completed");
}

TEST(Advanced, TargetButtonExecutesAndOnePointDisablesLowSide) {
    // CALIB1P=1 in the ini turns on 1-point mode, which the engine reads on OnInitialUpdate.
    std::string ini = kIni + std::string("CALIB1P=1\n");
    CalibWorld world(ini);
    CAdvancedEngine e(AdvancedFamily::TenCell);
    e.OnInitialUpdate();
    EXPECT_TRUE(e.State().onePoint);
    // A disabled control makes Run return -1 without running a step.
    EXPECT_EQ(e.Run(Op::Target, e.ControlIndex("LowCell_1")), -1);  // disabled in 1-point mode
    const int executes = world.Calib().executes;
    EXPECT_EQ(e.Run(Op::Target, e.ControlIndex("Creg2")), 0);
    EXPECT_EQ(world.Calib().executes, executes + 1);
    EXPECT_EQ(OwnWord(world.Own(), 2 * CALIB90STD_CREG2), 0x4000 + CALIB90STD_CREG2);
    // Unticking 1-point enables the low-side controls again.
    e.OnClickedCheck1Point(false);
    EXPECT_TRUE(e.State().control[size_t(e.ControlIndex("LowTcv"))].enabled);
}

TEST(Advanced, FiveCellLayoutByDevice) {
    struct Row {
        const char* device;
        bool cell4, cell5, charger;
        const char* vin12;
    };
    // For each device: which optional cells and charger controls show, and the caption of the
    // VIN12 box.
    for (const Row r : {Row{"GLX7-L", true, true, false, "VIN12 Voltage"},
                        Row{"GLX7-V", false, false, true, "Charge Voltage"},
                        Row{"GLX7-D", true, false, false, "VIN12 Voltage"}}) {
        CalibWorld world;
        std::snprintf(XmlFile.curInfo.Device, sizeof XmlFile.curInfo.Device, "%s", r.device);
        CAdvancedEngine e(AdvancedFamily::FiveCell);
        e.OnInitialUpdate();
        EXPECT_EQ(e.State().control[size_t(e.ControlIndex("HighCell_4"))].visible, r.cell4) << r.device;
        EXPECT_EQ(e.State().control[size_t(e.ControlIndex("LowCell_5"))].visible, r.cell5) << r.device;
        EXPECT_EQ(e.State().control[size_t(e.ControlIndex("Icd"))].visible, r.charger) << r.device;
        EXPECT_EQ(e.State().chargerVisible, r.charger) << r.device;
        EXPECT_EQ(e.State().vin12Caption, r.vin12) << r.device;
        EXPECT_FALSE(e.State().onePointVisible);
    }
}

// A fault at any transaction of a store pass: "Completed" only when every typed value is on the gauge, and a
// fault-free pass afterwards stores what is missing.
// The operator of the sweep: every question answered Yes (a read hit by a fault may make a slot look
// written), every box kept.
class YesUi : public platform::Ui {
  public:
    // Records every text. An Ok-only box gets Ok, and any question gets Yes.
    platform::Answer MessageBox(const std::string& text, const std::string&, platform::Buttons buttons,
                                platform::Icon) override {
        texts.push_back(text);
        return buttons == platform::Buttons::Ok ? platform::Answer::Ok : platform::Answer::Yes;
    }
    platform::FileChoice OpenFile(const platform::FileDialog&) override { return {}; }
    platform::FileChoice SaveFile(const platform::FileDialog&) override { return {}; }
    std::string GetFolderName(const std::string&, const std::string&) override { return ""; }
    std::string ClipboardText() override { return ""; }
    void SetClipboardText(const std::string&) override {}
    bool Shown(const std::string& part) const {
        return std::any_of(texts.begin(), texts.end(),
                           [&](const std::string& t) { return t.find(part) != std::string::npos; });
    }
    std::vector<std::string> texts;
};

// AllStored checks these three: LowCell_2 in slot 1 as 2500, DisCurrent in slot 15 as 1200, Temp
// in slot 16 as 2980.
const std::pair<const char*, const char*> kTyped[] = {
    {"LowCell_2", "2.5"}, {"DisCurrent", "1.2"}, {"Temp", "25.0"}};

TEST(AdvancedSweep, StorePassNeverReportsAFailedWriteAsCompleted) {
    struct State {
        // Each fault position gets a new world. The device is set before OnInitialUpdate, and the
        // log is cleared afterwards so it holds only the store pass.
        State() {
            BlankReferences(world);
            engine = std::make_unique<CAdvancedEngine>(AdvancedFamily::FiveCell);
            std::snprintf(XmlFile.curInfo.Device, sizeof XmlFile.curInfo.Device, "GLX7-L");
            engine->OnInitialUpdate();
            world.gauge->ClearLog();
            platform::SetUi(&ui);
        }
        // The destructor body runs before world is destroyed, so the world's own UI is restored
        // while it still exists.
        ~State() { platform::SetUi(&world.ui); }
        void Type() {
            for (const auto& [name, text] : kTyped)
                engine->State().control[size_t(engine->ControlIndex(name))].text = text;
        }
        bool AllStored() const {
            return OwnWord(world.Own(), 0x60 + 2 * 1) == 2500 &&
                   OwnWord(world.Own(), 0x60 + 2 * 15) == 1200 && OwnWord(world.Own(), 0x60 + 2 * 16) == 2980;
        }
        CalibWorld world;
        YesUi ui;
        std::unique_ptr<CAdvancedEngine> engine;
    };
    std::unique_ptr<State> state;
    sweep::Operation op;
    op.fresh = [&]() -> sim::CSimGauge& {
        // Resetting first lets the old state restore the UI before the new one installs its own.
        state.reset();
        state = std::make_unique<State>();
        return *state->world.gauge;
    };
    op.run = [&] {
        state->Type();
        state->engine->Run(Op::Store);
    };
    op.check = [&]() -> std::string {
        // After a faulted pass, "Completed" may appear only if all three values are on the gauge,
        // and the link must not stay leased.
        if (state->ui.Shown("Completed") && !state->AllStored())
            return "\"Completed\" with a value missing; ";
        if (Serial.Leased()) return "the link is still leased; ";
        return "";
    };
    op.retry = [&]() -> std::string {
        // The texts are cleared so the last text comes from this pass. The values are typed again
        // because a faulted pass may have left "NG" or "Skipped" in the boxes.
        state->ui.texts.clear();
        state->Type();
        state->engine->Run(Op::Store);
        return state->AllStored() ? ""
                                  : "a typed value is missing after the retry: " + state->ui.texts.back();
    };
    op.shown = [&] { return state->ui.texts; };
    const sweep::Result result = sweep::Sweep(op);
    // Reset before the checks, so the world's UI is back in place for later tests.
    state.reset();
    EXPECT_TRUE(result.findings.empty()) << result.Report();
    EXPECT_GT(result.runs, 0);
}

}  // namespace

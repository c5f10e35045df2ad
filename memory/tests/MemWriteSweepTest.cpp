// The memory write of each area under the fault sweep: a fault of every kind at every transaction leaves the
// area old, or new and verified, or a box that names the area and what it holds; the link is free, the port
// closed, the editor's image as the fault-free write leaves it, and a fault-free retry completes.
#include <gtest/gtest.h>

#include <memory>

#include "memory/tests/MemWorld.h"
#include "tests/support/FaultSweep.h"

namespace {

using namespace memtest;

std::string Ini(bool autoEscape) {
    std::string ini = kDefaultIni;
    if (autoEscape) ini.replace(ini.find("AUTO_ESCAPE=0"), 13, "AUTO_ESCAPE=1");
    return ini;
}

// The sample's areas hold old bytes on the gauge; the editor read the area and holds new bytes for it.
struct State {
    State(int area, bool autoEscape, const MEM_VARIANT& variant = MemVariant3(), const char* sample = nullptr)
        : world(Ini(autoEscape)) {
        if (sample != nullptr)
            world.LoadSample(sample);
        else
            world.LoadSample();
        theApp.ReadStartOptions();
        editor = std::make_unique<Editor>(variant);
        Editor& e = *editor;
        const MEM_DOC_AREA& a = e->Area(area);
        start = uint32_t(a.start);
        size = size_t(a.size);
        world.gauge->LoadFlash(start, Bytes(e, area, 3));
        e->OnAreaButton(area);
        e->OnBnClickedButtonReadMcu();
        const std::vector<uint8_t> fresh = Bytes(e, area, 91);
        std::copy(fresh.begin(), fresh.end(), e->image.begin() + a.offset);
        e->ShowValues();
        world.gauge->ClearLog();
        world.ui.ClearRecord();
    }
    // A pattern with the bit-named parameters cleared, so no reserved bit asks.
    static std::vector<uint8_t> Bytes(Editor& e, int area, uint8_t seed) {
        const MEM_DOC_AREA& a = e->Area(area);
        std::vector<uint8_t> bytes = Pattern(size_t(a.size), seed);
        for (const ST_MEM_PARAM_INFO& p : a.params)
            if (p.bitNamesFlag) std::fill_n(bytes.begin() + a.OffsetOf(p), p.size, uint8_t(0));
        return bytes;
    }
    void Write() {
        if ((*editor)->Area((*editor)->shownArea).desc->calibration) {
            world.ui.Expect(platform::Answer::Yes, "Do you write Calibration data?");
            world.ui.Expect(platform::Answer::Yes, kCalibrationQuestion);
        } else {
            const MEM_SINGLE_AREA* single = (*editor)->doc.variant->single;
            world.ui.Expect(platform::Answer::Yes,
                            MemFormat(single != nullptr ? single->writeQuestion : kWriteQuestion,
                                      (*editor)->Area((*editor)->shownArea).desc->name));
        }
        (*editor)->OnBnClickedButtonWriteMcu();
    }
    std::vector<uint8_t> Flash() const { return world.gauge->ReadFlash(start, size); }

    MemWorld world;
    std::unique_ptr<Editor> editor;
    uint32_t start = 0;
    size_t size = 0;
};

struct SweepCase {
    int area;
    bool autoEscape;
    const MEM_VARIANT* variant = &MemVariant3();
    const char* sample = nullptr;  // another sample memory definition
    const char* name = "";
};

class MemWriteSweep : public ::testing::TestWithParam<SweepCase> {};

TEST_P(MemWriteSweep, EveryFaultLeavesTheAreaKnown) {
    const SweepCase c = GetParam();
    std::unique_ptr<State> state;
    std::vector<uint8_t> oldFlash, newFlash, imageAfter;
    std::string areaName;
    {
        // The fault-free write gives what the area and the image hold after it.
        State clean(c.area, c.autoEscape, *c.variant, c.sample);
        oldFlash = clean.Flash();
        clean.Write();
        ASSERT_EQ((*clean.editor)->lastExitCode, THREAD_EXIT_SUCCESS) << clean.world.ui.LastText();
        newFlash = clean.Flash();
        ASSERT_NE(newFlash, oldFlash);
        imageAfter = (*clean.editor)->image;
        areaName = std::string((*clean.editor)->Area(c.area).desc->name) + " data area";
    }
    sweep::Operation op;
    op.fresh = [&]() -> sim::CSimGauge& {
        state.reset();
        state = std::make_unique<State>(c.area, c.autoEscape, *c.variant, c.sample);
        return *state->world.gauge;
    };
    op.run = [&] { state->Write(); };
    op.check = [&]() -> std::string {
        std::string problem;
        const std::vector<uint8_t> flash = state->Flash();
        if (flash != oldFlash && flash != newFlash && !state->world.ui.Shown(areaName))
            problem += "the area holds neither its old nor its new bytes, and no box says so; ";
        if ((*state->editor)->lastExitCode != THREAD_EXIT_SUCCESS && !state->world.ui.Shown(areaName))
            problem += "the failure names no area; ";
        if (Serial.Leased()) problem += "the link is still leased; ";
        if (state->world.board->IsOpen()) problem += "the port is open; ";
        if ((*state->editor)->image != imageAfter) problem += "the editor's image changed; ";
        if (!(*state->editor)->Ctrl(IDC_BTN_WRITE_MCU).enabled) problem += "Write is disabled; ";
        return problem;
    };
    op.retry = [&]() -> std::string {
        state->world.ui.ClearRecord();
        state->Write();
        if ((*state->editor)->lastExitCode != THREAD_EXIT_SUCCESS)
            return "ended with " + std::to_string((*state->editor)->lastExitCode) + ": " +
                   state->world.ui.LastText();
        return state->Flash() == newFlash ? "" : "the area differs from the fault-free write";
    };
    op.shown = [&] { return state->world.ui.Texts(); };
    const sweep::Result result = sweep::Sweep(op);
    state.reset();
    EXPECT_TRUE(result.findings.empty()) << result.Report();
    EXPECT_GT(result.runs, 0);
}

// Every index of these small areas is swept (a few dozen transactions each).
const SweepCase kCases[] = {
    {.area = DISP_VIEW_FIXED, .autoEscape = false},
    {.area = DISP_VIEW_FIXED, .autoEscape = true},
    {.area = DISP_VIEW_FLEXIBLE, .autoEscape = false},
    {.area = DISP_VIEW_FLEXIBLE, .autoEscape = true},
    {.area = DISP_VIEW_OWN, .autoEscape = false},
    {.area = DISP_VIEW_OWN, .autoEscape = true},
    // The Q7V area (with its SUM word) and the user CSV editor's Extra areas in data and code flash.
    {.area = 3,
     .autoEscape = false,
     .variant = &MemVariantQ7V(),
     .sample = "GLX7-K_Hollicor_Nolt_None_3.00#MEM.xml",
     .name = "Q7V"},
    {.area = 2,
     .autoEscape = true,
     .variant = &MemVariantExt(),
     .sample = "GLX7-M_User_Sample_1.02_3_mem.csv",
     .name = "Extra"},
    {.area = 3,
     .autoEscape = false,
     .variant = &MemVariantExt(),
     .sample = "GLX7-M_User_Sample_1.02_3_mem.csv",
     .name = "Extra2"},
    // The stand-alone Q7V/K-Tide editor: its one area with the SUM word, no reserved fill.
    {.area = 0,
     .autoEscape = true,
     .variant = &MemVariantQ7VOnly(),
     .sample = "GLX7-K_Hollicor_Nolt_None_3.00#MEM.xml",
     .name = "Q7VOnly"},
};
std::string CaseName(const ::testing::TestParamInfo<SweepCase>& info) {
    if (*info.param.name != '\0')
        return std::string(info.param.name) + (info.param.autoEscape ? "AutoEscape" : "");
    const char* const area = info.param.area == DISP_VIEW_FIXED      ? "Fixed"
                             : info.param.area == DISP_VIEW_FLEXIBLE ? "Flexible"
                                                                     : "Own";
    return std::string(area) + (info.param.autoEscape ? "AutoEscape" : "");
}
INSTANTIATE_TEST_SUITE_P(Areas, MemWriteSweep, ::testing::ValuesIn(kCases), CaseName);

}  // namespace

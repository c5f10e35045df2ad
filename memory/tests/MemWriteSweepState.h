#pragma once
// The memory write sweeps' starting state: the sample's area holds old bytes on the gauge, the editor read
// it and holds new bytes for it; and the areas and editors the sweeps run over.
#include <memory>
#include <string>

#include "memory/tests/MemWorld.h"

namespace memtest {

inline std::string Ini(bool autoEscape) {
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
    // again: after an earlier write of this area, which may have changed what the unit tells of itself; the
    // user who is asked whether it is the unit the data were read from says it is.
    void Write(bool again = false) {
        CMemEditor& e = **editor;
        const MEM_AREA_DESC& desc = *e.Area(e.shownArea).desc;
        world.ui.Expect(platform::Answer::Yes, MemFormat(e.doc.variant->writeQuestion, desc.name));
        if (desc.calibration) world.ui.Expect(platform::Answer::Yes, kCalibrationQuestion);
        if (again && UnitQuestionDue(e.unitSource[size_t(e.shownArea)]))
            world.ui.Expect(platform::Answer::Yes, kUnitQuestion);
        e.OnBnClickedButtonWriteMcu();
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

// The areas and editors whose writes are swept.
inline const SweepCase kSweepCases[] = {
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
inline std::string SweepCaseName(const ::testing::TestParamInfo<SweepCase>& info) {
    if (*info.param.name != '\0')
        return std::string(info.param.name) + (info.param.autoEscape ? "AutoEscape" : "");
    const char* const area = info.param.area == DISP_VIEW_FIXED      ? "Fixed"
                             : info.param.area == DISP_VIEW_FLEXIBLE ? "Flexible"
                                                                     : "Own";
    return std::string(area) + (info.param.autoEscape ? "AutoEscape" : "");
}

}  // namespace memtest

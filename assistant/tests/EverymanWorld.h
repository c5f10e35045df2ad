#pragma once
// Test support of the assistant: the memory function's world (process objects over the simulated gauge
// on virtual time, scripted user) with the Sample configuration loaded and a GLX7-A gauge whose Fixed
// area holds the definition's defaults.
#include <memory>

#include "assistant/EverymanEngine.h"
#include "memory/tests/MemWorld.h"

namespace egui_test {

inline sim::GaugeConfig SampleGauge() {
    sim::GaugeConfig c;
    c.deviceIndex = 0;  // GLX7-A
    c.targetDevice = "GLX7-A";
    return c;
}

struct World {
    World() : mem(memtest::kDefaultIni, SampleGauge()) {
        const std::string xml = memtest::ReadFile(
            memtest::SamplePath("configuration/memory/GLX7-A_STD_Sample_None_1.00#MEM.xml"));
        EXPECT_EQ(XmlFile.ParseMemXmlText(xml), 1) << mem.ui.LastText();
        theApp.memoryFileName = "GLX7-A_STD_Sample_None_1.00#MEM.bin";
        XmlFile.curDest = 11;
        theApp.ReadStartOptions();
        // The gauge's Fixed area holds the defaults, as a Dec parameter file would give them.
        CMemDoc doc;
        const MEM_DOC_AREA& a = doc.Area(DISP_VIEW_FIXED);
        start = uint32_t(a.start);
        size = size_t(a.size);
        defaults.assign(size, 0xFF);
        for (const ST_MEM_PARAM_INFO& p : a.params)
            if (std::string(p.defaultText) != "-" && p.defaultText[0] != '\0')
                MemImportValue(p, p.defaultText, MEM_FILE_CONV{.dec = true}, false, false,
                               defaults.data() + a.OffsetOf(p));
        mem.gauge->LoadFlash(start, defaults);
        engine = std::make_unique<CEverymanEngine>();
        mem.gauge->ClearLog();
    }
    std::vector<uint8_t> Flash() const { return mem.gauge->ReadFlash(start, size); }
    void Read() {
        engine->OnBtnRead();
        engine->WaitForWorker();
    }
    void Write() {
        engine->OnBtnWrite();
        engine->WaitForWorker();
    }
    // Offset of a Fixed parameter by name.
    int Offset(const std::string& name) const {
        for (const ST_EGUI_KEY& k : engine->keys.page)
            if (k.name == name) return k.offset;
        ADD_FAILURE() << "no key " << name;
        return 0;
    }

    memtest::MemWorld mem;
    uint32_t start = 0;
    size_t size = 0;
    std::vector<uint8_t> defaults;
    std::unique_ptr<CEverymanEngine> engine;
};

}  // namespace egui_test

#pragma once
// Test support of the assistant: the memory function's world (process objects over the simulated gauge
// on virtual time, scripted user) with the Sample configuration loaded and a GLX7-A gauge whose Fixed
// area holds the definition's defaults.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "assistant/EverymanEngine.h"
#include "memory/MemConvert.h"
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
        LoadDefinitions();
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
    void LoadDefinitions() {
        const std::string xml = memtest::ReadFile(
            memtest::SamplePath("configuration/memory/GLX7-A_STD_Sample_None_1.00#MEM.xml"));
        EXPECT_EQ(XmlFile.ParseMemXmlText(xml), 1) << mem.ui.LastText();
        theApp.memoryFileName = "GLX7-A_STD_Sample_None_1.00#MEM.bin";
        XmlFile.curDest = 11;
        theApp.ReadStartOptions();
    }
    // The tool killed and started again over the same gauge and folder: fresh process objects and engine.
    void RestartTool() {
        engine.reset();
        DestroyXmlFileObject();
        DestroyFlashObject();
        DestroySerialObject();
        DestroyTheApp();
        CreateTheApp();
        theApp.ReadStartOptions();
        CreateSerialObject(mem.board.get());
        CreateFlashObject();
        CreateXmlFileObject();
        std::snprintf(XmlFile.curInfo.Device, sizeof XmlFile.curInfo.Device, "%s",
                      mem.gauge->Config().DeviceName().c_str());
        SetCommonCmd();
        LoadDefinitions();
        engine = std::make_unique<CEverymanEngine>();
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

// A file the assistant made from a gauge read, and which Fixed bytes it gives.
struct GivenFile {
    const char* name;
    std::string content;
    std::vector<bool> gives;
};

// The text and S-record exports of a gauge that holds fixed (empty: the defaults): the text whole, and
// without the row of a parameter no page shows; the S-record without a record that holds no page value.
inline std::vector<GivenFile> FilesOf(const std::vector<uint8_t>& fixed = {}) {
    World src;
    if (!fixed.empty()) src.mem.gauge->LoadFlash(src.start, fixed);
    src.Read();
    const std::string txt = src.mem.dir.Path() + "/pack.txt", mot = src.mem.dir.Path() + "/pack.mot";
    EXPECT_TRUE(src.engine->ExportTo(txt, CEverymanEngine::Filter::Text));
    EXPECT_TRUE(src.engine->ExportTo(mot, CEverymanEngine::Filter::Mot));
    const std::string text = memtest::ReadFile(txt), srec = memtest::ReadFile(mot);
    std::vector<bool> key(src.size, false), inText(src.size, false);
    for (const auto* table : {&src.engine->keys.page, &src.engine->keys.derived})
        for (const ST_EGUI_KEY& k : *table)
            for (int i = k.offset; i < k.offset + k.size; ++i) key[size_t(i)] = true;
    CMemDoc doc;
    const MEM_DOC_AREA& a = doc.Area(DISP_VIEW_FIXED);
    const ST_MEM_PARAM_INFO* row = nullptr;  // a parameter no page shows
    for (const ST_MEM_PARAM_INFO& p : a.params) {
        if (std::string(p.name) == "Reserved" || !MemImportStores(p, false)) continue;
        bool shown = false;
        for (int i = a.OffsetOf(p); i < a.OffsetOf(p) + p.size; ++i) {
            inText[size_t(i)] = true;
            shown = shown || key[size_t(i)];
        }
        if (!shown && row == nullptr) row = &p;
    }
    EXPECT_NE(row, nullptr);
    std::vector<bool> rowGives = inText;
    for (int i = a.OffsetOf(*row); i < a.OffsetOf(*row) + row->size; ++i) rowGives[size_t(i)] = false;
    std::string lackingRow = text;
    const size_t at = lackingRow.rfind('\n', lackingRow.find(std::string(",") + row->name + ",")) + 1;
    lackingRow.erase(at, lackingRow.find('\n', at) - at + 1);
    // A record of 16 bytes that holds no value of a page.
    size_t record = 0;
    while (record + 16 <= src.size && std::find(key.begin() + long(record), key.begin() + long(record + 16),
                                                true) != key.begin() + long(record + 16))
        record += 16;
    EXPECT_LE(record + 16, src.size);
    std::vector<bool> recordGives(src.size, true);
    std::fill_n(recordGives.begin() + long(record), 16, false);
    std::string lackingRecord = srec;
    const size_t line = lackingRecord.find(MemFormat("S214%06X", unsigned(src.start + record)));
    EXPECT_NE(line, std::string::npos);
    lackingRecord.erase(line, lackingRecord.find('\n', line) - line + 1);
    return {{.name = "unchanged.txt", .content = text, .gives = inText},
            {.name = "row.txt", .content = lackingRow, .gives = rowGives},
            {.name = "record.mot", .content = lackingRecord, .gives = recordGives}};
}

}  // namespace egui_test

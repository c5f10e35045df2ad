// The parameter configuration assistant's imports over the sample configuration (GLX7-A, whose Fixed area
// holds every key of the pages): a text parameter file or an S-record file, into an assistant that has
// read nothing yet or one whose image came from the gauge. The first input byte chooses:
//   bit 0: the file is "p.txt" (text) or "p.mot" (S-records); bit 1: an image was read before (the
//   definition's defaults)
// A refused import keeps the image and the pages; an accepted one keeps the image's size, and the pages it
// fills encode back into an image or tell why not.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/TVK_RAZA2App.h"
#include "assistant/EverymanEngine.h"
#include "definitions/XmlFile.h"
#include "fuzz/FuzzWorld.h"
#include "memory/MemConvert.h"
#include "memory/MemDoc.h"

namespace {

void Check(bool condition) {
    if (!condition) __builtin_trap();
}

struct AssistantWorld {
    std::vector<uint8_t> defaults;  // the Fixed image a gauge with the definition's defaults gives
    std::vector<uint8_t> opened;    // the image of an assistant that has read nothing
    AssistantWorld() {
        fuzzing::InstallShippedKey();
        CreateTheApp();
        CreateXmlFileObject();
        const std::string definition =
            fuzzing::SourceFile("resources/config/configuration/memory/GLX7-A_STD_Sample_None_1.00#MEM.xml");
        if (XmlFile.ParseMemXmlText(definition) != 1) __builtin_trap();
        XmlFile.curDest = 11;
        CMemDoc doc;
        const MEM_DOC_AREA& a = doc.Area(DISP_VIEW_FIXED);
        opened = CEverymanEngine().image;
        defaults.assign(EGUI_IMAGE_SIZE, 0x00);
        std::fill_n(defaults.begin(), std::min(size_t(a.size), defaults.size()), 0xFF);
        for (const ST_MEM_PARAM_INFO& p : a.params)
            if (std::string(p.defaultText) != "-" && p.defaultText[0] != '\0' &&
                a.OffsetOf(p) + p.size <= int(defaults.size()))
                MemImportValue(p, p.defaultText, MEM_FILE_CONV{.dec = true}, false, false,
                               defaults.data() + a.OffsetOf(p));
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzing::World& quiet = fuzzing::Quiet();
    static AssistantWorld world;
    if (size == 0) return 0;
    const uint8_t mode = data[0];
    const std::string path =
        quiet.folder.Write(mode & 1 ? "p.mot" : "p.txt", std::string(fuzzing::Text(data + 1, size - 1)));
    // One engine for the process (it builds a memory editor): each run starts it from the state it opens
    // with, or from the image a read gave.
    static CEverymanEngine engine;
    Check(engine.keys.Complete());
    engine.image = mode & 2 ? world.defaults : world.opened;
    engine.loaded = (mode & 2) != 0;
    engine.writeEnabled = engine.loaded;
    engine.SetParamToChildDlg();
    const std::vector<uint8_t> before = engine.image;
    const bool ok = engine.ImportFrom(path);
    if (!ok) {
        Check(engine.image == before);
        return 0;
    }
    Check(engine.image.size() == before.size() && engine.loaded);
    std::string why;
    if (!engine.GetParamFromChildDlg(&why)) Check(!why.empty());
    std::string mot;
    (void)engine.SaveMotFile(mot);
    return 0;
}

#pragma once
// A memory editor made once for the process: what the memory fuzz targets import into. By default the
// memory view over the sample Tamber definition; a target may name another definition text (XML, or a
// user CSV definition) and another editor variant.
#include <memory>
#include <string>
#include <vector>

#include "app/TVK_RAZA2App.h"
#include "definitions/XmlFile.h"
#include "fuzz/FuzzWorld.h"
#include "memory/MemAreas.h"
#include "memory/MemEditor.h"

namespace fuzzing {

inline std::string TamberDefinition() {
    return SourceFile("resources/config/configuration/memory/GLX7-N_KVR_Tamber_MXQ_1.05_1A#MEM.xml");
}

struct MemoryWorld {
    std::unique_ptr<CMemDoc> doc;
    std::unique_ptr<CMemEditor> editor;
    explicit MemoryWorld(const std::string& definition = TamberDefinition(), bool userCsv = false,
                         const MEM_VARIANT& variant = MemVariant3()) {
        InstallShippedKey();
        CreateTheApp();
        CreateXmlFileObject();
        if ((userCsv ? XmlFile.ParseMemCsvText(definition) : XmlFile.ParseMemXmlText(definition)) != 1)
            __builtin_trap();
        XmlFile.curDest = 1;
        doc = std::make_unique<CMemDoc>(variant);
        doc->OnNewDocument();
        editor = std::make_unique<CMemEditor>(*doc);
        editor->OnInitialUpdate();
    }
    // Imports path into the shown area: a refused import leaves the image as it was, an accepted one
    // changes only the shown area. Returns the image from before, which the next run starts from.
    std::vector<uint8_t> CheckedImport(const std::string& path) {
        CMemEditor& e = *editor;
        const std::vector<uint8_t> before = e.image;
        const bool ok = e.ImportFrom(path) != 0;
        if (!ok && e.image != before) __builtin_trap();
        const MEM_DOC_AREA& a = e.Area(e.shownArea);
        for (size_t i = 0; i < e.image.size(); ++i)
            if ((int(i) < a.offset || int(i) >= a.offset + a.size) && e.image[i] != before[i])
                __builtin_trap();
        return before;
    }
};

}  // namespace fuzzing

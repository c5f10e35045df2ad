#pragma once
// The memory editor of the sample Tamber definition, made once for the process: what the memory fuzz
// targets import into.
#include <memory>
#include <string>

#include "app/TVK_RAZA2App.h"
#include "definitions/XmlFile.h"
#include "fuzz/FuzzWorld.h"
#include "memory/MemEditor.h"

namespace fuzzing {

struct MemoryWorld {
    std::unique_ptr<CMemDoc> doc;
    std::unique_ptr<CMemEditor> editor;
    MemoryWorld() {
        InstallShippedKey();
        CreateTheApp();
        CreateXmlFileObject();
        const std::string definition =
            SourceFile("resources/config/configuration/memory/GLX7-N_KVR_Tamber_MXQ_1.05_1A#MEM.xml");
        if (XmlFile.ParseMemXmlText(definition) != 1) __builtin_trap();
        XmlFile.curDest = 1;
        doc = std::make_unique<CMemDoc>();
        editor = std::make_unique<CMemEditor>(*doc);
        editor->OnInitialUpdate();
    }
};

}  // namespace fuzzing

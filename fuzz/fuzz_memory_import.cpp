// The memory imports on arbitrary files: the parameter lists (text, CSV, DF) and the S-records, into each
// area of the sample Tamber definition. An import either fails and leaves the image as it was, or succeeds.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "fuzz/MemoryWorld.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzing::Quiet();
    static fuzzing::MemoryWorld world;
    if (size < 1) return 0;
    CMemEditor& e = *world.editor;
    const int area = data[0] % 3;
    const int reader = (data[0] / 3) % 4;
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    e.OnAreaButton(area);
    e.radix = data[0] & 0x80 ? RADIX_HEX : RADIX_DEC;
    const std::vector<uint8_t> before = e.image;
    int ok;
    switch (reader) {
        case 0:
            ok = e.ReadTextFile_Convert(text);
            break;
        case 1:
            ok = e.ReadCsvFileWithDefault(text);
            break;
        case 2:
            ok = e.ReadDfFile(text);
            break;
        default:
            ok = e.ReadMotFile(text);
            break;
    }
    // Only the shown area may change.
    const MEM_DOC_AREA& a = e.Area(area);
    for (size_t i = 0; i < e.image.size(); ++i)
        if ((int(i) < a.offset || int(i) >= a.offset + a.size) && e.image[i] != before[i]) __builtin_trap();
    if (!ok) e.image = before;  // as ImportFrom does
    e.FlexibleReloaded();
    for (int x = 0; x < 3; ++x) {
        e.EmptyCheck(x);
        e.SaveToInternalStruct(x);
    }
    return 0;
}

// The memory view's import as the user reaches it: a file of the chosen name is read and its reader
// picked by the extension (text, CSV, DF, the S-record kinds .mot/.fix/.flex/.own, the enciphered .vqf,
// no extension), into the sample Tamber definition's areas. The first input byte chooses:
//   bits 0-3: the file name (kNames; "dir.mot" names a folder, as a typed name can); bits 4-5: the shown
//   area; bit 6: the rest is enciphered with the shipped key first (so the S-records behind a .vqf are
//   reached); bit 7: hexadecimal display
// A refused import gives the image back as it was; an accepted one changes only the shown area.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/MemoryWorld.h"

namespace {

constexpr const char* kNames[] = {"p.txt",   "p.csv",  "p.df",    "p.mot", "p.fix", "p.flex",
                                  "p.own",   "p.vqf",  "P.TXT",   "p.Csv", "p.dfx", "noext",
                                  "dir.mot", "p.vqfx", "a.b.txt", "p.MOT"};

constexpr int kFolderName = 12;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzing::World& quiet = fuzzing::Quiet();
    static fuzzing::MemoryWorld world;
    if (size == 0) return 0;
    CMemEditor& e = *world.editor;
    const uint8_t mode = data[0];
    const std::string_view rest = fuzzing::Text(data + 1, size - 1);
    const int area = (mode >> 4 & 3) % 3;
    std::string path;
    if ((mode & 15) == kFolderName) {
        quiet.folder.Write(std::string(kNames[kFolderName]) + "/inside", "");
        path = quiet.folder.PathOf(kNames[kFolderName]);
    } else {
        path = quiet.folder.Write(kNames[mode & 15],
                                  mode & 0x40 ? fuzzing::Enciphered(rest) : std::string(rest));
    }
    e.OnAreaButton(area);
    e.radix = mode & 0x80 ? RADIX_HEX : RADIX_DEC;
    // The next run starts from the image the definition gives, not from whatever this one left.
    e.image = world.CheckedImport(path);
    return 0;
}

// The firmware-update packages over the sample Tamber definition's layout: reading and checking a package
// file, building one from S-record files, and the SUM tool. The first input byte chooses:
//   bits 0-1: 0 the rest is a package file that is read, checked and descrambled; 1 and 3 the rest is up
//   to eleven S-record files (parts between lines "%%%%") that are loaded and built into a package; 2 the
//   rest is one S-record file for "Add SUM to .mot file"
//   bit 2: the pack maker's scramble table; bit 3: ADDSUM_SWAP; bit 4: SUPPORT_FLEX; bit 5: VERSION_CTRL;
//   bits 6-7: the key (0, 5, 10, 15)
// A package that was read is written again and reads back the same; a package that was built reads back
// into the images it was built from; a file the SUM tool wrote loads as one S-record file.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "app/TVK_RAZA2App.h"
#include "definitions/XmlFile.h"
#include "fuzz/FuzzWorld.h"
#include "update/fwupdate/FwFiles.h"
#include "update/fwupdate/FwPackage.h"

namespace {

void Check(bool condition) {
    if (!condition) __builtin_trap();
}

struct PackageWorld {
    fwpkg::FW_LAYOUT layout;
    PackageWorld() {
        fuzzing::InstallShippedKey();
        CreateTheApp();
        CreateXmlFileObject();
        const std::string definition = fuzzing::SourceFile(
            "resources/config/configuration/memory/GLX7-N_KVR_Tamber_MXQ_1.05_1A#MEM.xml");
        if (XmlFile.ParseMemXmlText(definition) != 1) __builtin_trap();
        XmlFile.curDest = 1;
        layout = fwpkg::LayoutFromStore();
    }
};

// Read, check and descramble; what was read is written and read again unchanged.
void ReadPackage(const fwpkg::CFwPackage& settings, fuzzing::World& quiet, std::string_view bytes) {
    const std::string path = quiet.folder.Write("p.bin", std::string(bytes));
    fwpkg::CFwPackage package(settings.Layout(), settings.Options());
    if (!package.ReadFile(path)) return;
    Check(package.key >= 0);
    const bool good = package.MakeBinary();
    if (good) (void)package.HeaderText();
    const std::string again = quiet.folder.PathOf("again.bin");
    Check(package.WritePackage(again) == fwpkg::WriteExit::Written);
    fwpkg::CFwPackage copy(settings.Layout(), settings.Options());
    Check(copy.ReadFile(again));
    Check(copy.records == package.records);
    Check(copy.MakeBinary() == good);
    Check(copy.code == package.code && copy.data == package.data);
}

// Load and build; the package written reads back into the images it was built from.
void BuildPackage(fwpkg::CFwPackage& package, fuzzing::World& quiet, std::string_view files, int key) {
    std::vector<std::string> paths;
    for (std::string_view part : fuzzing::SplitParts(files, 11))
        paths.push_back(quiet.folder.Write("f" + std::to_string(paths.size()) + ".mot", std::string(part)));
    if (!package.LoadFile(paths)) return;
    package.key = key;
    if (!package.MakeRecord()) return;
    Check(!package.records.empty() && package.records.size() <= size_t(fwpkg::kRecordMax));
    const std::string path = quiet.folder.PathOf("built.bin");
    Check(package.WritePackage(path) == fwpkg::WriteExit::Written);
    fwpkg::CFwPackage read(package.Layout(), package.Options());
    Check(read.ReadFile(path));
    Check(read.records == package.records && read.key == key);
    read.MakeBinary();
    Check(read.code == package.code && read.data == package.data);
}

// The SUM tool; what it writes is one S-record file the loader takes.
void AddSum(const fwpkg::CFwPackage& settings, fuzzing::World& quiet, std::string_view file) {
    const std::string path = quiet.folder.Write("s.mot", std::string(file));
    if (!fwpkg::AddSumToMotFile(path, settings.Layout(), settings.Options().addSumSwap)) return;
    fwpkg::CFwPackage package(settings.Layout(), settings.Options());
    Check(package.LoadFile({quiet.folder.PathOf("@s.mot")}));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzing::World& quiet = fuzzing::Quiet();
    static PackageWorld world;
    if (size == 0) return 0;
    quiet.Clear();
    const uint8_t mode = data[0];
    const std::string_view rest = fuzzing::Text(data + 1, size - 1);
    fwpkg::FW_LAYOUT layout = world.layout;
    layout.kvr = (mode & 0x04) != 0;
    const fwpkg::FW_OPTIONS options{.addSumSwap = (mode & 0x08) != 0,
                                    .supportFlex = (mode & 0x10) != 0,
                                    .versionCtrl = (mode & 0x20) != 0};
    fwpkg::CFwPackage package(layout, options);
    switch (mode & 3) {
        case 0:
            ReadPackage(package, quiet, rest);
            break;
        case 2:
            AddSum(package, quiet, rest);
            break;
        default:
            BuildPackage(package, quiet, rest, (mode >> 6) * 5);
            break;
    }
    return 0;
}

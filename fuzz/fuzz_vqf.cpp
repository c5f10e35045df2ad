// The ".vqf" path of the flash engine: a file is joined, deciphered and its S-records placed into the
// code and data flash images (with the dual-bank address map of the chosen area and bank), then cut into
// page writes. The first input byte chooses:
//   bit 0: the rest is enciphered with the shipped key first (so the S-records behind the cipher are
//          reached), else it is the file as it is
//   bit 1: the dual-bank destination (address map on), else another
//   bits 2-5: the programmed area; bit 6: bank 1; bit 7: the file is listed twice ("a.vqf,a.vqf")
// An accepted image always fits the page-write table; a refused one is told in a box.
#include <cstddef>
#include <cstdint>
#include <string>

#include "app/TVK_RAZA2App.h"
#include "definitions/XmlFile.h"
#include "fuzz/FuzzWorld.h"
#include "link/Flash.h"
#include "link/SRecord.h"

namespace {

void Check(bool condition) {
    if (!condition) __builtin_trap();
}

constexpr TARGET_AREA kAreas[] = {TARGET_ALL,         TARGET_CODE_ROM,     TARGET_FIXED,
                                  TARGET_FLEXIBLE,    TARGET_OWN,          TARGET_ALL_DATA,
                                  TARGET_FW_NO_LIMIT, TARGET_FW_DUAL_BANK, TARGET_FWUP_FW};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzing::World& world = fuzzing::Quiet();
    static const bool ready = [] {
        fuzzing::InstallShippedKey();
        CreateTheApp();
        CreateXmlFileObject();
        CreateFlashObject();
        return true;
    }();
    (void)ready;
    if (size == 0) return 0;
    const uint8_t mode = data[0];
    const std::string_view rest = fuzzing::Text(data + 1, size - 1);
    const std::string path =
        world.folder.Write("image.vqf", mode & 1 ? fuzzing::Enciphered(rest) : std::string(rest));
    XmlFile.curDest = mode & 2 ? 1 : 17;
    const TARGET_AREA area = kAreas[((mode >> 2) & 15) % std::size(kAreas)];
    const std::string names = mode & 0x80 ? path + "," + path : path;

    const size_t boxes = world.ui.boxes;
    long sum = -1;
    if (Flash.ReadMotFile(names.c_str(), area, (mode >> 6) & 1, &sum) == 1) {
        Check(Flash.recordCount >= 0 && Flash.recordCount <= srec::WRITE_RECORD_MAX);
        Check(sum >= 0);
    } else {
        Check(world.ui.boxes > boxes);
    }
    return 0;
}

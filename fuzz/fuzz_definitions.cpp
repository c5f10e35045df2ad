// libFuzzer target: the definition parsers on deciphered text (SBS and memory XML, user CSV, information).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "definitions/XmlFile.h"
#include "fuzz/FuzzWorld.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = [] {
        fuzzing::Quiet();
        CreateXmlFileObject();
        return true;
    }();
    (void)ready;
    // An empty input has no selector byte, and data[0] is read below, so it must stop here.
    if (size == 0) return 0;
    std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    std::string err;
    // The first byte modulo 7 picks one of seven parsers over the remaining bytes; for example,
    // byte 9 gives 9 % 7 = 2, the memory XML parser.
    switch (data[0] % 7) {
        case 0:
            XmlFile.ParseSbsXmlText(text, false);
            break;
        case 1:
            XmlFile.ParseSbsXmlText(text, true);
            break;
        case 2:
            XmlFile.ParseMemXmlText(text);
            break;
        case 3:
            XmlFile.ParseSbsCsvText(text);
            break;
        case 4:
            XmlFile.ParseMemCsvText(text);
            break;
        case 5: {
            // The info readers are static and fill a local struct that is thrown away, so only the
            // parse itself is exercised.
            ST_INFO info;
            CXmlFile::ParseInfoText(text, info, err);
            break;
        }
        default: {
            ST_CSV_INFO info;
            CXmlFile::ParseCsvInfoText(text, info, err);
            break;
        }
    }
    // Whatever was accepted must keep the tables' own invariants.
    if (XmlFile.SbsCmdNum < 0 || XmlFile.SbsCmdNum > SBS_CMD_MAX || XmlFile.MemParamNum < 0 ||
        XmlFile.MemParamNum > MEM_PARAM_MAX)
        __builtin_trap();
    // The shared XmlFile store is created once, so the count check above sees whatever any earlier
    // run left in it.
    return 0;
}

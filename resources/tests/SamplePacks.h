#pragma once
// The shipped sample packs, one per port of the laid-out application folder's simulated board, and how a
// user reaches each one's configuration: the build generates the list from resources/SimulatedPacks.txt.
#include <cstdint>
#include <ostream>
#include <string>

#include "definitions/XmlFile.h"

namespace samplepacks {

enum class Choice : uint8_t { Recognised, Selected, UserCsv };

struct PackCase {
    const char* port;
    const char* pack;        // as the README names it
    const char* definition;  // configuration key, or the user CSV memory file name
    Choice choice;
};

// One entry per line of resources/SimulatedPacks.txt, in its order.
inline constexpr PackCase kPacks[] = {
#include "SamplePackList.inc"
};

inline void PrintTo(const PackCase& c, std::ostream* out) { *out << c.port << " " << c.definition; }

// The configuration key of a version record, as kPacks names definitions.
inline std::string KeyOf(const ST_INFO& info) {
    std::string key = std::string(info.Device) + "_" + info.Customer + "_" + info.Destination + "_" +
                      info.Model + "_" + info.ver;
    if (info.sub_ver[0] != '\0') key += std::string("_") + info.sub_ver;
    return key;
}

// The row of the configuration's list that the user picks in Configuration > Select, -1 when absent.
inline int SelectionRow(const PackCase& c) {
    if (c.choice == Choice::UserCsv) {
        for (int i = 0; i < XmlFile.MemCsvNum; ++i)
            if (std::string(XmlFile.MemCsvList[i]) == c.definition) return i;
        return -1;
    }
    for (int i = 0; i < XmlFile.MemBinNum; ++i)
        if (KeyOf(XmlFile.MemBinInfo[i]) == c.definition) return i;
    return -1;
}

// What Configuration > Select picks for the pack on a port: its definition when the user selects it, "" when
// the gauge is recognised (or the port is none of the list's).
inline const char* SelectStem(const char* port) {
    for (const PackCase& c : kPacks)
        if (std::string(c.port) == port) return c.choice == Choice::Selected ? c.definition : "";
    return "";
}

}  // namespace samplepacks

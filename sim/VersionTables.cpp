/*
 * Holds the fixed name tables behind the version block's device, extended device, pack maker and
 * PC model indexes, and hands each out as a span over its static array, so the spans stay valid
 * for the whole program. IndexOf maps a name back to its index and ModelGroup maps a PC model
 * index to a group name.
 */
#include "sim/VersionTables.h"

namespace sim {

namespace {

constexpr const char* kDevices[] = {"GLX7-A", "GLX7-L", "GLX7-V", "GLX7-Q", "GLX7-M", "GLX7-P",
                                    "GLX7-N", "GLX7-F", "GLX7-G", "GLX7-H", "GLX7-J", "GLX7-K",
                                    "GLX7-B", "GLX7-C", "GLW7-A", "Other"};
constexpr const char* kExtendedDevices[] = {"GLW7-D", "GLW7-E", "GLX7-T", "GLX7-U", "GLX7-D",
                                            "GLX7-E", "GLX7-R", "GLW7-C", "GLW7-B"};
// The last two entries are empty, and IndexOf turns an empty name away before it searches, so no
// name lookup ever gives index 10 or 11.
constexpr const char* kPackMakers[] = {"STD",     "KVR",       "Quorra",   "Tessivar", "Brandul", "Hollicor",
                                       "Vantoka", "Oskel_STD", "UmbraSTD", "FerroSTD", "",        ""};
// Tamber appears at 1, 2, 12, 13 and 14. IndexOf returns the first match, so a lookup of Tamber
// gives 1, which ModelGroup maps to MXQ; the other four are reached only by index.
constexpr const char* kPcModels[] = {"Corvane",        "Tamber",  "Tamber", "Nolt",    "Wisp",
                                     "Kerf",           "Glenmor", "Pryn",   "Bracken", "Vuj",
                                     "Pryn-Slateware", "YunDo",   "Tamber", "Tamber",  "Tamber",
                                     "TLAW",           "YEB",     "JOT",    "QUIL",    "Morrowin"};

}  // namespace

std::span<const char* const> DeviceNames() { return kDevices; }
std::span<const char* const> ExtendedDeviceNames() { return kExtendedDevices; }
std::span<const char* const> PackMakerNames() { return kPackMakers; }
std::span<const char* const> PcModelNames() { return kPcModels; }

// The comparison of std::string with a const char* is exact and case-sensitive, and the search
// stops at the first equal entry.
int IndexOf(std::span<const char* const> names, const std::string& name) {
    if (name.empty()) return -1;
    for (size_t i = 0; i < names.size(); ++i)
        if (name == names[i]) return static_cast<int>(i);
    return -1;
}

const char* ModelGroup(int pcModel) {
    switch (pcModel) {
        case 1:
            return "MXQ";
        case 2:
            return "MXR";
        case 13:
            return "Common";
        default:
            return "None";
    }
}

}  // namespace sim

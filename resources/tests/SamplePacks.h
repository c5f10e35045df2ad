#pragma once
// The shipped sample packs, one per port of the laid-out application folder's simulated board, and how a
// user reaches each one's configuration.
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

inline constexpr PackCase kPacks[] = {
    {"COM1", "Tamber (KVR, GLX7-N)", "GLX7-N_KVR_Tamber_MXQ_1.05_1A", Choice::Recognised},
    {"COM2", "Wisp (Quorra, GLX7-M)", "GLX7-M_Quorra_Wisp_None_2.10_3", Choice::Recognised},
    {"COM3", "Nolt (Hollicor, GLX7-K)", "GLX7-K_Hollicor_Nolt_None_3.00", Choice::Recognised},
    {"COM4", "Pryn 2.07 (Tessivar, GLX7-L)", "GLX7-L_Tessivar_Pryn_Lumen_2.07", Choice::Recognised},
    {"COM5", "Pryn 3.02 (Tessivar, GLX7-L)", "GLX7-L_Tessivar_Pryn_Lumen_3.02", Choice::Recognised},
    {"COM6", "Pryn 3.04 (Tessivar, GLX7-L)", "GLX7-L_Tessivar_Pryn_Lumen_3.04", Choice::Recognised},
    {"COM7", "Sample (STD, GLX7-A)", "GLX7-A_STD_Sample_None_1.00", Choice::Selected},
    {"COM8", "Zephyrine (Brandul, GLX7-V)", "GLX7-V_Brandul_Zephyrine_None_1.10", Choice::Selected},
    {"COM9", "JOT (Vantoka, GLX7-P)", "GLX7-P_Vantoka_JOT_None_2.00", Choice::Recognised},
    {"COM10", "user CSV GLX7-M 1.02 sub-version 3", "GLX7-M_User_Sample_1.02_3_mem.csv", Choice::UserCsv},
    {"COM11", "Kerf (UmbraSTD, GLX7-T)", "GLX7-T_UmbraSTD_Kerf_None_1.00", Choice::Recognised},
    {"COM12", "Glenmor (FerroSTD, GLX7-F)", "GLX7-F_FerroSTD_Glenmor_None_1.00", Choice::Recognised},
    {"COM13", "Tamber (Vantoka, GLX7-P)", "GLX7-P_Vantoka_Tamber_None_3.00", Choice::Recognised},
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

}  // namespace samplepacks

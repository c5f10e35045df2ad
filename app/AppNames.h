#pragma once
// The tool's and its maker's names as file banners and the About box print them. The shell's ShellIds.h
// holds the same texts for the frame; functions below the shell take them from here.

namespace app {

inline constexpr const char* kAppTitleName = "TVK_RAZA2 for Sample";
inline constexpr const char* kAppTitleVersion = "Ror6.31";
inline constexpr const char* kMakerName = "Corvane Electronics Corp.";

}  // namespace app

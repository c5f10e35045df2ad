#pragma once
// The tool's and its maker's names as the frame, file banners and the About box print them.

namespace app {

inline constexpr const char* kAppTitleName = "TVK_RAZA2 for Sample";
inline constexpr const char* kAppTitleVersion = "Ror6.31";
inline constexpr const char* kMakerName = "Corvane Electronics Corp.";

}  // namespace app

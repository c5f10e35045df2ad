#pragma once
// What the history documents share: the warning box and their whole-file text writes.
#include <fstream>
#include <string>

#include "platform/Ui.h"

namespace history {

inline void Warn(const std::string& text) {
    platform::CurrentUi().MessageBox(text, platform::kAppCaption, platform::Buttons::Ok,
                                     platform::Icon::Warning);
}

// Replaces the file; false when it could not be written whole.
inline bool WriteText(const std::string& path, const std::string& text) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    if (!file) return false;
    file << text;
    return bool(file.flush());
}

}  // namespace history

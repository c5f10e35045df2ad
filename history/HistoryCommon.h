#pragma once
// What the history readers share: their boxes and whole-file text writes.
#include <fstream>
#include <string>

#include "link/Serial.h"
#include "platform/Ui.h"

namespace history {

// A box with OK. A reader that holds the link shows it as no part of its operation (CLinkBoxScope).
inline void Tell(const std::string& text, platform::Icon icon = platform::Icon::None,
                 const std::string& caption = platform::kAppCaption) {
    CLinkBoxScope box;
    platform::CurrentUi().MessageBox(text, caption, platform::Buttons::Ok, icon);
}

inline void Warn(const std::string& text) { Tell(text, platform::Icon::Warning); }

// Replaces the file; false when it could not be written whole.
inline bool WriteText(const std::string& path, const std::string& text) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    if (!file) return false;
    file << text;
    return bool(file.flush());
}

}  // namespace history

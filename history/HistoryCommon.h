#pragma once
// What the history readers share: their boxes. (Their files leave through platform/Csv.h.)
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

}  // namespace history

#pragma once
// What the logger engine's files share: its boxes, its options and the gauge reads of its checks and
// ticks. Only the engine's own sources include it.
#include <cstdint>
#include <optional>
#include <string>

#include "app/TVK_RAZA2App.h"
#include "link/PortSession.h"
#include "monitor/SbdcFormat.h"
#include "platform/Profile.h"
#include "platform/Ui.h"

namespace sbdc::engine {

// Plain box of the tool with an icon.
inline void Box(const std::string& text, platform::Icon icon) {
    platform::CurrentUi().MessageBox(text, platform::kAppCaption, platform::Buttons::Ok, icon);
}

inline std::string Option(const char* section, const char* key, const char* def, int maxChars = 255) {
    return platform::GetProfileString(theApp.iniPath, section, key, def, maxChars);
}

inline bool IsCommandCode(int code) { return code >= 0 && code <= 0xFF; }
inline long Address() { return theApp.smbusAddress; }

// One read of the tick: word for protocols 0 and 2, block for 3 and 5; anything else fails.
bool ReadCommand(CPortSession& session, int protocol, int code, READ_VALUE& value);

inline std::optional<uint16_t> ReadWord(CPortSession& session, int code) {
    return IsCommandCode(code) ? session.ReadWord(Address(), code) : std::nullopt;
}

inline bool WriteWord(CPortSession& session, int code, uint16_t word) {
    return IsCommandCode(code) && session.WriteWord(Address(), code, word);
}

}  // namespace sbdc::engine

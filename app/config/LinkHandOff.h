#pragma once
// The application's options as the link takes them: the application builds the link with them and hands
// them over again when they change.
#include "app/TVK_RAZA2App.h"
#include "link/Serial.h"

inline LINK_SETTINGS LinkSettingsOf(const CTVK_RAZA2App& app) {
    return {.iniPath = app.iniPath,
            .smbusAddress = app.smbusAddress,
            .bootAddress = app.bootAddress,
            .waitAfterEscape = app.waitAfterEscape,
            .aardvark = app.aardvark,
            .mailPresent = app.mailPresent};
}

// Hands the current options to the link (built).
inline void HandLinkSettings() { Serial.settings = LinkSettingsOf(theApp); }

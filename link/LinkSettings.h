#pragma once
// What the link takes from the application's options. The application hands it over when it builds the
// link and again when the options change, so the link reads nothing above its own floor.
#include <string>

struct LINK_SETTINGS {
    std::string iniPath;        // TVK_RAZA2.ini, read at use: PORT, DEVICE, AUTO_SEAL, ERASE_WAIT, ...
    int smbusAddress = 0x16;    // the gauge in the normal firmware (SLAVE_ADDRESS)
    int bootAddress = 0x16;     // the boot firmware
    int waitAfterEscape = 777;  // ms after leaving the boot firmware (WAIT_TIME_AFTER_FU)
    int aardvark = 0;           // the legacy board: one fixed port, no search
    int mailPresent = 0;        // the mail library is loaded: an open failure shows no box
};

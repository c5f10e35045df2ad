/*
 * Reads and writes the gauge's seal status word through the serial link's seal command at the
 * app's SMBus address. It unseals by writing two words from the INI, but only when AUTO_UNSEAL is
 * "1" and the status read is not 1.
 */
#include "sealing/Sealing.h"

#include <string>

#include "app/TVK_RAZA2App.h"
#include "link/Serial.h"
#include "platform/Numbers.h"
#include "platform/Profile.h"

namespace {

// A code outside one byte means the seal command is unset, so neither helper touches the bus.
bool IsCommandCode(int code) { return code >= 0 && code <= 0xFF; }

}  // namespace

bool ReadSealStatus(long& value) {
    long status = 0, length = 0;
    return IsCommandCode(Serial.SealCmd) &&
           Serial.ReadCom(READ_WORD, theApp.smbusAddress, Serial.SealCmd, &value, &length, &status) == 1;
}

bool WriteSealWord(long value) {
    long status = 0;
    return IsCommandCode(Serial.SealCmd) &&
           Serial.WriteCom(WRITE_WORD, theApp.smbusAddress, Serial.SealCmd, &value, 1, &status) == 1;
}

int AutoUnseal() {
    const std::string& ini = theApp.iniPath;
    if (platform::GetProfileString(ini, "COMMON", "AUTO_UNSEAL", "1", 1) != "1") return 1;
    long value = 0;
    if (!ReadSealStatus(value)) return 0;
    if (value == 1) return 1;
    const long cmd1 = platform::ParseInt(platform::GetProfileString(ini, "UNSEAL", "CMD1", "0", 4), 16);
    const long cmd2 = platform::ParseInt(platform::GetProfileString(ini, "UNSEAL", "CMD2", "0", 4), 16);
    // CMD2 is never written when CMD1 fails; both keys are parsed as hex and default to "0".
    if (!WriteSealWord(cmd1)) return 0;
    return WriteSealWord(cmd2) ? 1 : 0;
}

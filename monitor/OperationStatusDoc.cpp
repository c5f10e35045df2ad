#include "monitor/OperationStatusDoc.h"

#include <cstdio>
#include <optional>

#include "app/TVK_RAZA2App.h"
#include "link/Flash.h"
#include "link/PortSession.h"
#include "platform/Ui.h"

namespace {

// The operation status runs while the logger acquires, and the logger's timer fires inside a box: its tick
// must stay out of this bracket, so every box here is a box of the link's holder.
void Tell(const char* text) {
    CLinkBoxScope box;
    platform::Message(text);
}

}  // namespace

int COperationStatusDoc::GetOperationStatus(char* modeText, char* reasonText, int capacity) {
    if (modeText == nullptr || reasonText == nullptr || capacity <= 0) return 0;
    // The operation status is read while the logger acquires: no stop-logging guard.
    std::optional<CPortSession> session =
        Flash.NormalFirmwarePrologue({.escapeFailure = "Fail to escape from FlashUpdate mode.",
                                      .waitAfterEscape = true,
                                      .stopLoggingGuard = false,
                                      .portFailure = "COM Port can't open.",
                                      .modeFailure = "Internal Error."});
    if (!session) return 0;
    const int cmd = Serial.OperationStatusCmd;
    const std::optional<uint16_t> word =
        cmd < 0 || cmd > 0xFF ? std::nullopt : session->ReadWord(theApp.smbusAddress, cmd);
    if (!word) {
        Tell("Read Error !");
        return 0;
    }
    const char* m = ModeTextOf(*word & 0xFF);
    const char* r = FailureTextOf((*word >> 8) & 0xFF);
    std::snprintf(modeText, size_t(capacity), "%s", m ? m : kDefinitionFileError);
    std::snprintf(reasonText, size_t(capacity), "%s", r ? r : kNormalOperation);
    return 1;
}

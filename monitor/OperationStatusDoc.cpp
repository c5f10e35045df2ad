#include "monitor/OperationStatusDoc.h"

#include <cstdio>
#include <optional>

#include "app/TVK_RAZA2App.h"
#include "definitions/XmlFile.h"
#include "link/Flash.h"
#include "link/PortSession.h"
#include "platform/Clock.h"
#include "platform/Ui.h"

namespace {

const char* Lookup(const ST_STATUS_TEXT* table, int count, int number) {
    if (count > SBS_STATUS_TEXT_MAX) count = SBS_STATUS_TEXT_MAX;
    for (int k = 0; k < count; ++k)
        if (table[k].number == number) return table[k].text;
    return nullptr;
}

// The operation status runs while the logger acquires, and the logger's timer fires inside a box: its tick
// must stay out of this bracket, so every box here is a box of the link's holder.
void Tell(const char* text) {
    CLinkBoxScope box;
    platform::Message(text);
}

}  // namespace

const char* ModeTextOf(int number) {
    return XmlFileObjectAlive() ? Lookup(XmlFile.Mode, XmlFile.ModeNum, number) : nullptr;
}

const char* FailureTextOf(int number) {
    return XmlFileObjectAlive() ? Lookup(XmlFile.Failure, XmlFile.FailureNum, number) : nullptr;
}

// The gauge runs its normal firmware (after the user agreed to leave the boot firmware); false when it does
// not, the user told why.
static bool ReachNormalFirmware() {
    OPERATION_MODE mode = OPMODE_NORMAL;
    if (!Flash.GetOperationMode(&mode)) {
        Tell("Internal Error.");
        return false;
    }
    if (mode == OPMODE_NORMAL) return true;
    platform::Answer answer;
    {
        CLinkBoxScope box;
        answer = platform::Ask(kEscapeQuestion);
    }
    if (answer != platform::Answer::Yes) return false;
    if (!Flash.EscapeFlashUpdateMode()) {
        Tell("Fail to escape from FlashUpdate mode.");
        return false;
    }
    platform::Sleep(theApp.waitAfterEscape);
    return true;
}

int COperationStatusDoc::GetOperationStatus(char* modeText, char* reasonText, int capacity) {
    if (modeText == nullptr || reasonText == nullptr || capacity <= 0) return 0;
    CPortSession session;
    if (session.Busy()) return 0;
    if (!session) {
        Tell("COM Port can't open.");
        return 0;
    }
    if (!ReachNormalFirmware()) return 0;
    const int cmd = Serial.OperationStatusCmd;
    const std::optional<uint16_t> word =
        cmd < 0 || cmd > 0xFF ? std::nullopt : session.ReadWord(theApp.smbusAddress, cmd);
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

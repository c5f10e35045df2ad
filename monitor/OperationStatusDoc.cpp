#include "monitor/OperationStatusDoc.h"

#include <cstdio>

#include "app/TVK_RAZA2App.h"
#include "definitions/XmlFile.h"
#include "link/Flash.h"
#include "link/Serial.h"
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

int COperationStatusDoc::GetOperationStatus(char* modeText, char* reasonText, int capacity) {
    if (modeText == nullptr || reasonText == nullptr || capacity <= 0) return 0;
    CLinkLease lease = Serial.TryLeaseOrTell();
    if (!lease) return 0;
    if (!Serial.OpenComPort()) {
        Tell("COM Port can't open.");
        return 0;
    }
    OPERATION_MODE mode = OPMODE_NORMAL;
    if (!Flash.GetOperationMode(&mode)) {
        Tell("Internal Error.");
        Serial.CloseComPort();
        return 0;
    }
    if (mode != OPMODE_NORMAL) {
        platform::Answer answer;
        {
            CLinkBoxScope box;
            answer = platform::Ask(kEscapeQuestion);
        }
        if (answer != platform::Answer::Yes) {
            Serial.CloseComPort();
            return 0;
        }
        if (!Flash.EscapeFlashUpdateMode()) {
            Tell("Fail to escape from FlashUpdate mode.");
            Serial.CloseComPort();
            return 0;
        }
        platform::Sleep(theApp.waitAfterEscape);
    }
    long word = 0, length = 0, status = 0;
    const int cmd = Serial.OperationStatusCmd;
    if (cmd < 0 || cmd > 0xFF ||
        Serial.ReadCom(READ_WORD, theApp.smbusAddress, cmd, &word, &length, &status) != 1) {
        Tell("Read Error !");
        Serial.CloseComPort();
        return 0;
    }
    const char* m = ModeTextOf(int(word & 0xFF));
    const char* r = FailureTextOf(int((word >> 8) & 0xFF));
    std::snprintf(modeText, size_t(capacity), "%s", m ? m : kDefinitionFileError);
    std::snprintf(reasonText, size_t(capacity), "%s", r ? r : kNormalOperation);
    Serial.CloseComPort();
    return 1;
}

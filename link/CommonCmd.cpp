#include "definitions/XmlFile.h"
#include "link/Flash.h"
#include "link/Serial.h"

void SetCommonCmd() {
    int dest = XmlFile.curDest;
    if (dest < 0 || dest >= DEST_COUNT) dest = DEST_COUNT - 1;  // no listed destination: the common row
    const int* row = Flash.commandTable[dest];
    // The customer definition's code wins; the destination's code fills what it does not give.
    auto pick = [row](int fromDefinition, int column) {
        return fromDefinition != ABSENT_CMD_CODE ? fromDefinition : row[column];
    };
    Serial.ExtraFuncCmd = pick(XmlFile.ExtraFuncCmd, 0);
    Serial.OperationStatusCmd = pick(XmlFile.OperationStatusCmd, 1);
    Serial.SealCmd = pick(XmlFile.SealCmd, 2);
    Serial.PfCmd = pick(XmlFile.PfCmd, 3);
}

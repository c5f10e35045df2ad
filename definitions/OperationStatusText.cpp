/*
 * Resolves OperationStatus mode and failure numbers to texts by a linear search of the current
 * definition's Mode and Failure tables; both return null when XmlFileObjectAlive() is false.
 */
#include "definitions/OperationStatusText.h"

#include "definitions/XmlFile.h"

namespace {

const char* Lookup(const ST_STATUS_TEXT* table, int count, int number) {
    // A count above the table bound is capped at SBS_STATUS_TEXT_MAX.
    if (count > SBS_STATUS_TEXT_MAX) count = SBS_STATUS_TEXT_MAX;
    for (int k = 0; k < count; ++k)
        if (table[k].number == number) return table[k].text;
    return nullptr;
}

}  // namespace

const char* ModeTextOf(int number) {
    return XmlFileObjectAlive() ? Lookup(XmlFile.Mode, XmlFile.ModeNum, number) : nullptr;
}

const char* FailureTextOf(int number) {
    return XmlFileObjectAlive() ? Lookup(XmlFile.Failure, XmlFile.FailureNum, number) : nullptr;
}

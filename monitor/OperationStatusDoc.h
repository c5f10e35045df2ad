#pragma once
// Operation status: the gauge's operation mode and failure reason, decoded from the OperationStatus word
// with the Mode and Failure tables of the SBS definition.
#include <string>

#include "definitions/OperationStatusText.h"

inline constexpr const char* kOperationStatusTitle = "Operation Status";

class COperationStatusDoc {
  public:
    const char* Title() const { return kOperationStatusTitle; }
    // Reads and decodes the word (the operation status never runs the stop-logging guard). 1 on success;
    // a null mode text returns 0 at once. Texts are cut to capacity - 1 characters.
    int GetOperationStatus(char* modeText, char* reasonText, int capacity);
};

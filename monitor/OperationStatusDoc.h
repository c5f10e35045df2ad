#pragma once
// Operation status: the gauge's operation mode and failure reason, decoded from the OperationStatus word
// with the Mode and Failure tables of the SBS definition.
#include <string>

inline constexpr const char* kOperationStatusTitle = "Operation Status";
inline constexpr const char* kDefinitionFileError = "Definition file error !";
inline constexpr const char* kNormalOperation = "Normal Operation";

class COperationStatusDoc {
  public:
    const char* Title() const { return kOperationStatusTitle; }
    // Reads and decodes the word (the operation status never runs the stop-logging guard). 1 on success;
    // a null mode text returns 0 at once. Texts are cut to capacity - 1 characters.
    int GetOperationStatus(char* modeText, char* reasonText, int capacity);
};

// The first entry of the current definition's Mode (Failure) table with that number; null when none.
const char* ModeTextOf(int number);
const char* FailureTextOf(int number);

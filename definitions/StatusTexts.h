#pragma once
// The texts of the gauge's OperationStatus word: its operation mode and failure reason, named by the Mode
// and Failure tables of the current SBS definition. The logger, the demonstration and the RMA reader show
// them alike.

inline constexpr const char* kDefinitionFileError = "Definition file error !";
inline constexpr const char* kNormalOperation = "Normal Operation";

// The first entry of the current definition's Mode (Failure) table with that number; null when none.
const char* ModeTextOf(int number);
const char* FailureTextOf(int number);

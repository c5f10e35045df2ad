#pragma once
// The texts of the gauge's OperationStatus word: its low byte names the operation mode and its high byte
// the failure, by the Mode and Failure tables of the current SBS definition. The operation status, the
// logger, the demonstration and the RMA reader all show them.
inline constexpr const char* kDefinitionFileError = "Definition file error !";  // a mode the table lacks
inline constexpr const char* kNormalOperation = "Normal Operation";             // no failure named

// The first entry of the current definition's Mode (Failure) table with that number; null when none.
const char* ModeTextOf(int number);
const char* FailureTextOf(int number);

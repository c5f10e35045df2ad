#pragma once
// Generic sequences of the logger: short named write sequences kept as CSV files in the folder
// SequenceFile of the application folder, sent to the gauge by the button Exec.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

constexpr int SEQUENCE_MAX = 100;
constexpr int SEQUENCE_STEP_MAX = 10;
constexpr int SEQUENCE_LINE_MAX = 1023;

inline constexpr const char* kSequenceBanner =
    "* Corvane Electronics Corp. Sequence file for generic button.";
inline constexpr const char* kSequenceFolder = "SequenceFile";
inline constexpr const char* kSequenceLimitMessage =
    "Sequence file searching is terminated because the number of sequence files has reached the upper limit.";
inline constexpr const char* kSequencePortFailure = "Operation failure !\n\nFailed to open com port !";

enum SEQUENCE_OPERATION : int { SEQ_NONE = 0, SEQ_WRITE_WORD = 1, SEQ_WRITE_BLOCK = 2, SEQ_WAIT = 3 };
enum SEQUENCE_RADIX : int { SEQ_RADIX_HEX = 0, SEQ_RADIX_DEC = 1, SEQ_RADIX_INVALID = 13 };

struct ST_SEQUENCE_STEP {
    int operation = SEQ_NONE;
    int command = 0;
    int radix = SEQ_RADIX_INVALID;
    int data = 0;
    int length = 0;              // 1 for WriteWord, the bytes of a WriteBlock, else 0
    std::vector<uint8_t> bytes;  // WriteBlock with radix Hex
    bool dataValid = true;       // false: the data field cannot be sent as written (the step fails)
};

struct ST_SEQUENCE_INFO {
    std::string name;
    ST_SEQUENCE_STEP step[SEQUENCE_STEP_MAX];
};

// Reads one sequence file's text (LF or CRLF). false when the file is not a sequence file (no banner on
// line 1, no comma on line 3, fewer than five lines).
bool ParseSequenceText(std::string_view text, ST_SEQUENCE_INFO& info);

// CSbdcView::LoadSequenceFileInfo: every *.csv of folder, in name order, hidden files and folders
// skipped; at most SEQUENCE_MAX (the limit message is shown once when more are there).
std::vector<ST_SEQUENCE_INFO> LoadSequenceFileInfo(const std::string& folder);

// Sends the steps in order on an open port; the first failed step ends the run with its message.
// Returns 1 when every step went through.
int ExecuteSequenceSteps(const ST_SEQUENCE_INFO& sequence, long address);
// The message of a failed step.
std::string SequenceStepFailure(int index, const ST_SEQUENCE_STEP& step);

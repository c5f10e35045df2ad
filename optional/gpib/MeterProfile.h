#pragma once
// What one meter is told, per its profile in KtxGpibCtrl.ini: the commands that set a channel's function
// and range, the channel list that names a channel, the query that reads it and the error-queue query.
// The defaults follow SCPI-99 and IEEE 488.2: CONFigure, RANGe:AUTO, READ?, SYSTem:ERRor?, *RST, *CLS,
// and for a meter with two channels a channel list "(@n)" in each command.
#include <string>

namespace ktx {

// The SCPI function keywords of KTX_GPIB_MEASUREMENT_FUNC.
inline const char* const kScpiFunctions[] = {"VOLT:DC", "VOLT:AC", "CURR:DC", "CURR:AC"};

struct METER_PROFILE {
    int channels = 1;
    std::string open;      // sent once the connection is made, before the functions
    std::string clear;     // clears the error queue before a channel is configured
    std::string channel;   // the channel list of channel {n}, put where {ch} stands
    std::string function;  // sets the function {func} of channel {ch}
    std::string range;     // sets the range of that function on channel {ch}
    std::string read;      // one reading of channel {ch}: exactly one number in the answer
    std::string error;     // the oldest entry of the error queue: "<code>,<text>", code 0 when empty
};

// The built-in profile of a meter with that many channels.
METER_PROFILE DefaultProfile(int channels);

// The profile of instrument n of the options file: section PROFILE_<n> names a section whose keys replace
// the defaults (a key present but empty sends nothing); CHANNELS_<n> and the section's CHANNELS give the
// channel count, else twoChannelDefault decides.
METER_PROFILE ReadProfile(const std::string& path, int n, bool twoChannelDefault);

// A template with {func}, {n} and {ch} filled in for channel (0-based) and function (0..3).
std::string Expand(const METER_PROFILE& profile, const std::string& pattern, int channel, int function);

// The code of an error-queue answer ("-113,\"Undefined header\"" gives -113); false when it is none.
bool ErrorCode(const std::string& answer, int& code);

}  // namespace ktx

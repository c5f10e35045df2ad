#pragma once
// Number reading with the C runtime's classic rules (strtol/atof) but without locale or errno: option
// values and typed fields are read this way throughout the tool.
#include <string_view>

namespace platform {

// Leading integer of text in base 10 or 16: blanks skipped, optional sign, for base 16 an optional "0x",
// then digits up to the first other character. No digits gives 0; values beyond the int range are
// clamped to it.
int ParseInt(std::string_view text, int base = 10);

// Leading decimal number ("1.25", "-3", ".5", "2e3"); 0.0 when there is none.
double ParseDouble(std::string_view text);

// True when text has at least one digit where ParseInt would read one.
bool HasNumber(std::string_view text, int base = 10);

}  // namespace platform

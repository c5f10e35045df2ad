#pragma once
// Fixed-point values with 9 fraction bits (the Q23_9 flag of Q7V parameters). Only "u_number" parameters
// carry them; the raw value is the parameter's little-endian bytes read unsigned into a signed 32-bit
// integer. A "C-rate" value is shown with one decimal; any other unit shows the integer part.
#include <cstdint>
#include <string>
#include <string_view>

#include "memory/MemTypes.h"

// The parameter holds a fixed-point value.
bool MemIsQ23(const ST_MEM_PARAM_INFO& p);
// ... shown as a "C-rate" with one decimal.
bool MemIsCrate(const ST_MEM_PARAM_INFO& p);
int32_t MemQ23Raw(const uint8_t* bytes, int size);

// "%d.%d" of the raw value rounded to tenths; a fraction of .95 or more carries into the units.
std::string MemCrateText(int32_t raw);
// A decimal text "[-]units[.digits]" (the first decimal counts) into the raw value; false for other text
// and for a value the parameter's bytes cannot hold.
bool MemParseCrate(std::string_view text, int size, int64_t& raw);
// value << 9 when the parameter's bytes hold it (negative values only in four bytes or more).
bool MemQ23FromInteger(int64_t value, int size, int64_t& raw);
// An integer entered or imported for a parameter of size bytes: a four-byte value beyond the signed range
// is the two's complement the hex display shows.
int64_t MemQ23Signed(int64_t value, int size);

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

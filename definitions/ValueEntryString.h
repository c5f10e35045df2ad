#pragma once
// The entry of a string parameter's text, which EnterValue runs for the display types "string" and
// "string+"; its way back is EntryStringText (ValueEntry.h).
#include <cstdint>
#include <string_view>

#include "definitions/ValueEntry.h"

ENTRY_RESULT EntryEnterString(const ENTRY_SHAPE& shape, std::string_view text, const ENTRY_READING& reading,
                              uint8_t* bytes);

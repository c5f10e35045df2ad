#pragma once
// Letter case of the tool's own texts (names, extensions, keys): ASCII only, whatever the locale.
#include <string>
#include <string_view>

namespace platform {

std::string LowerText(std::string_view text);
// The first maxBytes bytes of text at most, never ending inside a UTF-8 character: a limit in bytes on a
// text a user gave (a paste, an option) keeps whole characters only.
std::string CutText(std::string_view text, size_t maxBytes);

}  // namespace platform

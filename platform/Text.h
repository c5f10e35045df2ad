#pragma once
// Letter case of the tool's own texts (names, extensions, keys): ASCII only, whatever the locale.
#include <string>
#include <string_view>

namespace platform {

std::string LowerText(std::string_view text);

}  // namespace platform

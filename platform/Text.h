#pragma once
// Letter case of the tool's own texts (names, extensions, keys): ASCII only, whatever the locale. UTF-8
// texts by their characters.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

std::string LowerText(std::string_view text);
// The first maxBytes bytes of text at most, never ending inside a UTF-8 character: a limit in bytes on a
// text a user gave (a paste, an option) keeps whole characters only.
std::string CutText(std::string_view text, size_t maxBytes);

// The code points of a UTF-8 text; false when the text is not UTF-8 (an overlong form, a surrogate, a
// sequence cut short or a byte that starts none).
bool Utf8CodePoints(std::string_view text, std::vector<char32_t>& out);
// UTF-8 that was read one character per byte in Latin-1 or Windows-1252, as a spreadsheet reads a UTF-8
// file opened in such a character set ("Ã©" for "é"): the UTF-8 text its bytes hold. Nothing for a text
// with a character that is no such reading of a byte, or whose bytes are not UTF-8 with a character
// beyond ASCII ("café", "Müller" and "°C" are not).
std::optional<std::string> MisreadUtf8(std::string_view text);

}  // namespace platform

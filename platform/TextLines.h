#pragma once
// The lines of a text as the tool's text files hold them.
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The lines without their LF or CRLF ends; a last line without an end counts, a text that ends with one
// gives no empty line after it. Each line keeps at most maxLength characters.
inline std::vector<std::string> SplitLines(std::string_view text, size_t maxLength = std::string::npos) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.emplace_back(line.substr(0, maxLength));
        start = end + 1;
    }
    return lines;
}

}  // namespace platform

#include "platform/Files.h"

#include <filesystem>
#include <fstream>

namespace platform {

bool ReadWholeFile(const std::string& path, std::string& text) {
    text.clear();
    // A folder opens as a stream but reading it throws.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return false;
    std::ifstream file(path, std::ios::binary);
    if (!file) return false;
    const auto size = std::filesystem::file_size(path, ec);
    if (!ec) text.reserve(size_t(size));
    char chunk[65536];
    while (file.read(chunk, sizeof chunk) || file.gcount() > 0) text.append(chunk, size_t(file.gcount()));
    return !file.bad();
}

std::string ReadWholeFile(const std::string& path) {
    std::string text;
    return ReadWholeFile(path, text) ? text : std::string();
}

}  // namespace platform

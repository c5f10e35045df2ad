/*
 * Creates a uniquely named folder under the system temporary directory and removes it with its
 * contents on destruction; Write and Read resolve relative names against it. If mkdtemp fails,
 * path_ stays empty and the destructor removes nothing.
 */
#include "platform/TempFolder.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/AppFolder.h"

namespace platform {

TempFolder::TempFolder() {
    // mkdtemp replaces the trailing XXXXXX in place, so pattern becomes the created folder's name.
    std::string pattern = std::filesystem::temp_directory_path().string() + "/tvk_test_XXXXXX";
    if (mkdtemp(pattern.data())) path_ = pattern;
}

TempFolder::~TempFolder() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
}

std::string TempFolder::PathOf(const std::string& relative) const { return JoinPath(path_, relative); }

std::string TempFolder::Write(const std::string& relative, const std::string& content) const {
    std::string path = PathOf(relative);
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    return path;
}

std::string TempFolder::Read(const std::string& relative) const { return ReadWholeFile(PathOf(relative)); }

}  // namespace platform

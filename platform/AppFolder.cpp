/*
 * Keeps one process-wide application folder behind a mutex and builds '/' paths on it. A folder
 * set by SetAppFolder or InitAppFolder is stored trimmed, and AppFolder captures the current
 * directory on first use if neither ran, so PathIn works in any call order.
 */
#include "platform/AppFolder.h"

#include <filesystem>
#include <mutex>

namespace platform {
namespace {

std::mutex g_mutex;
std::string g_folder;
bool g_set = false;

// Stops at one character, so "/" stays "/" while "/opt/app//" becomes "/opt/app".
std::string WithoutTrailingSlash(std::string folder) {
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return folder;
}

std::string CurrentDirectory() {
    std::error_code ec;
    std::string cwd = std::filesystem::current_path(ec).string();
    return ec ? std::string(".") : cwd;
}

}  // namespace

void InitAppFolder() { SetAppFolder(CurrentDirectory()); }

void SetAppFolder(const std::string& folder) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_folder = WithoutTrailingSlash(folder);
    g_set = true;
}

std::string AppFolder() {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (!g_set) {
        g_folder = WithoutTrailingSlash(CurrentDirectory());
        g_set = true;
    }
    return g_folder;
}

std::string PathIn(std::string_view relative) { return JoinPath(AppFolder(), relative); }

std::string JoinPath(std::string_view folder, std::string_view name) {
    std::string path(folder);
    while (!name.empty() && name.front() == '/') name.remove_prefix(1);
    if (!path.empty() && path.back() != '/') path += '/';
    path += name;
    return path;
}

std::string_view FileNameOf(std::string_view path) {
    size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string_view ExtensionOf(std::string_view path) {
    std::string_view name = FileNameOf(path);
    // Only the file name is searched: "a.d/file" has no extension, "x.tar.gz" gives "gz".
    size_t dot = name.rfind('.');
    return dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
}

}  // namespace platform

#pragma once
// The application folder the build lays out, for the benchmarks that start the tool on it.
#include <cstdlib>
#include <filesystem>

// $TVK_APP_DIR, else appfolder beside this program's folder.
inline std::filesystem::path SampleFolder() {
    if (const char* dir = std::getenv("TVK_APP_DIR")) return dir;
    std::error_code ec;
    return std::filesystem::read_symlink("/proc/self/exe", ec).parent_path().parent_path() / "appfolder";
}

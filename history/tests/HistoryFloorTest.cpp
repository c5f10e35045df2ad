// The history readers stand on the floors below the function folders: no reader's source includes a
// header of the logger's folder (monitor/), whose time and operation-status texts they once borrowed.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/Files.h"
#include "tests/support/TestFolders.h"

namespace {

TEST(HistoryFloor, NoReaderIncludesTheMonitorFolder) {
    const std::filesystem::path root = std::filesystem::path(testfolders::SourceDir()) / "history";
    ASSERT_TRUE(std::filesystem::is_directory(root)) << root;
    std::vector<std::string> found;
    int files = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        const std::filesystem::path& path = entry.path();
        const std::string ext = path.extension().string();
        if (!entry.is_regular_file() || (ext != ".h" && ext != ".cpp")) continue;
        const std::string relative = std::filesystem::relative(path, root).generic_string();
        if (relative.rfind("tests/", 0) == 0 || relative.find("/tests/") != std::string::npos) continue;
        ++files;
        const std::string text = platform::ReadWholeFile(path.string());
        for (size_t at = text.find("#include \"monitor/"); at != std::string::npos;
             at = text.find("#include \"monitor/", at + 1))
            found.push_back(relative + ": " + text.substr(at, text.find('\n', at) - at));
    }
    EXPECT_GT(files, 20);
    EXPECT_TRUE(found.empty()) << ::testing::PrintToString(found);
}

}  // namespace

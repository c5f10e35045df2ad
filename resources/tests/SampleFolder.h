#pragma once
// The laid-out sample application folder copied into a test's own folder, every simulated gauge fresh
// (no state files), made the application folder, with the process objects built on it.
#include <filesystem>
#include <string>

#include "app/shell/ProcessObjects.h"
#include "platform/AppFolder.h"
#include "tests/support/TestFolders.h"

inline void StartInSampleFolderCopy(const std::string& folder) {
    namespace fs = std::filesystem;
    fs::copy(testfolders::AppDir(), folder,
             fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().extension() == ".state") fs::remove(entry.path());
    platform::SetAppFolder(folder);
    CreateProcessObjects();
}

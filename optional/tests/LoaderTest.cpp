// The tool's loader takes both built libraries as present: every name it looks up resolves.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/TVK_RAZA2App.h"
#include "platform/AppFolder.h"
#include "platform/TempFolder.h"

TEST(DriverLoader, BothLibrariesArePresent) {
    platform::TempFolder dir;
    std::filesystem::copy_file(GPIB_LIBRARY, dir.PathOf(kGpibLibraryFile));
#ifdef MAIL_LIBRARY
    std::filesystem::copy_file(MAIL_LIBRARY, dir.PathOf(kMailLibraryFile));
#endif
    const std::string previous = platform::AppFolder();
    platform::SetAppFolder(dir.Path());
    CreateTheApp();
    EXPECT_EQ(theApp.gpibPresent, 1) << theApp.gpibLibrary.Error();
#ifdef MAIL_LIBRARY
    EXPECT_EQ(theApp.mailPresent, 1) << theApp.mailLibrary.Error();
#endif
    DestroyTheApp();
    platform::SetAppFolder(previous);
}

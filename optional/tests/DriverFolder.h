#pragma once
// An application folder for the driver tests: the built library copied in with its options file (and the
// cipher's key file), loaded through the same loader as the tool's.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/Library.h"
#include "platform/TempFolder.h"

namespace ktxtest {

class DriverFolder {
  public:
    DriverFolder(const char* builtLibrary, const char* name, const std::string& optionsFile,
                 const std::string& options) {
        std::filesystem::copy_file(builtLibrary, dir.PathOf(name));
        dir.Write(optionsFile, options);
        std::filesystem::create_directories(dir.PathOf("configuration"));
        std::filesystem::copy_file(KEY_FILE, dir.PathOf("configuration/tvkcrypt.key"));
        EXPECT_EQ(library.Load(dir.PathOf(name)), 1) << library.Error();
    }
    template <class F>
    F Entry(const char* name) const {
        F f = library.Function<F>(name);
        EXPECT_NE(f, nullptr) << name;
        return f;
    }

    platform::TempFolder dir;
    platform::Library library;
};

}  // namespace ktxtest

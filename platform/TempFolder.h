#pragma once
// A fresh, empty folder for one test, removed with everything in it when the object goes.
#include <string>

#include "platform/Files.h"

namespace platform {

class TempFolder {
  public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& Path() const { return path_; }
    std::string PathOf(const std::string& relative) const;  // Path() + '/' + relative
    // Writes content byte for byte (folders created as needed); returns the full path.
    std::string Write(const std::string& relative, const std::string& content) const;
    // Content of a file, "" when it cannot be read.
    std::string Read(const std::string& relative) const;

  private:
    std::string path_;
};

}  // namespace platform

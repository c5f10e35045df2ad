#pragma once
// What every fuzz target shares: a user that answers nothing, virtual time, and a fresh application
// folder of this process for the files the code under test reads by path.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/TempFolder.h"
#include "platform/Ui.h"
#include "platform/VirtualClock.h"

namespace fuzzing {

// Boxes must not block a fuzzing run: each is answered with the answer that changes nothing, and every
// file choice is cancelled, except that an open dialog gives openName when a target set one.
class SilentUi : public platform::Ui {
  public:
    platform::Answer MessageBox(const std::string& text, const std::string& caption,
                                platform::Buttons buttons, platform::Icon icon) override;
    platform::FileChoice OpenFile(const platform::FileDialog&) override;
    platform::FileChoice SaveFile(const platform::FileDialog&) override;
    std::string GetFolderName(const std::string&, const std::string&) override;
    std::string ClipboardText() override;
    void SetClipboardText(const std::string&) override;
    size_t boxes = 0;      // boxes shown so far
    std::string openName;  // what the open dialogs choose ("": cancelled)
};

// The silent user, the virtual clock and the folder, installed on first use for the whole process; the
// folder is the application folder and is removed at exit.
struct World {
    World();
    SilentUi ui;
    platform::VirtualClock clock;
    // Files are rewritten at every run: a disk file system flushes a truncated or replaced file on close
    // and costs milliseconds each, so the folder is made in memory (/dev/shm) where there is one.
    bool inMemory;
    platform::TempFolder folder;
    // Removes everything in the folder (the folder stays).
    void Clear() const;
    // True when path names something strictly inside the folder (after resolving "." and ".."), so a
    // fuzzed option that names a file can never reach outside it.
    bool Inside(const std::string& path) const;
};
World& Quiet();

inline std::string_view Text(const uint8_t* data, size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

// Several files in one input: the parts between lines that hold exactly kPartSeparator.
inline constexpr std::string_view kPartSeparator = "%%%%";
std::vector<std::string_view> SplitParts(std::string_view text, size_t maxParts);

// Writes the shipped key file into configuration/ of the folder (Clear removes it).
void InstallShippedKey();
// plain enciphered as the tool saves data images (the shipped key, variant 1); plain itself when the
// cipher refuses it (a text that is not UTF-8), so the decipher step sees it as it is.
std::string Enciphered(std::string_view plain);

// A file of the source tree (the shipped samples), "" when it cannot be read.
std::string SourceFile(const std::string& relative);

}  // namespace fuzzing

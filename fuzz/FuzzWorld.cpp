/*
 * Builds, once per process through Quiet, a UI that refuses every box and cancels saves, a virtual
 * clock and a temporary application folder, and installs them as the platform's own. Helpers split
 * one fuzz input into several files, check that a fuzzed path stays inside the folder, copy the
 * shipped key into it, and encipher text as data images are saved.
 */
#include "fuzz/FuzzWorld.h"

#include <stdlib.h>

#include <filesystem>

#include "definitions/Cipher.h"
#include "platform/AppFolder.h"
#include "platform/Clock.h"

namespace fuzzing {

platform::Answer SilentUi::MessageBox(const std::string&, const std::string&, platform::Buttons buttons,
                                      platform::Icon) {
    ++boxes;
    return platform::Refusal(buttons);
}
platform::FileChoice SilentUi::OpenFile(const platform::FileDialog&) { return {.path = openName, .filter = 0}; }
platform::FileChoice SilentUi::SaveFile(const platform::FileDialog&) { return {}; }
std::string SilentUi::GetFolderName(const std::string&, const std::string&) { return {}; }
std::string SilentUi::ClipboardText() { return {}; }
void SilentUi::SetClipboardText(const std::string&) {}

namespace {
// TMPDIR must point at /dev/shm before the folder is made. Where /dev/shm is not a directory, this
// returns false and leaves TMPDIR alone.
bool PreferMemoryFolder() {
    std::error_code ec;
    if (!std::filesystem::is_directory("/dev/shm", ec)) return false;
    setenv("TMPDIR", "/dev/shm", 1);
    return true;
}
}  // namespace

// Members are built in declaration order and inMemory is declared before folder, so TMPDIR is
// already set when the TempFolder is made. An empty path means no folder was made, and the
// constructor traps.
World::World() : inMemory(PreferMemoryFolder()) {
    if (folder.Path().empty()) __builtin_trap();
    platform::SetUi(&ui);
    platform::SetClock(&clock);
    platform::SetAppFolder(folder.Path());
}

void World::Clear() const {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path(), ec))
        std::filesystem::remove_all(entry.path(), ec);
}

// Paths holding a NUL byte are refused, and the rest are normalized lexically. For example,
// root/a/../../x becomes a path beside root and fails the prefix test, the length test excludes
// root itself, and any "/.." left after normalizing is refused.
bool World::Inside(const std::string& path) const {
    if (path.find('\0') != std::string::npos) return false;
    const std::filesystem::path normal = std::filesystem::path(path).lexically_normal();
    const std::string text = normal.string();
    const std::string root = folder.Path() + "/";
    return text.size() > root.size() && text.compare(0, root.size(), root) == 0 &&
           text.find("/..") == std::string::npos;
}

World& Quiet() {
    static World world;
    return world;
}

// With maxParts 2, "a\n%%%%\nb" splits at index 2 into "a\n" and "b". The last part takes the rest
// unsplit, and a maxParts of 0 or 1 returns the whole text.
std::vector<std::string_view> SplitParts(std::string_view text, size_t maxParts) {
    std::vector<std::string_view> parts;
    size_t start = 0;
    while (parts.size() + 1 < maxParts) {
        size_t at = text.find(kPartSeparator, start);
        // Only a whole line counts.
        while (at != std::string_view::npos &&
               !((at == 0 || text[at - 1] == '\n') &&
                 (at + kPartSeparator.size() == text.size() || text[at + kPartSeparator.size()] == '\n')))
            at = text.find(kPartSeparator, at + 1);
        if (at == std::string_view::npos) break;
        parts.push_back(text.substr(start, at - start));
        // The +1 skips the newline after the separator, and min keeps start within the text when
        // the separator ends it.
        start = std::min(text.size(), at + kPartSeparator.size() + 1);
    }
    parts.push_back(text.substr(start));
    return parts;
}

namespace {
const std::string& ShippedKeyText() {
    static const std::string text = SourceFile("resources/config/configuration/tvkcrypt.key");
    return text;
}
}  // namespace

void InstallShippedKey() { Quiet().folder.Write("configuration/tvkcrypt.key", ShippedKeyText()); }

// The cipher and keys are made on the first call, which installs the key file and loads it,
// trapping if it cannot. Later Clear calls leave the cached keys as they are.
std::string Enciphered(std::string_view plain) {
    static definitions::Cipher cipher;
    static const definitions::CipherKeys keys = [] {
        InstallShippedKey();
        definitions::CipherKeys k;
        std::string err;
        if (!definitions::LoadKeyFile(definitions::DefaultKeyFilePath(), k, err)) __builtin_trap();
        return k;
    }();
    std::string hex, err;
    return cipher.Encipher(plain, keys, 1, hex, err) ? hex : std::string(plain);
}

std::string SourceFile(const std::string& relative) {
    return platform::ReadWholeFile(std::string(TVK_SOURCE_DIR) + "/" + relative);
}

}  // namespace fuzzing

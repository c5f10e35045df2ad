#pragma once
// The application folder: the process's current directory at start. Every file the tool reads or writes
// (options, configuration, optional libraries, logs) is found relative to it, not to the program's folder.
#include <string>
#include <string_view>

namespace platform {

// Captures the current directory as the application folder (the shell calls it once at start).
void InitAppFolder();
// Makes folder the application folder (tests).
void SetAppFolder(const std::string& folder);
// The application folder, without a trailing '/' (except for "/"); captured on first use when
// InitAppFolder was not called.
std::string AppFolder();
// relative joined to the application folder with '/'.
std::string PathIn(std::string_view relative);

// Path helpers on '/' paths.
std::string JoinPath(std::string_view folder, std::string_view name);
std::string_view FileNameOf(std::string_view path);  // after the last '/'
// Extension of the file name after its last '.', without the dot; "" when the name has none. A '.' in a
// folder name never counts.
std::string_view ExtensionOf(std::string_view path);

}  // namespace platform

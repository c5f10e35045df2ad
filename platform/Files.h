#pragma once
// Whole-file reads: the definitions, images, imports and option files the tool reads in one piece.
#include <string>

namespace platform {

// The bytes of a regular file, as they are; false when there is no such file (a folder included) or it
// could not be read.
bool ReadWholeFile(const std::string& path, std::string& text);
// The same, "" when the file cannot be read: for readers to whom a missing file reads as an empty one.
std::string ReadWholeFile(const std::string& path);

}  // namespace platform

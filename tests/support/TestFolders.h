#pragma once
// Where a test program finds the sources and the laid-out application folder. The paths are compiled into
// one small object of their own rather than into each test, so that a build from a clone elsewhere takes
// every other object from the compiler cache.
namespace testfolders {
const char* SourceDir();
const char* AppDir();
}  // namespace testfolders

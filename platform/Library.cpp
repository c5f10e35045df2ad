/*
 * Wraps one dlopen handle: Load releases any earlier handle, then opens the file with every symbol
 * bound at once and kept out of the global namespace, and a move hands the handle over, leaving
 * the source empty so that only one object ever closes it.
 */
#include "platform/Library.h"

#include <dlfcn.h>

#include <utility>

namespace platform {

Library::Library(Library&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)), error_(std::move(other.error_)) {}

Library& Library::operator=(Library&& other) noexcept {
    if (this != &other) {
        Unload();
        handle_ = std::exchange(other.handle_, nullptr);
        error_ = std::move(other.error_);
    }
    return *this;
}

int Library::Load(const std::string& path) {
    Unload();
    // A bare name would make dlopen search the system's library path instead of the given folder.
    std::string file = path.find('/') == std::string::npos ? "./" + path : path;
    handle_ = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_) {
        const char* e = dlerror();
        // dlerror can return null, so a fallback text naming the path as given keeps Error() from
        // coming back empty after a failed load.
        error_ = e ? e : "cannot load " + path;
        return 0;
    }
    error_.clear();
    return 1;
}

void Library::Unload() {
    if (handle_) {
        dlclose(handle_);
        handle_ = nullptr;
    }
}

void* Library::Symbol(const std::string& name) const {
    if (!handle_) return nullptr;
    return dlsym(handle_, name.c_str());
}

}  // namespace platform

#pragma once
// The folder a driver library was loaded from: the tool loads both from its application folder, so their
// options files (and the mail library's key file) are found beside them whatever the current directory.
#include <dlfcn.h>

#include <string>

namespace ktx {

inline std::string OwnFolder(const void* anySymbol) {
    Dl_info info{};
    if (dladdr(anySymbol, &info) == 0 || info.dli_fname == nullptr) return ".";
    const std::string file = info.dli_fname;
    const size_t slash = file.rfind('/');
    return slash == std::string::npos ? "." : file.substr(0, slash);
}

}  // namespace ktx

#pragma once
// A folder that takes no new file, for the tests of every function that writes one: no file can be created,
// replaced, renamed or deleted in it, and a file already there can still be read.
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <utility>

// A test run as root would write, or read, where a user's tool may not: the thread (and the threads it starts
// later) gives up its override of file permissions, or takes it back where it may.
inline void SetPermissionOverride(bool on) {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct caps[2] = {};
    if (syscall(SYS_capget, &header, caps) != 0) return;
    constexpr uint32_t kOverride = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH);
    if (on && (caps[0].permitted & kOverride) == 0) return;
    caps[0].effective =
        on ? caps[0].effective | (caps[0].permitted & kOverride) : caps[0].effective & ~kOverride;
    syscall(SYS_capset, &header, caps);
}

// Makes a folder take no new file (and no rename or deletion in it), as its owner's chmod does; the override
// of file permissions goes while the folder is unwritable and comes back with its write permission.
inline void SetFolderWritable(const std::string& folder, bool writable) {
    if (writable) {
        SetPermissionOverride(true);
        chmod(folder.c_str(), 0755);
    } else {
        chmod(folder.c_str(), 0555);
        SetPermissionOverride(false);
    }
}

// The folder unwritable for a scope.
class UnwritableFolder {
  public:
    explicit UnwritableFolder(std::string folder) : folder_(std::move(folder)) {
        SetFolderWritable(folder_, false);
    }
    ~UnwritableFolder() { SetFolderWritable(folder_, true); }
    UnwritableFolder(const UnwritableFolder&) = delete;
    UnwritableFolder& operator=(const UnwritableFolder&) = delete;

  private:
    std::string folder_;
};

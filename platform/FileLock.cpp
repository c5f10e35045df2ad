#include "platform/FileLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

namespace {
std::string ReadAll(int fd) {
    std::string text;
    char b[128];
    off_t at = 0;
    for (ssize_t n; (n = pread(fd, b, sizeof b, at)) > 0 && text.size() < 1024; at += n)
        text.append(b, size_t(n));
    return text;
}

// The lock file, for writing where this process may write it; else read only (the lock needs no write: a
// file another user's tool made read-only still locks, it only takes no holder's text). Only a plain file
// is one: a folder or a pipe of that name is no lock.
int OpenLockFile(const std::string& path) {
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    struct stat st {};
    if (fd >= 0 && (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
        close(fd);
        fd = -1;
    }
    return fd;
}
}  // namespace

FileLock::Take FileLock::TryTake(const std::string& path, const std::string& holder) {
    Release();
    holder_.clear();
    const int fd = OpenLockFile(path);
    if (fd < 0) return Take::NoFile;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const bool held = errno == EWOULDBLOCK;
        if (held) holder_ = ReadAll(fd);
        close(fd);
        return held ? Take::Held : Take::NoFile;
    }
    fd_ = fd;
    // Who holds it, for a taker refused meanwhile; a file that takes no text still locks.
    if (ftruncate(fd_, 0) == 0) (void)!pwrite(fd_, holder.data(), holder.size(), 0);
    return Take::Taken;
}

void FileLock::Release() {
    if (fd_ < 0) return;
    (void)!ftruncate(fd_, 0);
    flock(fd_, LOCK_UN);
    close(fd_);
    fd_ = -1;
}

FolderLock::FolderLock(const std::string& folder) {
    fd_ = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ < 0) return;
    int taken;
    while ((taken = flock(fd_, LOCK_EX)) != 0 && errno == EINTR) {
    }
    if (taken != 0) {
        close(fd_);
        fd_ = -1;
    }
}

FolderLock::~FolderLock() {
    if (fd_ < 0) return;
    flock(fd_, LOCK_UN);
    close(fd_);
}

}  // namespace platform

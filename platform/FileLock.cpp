#include "platform/FileLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

namespace platform {

namespace {
// A path replaced or deleted between an open and its lock is opened again; a world that keeps doing it
// gets no lock after this many tries.
constexpr int kTries = 64;

std::string ReadAll(int fd) {
    std::string text;
    char b[128];
    off_t at = 0;
    for (ssize_t n; (n = pread(fd, b, sizeof b, at)) > 0 && text.size() < 1024; at += n)
        text.append(b, size_t(n));
    return text;
}

// The file to lock, for writing where this process may write it; else read only (the lock needs no write: a
// file another user's tool made read-only still locks, it only takes no holder's text). Only a plain file
// is one: a folder or a pipe of that name is no lock, and a pipe's open never waits for a writer.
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

// Whether the path still names the file open at fd: a lock on a file deleted or replaced since guards
// nothing any other taker can find.
bool StillNamed(int fd, const std::string& path) {
    struct stat held {
    }, named{};
    return fstat(fd, &held) == 0 && stat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
           held.st_ino == named.st_ino;
}

std::string FolderOf(const std::string& path) {
    const std::string folder = std::filesystem::path(path).parent_path().string();
    return folder.empty() ? "." : folder;
}

// Locks the open file: Yes where the path still names it once locked (Moved: let go again, the path names
// another file now), Held where another holds it and the take does not wait.
enum class Locked { Yes, Held, Moved, Failed };
Locked LockNamed(int fd, const std::string& path, bool wait) {
    int r;
    while ((r = flock(fd, wait ? LOCK_EX : LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
    }
    if (r != 0) return errno == EWOULDBLOCK ? Locked::Held : Locked::Failed;
    if (StillNamed(fd, path)) return Locked::Yes;
    flock(fd, LOCK_UN);
    return Locked::Moved;
}
}  // namespace

FileLock::Take FileLock::TryTake(const std::string& path, const std::string& holder) {
    Release();
    holder_.clear();
    // The folder first: its lock holds whatever becomes of the lock file.
    folder_ = open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder_ < 0) return Take::NoFile;
    if (flock(folder_, LOCK_EX | LOCK_NB) != 0) {
        const bool held = errno == EWOULDBLOCK;
        if (const int fd = OpenLockFile(path); fd >= 0) {
            if (held) holder_ = ReadAll(fd);
            close(fd);
        }
        Release();
        return held ? Take::Held : Take::NoFile;
    }
    for (int t = 0; t < kTries; ++t) {
        const int fd = OpenLockFile(path);
        if (fd < 0) break;
        const Locked locked = LockNamed(fd, path, false);
        if (locked == Locked::Yes) {
            fd_ = fd;
            // Who holds it, for a taker refused meanwhile; a file that takes no text still locks.
            if (ftruncate(fd_, 0) == 0) (void)!pwrite(fd_, holder.data(), holder.size(), 0);
            return Take::Taken;
        }
        if (locked == Locked::Held) holder_ = ReadAll(fd);
        close(fd);
        if (locked != Locked::Moved) {
            Release();
            return locked == Locked::Held ? Take::Held : Take::NoFile;
        }
    }
    Release();
    return Take::NoFile;
}

void FileLock::Release() {
    if (fd_ >= 0) {
        (void)!ftruncate(fd_, 0);
        flock(fd_, LOCK_UN);
        close(fd_);
        fd_ = -1;
    }
    if (folder_ >= 0) {
        flock(folder_, LOCK_UN);
        close(folder_);
        folder_ = -1;
    }
}

FileWriteLock::FileWriteLock(const std::string& path) {
    // A lock had on a file that is no longer the one the path names means that a writer replaced it
    // meanwhile: it made progress, so the next file is waited for again, however many writes the writers
    // before this one make. What keeps the lock from being had otherwise leaves it unheld.
    for (;;) {
        const int fd = OpenLockFile(path);
        if (fd < 0) return;
        const Locked locked = LockNamed(fd, path, true);
        if (locked == Locked::Yes) {
            fd_ = fd;
            return;
        }
        close(fd);
        if (locked != Locked::Moved) return;
    }
}

FileWriteLock::~FileWriteLock() {
    if (fd_ < 0) return;
    flock(fd_, LOCK_UN);
    close(fd_);
}

}  // namespace platform

#include "platform/FileLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string_view>
#include <vector>

#include "platform/Files.h"

namespace platform {

namespace {
// A path replaced or deleted between an open and a lock that does not wait is opened again; a world that
// keeps doing it gets no lock after this many tries.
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

// The lock file's text: the holder's port, then the id of its process, a line each.
std::string HolderText(const std::string& holder) { return holder + "\n" + std::to_string(getpid()) + "\n"; }

// A file as /proc/locks names it: "major:minor:inode", the device's numbers in hex.
std::string LocksName(int fd) {
    struct stat st {};
    if (fstat(fd, &st) != 0) return "";
    char name[64];
    std::snprintf(name, sizeof name, "%02x:%02x:%lu", major(st.st_dev), minor(st.st_dev),
                  static_cast<unsigned long>(st.st_ino));
    return name;
}

std::vector<std::string_view> Words(std::string_view line) {
    std::vector<std::string_view> words;
    for (size_t at = 0; (at = line.find_first_not_of(' ', at)) != std::string_view::npos;) {
        const size_t end = std::min(line.find(' ', at), line.size());
        words.push_back(line.substr(at, end - at));
        at = end;
    }
    return words;
}

// Whether process pid holds a flock on every one of files. A line of /proc/locks: "1: FLOCK ADVISORY WRITE
// <pid> <major:minor:inode> 0 EOF"; one with "->" after the number is a taker still waiting.
bool HoldsFlocks(std::string_view pid, std::vector<std::string> files) {
    const std::string locks = ReadWholeFile("/proc/locks");
    for (size_t at = 0; at < locks.size() && !files.empty();) {
        const size_t end = std::min(locks.find('\n', at), locks.size());
        const std::vector<std::string_view> w = Words(std::string_view(locks).substr(at, end - at));
        at = end + 1;
        if (w.size() < 6 || w[1] != "FLOCK" || w[4] != pid) continue;
        files.erase(std::remove(files.begin(), files.end(), w[5]), files.end());
    }
    return files.empty();
}

// The port in the lock file's text, where its holder is known: the process whose id is written beside it
// holds the flock on the folder and on this very file, as the system itself reports. The text alone proves
// nothing: a lock file replaced while held says what its maker wrote, and one the next holder could not write
// (read only) still names the killed tool that wrote it. A process that holds both locks took the lock before
// it wrote, so the text is that holder's own. Anything else (an old file with a bare port, no /proc, a file
// system that names its files otherwise in /proc/locks than stat does) is a holder not known: "".
std::string KnownHolder(const std::string& text, int folder, int file) {
    if (text.size() < 2 || text.back() != '\n') return "";
    const size_t line = text.rfind('\n', text.size() - 2);
    if (line == std::string::npos) return "";
    const std::string_view pid = std::string_view(text).substr(line + 1, text.size() - line - 2);
    if (pid.empty() || pid.find_first_not_of("0123456789") != std::string_view::npos) return "";
    const std::string folderName = LocksName(folder), fileName = LocksName(file);
    if (folderName.empty() || fileName.empty() || !HoldsFlocks(pid, {folderName, fileName})) return "";
    return text.substr(0, line);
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
            if (held) holder_ = KnownHolder(ReadAll(fd), folder_, fd);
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
            const std::string text = HolderText(holder);
            if (ftruncate(fd_, 0) == 0) (void)!pwrite(fd_, text.data(), text.size(), 0);
            return Take::Taken;
        }
        if (locked == Locked::Held) holder_ = KnownHolder(ReadAll(fd), folder_, fd);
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

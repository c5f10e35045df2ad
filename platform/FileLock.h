#pragma once
// Locks that keep two tools started from one folder apart (flock(2)): the system drops them with the
// process, so a killed tool never leaves one held.
#include <string>

namespace platform {

// The lock of a folder's shared files, taken through a lock file in it: held while a process works on what
// it guards. It locks the folder itself, and the lock file too: a lock file deleted or replaced while the
// lock is held lets no second taker through (its file only says who holds it). Taking it never waits: a lock
// held elsewhere (another process, or another taker in this one) is refused at once, with the holder's text
// where the holder is known. A file this process may only read still locks (flock needs no write access);
// its holder's text is then not written. One lock file a folder: two in one folder would lock each other out.
class FileLock {
  public:
    enum class Take {
        Taken,   // this object holds the lock
        Held,    // another holds it: Holder() says who, where that is known
        NoFile,  // no plain file there could be created or opened, not even to read: no lock can be taken
    };

    FileLock() = default;
    ~FileLock() { Release(); }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    // Takes the lock of the file at path (created when missing) and writes holder, with this process's id,
    // into the file where it may.
    Take TryTake(const std::string& path, const std::string& holder);
    // Empties the file and lets the lock go.
    void Release();
    bool Held() const { return fd_ >= 0; }
    // The holder's text, after a refused TryTake, only where the process that wrote it holds the lock now;
    // "" where the holder is not known (it wrote nothing yet, or the file's text is not the holder's own: a
    // file replaced meanwhile, one a killed tool left that the next holder could not write, an old one).
    const std::string& Holder() const { return holder_; }

  private:
    int fd_ = -1;
    int folder_ = -1;
    std::string holder_;
};

// Held while a writer, of this process or another, reads, changes and replaces the file at path (replaced
// whole by rename, so the lock is taken on the file the path names once it is held: a writer that waited
// on a file replaced meanwhile waits for the new one). Taking it blocks until the writers before it are done,
// however many writes they make. A file missing is created empty, so that the first two writers are kept
// apart too. Where no lock can be had (no plain file at path that can be opened, a flock that fails), it is
// not held, and the write it guards is not to be made.
class FileWriteLock {
  public:
    explicit FileWriteLock(const std::string& path);
    ~FileWriteLock();
    FileWriteLock(const FileWriteLock&) = delete;
    FileWriteLock& operator=(const FileWriteLock&) = delete;

    bool Held() const { return fd_ >= 0; }

  private:
    int fd_ = -1;
};

}  // namespace platform

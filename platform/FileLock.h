#pragma once
// A lock on a file, held while a process works on what the file guards (flock(2)): the system drops it with
// the process, so a killed tool never leaves it held; the file itself may stay. Taking it never waits: a lock
// held elsewhere (another process, or another open of the same file in this one) is refused at once, with
// what its holder wrote into the file. A file this process may only read still locks (flock needs no write
// access); its holder's text is then not written.
#include <string>

namespace platform {

class FileLock {
  public:
    enum class Take {
        Taken,   // this object holds the lock
        Held,    // another holds it: Holder() says what that one wrote
        NoFile,  // no plain file there could be created or opened, not even to read: no lock can be taken
    };

    FileLock() = default;
    ~FileLock() { Release(); }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    // Takes the lock of the file at path (created when missing) and writes holder into the file where it may.
    Take TryTake(const std::string& path, const std::string& holder);
    // Empties the file and lets the lock go.
    void Release();
    bool Held() const { return fd_ >= 0; }
    // What the holder wrote, after a refused TryTake ("" when it wrote nothing yet).
    const std::string& Holder() const { return holder_; }

  private:
    int fd_ = -1;
    std::string holder_;
};

// Held while a writer, of this process or another, reads, changes and replaces a file of folder: flock on the
// folder itself, so no lock file is left behind. Taking it waits for the writer before it, whose hold is short.
class FolderLock {
  public:
    explicit FolderLock(const std::string& folder);
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    bool Held() const { return fd_ >= 0; }

  private:
    int fd_ = -1;
};

}  // namespace platform

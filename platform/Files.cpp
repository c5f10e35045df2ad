#include "platform/Files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>

namespace platform {

bool ReadWholeFile(const std::string& path, std::string& text) {
    text.clear();
    // A folder opens as a stream but reading it throws.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return false;
    std::ifstream file(path, std::ios::binary);
    if (!file) return false;
    const auto size = std::filesystem::file_size(path, ec);
    if (!ec) text.reserve(size_t(size));
    char chunk[65536];
    while (file.read(chunk, sizeof chunk) || file.gcount() > 0) text.append(chunk, size_t(file.gcount()));
    return !file.bad();
}

std::string ReadWholeFile(const std::string& path) {
    std::string text;
    return ReadWholeFile(path, text) ? text : std::string();
}

void RemoveHalfWritten(const std::string& path) {
    // Only a regular file: a device such as a printer or /dev/null keeps its node.
    std::error_code ec;
    if (std::filesystem::is_regular_file(path, ec)) std::filesystem::remove(path, ec);
}

namespace {

FileWrite WriteAndClose(std::FILE* file, const std::string& path, std::string_view text) {
    if (file == nullptr) return FileWrite::NotOpened;
    bool ok = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    if (std::fclose(file) != 0) ok = false;  // a full disk may tell only here
    if (ok) return FileWrite::Written;
    RemoveHalfWritten(path);
    return FileWrite::CutShort;
}

int CreateOwnTempFile(const std::string& path, std::string& temp) {
    static std::atomic<unsigned> count{0};
    const std::filesystem::path p(path);
    for (int tries = 0; tries < 100; ++tries) {
        const std::string name = "." + p.filename().string() + "." + std::to_string(getpid()) + "." +
                                 std::to_string(count++) + ".tmp";
        temp = (p.parent_path() / name).string();
        const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

bool WriteAllTo(int fd, std::string_view bytes) {
    for (size_t at = 0; at < bytes.size();) {
        const ssize_t n = write(fd, bytes.data() + at, bytes.size() - at);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        at += size_t(n);
    }
    return true;
}

// Cuts a regular file back to length; a device or pipe has no length to go back to.
void CutBack(int fd, off_t length) {
    struct stat st {};
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > length) (void)ftruncate(fd, length);
}

// "<name>-<n>.<ext>": the number before the file name's extension, never in a folder's name.
std::string NumberedName(const std::string& path, int n) {
    const size_t slash = path.rfind('/');
    size_t dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) dot = path.size();
    return path.substr(0, dot) + "-" + std::to_string(n) + path.substr(dot);
}

}  // namespace

FileWrite WriteWholeFile(const std::string& path, std::string_view text) {
    return WriteAndClose(std::fopen(path.c_str(), "wb"), path, text);
}

std::vector<std::FILE*> CreateNewFiles(std::vector<std::string>& paths) {
    // A folder holding this many files of one name is taken as full.
    constexpr int kMostNumbers = 10000;
    for (int n = 1; n <= kMostNumbers; ++n) {
        std::vector<std::FILE*> files;
        std::vector<std::string> names;
        bool taken = false;
        for (const std::string& path : paths) {
            names.push_back(n == 1 ? path : NumberedName(path, n));
            // "x": the open fails where a file of that name exists, instead of emptying it.
            std::FILE* file = std::fopen(names.back().c_str(), "wbx");
            if (file == nullptr) {
                taken = errno == EEXIST;
                break;
            }
            files.push_back(file);
        }
        if (files.size() == paths.size()) {
            paths = std::move(names);
            return files;
        }
        // The files this number gave are new and empty: nobody else's.
        for (size_t k = 0; k < files.size(); ++k) {
            std::fclose(files[k]);
            std::remove(names[k].c_str());
        }
        if (!taken || n == kMostNumbers) {
            paths = {paths[files.size()]};
            return {};
        }
    }
    return {};
}

std::FILE* CreateNewFile(std::string& path) {
    std::vector<std::string> paths{path};
    const std::vector<std::FILE*> files = CreateNewFiles(paths);
    if (files.empty()) return nullptr;
    path = paths.front();
    return files.front();
}

FileWrite WriteNewFile(std::string& path, std::string_view text) {
    std::FILE* file = CreateNewFile(path);
    return WriteAndClose(file, path, text);
}

AppendingFile::AppendingFile(const std::string& path)
    : fd_(open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666)) {}

AppendingFile::AppendingFile(std::FILE* opened) {
    if (opened == nullptr) return;
    // Written through a descriptor of its own, so that no stream buffer holds a piece that was cut off.
    fd_ = fcntl(fileno(opened), F_DUPFD_CLOEXEC, 0);
    std::fclose(opened);
}

long long AppendingFile::Size() const {
    struct stat st {};
    return fd_ >= 0 && fstat(fd_, &st) == 0 ? static_cast<long long>(st.st_size) : -1;
}

bool AppendingFile::Append(std::string_view text) {
    if (fd_ < 0) return false;
    const off_t before = lseek(fd_, 0, SEEK_END);
    if (before >= 0 && start_ < 0) start_ = before;
    if (WriteAllTo(fd_, text)) return true;
    if (before >= 0) CutBack(fd_, before);
    return false;
}

bool AppendingFile::Close() {
    if (fd_ < 0) return false;
    const int fd = fd_;
    fd_ = -1;
    // The close lets go of the descriptor: a second one cuts the file back where the close failed.
    const int spare = start_ >= 0 ? fcntl(fd, F_DUPFD_CLOEXEC, 0) : -1;
    const bool closed = close(fd) == 0;
    if (spare >= 0) {
        if (!closed) CutBack(spare, off_t(start_));
        close(spare);
    }
    return closed;
}

AppendingFile OpenAppending(std::string& path, bool begins) {
    return begins ? AppendingFile(CreateNewFile(path)) : AppendingFile(path);
}

bool ReplaceWholeFile(const std::string& path, std::string_view bytes) {
    std::string temp;
    const int fd = CreateOwnTempFile(path, temp);
    if (fd < 0) return false;
    bool whole = WriteAllTo(fd, bytes);
    if (close(fd) != 0) whole = false;  // a full disk may tell only at the close
    std::error_code ec;
    const auto status = std::filesystem::status(path, ec);
    if (whole && !ec && std::filesystem::exists(status))
        std::filesystem::permissions(temp, status.permissions(), ec);
    if (!whole || std::rename(temp.c_str(), path.c_str()) != 0) {
        unlink(temp.c_str());
        return false;
    }
    return true;
}

std::string FileNotWrittenText(std::string_view path) {
    return "File [" + std::string(path) + "] can't be written.";
}

std::string CreatedAsText(const std::vector<std::string>& paths) {
    std::string text = "Created as ";
    for (size_t k = 0; k < paths.size(); ++k) {
        if (k > 0) text += k + 1 == paths.size() ? " and " : ", ";
        text += "[" + paths[k] + "]";
    }
    return text + (paths.size() == 1 ? ": the name was taken." : ": a name was taken.");
}

std::string WithCreatedAs(std::string_view text, const std::vector<std::string>& numbered) {
    return numbered.empty() ? std::string(text) : std::string(text) + "\n" + CreatedAsText(numbered);
}

std::string OptionNotSavedText(std::string_view path) {
    return FileNotWrittenText(path) + "\nThe setting holds only until the tool is closed.";
}

std::string FileFailureText(std::string_view text, std::string_view path) {
    return std::string(text) + "\n" + FileNotWrittenText(path);
}

std::string FileReadFailureText(std::string_view text, std::string_view path) {
    return std::string(text) + "\nFile [" + std::string(path) + "] can't be read.";
}

}  // namespace platform

#pragma once
// A disk that fills up, for tests: the files of this process grow to at most a number of bytes for a scope,
// and a write beyond it fails (EFBIG) after what fits went in, instead of ending the process.
#include <sys/resource.h>

#include <csignal>

namespace platform {

class FileSizeLimit {
  public:
    // 0: no limit of its own, the scope changes nothing.
    explicit FileSizeLimit(rlim_t bytes) : active_(bytes > 0) {
        if (!active_) return;
        getrlimit(RLIMIT_FSIZE, &old_);
        previous_ = std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{bytes, old_.rlim_max};
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        if (!active_) return;
        setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, previous_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

  private:
    bool active_;
    rlimit old_{};
    void (*previous_)(int) = nullptr;
};

}  // namespace platform

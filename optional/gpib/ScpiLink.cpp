#include "optional/gpib/ScpiLink.h"

#include <fcntl.h>
#include <linux/usb/tmc.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace ktx {
namespace {

constexpr const char* kDefaultPort = "5025";
constexpr size_t kMaxReply = 64 * 1024;        // a reply longer than this is no reading: refuse it
constexpr unsigned kUsbtmcMinTimeoutMs = 100;  // the usbtmc driver's smallest time-out

using SteadyClock = std::chrono::steady_clock;

int RemainingMs(SteadyClock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now());
    return left.count() > 0 ? int(left.count()) : 0;
}

class SocketLink : public ScpiLink {
  public:
    explicit SocketLink(int fd) : fd_(fd) {}
    ~SocketLink() override { ::close(fd_); }

    bool WriteLine(const std::string& line, int timeoutMs) override {
        const std::string out = line + "\n";
        size_t done = 0;
        const auto deadline = SteadyClock::now() + std::chrono::milliseconds(timeoutMs);
        while (done < out.size()) {
            pollfd p{.fd = fd_, .events = POLLOUT, .revents = 0};
            if (::poll(&p, 1, RemainingMs(deadline)) <= 0) return false;
            const ssize_t n = ::send(fd_, out.data() + done, out.size() - done, MSG_NOSIGNAL);
            if (n <= 0) return false;
            done += size_t(n);
        }
        return true;
    }

    bool ReadLine(std::string& line, int timeoutMs) override {
        const auto deadline = SteadyClock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            const size_t end = pending_.find('\n');
            if (end != std::string::npos) {
                line = pending_.substr(0, end);
                pending_.erase(0, end + 1);
                if (!line.empty() && line.back() == '\r') line.pop_back();
                return true;
            }
            if (pending_.size() > kMaxReply) return false;
            pollfd p{.fd = fd_, .events = POLLIN, .revents = 0};
            const int left = RemainingMs(deadline);
            if (left == 0 || ::poll(&p, 1, left) <= 0) return false;
            char buffer[512];
            const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
            if (n <= 0) return false;
            pending_.append(buffer, size_t(n));
        }
    }

  private:
    int fd_;
    std::string pending_;
};

// A non-blocking connect bounded by the time-out.
int ConnectSocket(const std::string& host, const std::string& port, int timeoutMs, std::string& error) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host.c_str(), port.c_str(), &hints, &found) != 0 || found == nullptr) {
        error = "unknown host " + host;
        return -1;
    }
    int result = -1;
    for (addrinfo* a = found; a != nullptr && result < 0; a = a->ai_next) {
        const int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
        if (fd < 0) continue;
        int rc = ::connect(fd, a->ai_addr, a->ai_addrlen);
        if (rc != 0 && errno == EINPROGRESS) {
            pollfd p{.fd = fd, .events = POLLOUT, .revents = 0};
            int soError = 0;
            socklen_t len = sizeof soError;
            rc = ::poll(&p, 1, timeoutMs) == 1 &&
                         ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &soError, &len) == 0 && soError == 0
                     ? 0
                     : -1;
        }
        if (rc == 0) {
            const int one = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            result = fd;
        } else {
            ::close(fd);
        }
    }
    ::freeaddrinfo(found);
    if (result < 0) error = "cannot connect to " + host + ":" + port;
    return result;
}

class UsbtmcLink : public ScpiLink {
  public:
    UsbtmcLink(int fd, unsigned timeoutMs) : fd_(fd), timeoutMs_(timeoutMs) {}
    ~UsbtmcLink() override { ::close(fd_); }

    bool WriteLine(const std::string& line, int timeoutMs) override {
        if (!SetTimeout(timeoutMs)) return false;
        const std::string out = line + "\n";
        return ::write(fd_, out.data(), out.size()) == ssize_t(out.size());
    }

    bool ReadLine(std::string& line, int timeoutMs) override {
        if (!SetTimeout(timeoutMs)) return false;
        // The driver ends each read at the instrument's end of message, bounded by its time-out.
        char buffer[4096];
        const ssize_t n = ::read(fd_, buffer, sizeof buffer);
        if (n <= 0) return false;
        line.assign(buffer, size_t(n));
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
        return true;
    }

  private:
    // The driver takes no time-out below its minimum; a call given less waits that long at most.
    bool SetTimeout(int timeoutMs) {
        unsigned ms = unsigned(timeoutMs > int(kUsbtmcMinTimeoutMs) ? timeoutMs : int(kUsbtmcMinTimeoutMs));
        if (ms == timeoutMs_) return true;
        if (::ioctl(fd_, USBTMC_IOCTL_SET_TIMEOUT, &ms) != 0) return false;
        timeoutMs_ = ms;
        return true;
    }
    int fd_;
    unsigned timeoutMs_;
};

}  // namespace

std::unique_ptr<ScpiLink> OpenScpiLink(const std::string& address, int timeoutMs, std::string& error) {
    if (address.starts_with("usbtmc:")) {
        const std::string device = address.substr(7);
        const int fd = ::open(device.c_str(), O_RDWR | O_CLOEXEC);
        if (fd < 0) {
            error = "cannot open " + device + ": " + std::strerror(errno);
            return nullptr;
        }
        // Without the driver's time-out a silent meter would hold a read for ever: refuse such a device.
        unsigned int ms =
            unsigned(timeoutMs > int(kUsbtmcMinTimeoutMs) ? timeoutMs : int(kUsbtmcMinTimeoutMs));
        if (::ioctl(fd, USBTMC_IOCTL_SET_TIMEOUT, &ms) != 0) {
            ::close(fd);
            error = device + " takes no read time-out";
            return nullptr;
        }
        return std::make_unique<UsbtmcLink>(fd, ms);
    }
    std::string rest = address.starts_with("lan:") ? address.substr(4) : address;
    std::string port = kDefaultPort;
    // host:port; a bracketed IPv6 host keeps its colons.
    const size_t close = rest.rfind(']');
    const size_t colon = rest.rfind(':');
    if (colon != std::string::npos && (close == std::string::npos || colon > close) &&
        rest.find(':') == colon) {
        port = rest.substr(colon + 1);
        rest.resize(colon);
    }
    if (!rest.empty() && rest.front() == '[' && rest.back() == ']') rest = rest.substr(1, rest.size() - 2);
    const int fd = ConnectSocket(rest, port, timeoutMs, error);
    if (fd < 0) return nullptr;
    return std::make_unique<SocketLink>(fd);
}

}  // namespace ktx

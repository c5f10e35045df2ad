/*
 * Turns an address text into an SCPI_ADDRESS, then opens one of two ScpiLink kinds on it: a TCP
 * socket reached by a non-blocking connect, or a usbtmc device whose driver time-out must be
 * settable. Each WriteLine and ReadLine call sets its own deadline. SocketLink keeps the bytes
 * received after a line end in pending_ for the next ReadLine. UsbtmcLink takes one reply per
 * driver read and remembers the last time-out it set, so it calls ioctl only when the time-out
 * changes.
 */
#include "optional/gpib/ScpiLink.h"

#include <fcntl.h>
#include <linux/usb/tmc.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstring>
#include <vector>

namespace ktx {
namespace {

// Used when the address names no port.
constexpr const char* kDefaultPort = "5025";
constexpr size_t kMaxReply = 64 * 1024;        // a reply longer than this is no reading: refuse it
constexpr unsigned kUsbtmcMinTimeoutMs = 100;  // the usbtmc driver's smallest time-out

using SteadyClock = std::chrono::steady_clock;

// Gives 0 once the deadline has passed. A poll with 0 returns at once, so an expired deadline
// cannot block.
int RemainingMs(SteadyClock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now());
    return left.count() > 0 ? int(left.count()) : 0;
}

class SocketLink : public ScpiLink {
  public:
    explicit SocketLink(int fd) : fd_(fd) {}
    ~SocketLink() override { ::close(fd_); }

    // send may write only part of the line, so the loop waits for POLLOUT and sends the rest until
    // the whole line plus LF is out. All rounds share one deadline. MSG_NOSIGNAL turns a closed
    // peer into an error return instead of SIGPIPE.
    bool WriteLine(const std::string& line, int timeoutMs) override {
        const std::string out = line + "\n";
        size_t done = 0;
        const auto deadline = SteadyClock::now() + std::chrono::milliseconds(timeoutMs);
        while (done < out.size()) {
            pollfd p{.fd = fd_, .events = POLLOUT, .revents = 0};
            // A time-out (0) or a poll error (-1) fails the write; bytes already sent stay sent.
            if (::poll(&p, 1, RemainingMs(deadline)) <= 0) return false;
            const ssize_t n = ::send(fd_, out.data() + done, out.size() - done, MSG_NOSIGNAL);
            if (n <= 0) return false;
            done += size_t(n);
        }
        return true;
    }

    // Two replies that arrive in one recv are both served: the first is returned and the rest
    // waits in pending_ for the next call. A CR before the LF is dropped.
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
            // Once more than kMaxReply bytes have piled up without a line end, the read fails
            // instead of waiting for more.
            if (pending_.size() > kMaxReply) return false;
            pollfd p{.fd = fd_, .events = POLLIN, .revents = 0};
            const int left = RemainingMs(deadline);
            // The left == 0 test makes an expired deadline fail even when data is already waiting.
            if (left == 0 || ::poll(&p, 1, left) <= 0) return false;
            char buffer[512];
            const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
            // recv returns 0 when the peer has closed the connection.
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
    // The resolved addresses are tried in order until one connects. Each try may wait the full
    // timeoutMs, so several unreachable addresses can take a multiple of it.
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
        // A non-blocking connect usually returns EINPROGRESS. The socket becomes writable when the
        // attempt ends, and SO_ERROR tells whether it succeeded. A connect that succeeds at once
        // skips this.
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
            // TCP_NODELAY sends each short command line at once instead of holding it to join
            // later data. The socket stays non-blocking, which SocketLink allows for by polling
            // before each send and recv.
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
        // The line must go out in one write; a short count is treated as failure.
        return ::write(fd_, out.data(), out.size()) == ssize_t(out.size());
    }

    bool ReadLine(std::string& line, int timeoutMs) override {
        if (!SetTimeout(timeoutMs)) return false;
        // The driver ends each read at the instrument's end of message, bounded by its time-out.
        char buffer[4096];
        // A reply is taken from this single read, so at most 4096 bytes of it.
        const ssize_t n = ::read(fd_, buffer, sizeof buffer);
        if (n <= 0) return false;
        line.assign(buffer, size_t(n));
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
        return true;
    }

  private:
    // The driver takes no time-out below its minimum; a call given less waits that long at most.
    bool SetTimeout(int timeoutMs) {
        // Example: 50 ms is raised to the 100 ms minimum; 2000 ms stays 2000.
        unsigned ms = unsigned(timeoutMs > int(kUsbtmcMinTimeoutMs) ? timeoutMs : int(kUsbtmcMinTimeoutMs));
        // timeoutMs_ starts as the value set when the device was opened, so the first call at that
        // time-out needs no ioctl.
        if (ms == timeoutMs_) return true;
        if (::ioctl(fd_, USBTMC_IOCTL_SET_TIMEOUT, &ms) != 0) return false;
        timeoutMs_ = ms;
        return true;
    }
    int fd_;
    unsigned timeoutMs_;
};

}  // namespace

namespace {

bool StartsWithNoCase(const std::string& text, const char* prefix) {
    const size_t n = std::strlen(prefix);
    return text.size() >= n && strncasecmp(text.c_str(), prefix, n) == 0;
}

// The whole text must be the number. "5025x", "0", "-1", "70000" and "" are all refused.
bool ValidPort(const std::string& port) {
    int n = 0;
    const auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), n);
    return !port.empty() && ec == std::errc() && end == port.data() + port.size() && n >= 1 && n <= 65535;
}

// A VISA resource string names its interface first ("GPIB0::22::INSTR"); of these only the LAN socket is
// an address this library can use. A bare IPv6 host ("fe80::1") is none.
bool IsVisaResource(const std::string& text) {
    // The text must have "::", and one of the interface names, in any case, followed only by
    // digits, must run up to the first "::". "GPIB0::22::INSTR" gives GPIB, then 0, and matches.
    // "fe80::1" starts with no listed name and does not match.
    const size_t first = text.find("::");
    if (first == std::string::npos) return false;
    for (const char* name : {"TCPIP", "GPIB", "USB", "ASRL", "VXI", "PXI"}) {
        if (!StartsWithNoCase(text, name)) continue;
        size_t at = std::strlen(name);
        while (at < first && std::isdigit(static_cast<unsigned char>(text[at]))) ++at;
        if (at == first) return true;
    }
    return false;
}

// "TCPIP[n]::host::port::SOCKET".
bool ParseVisaSocket(const std::string& text, SCPI_ADDRESS& address) {
    if (!StartsWithNoCase(text, "TCPIP")) return false;
    // 5 is the length of "TCPIP"; the board digits after it are skipped.
    size_t at = 5;
    while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at]))) ++at;
    std::vector<std::string> parts;
    for (size_t from = at; from != std::string::npos;) {
        if (text.compare(from, 2, "::") != 0) return false;
        const size_t next = text.find("::", from + 2);
        const size_t length = next == std::string::npos ? std::string::npos : next - from - 2;
        parts.push_back(text.substr(from + 2, length));
        from = next;
    }
    if (parts.size() != 3 || parts[0].empty() || strcasecmp(parts[2].c_str(), "SOCKET") != 0) return false;
    address.host = parts[0];
    address.port = parts[1];
    return ValidPort(address.port);
}

}  // namespace

bool ParseScpiAddress(const std::string& text, SCPI_ADDRESS& address) {
    // The address is reset first, so fields from an earlier parse never leak into this one.
    address = SCPI_ADDRESS{};
    // The "usbtmc:" prefix is matched case-sensitively, and everything after it is taken as the
    // device path.
    if (text.starts_with("usbtmc:")) {
        address.usbtmc = true;
        address.device = text.substr(7);
        return !address.device.empty();
    }
    if (IsVisaResource(text)) return ParseVisaSocket(text, address);
    std::string rest = text.starts_with("lan:") ? text.substr(4) : text;
    address.port = kDefaultPort;
    // host:port; a bracketed IPv6 host keeps its colons.
    const size_t close = rest.rfind(']');
    const size_t colon = rest.rfind(':');
    const bool bracketed = !rest.empty() && rest.front() == '[' && close != std::string::npos;
    if (colon != std::string::npos && (bracketed ? colon == close + 1 : rest.find(':') == colon)) {
        address.port = rest.substr(colon + 1);
        rest.resize(colon);
    }
    if (!rest.empty() && rest.front() == '[' && rest.back() == ']') rest = rest.substr(1, rest.size() - 2);
    address.host = rest;
    // A host with colons is an IPv6 address, nothing else.
    const bool ipv6Text = rest.find_first_not_of("0123456789abcdefABCDEF:.%") == std::string::npos;
    if (rest.find(':') != std::string::npos && !ipv6Text) return false;
    return !address.host.empty() && ValidPort(address.port);
}

std::unique_ptr<ScpiLink> OpenScpiLink(const std::string& text, int timeoutMs, std::string& error) {
    SCPI_ADDRESS address;
    if (!ParseScpiAddress(text, address)) {
        error = kAddressNotUnderstood;
        return nullptr;
    }
    if (address.usbtmc) {
        const std::string& device = address.device;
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
    // On failure ConnectSocket has already filled error.
    const int fd = ConnectSocket(address.host, address.port, timeoutMs, error);
    if (fd < 0) return nullptr;
    return std::make_unique<SocketLink>(fd);
}

}  // namespace ktx

/*
 * A TCP server on the loopback interface, driven by one thread in Run: each round polls the
 * listening socket and every client for at most kRoundMs, accepts new connections and calls
 * OnConnect for each, splits received bytes into lines without their CR LF, and passes each line
 * to the subclass's OnLine. Handlers set Client::closing, and every client so marked is closed at
 * the end of the round. Stop sets stop_ and joins the thread, so it waits at most about one round
 * plus the running handler; only then does it touch clients_. Base64 helpers and ClosedPort serve
 * the tests alongside.
 */
#include "optional/testing/LineServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <stdexcept>

namespace ktxtest {
namespace {
// The poll timeout bounds how long Run takes to notice stop_, and so how long Stop waits.
constexpr int kRoundMs = 20;
const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
}  // namespace

LineServer::LineServer(int port) {
    // The socket is bound and listening before Start, so connections made earlier wait in the
    // backlog of 8.
    listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listen_ < 0) throw std::runtime_error("socket");
    const int one = 1;
    ::setsockopt(listen_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(uint16_t(port));
    socklen_t len = sizeof a;
    if (::bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(listen_, 8) != 0 ||
        ::getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
        throw std::runtime_error("bind");
    // With port 0 the kernel picks the port; getsockname reads back the port actually bound, which
    // Port reports.
    port_ = ntohs(a.sin_port);
}

LineServer::~LineServer() {
    // The thread is joined before listen_ is closed, so Run never polls a closed descriptor. A
    // second Stop after a subclass's does nothing: the thread is no longer joinable and clients_
    // is already empty.
    Stop();
    if (listen_ >= 0) ::close(listen_);
}

void LineServer::Start() {
    thread_ = std::thread([this] { Run(); });
}

void LineServer::Stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    for (auto& c : clients_) ::close(c->fd);
    clients_.clear();
}

void LineServer::Reply(Client& client, const std::string& text) {
    const std::string out = text + "\r\n";
    size_t done = 0;
    while (done < out.size()) {
        // send may write only part of the text, hence the loop; MSG_NOSIGNAL turns a write to a
        // closed peer into an error return instead of SIGPIPE.
        const ssize_t n = ::send(client.fd, out.data() + done, out.size() - done, MSG_NOSIGNAL);
        if (n <= 0) {
            // A failed send marks the client closing rather than throwing, and Run drops it at the
            // end of the round.
            client.closing = true;
            return;
        }
        done += size_t(n);
    }
}

void LineServer::Run() {
    while (!stop_) {
        // The poll list is rebuilt every round: entry 0 is the listening socket and entry k is
        // clients_[k - 1]. A client accepted this round is appended after the list was built, so
        // the mapping still holds and it is first polled next round.
        std::vector<pollfd> fds{{.fd = listen_, .events = POLLIN, .revents = 0}};
        for (auto& c : clients_) fds.push_back({.fd = c->fd, .events = POLLIN, .revents = 0});
        // A timeout or an interrupted poll just starts the next round, which checks stop_ again.
        if (::poll(fds.data(), fds.size(), kRoundMs) <= 0) continue;
        if (fds[0].revents & POLLIN) {
            const int fd = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0) {
                clients_.push_back(std::make_unique<Client>());
                clients_.back()->fd = fd;
                OnConnect(*clients_.back());
            }
        }
        for (size_t k = 1; k < fds.size(); ++k) {
            // POLLHUP and POLLERR also go to recv, whose 0 or -1 return then marks the client
            // closing.
            if (!(fds[k].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            Client& c = *clients_[k - 1];
            char buffer[4096];
            const ssize_t n = ::recv(c.fd, buffer, sizeof buffer, 0);
            if (n <= 0) {
                c.closing = true;
                continue;
            }
            c.input.append(buffer, size_t(n));
            size_t end;
            // A trailing partial line stays in input until more bytes arrive. Once a handler marks
            // the client closing, the remaining lines are not handed on. Example: "ab\r\ncd"
            // passes "ab" and keeps "cd".
            while (!c.closing && (end = c.input.find('\n')) != std::string::npos) {
                std::string line = c.input.substr(0, end);
                c.input.erase(0, end + 1);
                if (!line.empty() && line.back() == '\r') line.pop_back();
                OnLine(c, line);
            }
        }
        // Removal waits until all reading is done, so the indexes used above stay valid.
        for (size_t k = 0; k < clients_.size();) {
            if (clients_[k]->closing) {
                ::close(clients_[k]->fd);
                clients_.erase(clients_.begin() + long(k));
            } else {
                ++k;
            }
        }
    }
}

int ClosedPort() {
    // Binding to port 0 makes the kernel pick a free loopback port; the socket is closed at once,
    // so only the port number remains with no listener behind it.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(fd);
    return ntohs(a.sin_port);
}

std::string Base64Decode(const std::string& text) {
    std::string out;
    uint32_t v = 0;
    int bits = 0;
    for (char c : text) {
        // Characters outside the alphabet, including '=' padding, line breaks and NUL, are
        // skipped; the NUL test comes first so that c = 0 is never searched for.
        const char* p = c ? std::char_traits<char>::find(kAlphabet, 64, c) : nullptr;
        if (p == nullptr) continue;
        v = (v << 6) | uint32_t(p - kAlphabet);
        bits += 6;
        // Each character adds 6 bits, and a byte is emitted whenever at least 8 bits are pending.
        // Example: two characters give 12 bits, so one byte comes out and 4 bits remain; bits left
        // at the end are dropped.
        if (bits >= 8) {
            bits -= 8;
            out += char((v >> bits) & 0xFF);
        }
    }
    return out;
}

std::string Base64Encode(const std::string& bytes) {
    std::string out;
    for (size_t i = 0; i < bytes.size(); i += 3) {
        // n is the byte count of this group, 3 except possibly in the last one; casting through
        // uint8_t keeps bytes of 0x80 and above from sign-extending.
        const size_t n = bytes.size() - i < 3 ? bytes.size() - i : 3;
        uint32_t v = uint32_t(uint8_t(bytes[i])) << 16;
        if (n > 1) v |= uint32_t(uint8_t(bytes[i + 1])) << 8;
        if (n > 2) v |= uint32_t(uint8_t(bytes[i + 2]));
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        // A last group of 1 byte gives 2 characters plus "==", one of 2 bytes gives 3 characters
        // plus "=".
        out += n > 1 ? kAlphabet[(v >> 6) & 63] : '=';
        out += n > 2 ? kAlphabet[v & 63] : '=';
    }
    return out;
}

}  // namespace ktxtest

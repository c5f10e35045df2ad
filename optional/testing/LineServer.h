#pragma once
// A line-oriented TCP server on 127.0.0.1 (an ephemeral port) for tests: one thread polls the listening
// socket and every client in short rounds, so it stops promptly; subclasses answer each line.
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace ktxtest {

class LineServer {
  public:
    explicit LineServer(int port = 0);  // 0: an ephemeral port
    virtual ~LineServer();
    LineServer(const LineServer&) = delete;
    LineServer& operator=(const LineServer&) = delete;

    int Port() const { return port_; }
    void Stop();  // also called by the destructor; subclasses call it first in theirs

  protected:
    struct Client {
        int fd = -1;
        std::string input;
        bool closing = false;
        int state = 0;        // the subclass's session state
        std::string scratch;  // the subclass's session data
    };
    void Start();  // subclasses call it at the end of their constructor
    virtual void OnConnect(Client& client) { (void)client; }
    virtual void OnLine(Client& client, const std::string& line) = 0;
    static void Reply(Client& client, const std::string& text);  // adds CR LF
    std::mutex mutex_;                                           // the subclass's recorded state

  private:
    void Run();
    int listen_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::vector<std::unique_ptr<Client>> clients_;
    std::thread thread_;
};

// A local port with nobody listening.
int ClosedPort();

// Base64 of the SMTP authentication exchange.
std::string Base64Decode(const std::string& text);
std::string Base64Encode(const std::string& bytes);

}  // namespace ktxtest

#pragma once
// The local stand-ins the driver libraries are tested against: an SMTP server that records what arrives
// (envelope, headers and body), and the SCPI multimeter of FakeScpiMeter.h.
#include <atomic>
#include <string>
#include <vector>

#include "optional/testing/FakeScpiMeter.h"
#include "optional/testing/LineServer.h"

namespace ktxtest {

struct ReceivedMail {
    std::string from;             // MAIL FROM address
    std::vector<std::string> to;  // RCPT TO addresses
    std::string data;             // headers and body, CR LF lines, dots unstuffed
    std::string user;             // the login that authenticated ("" without)
};

class FakeSmtpServer : public LineServer {
  public:
    // An empty user takes any login.
    FakeSmtpServer(std::string user, std::string password, int port = 0);
    ~FakeSmtpServer() override { Stop(); }
    std::vector<ReceivedMail> Mails();
    int FailedLogins();

  private:
    void OnConnect(Client& c) override;
    void OnLine(Client& c, const std::string& line) override;
    void Login(Client& c, const std::string& plainResponse);
    void Command(Client& c, const std::string& line);
    std::string user_, password_;
    std::vector<ReceivedMail> mails_;
    ReceivedMail current_;
    int failedLogins_ = 0;
};

}  // namespace ktxtest

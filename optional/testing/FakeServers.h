#pragma once
// The local stand-ins the driver libraries are tested against: an SMTP server that records what arrives
// (envelope, headers and body) and a SCPI multimeter with one or two channels that can fall silent.
#include <atomic>
#include <string>
#include <vector>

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

class FakeScpiMeter : public LineServer {
  public:
    FakeScpiMeter(std::string model, int channels, int port = 0);
    ~FakeScpiMeter() override { Stop(); }
    void SetReading(int channel, double value);  // volts or amperes
    void SetSilent(bool silent) { silent_ = silent; }
    std::string Function(int channel);  // as last configured, e.g. "VOLT:DC"
    std::vector<std::string> Commands();

  private:
    void OnLine(Client& c, const std::string& line) override;
    std::string model_;
    int channels_;
    double reading_[2] = {0, 0};
    std::string function_[2];
    std::vector<std::string> commands_;
    std::atomic<bool> silent_{false};
};

}  // namespace ktxtest

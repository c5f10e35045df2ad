#pragma once
// One instrument connection that speaks SCPI lines: a raw LAN socket (port 5025 unless given) or a Linux
// usbtmc device. Every write and read is bounded by the time it is given; a connection that timed out is
// dropped by its owner, so a late answer can never be taken for the reply to the next question.
#include <memory>
#include <string>

namespace ktx {

class ScpiLink {
  public:
    virtual ~ScpiLink() = default;
    virtual bool WriteLine(const std::string& line, int timeoutMs) = 0;
    // One reply line without its line end; false on time-out or a closed connection.
    virtual bool ReadLine(std::string& line, int timeoutMs) = 0;
};

// Address forms: "lan:host[:port]", "usbtmc:/dev/usbtmcN", or a bare host (LAN). Null when the connection
// cannot be made within the time-out; error says why.
std::unique_ptr<ScpiLink> OpenScpiLink(const std::string& address, int timeoutMs, std::string& error);

}  // namespace ktx

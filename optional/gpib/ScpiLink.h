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

// Where an instrument is: a LAN socket (host and port) or a usbtmc device file.
struct SCPI_ADDRESS {
    bool usbtmc = false;
    std::string host, port, device;
};
// Address forms: "lan:host[:port]", a bare "host[:port]", the VISA socket resource
// "TCPIP[n]::host::port::SOCKET" (letters in any case), or "usbtmc:/dev/usbtmcN". false for anything else (another VISA resource, an empty
// host, a port that is no number from 1 to 65535).
bool ParseScpiAddress(const std::string& text, SCPI_ADDRESS& address);
inline constexpr const char* kAddressNotUnderstood = "address not understood";

// Null when the address is not understood or the connection cannot be made within the time-out; error
// says why.
std::unique_ptr<ScpiLink> OpenScpiLink(const std::string& address, int timeoutMs, std::string& error);

}  // namespace ktx

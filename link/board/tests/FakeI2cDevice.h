#pragma once
// A fake i2c-dev adapter for the Linux board's tests. It plays the kernel's part (SMBus calls turned into
// bus messages, PEC appended and checked when I2C_PEC is on, block counts checked) and one slave device
// that answers reads from a table of byte streams, so a test sees the exact bytes on the wire.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "link/board/I2cDevice.h"

class FakeI2cDevice : public i2cdev::IDevice {
  public:
    struct WireMessage {
        uint16_t addr7;
        bool read;
        std::vector<uint8_t> bytes;  // as on the wire, PEC included
        bool operator==(const WireMessage&) const = default;
    };
    using Xfer = std::vector<WireMessage>;

    // Set up by the test.
    std::vector<int> adapters{0, 3};
    std::optional<unsigned long> funcs;  // functionality of every adapter (FullFunctions() by default)
    int slaveAddr7 = 0x0B;    // the one device on the bus
    std::map<uint8_t, std::vector<uint8_t>> replies;  // command -> bytes the slave sends after it
    std::vector<uint8_t> receiveReply;                // bytes for a read without a command
    bool corruptPec = false;                          // the slave sends a wrong PEC
    int failErrno = 0;                                // every bus transfer fails with -failErrno
    int slaveErrno = 0;                               // I2C_SLAVE fails with -slaveErrno

    // Observed.
    std::vector<Xfer> wire;          // every bus transfer, in order
    std::vector<std::string> calls;  // "open 3", "funcs", "slave 0b", "pec 1", "smbus ...", "rdwr 2", "close"
    int openFds = 0;

    static unsigned long FullFunctions();

    std::vector<int> Adapters() override { return adapters; }
    int Open(int adapter) override;
    void Close(int fd) override;
    int Functionality(int fd, unsigned long& out) override;
    int SetSlave(int fd, int addr7) override;
    int SetPec(int fd, bool on) override;
    int Smbus(int fd, uint8_t readWrite, uint8_t command, uint32_t size, i2c_smbus_data* data) override;
    int Transfer(int fd, std::vector<i2cdev::Message>& messages) override;

  private:
    int Bus(std::vector<i2cdev::Message>& messages);
    int slave_ = -1;
    bool pec_ = false;
};

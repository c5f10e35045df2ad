#pragma once
// The i2c-dev calls the Linux board makes, behind an interface so the board is tested against a fake
// adapter. Every call returns 0 (or a file descriptor) on success and -errno on failure.
#include <linux/i2c.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace i2cdev {

// One message of a combined transfer (I2C_RDWR). A read message comes with bytes sized to the number of
// bytes wanted and returns them filled.
struct Message {
    uint16_t addr7 = 0;
    bool read = false;
    std::vector<uint8_t> bytes;
};

class IDevice {
  public:
    virtual ~IDevice() = default;
    virtual std::vector<int> Adapters() = 0;  // the N of every /dev/i2c-N present, ascending
    virtual int Open(int adapter) = 0;        // file descriptor or -errno
    virtual void Close(int fd) = 0;
    virtual int Functionality(int fd, unsigned long& funcs) = 0;  // I2C_FUNCS
    virtual int SetSlave(int fd, int addr7) = 0;                  // I2C_SLAVE
    virtual int SetPec(int fd, bool on) = 0;                      // I2C_PEC
    // I2C_SMBUS: readWrite I2C_SMBUS_READ/WRITE, size I2C_SMBUS_QUICK ... I2C_SMBUS_BLOCK_DATA.
    virtual int Smbus(int fd, uint8_t readWrite, uint8_t command, uint32_t size, i2c_smbus_data* data) = 0;
    virtual int Transfer(int fd, std::vector<Message>& messages) = 0;  // I2C_RDWR
};

// The I2C_FUNC_SMBUS_* bit an adapter reports for an I2C_SMBUS call of that direction and size.
unsigned long FunctionOf(uint8_t readWrite, uint32_t size);

// The real device files under devFolder (normally /dev).
std::unique_ptr<IDevice> MakeSystemDevice(const std::string& devFolder = "/dev");

}  // namespace i2cdev

/*
 * Maps the i2c-dev interface onto the kernel's device files. SystemDevice lists the i2c-N entries
 * of a folder, opens one read-write and passes each request to ioctl. Ioctl turns any failure into
 * -errno, so callers only test for a negative result. FunctionOf gives the functionality bit a
 * caller checks before an SMBus call of a given direction and size. MakeSystemDevice is the only
 * way this file hands out a SystemDevice.
 */
#include "link/board/I2cDevice.h"

#include <fcntl.h>
#include <linux/i2c-dev.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <filesystem>

namespace i2cdev {

// Quick and process-call have one bit for both directions. Every size not listed, block data
// included, falls to the block bits. For example, a word read gives I2C_FUNC_SMBUS_READ_WORD_DATA
// and a word write gives I2C_FUNC_SMBUS_WRITE_WORD_DATA.
unsigned long FunctionOf(uint8_t readWrite, uint32_t size) {
    const bool read = readWrite == I2C_SMBUS_READ;
    switch (size) {
        case I2C_SMBUS_QUICK:
            return I2C_FUNC_SMBUS_QUICK;
        case I2C_SMBUS_BYTE:
            return read ? I2C_FUNC_SMBUS_READ_BYTE : I2C_FUNC_SMBUS_WRITE_BYTE;
        case I2C_SMBUS_BYTE_DATA:
            return read ? I2C_FUNC_SMBUS_READ_BYTE_DATA : I2C_FUNC_SMBUS_WRITE_BYTE_DATA;
        case I2C_SMBUS_WORD_DATA:
            return read ? I2C_FUNC_SMBUS_READ_WORD_DATA : I2C_FUNC_SMBUS_WRITE_WORD_DATA;
        case I2C_SMBUS_PROC_CALL:
            return I2C_FUNC_SMBUS_PROC_CALL;
        default:
            return read ? I2C_FUNC_SMBUS_READ_BLOCK_DATA : I2C_FUNC_SMBUS_WRITE_BLOCK_DATA;
    }
}

namespace {

int Ioctl(int fd, unsigned long request, unsigned long arg) {
    // errno is read right after ioctl fails, before another call can change it. Any non-negative
    // ioctl result becomes 0.
    return ioctl(fd, request, arg) < 0 ? -errno : 0;
}

class SystemDevice final : public IDevice {
  public:
    explicit SystemDevice(std::string folder) : folder_(std::move(folder)) {}

    std::vector<int> Adapters() override {
        std::vector<int> found;
        std::error_code ec;
        // The error_code overloads keep a missing or unreadable folder from throwing; the loop
        // just ends and returns what it found so far.
        for (std::filesystem::directory_iterator it(folder_, ec), end; !ec && it != end; it.increment(ec)) {
            const std::string name = it->path().filename().string();
            // Names without the i2c- prefix, and the bare prefix, are skipped. from_chars must
            // then use up the whole rest, so i2c-12 gives 12 and i2c-1a is dropped.
            if (name.rfind("i2c-", 0) != 0 || name.size() == 4) continue;
            int n = 0;
            const char* first = name.data() + 4;
            const char* last = name.data() + name.size();
            auto [p, err] = std::from_chars(first, last, n);
            if (err == std::errc() && p == last) found.push_back(n);
        }
        // Directory order is unspecified; sorting gives the ascending order callers rely on.
        std::sort(found.begin(), found.end());
        return found;
    }

    int Open(int adapter) override {
        const std::string path = folder_ + "/i2c-" + std::to_string(adapter);
        // O_CLOEXEC keeps the descriptor out of any program started later with exec.
        const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
        return fd < 0 ? -errno : fd;
    }

    void Close(int fd) override { ::close(fd); }

    int Functionality(int fd, unsigned long& funcs) override {
        return Ioctl(fd, I2C_FUNCS, reinterpret_cast<unsigned long>(&funcs));
    }

    int SetSlave(int fd, int addr7) override {
        return Ioctl(fd, I2C_SLAVE, static_cast<unsigned long>(addr7));
    }

    int SetPec(int fd, bool on) override { return Ioctl(fd, I2C_PEC, on ? 1UL : 0UL); }

    int Smbus(int fd, uint8_t readWrite, uint8_t command, uint32_t size, i2c_smbus_data* data) override {
        i2c_smbus_ioctl_data args{};
        args.read_write = readWrite;
        args.command = command;
        args.size = size;
        args.data = data;
        return Ioctl(fd, I2C_SMBUS, reinterpret_cast<unsigned long>(&args));
    }

    int Transfer(int fd, std::vector<Message>& messages) override {
        // Each i2c_msg points into its Message's own bytes, so the kernel fills read messages in
        // place. The messages must not be resized while the transfer runs.
        std::vector<i2c_msg> raw(messages.size());
        for (size_t i = 0; i < messages.size(); ++i) {
            raw[i].addr = messages[i].addr7;
            raw[i].flags = messages[i].read ? I2C_M_RD : 0;
            raw[i].len = static_cast<uint16_t>(messages[i].bytes.size());
            raw[i].buf = messages[i].bytes.data();
        }
        i2c_rdwr_ioctl_data args{raw.data(), static_cast<uint32_t>(raw.size())};
        return Ioctl(fd, I2C_RDWR, reinterpret_cast<unsigned long>(&args));
    }

  private:
    std::string folder_;
};

}  // namespace

std::unique_ptr<IDevice> MakeSystemDevice(const std::string& devFolder) {
    return std::make_unique<SystemDevice>(devFolder);
}

}  // namespace i2cdev

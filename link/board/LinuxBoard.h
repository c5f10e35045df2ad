#pragma once
// A real SMBus adapter on Linux through i2c-dev (/dev/i2c-N), with PEC (docs/board-framing.md).
//
// Ports: adapter N is the port "COMI2C<N>". The search with the key "I2C" (option DEVICE = I2C) lists
// every adapter present; the default keys find nothing here, so a PC's many buses are never picked unless
// the user asks for them. SMBus transactions use the kernel's SMBus calls (the kernel or the adapter adds
// and checks the PEC); page transfers and blocks beyond 32 bytes are plain I2C messages whose PEC is
// computed here. The kernel fixes the bus clock: SetClock and the 100 kHz command are accepted and change
// nothing.
#include <memory>
#include <string>
#include <vector>

#include "link/Board.h"
#include "link/board/I2cDevice.h"

class CLinuxBoard : public CBoard {
  public:
    explicit CLinuxBoard(std::unique_ptr<i2cdev::IDevice> device = i2cdev::MakeSystemDevice());
    ~CLinuxBoard() override;

    static constexpr const char* kSearchKey = "I2C";
    static std::string PortName(int adapter);       // "COMI2C<N>"
    static int AdapterOf(const std::string& port);  // N, or -1 for a name that is not ours
    // Text GetBoardVersion gives for an adapter: PEC-capable adapters pass the link's PEC check.
    static std::string VersionText(bool pecCapable);

    void SearchPorts_4410(std::vector<std::string>& ports) override;
    void SearchPorts(const std::string& key, std::vector<std::string>& ports) override;
    int OpenSerial(const std::string& port) override;
    void CloseSerial() override;
    uint32_t SetClock() override;
    int OutPortB(const uint8_t* bytes, int length) override;
    bool SetPECEnable(char onOff) override;

    uint32_t QuickCommand(long address) override;
    uint32_t ReceiveByte(long address, long* value) override;
    uint32_t ReadByte(long address, long command, long* value) override;
    uint32_t ReadWord(long address, long command, long* value) override;
    uint32_t ReadBlock(long address, long command, uint8_t* bytes, long* count) override;
    uint32_t SendByte(long address, long value) override;
    uint32_t WriteByte(long address, long command, long value) override;
    uint32_t WriteWord(long address, long command, long value) override;
    uint32_t ProcessCall(long address, long command, long value) override;
    uint32_t WriteBlock(long address, long command, const char* hexText, long count) override;

    int GetBoardVersion(const std::string& port, char* text, int size) override;

    uint32_t FlashRead_M(long address, int length, bool pec) override;
    uint32_t FlashRead_2(uint8_t* buffer, int length, bool pec) override;
    uint32_t FlashWrite_M(long address, const uint8_t* data, int length, bool pec) override;

    bool IsOpen() const { return fd_ >= 0; }
    bool PecEnabled() const { return pec_; }

  private:
    uint32_t Select(long address, bool smbusPec);
    uint32_t Smbus(long address, uint8_t readWrite, uint8_t command, uint32_t size, i2c_smbus_data* data);
    uint32_t Raw(long address, std::vector<i2cdev::Message>& messages);
    // Receive byte (command 0), read byte or read word, by the kernel's SMBus size.
    uint32_t ReadValue(long address, long command, uint32_t size, long* value);
    uint32_t RawBlockRead(long address, uint8_t command, bool pec, int expected, std::vector<uint8_t>& data);
    uint32_t SmbusBlockWrite(long address, uint8_t command, const std::vector<uint8_t>& bytes);
    bool Has(unsigned long func) const { return (funcs_ & func) == func; }

    std::unique_ptr<i2cdev::IDevice> dev_;
    int fd_ = -1;
    unsigned long funcs_ = 0;
    int slave_ = -1;       // 7-bit address the descriptor is bound to
    int pecApplied_ = -1;  // I2C_PEC state of the descriptor
    bool pec_ = false;
};

// Link status of an i2c-dev failure (err is a positive errno value).
uint32_t LinkStatusFromErrno(int err);

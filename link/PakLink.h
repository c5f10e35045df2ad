#pragma once
// The board library of the tool: one board interface over every board driver that is installed (the
// simulated board, the Linux i2c-dev board). A search runs over all drivers in order; opening a port
// picks the driver that reported that port name (or, for a name no search reported, the first driver
// that opens it), and every later call goes to that driver until the port is closed.
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "link/Board.h"

class CPakLink : public CBoard {
  public:
    void AddDriver(std::shared_ptr<CBoard> driver);
    // Closes an open port and forgets every driver and port name.
    void ClearDrivers();
    size_t DriverCount() const;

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

  private:
    struct PortOwner {
        std::string port;
        std::shared_ptr<CBoard> driver;
    };
    template <class Search>
    void SearchAll(std::vector<std::string>& ports, Search search);
    std::shared_ptr<CBoard> OwnerOf(const std::string& port) const;  // caller holds mutex_

    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<CBoard>> drivers_;
    std::vector<PortOwner> owners_;  // from the last searches
    std::shared_ptr<CBoard> open_;   // driver of the open port
};

// The process-wide board library that Serial talks to unless it is given another board.
CPakLink& PakLink();

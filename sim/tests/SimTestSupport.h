/*
 * Sets up a simulated gauge behind an open board and gives tests one-call wrappers for words,
 * blocks, text, entering boot, and writing and reading flash pages. SimRig owns the gauge and the
 * board built around it. SimFixture joins the rig to a gtest test, with a virtual clock that is
 * built before the rig and torn down after it.
 */
#pragma once
// A simulated board on virtual time, with shorthands for the transactions the tests send.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "link/BootProtocol.h"
#include "platform/VirtualClock.h"
#include "sim/SimBoard.h"

namespace simtest {

// Turns bytes into two upper-case hex digits each, so {0x0A, 0xFF} gives "0AFF", the form the
// board's WriteBlock takes.
inline std::string HexText(const std::vector<uint8_t>& bytes) {
    std::string s;
    char b[3];
    for (uint8_t v : bytes) {
        std::snprintf(b, sizeof b, "%02X", v);
        s += b;
    }
    return s;
}

// A gauge behind an open board.
class SimRig {
  public:
    explicit SimRig(sim::GaugeConfig config = {})
        : SimRig(std::make_shared<sim::CSimGauge>(std::move(config))) {}
    // A gauge built elsewhere (from a state file, say).
    explicit SimRig(std::shared_ptr<sim::CSimGauge> built) : gauge(std::move(built)), board(gauge) {
        // Every rig opens COM1 at once, and OpenSerial returning 1 is the expected success.
        EXPECT_EQ(board.OpenSerial("COM1"), 1);
    }

    // Returns -1 if the board leaves the value unset. When status is given, it receives the link
    // status.
    long Word(uint8_t cmd, uint32_t* status = nullptr, long address = 0x16) {
        long v = -1;
        const uint32_t st = board.ReadWord(address, cmd, &v);
        if (status) *status = st;
        return v;
    }
    std::vector<uint8_t> Block(uint8_t cmd, uint32_t* status = nullptr, long address = 0x16) {
        uint8_t bytes[SMBUS_BLOCK_MAX];
        long n = 0;
        const uint32_t st = board.ReadBlock(address, cmd, bytes, &n);
        if (status) *status = st;
        return std::vector<uint8_t>(bytes, bytes + n);
    }
    std::string Text(uint8_t cmd) {
        const auto b = Block(cmd);
        return std::string(b.begin(), b.end());
    }
    uint32_t WriteWord(uint8_t cmd, long value) { return board.WriteWord(0x16, cmd, value); }
    uint32_t WriteBlock(uint8_t cmd, const std::vector<uint8_t>& bytes, long address = 0x16) {
        return board.WriteBlock(address, cmd, HexText(bytes).c_str(), static_cast<long>(bytes.size()));
    }
    uint32_t EnterBoot() { return board.WriteWord(0x16, boot::kCmdEnterBoot, boot::kEnterBootGuard); }
    uint32_t PageWrite(uint32_t address, const std::vector<uint8_t>& bytes, bool pec = false) {
        return board.FlashWrite_M(address, bytes.data(), static_cast<int>(bytes.size()), pec);
    }
    std::vector<uint8_t> PageRead(uint32_t address, int length, uint32_t* status = nullptr,
                                  bool pec = false) {
        // The buffer is filled with 0xEE so bytes the read does not deliver stand out. The second
        // read step runs only if the first one did not fail the link.
        std::vector<uint8_t> out(static_cast<size_t>(length), 0xEE);
        uint32_t st = board.FlashRead_M(address, length, pec);
        if (!LinkFailed(st)) st = board.FlashRead_2(out.data(), length, pec);
        if (status) *status = st;
        return out;
    }

    // gauge is declared before board, which is built from it, because members are built in
    // declaration order.
    std::shared_ptr<sim::CSimGauge> gauge;
    sim::CSimBoard board;
};

// The clock comes first: the gauge charges its wire time to it.
struct WithVirtualClock {
    platform::ScopedVirtualClock clock;
};

// Bases are built in the order listed, so this order is what puts the clock in place before SimRig
// makes the gauge.
class SimFixture : public testing::Test, protected WithVirtualClock, public SimRig {
  protected:
    explicit SimFixture(sim::GaugeConfig config = {}) : SimRig(std::move(config)) {}
};

}  // namespace simtest

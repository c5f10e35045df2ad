#pragma once
// One SMBus transaction between the simulated board and the simulated gauge, as both sides see it.
#include <cstdint>
#include <span>
#include <vector>

#include "link/Board.h"
#include "link/board/SmbusPec.h"

namespace sim {

enum class Mode : uint8_t { Normal, Boot };

// One transaction as the board hands it to the gauge.
struct Request {
    smbus::Kind kind = smbus::Kind::Quick;
    uint8_t address = 0;        // 8-bit form
    uint8_t command = 0;        // send byte: the byte itself
    std::vector<uint8_t> data;  // host to gauge: byte [v], word [lo hi], block bytes (no count)
    bool pec = false;           // the host runs the transaction with PEC
    uint8_t pecByte = 0;        // the host's PEC of a write (kinds without a read phase)
};

// The PEC of a request with the device's read bytes (read kinds) or without (writes).
uint8_t RequestPec(const Request& request, std::span<const uint8_t> readData = {});

struct Reply {
    uint32_t status = LINK_STATUS_OK;
    std::vector<uint8_t> data;  // gauge to host: byte, word [lo hi], block bytes (no count)
    uint8_t pecByte = 0;        // the gauge's PEC of a read
};

}  // namespace sim

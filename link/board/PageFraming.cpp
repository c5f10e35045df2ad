/*
 * Builds and parses the byte layouts of block transfers and of the boot firmware's page commands.
 * A page payload is a 3-byte flash address, low byte first, then a length byte, and for writes the
 * data. Block writes wrap a payload as command, count, payload and an optional PEC; block-read
 * replies are count, data and an optional PEC. The PEC comes from smbus::TransactionPec over the
 * 8-bit address and the command. The Page*Message functions and DecodePageData fix the boot
 * address and command, and each encoder here has a decoder that reads back the same layout.
 */
#include "link/board/PageFraming.h"

#include "link/Board.h"
#include "link/BootProtocol.h"
#include "link/board/SmbusPec.h"

namespace framing {

namespace {

constexpr size_t kAddressBytes = 3;

// Bits above 23 are dropped; 0x012345 becomes 45 23 01.
void PutAddress(std::vector<uint8_t>& out, uint32_t address) {
    out.push_back(static_cast<uint8_t>(address));
    out.push_back(static_cast<uint8_t>(address >> 8));
    out.push_back(static_cast<uint8_t>(address >> 16));
}

uint32_t GetAddress(std::span<const uint8_t> p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16;
}

}  // namespace

// A zero-length page is rejected, as is any page longer than FLASH_PAGE_MAX.
bool ValidPageLength(int length) { return length >= 1 && length <= FLASH_PAGE_MAX; }

std::vector<uint8_t> PageWritePayload(uint32_t address, std::span<const uint8_t> data) {
    std::vector<uint8_t> out;
    out.reserve(kAddressBytes + 1 + data.size());
    PutAddress(out, address);
    // The size is cast to one byte, so callers pass data whose length has passed ValidPageLength.
    out.push_back(static_cast<uint8_t>(data.size()));
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

std::vector<uint8_t> PageRequestPayload(uint32_t address, int length) {
    std::vector<uint8_t> out;
    PutAddress(out, address);
    out.push_back(static_cast<uint8_t>(length));
    return out;
}

bool DecodePageWrite(std::span<const uint8_t> payload, PageWrite& out) {
    if (payload.size() < kAddressBytes + 1) return false;
    const int n = payload[kAddressBytes];
    if (!ValidPageLength(n) || payload.size() != kAddressBytes + 1 + static_cast<size_t>(n)) return false;
    out.address = GetAddress(payload);
    out.data = payload.subspan(kAddressBytes + 1);
    return true;
}

bool DecodePageRequest(std::span<const uint8_t> payload, PageRequest& out) {
    if (payload.size() != kAddressBytes + 1 || !ValidPageLength(payload[kAddressBytes])) return false;
    out.address = GetAddress(payload);
    out.length = payload[kAddressBytes];
    return true;
}

std::vector<uint8_t> EncodeBlockWrite(uint8_t addr8, uint8_t command, std::span<const uint8_t> payload,
                                      bool pec) {
    std::vector<uint8_t> out;
    out.reserve(payload.size() + 3);
    out.push_back(command);
    out.push_back(static_cast<uint8_t>(payload.size()));
    out.insert(out.end(), payload.begin(), payload.end());
    if (pec) out.push_back(smbus::TransactionPec(smbus::Kind::WriteBlock, addr8, command, payload, {}));
    return out;
}

// A message may carry a PEC or not. count + 2 bytes means no PEC; count + 3 means a final PEC that
// must match; any other size is short. For example, 05 02 AA BB is command 5 with data AA BB and
// no PEC.
uint32_t DecodeBlockWrite(uint8_t addr8, std::span<const uint8_t> message, uint8_t& command,
                          std::vector<uint8_t>& payload, bool& hadPec) {
    payload.clear();
    hadPec = false;
    if (message.size() < 2) return LinkFailure(LINK_ERR_SHORT);
    const size_t count = message[1];
    if (message.size() != count + 2 && message.size() != count + 3) return LinkFailure(LINK_ERR_SHORT);
    command = message[0];
    const auto data = message.subspan(2, count);
    if (message.size() == count + 3) {
        hadPec = true;
        if (message.back() != smbus::TransactionPec(smbus::Kind::WriteBlock, addr8, command, data, {}))
            return LinkFailure(LINK_ERR_PEC, true);
    }
    payload.assign(data.begin(), data.end());
    return LINK_STATUS_OK;
}

// For example, 32 data bytes with PEC need 1 + 32 + 1 = 34 bytes.
int BlockReadLength(int dataLength, bool pec) { return 1 + dataLength + (pec ? 1 : 0); }

std::vector<uint8_t> EncodeBlockReadReply(uint8_t addr8, uint8_t command, std::span<const uint8_t> data,
                                          bool pec) {
    std::vector<uint8_t> out;
    out.reserve(data.size() + 2);
    out.push_back(static_cast<uint8_t>(data.size()));
    out.insert(out.end(), data.begin(), data.end());
    if (pec) out.push_back(smbus::TransactionPec(smbus::Kind::ReadBlock, addr8, command, {}, data));
    return out;
}

// With expected -1, any count is accepted. The message may be longer than the count needs, as with
// a read sized for the maximum, and bytes past the data and PEC are ignored.
uint32_t DecodeBlockRead(uint8_t addr8, uint8_t command, std::span<const uint8_t> message, bool pec,
                         int expected, std::vector<uint8_t>& data) {
    data.clear();
    if (message.empty()) return LinkFailure(LINK_ERR_SHORT);
    const size_t count = message[0];
    if (expected >= 0 && count != static_cast<size_t>(expected)) return LinkFailure(LINK_ERR_SHORT);
    if (message.size() < static_cast<size_t>(BlockReadLength(static_cast<int>(count), pec)))
        return LinkFailure(LINK_ERR_SHORT);
    const auto bytes = message.subspan(1, count);
    // The PEC byte sits right after the data, at index 1 + count, no matter how long the message
    // is.
    if (pec && message[1 + count] != smbus::TransactionPec(smbus::Kind::ReadBlock, addr8, command, {}, bytes))
        return LinkFailure(LINK_ERR_PEC, true);
    data.assign(bytes.begin(), bytes.end());
    return LINK_STATUS_OK;
}

std::vector<uint8_t> PageWriteMessage(uint32_t address, std::span<const uint8_t> data, bool pec) {
    return EncodeBlockWrite(boot::kBootAddress, boot::kCmdPageWrite, PageWritePayload(address, data), pec);
}

std::vector<uint8_t> PageRequestMessage(uint32_t address, int length, bool pec) {
    return EncodeBlockWrite(boot::kBootAddress, boot::kCmdPageRequest, PageRequestPayload(address, length),
                            pec);
}

int PageDataReadLength(int length, bool pec) { return BlockReadLength(length, pec); }

uint32_t DecodePageData(std::span<const uint8_t> message, int length, bool pec, std::vector<uint8_t>& data) {
    return DecodeBlockRead(boot::kBootAddress, boot::kCmdPageData, message, pec, length, data);
}

}  // namespace framing

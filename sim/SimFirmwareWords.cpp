/*
 * Serves the firmware version word read from flash and two checksums summed over flash ranges,
 * recomputed on every read so they follow any program or erase.
 */
#include "sim/SimFirmwareWords.h"

#include "link/GaugeProtocol.h"

namespace sim {

uint16_t CFirmwareWords::WordSum(uint32_t start, uint32_t end) const {
    uint16_t sum = 0;
    // end is the last byte included: start 0, end 3 sums the words at 0 and 2, and the sum wraps
    // modulo 65536.
    for (uint32_t a = start; a + 1 <= end; a += 2) {
        const uint8_t* p = core_.FlashAt(a);
        // Outside flash the sum stops and returns what it has so far.
        if (p == nullptr) break;
        sum = uint16_t(sum + (p[0] | p[1] << 8));
    }
    return sum;
}

std::vector<CommandRow> CFirmwareWords::Commands() {
    return {
        {.command = gauge::kCmdFirmwareVersion,
         .reg = {.read = [this]() -> std::optional<uint16_t> {
             const uint8_t* p = core_.FlashAt(gauge::kFirmwareVersionAddress);
             // Outside flash the read gives none, which the register answers with a NACK.
             return p == nullptr ? std::nullopt : std::optional<uint16_t>(uint16_t(p[0] | p[1] << 8));
         }}},
        {.command = gauge::kCmdFirmwareChecksum, .reg = {.read = [this]() -> std::optional<uint16_t> {
                                                     return WordSum(gauge::kFirmwareSumStart,
                                                                    gauge::kFirmwareSumEnd);
                                                 }}},
        {.command = gauge::kCmdFixedChecksum, .reg = {.read = [this]() -> std::optional<uint16_t> {
                                                  return WordSum(gauge::kFixedSumStart, gauge::kFixedSumEnd);
                                              }}},
    };
}

}  // namespace sim

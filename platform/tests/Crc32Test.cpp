// The check word of the tool's own files: the known check value of the algorithm, and the table-driven
// loop against the bit-by-bit definition over generated buffers of every length up to a few table rounds.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "platform/Crc32.h"

namespace {

uint32_t BitByBit(const std::vector<uint8_t>& data) {
    uint32_t crc = 0xFFFFFFFFu;
    for (const uint8_t byte : data) {
        crc ^= byte;
        for (int k = 0; k < 8; ++k) crc = (crc & 1u) != 0 ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
    }
    return ~crc;
}

TEST(Crc32, IsTheIeeeCheckValueAndTheBitByBitDefinitionOverGeneratedBuffers) {
    const std::string check = "123456789";
    EXPECT_EQ(platform::Crc32(reinterpret_cast<const uint8_t*>(check.data()), check.size()), 0xCBF43926u);
    EXPECT_EQ(platform::Crc32(nullptr, 0), 0u);
    std::mt19937 random(7);
    for (size_t size = 1; size <= 1100; size += 1 + size / 16) {
        std::vector<uint8_t> data(size);
        for (uint8_t& b : data) b = uint8_t(random());
        EXPECT_EQ(platform::Crc32(data.data(), data.size()), BitByBit(data)) << size << " bytes";
    }
}

}  // namespace

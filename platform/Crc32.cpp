#include "platform/Crc32.h"

#include <array>

namespace platform {

// Table-driven: the simulated gauge's state is checked after every flash change, so this runs often.
uint32_t Crc32(const uint8_t* data, size_t size) {
    static const auto kTable = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
            t[i] = c;
        }
        return t;
    }();
    // Through a plain pointer: the unoptimized test build calls the array's operator[] at every byte.
    const uint32_t* table = kTable.data();
    uint32_t crc = 0xFFFFFFFFu;
    for (const uint8_t* end = data + size; data != end; ++data)
        crc = (crc >> 8) ^ table[(crc ^ *data) & 0xFF];
    return ~crc;
}

}  // namespace platform

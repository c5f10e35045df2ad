// CRC-32 (IEEE 802.3, reflected, as zlib computes it): the check word of the files the tool writes for
// itself (the simulated gauge's state, the calibration backup).
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

uint32_t Crc32(const uint8_t* data, size_t size);

}  // namespace platform

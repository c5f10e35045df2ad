// The simulated gauge's saved session (CSimGauge::LoadState). The first input byte chooses how the rest
// becomes a file, so the reader is reached past its checksum and its fixed-size flash sections:
//   bit 0: the rest is the file up to its flash sections, which are appended from a fresh gauge
//   bit 1: the CRC-32 of the file is appended (otherwise the rest ends with its own)
// A refused file leaves the gauge as it was; an accepted one saves back to a file that loads the same.
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "fuzz/FuzzWorld.h"
#include "platform/TempFolder.h"
#include "sim/SimGauge.h"

namespace {

void Check(bool condition) {
    if (!condition) __builtin_trap();
}

uint32_t Crc32(const std::string& bytes) {
    uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char b : bytes) {
        crc ^= b;
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

void AppendU32(std::string& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out += char(v >> (8 * i));
}

// The flash sections of a fresh gauge: size, code flash, size, data flash.
const std::string& FlashSections() {
    static const std::string sections = [] {
        std::string s;
        AppendU32(s, sim::kCodeFlashSize);
        s.append(sim::kCodeFlashSize, char(0xFF));
        AppendU32(s, sim::kDataFlashSize);
        s.append(sim::kDataFlashSize, char(0xFF));
        return s;
    }();
    return sections;
}

struct Snapshot {
    std::vector<uint8_t> code, data;
    bool sealed;
    uint16_t operationStatus;
    int bank;
    sim::Mode mode;
    explicit Snapshot(const sim::CSimGauge& g)
        : code(g.CodeFlash()),
          data(g.DataFlash()),
          sealed(g.Sealed()),
          operationStatus(g.OperationStatus()),
          bank(g.ActiveBank()),
          mode(g.GetMode()) {}
    bool operator==(const Snapshot&) const = default;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzing::World& world = fuzzing::Quiet();
    if (size == 0) return 0;
    std::string file(fuzzing::Text(data + 1, size - 1));
    if (data[0] & 1) file += FlashSections();
    if (data[0] & 2) AppendU32(file, Crc32(file));
    const std::string path = world.folder.Write("TVK_RAZA2_sim.state", file);

    static sim::CSimGauge gauge;
    gauge.SetWord(0x44, 0x0BAD);  // a written register, so a refused file shows if it changed anything
    const Snapshot before(gauge);
    std::string problem;
    if (!gauge.LoadState(path, problem)) {
        Check(!problem.empty() && Snapshot(gauge) == before);
        return 0;
    }
    const Snapshot loaded(gauge);
    const std::string again = world.folder.PathOf("again.state");
    Check(gauge.SaveState(again));
    sim::CSimGauge other;
    // The saved file may be larger than the input: an older version is saved in the current one.
    Check(other.LoadState(again, problem) && Snapshot(other) == loaded);
    return 0;
}

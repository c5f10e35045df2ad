#include "sim/SimMemoryStreams.h"

#include "sim/SimFlexibleBanks.h"
#include "sim/SimSealing.h"

namespace sim {

namespace {
constexpr uint8_t kAccessCmd = 0x53;  // the destinations' LifeTimeAccess or LifetimeExtAccess word
constexpr uint16_t kSealedAccessWord = 0x0000;
}  // namespace

std::vector<CommandRow> CMemoryStreams::Commands() {
    const GaugeConfig& c = core_.config;
    const auto offsetFrom = [](uint32_t base) {
        return [base](uint16_t offset) -> std::optional<uint32_t> { return base + offset; };
    };
    return {
        {.command = 0xE0, .reg = Stream(0xE0, offsetFrom(c.fixedStart))},
        {.command = 0xE1, .reg = Stream(0xE1, offsetFrom(c.flexibleStart))},
        {.command = 0xE2, .reg = Stream(0xE2, offsetFrom(c.ownStart))},
        {.command = kAccessCmd,
         .reg = Stream(kAccessCmd,
                       [this, &c](uint16_t start) -> std::optional<uint32_t> {
                           if (start == kStreamFixed) return c.fixedStart;
                           if (start == kStreamFlexible) return LatestFlexibleRecord();
                           return std::nullopt;
                       })},
    };
}

bool CMemoryStreams::Sealed() const { return core_.Feature<CSealing>().Sealed(); }

Register CMemoryStreams::Stream(uint8_t command, Start start) {
    // Protected data: a sealed gauge takes neither the start value nor the reads. A stream that reaches
    // the end of its flash is not answered any more.
    Register r;
    r.write = [this, command, start](uint16_t value) {
        next_.erase(command);
        const auto address = start(value);
        if (Sealed() || !address || !core_.InFlash(*address, 1)) return Nack();
        next_[command] = *address;
        return LINK_STATUS_OK;
    };
    r.read = [this, command, start]() -> std::optional<uint16_t> {
        // The access word itself is no protected data: a sealed gauge answers it, without flash bytes.
        if (Sealed())
            return command == kAccessCmd ? std::optional<uint16_t>(kSealedAccessWord) : std::nullopt;
        auto it = next_.find(command);
        if (it == next_.end()) {  // no start value taken: as after start value 0
            const auto first = start(0);
            if (!first) return std::nullopt;
            it = next_.emplace(command, *first).first;
        }
        if (!core_.InFlash(it->second, 1)) return std::nullopt;
        const uint32_t a = it->second;
        const uint8_t high = core_.InFlash(a + 1, 1) ? *core_.FlashAt(a + 1) : 0xFF;
        it->second += 2;
        return static_cast<uint16_t>(*core_.FlashAt(a) | high << 8);
    };
    return r;
}

uint32_t CMemoryStreams::LatestFlexibleRecord() const {
    // Each bank begins with its index, one 0xA0 per written record; the gauge knows its latest record by
    // the way it fills and exchanges the banks.
    const GaugeConfig& c = core_.config;
    const uint32_t index = c.flexibleIndexSize, record = c.flexibleRecordSize;
    auto written = [&](uint32_t bank) {
        uint32_t n = 0;
        while (n < index && core_.InFlash(bank + n, 1) && *core_.FlashAt(bank + n) == kFlexibleWritten) ++n;
        return int(n);
    };
    const uint32_t bank1 = c.flexibleStart, bank2 = bank1 + c.flexibleSize / 2;
    const auto latest = LatestFlexibleSlot(written(bank1), written(bank2));
    if (!latest) return bank1 + index;  // nothing written yet: the first record's erased bytes
    return (latest->bank == 0 ? bank1 : bank2) + index + uint32_t(latest->slot) * record;
}

}  // namespace sim

#include "sim/SimLifetime.h"

#include "sim/SimRma.h"
#include "sim/SimSealing.h"

namespace sim {

namespace {
constexpr uint8_t kStreamCmd = 0x53;
constexpr uint8_t kSelectCmd = 0x00;  // ManufacturerAccess keeps the selection word
constexpr uint8_t kLfexBlockCmd = 0x23;
constexpr uint16_t kLfexSelectFirst = 0x60;
constexpr uint16_t kNoLifetimeStart = 0xFFFF;  // 0xE3 has no lifetime start value
}  // namespace

CLifetime::CLifetime(CGaugeCore& core)
    : CFeature(core), ram_(kLifetimeRamSize), lfexRam_(kLfexBlocks * kLfexBlockBytes) {
    // The RAM copies run ahead of the flash copies: the gauge saves them now and then.
    for (size_t k = 0; k < ram_.size(); ++k) ram_[k] = static_cast<uint8_t>(0x30 + k * 7);
    for (size_t k = 0; k < lfexRam_.size(); ++k) lfexRam_[k] = static_cast<uint8_t>(0x05 + k * 3);
}

bool CLifetime::ServesRam() const { return core_.config.PcModelName() == "Wisp"; }

std::vector<CommandRow> CLifetime::Commands() {
    const auto block = [this](Register r) {
        r.block = [this, earlier = r.block]() -> std::optional<std::vector<uint8_t>> {
            if (auto bytes = LfexBlock()) return *bytes;
            if (earlier) return earlier();
            return std::vector<uint8_t>{};
        };
        return r;
    };
    return {
        {.command = kStreamCmd,
         .over =
             [this](Register earlier) { return StreamRegister(kStreamCmd, kLifetimeFlashStart, earlier); }},
        {.command = kFlashReadCmd,
         .over =
             [this](Register earlier) { return StreamRegister(kFlashReadCmd, kNoLifetimeStart, earlier); }},
        {.command = kLfexBlockCmd, .over = block},
    };
}

Register CLifetime::StreamRegister(uint8_t command, uint16_t lifetimeStart, Register r) {
    // The start values of other features stay theirs (memory streams on 0x53, the RMA stream on 0xE3).
    const Register inner = r;
    r.write = [this, command, inner, lifetimeStart](uint16_t value) -> uint32_t {
        streams_.erase(command);
        if (value == kLfexFlashStart) {
            if (core_.Feature<CSealing>().Sealed()) return Nack();  // protected data
            streams_[command] = {.from = Stream::From::Flash, .next = kLfexStart};
            return LINK_STATUS_OK;
        }
        if (value == lifetimeStart) {
            streams_[command] = {.from = Stream::From::Flash, .next = kLifetimeStart};
            return LINK_STATUS_OK;
        }
        if (value == kLifetimeRamStart && lifetimeStart != kNoLifetimeStart && ServesRam()) {
            streams_[command] = {.from = Stream::From::Ram, .next = 0};
            return LINK_STATUS_OK;
        }
        return inner.write ? inner.write(value) : Nack();
    };
    r.read = [this, command, inner]() -> std::optional<uint16_t> {
        auto it = streams_.find(command);
        if (it == streams_.end()) return inner.read ? inner.read() : std::nullopt;
        return NextWord(it->second);
    };
    return r;
}

std::optional<std::vector<uint8_t>> CLifetime::LfexBlock() const {
    const uint16_t selection = core_.Stored(kSelectCmd, 0);
    if (selection < kLfexSelectFirst || selection >= kLfexSelectFirst + kLfexBlocks) return std::nullopt;
    const auto at = static_cast<long>(selection - kLfexSelectFirst) * static_cast<long>(kLfexBlockBytes);
    return std::vector<uint8_t>(lfexRam_.begin() + at, lfexRam_.begin() + at + long(kLfexBlockBytes));
}

std::optional<uint16_t> CLifetime::NextWord(Stream& stream) {
    const uint32_t a = stream.next;
    uint8_t low = 0, high = 0;
    if (stream.from == Stream::From::Ram) {
        if (a + 1 >= ram_.size()) return std::nullopt;
        low = ram_[a];
        high = ram_[a + 1];
    } else {
        if (!core_.InFlash(a, 2)) return std::nullopt;
        low = *core_.FlashAt(a);
        high = *core_.FlashAt(a + 1);
    }
    stream.next += 2;
    return static_cast<uint16_t>(low | high << 8);
}

}  // namespace sim

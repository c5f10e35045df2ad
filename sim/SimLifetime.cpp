#include "sim/SimLifetime.h"

#include "sim/SimRma.h"

namespace sim {

namespace {
constexpr uint8_t kStreamCmd = 0x53;
}  // namespace

CLifetime::CLifetime(CGaugeCore& core) : CFeature(core), ram_(kLifetimeRamSize) {
    // The RAM copy runs ahead of the flash copy: the gauge saves it now and then.
    for (size_t k = 0; k < ram_.size(); ++k) ram_[k] = static_cast<uint8_t>(0x30 + k * 7);
}

bool CLifetime::ServesRam() const { return core_.config.PcModelName() == "Wisp"; }

std::vector<CommandRow> CLifetime::Commands() {
    // The memory streams keep every other start value of 0x53.
    const Register inner = EarlierRegister(core_, *this, kStreamCmd);
    Register r;
    r.write = [this, inner](uint16_t value) -> uint32_t {
        stream_ = Stream{};
        if (value == kLifetimeFlashStart) {
            stream_ = {.from = Stream::From::Flash, .next = kLifetimeStart};
            return LINK_STATUS_OK;
        }
        if (value == kLifetimeRamStart && ServesRam()) {
            stream_ = {.from = Stream::From::Ram, .next = 0};
            return LINK_STATUS_OK;
        }
        return inner.write ? inner.write(value) : Nack();
    };
    r.read = [this, inner]() -> std::optional<uint16_t> {
        if (stream_.from == Stream::From::None) return inner.read ? inner.read() : std::nullopt;
        return NextWord();
    };
    return {{.command = kStreamCmd, .reg = r}};
}

std::optional<uint16_t> CLifetime::NextWord() {
    const uint32_t a = stream_.next;
    uint8_t low = 0, high = 0;
    if (stream_.from == Stream::From::Ram) {
        if (a + 1 >= ram_.size()) return std::nullopt;
        low = ram_[a];
        high = ram_[a + 1];
    } else {
        if (!core_.InFlash(a, 2)) return std::nullopt;
        low = *core_.FlashAt(a);
        high = *core_.FlashAt(a + 1);
    }
    stream_.next += 2;
    return static_cast<uint16_t>(low | high << 8);
}

}  // namespace sim

#include "sim/SimSentry.h"

#include <utility>

#include "platform/Numbers.h"

namespace sim {

CSimSentry::CSimSentry(CGaugeCore& core) : CFeature(core), image_(size_t(kBlocks - 1) * kBlockData, 0) {
    // Counters that grow along the tables: minutes, event counts, hours, each below the pack's age in
    // hours. Every other word is zero, so a 32-bit cell (the tables place them on 4-byte bounds) holds a
    // counter as small as the 16-bit ones.
    for (size_t i = 0; i + 1 < image_.size(); i += 4) {
        const int v = int((i / 4 * 37 + 11) % 997);
        image_[i] = static_cast<uint8_t>(v);
        image_[i + 1] = static_cast<uint8_t>(v >> 8);
    }
}

std::vector<uint8_t> CSimSentry::Block(int n) const {
    std::vector<uint8_t> b(32, 0);
    b[0] = static_cast<uint8_t>(n);
    if (n == 0) {
        b[3] = analyticsMinor;
        b[4] = analyticsMajor;
    } else {
        for (int i = 0; i < kBlockData; ++i) b[size_t(1 + i)] = image_[size_t((n - 1) * kBlockData + i)];
    }
    uint16_t sum = 0;
    for (int i = 0; i < 30; ++i) sum = static_cast<uint16_t>(sum + b[size_t(i)]);
    if (platform::ParseDouble(core_.config.VersionText()) < 2.07 - 1e-9)
        sum = static_cast<uint16_t>(0x10000 - sum);
    b[30] = static_cast<uint8_t>(sum);
    b[31] = static_cast<uint8_t>(sum >> 8);
    return b;
}

std::vector<CommandRow> CSimSentry::Commands() {
    return WithoutDestinationCommands(
        core_.config,
        {
            {.command = gauge::kSentryBlockCmd,
             .reg = {.block = [this]() { return Block(requested_); },
                     .blockWrite =
                         [this](std::span<const uint8_t> in) {
                             if (in.size() != 1) return Nack();
                             requested_ = in[0];
                             return uint32_t(LINK_STATUS_OK);
                         }}},
            // The control word shares its code with the raw AD word of cell 4: the gauge answers the status
            // once after a guard word, as the Sentry commands read it, and the AD word otherwise.
            {.command = gauge::kSentryControlCmd,
             .over =
                 [this](Register earlier) {
                     earlier.read = [this, ad = earlier.read]() -> std::optional<uint16_t> {
                         if (std::exchange(statusRead_, false)) return enabled_ ? 1 : 0;
                         return ad ? ad() : std::nullopt;
                     };
                     earlier.write = [this](uint16_t v) {
                         if (v == gauge::kSentryResetWord)
                             std::fill(image_.begin(), image_.end(), 0);
                         else if (v == gauge::kSentryEnableWord || v == gauge::kSentryDisableWord)
                             enabled_ = v == gauge::kSentryEnableWord;
                         else
                             return Nack();
                         statusRead_ = true;
                         return uint32_t(LINK_STATUS_OK);
                     };
                     return earlier;
                 }},
        });
}

}  // namespace sim

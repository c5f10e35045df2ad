/*
 * Holds the gauge core shared by the features, plus helpers that build their command tables. Serve
 * turns a Register of optional read, write, block-read and block-write callbacks into one handler
 * that dispatches on the call kind. It answers Nack when the needed callback is absent or a read
 * yields nothing. CGaugeCore owns the code and data flash images, both filled with 0xFF at
 * construction, maps addresses onto them and keeps remembered words. It also passes mode changes,
 * restarts and busy queries on to each registered feature.
 */
#include "sim/SimCore.h"

#include <algorithm>

#include "platform/Clock.h"

namespace sim {

using smbus::Kind;

std::vector<uint8_t> TextBytes(const std::string& text) {
    // Texts longer than 32 characters are cut to 32 bytes, and no terminator is added.
    return std::vector<uint8_t>(text.begin(),
                                text.begin() + static_cast<long>(std::min<size_t>(text.size(), 32)));
}

Handler Serve(Register r) {
    return [r = std::move(r)](Call& c) -> uint32_t {
        switch (c.kind) {
            case Kind::ReadWord:
            case Kind::ReadByte: {
                // A missing read callback is treated like a read that returns nothing.
                const auto v = r.read ? r.read() : std::nullopt;
                if (!v) return Nack();
                if (c.kind == Kind::ReadWord)
                    c.OutWord(*v);
                else
                    c.out = {static_cast<uint8_t>(*v)};
                return LINK_STATUS_OK;
            }
            case Kind::WriteWord:
                // A word write needs exactly two input bytes and otherwise gives Nack.
                return r.write && c.in.size() == 2 ? r.write(c.InWord()) : Nack();
            case Kind::ReadBlock:
                if (!r.block) return Nack();
                if (auto bytes = r.block()) {
                    c.out = std::move(*bytes);
                    return LINK_STATUS_OK;
                }
                return Nack();
            case Kind::WriteBlock:
                return r.blockWrite ? r.blockWrite(c.in) : Nack();
            default:
                return Nack();
        }
    };
}

std::vector<CommandRow> WithoutDestinationCommands(const GaugeConfig& config, std::vector<CommandRow> rows) {
    // Every row whose command equals any of the four destination codes of config is dropped.
    std::erase_if(rows, [&config](const CommandRow& row) {
        return row.command == config.extraFuncCmd || row.command == config.operationStatusCmd ||
               row.command == config.sealCmd || row.command == config.pfCmd;
    });
    return rows;
}

std::vector<CommandRow> Joined(std::vector<CommandRow> rows, std::vector<CommandRow> more) {
    // The order is kept: rows come first, then more.
    rows.insert(rows.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
    return rows;
}

CGaugeCore::CGaugeCore(GaugeConfig c)
    : config(std::move(c)), code(kCodeFlashSize, 0xFF), data(kDataFlashSize, 0xFF) {}

int64_t CGaugeCore::NowUs() const { return platform::CurrentClock().NowUs(); }

void CGaugeCore::SetMode(Mode m) {
    // The mode is set before the features are told, so each ModeChanged sees the new mode.
    mode = m;
    Touch();
    for (const auto& f : features_) f->ModeChanged();
}

void CGaugeCore::Restart() {
    for (const auto& f : features_) f->Restarted();
}

bool CGaugeCore::Busy() const {
    return std::any_of(features_.begin(), features_.end(), [](const auto& f) { return f->Busy(); });
}

bool CGaugeCore::FirmwareWhole() const {
    // The checked range ends at fixedStart capped to the code size and rounded down to a whole
    // block, so a partial block below Fixed is not checked.
    const uint32_t end = std::min(config.fixedStart, kCodeFlashSize) / kFlashBlock * kFlashBlock;
    auto erased = [this](uint32_t from, uint32_t to) {
        return std::all_of(code.begin() + from, code.begin() + to, [](uint8_t b) { return b == 0xFF; });
    };
    // The last 16 bytes below that end and every whole block must each hold a byte other than
    // 0xFF; an end of 0 is never whole.
    if (end == 0 || erased(end - 16, end)) return false;
    for (uint32_t block = 0; block < end; block += kFlashBlock)
        if (erased(block, block + kFlashBlock)) return false;
    return true;
}

bool CGaugeCore::InFlash(uint32_t address, size_t length) const {
    if (length == 0) return false;
    // The end is computed in 64 bits so that an address near the top cannot wrap. The range must
    // lie wholly in code flash or wholly in data flash, and a zero length is never in flash.
    const uint64_t end = static_cast<uint64_t>(address) + length;
    return end <= kCodeFlashSize || (address >= kDataFlashStart && end <= kDataFlashStart + kDataFlashSize);
}

uint8_t* CGaugeCore::FlashAt(uint32_t address) {
    // No range check is done here: callers check InFlash first, and any address past code flash is
    // taken as data flash.
    return address < kCodeFlashSize ? &code[address] : &data[address - kDataFlashStart];
}

const uint8_t* CGaugeCore::FlashAt(uint32_t address) const {
    return address < kCodeFlashSize ? &code[address] : &data[address - kDataFlashStart];
}

uint16_t CGaugeCore::Stored(uint8_t command, uint16_t builtIn) const {
    const auto it = words.find(command);
    return it == words.end() ? builtIn : it->second;
}

uint32_t CGaugeCore::Keep(uint8_t command, uint16_t value) {
    // A repeated command overwrites the earlier word, and Touch follows each store.
    words[command] = value;
    Touch();
    return LINK_STATUS_OK;
}

}  // namespace sim

#include "sim/SimDemo.h"

#include "sim/SimTelemetry.h"

namespace sim {

namespace {
constexpr uint8_t kFirstCell = 0x30;
constexpr int kCells = 10;
}  // namespace

uint16_t CDemoRegisters::CellMv(int cell) const {
    const Telemetry m = Measure(core_.NowUs(), {});
    // Cells beyond the four measured ones follow them with a small spread.
    return static_cast<uint16_t>(cell < 4 ? m.cellMv[cell] : m.cellMv[cell % 4] + 2 * (cell / 4));
}

uint16_t CDemoRegisters::Fets() const {
    const Telemetry m = Measure(core_.NowUs(), {});
    uint16_t fets = 0;
    if (m.rsoc < 99) fets |= 0x0001;  // charge FET opens when full
    if (m.rsoc > 1) fets |= 0x0002;   // discharge FET opens when empty
    return fets;
}

uint16_t CDemoRegisters::Balancing() const {
    // While charging, the cells above the pack's mean bleed; the choice moves every few seconds.
    const Telemetry m = Measure(core_.NowUs(), {});
    if (m.currentMa <= 10) return 0;
    const int step = static_cast<int>(core_.NowUs() / 3000000) % kCells;
    return static_cast<uint16_t>((1u << step) | (1u << ((step + 5) % kCells)));
}

std::vector<CommandRow> CDemoRegisters::Commands() {
    std::vector<CommandRow> rows;
    for (int c = gauge::kScratchFirst; c <= gauge::kScratchLast; ++c) {
        const auto command = static_cast<uint8_t>(c);
        rows.push_back(
            {.command = command,
             .reg = {.read = [this, command]() -> std::optional<uint16_t> { return words_[command]; },
                     .write =
                         [this, command](uint16_t v) {
                             words_[command] = v;
                             return LINK_STATUS_OK;
                         },
                     .block = [this, command] { return blocks_[command]; },
                     .blockWrite =
                         [this, command](std::span<const uint8_t> bytes) {
                             blocks_[command].assign(bytes.begin(), bytes.end());
                             return LINK_STATUS_OK;
                         }}});
    }
    constexpr uint8_t kGaugeAlertCmd = 0x37;
    for (int cell = 0; cell < kCells; ++cell) {
        // A gauge with alert blocks has its GaugeAlert block at cell 8's word, which it does not answer.
        if (core_.config.alertBlocks && kFirstCell + cell == kGaugeAlertCmd) continue;
        rows.push_back({.command = static_cast<uint8_t>(kFirstCell + cell),
                        .reg = {.read = [this, cell]() -> std::optional<uint16_t> { return CellMv(cell); }}});
    }
    rows.push_back({.command = gauge::kFetStatusCmd,
                    .reg = {.read = [this]() -> std::optional<uint16_t> { return Fets(); }}});
    rows.push_back({.command = gauge::kCellBalancingCmd,
                    .reg = {.read = [this]() -> std::optional<uint16_t> { return Balancing(); }}});
    return rows;
}

}  // namespace sim

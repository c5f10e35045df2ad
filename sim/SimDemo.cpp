#include "sim/SimDemo.h"

#include <algorithm>

#include "sim/SimSbs.h"
#include "sim/SimTelemetry.h"

namespace sim {

namespace {
constexpr uint8_t kFirstCell = 0x30;
constexpr int kCells = Pack::kMaxCells;
}  // namespace

// The screen measures the pack the gauge holds, as every other reader does: its cells (0 for a cell it
// does not have), its charge, its current.
Telemetry CDemoRegisters::Measured() const { return core_.Feature<CSbsRegisters>().Measured(); }

uint16_t CDemoRegisters::CellMv(int cell) const { return static_cast<uint16_t>(Measured().cellMv[cell]); }

uint16_t CDemoRegisters::Fets() const {
    const Telemetry m = Measured();
    uint16_t fets = 0;
    if (m.rsoc < 99) fets |= 0x0001;  // charge FET opens when full
    if (m.rsoc > 1) fets |= 0x0002;   // discharge FET opens when empty
    return fets;
}

uint16_t CDemoRegisters::Balancing() const {
    // While charging, the cells above the pack's mean bleed.
    const Telemetry m = Measured();
    if (m.currentMa <= 10) return 0;
    const int cells = static_cast<int>(
        std::count_if(std::begin(m.cellMv), std::end(m.cellMv), [](int mv) { return mv > 0; }));
    uint16_t bleeding = 0;
    for (int c = 0; c < cells; ++c)
        if (m.cellMv[c] * cells > m.voltageMv) bleeding = static_cast<uint16_t>(bleeding | 1u << c);
    return bleeding;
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

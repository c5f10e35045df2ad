#include "sim/SimSentry.h"

#include <algorithm>
#include <climits>
#include <utility>

#include "platform/Numbers.h"
#include "sim/SimLifetime.h"
#include "sim/SimPackHistory.h"

namespace sim {

namespace {

// The analytics' cells in image order, each little-endian.
struct Cells {
    void Put(int64_t v, int size) { AppendLittleEndian(bytes, v, size); }
    void Put(const std::vector<uint32_t>& values, int size) {
        for (uint32_t v : values) Put(v, size);
    }
    std::vector<uint8_t> bytes;
};

// total shared among the temperature bands the pack's life reached (each band from its lowest temperature,
// the first from below any); the other bands get none.
std::vector<uint32_t> ByTemperature(uint32_t total, const std::vector<int>& lowest, const PackHistory& h) {
    const int n = int(lowest.size());
    int first = 0, last = n - 1;
    while (first + 1 < n && lowest[size_t(first + 1)] <= h.tempMinC) ++first;
    while (last > first && lowest[size_t(last)] > h.tempMaxC) --last;
    std::vector<uint32_t> out(size_t(n), 0);
    const std::vector<uint32_t> seen = PackHistory::Spread(total, last - first + 1);
    std::copy(seen.begin(), seen.end(), out.begin() + first);
    return out;
}

// Minutes by rate (rows) and temperature; the rows of wide32 take 32 bits.
void TimeByRateAndTemperature(Cells& out, int hours, int rows, const std::vector<int>& temps,
                              const PackHistory& h, int wide32) {
    const std::vector<uint32_t> byRate = PackHistory::Spread(uint32_t(hours) * 60, rows);
    for (int r = 0; r < rows; ++r) out.Put(ByTemperature(byRate[size_t(r)], temps, h), r == wide32 ? 4 : 2);
}

// The pack's state after the share k / n of its life: hours, cycle count, full charge capacity.
void WearOut(Cells& out, const PackHistory& h, int k, int n) {
    const int cycles = h.cycles * k / n;
    for (int v : {h.ageHours * k / n, cycles, h.FccAfter(cycles)}) out.Put(v, 2);
}

constexpr int kExceptions[] = {0, 1, 0, 0, 2, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1, 0};

// CSentry3View's image: minutes by current and temperature (discharging, then on the charger), the state-
// of-charge matrices of discharges and charges, AC-DC counts, wear-out records, exceptions and the last
// policy changes.
std::vector<uint8_t> FirstGeneration(const PackHistory& h) {
    const std::vector<int> temps = {INT_MIN, 16, 31, 46};
    Cells out;
    TimeByRateAndTemperature(out, h.DischargeHours(), 6, temps, h, 5);
    TimeByRateAndTemperature(out, h.AcHours(), 5, temps, h, 3);
    out.Put(PackHistory::Spread(uint32_t(h.cycles) * 2, 25), 2);
    out.Put(PackHistory::Spread(uint32_t(h.cycles) * 2, 25), 2);
    out.Put(PackHistory::Spread(uint32_t(h.cycles) * 2, 6), 2);
    out.Put(PackHistory::Spread(uint32_t(h.cycles) * 2, 7), 2);
    for (int k = 1; k <= 10; ++k) WearOut(out, h, k, 10);
    for (int k = 0; k < 10; ++k) out.Put(kExceptions[k], 2);
    for (int k = 0; k < 5; ++k) {  // the latest first
        out.Put(5 - k, 2);
        WearOut(out, h, 8 - k, 8);
    }
    return out.bytes;
}

// A cell voltage of record k among n, within the pack's extremes; cell c a little lower than the first.
int CellMv(const PackHistory& h, int k, int n, int c) {
    return std::max(h.cellMinMv, h.cellMinMv + (h.cellMaxMv - h.cellMinMv) * k / std::max(1, n - 1) - 5 * c);
}

// CSentry3_2View's image: the first generation's tables on finer bands, the policy changes and the cell
// and pack voltage records.
std::vector<uint8_t> SecondGeneration(const PackHistory& h, bool v304) {
    const std::vector<int> temps = {INT_MIN, 16, 21, 24, 27, 31, 36, 46};
    Cells out;
    TimeByRateAndTemperature(out, h.DischargeHours(), 7, temps, h, 6);
    // Table 2's fifth row keeps 32-bit minutes but in its last column.
    const std::vector<uint32_t> byRate = PackHistory::Spread(uint32_t(h.AcHours()) * 60, 6);
    for (int r = 0; r < 6; ++r) {
        const std::vector<uint32_t> row = ByTemperature(byRate[size_t(r)], temps, h);
        for (size_t c = 0; c < row.size(); ++c) out.Put(row[c], r == 4 && c < 7 ? 4 : 2);
    }
    out.Put(PackHistory::Spread(uint32_t(h.cycles) * 2, 36), 2);  // discharges, start before end
    out.Put(PackHistory::Spread(uint32_t(h.cycles) * 2, 36), 2);  // charges
    out.Put(PackHistory::Spread(uint32_t(h.cycles) * 2, 6), 2);
    out.Put(PackHistory::Spread(uint32_t(h.cycles) * 2, 7), 2);
    for (int k = 1; k <= 10; ++k) WearOut(out, h, k, 10);
    for (int k = 0; k < (v304 ? 16 : 15); ++k) out.Put(kExceptions[k], 2);
    for (int k = 0; k < 15; ++k) {  // three policy updates, each lowering the charge voltage
        const bool updated = k < 3;
        for (int v :
             {updated ? k + 1 : 0, updated ? h.ageHours * (k + 1) / 4 : 0, updated ? 4200 - 50 * k : 0})
            out.Put(v, 2);
    }
    constexpr int kRecords = 20;
    for (int k = 0; k < kRecords; ++k) {
        int pack = 0;
        for (int c = 0; c < h.cells; ++c) pack += CellMv(h, k % 5, 5, c);
        out.Put(1 + k % 4, 2);
        out.Put(pack, 2);
        for (int c = 0; c < 4; ++c) out.Put(c < h.cells ? CellMv(h, k % 5, 5, c) : 0, 2);
        out.Put(h.ageHours * (k + 1) / kRecords, 2);
        out.Put(10 * (h.tempMinC + (h.tempMaxC - h.tempMinC) * k / (kRecords - 1)), 2);
    }
    return out.bytes;
}

// The shipped definition's tables (36, 12 and 8 bytes): hours by cell voltage and temperature, charge,
// discharge and over-current counts with the cycle of the last one (the pack never met its over-current
// limit), the cell and temperature extremes.
constexpr int kShippedTables[] = {36, 12, 8};
std::vector<uint8_t> ShippedTables(const PackHistory& h) {
    Cells out;
    const std::vector<uint32_t> byVoltage = PackHistory::Spread(uint32_t(h.ageHours), 3);
    for (uint32_t hours : byVoltage) out.Put(ByTemperature(hours, {INT_MIN, 10, 46}, h), 4);
    for (int v : {h.cycles * 2, h.cycles, h.cycles * 2, h.cycles, 0, 0}) out.Put(v, 2);
    for (int v : {h.cellMaxMv, h.cellMinMv, DeciKelvin(h.tempMaxC), DeciKelvin(h.tempMinC)}) out.Put(v, 2);
    return out.bytes;
}

// Tables of other sizes (tests' own definitions): counting words.
std::vector<uint8_t> CountingTables(const std::vector<int>& sizes) {
    Cells out;
    int value = 1;
    for (int size : sizes)
        for (int i = 0; i < size; i += 2) out.Put(value++, std::min(2, size - i));
    return out.bytes;
}

}  // namespace

CSimSentry::CSimSentry(CGaugeCore& core) : CFeature(core) {}

std::vector<uint8_t>& CSimSentry::Image() {
    // Seeded once the flash tells the pack (at the first use), in the layout of the gauge's firmware.
    if (image_.empty()) {
        const PackHistory h = core_.Feature<CLifetime>().History();
        const std::vector<int>& tables = core_.config.sentryTables;
        const double version = platform::ParseDouble(core_.config.VersionText());
        image_ = !tables.empty() ? (std::equal(tables.begin(), tables.end(), std::begin(kShippedTables),
                                               std::end(kShippedTables))
                                        ? ShippedTables(h)
                                        : CountingTables(tables))
                 : version < 3.00 - 1e-9 ? FirstGeneration(h)
                                         : SecondGeneration(h, version >= 3.04 - 1e-9);
        image_.resize(size_t(kBlocks - 1) * kBlockData, 0);
    }
    return image_;
}

std::vector<uint8_t> CSimSentry::Block(int n) {
    std::vector<uint8_t> b(32, 0);
    b[0] = static_cast<uint8_t>(n);
    if (n == 0) {
        b[3] = analyticsMinor;
        b[4] = analyticsMajor;
    } else {
        for (int i = 0; i < kBlockData; ++i) b[size_t(1 + i)] = Image()[size_t((n - 1) * kBlockData + i)];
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
                             std::fill(Image().begin(), Image().end(), 0);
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

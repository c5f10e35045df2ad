#include "sim/SimBlackBox.h"

#include <algorithm>

#include "platform/Numbers.h"
#include "sim/SimLifetime.h"
#include "sim/SimPackHistory.h"
#include "sim/SimSealing.h"

namespace sim {

namespace {

using Packet = CSimBlackBox::Packet;

// PPID, ManufacturerData, the state packet and eight events come before the lifetime packets.
constexpr size_t kHeadPackets = 11;

Packet Make(std::vector<uint8_t> payload) {
    Packet p{};
    p[0] = 0x01;
    p[1] = static_cast<uint8_t>(std::min<size_t>(payload.size(), 62));
    std::copy_n(payload.begin(), p[1], p.begin() + 2);
    return p;
}

void Put16(std::vector<uint8_t>& b, size_t at, int v) {
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}

// A fault event of the pack's history: code with the current-unit flag, the hour it happened, cells,
// current, temperature, ..., the cycle count and full charge capacity the pack had then.
std::vector<uint8_t> Event(int e, bool event400, int shift, const PackHistory& h) {
    static const uint8_t kCodes[] = {0x85, 0x0C, 0x1F, 0x27, 0xB2, 0x46, 0x5B, 0x00};
    std::vector<uint8_t> b(event400 ? 24 : 19, 0);
    const int hour = std::min(h.ageHours, 120 + 37 * e + shift);
    b[0] = kCodes[e];
    Put16(b, 1, hour);
    Put16(b, 3, 0x1234 + e);
    int packMv = 0;
    for (int c = 0; c < 4; ++c) {
        const int mv = 3600 + 25 * c + 10 * e;
        Put16(b, 5 + 2 * c, mv);
        packMv += c < h.cells ? mv : 0;
    }
    b[13] = static_cast<uint8_t>((b[0] & 0x80) ? -45 + e : -12 + e);
    b[14] = static_cast<uint8_t>(25 + e);
    b[15] = static_cast<uint8_t>(40 + 5 * e);
    b[16] = static_cast<uint8_t>(packMv / 100);
    const int cycles = h.CyclesAt(hour);
    b[17] = static_cast<uint8_t>(cycles);
    b[18] = static_cast<uint8_t>(h.FccAfter(cycles) / 100);
    if (event400) {
        b[19] = static_cast<uint8_t>(31 + e);
        Put16(b, 20, 4200 * h.cells);
        Put16(b, 22, 2000 + 100 * e);
    }
    return b;
}

// The fixed lifetime record (68 bytes) of a pack that has run `hours`: its cell extremes (cell 1 reaching
// the pack's highest and lowest voltages), FET temperature, event counts, hours by temperature band, total
// life time, storage times and current and temperature extremes.
std::vector<uint8_t> LifetimeRecord(const PackHistory& h, int hours) {
    std::vector<uint8_t> r(68, 0);
    for (int i = 0; i < 4; ++i) Put16(r, size_t(2 * i), h.cellMaxMv - 5 * i);
    for (int i = 0; i < 4; ++i) Put16(r, size_t(8 + 2 * i), h.cellMinMv + 5 * i);
    Put16(r, 16, h.maxDeltaMv);
    Put16(r, 18, DeciKelvin(h.fetMaxC));
    // COV and CUV events with the cycle of the last one: none; shutdowns; storage mode steps: none.
    const int counts[] = {0, 0, 0, 0, h.shutdowns, 0, 0};
    for (int i = 0; i < 7; ++i) Put16(r, size_t(20 + 2 * i), counts[i]);
    const std::vector<uint32_t> bands = PackHistory::Spread(uint32_t(hours), 7);
    for (int i = 0; i < 7; ++i) Put16(r, size_t(34 + 2 * i), int(bands[size_t(i)]));
    Put16(r, 48, hours);  // total life time, 4 bytes
    Put16(r, 50, hours >> 16);
    for (int i = 0; i < 3; ++i) Put16(r, size_t(52 + 2 * i), 12 >> i);  // storage times, hours
    Put16(r, 58, h.chargeMaxMa);
    Put16(r, 60, h.dischargeMaxMa);
    r[62] = static_cast<uint8_t>(128 + h.tempMaxC);
    r[63] = static_cast<uint8_t>(128 + h.tempMinC);
    Put16(r, 64, 17);
    return r;
}

// ManufacturerData: the pack maker's name, a terminator and the maker's two-byte lot word.
std::vector<uint8_t> MakerData(const std::string& maker) {
    std::vector<uint8_t> b(maker.begin(), maker.begin() + long(std::min<size_t>(maker.size(), 16)));
    b.insert(b.end(), {0x00, 0x12, 0x34});
    return b;
}

// The lifetime packets of the shipped definition that places its items in groups of 20, 16 and 22 bytes:
// cell extremes and FET temperature; event counts and the total life time; hours by temperature band and
// the current extremes.
constexpr int kShippedGroups[] = {20, 16, 22};
std::vector<std::vector<uint8_t>> ShippedGroups(const PackHistory& h, int hours) {
    std::vector<std::vector<uint8_t>> g(3);
    for (int c = 0; c < 4; ++c) AppendLittleEndian(g[0], h.cellMaxMv - 5 * c, 2);
    for (int c = 0; c < 4; ++c) AppendLittleEndian(g[0], h.cellMinMv + 5 * c, 2);
    AppendLittleEndian(g[0], h.maxDeltaMv, 2);
    AppendLittleEndian(g[0], DeciKelvin(h.fetMaxC), 2);  // FET temperature
    // COV and CUV events with the cycle of the last one: none; shutdowns; a reserved word.
    for (int v : {0, 0, 0, 0, h.shutdowns, 0}) AppendLittleEndian(g[1], v, 2);
    AppendLittleEndian(g[1], hours, 4);
    for (uint32_t inBand : PackHistory::Spread(uint32_t(hours), 7)) AppendLittleEndian(g[2], inBand, 2);
    AppendLittleEndian(g[2], h.chargeMaxMa, 2);
    AppendLittleEndian(g[2], h.dischargeMaxMa, 2);
    AppendLittleEndian(g[2], 0, 4);
    return g;
}

// Lifetime packets of other groupings (tests' own definitions): counting words.
std::vector<std::vector<uint8_t>> CountingGroups(const std::vector<int>& groups, int shift) {
    std::vector<std::vector<uint8_t>> out;
    int value = 1000 + shift;
    for (int g : groups) {
        std::vector<uint8_t> b(size_t(g), 0);
        for (int i = 0; i + 1 < g; i += 2) Put16(b, size_t(i), value++);
        out.push_back(b);
    }
    return out;
}

// The lifetime packets of a copy that has run `hours`: by the definition's groups, else by the version.
std::vector<Packet> LifetimePackets(double version, const std::vector<int>& groups, int shift,
                                    const PackHistory& h, int hours) {
    std::vector<Packet> p;
    if (!groups.empty()) {
        const bool shipped =
            std::equal(groups.begin(), groups.end(), std::begin(kShippedGroups), std::end(kShippedGroups));
        for (const auto& b : shipped ? ShippedGroups(h, hours) : CountingGroups(groups, shift))
            p.push_back(Make(b));
    } else if (version >= 1.05 - 1e-9) {
        const std::vector<uint8_t> r = LifetimeRecord(h, hours);
        p.push_back(Make({r.begin(), r.begin() + 26}));
        p.push_back(Make({r.begin() + 26, r.begin() + 52}));
        if (version >= 1.08 - 1e-9) p.push_back(Make({r.begin() + 52, r.begin() + 66}));
    }
    return p;
}

// The packets of one copy: RAM holds the pack as it is (hours: what it has run), the data-flash copy is
// shift hours older.
std::vector<Packet> Seeded(double version, const std::vector<int>& groups, int shift,
                           const std::string& maker, const PackHistory& h, int hours) {
    std::vector<Packet> p;
    const std::string ppid = "SIMPPID0001";
    p.push_back(Make(std::vector<uint8_t>(ppid.begin(), ppid.end())));
    p.push_back(Make(MakerData(maker)));
    p.push_back(Make({static_cast<uint8_t>(3 + shift), 10, 0, 0}));
    const bool event400 = version >= 4.00 - 1e-9;
    for (int e = 0; e < 8; ++e) p.push_back(Make(Event(e, event400, shift, h)));
    CSimBlackBox::Balance(p);
    for (const Packet& life : LifetimePackets(version, groups, shift, h, hours - shift)) p.push_back(life);
    return p;
}

}  // namespace

CSimBlackBox::CSimBlackBox(CGaugeCore& core) : CFeature(core) {}

double CSimBlackBox::Version() const { return platform::ParseDouble(core_.config.VersionText()); }

std::vector<CSimBlackBox::Packet>& CSimBlackBox::Packets(Source source) {
    const GaugeConfig& c = core_.config;
    const CLifetime& lifetime = core_.Feature<CLifetime>();
    const int hours = lifetime.OperatingHours();
    // Seeded once the flash tells the pack (at the first use); tests may change them from then on.
    if (packets_[Ram].empty()) {
        const PackHistory h = lifetime.History();
        packets_[Ram] = Seeded(Version(), c.blackBoxGroups, 0, c.manufacturerName, h, hours);
        packets_[DataFlash] = Seeded(Version(), c.blackBoxGroups, 2, c.manufacturerName, h, hours);
        ramHours_ = hours;
    }
    // RAM's lifetime record runs on with the gauge's operating hours, as LifetimeData does; the data-flash
    // copy keeps what was last saved.
    if (hours != ramHours_) {
        std::vector<Packet>& ram = packets_[Ram];
        ram.resize(std::min(ram.size(), kHeadPackets));
        for (const Packet& life : LifetimePackets(Version(), c.blackBoxGroups, 0, lifetime.History(), hours))
            ram.push_back(life);
        ramHours_ = hours;
    }
    return packets_[source];
}

void CSimBlackBox::Balance(std::vector<Packet>& packets) {
    // Packet 2 holds current, interval and a spare word, so the spare word is the joined text's second word.
    packets[2][1] = 4;
    packets[2][4] = packets[2][5] = 0;
    std::vector<uint8_t> joined;
    for (size_t k = 2; k < std::min<size_t>(packets.size(), 11); ++k)
        joined.insert(joined.end(), packets[k].begin() + 2, packets[k].begin() + 2 + packets[k][1]);
    if (joined.size() % 2) joined.push_back(0);
    uint32_t sum = 0;
    for (size_t i = 0; i < joined.size(); i += 2) sum += uint32_t(joined[i] | joined[i + 1] << 8);
    const uint16_t spare = static_cast<uint16_t>(0x10000 - (sum & 0xFFFF));
    packets[2][4] = static_cast<uint8_t>(spare);
    packets[2][5] = static_cast<uint8_t>(spare >> 8);
}

CSimBlackBox::Packet CSimBlackBox::Sent(Source source, size_t index) {
    Packet p = Packets(source)[index];
    // Gauges without lifetime data send their packets as they are.
    if (Version() < 1.05 - 1e-9 && core_.config.blackBoxGroups.empty()) return p;
    for (int i = 0; i < p[1] && i < 62; ++i)
        p[size_t(2 + i)] = static_cast<uint8_t>((p[size_t(2 + i)] + code1_) ^ code2_);
    return p;
}

std::optional<std::vector<uint8_t>> CSimBlackBox::NextPacket(
    const std::function<std::optional<std::vector<uint8_t>>()>& manufacturerData) {
    if (!selected_) return manufacturerData ? manufacturerData() : std::nullopt;
    const double v = Version();
    const bool refuses = v >= 1.05 - 1e-9 && v < 1.08 - 1e-9 && core_.config.blackBoxGroups.empty();
    if (refuses && core_.Feature<CSealing>().Sealed()) return std::vector<uint8_t>{};
    // Past the last packet the gauge does not acknowledge the read, and serves ManufacturerData again.
    if (cursor_ >= Packets(source_).size()) {
        selected_ = false;
        return std::nullopt;
    }
    const Packet p = Sent(source_, cursor_++);
    return std::vector<uint8_t>(p.begin(), p.end());
}

std::vector<CommandRow> CSimBlackBox::Commands() {
    return WithoutDestinationCommands(
        core_.config,
        {
            // The selection is a word write; a word read of the same code (the calibration's
            // raw AD word of cell 1) stays what the earlier feature installed.
            {.command = gauge::kBbSelectCmd,
             .over =
                 [this](Register earlier) {
                     earlier.write = [this](uint16_t v) {
                         if (v != gauge::kBbSelectRam && v != gauge::kBbSelectDataFlash) return Nack();
                         source_ = v == gauge::kBbSelectRam ? Ram : DataFlash;
                         cursor_ = 0;
                         selected_ = true;
                         return uint32_t(LINK_STATUS_OK);
                     };
                     return earlier;
                 }},
            // ManufacturerData answers on the same code until the selection; the packets end it.
            {.command = gauge::kBbPacketCmd,
             .over =
                 [this](Register earlier) {
                     earlier.block = [this, data = earlier.block] { return NextPacket(data); };
                     return earlier;
                 }},
        });
}

}  // namespace sim

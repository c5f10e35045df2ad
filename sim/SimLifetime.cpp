#include "sim/SimLifetime.h"

#include <algorithm>

#include "sim/SimPackHistory.h"
#include "sim/SimRma.h"
#include "sim/SimSbs.h"
#include "sim/SimSealing.h"

namespace sim {

namespace {
constexpr uint8_t kStreamCmd = 0x53;
constexpr uint8_t kSelectCmd = 0x00;  // ManufacturerAccess keeps the selection word
constexpr uint8_t kLfexBlockCmd = 0x23;
constexpr uint16_t kLfexSelectFirst = 0x60;
constexpr uint16_t kNoLifetimeStart = 0xFFFF;  // 0xE3 has no lifetime start value

// The lifetime extension blocks as the JOT definition's items lay them out: extremes and the operating
// hours (at kLfexHoursAt of block 1), then hours by temperature and by cell-voltage band, then event counts
// (over voltage, under voltage, over current, short circuit, over temperature, deep discharge: the pack's
// history has none) and a status word.
constexpr size_t kLfexHoursAt = 16;
std::vector<std::vector<uint8_t>> LfexBlocks(const PackHistory& h) {
    std::vector<std::vector<uint8_t>> blocks(3);
    std::vector<uint8_t>& b1 = blocks[0];
    for (int mv : {h.cellMaxMv, h.cellMinMv, h.PackMaxMv()}) AppendLittleEndian(b1, mv, 2);
    for (int ma : {h.chargeMaxMa, h.dischargeMaxMa}) AppendLittleEndian(b1, ma, 2);
    for (int c : {h.tempMaxC, h.tempMinC}) AppendLittleEndian(b1, DeciKelvin(c), 2);
    AppendLittleEndian(b1, h.fetMaxC, 1);
    AppendLittleEndian(b1, 0, 1);  // reserved
    AppendLittleEndian(b1, h.ageHours, 4);
    for (uint32_t hours : h.HoursInBands(6)) AppendLittleEndian(blocks[1], hours, 4);  // by temperature
    for (uint32_t hours : h.HoursInBands(5)) AppendLittleEndian(blocks[1], hours, 4);  // by cell voltage
    for (int k = 0; k < 6; ++k) AppendLittleEndian(blocks[2], 0, 2);
    AppendLittleEndian(blocks[2], 0x0000, 2);  // status
    return blocks;
}
}  // namespace

CLifetime::CLifetime(CGaugeCore& core) : CFeature(core), startUs_(core.NowUs()) {}

bool CLifetime::ServesRam() const { return core_.config.PcModelName() == "Wisp"; }

PackHistory CLifetime::History() const { return HistoryOf(core_.Feature<CSbsRegisters>().PackFromFlash()); }

int CLifetime::OperatingHours() const {
    return History().ageHours +
           static_cast<int>(std::max<int64_t>(0, core_.NowUs() - startUs_) / 3600000000LL);
}

std::vector<uint8_t> CLifetime::LifetimeData() const {
    const PackHistory h = History();
    std::vector<uint8_t> out;
    for (int v : {h.cellMaxMv, h.cellMinMv, h.chargeMaxMa, h.dischargeMaxMa, DeciKelvin(h.tempMaxC),
                  DeciKelvin(h.tempMinC)})
        AppendLittleEndian(out, v, 2);
    AppendLittleEndian(out, OperatingHours(), 4);
    return out;
}

bool CLifetime::KeepsLfex() const { return core_.config.PcModelName() == "JOT"; }

std::vector<uint8_t>& CLifetime::Ram() {
    // The gauge loads its RAM copy from the data-flash copy as it starts; it runs on from there: its
    // operating hours are the gauge's own count, the ones LifetimeData (0x70) answers.
    if (ram_.empty()) {
        ram_.assign(kLifetimeRamSize, 0xFF);
        for (size_t k = 0; k < ram_.size() && core_.InFlash(kLifetimeStart + uint32_t(k), 1); ++k)
            ram_[k] = *core_.FlashAt(kLifetimeStart + uint32_t(k));
    }
    PutOperatingHours(ram_, kLifetimeHoursAt);
    return ram_;
}

void CLifetime::PutOperatingHours(std::vector<uint8_t>& bytes, size_t at) const {
    std::vector<uint8_t> hours;
    AppendLittleEndian(hours, OperatingHours(), 4);
    std::copy(hours.begin(), hours.end(), bytes.begin() + long(at));
}

std::vector<uint8_t>& CLifetime::LfexRam() {
    if (lfexRam_.empty()) {
        lfexRam_.assign(kLfexBlocks * kLfexBlockBytes, 0x00);
        const auto blocks = LfexBlocks(History());
        for (size_t b = 0; b < blocks.size(); ++b)
            std::copy(blocks[b].begin(), blocks[b].end(), lfexRam_.begin() + long(b * kLfexBlockBytes));
    }
    PutOperatingHours(lfexRam_, kLfexHoursAt);  // the RAM copy runs on as the gauge does
    return lfexRam_;
}

void CLifetime::Restarted() {
    streams_.clear();
    ram_.clear();
    lfexRam_.clear();
    if (!KeepsLfex()) return;
    // A gauge that keeps lifetime extension data has saved its RAM blocks into the data flash, packed.
    std::vector<uint8_t> saved;
    for (const auto& block : LfexBlocks(History())) saved.insert(saved.end(), block.begin(), block.end());
    if (!core_.InFlash(kLfexStart, saved.size())) return;
    uint8_t* at = core_.FlashAt(kLfexStart);
    if (std::all_of(at, at + saved.size(), [](uint8_t b) { return b == 0xFF; }))
        std::copy(saved.begin(), saved.end(), at);
}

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
        {.command = kLifetimeDataCmd, .reg = {.block = [this] { return LifetimeData(); }}},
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

std::optional<std::vector<uint8_t>> CLifetime::LfexBlock() {
    const uint16_t selection = core_.Stored(kSelectCmd, 0);
    if (selection < kLfexSelectFirst || selection >= kLfexSelectFirst + kLfexBlocks) return std::nullopt;
    const auto at = static_cast<long>(selection - kLfexSelectFirst) * static_cast<long>(kLfexBlockBytes);
    const std::vector<uint8_t>& ram = LfexRam();
    return std::vector<uint8_t>(ram.begin() + at, ram.begin() + at + long(kLfexBlockBytes));
}

std::optional<uint16_t> CLifetime::NextWord(Stream& stream) {
    const uint32_t a = stream.next;
    uint8_t low = 0, high = 0;
    if (stream.from == Stream::From::Ram) {
        const std::vector<uint8_t>& ram = Ram();
        if (a + 1 >= ram.size()) return std::nullopt;
        low = ram[a];
        high = ram[a + 1];
    } else {
        if (!core_.InFlash(a, 2)) return std::nullopt;
        low = *core_.FlashAt(a);
        high = *core_.FlashAt(a + 1);
    }
    stream.next += 2;
    return static_cast<uint16_t>(low | high << 8);
}

}  // namespace sim

/*
 * Simulates two ring buffers of 0x400-byte flash blocks that a gauge fills with history records,
 * seeded at construction from a fixed pack history. The rings are exposed over SMBus as info
 * words, word streams read from a written offset, guarded erases with a busy phase, and boot-mode
 * page reads. Which command codes serve which ring depends on set_, chosen from the model name.
 * The rings can also be saved to and restored from one byte image. Erased flash is 0xFF, and a
 * slot counts as used when its first four bytes are not all 0xFF.
 */
#include "sim/SimBmr.h"

#include <algorithm>

#include "link/BootProtocol.h"
#include "link/board/PageFraming.h"
#include "platform/Units.h"
#include "sim/SimPackHistory.h"

namespace sim {

namespace {

constexpr size_t kBlock = 0x400;
// Status reads after an accepted erase answer 2 this many times before giving the erase status.
constexpr int kEraseBusyPolls = 2;
// A command's index here selects its slot in busyPolls_ and eraseStatus_.
constexpr uint8_t kEraseCmds[3] = {gauge::kCmdBmrErase, gauge::kCmdBmrEraseItem1, gauge::kCmdBmrEraseItem2};

// Little-endian: the low byte goes at `at`, using the lowest `bytes` bytes of v.
void PutWord(std::vector<uint8_t>& r, size_t at, uint32_t v, int bytes) {
    for (int k = 0; k < bytes; ++k) r[at + size_t(k)] = static_cast<uint8_t>(v >> (8 * k));
}

// The pack that keeps the rings: the JOT definition's, four cells of 6000 mAh.
PackHistory BmrPack() { return HistoryOf(Pack{.designMah = 6000, .designMv = 14400, .cells = 4}); }

// A record's temperature field: degrees C in the low byte, offset by 0x80, as the BMR reader shows them.
uint32_t BmrTemperature(int celsius) { return uint32_t(0x80 + celsius); }

// The record the gauge writes as its i-th of a ring, laid out as the sample definition's Mid and Long
// items: a time stamp first, the cycles the pack history had run by then, then what the pack had then: its
// full charge capacity, values within its extremes, its throughput and the day.
std::vector<uint8_t> MakeRecord(int item, int i) {
    std::vector<uint8_t> r(size_t(kBmrRings[item].recordSize), 0);
    const PackHistory pack = BmrPack();
    // Record i is stamped at the end of its (i+1)-th interval, so stamps rise with the count of
    // records ever written. For example, record 0 is stamped at one interval's hours.
    const int hour = kBmrRecordHours[item] * (i + 1);
    const int cycles = pack.CyclesAt(hour), fcc = pack.FccAfter(cycles);
    PutWord(r, 0, uint32_t(hour), 4);
    PutWord(r, 4, uint32_t(cycles), 2);
    PutWord(r, 6, uint32_t(fcc), 2);
    if (item == 0) {
        PutWord(r, 8, uint32_t(pack.cellMaxMv - 20 + i % 20), 2);
        PutWord(r, 10, uint32_t(3600 - i % 30), 2);
        PutWord(r, 12, BmrTemperature(30 + i % 8), 2);
        PutWord(r, 14, BmrTemperature(20 - i % 8), 2);
        // The negative current is kept as its 16-bit two's complement; for i = 0, -1200 is stored
        // as 0xFB50.
        PutWord(r, 16, uint32_t(-(1200 + i % 100)), 2);
        r[18] = static_cast<uint8_t>(pack.HealthOf(fcc));
        return r;
    }
    PutWord(r, 8, uint32_t(pack.HealthOf(fcc)), 2);  // design capacity ratio, %
    for (int k = 0; k < 4; ++k) {
        PutWord(r, size_t(10 + 2 * k), uint32_t(3700 + 10 * k + i % 15), 2);  // cell voltages, mV
        PutWord(r, size_t(18 + 2 * k), uint32_t(45 + k + i / 10), 2);         // impedances, mohm
    }
    PutWord(r, 26, uint32_t(pack.ChargedMah(hour) * units::kMa250msPerMah), 4);
    PutWord(r, 30, uint32_t(pack.DischargedMah(hour) * units::kMa250msPerMah), 4);
    PutWord(r, 34, BmrTemperature(35 + i % 3), 2);
    PutWord(r, 36, BmrTemperature(15 - i % 3), 2);
    PutWord(r, 38, uint32_t(10 + i), 2);  // hours at high voltage and at high temperature
    PutWord(r, 40, uint32_t(2 + i / 3), 2);
    PutWord(r, 42, DateWord(pack.DateAt(hour), 2000), 2);
    return r;
}

// Precondition: at + 4 lies within bytes. Only the leading four bytes, the time stamp, are tested.
bool Empty(const std::vector<uint8_t>& bytes, size_t at) {
    return std::all_of(bytes.begin() + long(at), bytes.begin() + long(at + 4),
                       [](uint8_t b) { return b == 0xFF; });
}

}  // namespace

// set_ is 1 only for the "JOT" model. Both rings start fully erased before records are appended.
CBmr::CBmr(CGaugeCore& core) : CFeature(core), set_(core.config.PcModelName() == "JOT" ? 1 : 0) {
    for (int item = 0; item < 2; ++item)
        rings_[size_t(item)].bytes.assign(size_t(kBmrRings[item].blocks) * kBlock, 0xFF);
    // Records written over time: both rings have wrapped.
    for (int i = 0; i < 150; ++i) AppendRecord(0);
    for (int i = 0; i < 60; ++i) AppendRecord(1);
}

void CBmr::AppendRecord(int item) {
    RingState& ring = rings_[size_t(item)];
    const BmrRingShape& shape = kBmrRings[item];
    // Finds the first unused slot of the current write block, or -1 when every slot is used.
    auto freeSlot = [&]() -> int {
        for (int s = 0; s < shape.perBlock; ++s)
            if (Empty(ring.bytes, size_t(ring.write) * kBlock + size_t(s * shape.recordSize))) return s;
        return -1;
    };
    int slot = freeSlot();
    if (slot < 0) {  // the write block is full: the next block is erased and written
        // The block after the write block is the oldest, so erasing it drops that block's records.
        // The ring never grows past its block count.
        ring.write = (ring.write + 1) % shape.blocks;
        std::fill_n(ring.bytes.begin() + long(size_t(ring.write) * kBlock), kBlock, 0xFF);
        slot = 0;
    }
    // written is the record's index for MakeRecord, so time stamps keep rising across wraps.
    const std::vector<uint8_t> record = MakeRecord(item, ring.written++);
    std::copy(record.begin(), record.end(),
              ring.bytes.begin() + long(size_t(ring.write) * kBlock + size_t(slot * shape.recordSize)));
}

// Per ring: the write block, the records ever written (u32 each, little-endian), then its bytes.
std::vector<uint8_t> CBmr::SavedFlash() const {
    std::vector<uint8_t> out;
    auto u32 = [&out](uint32_t v) {
        for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
    };
    // Ring 0 comes first, then ring 1, in the order that RestoreFlash reads them.
    for (const RingState& ring : rings_) {
        u32(uint32_t(ring.write));
        u32(uint32_t(ring.written));
        out.insert(out.end(), ring.bytes.begin(), ring.bytes.end());
    }
    return out;
}

bool CBmr::RestoreFlash(std::span<const uint8_t> bytes) {
    // Parsing goes into locals, so an image that fails any check leaves the current rings
    // untouched.
    std::array<RingState, 2> rings;
    size_t at = 0;
    auto u32 = [&](uint32_t& v) {
        if (at + 4 > bytes.size()) return false;
        v = bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | uint32_t(bytes[at + 3]) << 24;
        at += 4;
        return true;
    };
    for (int item = 0; item < 2; ++item) {
        uint32_t write = 0, written = 0;
        const size_t size = size_t(kBmrRings[item].blocks) * kBlock;
        // The image is rejected when it is short, or when its write block index is outside the
        // ring.
        if (!u32(write) || !u32(written) || write >= uint32_t(kBmrRings[item].blocks) ||
            at + size > bytes.size())
            return false;
        rings[size_t(item)] = {.bytes = {bytes.begin() + long(at), bytes.begin() + long(at + size)},
                               .write = int(write),
                               .written = int(written)};
        at += size;
    }
    // Trailing bytes after both rings also reject the image.
    if (at != bytes.size()) return false;
    rings_ = std::move(rings);
    return true;
}

// A block is counted when its first slot is used.
int CBmr::ValidBlocks(int item) const {
    int n = 0;
    for (int b = 0; b < kBmrRings[item].blocks; ++b)
        n += Empty(rings_[size_t(item)].bytes, size_t(b) * kBlock) ? 0 : 1;
    return n;
}

std::vector<std::vector<uint8_t>> CBmr::Records(int item) const {
    const RingState& ring = rings_[size_t(item)];
    const BmrRingShape& shape = kBmrRings[item];
    std::vector<std::vector<uint8_t>> records;
    for (int k = 1; k <= shape.blocks; ++k) {
        // With 4 blocks and write block 1, blocks are read in the order 2, 3, 0, 1.
        const int b = (ring.write + k) % shape.blocks;  // oldest block first, the write block last
        for (int s = 0; s < shape.perBlock; ++s) {
            const size_t at = size_t(b) * kBlock + size_t(s * shape.recordSize);
            // Slots fill in order, so the first unused slot ends that block's records.
            if (Empty(ring.bytes, at)) break;
            records.emplace_back(ring.bytes.begin() + long(at),
                                 ring.bytes.begin() + long(at) + shape.recordSize);
        }
    }
    return records;
}

uint16_t CBmr::Info(int item) const {
    // An override pair replaces the computed word, with its first value in the high byte.
    if (const auto& o = infoOverride_[size_t(item)]) return static_cast<uint16_t>(o->first << 8 | o->second);
    // The write block goes in the high byte and the valid block count in the low one; write block
    // 3 with 5 valid blocks gives 0x0305.
    return static_cast<uint16_t>(WriteBlock(item) << 8 | ValidBlocks(item));
}

bool CBmr::InRings(uint32_t address, size_t length, int& item, size_t& offset) const {
    for (int i = 0; i < 2; ++i) {
        const uint32_t start = kBmrRings[i].start, size = uint32_t(kBmrRings[i].blocks) * kBlock;
        // The whole range must fit inside one ring; offset is then counted from that ring's start.
        if (address >= start && address + length <= start + size) {
            item = i;
            offset = address - start;
            return true;
        }
    }
    return false;
}

std::optional<uint16_t> CBmr::NextWord(int stream) {
    auto& next = next_[size_t(stream)];
    if (!next) next = 0;  // no offset written: as after offset 0
    // Set 0 counts one offset space from the Item1 start; set 1 each ring from its own.
    const uint32_t address = kBmrRings[set_ == 0 ? 0 : stream].start + *next;
    int item = 0;
    size_t offset = 0;
    // An address outside both rings answers nothing and leaves the offset where it was.
    if (!InRings(address, 2, item, offset)) return std::nullopt;
    *next += 2;
    // The rings are circular: a stream read to their end goes on from the start.
    int nextItem = 0;
    size_t nextOffset = 0;
    // When the following word would fall outside both rings, the stream starts again at offset 0.
    if (!InRings(address + 2, 2, nextItem, nextOffset)) *next = 0;
    const std::vector<uint8_t>& bytes = rings_[size_t(item)].bytes;
    // Words are read little-endian from the ring's bytes.
    return static_cast<uint16_t>(bytes[offset] | bytes[offset + 1] << 8);
}

Register CBmr::Stream(uint8_t, int stream) {
    Register r;
    r.write = [this, stream](uint16_t offset) -> uint32_t {
        // A write only sets the offset; the following reads step through words from it.
        next_[size_t(stream)] = offset;
        return LINK_STATUS_OK;
    };
    r.read = [this, stream]() { return NextWord(stream); };
    return r;
}

Register CBmr::Erase(uint8_t command, uint16_t guard, std::vector<int> items) {
    const size_t k = size_t(std::find(std::begin(kEraseCmds), std::end(kEraseCmds), command) - kEraseCmds);
    Register r;
    r.write = [this, k, guard, items](uint16_t v) -> uint32_t {
        // Any value but the command's guard word is refused, and nothing is erased.
        if (v != guard) return Nack();
        eraseStatus_[k] = 0;
        for (int item : items) {
            // A ring with a nonzero erase result is kept as it is, and its result becomes the
            // status; when several rings fail, the last one's result wins.
            if (eraseResult_[size_t(item)] != 0) {  // a ring that will not erase
                eraseStatus_[k] = eraseResult_[size_t(item)];
                continue;
            }
            // The ring is reset to all 0xFF, with write block and record count back to RingState's
            // defaults.
            rings_[size_t(item)] =
                RingState{.bytes = std::vector<uint8_t>(rings_[size_t(item)].bytes.size(), 0xFF)};
            infoOverride_[size_t(item)].reset();
        }
        // FlashChanged runs even when a ring refused to erase.
        busyPolls_[k] = kEraseBusyPolls;
        core_.FlashChanged();
        return LINK_STATUS_OK;
    };
    r.read = [this, k]() -> std::optional<uint16_t> {
        // After an accepted erase, the next two reads give 2, then reads give the erase status.
        if (busyPolls_[k] > 0) {
            --busyPolls_[k];
            return uint16_t{2};
        }
        return eraseStatus_[k];
    };
    return r;
}

std::vector<CommandRow> CBmr::Commands() {
    std::vector<CommandRow> rows;
    // Set 0 has one stream and one offset space over both rings, and one erase for both. Set 1 has
    // a stream, info word and erase per ring.
    if (set_ == 0) {
        rows = {
            {.command = 0xE9, .reg = {.read = [this]() -> std::optional<uint16_t> { return Info(0); }}},
            {.command = 0xEA, .reg = {.read = [this]() -> std::optional<uint16_t> { return Info(1); }}},
            {.command = 0xE8, .reg = Stream(0xE8, 0)},
            {.command = gauge::kCmdBmrErase, .reg = Erase(gauge::kCmdBmrErase, gauge::kBmrEraseWord, {0, 1})},
        };
    } else {
        rows = {
            {.command = 0xEA, .reg = {.read = [this]() -> std::optional<uint16_t> { return Info(0); }}},
            {.command = 0xEB, .reg = {.read = [this]() -> std::optional<uint16_t> { return Info(1); }}},
            {.command = 0xE8, .reg = Stream(0xE8, 0)},
            {.command = 0xE9, .reg = Stream(0xE9, 1)},
            {.command = gauge::kCmdBmrEraseItem1,
             .reg = Erase(gauge::kCmdBmrEraseItem1, gauge::kBmrEraseItem1Word, {0})},
            {.command = gauge::kCmdBmrEraseItem2,
             .reg = Erase(gauge::kCmdBmrEraseItem2, gauge::kBmrEraseItem2Word, {1})},
        };
    }
    // Both sets add the boot-mode page rows after their own.
    for (CommandRow& row : BootRows()) rows.push_back(std::move(row));
    return rows;
}

std::vector<CommandRow> CBmr::BootRows() {
    // Page transfers outside the rings stay the boot firmware's.
    return {
        {.mode = Mode::Boot,
         .command = boot::kCmdPageRequest,
         .overHandler = [this](Handler request) -> Handler {
             return [this, request](Call& c) -> uint32_t {
                 // Every request first clears the pending page, so a later request outside the
                 // rings hands page data back to the earlier handler.
                 pageRequest_.reset();
                 framing::PageRequest r;
                 int item = 0;
                 size_t offset = 0;
                 // Only a block write that decodes and lies wholly inside one ring is kept here;
                 // anything else goes to the earlier handler, or is Nacked when there is none.
                 if (c.kind == smbus::Kind::WriteBlock && framing::DecodePageRequest(c.in, r) &&
                     InRings(r.address, size_t(r.length), item, offset)) {
                     pageRequest_ = std::make_pair(item, std::make_pair(offset, r.length));
                     return LINK_STATUS_OK;
                 }
                 return request ? request(c) : Nack();
             };
         }},
        {.mode = Mode::Boot,
         .command = boot::kCmdPageData,
         .overHandler = [this](Handler data) -> Handler {
             return [this, data](Call& c) -> uint32_t {
                 // The pending request is not cleared by a read, so repeated reads return the same
                 // page.
                 if (!pageRequest_) return data ? data(c) : Nack();
                 // While a ring page is pending, only block reads are answered.
                 if (c.kind != smbus::Kind::ReadBlock) return Nack();
                 const std::vector<uint8_t>& bytes = rings_[size_t(pageRequest_->first)].bytes;
                 const size_t at = pageRequest_->second.first;
                 c.out.assign(bytes.begin() + long(at),
                              bytes.begin() + long(at) + pageRequest_->second.second);
                 return LINK_STATUS_OK;
             };
         }},
    };
}

}  // namespace sim

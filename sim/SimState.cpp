// The simulated gauge's session state file: what a user changed in the gauge survives a restart.
//
// Layout (little-endian): "TVKSIMST", u32 version, u8 mode, u8 sealed, u8 unseal step, u8 active bank,
// u16 OperationStatus, u8 boot status, [version 2: u8 flags: bit 0 the power was cut, bit 1 the Own
// results were seen written, bit 2 the firmware entered the calibration mode, bit 3 the firmware area
// was erased or programmed], u32 word count,
// (u8 command, u16 value)*, u32 block count, (u8 command, u8 length, bytes)*, u32 code size, code flash,
// u32 data size, data flash, [version 2: u32 count, (u8 feature number, u32 length, the feature's flash
// outside the two, such as the BMR rings)*], u32 CRC-32 of everything before it. Version 1 files (without
// flags and features) still load.
#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/Crc32.h"
#include "platform/Files.h"
#include "sim/SimBootFirmware.h"
#include "sim/SimCalibration.h"
#include "sim/SimGauge.h"
#include "sim/SimOperationStatus.h"
#include "sim/SimSealing.h"

namespace sim {

namespace {

constexpr char kMagic[8] = {'T', 'V', 'K', 'S', 'I', 'M', 'S', 'T'};
constexpr uint32_t kVersion = 2;
constexpr uint8_t kFlagPowerCut = 0x01;
constexpr uint8_t kFlagCalibrationArmed = 0x02;
constexpr uint8_t kFlagCalibrationEntered = 0x04;
constexpr uint8_t kFlagFirmwareTouched = 0x08;

using platform::Crc32;

class Writer {
  public:
    void U8(uint8_t v) { bytes.push_back(v); }
    void U16(uint16_t v) {
        U8(static_cast<uint8_t>(v));
        U8(static_cast<uint8_t>(v >> 8));
    }
    void U32(uint32_t v) {
        U16(static_cast<uint16_t>(v));
        U16(static_cast<uint16_t>(v >> 16));
    }
    // By memcpy: under the address sanitizer a vector's insert copies through its memmove, a byte at a time,
    // and the state holds both flashes.
    void Bytes(const std::vector<uint8_t>& b) {
        const size_t at = bytes.size();
        bytes.resize(at + b.size());
        if (!b.empty()) std::memcpy(bytes.data() + at, b.data(), b.size());
    }
    std::vector<uint8_t> bytes;
};

class Reader {
  public:
    explicit Reader(const std::vector<uint8_t>& b) : b_(b) {}
    bool U8(uint8_t& v) {
        if (pos_ + 1 > b_.size()) return false;
        v = b_[pos_++];
        return true;
    }
    bool U16(uint16_t& v) {
        uint8_t lo, hi;
        if (!U8(lo) || !U8(hi)) return false;
        v = static_cast<uint16_t>(lo | hi << 8);
        return true;
    }
    bool U32(uint32_t& v) {
        uint16_t lo, hi;
        if (!U16(lo) || !U16(hi)) return false;
        v = lo | static_cast<uint32_t>(hi) << 16;
        return true;
    }
    bool Bytes(size_t n, std::vector<uint8_t>& out) {
        if (pos_ + n > b_.size()) return false;
        out.resize(n);
        if (n > 0) std::memcpy(out.data(), b_.data() + pos_, n);
        pos_ += n;
        return true;
    }

  private:
    const std::vector<uint8_t>& b_;
    size_t pos_ = 0;
};

}  // namespace

std::vector<uint8_t> CSimGauge::StateBytes() const {
    std::lock_guard lock(mutex_);
    std::vector<std::pair<uint8_t, std::vector<uint8_t>>> saved;
    size_t savedSize = 0;
    for (size_t i = 0; i < core_.Features().size(); ++i)
        if (std::vector<uint8_t> b = core_.Features()[i]->SavedFlash(); !b.empty()) {
            savedSize += 5 + b.size();
            saved.emplace_back(static_cast<uint8_t>(i), std::move(b));
        }
    Writer w;
    // Sized once: the state is written after every flash change, and growing it copies both flashes.
    w.bytes.reserve(64 + 3 * core_.words.size() + 258 * core_.blocks.size() + core_.code.size() +
                    core_.data.size() + savedSize);
    w.bytes.assign(kMagic, kMagic + sizeof kMagic);
    w.U32(kVersion);
    const auto& seal = core_.Feature<CSealing>();
    const auto& boot = core_.Feature<CBootFirmware>();
    w.U8(static_cast<uint8_t>(core_.mode));
    w.U8(seal.Sealed() ? 1 : 0);
    w.U8(static_cast<uint8_t>(seal.UnsealStep()));
    w.U8(static_cast<uint8_t>(boot.ActiveBank()));
    w.U16(core_.Feature<COperationStatus>().Value());
    w.U8(boot.Status());
    w.U8(static_cast<uint8_t>((off_ ? kFlagPowerCut : 0) |
                              (core_.Feature<CSimCalibration>().Armed() ? kFlagCalibrationArmed : 0) |
                              (core_.Feature<CSimCalibration>().Entered() ? kFlagCalibrationEntered : 0) |
                              (core_.firmwareTouched ? kFlagFirmwareTouched : 0)));
    w.U32(static_cast<uint32_t>(core_.words.size()));
    for (const auto& [cmd, v] : core_.words) {
        w.U8(cmd);
        w.U16(v);
    }
    w.U32(static_cast<uint32_t>(core_.blocks.size()));
    for (const auto& [cmd, b] : core_.blocks) {
        w.U8(cmd);
        w.U8(static_cast<uint8_t>(b.size()));
        w.Bytes(b);
    }
    w.U32(static_cast<uint32_t>(core_.code.size()));
    w.Bytes(core_.code);
    w.U32(static_cast<uint32_t>(core_.data.size()));
    w.Bytes(core_.data);
    w.U32(static_cast<uint32_t>(saved.size()));
    for (const auto& [feature, b] : saved) {
        w.U8(feature);
        w.U32(static_cast<uint32_t>(b.size()));
        w.Bytes(b);
    }
    w.U32(Crc32(w.bytes.data(), w.bytes.size()));
    return std::move(w.bytes);
}

bool CSimGauge::SaveState(const std::string& path) const {
    std::lock_guard lock(mutex_);
    const std::vector<uint8_t> bytes = StateBytes();
    // Renamed over the old file once whole, so a failed write never loses the previous state.
    if (!platform::ReplaceWholeFile(path, std::string_view(reinterpret_cast<const char*>(bytes.data()),
                                                           bytes.size())))
        return false;
    core_.dirty = false;
    savedFlashWrites_ = core_.flashWrites;
    return true;
}

bool CSimGauge::LoadState(const std::string& path, std::string& problem) {
    // A folder opens as a stream but reading it throws.
    std::error_code ec;
    std::ifstream in;
    if (std::filesystem::is_regular_file(path, ec)) in.open(path, std::ios::binary);
    if (!in.is_open()) {
        problem = "cannot be read";
        return false;
    }
    // Read at its size in one piece: a byte at a time, the file of both flashes is slow to load.
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    std::vector<uint8_t> bytes(ec ? 0 : static_cast<size_t>(size));
    if (ec || !in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size())) ||
        in.peek() != std::ifstream::traits_type::eof()) {
        problem = "cannot be read";
        return false;
    }
    return LoadStateBytes(bytes, problem);
}

bool CSimGauge::LoadStateBytes(const std::vector<uint8_t>& bytes, std::string& problem) {
    if (bytes.size() < sizeof kMagic + 8 || std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0) {
        problem = "is not a simulator state file";
        return false;
    }
    const size_t body = bytes.size() - 4;
    const uint32_t stored = bytes[body] | bytes[body + 1] << 8 | bytes[body + 2] << 16 |
                            static_cast<uint32_t>(bytes[body + 3]) << 24;
    if (stored != Crc32(bytes.data(), body)) {
        problem = "is damaged (checksum)";
        return false;
    }
    Reader r(bytes);
    std::vector<uint8_t> skip;
    uint32_t version = 0, count = 0, size = 0;
    uint8_t mode = 0, sealed = 0, step = 0, bank = 0, bootStatus = 0, flags = 0;
    uint16_t opStatus = 0;
    r.Bytes(sizeof kMagic, skip);
    bool ok = r.U32(version) && (version == 1 || version == kVersion) && r.U8(mode) && mode <= 1 &&
              r.U8(sealed) && r.U8(step) && r.U8(bank) && r.U16(opStatus) && r.U8(bootStatus) &&
              (version == 1 || r.U8(flags)) && r.U32(count);
    std::map<uint8_t, uint16_t> words;
    for (uint32_t i = 0; ok && i < count; ++i) {
        uint8_t cmd = 0;
        uint16_t v = 0;
        ok = r.U8(cmd) && r.U16(v);
        if (ok) words[cmd] = v;  // a row cut short holds no word
    }
    std::map<uint8_t, std::vector<uint8_t>> blocks;
    ok = ok && r.U32(count);
    for (uint32_t i = 0; ok && i < count; ++i) {
        uint8_t cmd = 0, length = 0;
        std::vector<uint8_t> block;
        ok = r.U8(cmd) && r.U8(length) && r.Bytes(length, block);
        if (ok) blocks[cmd] = std::move(block);
    }
    std::vector<uint8_t> code, data;
    ok = ok && r.U32(size) && size == kCodeFlashSize && r.Bytes(size, code) && r.U32(size) &&
         size == kDataFlashSize && r.Bytes(size, data);
    std::vector<std::pair<uint8_t, std::vector<uint8_t>>> features;
    ok = ok && (version == 1 || r.U32(count));
    for (uint32_t i = 0; ok && version != 1 && i < count; ++i) {
        uint8_t feature = 0;
        std::vector<uint8_t> b;
        ok = r.U8(feature) && r.U32(size) && r.Bytes(size, b) && feature < core_.Features().size();
        if (ok) features.emplace_back(feature, std::move(b));
    }
    if (!ok) {
        problem = version != 1 && version != kVersion ? "has an unknown version" : "is damaged (layout)";
        return false;
    }
    std::lock_guard lock(mutex_);
    for (const auto& [feature, b] : features)
        if (!core_.Features()[feature]->RestoreFlash(b)) {
            problem = "is damaged (layout)";
            return false;
        }
    core_.mode = static_cast<Mode>(mode);
    core_.Feature<CSealing>().Restore(sealed != 0, step);
    core_.Feature<CBootFirmware>().SetActiveBank(bank);
    core_.Feature<COperationStatus>().SetValue(opStatus);
    core_.words = std::move(words);
    core_.blocks = std::move(blocks);
    core_.code = std::move(code);
    core_.data = std::move(data);
    core_.Feature<CSimCalibration>().SetArmed((flags & kFlagCalibrationArmed) != 0);
    core_.Feature<CSimCalibration>().SetEntered((flags & kFlagCalibrationEntered) != 0);
    core_.firmwareTouched = (flags & kFlagFirmwareTouched) != 0;
    core_.Restart();
    core_.Feature<CBootFirmware>().SetStatus(bootStatus);
    off_ = false;
    core_.dirty = false;
    savedFlashWrites_ = core_.flashWrites;
    if ((flags & kFlagPowerCut) != 0) PowerOn();  // the power returns
    return true;
}

bool CSimGauge::Dirty() const {
    std::lock_guard lock(mutex_);
    return core_.dirty;
}

void CSimGauge::SaveIfFlashChanged() {
    if (core_.flashWrites != savedFlashWrites_ && !core_.config.stateFile.empty()) SaveStateIfDirty();
}

void CSimGauge::SaveStateIfDirty() {
    std::lock_guard lock(mutex_);
    const std::string& file = core_.config.stateFile;
    if (core_.dirty && !file.empty() && !SaveState(file))
        std::fprintf(stderr, "Simulated gauge: the state file %s cannot be written.\n", file.c_str());
}

}  // namespace sim

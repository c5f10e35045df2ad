// The simulated gauge's session state file: what a user changed in the gauge survives a restart.
//
// Layout (little-endian): "TVKSIMST", u32 version, u8 mode, u8 sealed, u8 unseal step, u8 active bank,
// u16 OperationStatus, u8 boot status, u32 word count, (u8 command, u16 value)*, u32 block count,
// (u8 command, u8 length, bytes)*, u32 code size, code flash, u32 data size, data flash, u32 CRC-32 of
// everything before it.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "sim/SimGauge.h"

namespace sim {

namespace {

constexpr char kMagic[8] = {'T', 'V', 'K', 'S', 'I', 'M', 'S', 'T'};
constexpr uint32_t kVersion = 1;

uint32_t Crc32(const uint8_t* p, size_t n) {
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; ++i) {
        crc ^= p[i];
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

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
    void Bytes(const std::vector<uint8_t>& b) { bytes.insert(bytes.end(), b.begin(), b.end()); }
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
        out.assign(b_.begin() + static_cast<long>(pos_), b_.begin() + static_cast<long>(pos_ + n));
        pos_ += n;
        return true;
    }

  private:
    const std::vector<uint8_t>& b_;
    size_t pos_ = 0;
};

}  // namespace

bool CSimGauge::SaveState(const std::string& path) const {
    std::lock_guard lock(mutex_);
    Writer w;
    w.bytes.assign(kMagic, kMagic + sizeof kMagic);
    w.U32(kVersion);
    w.U8(static_cast<uint8_t>(mode_));
    w.U8(sealed_ ? 1 : 0);
    w.U8(static_cast<uint8_t>(unsealStep_));
    w.U8(static_cast<uint8_t>(activeBank_));
    w.U16(operationStatus_);
    w.U8(bootStatus_);
    w.U32(static_cast<uint32_t>(words_.size()));
    for (const auto& [cmd, v] : words_) {
        w.U8(cmd);
        w.U16(v);
    }
    w.U32(static_cast<uint32_t>(blocks_.size()));
    for (const auto& [cmd, b] : blocks_) {
        w.U8(cmd);
        w.U8(static_cast<uint8_t>(b.size()));
        w.Bytes(b);
    }
    w.U32(static_cast<uint32_t>(code_.size()));
    w.Bytes(code_);
    w.U32(static_cast<uint32_t>(data_.size()));
    w.Bytes(data_);
    w.U32(Crc32(w.bytes.data(), w.bytes.size()));

    // Written beside and renamed over the old file, so a failed write never loses the previous state.
    const std::string temp = path + ".tmp";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(w.bytes.data()),
                  static_cast<std::streamsize>(w.bytes.size()));
        if (!out.good()) {
            out.close();
            std::remove(temp.c_str());
            return false;
        }
    }
    std::error_code ec;
    std::filesystem::rename(temp, path, ec);
    if (ec) {
        std::remove(temp.c_str());
        return false;
    }
    dirty_ = false;
    return true;
}

bool CSimGauge::LoadState(const std::string& path, std::string& problem) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        problem = "cannot be read";
        return false;
    }
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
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
    uint8_t mode = 0, sealed = 0, step = 0, bank = 0, bootStatus = 0;
    uint16_t opStatus = 0;
    r.Bytes(sizeof kMagic, skip);
    bool ok = r.U32(version) && version == kVersion && r.U8(mode) && mode <= 1 && r.U8(sealed) &&
              r.U8(step) && r.U8(bank) && r.U16(opStatus) && r.U8(bootStatus) && r.U32(count);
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
    if (!ok) {
        problem = version != kVersion ? "has an unknown version" : "is damaged (layout)";
        return false;
    }
    std::lock_guard lock(mutex_);
    mode_ = static_cast<Mode>(mode);
    sealed_ = sealed != 0;
    unsealStep_ = step == 1 ? 1 : 0;
    activeBank_ = bank ? 1 : 0;
    operationStatus_ = opStatus;
    bootStatus_ = bootStatus;
    words_ = std::move(words);
    blocks_ = std::move(blocks);
    code_ = std::move(code);
    data_ = std::move(data);
    pageRequest_.reset();
    busyUntilUs_ = 0;
    streams_.clear();
    dirty_ = false;
    return true;
}

bool CSimGauge::Dirty() const {
    std::lock_guard lock(mutex_);
    return dirty_;
}

void CSimGauge::SaveStateIfDirty() {
    std::lock_guard lock(mutex_);
    if (dirty_ && !config_.stateFile.empty() && !SaveState(config_.stateFile))
        std::fprintf(stderr, "Simulated gauge: the state file %s cannot be written.\n",
                     config_.stateFile.c_str());
}

}  // namespace sim

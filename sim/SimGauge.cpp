#include "sim/SimGauge.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "link/BootProtocol.h"
#include "link/board/PageFraming.h"
#include "platform/Clock.h"

namespace sim {

namespace {

using smbus::Kind;

constexpr uint32_t kOk = LINK_STATUS_OK;
uint32_t Nack() { return LinkFailure(LINK_ERR_NACK); }

int64_t NowUs() { return platform::CurrentClock().NowUs(); }

std::vector<uint8_t> TextBytes(const std::string& text) {
    return std::vector<uint8_t>(text.begin(),
                                text.begin() + static_cast<long>(std::min<size_t>(text.size(), 32)));
}

// A word register: word and byte reads, and word writes when write is given.
Handler Word(std::function<uint16_t()> read, std::function<void(uint16_t)> write = nullptr) {
    return [read, write](Call& c) -> uint32_t {
        switch (c.kind) {
            case Kind::ReadWord:
                c.OutWord(read());
                return kOk;
            case Kind::ReadByte:
                c.out = {static_cast<uint8_t>(read())};
                return kOk;
            case Kind::WriteWord:
                if (!write || c.in.size() != 2) return Nack();
                write(c.InWord());
                return kOk;
            default:
                return Nack();
        }
    };
}

// A block register, read only.
Handler Block(std::function<std::vector<uint8_t>()> read) {
    return [read](Call& c) -> uint32_t {
        if (c.kind != Kind::ReadBlock) return Nack();
        c.out = read();
        return kOk;
    };
}

// A boot-firmware block write of one command.
Handler BlockWrite(std::function<uint32_t(std::span<const uint8_t>)> write) {
    return [write](Call& c) -> uint32_t { return c.kind == Kind::WriteBlock ? write(c.in) : Nack(); };
}

std::string Hex(const std::vector<uint8_t>& bytes) {
    std::string s;
    char b[4];
    for (uint8_t v : bytes) {
        std::snprintf(b, sizeof b, "%02X ", v);
        s += b;
    }
    if (!s.empty()) s.pop_back();
    return s;
}

}  // namespace

static std::span<const uint8_t> WriteData(const Request& rq, const uint8_t& sendByte) {
    return rq.kind == Kind::SendByte ? std::span<const uint8_t>(&sendByte, 1)
                                     : std::span<const uint8_t>(rq.data);
}

uint8_t RequestPec(const Request& rq, std::span<const uint8_t> readData) {
    return smbus::TransactionPec(rq.kind, rq.address, rq.command, WriteData(rq, rq.command), readData);
}

// ---- faults -----------------------------------------------------------------------------------------

Fault Fault::FailNth(int nth, uint8_t error) {
    Fault f;
    f.skip = std::max(0, nth - 1);
    f.times = 1;
    f.error = error;
    return f;
}

Fault Fault::FailCommand(int command, int times, uint8_t error, std::optional<Mode> mode) {
    Fault f;
    f.command = command;
    f.times = times;
    f.error = error;
    f.mode = mode;
    return f;
}

Fault Fault::WrongPecOn(int command, int times) {
    Fault f;
    f.kind = FaultKind::WrongPec;
    f.command = command;
    f.times = times;
    return f;
}

Fault Fault::ShortBlockOn(int command, int dropBytes, int times) {
    Fault f;
    f.kind = FaultKind::ShortBlock;
    f.command = command;
    f.times = times;
    f.value = dropBytes;
    return f;
}

Fault Fault::BusyPolls(int polls) { return FailCommand(boot::kCmdStatus, polls, LINK_ERR_NACK, Mode::Boot); }

Fault Fault::BootStatusIs(uint8_t status, int times) {
    Fault f;
    f.kind = FaultKind::BootStatus;
    f.command = boot::kCmdStatus;
    f.mode = Mode::Boot;
    f.times = times;
    f.value = status;
    return f;
}

Fault Fault::RefuseProbe(int times) { return FailCommand(boot::kCmdProbe, times, LINK_ERR_NACK, Mode::Boot); }

// ---- log --------------------------------------------------------------------------------------------

uint16_t LogEntry::Word() const {
    const auto& w = received.size() >= 2 ? received : sent;
    return w.size() >= 2 ? static_cast<uint16_t>(w[0] | w[1] << 8) : 0;
}

std::string LogEntry::ToString() const {
    char head[96];
    std::snprintf(head, sizeof head, "#%llu %s %s @%02X cmd %02X", static_cast<unsigned long long>(index),
                  mode == Mode::Boot ? "boot" : "normal", smbus::KindName(kind), address, command);
    std::string s = head;
    if (!sent.empty()) s += " sent [" + Hex(sent) + "]";
    if (!received.empty()) s += " got [" + Hex(received) + "]";
    if (pec) s += " PEC";
    char tail[48];
    std::snprintf(tail, sizeof tail, " status %08X", status);
    return s + tail;
}

// ---- construction -----------------------------------------------------------------------------------

CSimGauge::CSimGauge(GaugeConfig config)
    : config_(std::move(config)), code_(kCodeFlashSize, 0xFF), data_(kDataFlashSize, 0xFF) {
    sealed_ = config_.sealed;
    operationStatus_ = config_.operationStatus;
    activeBank_ = config_.activeBank;
    InstallNormalFirmware();
    InstallBootFirmware();
}

CSimGauge::Telemetry CSimGauge::Measure() const {
    // A slow discharge/charge cycle (4 hours) with a small ripple, all from the clock, so a logger sees
    // values move and a test sees the same values at the same time.
    constexpr double kPi = 3.14159265358979323846;
    constexpr double kPeriodS = 4 * 3600.0;
    const double t = static_cast<double>(NowUs()) / 1e6;
    const double phase = 2 * kPi * t / kPeriodS;
    Telemetry m{};
    m.fullChargeMah = 4400;
    const double soc = 0.55 + 0.35 * std::cos(phase);
    const double average = -0.35 * 2 * kPi / kPeriodS * m.fullChargeMah * 3600.0 * std::sin(phase);
    m.averageCurrentMa = static_cast<int>(std::lround(average));
    m.currentMa = static_cast<int>(std::lround(average + 25.0 * std::sin(2 * kPi * t / 7.0)));
    m.remainingMah = static_cast<int>(std::lround(soc * m.fullChargeMah));
    m.rsoc = static_cast<int>(std::lround(soc * 100));
    m.asoc = static_cast<int>(std::lround(100.0 * m.remainingMah / 4400));
    m.voltageMv = 0;
    for (int i = 0; i < 4; ++i) {
        m.cellMv[i] = static_cast<int>(std::lround(3300 + 900 * soc + 0.05 * m.currentMa + 3 * i));
        m.voltageMv += m.cellMv[i];
    }
    m.temperature01K =
        static_cast<int>(std::lround(2982 + std::abs(m.currentMa) / 100.0 + 5 * std::sin(2 * kPi * t / 600)));
    m.batteryStatus =
        static_cast<uint16_t>(0x0080 | (m.currentMa < 0 ? 0x0040 : 0) | (m.rsoc >= 99 ? 0x0020 : 0));
    return m;
}

void CSimGauge::InstallNormalFirmware() {
    auto& t = normal_;
    auto writable = [this](uint8_t cmd, uint16_t def) {
        normal_[cmd] = StoredWord(
            cmd, [def] { return def; }, true);
    };
    auto fixed = [this](uint8_t cmd, std::function<uint16_t()> value) {
        normal_[cmd] = StoredWord(cmd, std::move(value), false);
    };
    auto constant = [fixed](uint8_t cmd, uint16_t v) { fixed(cmd, [v] { return v; }); };
    auto timeTo = [](int mah, int ma) -> uint16_t {
        return ma <= 0 ? 65535 : static_cast<uint16_t>(std::min(65534, mah * 60 / ma));
    };
    auto text = [this](uint8_t cmd, std::function<std::string()> value) {
        normal_[cmd] = StoredBlock(cmd, [value] { return TextBytes(value()); });
    };

    writable(0x00, 0x0000);  // ManufacturerAccess
    writable(0x01, 440);     // RemainingCapacityAlarm
    writable(0x02, 10);      // RemainingTimeAlarm
    writable(0x03, 0x6001);  // BatteryMode
    writable(0x04, 0);       // AtRate
    constant(0x05, 65535);   // AtRateTimeToFull
    constant(0x06, 65535);   // AtRateTimeToEmpty
    constant(0x07, 1);       // AtRateOK
    fixed(0x08, [this] { return static_cast<uint16_t>(Measure().temperature01K); });
    fixed(0x09, [this] { return static_cast<uint16_t>(Measure().voltageMv); });
    fixed(0x0A, [this] { return static_cast<uint16_t>(Measure().currentMa); });
    fixed(0x0B, [this] { return static_cast<uint16_t>(Measure().averageCurrentMa); });
    constant(0x0C, 1);  // MaxError
    fixed(0x0D, [this] { return static_cast<uint16_t>(Measure().rsoc); });
    fixed(0x0E, [this] { return static_cast<uint16_t>(Measure().asoc); });
    fixed(0x0F, [this] { return static_cast<uint16_t>(Measure().remainingMah); });
    fixed(0x10, [this] { return static_cast<uint16_t>(Measure().fullChargeMah); });
    fixed(0x11, [this, timeTo] {
        const auto m = Measure();
        return timeTo(m.remainingMah, -m.currentMa);
    });
    fixed(0x12, [this, timeTo] {
        const auto m = Measure();
        return timeTo(m.remainingMah, -m.averageCurrentMa);
    });
    fixed(0x13, [this, timeTo] {
        const auto m = Measure();
        return timeTo(m.fullChargeMah - m.remainingMah, m.averageCurrentMa);
    });
    constant(0x14, 2000);   // ChargingCurrent
    constant(0x15, 16800);  // ChargingVoltage
    fixed(0x16, [this] { return Measure().batteryStatus; });
    constant(0x17, 12);                                // CycleCount
    constant(0x18, 4400);                              // DesignCapacity
    constant(0x19, 14400);                             // DesignVoltage
    constant(0x1A, 0x0031);                            // SpecificationInfo
    constant(0x1B, (2024 - 1980) << 9 | 3 << 5 | 15);  // ManufactureDate 2024-03-15
    constant(0x1C, 0x0123);                            // SerialNumber
    text(0x20, [this] { return config_.manufacturerName; });
    text(0x21, [this] { return config_.DeviceName(); });
    text(0x22, [this] { return config_.deviceChemistry; });
    t[0x23] = StoredBlock(
        0x23, [] { return std::vector<uint8_t>{0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08}; });
    for (int cell = 0; cell < 4; ++cell)  // CellVoltage4 at 0x3C .. CellVoltage1 at 0x3F
        fixed(static_cast<uint8_t>(0x3F - cell),
              [this, cell] { return static_cast<uint16_t>(Measure().cellMv[cell]); });
    t[0xF0] = StoredBlock(0xF0, [this] { return config_.VersionBlock(); });

    // Maker commands (registered last: they win over a standard code of the same value).
    for (uint8_t cmd : {config_.operationStatusCmd, config_.sealCmd, boot::kCmdEnterBoot}) {
        wordAware_.erase(cmd);
        blockAware_.erase(cmd);
    }
    t[config_.operationStatusCmd] = Word([this] { return operationStatus_; });
    t[config_.sealCmd] = Word([this] { return static_cast<uint16_t>(sealed_ ? 0 : 1); },
                              [this](uint16_t v) {
                                  // 0 seals; key 1 then key 2, in consecutive writes, unseals.
                                  if (v == 0) {
                                      sealed_ = true;
                                      unsealStep_ = 0;
                                  } else if (unsealStep_ == 1 && v == config_.unsealKey2) {
                                      sealed_ = false;
                                      unsealStep_ = 0;
                                  } else {
                                      unsealStep_ = v == config_.unsealKey1 ? 1 : 0;
                                  }
                                  Touch();
                              });
    t[boot::kCmdEnterBoot] = [this](Call& c) -> uint32_t {
        if (c.kind != Kind::WriteWord) return Nack();
        if (c.InWord() == boot::kEnterBootGuard) {  // any other word is taken and ignored
            mode_ = Mode::Boot;
            bootStatus_ = 0;
            pageRequest_.reset();
            Touch();
        }
        return kOk;
    };
}

void CSimGauge::InstallBootFirmware() {
    auto& t = boot_;
    t[boot::kCmdStatus] = Block([this] { return std::vector<uint8_t>{bootStatus_}; });
    t[boot::kCmdProbe] = BlockWrite([this](std::span<const uint8_t> in) {
        if (!in.empty()) return Nack();
        bootStatus_ = 0;
        return kOk;
    });
    t[boot::kCmdVersion] = Block([this] {
        return std::vector<uint8_t>{static_cast<uint8_t>(config_.bootVersion),
                                    static_cast<uint8_t>(config_.bootVersion >> 8)};
    });
    t[boot::kCmdDeviceInfo] = Block([this] { return config_.deviceInfo; });
    t[boot::kCmdTargetDevice] = Block([this] { return TextBytes(config_.targetDevice); });
    t[boot::kCmdEraseCode] = BlockWrite([this](std::span<const uint8_t> in) {
        if (in.size() != 2 || in[0] > in[1] || in[1] >= kCodeFlashSize / kFlashBlock) return Nack();
        return EraseRange(in[0] * kFlashBlock, in[1] - in[0] + 1u);
    });
    t[boot::kCmdEraseData] = BlockWrite([this](std::span<const uint8_t> in) {
        if (in.size() != 1 || in[0] >= kDataFlashSize / kFlashBlock) return Nack();
        return EraseRange(kDataFlashStart + in[0] * kFlashBlock, 1);
    });
    t[boot::kCmdLeave] = BlockWrite([this](std::span<const uint8_t> in) {
        if (in.size() != 1 || in[0] != boot::kLeaveByte) return Nack();
        mode_ = Mode::Normal;
        pageRequest_.reset();
        Touch();
        return kOk;
    });
    t[boot::kCmdBankRead] = [this](Call& c) -> uint32_t {
        if (c.kind != Kind::ReadBlock || !config_.dualBank) return Nack();
        c.out = {static_cast<uint8_t>(activeBank_)};
        return kOk;
    };
    t[boot::kCmdPageWrite] = BlockWrite([this](std::span<const uint8_t> in) {
        framing::PageWrite w;
        if (!framing::DecodePageWrite(in, w) || !InFlash(w.address, w.data.size())) return Nack();
        uint8_t* p = FlashAt(w.address);
        for (size_t i = 0; i < w.data.size(); ++i) p[i] &= w.data[i];  // NOR flash: a write only clears bits
        Touch();
        return kOk;
    });
    t[boot::kCmdPageRequest] = BlockWrite([this](std::span<const uint8_t> in) {
        framing::PageRequest r;
        pageRequest_.reset();  // a refused request leaves nothing to read
        if (!framing::DecodePageRequest(in, r) || !InFlash(r.address, static_cast<size_t>(r.length)))
            return Nack();
        pageRequest_ = std::make_pair(r.address, r.length);
        return kOk;
    });
    t[boot::kCmdPageData] = [this](Call& c) -> uint32_t {
        if (c.kind != Kind::ReadBlock || !pageRequest_) return Nack();
        const uint8_t* p = FlashAt(pageRequest_->first);
        c.out.assign(p, p + pageRequest_->second);
        return kOk;
    };
}

// ---- flash ------------------------------------------------------------------------------------------

bool CSimGauge::InFlash(uint32_t address, size_t length) const {
    if (length == 0) return false;
    const uint64_t end = static_cast<uint64_t>(address) + length;
    return end <= kCodeFlashSize || (address >= kDataFlashStart && end <= kDataFlashStart + kDataFlashSize);
}

uint8_t* CSimGauge::FlashAt(uint32_t address) {
    return address < kCodeFlashSize ? &code_[address] : &data_[address - kDataFlashStart];
}

const uint8_t* CSimGauge::FlashAt(uint32_t address) const {
    return address < kCodeFlashSize ? &code_[address] : &data_[address - kDataFlashStart];
}

uint32_t CSimGauge::EraseRange(uint32_t address, uint32_t blocks) {
    std::fill_n(FlashAt(address), blocks * kFlashBlock, 0xFF);
    busyUntilUs_ = NowUs() + static_cast<int64_t>(blocks) * config_.eraseBlockMs * 1000;
    pageRequest_.reset();
    Touch();
    return kOk;
}

std::vector<uint8_t> CSimGauge::CodeFlash() const {
    std::lock_guard lock(mutex_);
    return code_;
}

std::vector<uint8_t> CSimGauge::DataFlash() const {
    std::lock_guard lock(mutex_);
    return data_;
}

std::vector<uint8_t> CSimGauge::ReadFlash(uint32_t address, size_t length) const {
    std::lock_guard lock(mutex_);
    if (!InFlash(address, length)) return {};
    const uint8_t* p = FlashAt(address);
    return std::vector<uint8_t>(p, p + length);
}

bool CSimGauge::LoadFlash(uint32_t address, std::span<const uint8_t> bytes) {
    std::lock_guard lock(mutex_);
    if (!InFlash(address, bytes.size())) return false;
    std::copy(bytes.begin(), bytes.end(), FlashAt(address));
    Touch();
    return true;
}

void CSimGauge::EraseAllFlash() {
    std::lock_guard lock(mutex_);
    std::fill(code_.begin(), code_.end(), 0xFF);
    std::fill(data_.begin(), data_.end(), 0xFF);
    Touch();
}

// ---- state accessors --------------------------------------------------------------------------------

void CSimGauge::SetBusClockKHz(int kHz) {
    std::lock_guard lock(mutex_);
    if (kHz > 0) busClockKHz_ = kHz;
}
int CSimGauge::BusClockKHz() const {
    std::lock_guard lock(mutex_);
    return busClockKHz_;
}
Mode CSimGauge::GetMode() const {
    std::lock_guard lock(mutex_);
    return mode_;
}
void CSimGauge::SetMode(Mode mode) {
    std::lock_guard lock(mutex_);
    mode_ = mode;
    bootStatus_ = 0;
    pageRequest_.reset();
    Touch();
}
bool CSimGauge::Sealed() const {
    std::lock_guard lock(mutex_);
    return sealed_;
}
void CSimGauge::SetSealed(bool sealed) {
    std::lock_guard lock(mutex_);
    sealed_ = sealed;
    unsealStep_ = 0;
    Touch();
}
uint16_t CSimGauge::OperationStatus() const {
    std::lock_guard lock(mutex_);
    return operationStatus_;
}
void CSimGauge::SetOperationStatus(uint16_t value) {
    std::lock_guard lock(mutex_);
    operationStatus_ = value;
    Touch();
}
int CSimGauge::ActiveBank() const {
    std::lock_guard lock(mutex_);
    return activeBank_;
}
void CSimGauge::SetActiveBank(int bank) {
    std::lock_guard lock(mutex_);
    activeBank_ = bank ? 1 : 0;
    Touch();
}
bool CSimGauge::Erasing() const {
    std::lock_guard lock(mutex_);
    return NowUs() < busyUntilUs_;
}

Handler CSimGauge::StoredWord(uint8_t command, std::function<uint16_t()> builtIn, bool writable) {
    wordAware_.insert(command);
    blockAware_.erase(command);
    auto read = [this, command, builtIn] {
        auto it = words_.find(command);
        return it == words_.end() ? builtIn() : it->second;
    };
    if (!writable) return Word(read);
    return Word(read, [this, command](uint16_t v) {
        words_[command] = v;
        Touch();
    });
}

Handler CSimGauge::StoredBlock(uint8_t command, std::function<std::vector<uint8_t>()> builtIn) {
    blockAware_.insert(command);
    wordAware_.erase(command);
    return Block([this, command, builtIn] {
        auto it = blocks_.find(command);
        return it == blocks_.end() ? builtIn() : it->second;
    });
}

void CSimGauge::AdoptRegisters() {
    for (const auto& entry : words_)
        if (!wordAware_.count(entry.first))
            normal_[entry.first] = StoredWord(
                entry.first, [] { return 0; }, true);
    for (const auto& entry : blocks_)
        if (!blockAware_.count(entry.first))
            normal_[entry.first] = StoredBlock(entry.first, [] { return std::vector<uint8_t>{}; });
}

void CSimGauge::SetWord(uint8_t command, uint16_t value) {
    std::lock_guard lock(mutex_);
    words_[command] = value;
    AdoptRegisters();
    Touch();
}

void CSimGauge::SetBlock(uint8_t command, std::vector<uint8_t> bytes) {
    std::lock_guard lock(mutex_);
    if (bytes.size() > SMBUS_BLOCK_MAX) bytes.resize(SMBUS_BLOCK_MAX);
    blocks_[command] = std::move(bytes);
    AdoptRegisters();
    Touch();
}

void CSimGauge::SetText(uint8_t command, const std::string& text) { SetBlock(command, TextBytes(text)); }

void CSimGauge::SetHandler(Mode mode, uint8_t command, Handler handler) {
    std::lock_guard lock(mutex_);
    Table& t = mode == Mode::Boot ? boot_ : normal_;
    if (mode == Mode::Normal) {
        wordAware_.erase(command);
        blockAware_.erase(command);
    }
    if (handler)
        t[command] = std::move(handler);
    else
        t.erase(command);
}

// ---- faults -----------------------------------------------------------------------------------------

void CSimGauge::InjectFault(const Fault& fault) {
    std::lock_guard lock(mutex_);
    if (fault.times != 0) faults_.push_back(fault);
}

void CSimGauge::ClearFaults() {
    std::lock_guard lock(mutex_);
    faults_.clear();
}

size_t CSimGauge::PendingFaults() const {
    std::lock_guard lock(mutex_);
    return faults_.size();
}

bool CSimGauge::Hit(FaultKind kind, const Request& rq, Fault* out) {
    // Every matching fault counts the transaction; the first one due hits it.
    const bool hasCommand = rq.kind != Kind::Quick && rq.kind != Kind::ReceiveByte;
    auto hit = faults_.end();
    for (auto it = faults_.begin(); it != faults_.end(); ++it) {
        Fault& f = *it;
        if (f.kind != kind) continue;
        if (f.command >= 0 && (!hasCommand || f.command != rq.command)) continue;
        if (f.mode && *f.mode != mode_) continue;
        if (f.skip > 0)
            --f.skip;
        else if (hit == faults_.end())
            hit = it;
    }
    if (hit == faults_.end()) return false;
    if (out) *out = *hit;
    if (hit->times > 0 && --hit->times == 0) faults_.erase(hit);
    return true;
}

// ---- the bus ----------------------------------------------------------------------------------------

void CSimGauge::Charge(LogEntry& e, int wireBytes, bool readPhase) {
    // 9 clocks a byte (8 bits and the acknowledge), start and stop, and a repeated start before a read.
    const int64_t bits = 9LL * wireBytes + 2 + (readPhase ? 1 : 0);
    e.wireNs = bits * 1000000LL / busClockKHz_;
    totalWireNs_ += e.wireNs;
    pendingNs_ += e.wireNs;
    const int64_t us = pendingNs_ / 1000;
    pendingNs_ -= us * 1000;
    if (us > 0) platform::CurrentClock().Advance(us);
}

Reply CSimGauge::Execute(const Request& rq) {
    std::lock_guard lock(mutex_);
    LogEntry e;
    e.index = ++transactions_;
    e.kind = rq.kind;
    e.address = rq.address;
    e.command = rq.command;
    e.sent = rq.data;
    e.pec = rq.pec && rq.kind != Kind::Quick;
    e.mode = mode_;
    e.clockKHz = busClockKHz_;
    e.startUs = NowUs();

    Reply r;
    const bool reads = smbus::HasReadPhase(rq.kind);
    const uint8_t own = mode_ == Mode::Boot ? static_cast<uint8_t>(boot::kBootAddress) : config_.smbusAddress;
    const bool busy = mode_ == Mode::Boot && e.startUs < busyUntilUs_;
    Fault fault;
    if (Hit(FaultKind::Fail, rq, &fault)) {
        r.status = LinkFailure(fault.error);
    } else if ((rq.address & 0xFE) != own || busy) {
        r.status = Nack();
    } else if (e.pec && !reads && (rq.pecByte != RequestPec(rq) || Hit(FaultKind::WrongPec, rq))) {
        r.status = LinkFailure(LINK_ERR_PEC, true);  // the gauge does not take a write whose PEC is wrong
    } else {
        Call call{rq.kind, rq.command, rq.data, {}};
        if (rq.kind == Kind::Quick) {
            r.status = kOk;
        } else if (rq.kind == Kind::ReceiveByte) {
            r.status = Nack();  // no command of this gauge is read without a command code
        } else {
            const Table& t = mode_ == Mode::Boot ? boot_ : normal_;
            auto it = t.find(rq.command);
            r.status = it == t.end() ? Nack() : it->second(call);
        }
        if (!LinkFailed(r.status) && reads) {
            r.data = std::move(call.out);
            if (rq.kind == Kind::ReadBlock) {
                if (Hit(FaultKind::BootStatus, rq, &fault)) r.data = {static_cast<uint8_t>(fault.value)};
                if (Hit(FaultKind::ShortBlock, rq, &fault))
                    r.data.resize(r.data.size() - std::min(r.data.size(), static_cast<size_t>(fault.value)));
            }
            r.pecByte = RequestPec(rq, r.data);
            if (e.pec && Hit(FaultKind::WrongPec, rq)) r.pecByte ^= 0x5A;
        }
    }
    e.status = r.status;
    e.received = r.data;
    // A transaction that is not acknowledged ends after its address byte.
    if ((r.status & 0xFF) == LINK_ERR_NACK && LinkFailed(r.status))
        Charge(e, 1, false);
    else
        Charge(e, smbus::WireBytes(rq.kind, WriteData(rq, rq.command).size(), r.data.size(), e.pec),
               reads && rq.kind != Kind::ReceiveByte);
    log_.push_back(std::move(e));
    while (log_.size() > logLimit_) log_.pop_front();
    return r;
}

std::vector<LogEntry> CSimGauge::Log() const {
    std::lock_guard lock(mutex_);
    return std::vector<LogEntry>(log_.begin(), log_.end());
}

LogEntry CSimGauge::LastEntry() const {
    std::lock_guard lock(mutex_);
    return log_.empty() ? LogEntry{} : log_.back();
}

void CSimGauge::SetLogLimit(size_t entries) {
    std::lock_guard lock(mutex_);
    logLimit_ = std::max<size_t>(entries, 1);
    while (log_.size() > logLimit_) log_.pop_front();
}

size_t CSimGauge::LogLimit() const {
    std::lock_guard lock(mutex_);
    return logLimit_;
}

void CSimGauge::ClearLog() {
    std::lock_guard lock(mutex_);
    log_.clear();
}

uint64_t CSimGauge::TransactionCount() const {
    std::lock_guard lock(mutex_);
    return transactions_;
}

int64_t CSimGauge::TotalWireNs() const {
    std::lock_guard lock(mutex_);
    return totalWireNs_;
}

}  // namespace sim

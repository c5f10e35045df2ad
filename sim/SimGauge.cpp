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
// The pack behind the simulated gauge: four cells in series.
constexpr int kDesignMah = 4400;
constexpr int kDesignMv = 14400;
constexpr int kCapacityAlarmMah = 440;
constexpr int kTimeAlarmMin = 10;
constexpr int kBatteryMode = 0x6001;  // internal charge controller, no alarm and charger broadcasts
uint32_t Nack() { return LinkFailure(LINK_ERR_NACK); }

int64_t NowUs() { return platform::CurrentClock().NowUs(); }

std::vector<uint8_t> TextBytes(const std::string& text) {
    return std::vector<uint8_t>(text.begin(),
                                text.begin() + static_cast<long>(std::min<size_t>(text.size(), 32)));
}

// A block register, read only.
Handler Block(std::function<std::vector<uint8_t>()> read) {
    Register r;
    r.block = std::move(read);
    return Serve(std::move(r));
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

Handler Serve(Register r) {
    return [r = std::move(r)](Call& c) -> uint32_t {
        switch (c.kind) {
            case Kind::ReadWord:
            case Kind::ReadByte: {
                const auto v = r.read ? r.read() : std::nullopt;
                if (!v) return Nack();
                if (c.kind == Kind::ReadWord)
                    c.OutWord(*v);
                else
                    c.out = {static_cast<uint8_t>(*v)};
                return kOk;
            }
            case Kind::WriteWord:
                return r.write && c.in.size() == 2 ? r.write(c.InWord()) : Nack();
            case Kind::ReadBlock:
                if (!r.block) return Nack();
                c.out = r.block();
                return kOk;
            case Kind::WriteBlock:
                return r.blockWrite ? r.blockWrite(c.in) : Nack();
            default:
                return Nack();
        }
    };
}

static std::span<const uint8_t> WriteData(const Request& rq, const uint8_t& sendByte) {
    return rq.kind == Kind::SendByte ? std::span<const uint8_t>(&sendByte, 1)
                                     : std::span<const uint8_t>(rq.data);
}

uint8_t RequestPec(const Request& rq, std::span<const uint8_t> readData) {
    return smbus::TransactionPec(rq.kind, rq.address, rq.command, WriteData(rq, rq.command), readData);
}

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
    m.fullChargeMah = kDesignMah;
    const double soc = 0.55 + 0.35 * std::cos(phase);
    const double average = -0.35 * 2 * kPi / kPeriodS * m.fullChargeMah * 3600.0 * std::sin(phase);
    m.averageCurrentMa = static_cast<int>(std::lround(average));
    m.currentMa = static_cast<int>(std::lround(average + 25.0 * std::sin(2 * kPi * t / 7.0)));
    m.remainingMah = static_cast<int>(std::lround(soc * m.fullChargeMah));
    m.rsoc = static_cast<int>(std::lround(soc * 100));
    m.asoc = static_cast<int>(std::lround(100.0 * m.remainingMah / kDesignMah));
    m.voltageMv = 0;
    for (int i = 0; i < 4; ++i) {
        m.cellMv[i] = static_cast<int>(std::lround(3300 + 900 * soc + 0.05 * m.currentMa + 3 * i));
        m.voltageMv += m.cellMv[i];
    }
    m.temperature01K =
        static_cast<int>(std::lround(2982 + std::abs(m.currentMa) / 100.0 + 5 * std::sin(2 * kPi * t / 600)));
    return m;
}

struct CSimGauge::Sample {
    const CSimGauge& g;
    Telemetry m = g.Measure();

    uint16_t Stored(uint8_t command, uint16_t builtIn) const {
        auto it = g.words_.find(command);
        return it == g.words_.end() ? builtIn : it->second;
    }
    // BatteryMode's CAPACITY_MODE bit: capacities in 10 mWh (at the design voltage) instead of mAh.
    int Capacity(int mah) const {
        return Stored(0x03, kBatteryMode) & 0x8000 ? mah * kDesignMv / 10000 : mah;
    }
    int Current(int ma) const {
        return g.config_.current10mA ? static_cast<int>(std::lround(ma / 10.0)) : ma;
    }
    int AtRate() const { return static_cast<int16_t>(Stored(0x04, 0)); }
    static int TimeTo(int mah, int ma) {
        return ma <= 0 ? 65535 : std::min(65534, std::max(0, mah) * 60 / ma);
    }
    int BatteryStatus() const {
        int s = 0x0080;                          // INITIALIZED
        if (m.currentMa < 0) s |= 0x0040;        // DISCHARGING
        if (m.rsoc >= 99) s |= 0x0020 | 0x4000;  // FULLY_CHARGED, TERMINATE_CHARGE_ALARM
        if (m.rsoc <= 0) s |= 0x0010;            // FULLY_DISCHARGED
        if (Capacity(m.remainingMah) < Stored(0x01, static_cast<uint16_t>(Capacity(kCapacityAlarmMah))))
            s |= 0x0200;  // REMAINING_CAPACITY_ALARM
        if (m.currentMa < 0 && TimeTo(m.remainingMah, -m.averageCurrentMa) < Stored(0x02, kTimeAlarmMin))
            s |= 0x0100;                            // REMAINING_TIME_ALARM
        if (m.temperature01K >= 3330) s |= 0x1000;  // OVER_TEMP_ALARM from 60 degrees C
        return s;
    }
    int ChargingStatus() const {
        if (m.rsoc >= 99) return 0x2000;           // TERM
        return m.currentMa > 0 ? 0x0100 : 0x0000;  // charging at the charging current rate
    }
    int CalibModeStatus() const { return (g.operationStatus_ & 0xFF) == kCalibrationMode ? 1 : 0; }
    // Lifetime extremes of this pack (fixed) and its operating hours (from a base plus the clock).
    std::vector<uint8_t> LifetimeData() const {
        const int hours = 1250 + static_cast<int>(NowUs() / 3600000000LL);
        return Bytes({{4138, 2}, {3476, 2}, {2444, 2}, {-2444, 2}, {3011, 2}, {2977, 2}, {hours, 4}});
    }
    std::vector<uint8_t> DaStatus() const {
        return Bytes({{m.cellMv[0], 2},
                      {m.cellMv[1], 2},
                      {m.cellMv[2], 2},
                      {m.cellMv[3], 2},
                      {m.voltageMv, 2},
                      {m.voltageMv - 30, 2},  // PACK: behind the protection FETs
                      {m.currentMa, 2},
                      {m.temperature01K + 30, 2}});
    }
    // Little-endian fields of (value, size).
    static std::vector<uint8_t> Bytes(std::initializer_list<std::pair<int, int>> fields) {
        std::vector<uint8_t> out;
        for (const auto& [value, size] : fields)
            for (int i = 0; i < size; ++i)
                out.push_back(static_cast<uint8_t>(static_cast<uint32_t>(value) >> 8 * i));
        return out;
    }
    static std::vector<uint8_t> Status32(uint32_t v) { return Bytes({{static_cast<int>(v), 4}}); }
};

void CSimGauge::InstallNormalFirmware() {
    using S = const Sample&;
    enum Access : uint8_t { R, RW, W };  // W: taken without effect
    // The standard and maker words of the customer definitions: a fixed value, or one computed from the
    // measured values and the settings written to the gauge.
    struct WordRow {
        uint8_t command;
        Access access;
        int value;
        int (*compute)(S);
    };
    static const WordRow kWords[] = {
        {0x00, RW, 0x0000, nullptr},  // ManufacturerAccess: bit 3 is the AC control the logger toggles
        {0x01, RW, 0, [](S s) { return s.Capacity(kCapacityAlarmMah); }},  // RemainingCapacityAlarm
        {0x02, RW, kTimeAlarmMin, nullptr},                                // RemainingTimeAlarm
        {0x03, RW, kBatteryMode, nullptr},                                 // BatteryMode
        {0x04, RW, 0, nullptr},                                            // AtRate
        {0x05, R, 0, [](S s) { return s.TimeTo(s.m.fullChargeMah - s.m.remainingMah, s.AtRate()); }},
        {0x06, R, 0, [](S s) { return s.TimeTo(s.m.remainingMah, -s.AtRate()); }},
        {0x07, R, 1, nullptr},  // AtRateOK
        {0x08, R, 0, [](S s) { return s.m.temperature01K; }},
        {0x09, R, 0, [](S s) { return s.m.voltageMv; }},
        {0x0A, R, 0, [](S s) { return s.Current(s.m.currentMa); }},
        {0x0B, R, 0, [](S s) { return s.Current(s.m.averageCurrentMa); }},
        {0x0C, R, 1, nullptr},  // MaxError
        {0x0D, R, 0, [](S s) { return s.m.rsoc; }},
        {0x0E, R, 0, [](S s) { return s.m.asoc; }},
        {0x0F, R, 0, [](S s) { return s.Capacity(s.m.remainingMah); }},
        {0x10, R, 0, [](S s) { return s.Capacity(s.m.fullChargeMah); }},
        {0x11, R, 0, [](S s) { return s.TimeTo(s.m.remainingMah, -s.m.currentMa); }},
        {0x12, R, 0, [](S s) { return s.TimeTo(s.m.remainingMah, -s.m.averageCurrentMa); }},
        {0x13, R, 0,
         [](S s) { return s.TimeTo(s.m.fullChargeMah - s.m.remainingMah, s.m.averageCurrentMa); }},
        {0x14, R, 2000, nullptr},   // ChargingCurrent
        {0x15, R, 16800, nullptr},  // ChargingVoltage
        {0x16, R, 0, [](S s) { return s.BatteryStatus(); }},
        {0x17, R, 12, nullptr},  // CycleCount
        {0x18, R, 0, [](S s) { return s.Capacity(kDesignMah); }},
        {0x19, R, kDesignMv, nullptr},
        {0x1A, R, 0x0031, nullptr},                            // SpecificationInfo
        {0x1B, R, (2024 - 1980) << 9 | 3 << 5 | 15, nullptr},  // ManufactureDate 2024-03-15
        {0x1C, R, 0x0123, nullptr},                            // SerialNumber
        {0x1F, R, 0, [](S s) { return s.CalibModeStatus(); }},
        {0x3C, R, 0, [](S s) { return s.m.cellMv[3]; }},  // CellVoltage4
        {0x3D, R, 0, [](S s) { return s.m.cellMv[2]; }},
        {0x3E, R, 0, [](S s) { return s.m.cellMv[1]; }},
        {0x3F, R, 0, [](S s) { return s.m.cellMv[0]; }},  // CellVoltage1
        {0x41, R, 0x0000, nullptr},                       // PackStatus where OperationStatus lives elsewhere
        {0x48, R, 0, [](S s) { return s.ChargingStatus(); }},
        {0x4F, R, 0, [](S s) { return 100 * s.m.fullChargeMah / kDesignMah; }},  // StateOfHealth
        {0x51, R, 0, [](S s) { return static_cast<int>(s.g.config_.safetyStatus & 0xFFFF); }},
        {0x57, RW, 0, nullptr},  // CalibReference
        {0x58, RW, 0, nullptr},  // CalibControl
        {0x5C, R, 4, nullptr},   // SeriesCellCount
        {0x5D, W, 0, nullptr},   // SoftwareReset
        {0x5E, W, 0, nullptr},   // DataFlashErase
        {0xE8, RW, 0, nullptr},  // BMRData
        {0xE9, R, 0, nullptr},   // BMRMidInfo
        {0xEA, R, 0, nullptr},   // BMRLongInfo
    };
    struct BlockRow {
        uint8_t command;
        std::vector<uint8_t> (*compute)(S);
    };
    static const BlockRow kBlocks[] = {
        {0x20, [](S s) { return TextBytes(s.g.config_.manufacturerName); }},
        {0x21, [](S s) { return TextBytes(s.g.config_.DeviceName()); }},
        {0x22, [](S s) { return TextBytes(s.g.config_.deviceChemistry); }},
        {0x23, [](S) { return std::vector<uint8_t>{0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08}; }},
        {0x2F, [](S s) { return TextBytes(s.g.config_.DeviceName() + " " + s.g.config_.VersionText()); }},
        {0x30, [](S) { return TextBytes("PL240315"); }},  // PackLotCode
        {0x31, [](S) { return TextBytes("CL240228"); }},  // CellLotCode
        {0x37,
         [](S s) {
             const GaugeConfig& c = s.g.config_;
             if (c.alertBlocks) return s.Status32(c.gaugeAlert);
             return TextBytes(c.VersionText() +
                              (c.subVersion ? "-" + c.SubVersionText() : ""));  // FirmwareBuild
         }},
        {0x4A, [](S) { return std::vector<uint8_t>(32, 0xFF); }},  // BlackBoxData: nothing recorded
        {0x4B, [](S) { return std::vector<uint8_t>(32, 0xFF); }},  // SentryData
        {0x51, [](S s) { return s.Status32(s.g.config_.safetyStatus); }},
        {0x53, [](S s) { return s.Status32(s.g.config_.pfStatus); }},
        {0x70, [](S s) { return s.LifetimeData(); }},
        {0x71, [](S s) { return s.DaStatus(); }},
        // RawCurrent: counts of 1/8 mA.
        {0x76,
         [](S s) {
             return s.Bytes({{s.m.currentMa * 8, 4}});
         }},
        {0xF0, [](S s) { return s.g.config_.VersionBlock(); }},
    };

    std::map<uint8_t, Register> regs;
    auto keep = [this](uint8_t command) {
        return [this, command](uint16_t v) {
            words_[command] = v;
            Touch();
            return kOk;
        };
    };
    for (const WordRow& row : kWords) {
        Register& r = regs[row.command];
        if (row.access != W)
            r.read = [this, row]() -> std::optional<uint16_t> {
                return static_cast<uint16_t>(row.compute ? row.compute(Sample{*this}) : row.value);
            };
        if (row.access == RW) r.write = keep(row.command);
        if (row.access == W) r.write = [](uint16_t) { return kOk; };
    }
    for (const BlockRow& row : kBlocks)
        regs[row.command].block = [this, row] { return row.compute(Sample{*this}); };

    // Maker commands: they replace the word transfers of a standard code of the same value.
    auto word = [&regs](uint8_t command, std::function<std::optional<uint16_t>()> read,
                        std::function<uint32_t(uint16_t)> write = nullptr) {
        regs[command].read = std::move(read);
        regs[command].write = std::move(write);
    };
    regs[0x00].write = [this, keep = keep(0x00)](uint16_t v) {
        if (v != kCalibrationExitWord) return keep(v);
        LeaveCalibrationMode();
        return kOk;
    };
    // The boot-leave command reaches the normal firmware when the tool escapes without asking first.
    regs[boot::kCmdLeave].blockWrite = [](std::span<const uint8_t> in) {
        return in.size() == 1 && in[0] == boot::kLeaveByte ? kOk : Nack();
    };
    word(config_.operationStatusCmd, [this] { return operationStatus_; });
    word(
        config_.pfCmd, [this] { return static_cast<uint16_t>(config_.pfStatus); }, keep(config_.pfCmd));
    word(
        config_.extraFuncCmd, [this] { return extraAnswer_; },
        [this](uint16_t v) {
            // The current-unit query: the first word twice, then the second; a read then answers 1 for 10 mA.
            extraAnswer_ = 0;
            if (v == kUnitQueryWord2 && unitQueryStep_ == 2) extraAnswer_ = config_.current10mA ? 1 : 0;
            unitQueryStep_ = v == kUnitQueryWord1 ? std::min(unitQueryStep_ + 1, 2) : 0;
            return kOk;
        });
    word(
        config_.sealCmd, [this] { return static_cast<uint16_t>(sealed_ ? 0 : 1); },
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
            return kOk;
        });
    word(boot::kCmdEnterBoot, nullptr, [this](uint16_t v) {
        if (v == boot::kEnterBootGuard) {  // any other word is taken and ignored
            mode_ = Mode::Boot;
            bootStatus_ = 0;
            pageRequest_.reset();
            Touch();
        }
        return kOk;
    });
    // Memory reads of the normal firmware: a start value, then the area's bytes two by two.
    const auto offsetFrom = [](uint32_t base) {
        return [base](uint16_t offset) -> std::optional<uint32_t> { return base + offset; };
    };
    const std::pair<uint8_t, uint32_t> areas[] = {
        {0xE0, config_.fixedStart}, {0xE1, config_.flexibleStart}, {0xE2, config_.ownStart}};
    for (const auto& [command, base] : areas) {
        const Register stream = FlashStream(command, offsetFrom(base));
        word(command, stream.read, stream.write);
    }
    const Register stream = FlashStream(0x53, [this](uint16_t start) -> std::optional<uint32_t> {
        if (start == kStreamFixed) return config_.fixedStart;
        if (start == kStreamFlexible) return LatestFlexibleRecord();
        return std::nullopt;
    });
    word(0x53, stream.read, stream.write);

    for (auto& [command, r] : regs) normal_[command] = Serve(std::move(r));
}

Register CSimGauge::FlashStream(uint8_t command, std::function<std::optional<uint32_t>(uint16_t)> start) {
    // Protected data: a sealed gauge takes neither the start value nor the reads. A stream that reaches
    // the end of its flash is not answered any more.
    Register r;
    r.write = [this, command, start](uint16_t value) {
        streams_.erase(command);
        const auto address = start(value);
        if (sealed_ || !address || !InFlash(*address, 1)) return Nack();
        streams_[command] = *address;
        return kOk;
    };
    r.read = [this, command, start]() -> std::optional<uint16_t> {
        if (sealed_) return std::nullopt;
        auto it = streams_.find(command);
        if (it == streams_.end()) {  // no start value taken: as after start value 0
            const auto first = start(0);
            if (!first) return std::nullopt;
            it = streams_.emplace(command, *first).first;
        }
        if (!InFlash(it->second, 1)) return std::nullopt;
        const uint32_t a = it->second;
        const uint8_t high = InFlash(a + 1, 1) ? *FlashAt(a + 1) : 0xFF;
        it->second += 2;
        return static_cast<uint16_t>(*FlashAt(a) | high << 8);
    };
    return r;
}

uint32_t CSimGauge::LatestFlexibleRecord() const {
    // Each bank begins with its index, one 0xA0 per written record; the bank with more written records
    // holds the latest one (the second bank on a tie), as the tool's own bookkeeping counts them.
    const uint32_t index = config_.flexibleIndexSize, record = config_.flexibleRecordSize;
    auto written = [&](uint32_t bank) {
        uint32_t n = 0;
        while (n < index && InFlash(bank + n, 1) && *FlashAt(bank + n) == 0xA0) ++n;
        return n;
    };
    const uint32_t bank1 = config_.flexibleStart, bank2 = bank1 + config_.flexibleSize / 2;
    const uint32_t c1 = written(bank1), c2 = written(bank2);
    if (c1 == 0 && c2 == 0) return bank1 + index;  // nothing written yet: the first record's erased bytes
    return c1 > c2 ? bank1 + index + (c1 - 1) * record : bank2 + index + (c2 - 1) * record;
}

void CSimGauge::LeaveCalibrationMode() {
    if ((operationStatus_ & 0xFF) != kCalibrationMode) return;
    const uint8_t mode = Measure().currentMa > 0 ? kChargingMode : kDischargingMode;
    operationStatus_ = static_cast<uint16_t>((operationStatus_ & 0xFF00) | mode);
    Touch();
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

void CSimGauge::SetWord(uint8_t command, uint16_t value) {
    std::lock_guard lock(mutex_);
    words_[command] = value;
    Touch();
}

void CSimGauge::SetBlock(uint8_t command, std::vector<uint8_t> bytes) {
    std::lock_guard lock(mutex_);
    if (bytes.size() > SMBUS_BLOCK_MAX) bytes.resize(SMBUS_BLOCK_MAX);
    blocks_[command] = std::move(bytes);
    Touch();
}

void CSimGauge::SetText(uint8_t command, const std::string& text) { SetBlock(command, TextBytes(text)); }

void CSimGauge::SetHandler(Mode mode, uint8_t command, Handler handler) {
    std::lock_guard lock(mutex_);
    Table& t = mode == Mode::Boot ? boot_ : normal_;
    if (mode == Mode::Normal && (words_.erase(command) + blocks_.erase(command)) > 0) Touch();
    if (handler)
        t[command] = std::move(handler);
    else
        t.erase(command);
}

// ---- faults -----------------------------------------------------------------------------------------

void CSimGauge::InjectFault(const Fault& fault) {
    std::lock_guard lock(mutex_);
    faults_.Inject(fault, transactions_);
}

void CSimGauge::ClearFaults() {
    std::lock_guard lock(mutex_);
    faults_.Clear();
}

size_t CSimGauge::PendingFaults() const {
    std::lock_guard lock(mutex_);
    return faults_.Pending();
}

void CSimGauge::SeedFaults(uint32_t seed) {
    std::lock_guard lock(mutex_);
    faults_.Seed(seed);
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

uint32_t CSimGauge::Dispatch(Call& c) {
    if (mode_ == Mode::Boot) {
        auto it = boot_.find(c.command);
        return it == boot_.end() ? Nack() : it->second(c);
    }
    // Values set or written win over what the firmware computes.
    const auto word = words_.find(c.command);
    const bool wordRead = c.kind == Kind::ReadWord || c.kind == Kind::ReadByte;
    if (wordRead && word != words_.end()) {
        if (c.kind == Kind::ReadWord)
            c.OutWord(word->second);
        else
            c.out = {static_cast<uint8_t>(word->second)};
        return kOk;
    }
    const auto block = blocks_.find(c.command);
    if (c.kind == Kind::ReadBlock && block != blocks_.end()) {
        c.out = block->second;
        return kOk;
    }
    auto it = normal_.find(c.command);
    if (it != normal_.end()) return it->second(c);
    if (c.kind == Kind::WriteWord && word != words_.end() && c.in.size() == 2) {  // a register set by SetWord
        word->second = c.InWord();
        Touch();
        return kOk;
    }
    return Nack();
}

uint32_t CSimGauge::Admit(const Request& rq) const {
    const uint8_t own = mode_ == Mode::Boot ? static_cast<uint8_t>(boot::kBootAddress) : config_.smbusAddress;
    const bool busy = mode_ == Mode::Boot && NowUs() < busyUntilUs_;
    if ((rq.address & 0xFE) != own || busy) return Nack();
    if (rq.pec && !smbus::HasReadPhase(rq.kind) && rq.pecByte != RequestPec(rq))
        return LinkFailure(LINK_ERR_PEC, true);  // the gauge does not take a write whose PEC is wrong
    return kOk;
}

Reply CSimGauge::Answer(const Request& rq) {
    Reply r;
    Call call{rq.kind, rq.command, rq.data, {}};
    if (rq.kind == Kind::Quick)
        r.status = kOk;
    else if (rq.kind == Kind::ReceiveByte)
        r.status = Nack();  // no command of this gauge is read without a command code
    else
        r.status = Dispatch(call);
    if (!LinkFailed(r.status) && smbus::HasReadPhase(rq.kind)) {
        r.data = std::move(call.out);
        r.pecByte = RequestPec(rq, r.data);
    }
    return r;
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

    const CFaultLayer::Firmware firmware{.admit = [this](const Request& q) { return Admit(q); },
                                         .serve = [this](const Request& q) { return Answer(q); }};
    const Reply r = faults_.Execute(rq, e.index, mode_, firmware);
    const bool reads = smbus::HasReadPhase(rq.kind);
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

/*
 * Serves the gauge's standard and maker registers. A word row answers from its compute function if
 * it has one; otherwise it answers from the word the flash holds, or from the table's built-in
 * value. A block row builds its bytes at the moment of each read. Each read builds a fresh Sample
 * from the core and PackFromFlash, so the answers follow the core's clock and the current flash.
 * Written words go to the core through Keep, and the computations read settings such as
 * BatteryMode and the alarm thresholds back through Stored. The maker rows add the PF word and the
 * two-word-then-one current-unit query.
 */
#include "sim/SimSbs.h"

#include <algorithm>
#include <cmath>

#include "sim/SimPackHistory.h"

namespace sim {

namespace {

// Built-in alarm thresholds for BatteryStatus and the 0x01 and 0x02 rows. The capacity threshold
// is in mAh and passes through Capacity, so it is compared in the same unit as the remaining
// capacity.
constexpr int kCapacityAlarmMah = 440;
constexpr int kTimeAlarmMin = 10;
constexpr int kBatteryMode = 0x6001;  // internal charge controller, no alarm and charger broadcasts
// SBS dates keep the year, counted from this base, in bits 9 and up. ManufactureDate and
// FlashWord's year shift both rely on it.
constexpr int kSbsYearBase = 1980;

// What the registers show at one moment.
struct Sample {
    const CGaugeCore& g;
    Pack pack;
    // This initializer reads pack, so pack must stay declared above m: members initialize in
    // declaration order.
    Telemetry m = MeasureNow(g.NowUs(), pack);

    uint16_t Stored(uint8_t command, int builtIn) const {
        return g.Stored(command, static_cast<uint16_t>(builtIn));
    }
    // BatteryMode's CAPACITY_MODE bit: capacities in 10 mWh (at the design voltage) instead of mAh.
    int Capacity(int mah) const {
        // Example: with bit 15 set and a 14400 mV design voltage, 3000 mAh reports 3000 * 14400 /
        // 10000 = 4320. The built-in kBatteryMode has bit 15 clear, so capacities stay in mAh
        // until a written BatteryMode sets it.
        return Stored(0x03, kBatteryMode) & 0x8000 ? mah * pack.designMv / 10000 : mah;
    }
    // Rounds to the nearest step, with halves away from zero: -1234 mA gives -123, and 15 mA gives
    // 2.
    int Current(int ma) const { return g.config.current10mA ? static_cast<int>(std::lround(ma / 10.0)) : ma; }
    // AtRate is stored as a word but read as signed: 0xFC18 gives -1000, a discharge rate.
    int AtRate() const { return static_cast<int16_t>(Stored(0x04, 0)); }
    static int TimeTo(int mah, int ma) {
        // Gives minutes: 1500 mAh at 1000 mA gives 90. A rate of zero or less gives 65535,
        // negative capacity counts as 0, and finite results stop at 65534.
        return ma <= 0 ? 65535 : std::min(65534, std::max(0, mah) * 60 / ma);
    }
    int BatteryStatus() const {
        int s = 0x0080;                          // INITIALIZED
        if (m.currentMa < 0) s |= 0x0040;        // DISCHARGING
        if (m.rsoc >= 99) s |= 0x0020 | 0x4000;  // FULLY_CHARGED, TERMINATE_CHARGE_ALARM
        if (m.rsoc <= 0) s |= 0x0010;            // FULLY_DISCHARGED
        // With no stored alarm word, the threshold is the built-in 440 mAh converted by Capacity,
        // the same conversion the remaining capacity gets.
        if (Capacity(m.remainingMah) < Stored(0x01, Capacity(kCapacityAlarmMah)))
            s |= 0x0200;  // REMAINING_CAPACITY_ALARM
        // Only checked while discharging. Negating the average current turns a discharge into a
        // positive rate for TimeTo.
        if (m.currentMa < 0 && TimeTo(m.remainingMah, -m.averageCurrentMa) < Stored(0x02, kTimeAlarmMin))
            s |= 0x0100;                            // REMAINING_TIME_ALARM
        if (m.temperature01K >= 3330) s |= 0x1000;  // OVER_TEMP_ALARM from 60 degrees C
        return s;
    }
    int ChargingStatus() const {
        // Checked before the current, so a pack at 99 % or more reports TERM even while current
        // still flows in.
        if (m.rsoc >= 99) return 0x2000;           // TERM
        return m.currentMa > 0 ? 0x0100 : 0x0000;  // charging at the charging current rate
    }
    int StateOfHealth() const { return HistoryOf(pack).HealthOf(m.fullChargeMah); }
    std::vector<uint8_t> DaStatus() const {
        // Gives sixteen bytes: eight 16-bit little-endian fields. A negative current keeps its
        // two's-complement low bytes.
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
        // Example: (0x1234, 2) gives 34 12, and (-1, 4) gives FF FF FF FF, because the value is
        // cast to unsigned before shifting.
        for (const auto& [value, size] : fields)
            for (int i = 0; i < size; ++i)
                out.push_back(static_cast<uint8_t>(static_cast<uint32_t>(value) >> 8 * i));
        return out;
    }
    // Values above 0x7FFFFFFF keep all 32 bits through the int cast, because Bytes casts back to
    // uint32_t before shifting.
    static std::vector<uint8_t> Status32(uint32_t v) { return Bytes({{static_cast<int>(v), 4}}); }
};

using S = const Sample&;
enum class Access : uint8_t { Read, ReadWrite, Write };  // Write: taken without effect

// A standard or maker word: a fixed value (the flash's value where it holds one), or one computed.
struct WordRow {
    uint8_t command;
    const char* name;
    Access access = Access::Read;
    // Answered only when the row has no compute function and the flash holds no word for the
    // command.
    int value = 0;
    // When set, takes precedence over both the flash word and value.
    int (*compute)(S) = nullptr;
};

constexpr Access R = Access::Read, RW = Access::ReadWrite, W = Access::Write;
// A row with neither value nor compute reads the flash word, or 0 when the flash holds none.
const WordRow kWords[] = {
    {.command = 0x01,
     .name = "RemainingCapacityAlarm",
     .access = RW,
     .compute = [](S s) { return s.Capacity(kCapacityAlarmMah); }},
    {.command = 0x02, .name = "RemainingTimeAlarm", .access = RW, .value = kTimeAlarmMin},
    {.command = 0x03, .name = "BatteryMode", .access = RW, .value = kBatteryMode},
    {.command = 0x04, .name = "AtRate", .access = RW},
    {.command = 0x05,
     .name = "AtRateTimeToFull",
     .compute = [](S s) { return s.TimeTo(s.m.fullChargeMah - s.m.remainingMah, s.AtRate()); }},
    {.command = 0x06,
     .name = "AtRateTimeToEmpty",
     .compute = [](S s) { return s.TimeTo(s.m.remainingMah, -s.AtRate()); }},
    {.command = 0x07, .name = "AtRateOK", .value = 1},
    {.command = 0x08, .name = "Temperature", .compute = [](S s) { return s.m.temperature01K; }},
    {.command = 0x09, .name = "Voltage", .compute = [](S s) { return s.m.voltageMv; }},
    {.command = 0x0A, .name = "Current", .compute = [](S s) { return s.Current(s.m.currentMa); }},
    {.command = 0x0B,
     .name = "AverageCurrent",
     .compute = [](S s) { return s.Current(s.m.averageCurrentMa); }},
    {.command = 0x0C, .name = "MaxError", .value = 1},
    {.command = 0x0D, .name = "RelativeStateOfCharge", .compute = [](S s) { return s.m.rsoc; }},
    {.command = 0x0E, .name = "AbsoluteStateOfCharge", .compute = [](S s) { return s.m.asoc; }},
    {.command = 0x0F,
     .name = "RemainingCapacity",
     .compute = [](S s) { return s.Capacity(s.m.remainingMah); }},
    {.command = 0x10,
     .name = "FullChargeCapacity",
     .compute = [](S s) { return s.Capacity(s.m.fullChargeMah); }},
    {.command = 0x11,
     .name = "RunTimeToEmpty",
     .compute = [](S s) { return s.TimeTo(s.m.remainingMah, -s.m.currentMa); }},
    {.command = 0x12,
     .name = "AverageTimeToEmpty",
     .compute = [](S s) { return s.TimeTo(s.m.remainingMah, -s.m.averageCurrentMa); }},
    {.command = 0x13,
     .name = "AverageTimeToFull",
     .compute = [](S s) { return s.TimeTo(s.m.fullChargeMah - s.m.remainingMah, s.m.averageCurrentMa); }},
    {.command = 0x14, .name = "ChargingCurrent", .value = 2000},
    {.command = 0x15, .name = "ChargingVoltage", .compute = [](S s) { return 4200 * s.pack.cells; }},
    {.command = 0x16, .name = "BatteryStatus", .compute = [](S s) { return s.BatteryStatus(); }},
    {.command = 0x17, .name = "CycleCount", .compute = [](S s) { return HistoryOf(s.pack).cycles; }},
    {.command = 0x18, .name = "DesignCapacity", .compute = [](S s) { return s.Capacity(s.pack.designMah); }},
    {.command = 0x19, .name = "DesignVoltage", .compute = [](S s) { return s.pack.designMv; }},
    {.command = 0x1A, .name = "SpecificationInfo", .value = 0x0031},
    {.command = 0x1B, .name = "ManufactureDate", .value = (2024 - kSbsYearBase) << 9 | 3 << 5 | 15},
    {.command = 0x1C, .name = "SerialNumber", .value = 0x0123},
    {.command = 0x3C, .name = "CellVoltage4", .compute = [](S s) { return s.m.cellMv[3]; }},
    {.command = 0x3D, .name = "CellVoltage3", .compute = [](S s) { return s.m.cellMv[2]; }},
    {.command = 0x3E, .name = "CellVoltage2", .compute = [](S s) { return s.m.cellMv[1]; }},
    {.command = 0x3F, .name = "CellVoltage1", .compute = [](S s) { return s.m.cellMv[0]; }},
    {.command = 0x41, .name = "PackStatus"},  // where OperationStatus lives elsewhere
    {.command = 0x48, .name = "ChargingStatus", .compute = [](S s) { return s.ChargingStatus(); }},
    {.command = 0x4F, .name = "StateOfHealth", .compute = [](S s) { return s.StateOfHealth(); }},
    {.command = 0x51,
     .name = "SafetyStatus",
     .compute = [](S s) { return static_cast<int>(s.g.config.safetyStatus & 0xFFFF); }},
    {.command = 0x57, .name = "CalibReference", .access = RW},
    {.command = 0x58, .name = "CalibControl", .access = RW},
    {.command = 0x5C, .name = "SeriesCellCount", .value = 4},
    {.command = 0x5D, .name = "SoftwareReset", .access = W},
    {.command = 0x5E, .name = "DataFlashErase", .access = W},
    {.command = 0xE8, .name = "BMRData", .access = RW},
    {.command = 0xE9, .name = "BMRMidInfo"},
    {.command = 0xEA, .name = "BMRLongInfo"},
};

// A block register: its bytes at the moment (legend: command, bytes).
struct BlockRow {
    uint8_t command;
    std::vector<uint8_t> (*compute)(S);
};
// Each compute runs anew on every block read.
const BlockRow kBlocks[] = {
    {0x20, [](S s) { return TextBytes(s.g.config.manufacturerName); }},
    {0x21, [](S s) { return TextBytes(s.g.config.DeviceName()); }},
    {0x22, [](S s) { return TextBytes(s.g.config.deviceChemistry); }},
    {0x23, [](S) { return std::vector<uint8_t>{0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08}; }},
    {0x2F, [](S s) { return TextBytes(s.g.config.DeviceName() + " " + s.g.config.VersionText()); }},
    {0x30, [](S) { return TextBytes("PL240315"); }},  // PackLotCode
    {0x31, [](S) { return TextBytes("CL240228"); }},  // CellLotCode
    {0x37,
     [](S s) {
         const GaugeConfig& c = s.g.config;
         // With alertBlocks set, 0x37 answers the 32-bit gauge alert in place of the firmware
         // build text.
         if (c.alertBlocks) return s.Status32(c.gaugeAlert);
         return TextBytes(c.VersionText() + (c.subVersion ? "-" + c.SubVersionText() : ""));  // FirmwareBuild
     }},
    {0x4A, [](S) { return std::vector<uint8_t>(32, 0xFF); }},  // BlackBoxData: nothing recorded
    {0x4B, [](S) { return std::vector<uint8_t>(32, 0xFF); }},  // SentryData
    {0x51, [](S s) { return s.Status32(s.g.config.safetyStatus); }},
    {0x53, [](S s) { return s.Status32(s.g.config.pfStatus); }},
    {0x71, [](S s) { return s.DaStatus(); }},
    {0x76,
     [](S s) {
         // Example: -250 mA gives -2000, which is sent as 30 F8 FF FF.
         return s.Bytes({{s.m.currentMa * 8, 4}});
     }},  // RawCurrent: counts of 1/8 mA
    {0xF0, [](S s) { return s.g.config.VersionBlock(); }},
};

}  // namespace

std::optional<uint16_t> CSbsRegisters::FlashWord(uint8_t command) const {
    const GaugeConfig& c = core_.config;
    // Only the first flashValues entry for the command counts. A negative offset marks an entry
    // with no flash location.
    const auto v = std::find_if(c.flashValues.begin(), c.flashValues.end(),
                                [command](const FlashValue& f) { return f.command == command; });
    if (v == c.flashValues.end() || v->offset < 0) return std::nullopt;
    // Offsets count from fixedStart.
    const uint32_t address = c.fixedStart + static_cast<uint32_t>(v->offset);
    // Any size other than 1 is read as a two-byte little-endian word.
    const size_t size = v->bytes == 1 ? 1 : 2;
    if (!core_.InFlash(address, size)) return std::nullopt;
    const uint8_t* p = core_.FlashAt(address);
    if (std::all_of(p, p + size, [](uint8_t b) { return b == 0xFF; })) return std::nullopt;  // erased
    uint16_t word = size == 1 ? p[0] : static_cast<uint16_t>(p[0] | p[1] << 8);
    // A year kept from a later base is moved to the SBS base: with yearBase 2000 the word gains 20
    // << 9 = 10240. Bases at or below 1980 are left as stored.
    if (v->yearBase > kSbsYearBase) word = static_cast<uint16_t>(word + ((v->yearBase - kSbsYearBase) << 9));
    return word;
}

// Built the same way as each Sample, from the core's current time and the pack the flash
// describes.
Telemetry CSbsRegisters::Measured() const { return MeasureNow(core_.NowUs(), PackFromFlash()); }

Pack CSbsRegisters::PackFromFlash() const {
    Pack pack;
    // Each value falls back to the Pack default when the flash holds no word for it.
    pack.designMah = FlashWord(0x18).value_or(pack.designMah);
    pack.designMv = FlashWord(0x19).value_or(pack.designMv);
    // Clamped so that a flash holding 0, or more than kMaxCells, still gives a count from 1 to
    // kMaxCells.
    pack.cells = std::clamp<int>(FlashWord(0x5C).value_or(pack.cells), 1, Pack::kMaxCells);
    return pack;
}

std::vector<CommandRow> CSbsRegisters::Commands() {
    return Joined(Joined(WordRows(), BlockRows()), MakerRows());
}

std::vector<CommandRow> CSbsRegisters::WordRows() {
    std::vector<CommandRow> rows;
    for (const WordRow& row : kWords) {
        Register r;
        // Write-only rows get no read, and read-only rows get no write.
        if (row.access != W)
            r.read = [this, row]() -> std::optional<uint16_t> {
                // The result is truncated to 16 bits, so a negative current such as -500 reads as
                // 0xFE0C.
                if (row.compute) return static_cast<uint16_t>(row.compute(Sample{core_, PackFromFlash()}));
                // A word held in the flash overrides the table's built-in value.
                return FlashWord(row.command).value_or(static_cast<uint16_t>(row.value));
            };
        if (row.access == RW)
            r.write = [this, command = row.command](uint16_t v) { return core_.Keep(command, v); };
        // Accepts the write and does nothing, so SoftwareReset and DataFlashErase neither reset
        // nor erase.
        if (row.access == W) r.write = [](uint16_t) { return LINK_STATUS_OK; };
        rows.push_back({.command = row.command, .reg = std::move(r)});
    }
    return rows;
}

std::vector<CommandRow> CSbsRegisters::BlockRows() {
    std::vector<CommandRow> rows;
    for (const BlockRow& row : kBlocks)
        rows.push_back({.command = row.command, .reg = {.block = [this, row] {
                                                    return row.compute(Sample{core_, PackFromFlash()});
                                                }}});
    return rows;
}

std::vector<CommandRow> CSbsRegisters::MakerRows() {
    // Maker words: they replace the word transfers of a standard code of the same value.
    const GaugeConfig& c = core_.config;
    // c is captured by reference, so reads see later config changes. The command codes are fixed
    // when the rows are built.
    return {
        {.command = c.pfCmd,
         .reg = {.read = [&c]() -> std::optional<uint16_t> { return static_cast<uint16_t>(c.pfStatus); },
                 .write = [this, cmd = c.pfCmd](uint16_t v) { return core_.Keep(cmd, v); }}},
        {.command = c.extraFuncCmd,
         .reg = {.read = [this]() -> std::optional<uint16_t> { return extraAnswer_; },
                 .write =
                     [this, &c](uint16_t v) {
                         // The current-unit query: the first word twice, then the second; a read then answers
                         // 1 for 10 mA.
                         extraAnswer_ = 0;
                         // Trace: W1, W1, W2 moves the step to 1, then 2, then answers from
                         // current10mA and resets the step to 0. W1, W2 answers 0 because the step
                         // was only 1. Each write clears the answer first, so only a read after
                         // the completing write sees it.
                         if (v == kUnitQueryWord2 && unitQueryStep_ == 2)
                             extraAnswer_ = c.current10mA ? 1 : 0;
                         // Three or more first words in a row still count as two. Any other word
                         // restarts the sequence.
                         unitQueryStep_ = v == kUnitQueryWord1 ? std::min(unitQueryStep_ + 1, 2) : 0;
                         return LINK_STATUS_OK;
                     }}},
    };
}

}  // namespace sim

#pragma once
// The simulated fuel gauge (docs/simulator.md). It answers every SMBus transaction the way a gauge would:
// normal firmware (SBS registers, version block, OperationStatus, seal, boot entry) and boot firmware
// (status, probe, erase with a busy time, page read/write with NOR-flash semantics). Each transaction is
// charged its wire time at the bus clock to the installed clock, written to the log, and may be hit by an
// injected fault. Commands are table entries: SetHandler adds or replaces one.
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "link/Board.h"
#include "link/GaugeProtocol.h"
#include "link/board/SmbusPec.h"
#include "sim/SimConfig.h"
#include "sim/SimFaults.h"
#include "sim/SimTransaction.h"

namespace sim {

constexpr uint32_t kCodeFlashSize = 0x20000;  // 0x00000-0x1FFFF
constexpr uint32_t kDataFlashStart = 0xF1000;
constexpr uint32_t kDataFlashSize = 0x1000;  // 0xF1000-0xF1FFF
constexpr uint32_t kFlashBlock = 0x400;

struct LogEntry {
    uint64_t index = 0;  // 1 for the first transaction of the gauge's life (ClearLog does not reset it)
    smbus::Kind kind = smbus::Kind::Quick;
    uint8_t address = 0;
    uint8_t command = 0;
    std::vector<uint8_t> sent;      // host to gauge
    std::vector<uint8_t> received;  // gauge to host (what the host got; empty on failure)
    uint32_t status = LINK_STATUS_OK;
    bool pec = false;
    Mode mode = Mode::Normal;  // when the transaction began
    int clockKHz = 0;
    int64_t startUs = 0;    // clock time when it began
    int64_t wireNs = 0;     // wire time charged
    uint16_t Word() const;  // sent or received word (received first)
    std::string ToString() const;
};

// Guard words of the tool's gauge protocol (link/GaugeProtocol.h).
using gauge::kCalibrationExitWord;
using gauge::kUnitQueryWord1;
using gauge::kUnitQueryWord2;
constexpr uint8_t kCalibrationMode = 0x20;  // OperationStatus mode of the initial calibration
constexpr uint8_t kChargingMode = 0x02;
constexpr uint8_t kDischargingMode = 0x03;
constexpr uint16_t kStreamFixed = 0x1000;  // start value of command 0x53: the Fixed area
constexpr uint16_t kStreamFlexible = 0;    // start value of command 0x53: the latest Flexible record

// What a command handler gets and fills.
struct Call {
    smbus::Kind kind;
    uint8_t command;
    std::span<const uint8_t> in;  // host to gauge
    std::vector<uint8_t> out;     // gauge to host
    uint16_t InWord() const { return in.size() >= 2 ? static_cast<uint16_t>(in[0] | in[1] << 8) : 0; }
    void OutWord(uint16_t w) { out = {static_cast<uint8_t>(w), static_cast<uint8_t>(w >> 8)}; }
};
// Returns LINK_STATUS_OK or a failure (NACK for a kind the command does not take).
using Handler = std::function<uint32_t(Call&)>;

// One command of the normal firmware by transfer kind; a kind without a function is not acknowledged.
struct Register {
    std::function<std::optional<uint16_t>()> read = {};  // word reads, and byte reads (low byte); none: NACK
    std::function<uint32_t(uint16_t)> write = {};        // word writes
    std::function<std::vector<uint8_t>()> block = {};    // block reads
    std::function<uint32_t(std::span<const uint8_t>)> blockWrite = {};
};
Handler Serve(Register r);

class CSimGauge {
  public:
    explicit CSimGauge(GaugeConfig config = {});
    CSimGauge(const CSimGauge&) = delete;
    CSimGauge& operator=(const CSimGauge&) = delete;

    const GaugeConfig& Config() const { return config_; }

    // The bus side (called by the board).
    Reply Execute(const Request& request);
    void SetBusClockKHz(int kHz);
    int BusClockKHz() const;

    // State.
    Mode GetMode() const;
    void SetMode(Mode mode);
    bool Sealed() const;
    void SetSealed(bool sealed);
    uint16_t OperationStatus() const;
    void SetOperationStatus(uint16_t value);
    int ActiveBank() const;
    void SetActiveBank(int bank);
    bool Erasing() const;  // a boot-mode erase is still running on the clock

    // Flash. Addresses are flash addresses (code 0x00000.., data 0xF1000..).
    std::vector<uint8_t> CodeFlash() const;
    std::vector<uint8_t> DataFlash() const;
    std::vector<uint8_t> ReadFlash(uint32_t address, size_t length) const;  // empty outside the flash
    bool LoadFlash(uint32_t address, std::span<const uint8_t> bytes);       // sets bytes as they are
    void EraseAllFlash();
    // Replaces both flash images by an S-record file's bytes over erased flash, as a fresh gauge starts
    // (INITIAL_IMAGE). false with problem set when the file cannot be used; the flash is then unchanged.
    // The session is not changed by it: nothing is saved for the image alone.
    bool LoadImageFile(const std::string& path, std::string& problem);

    // Registers of the normal firmware: fixed values replacing what the firmware reads (word and byte reads,
    // or block reads); a command the firmware does not have becomes a register that word writes change.
    void SetWord(uint8_t command, uint16_t value);
    void SetBlock(uint8_t command, std::vector<uint8_t> bytes);
    void SetText(uint8_t command, const std::string& text);
    // Adds or replaces the command of a firmware (a null handler removes it: the command is not answered).
    // A normal-firmware command drops its values set or written before, so the handler answers alone.
    void SetHandler(Mode mode, uint8_t command, Handler handler);

    // Faults (sim/SimFaults.h): an indexed fault counts from the transactions so far.
    void InjectFault(const Fault& fault);
    void ClearFaults();
    size_t PendingFaults() const;
    void SeedFaults(uint32_t seed);  // the generator behind the faults' chance choices

    // Transaction log (the latest LogLimit() transactions).
    std::vector<LogEntry> Log() const;
    LogEntry LastEntry() const;  // an empty entry (index 0) when the log is empty
    void ClearLog();
    void SetLogLimit(size_t entries);
    size_t LogLimit() const;
    uint64_t TransactionCount() const;  // transactions so far (the index of the last one)
    int64_t TotalWireNs() const;

    // Session state: flash images, firmware mode, seal state, bank, OperationStatus and written registers.
    bool SaveState(const std::string& path) const;
    // false with problem set for a missing or damaged file; the gauge is then unchanged.
    bool LoadState(const std::string& path, std::string& problem);
    bool Dirty() const;
    // Saves to the configured state file when something changed since the last save or load.
    void SaveStateIfDirty();

  private:
    using Table = std::map<uint8_t, Handler>;
    struct Sample;  // what the registers show at one moment
    void InstallNormalFirmware();
    void InstallBootFirmware();
    // A command whose word reads stream flash bytes from where its last word write (the start value) put
    // them; start gives the flash address of a start value, or nothing for a value the command refuses.
    Register FlashStream(uint8_t command, std::function<std::optional<uint32_t>(uint16_t)> start);
    uint32_t LatestFlexibleRecord() const;
    void LeaveCalibrationMode();
    uint32_t Dispatch(Call& call);
    uint32_t Admit(const Request& rq) const;
    Reply Answer(const Request& rq);
    void Charge(LogEntry& entry, int wireBytes, bool readPhase);
    bool InFlash(uint32_t address, size_t length) const;
    uint8_t* FlashAt(uint32_t address);
    const uint8_t* FlashAt(uint32_t address) const;
    uint32_t EraseRange(uint32_t address, uint32_t blocks);
    void Touch() { dirty_ = true; }

    // Built-in values of the normal firmware that move with the clock.
    struct Telemetry {
        int cellMv[4];
        int voltageMv, currentMa, averageCurrentMa, temperature01K;
        int remainingMah, fullChargeMah, rsoc, asoc;
    };
    Telemetry Measure() const;

    mutable std::recursive_mutex mutex_;
    GaugeConfig config_;
    Table normal_, boot_;
    Mode mode_ = Mode::Normal;
    bool sealed_ = true;
    int unsealStep_ = 0;
    uint16_t operationStatus_ = 0;
    int activeBank_ = 0;
    uint8_t bootStatus_ = 0;
    int64_t busyUntilUs_ = 0;
    std::optional<std::pair<uint32_t, int>> pageRequest_;
    std::vector<uint8_t> code_, data_;
    std::map<uint8_t, uint16_t> words_;  // written or set registers
    std::map<uint8_t, std::vector<uint8_t>> blocks_;
    std::map<uint8_t, uint32_t> streams_;  // flash address of the next word of each started stream
    int unitQueryStep_ = 0;                // first unit-query words received in a row (up to 2)
    uint16_t extraAnswer_ = 0;             // what a read of ExtraFuncCmd answers
    CFaultLayer faults_;
    std::deque<LogEntry> log_;
    size_t logLimit_ = 200000;  // a long logger session must not grow without end
    uint64_t transactions_ = 0;
    int busClockKHz_ = 400;
    int64_t totalWireNs_ = 0;
    int64_t pendingNs_ = 0;  // wire time below one microsecond not yet charged
    mutable bool dirty_ = false;
};

}  // namespace sim

#pragma once
// The simulated fuel gauge (docs/simulator.md). It answers every SMBus transaction the way a gauge would:
// normal firmware (SBS registers, version block, OperationStatus, seal, boot entry) and boot firmware
// (status, probe, erase with a busy time, page read/write with NOR-flash semantics). Each transaction is
// charged its wire time at the bus clock to the installed clock, written to the log, and may be hit by an
// injected fault (sim/SimFaults.h). The gauge keeps the bus, the dispatch, the log and the timing; each
// feature of the firmware is a file with its own state that registers its commands (sim/SimCore.h).
// SetHandler adds or replaces a command.
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "sim/SimConfig.h"
#include "sim/SimCore.h"
#include "sim/SimFaults.h"
#include "sim/SimTransaction.h"

namespace sim {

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

class CSimGauge {
  public:
    explicit CSimGauge(GaugeConfig config = {});
    CSimGauge(const CSimGauge&) = delete;
    CSimGauge& operator=(const CSimGauge&) = delete;

    const GaugeConfig& Config() const { return core_.config; }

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
    // The word OperationStatus answers from now on, its mode too (the gauge's own changes still apply).
    void SetOperationStatus(uint16_t value);
    int ActiveBank() const;
    void SetActiveBank(int bank);
    bool Erasing() const;  // a boot-mode erase is still running on the clock

    // Flash. Addresses are flash addresses (code 0x00000.., data 0xF1000..).
    std::vector<uint8_t> CodeFlash() const;
    std::vector<uint8_t> DataFlash() const;
    std::vector<uint8_t> ReadFlash(uint32_t address, size_t length) const;  // empty outside the flash
    bool LoadFlash(uint32_t address, std::span<const uint8_t> bytes);       // sets bytes as they are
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

    // A feature's own state (its accessors), for tests and tools.
    template <class T>
    T& Feature() {
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        return core_.Feature<T>();
    }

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

    // Power. A gauge whose power was cut (CutPower, or a Fault::PowerCut) fails every transaction as an
    // absent device from then on; an erase under way keeps the blocks it finished. Its state (saved at
    // once to the state file) says so, and a gauge that loads it comes up as a real one whose power
    // returns: in the boot firmware when the firmware area is not whole (CGaugeCore::FirmwareWhole), else
    // in the normal firmware, with the calibration mode its Own results give.
    void CutPower();
    bool PoweredOff() const;

    // Session state: flash images, firmware mode, seal state, bank, OperationStatus, written registers
    // and whether the power was cut. With a state file configured it is saved after every transaction
    // that programmed or erased flash, so a killed tool leaves the file as the flash was.
    bool SaveState(const std::string& path) const;
    // false with problem set for a missing or damaged file; the gauge is then unchanged.
    bool LoadState(const std::string& path, std::string& problem);
    // The same as the file's bytes.
    std::vector<uint8_t> StateBytes() const;
    bool LoadStateBytes(const std::vector<uint8_t>& bytes, std::string& problem);
    bool Dirty() const;
    // Saves to the configured state file when something changed since the last save or load.
    void SaveStateIfDirty();

  private:
    using Table = std::map<uint8_t, Handler>;
    void InstallFeatures();
    void Install(CommandRow row, std::map<uint8_t, Register>& normal);
    uint32_t Dispatch(Call& call);
    uint32_t Admit(const Request& rq) const;
    Reply Answer(const Request& rq);
    void Charge(LogEntry& entry, int wireBytes, bool readPhase);
    void PowerOn();
    void SaveIfFlashChanged();

    mutable std::recursive_mutex mutex_;
    CGaugeCore core_;
    Table normal_, boot_;
    CFaultLayer faults_;
    std::deque<LogEntry> log_;
    size_t logLimit_ = 200000;  // a long logger session must not grow without end
    uint64_t transactions_ = 0;
    int busClockKHz_ = 400;
    int64_t totalWireNs_ = 0;
    int64_t pendingNs_ = 0;  // wire time below one microsecond not yet charged
    bool off_ = false;       // the power was cut
    mutable uint64_t savedFlashWrites_ = 0;
};

}  // namespace sim

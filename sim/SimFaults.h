#pragma once
// Injected bus faults, a layer around the simulated gauge's firmware (docs/simulator.md). A fault is
// either counted (it hits transactions that match its filters: skip of them pass first, then it hits
// times of them, -1: every one, and is gone) or indexed (nth > 0: it hits the nth transaction from its
// injection, counting every transaction whatever its command, and the times-1 after it, then is gone).
// A fault whose kind does not apply to a transaction (a short block on a word write, a wrong PEC without
// PEC, a boot status on another command) leaves that transaction untouched: an indexed fault still
// passes that index, a counted one does not count it. Choices left to chance (which byte a corrupted
// reply changes) come from a seeded generator, so a run is reproducible.
#include <cstdint>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "sim/SimTransaction.h"

namespace sim {

enum class FaultKind : uint8_t {
    Fail,        // the transaction fails with error, the gauge does nothing (LINK_ERR_NACK: not acknowledged)
    WrongPec,    // with PEC: a read carries a wrong PEC; a write's PEC is seen as wrong and the write refused
    ShortBlock,  // a block read returns value bytes fewer than it should (kEveryByte: none)
    BootStatus,  // the boot status read (0x70) answers value
    CorruptByte,  // a read reply reaches the host with one byte inverted (byte value, -1: a seeded choice)
                  // while its PEC is the one over the right bytes
    PowerCut,     // the gauge loses its power before the transaction: it and every later one fail as with
                  // an absent device, until a restart from the saved state (CSimGauge::PoweredOff)
};

struct Fault {
    static constexpr int kEveryByte = 0x100;  // ShortBlock value: the block comes back empty

    FaultKind kind = FaultKind::Fail;
    int command = -1;          // -1: any command
    std::optional<Mode> mode;  // none: either firmware
    int skip = 0;
    int times = 1;
    uint8_t error = LINK_ERR_NACK;
    int value = 0;
    int nth = 0;  // > 0: indexed, the nth transaction from the injection (1 = the next one); skip unused

    // The nth transaction from now (any command) and the times-1 after it get kind, with the kind's usual
    // value: Fail a NACK, ShortBlock one byte missing, BootStatus 0xFF (boot status reads only),
    // CorruptByte a seeded choice of byte. Set error or value on the result for others.
    static Fault AtTransaction(FaultKind kind, int nth, int times = 1);
    // The nth transaction from now (1 = the next one) fails.
    static Fault FailNth(int nth, uint8_t error = LINK_ERR_NACK);
    // Every transaction of command fails (times -1), or the next times of them.
    static Fault FailCommand(int command, int times = -1, uint8_t error = LINK_ERR_NACK,
                             std::optional<Mode> mode = std::nullopt);
    static Fault WrongPecOn(int command = -1, int times = -1);
    static Fault ShortBlockOn(int command, int dropBytes = 1, int times = -1);
    // The next polls status reads of the boot firmware are not answered (as while it is busy).
    static Fault BusyPolls(int polls);
    // The boot firmware's status reads answer status (0xFF: the status-0xFF boot mode).
    static Fault BootStatusIs(uint8_t status, int times = -1);
    // The boot firmware refuses the probe.
    static Fault RefuseProbe(int times = -1);
    // The power is cut before the nth transaction from now (1 = the next one).
    static Fault PowerCut(int nth);
};

// The faults a sweep injects at each transaction index: one entry each, to be placed with At(nth).
struct FaultCase {
    const char* name;
    Fault fault;  // indexed at the first transaction
    Fault At(int nth) const {
        Fault f = fault;
        f.nth = nth;
        return f;
    }
};
const std::vector<FaultCase>& SweepFaults();

class CFaultLayer {
  public:
    // The firmware under the layer.
    struct Firmware {
        std::function<uint32_t(const Request&)> admit;  // LINK_STATUS_OK, or why the gauge does not take it
        std::function<Reply(const Request&)> serve;     // the answer, its PEC over its bytes
    };

    // transactionsSoFar: the index of the last transaction, where an indexed fault counts from.
    void Inject(const Fault& fault, uint64_t transactionsSoFar);
    void Clear() { faults_.clear(); }
    size_t Pending() const { return faults_.size(); }
    // Whether a power cut is due at transaction index.
    bool CutsPower(uint64_t index) const;
    void Seed(uint32_t seed) { random_.seed(seed); }

    // Transaction index (begun in mode) through the faults due and the firmware.
    Reply Execute(const Request& rq, uint64_t index, Mode mode, const Firmware& firmware);

  private:
    struct Injected {
        Fault fault;
        uint64_t first = 0;  // an indexed fault's first transaction; 0: counted
    };
    Reply Run(const Request& rq, const Firmware& firmware);
    void Distort(const Request& rq, Reply& reply);
    bool Hit(FaultKind kind, const Request& rq, Fault* out = nullptr);

    std::vector<Injected> faults_;
    uint64_t index_ = 0;
    Mode mode_ = Mode::Normal;
    std::mt19937 random_{1};
};

}  // namespace sim

/*
 * Builds fault presets and runs each transaction through the injected faults before and after the
 * firmware. Execute records the transaction's index and firmware mode, and Run checks Fail faults
 * before the firmware's admit and a refused PEC write before serve. Distort then alters only
 * successful read replies. Hit is shared by every stage: it picks the one fault of a kind that
 * applies and counts down counted faults, while Execute removes indexed faults once their window
 * has passed.
 */
#include "sim/SimFaults.h"

#include <algorithm>

#include "link/BootProtocol.h"

namespace sim {

using smbus::Kind;

Fault Fault::AtTransaction(FaultKind kind, int nth, int times) {
    Fault f;
    f.kind = kind;
    // Clamped to 1 so the result is always indexed, since nth 0 would make it counted; nth 0
    // therefore hits the next transaction.
    f.nth = std::max(1, nth);
    f.times = times;
    switch (kind) {
        case FaultKind::ShortBlock:
            // ShortBlock's value is the number of bytes dropped, so 1 turns a 4-byte block into 3.
            f.value = 1;
            break;
        case FaultKind::BootStatus:
            f.command = boot::kCmdStatus;
            f.mode = Mode::Boot;
            f.value = 0xFF;
            break;
        case FaultKind::CorruptByte:
            // -1 leaves the choice of byte to the layer's seeded generator.
            f.value = -1;
            break;
        default:
            break;
    }
    return f;
}

Fault Fault::FailNth(int nth, uint8_t error) {
    Fault f;
    // Counted, not indexed: skip lets nth-1 matching transactions pass first, so nth 3 gives skip
    // 2 and the third fails, while nth 0 or 1 fails the next one. With no command filter, and Fail
    // checked at the start of every transaction, every transaction counts.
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

// Counted: the next polls status reads in the boot firmware fail with a NACK, then the fault is
// gone.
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

// With times -1 Execute never erases it, so it stays in the list for CutsPower after its index.
Fault Fault::PowerCut(int nth) { return AtTransaction(FaultKind::PowerCut, nth, -1); }

Fault Fault::RefuseProbe(int times) { return FailCommand(boot::kCmdProbe, times, LINK_ERR_NACK, Mode::Boot); }

const std::vector<FaultCase>& SweepFaults() {
    // Copies a preset, lets set adjust the copy and returns it, so a case can differ from
    // AtTransaction's defaults in one field.
    auto with = [](Fault f, auto set) {
        set(f);
        return f;
    };
    // Built once on the first call; each case is indexed at 1 and moved with FaultCase::At.
    static const std::vector<FaultCase> kCases = {
        {.name = "NACK once", .fault = Fault::AtTransaction(FaultKind::Fail, 1)},
        {.name = "NACK twice in a row", .fault = Fault::AtTransaction(FaultKind::Fail, 1, 2)},
        {.name = "time-out",
         .fault =
             with(Fault::AtTransaction(FaultKind::Fail, 1), [](Fault& f) { f.error = LINK_ERR_TIMEOUT; })},
        {.name = "block one byte short", .fault = Fault::AtTransaction(FaultKind::ShortBlock, 1)},
        {.name = "zero-length block",
         .fault = with(Fault::AtTransaction(FaultKind::ShortBlock, 1),
                       [](Fault& f) { f.value = Fault::kEveryByte; })},
        {.name = "boot status 0xFF", .fault = Fault::AtTransaction(FaultKind::BootStatus, 1)},
        {.name = "wrong PEC", .fault = Fault::AtTransaction(FaultKind::WrongPec, 1)},
        {.name = "one byte corrupted", .fault = Fault::AtTransaction(FaultKind::CorruptByte, 1)},
    };
    return kCases;
}

// ---- the layer --------------------------------------------------------------------------------------

void CFaultLayer::Inject(const Fault& fault, uint64_t transactionsSoFar) {
    // A fault meant to hit zero transactions is dropped at once.
    if (fault.times == 0) return;
    // Indexed faults get an absolute first index: injected after transaction 10 with nth 1, first
    // is 11. Counted faults keep 0.
    faults_.push_back({.fault = fault, .first = fault.nth > 0 ? transactionsSoFar + fault.nth : 0});
}

bool CFaultLayer::CutsPower(uint64_t index) const {
    return std::any_of(faults_.begin(), faults_.end(), [index](const Injected& p) {
        // times is not looked at, so once first is reached every later index reports a cut.
        return p.fault.kind == FaultKind::PowerCut && p.first > 0 && index >= p.first;
    });
}

bool CFaultLayer::Hit(FaultKind kind, const Request& rq, Fault* out) {
    // Every matching counted fault counts the transaction; the first one due hits it.
    const bool hasCommand = rq.kind != Kind::Quick && rq.kind != Kind::ReceiveByte;
    auto hit = faults_.end();
    for (auto it = faults_.begin(); it != faults_.end(); ++it) {
        Fault& f = it->fault;
        if (f.kind != kind) continue;
        if (f.command >= 0 && (!hasCommand || f.command != rq.command)) continue;
        if (f.mode && *f.mode != mode_) continue;
        if (it->first > 0) {
            // An indexed fault is due from first through first+times-1: first 11 with times 2
            // covers 11 and 12, and times -1 never ends.
            const bool due = index_ >= it->first && (f.times < 0 || index_ < it->first + f.times);
            if (due && hit == faults_.end()) hit = it;
        } else if (f.skip > 0) {
            // A counted fault still skipping spends one skip here even when another fault takes
            // the hit.
            --f.skip;
        } else if (hit == faults_.end()) {
            hit = it;
        }
    }
    if (hit == faults_.end()) return false;
    if (out) *out = hit->fault;
    // Only counted faults with positive times count down and leave at zero; indexed ones leave in
    // Execute, and times -1 stays.
    if (hit->first == 0 && hit->fault.times > 0 && --hit->fault.times == 0) faults_.erase(hit);
    return true;
}

Reply CFaultLayer::Execute(const Request& rq, uint64_t index, Mode mode, const Firmware& firmware) {
    index_ = index;
    mode_ = mode;
    Reply r = Run(rq, firmware);
    // An indexed fault is gone once its last transaction passed, whether it applied there or not.
    std::erase_if(faults_, [index](const Injected& p) {
        // first 11 with times 2 is erased after index 12, since 12+1 >= 13.
        return p.first > 0 && p.fault.times > 0 &&
               index + 1 >= p.first + static_cast<uint64_t>(p.fault.times);
    });
    return r;
}

Reply CFaultLayer::Run(const Request& rq, const Firmware& firmware) {
    Reply r;
    Fault fault;
    // Checked before admit: a failed transaction never reaches the firmware, and no later kind
    // counts it.
    if (Hit(FaultKind::Fail, rq, &fault)) {
        r.status = LinkFailure(fault.error);
        return r;
    }
    r.status = firmware.admit(rq);
    // A transaction the firmware refuses is not counted by any later kind.
    if (LinkFailed(r.status)) return r;
    const bool reads = smbus::HasReadPhase(rq.kind);
    // A read's wrong PEC is applied to the reply in Distort instead.
    if (rq.pec && !reads && Hit(FaultKind::WrongPec, rq)) {
        r.status = LinkFailure(LINK_ERR_PEC, true);  // the gauge does not take a write whose PEC is wrong
        return r;
    }
    r = firmware.serve(rq);
    // Only successful replies to transactions with a read phase are distorted.
    if (!LinkFailed(r.status) && reads) Distort(rq, r);
    return r;
}

void CFaultLayer::Distort(const Request& rq, Reply& r) {
    Fault fault;
    if (rq.kind == Kind::ReadBlock) {
        // The gauge sends a different block: its count and PEC agree with what it sends.
        bool changed = false;
        // Looked up only for block reads; the whole block becomes the one status byte.
        if (Hit(FaultKind::BootStatus, rq, &fault)) {
            r.data = {static_cast<uint8_t>(fault.value)};
            changed = true;
        }
        if (Hit(FaultKind::ShortBlock, rq, &fault)) {
            // The drop is clamped to the block size, so kEveryByte empties any block and a
            // negative value drops nothing.
            r.data.resize(r.data.size() -
                          std::min(r.data.size(), static_cast<size_t>(std::max(0, fault.value))));
            changed = true;
        }
        // The PEC is recomputed over the altered block so it agrees with what is sent.
        if (changed) r.pecByte = RequestPec(rq, r.data);
    }
    // XOR with a nonzero constant always changes the PEC byte.
    if (rq.pec && Hit(FaultKind::WrongPec, rq)) r.pecByte ^= 0x5A;
    // The bytes change on the way: the PEC stays the one over the right bytes.
    if (!r.data.empty() && Hit(FaultKind::CorruptByte, rq, &fault)) {
        // A set value picks the byte modulo the length, so 5 on a 4-byte reply inverts byte 1; -1
        // draws from the seeded generator.
        const size_t at = (fault.value >= 0 ? static_cast<size_t>(fault.value) : random_()) % r.data.size();
        r.data[at] ^= 0xFF;
    }
}

}  // namespace sim

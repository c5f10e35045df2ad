/*
 * Runs the simulated gauge's side of the bus and its state accessors, and every public entry takes
 * the recursive mutex. Construction installs the features and folds their command rows into the
 * boot and normal handler tables. Execute numbers each transaction and lets the fault layer decide
 * power cuts and outcomes. Admit accepts the address, busy state and write PEC, then Answer and
 * Dispatch produce the reply. Each transaction is then charged its wire time on the shared clock,
 * logged with the oldest entries dropped past the limit, and followed by a state save when flash
 * changed.
 */
#include "sim/SimGauge.h"

#include <algorithm>
#include <cstdio>

#include "link/BootProtocol.h"
#include "platform/Clock.h"
#include "sim/SimBlackBox.h"
#include "sim/SimBmr.h"
#include "sim/SimBootFirmware.h"
#include "sim/SimCalibration.h"
#include "sim/SimDemo.h"
#include "sim/SimFirmwareWords.h"
#include "sim/SimFwUpdate.h"
#include "sim/SimLifetime.h"
#include "sim/SimMemoryStreams.h"
#include "sim/SimOperationStatus.h"
#include "sim/SimPfLog.h"
#include "sim/SimRma.h"
#include "sim/SimSbs.h"
#include "sim/SimSealing.h"
#include "sim/SimSentry.h"

namespace sim {

namespace {

using smbus::Kind;

constexpr uint32_t kOk = LINK_STATUS_OK;

int64_t NowUs() { return platform::CurrentClock().NowUs(); }

// Formats bytes as space-separated upper-case hex, so {0x01, 0xAB} gives "01 AB". Each "%02X "
// needs three characters plus the terminator, and the trailing space is removed.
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

// A SendByte's only byte is its command code, so that byte is its write phase; every other kind
// sends its data bytes.
static std::span<const uint8_t> WriteData(const Request& rq, const uint8_t& sendByte) {
    return rq.kind == Kind::SendByte ? std::span<const uint8_t>(&sendByte, 1)
                                     : std::span<const uint8_t>(rq.data);
}

uint8_t RequestPec(const Request& rq, std::span<const uint8_t> readData) {
    return smbus::TransactionPec(rq.kind, rq.address, rq.command, WriteData(rq, rq.command), readData);
}

// ---- log --------------------------------------------------------------------------------------------

uint16_t LogEntry::Word() const {
    // Prefers the received bytes when they hold a word, else the sent ones. A read of 0x34 0x12
    // gives 0x1234, and the result is 0 when neither side has two bytes.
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

CSimGauge::CSimGauge(GaugeConfig config) : core_(std::move(config)) { InstallFeatures(); }

void CSimGauge::InstallFeatures() {
    // One line a feature; a later feature's command replaces an earlier one's (CommandRow).
    core_.Add<CSbsRegisters>();
    core_.Add<COperationStatus>();
    core_.Add<CSealing>();
    core_.Add<CMemoryStreams>();
    core_.Add<CBootFirmware>();
    core_.Add<CDemoRegisters>();
    core_.Add<CSimCalibration>();
    core_.Add<CFirmwareWords>();
    core_.Add<CFwUpdateSession>();
    core_.Add<CSimBlackBox>();
    core_.Add<CSimSentry>();
    core_.Add<CPfLog>();
    core_.Add<CRma>();
    core_.Add<CLifetime>();
    core_.Add<CBmr>();

    // Register rows are gathered here first, so a later feature's over can wrap what earlier
    // features gave the same code. Only the registers left at the end become normal_ handlers
    // through Serve.
    std::map<uint8_t, Register> normal;
    for (const auto& feature : core_.Features())
        for (CommandRow& row : feature->Commands()) Install(std::move(row), normal);
    for (auto& [command, r] : normal) normal_[command] = Serve(std::move(r));
}

void CSimGauge::Install(CommandRow row, std::map<uint8_t, Register>& normal) {
    // Handler rows go straight to the boot or normal table. In the normal table, a register
    // gathered so far for this code becomes the handler that an overHandler wraps, and the
    // register is dropped so it cannot replace that handler later.
    if (row.handler || row.overHandler) {
        std::map<uint8_t, Handler>& table = row.mode == Mode::Boot ? boot_ : normal_;
        Handler& h = table[row.command];
        if (row.mode == Mode::Normal) {
            if (auto merged = normal.find(row.command); merged != normal.end()) h = Serve(merged->second);
            normal.erase(row.command);
        }
        h = row.overHandler ? row.overHandler(std::move(h)) : std::move(row.handler);
        // An empty result, from a null handler or from an overHandler that returns none, leaves
        // the code unanswered.
        if (!h) table.erase(row.command);
        return;
    }
    Register& r = normal[row.command];
    // A register row that follows a handler for the same code replaces that handler.
    normal_.erase(row.command);
    if (row.over) {
        r = row.over(std::move(r));
        return;
    }
    // read and write are replaced together, so a row giving only one of them clears the other;
    // block and blockWrite are replaced one by one.
    if (row.reg.read || row.reg.write) {
        r.read = std::move(row.reg.read);
        r.write = std::move(row.reg.write);
    }
    if (row.reg.block) r.block = std::move(row.reg.block);
    if (row.reg.blockWrite) r.blockWrite = std::move(row.reg.blockWrite);
}

// ---- flash ------------------------------------------------------------------------------------------

std::vector<uint8_t> CSimGauge::CodeFlash() const {
    std::lock_guard lock(mutex_);
    return core_.code;
}

std::vector<uint8_t> CSimGauge::DataFlash() const {
    std::lock_guard lock(mutex_);
    return core_.data;
}

std::vector<uint8_t> CSimGauge::ReadFlash(uint32_t address, size_t length) const {
    std::lock_guard lock(mutex_);
    // A range that lies partly outside the flash returns nothing, not the part inside.
    if (!core_.InFlash(address, length)) return {};
    const uint8_t* p = core_.FlashAt(address);
    return std::vector<uint8_t>(p, p + length);
}

bool CSimGauge::LoadFlash(uint32_t address, std::span<const uint8_t> bytes) {
    std::lock_guard lock(mutex_);
    if (!core_.InFlash(address, bytes.size())) return false;
    std::copy(bytes.begin(), bytes.end(), core_.FlashAt(address));
    core_.Touch();  // set by a test, not programmed: saved with the next change or at the close
    return true;
}

// ---- state accessors --------------------------------------------------------------------------------

void CSimGauge::SetBusClockKHz(int kHz) {
    std::lock_guard lock(mutex_);
    // A zero or negative clock is ignored, which keeps Charge's division by busClockKHz_ valid.
    if (kHz > 0) busClockKHz_ = kHz;
}
int CSimGauge::BusClockKHz() const {
    std::lock_guard lock(mutex_);
    return busClockKHz_;
}
Mode CSimGauge::GetMode() const {
    std::lock_guard lock(mutex_);
    return core_.mode;
}
void CSimGauge::SetMode(Mode mode) {
    std::lock_guard lock(mutex_);
    core_.SetMode(mode);
}
bool CSimGauge::Sealed() const {
    std::lock_guard lock(mutex_);
    return core_.Feature<CSealing>().Sealed();
}
void CSimGauge::SetSealed(bool sealed) {
    std::lock_guard lock(mutex_);
    core_.Feature<CSealing>().SetSealed(sealed);
}
uint16_t CSimGauge::OperationStatus() const {
    std::lock_guard lock(mutex_);
    return core_.Feature<COperationStatus>().Value();
}
void CSimGauge::SetOperationStatus(uint16_t value) {
    std::lock_guard lock(mutex_);
    core_.Feature<COperationStatus>().Hold(value);
    core_.Touch();
}
int CSimGauge::ActiveBank() const {
    std::lock_guard lock(mutex_);
    return core_.Feature<CBootFirmware>().ActiveBank();
}
void CSimGauge::SetActiveBank(int bank) {
    std::lock_guard lock(mutex_);
    core_.Feature<CBootFirmware>().SetActiveBank(bank);
    core_.Touch();
}
bool CSimGauge::Erasing() const {
    std::lock_guard lock(mutex_);
    return core_.Feature<CBootFirmware>().Erasing();
}

void CSimGauge::SetWord(uint8_t command, uint16_t value) {
    std::lock_guard lock(mutex_);
    core_.Keep(command, value);
}

void CSimGauge::SetBlock(uint8_t command, std::vector<uint8_t> bytes) {
    std::lock_guard lock(mutex_);
    // Longer blocks are cut to SMBUS_BLOCK_MAX bytes.
    if (bytes.size() > SMBUS_BLOCK_MAX) bytes.resize(SMBUS_BLOCK_MAX);
    core_.blocks[command] = std::move(bytes);
    core_.Touch();
}

void CSimGauge::SetText(uint8_t command, const std::string& text) { SetBlock(command, TextBytes(text)); }

void CSimGauge::SetHandler(Mode mode, uint8_t command, Handler handler) {
    std::lock_guard lock(mutex_);
    Table& t = mode == Mode::Boot ? boot_ : normal_;
    // Dispatch answers set words and blocks before handlers, so they are dropped here for the new
    // handler to answer alone. The state is marked changed only when something was removed.
    if (mode == Mode::Normal && (core_.words.erase(command) + core_.blocks.erase(command)) > 0) core_.Touch();
    if (handler)
        t[command] = std::move(handler);
    else
        t.erase(command);
}

// ---- faults -----------------------------------------------------------------------------------------

void CSimGauge::InjectFault(const Fault& fault) {
    std::lock_guard lock(mutex_);
    // transactions_ is passed so that an indexed fault counts from the transactions already run.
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
    // Example: 4 wire bytes with a read phase at 400 kHz are 9*4 + 2 + 1 = 39 bits, and 39 *
    // 1000000 / 400 = 97500 ns. The clock advances 97 us, and the remaining 500 ns stay in
    // pendingNs_ for the next transaction.
    e.wireNs = bits * 1000000LL / busClockKHz_;
    totalWireNs_ += e.wireNs;
    pendingNs_ += e.wireNs;
    const int64_t us = pendingNs_ / 1000;
    pendingNs_ -= us * 1000;
    if (us > 0) platform::CurrentClock().Advance(us);
}

uint32_t CSimGauge::Dispatch(Call& c) {
    // Boot mode answers only from boot_, and set words and blocks play no part.
    if (core_.mode == Mode::Boot) {
        auto it = boot_.find(c.command);
        return it == boot_.end() ? Nack() : it->second(c);
    }
    // Values set or written win over what the firmware computes.
    const auto word = core_.words.find(c.command);
    const bool wordRead = c.kind == Kind::ReadWord || c.kind == Kind::ReadByte;
    if (wordRead && word != core_.words.end()) {
        // A byte read of a set word returns its low byte.
        if (c.kind == Kind::ReadWord)
            c.OutWord(word->second);
        else
            c.out = {static_cast<uint8_t>(word->second)};
        return kOk;
    }
    const auto block = core_.blocks.find(c.command);
    if (c.kind == Kind::ReadBlock && block != core_.blocks.end()) {
        c.out = block->second;
        return kOk;
    }
    auto it = normal_.find(c.command);
    if (it != normal_.end()) return it->second(c);
    // Only a code created by SetWord and answered by no handler takes a two-byte word write, which
    // becomes its new value.
    if (c.kind == Kind::WriteWord && word != core_.words.end() && c.in.size() == 2) {  // set by SetWord
        word->second = c.InWord();
        core_.Touch();
        return kOk;
    }
    return Nack();
}

uint32_t CSimGauge::Admit(const Request& rq) const {
    const uint8_t own =
        core_.mode == Mode::Boot ? static_cast<uint8_t>(boot::kBootAddress) : core_.config.smbusAddress;
    // Bit 0 of the address byte is the read/write bit, so only the upper seven bits must match. A
    // busy core refuses every transaction.
    if ((rq.address & 0xFE) != own || core_.Busy()) return Nack();
    // Only transactions without a read phase have their PEC checked here; for a read, Answer
    // computes the PEC that goes back to the host.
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
    // Read data and its PEC are returned only when the command did not fail.
    if (!LinkFailed(r.status) && smbus::HasReadPhase(rq.kind)) {
        r.data = std::move(call.out);
        r.pecByte = RequestPec(rq, r.data);
    }
    return r;
}

Reply CSimGauge::Execute(const Request& rq) {
    std::lock_guard lock(mutex_);
    LogEntry e;
    // The index is counted before the fault check, so the first transaction is 1 and keeps its
    // index even if it fails.
    e.index = ++transactions_;
    e.kind = rq.kind;
    e.address = rq.address;
    e.command = rq.command;
    e.sent = rq.data;
    e.pec = rq.pec && rq.kind != Kind::Quick;
    e.mode = core_.mode;
    e.clockKHz = busClockKHz_;
    e.startUs = NowUs();

    const CFaultLayer::Firmware firmware{.admit = [this](const Request& q) { return Admit(q); },
                                         .serve = [this](const Request& q) { return Answer(q); }};
    // A power cut is taken before serving, so the transaction it is scheduled for already finds
    // the gauge off.
    if (!off_ && faults_.CutsPower(e.index)) CutPower();
    Reply r;
    if (off_)
        r.status = Nack();  // nobody answers on the bus
    else
        r = faults_.Execute(rq, e.index, core_.mode, firmware);
    // A ReceiveByte sends no command code, so it has no repeated start to charge.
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
    // Saving after every transaction keeps the state file in step with flash that was programmed
    // or erased.
    SaveIfFlashChanged();
    return r;
}

// ---- power ------------------------------------------------------------------------------------------

void CSimGauge::CutPower() {
    std::lock_guard lock(mutex_);
    // A second cut does nothing. Features hear PowerLost before off_ is set, and the state is
    // saved at once so the file records the cut.
    if (off_) return;
    for (const auto& f : core_.Features()) f->PowerLost();
    off_ = true;
    core_.Touch();
    SaveStateIfDirty();
}

bool CSimGauge::PoweredOff() const {
    std::lock_guard lock(mutex_);
    return off_;
}

void CSimGauge::PowerOn() {
    off_ = false;
    core_.Restart();
    // Comes up in the boot firmware when the firmware area is not whole, else in the normal
    // firmware, and then each feature is told.
    core_.SetMode(core_.FirmwareWhole() ? Mode::Normal : Mode::Boot);
    for (const auto& f : core_.Features()) f->PoweredOn();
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
    // The limit is at least 1, and the log is trimmed to the new limit at once.
    logLimit_ = std::max<size_t>(entries, 1);
    while (log_.size() > logLimit_) log_.pop_front();
}

size_t CSimGauge::LogLimit() const {
    std::lock_guard lock(mutex_);
    return logLimit_;
}

void CSimGauge::ClearLog() {
    std::lock_guard lock(mutex_);
    // Clearing the log keeps transactions_, so indices go on from the last one.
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

/*
 * Implements the simulated board as a list of named ports, each holding a shared gauge, plus one
 * current gauge that every SMBus call reaches once OpenSerial has succeeded. The typed read and
 * write methods check their arguments and then go through Run. Run builds a Request, adds or
 * checks the PEC byte depending on whether the transaction has a read phase, and hands it to the
 * gauge's Execute. Boot page transfers follow the same path, as block writes and reads to the boot
 * address carrying shared page-framing payloads. InstallSimulatedBoard reads the option file and
 * builds each port's gauge from its state file or initial image. The first gauge goes behind COM1
 * whatever that port is named.
 */
#include "sim/SimBoard.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "link/BoardArgs.h"
#include "link/BootProtocol.h"
#include "link/board/PageFraming.h"
#include "platform/AppFolder.h"

namespace sim {

namespace {

using smbus::Kind;

// An exact match of this byte sequence on OutPortB sets the open gauge's bus clock to 100 kHz; any
// other output is accepted and ignored.
constexpr uint8_t kClock100k[] = {0x02, 'S', 'P', '0', '5', 0x03};

uint32_t Bad() { return LinkFailure(LINK_ERR_BAD_ARG); }

// Low byte first: 0x1234 gives {0x34, 0x12}.
std::vector<uint8_t> WordBytes(long value) {
    return {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)};
}

}  // namespace

// A clock of zero or less falls back to 400 kHz. gauge_ copies the pointer before AddPort moves
// it, so COM1's gauge is the current one while no port is open.
CSimBoard::CSimBoard(std::shared_ptr<CSimGauge> gauge, int defaultClockKHz)
    : gauge_(gauge), defaultClockKHz_(defaultClockKHz > 0 ? defaultClockKHz : 400) {
    AddPort(kPort, std::move(gauge));
}

// A null gauge or a name already in use is refused; each added gauge starts at the board's default
// clock.
bool CSimBoard::AddPort(const std::string& name, std::shared_ptr<CSimGauge> gauge) {
    if (!gauge || GaugeOn(name)) return false;
    gauge->SetBusClockKHz(defaultClockKHz_);
    ports_.push_back({name, std::move(gauge)});
    return true;
}

std::vector<std::string> CSimBoard::Ports() const {
    std::vector<std::string> names;
    for (const Port& p : ports_) names.push_back(p.name);
    return names;
}

// Because the target name is checked first, renaming an existing port to its own name returns
// false.
bool CSimBoard::RenamePort(const std::string& from, const std::string& to) {
    if (GaugeOn(to)) return false;
    for (Port& p : ports_)
        if (p.name == from) {
            p.name = to;
            return true;
        }
    return false;
}

// When a and b name the same port, both pointers land on it, the swap changes nothing, and the
// result is still true.
bool CSimBoard::SwapGauges(const std::string& a, const std::string& b) {
    Port* first = nullptr;
    Port* second = nullptr;
    for (Port& p : ports_) {
        if (p.name == a) first = &p;
        if (p.name == b) second = &p;
    }
    if (first == nullptr || second == nullptr) return false;
    std::swap(first->gauge, second->gauge);
    return true;
}

std::shared_ptr<CSimGauge> CSimBoard::GaugeOn(const std::string& port) const {
    for (const Port& p : ports_)
        if (p.name == port) return p.gauge;
    return nullptr;
}

// Only the first kPortsPerSearch ports appear here; with twelve ports, ports 0 to 9 answer this
// search and the last two answer SearchPorts with the right key.
void CSimBoard::SearchPorts_4410(std::vector<std::string>& ports) {
    for (size_t i = 0; i < ports_.size() && i < size_t(kPortsPerSearch); ++i) ports.push_back(ports_[i].name);
}

void CSimBoard::SearchPorts(const std::string& key, std::vector<std::string>& ports) {
    if (!board::SameKey(key, kSearchKey)) return;
    for (size_t i = size_t(kPortsPerSearch); i < ports_.size(); ++i) ports.push_back(ports_[i].name);
}

// Any open port is closed, and its state saved, first. A port that is not found leaves the board
// closed, with gauge_ still pointing at the gauge that was open before.
int CSimBoard::OpenSerial(const std::string& port) {
    CloseSerial();
    std::shared_ptr<CSimGauge> gauge = GaugeOn(port);
    if (!gauge) return 0;
    gauge_ = std::move(gauge);
    open_ = true;
    return 1;
}

// open_ gates the save, so closing twice saves only once.
void CSimBoard::CloseSerial() {
    if (!open_) return;
    open_ = false;
    gauge_->SaveStateIfDirty();
}

uint32_t CSimBoard::SetClock() {
    if (!open_) return LinkFailure(LINK_ERR_NOT_OPEN);
    gauge_->SetBusClockKHz(defaultClockKHz_);
    return LINK_STATUS_OK;
}

// While open, any non-empty output is reported as fully sent; a closed board or a null or empty
// buffer gives 0.
int CSimBoard::OutPortB(const uint8_t* bytes, int length) {
    if (!open_ || bytes == nullptr || length <= 0) return 0;
    if (length == static_cast<int>(sizeof kClock100k) &&
        std::memcmp(bytes, kClock100k, sizeof kClock100k) == 0)
        gauge_->SetBusClockKHz(100);
    return length;
}

// Each refused switch uses up one count of refusePecSwitches and leaves pec_ as it was; any
// character other than '1' turns PEC off.
bool CSimBoard::SetPECEnable(char onOff) {
    if (refusePecSwitches > 0) {
        --refusePecSwitches;
        return false;
    }
    pec_ = onOff == '1';
    return true;
}

// Address and command must each fit in a byte. A gauge failure status is returned as is, before
// any PEC check, and in is filled only on success.
uint32_t CSimBoard::Run(Kind kind, long address, long command, std::vector<uint8_t> out, bool pec,
                        std::vector<uint8_t>* in) {
    if (!open_) return LinkFailure(LINK_ERR_NOT_OPEN);
    if (address < 0 || address > 0xFF || command < 0 || command > 0xFF) return Bad();
    Request rq;
    rq.kind = kind;
    rq.address = static_cast<uint8_t>(address);
    rq.command = static_cast<uint8_t>(command);
    rq.data = std::move(out);
    // Quick commands never carry PEC. On a write the board computes the PEC over the request and
    // sends it along; with a read phase it instead checks the gauge's PEC below.
    rq.pec = pec && kind != Kind::Quick;
    const bool reads = smbus::HasReadPhase(kind);
    if (rq.pec && !reads) rq.pecByte = RequestPec(rq);
    const Reply r = gauge_->Execute(rq);
    if (LinkFailed(r.status)) return r.status;
    // The expected read PEC covers the request and the returned data; a mismatch is reported as
    // LINK_ERR_PEC.
    if (rq.pec && reads && r.pecByte != RequestPec(rq, r.data)) return LinkFailure(LINK_ERR_PEC, true);
    if (in) *in = r.data;
    return LINK_STATUS_OK;
}

uint32_t CSimBoard::QuickCommand(long address) { return Run(Kind::Quick, address, 0, {}, false); }

uint32_t CSimBoard::ReadValue(Kind kind, long address, long command, long* value) {
    if (value == nullptr) return Bad();
    // A reply of the wrong length is LINK_ERR_SHORT and leaves value untouched; a word is read low
    // byte first, so {0x34, 0x12} gives 0x1234.
    const size_t size = kind == Kind::ReadWord ? 2 : 1;
    std::vector<uint8_t> in;
    const uint32_t st = Run(kind, address, command, {}, pec_, &in);
    if (LinkFailed(st)) return st;
    if (in.size() != size) return LinkFailure(LINK_ERR_SHORT);
    *value = size == 2 ? in[0] | in[1] << 8 : in[0];
    return st;
}

uint32_t CSimBoard::ReceiveByte(long address, long* value) {
    return ReadValue(Kind::ReceiveByte, address, 0, value);
}

uint32_t CSimBoard::ReadByte(long address, long command, long* value) {
    return ReadValue(Kind::ReadByte, address, command, value);
}

uint32_t CSimBoard::ReadWord(long address, long command, long* value) {
    return ReadValue(Kind::ReadWord, address, command, value);
}

uint32_t CSimBoard::ReadBlock(long address, long command, uint8_t* bytes, long* count) {
    // count is zeroed first, so a failed transaction reports no bytes; longer replies are cut to
    // SMBUS_BLOCK_MAX.
    if (bytes == nullptr || count == nullptr) return Bad();
    *count = 0;
    std::vector<uint8_t> in;
    const uint32_t st = Run(Kind::ReadBlock, address, command, {}, pec_, &in);
    if (LinkFailed(st)) return st;
    // An empty block has no bytes to copy (and an empty vector's data() may be null).
    const size_t n = std::min<size_t>(in.size(), SMBUS_BLOCK_MAX);
    std::copy_n(in.begin(), n, bytes);
    *count = static_cast<long>(n);
    return st;
}

uint32_t CSimBoard::SendByte(long address, long value) {
    // The value travels as the command byte of the send-byte transaction.
    if (!board::FitsByte(value)) return Bad();
    return Run(Kind::SendByte, address, value & 0xFF, {}, pec_);
}

uint32_t CSimBoard::WriteByte(long address, long command, long value) {
    if (!board::FitsByte(value)) return Bad();
    return Run(Kind::WriteByte, address, command, {static_cast<uint8_t>(value)}, pec_);
}

uint32_t CSimBoard::WriteWord(long address, long command, long value) {
    if (!board::FitsWord(value)) return Bad();
    return Run(Kind::WriteWord, address, command, WordBytes(value), pec_);
}

uint32_t CSimBoard::ProcessCall(long address, long command, long value) {
    if (!board::FitsWord(value)) return Bad();
    std::vector<uint8_t> in;
    // The gauge's reply word is read into in and then dropped; only the status comes back.
    return Run(Kind::ProcessCall, address, command, WordBytes(value), pec_, &in);
}

uint32_t CSimBoard::WriteBlock(long address, long command, const char* hexText, long count) {
    std::vector<uint8_t> bytes;
    // Text that does not decode is a bad argument, and the bus is never touched.
    if (!board::DecodeBlockText(hexText, count, bytes)) return Bad();
    return Run(Kind::WriteBlock, address, command, std::move(bytes), pec_);
}

int CSimBoard::GetBoardVersion(const std::string& port, char* text, int size) {
    // Every port the board has gives the same version text; an unknown port gives 0.
    if (!GaugeOn(port)) return 0;
    return board::CopyText(kVersionText, text, size);
}

// First half of a page read: a block write naming the address and length, which FlashRead_2 then
// fetches. Both use the pec argument rather than the board's PEC switch.
uint32_t CSimBoard::FlashRead_M(long address, int length, bool pec) {
    if (!board::FitsFlashAddress(address) || !framing::ValidPageLength(length)) return Bad();
    return Run(Kind::WriteBlock, boot::kBootAddress, boot::kCmdPageRequest,
               framing::PageRequestPayload(static_cast<uint32_t>(address), length), pec);
}

uint32_t CSimBoard::FlashRead_2(uint8_t* buffer, int length, bool pec) {
    if (buffer == nullptr || !framing::ValidPageLength(length)) return Bad();
    std::vector<uint8_t> in;
    uint32_t st = Run(Kind::ReadBlock, boot::kBootAddress, boot::kCmdPageData, {}, pec, &in);
    // A reply of any other length than requested counts as short.
    if (!LinkFailed(st) && in.size() != static_cast<size_t>(length)) st = LinkFailure(LINK_ERR_SHORT);
    if (LinkFailed(st))
        std::memset(buffer, 0, static_cast<size_t>(length));  // never leave stale bytes behind
    else
        std::copy(in.begin(), in.end(), buffer);
    return st;
}

uint32_t CSimBoard::FlashWrite_M(long address, const uint8_t* data, int length, bool pec) {
    if (!board::FitsFlashAddress(address) || data == nullptr || !framing::ValidPageLength(length))
        return Bad();
    // The whole page goes in a single block write; here the address is only checked to fit a flash
    // address.
    return Run(Kind::WriteBlock, boot::kBootAddress, boot::kCmdPageWrite,
               framing::PageWritePayload(static_cast<uint32_t>(address), {data, static_cast<size_t>(length)}),
               pec);
}

namespace {

// The gauge of one port, resumed from its state file or fresh with its initial image.
std::shared_ptr<CSimGauge> BuildGauge(const GaugeConfig& config) {
    auto gauge = std::make_shared<CSimGauge>(config);
    const std::string& state = config.stateFile;
    std::error_code ec;
    bool resumed = false;
    // Only a file is a state: a STATE_FILE naming a folder (configuration, say) must neither be read nor
    // renamed aside as damaged.
    if (!state.empty() && std::filesystem::is_regular_file(state, ec)) {
        std::string problem;
        // On failure, problem holds the reason text printed below.
        resumed = gauge->LoadState(state, problem);
        if (!resumed) {
            // Keep the user's file for a look; the gauge starts fresh.
            const std::string kept = state + ".bad";
            // A failed rename is swallowed through ec; the gauge still starts fresh.
            std::filesystem::rename(state, kept, ec);
            std::fprintf(
                stderr,
                "Simulated gauge: the state file %s %s; it was kept as %s and the gauge starts fresh.\n",
                state.c_str(), problem.c_str(), kept.c_str());
        }
    }
    // A fresh gauge holds the initial image; a resumed session already holds whatever became of it.
    const std::string& image = config.initialImage;
    std::string problem;
    // An image is loaded only when no state was resumed.
    if (!resumed && !image.empty() && !gauge->LoadImageFile(image, problem))
        std::fprintf(stderr,
                     "Simulated gauge: the initial image %s %s; the gauge starts with erased flash.\n",
                     image.c_str(), problem.c_str());
    return gauge;
}

}  // namespace

std::shared_ptr<CSimBoard> InstallSimulatedBoard(const std::string& appFolder) {
    const SimOptions options = LoadSimOptions(platform::JoinPath(appFolder, kSimOptionFile), appFolder);
    // Option problems are only reported; they never stop the install.
    for (const auto& p : options.problems)
        std::fprintf(stderr, "%s: %s (default kept)\n", kSimOptionFile, p.c_str());
    if (!options.simulated) return nullptr;
    std::shared_ptr<CSimBoard> board;
    for (const SimPort& port : options.ports) {
        // Two gauges sharing a state file would overwrite each other's session.
        const bool shared = std::any_of(options.ports.begin(), options.ports.end(), [&](const SimPort& o) {
            return &o < &port && !port.gauge.stateFile.empty() && o.gauge.stateFile == port.gauge.stateFile;
        });
        GaugeConfig config = port.gauge;
        if (shared) {
            std::fprintf(stderr, "%s: %s uses the state file of an earlier port; its session is not kept.\n",
                         kSimOptionFile, port.name.c_str());
            config.stateFile.clear();
        }
        std::shared_ptr<CSimGauge> gauge = BuildGauge(config);
        // The first port creates the board and takes COM1 through the constructor; AddPort refuses
        // a later duplicate name, even though that gauge has already been built.
        if (!board)
            board = std::make_shared<CSimBoard>(gauge, options.clockKHz);
        else
            board->AddPort(port.name, gauge);
    }
    // Null also when the option file lists no ports.
    return board;
}

}  // namespace sim

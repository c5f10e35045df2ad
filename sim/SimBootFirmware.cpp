/*
 * Builds the simulated boot loader's command table: two rows with no mode given (enter boot and
 * leave), then information and flash rows bound to Mode::Boot. A page read takes two steps: a
 * request stores an address and length in pageRequest_, and a later page-data read returns those
 * bytes. An erase, a mode change or a restart drops the request. An erase clears its range at once
 * but keeps the old bytes, its start time and a busy deadline, so PowerLost can restore the blocks
 * an interrupted erase had not reached. On dual-bank configurations, page reads and writes are
 * mapped through the active bank.
 */
#include "sim/SimBootFirmware.h"

#include <algorithm>

#include "link/BootProtocol.h"
#include "link/board/PageFraming.h"

namespace sim {

namespace {

using smbus::Kind;
constexpr uint32_t kOk = LINK_STATUS_OK;

// A block register, read only.
Handler Block(std::function<std::vector<uint8_t>()> read) { return Serve({.block = std::move(read)}); }

// A block write of one command.
Handler BlockWrite(std::function<uint32_t(std::span<const uint8_t>)> write) {
    return [write](Call& c) -> uint32_t { return c.kind == Kind::WriteBlock ? write(c.in) : Nack(); };
}

}  // namespace

std::vector<CommandRow> CBootFirmware::Commands() {
    std::vector<CommandRow> rows = {
        // The normal firmware's way in; any other word is taken and ignored.
        {.command = boot::kCmdEnterBoot,
         .reg = {.write =
                     [this](uint16_t v) {
                         if (v == boot::kEnterBootGuard) core_.SetMode(Mode::Boot);
                         return kOk;
                     }}},
        // The leave command reaches the normal firmware when the tool escapes without asking first.
        {.command = boot::kCmdLeave,
         .reg = {.blockWrite =
                     [](std::span<const uint8_t> in) {
                         return in.size() == 1 && in[0] == boot::kLeaveByte ? kOk : Nack();
                     }}},
    };
    return Joined(Joined(std::move(rows), InformationRows()), FlashRows());
}

std::vector<CommandRow> CBootFirmware::InformationRows() {
    const GaugeConfig& c = core_.config;
    auto row = [](uint8_t command, Handler h) {
        return CommandRow{.mode = Mode::Boot, .command = command, .handler = std::move(h)};
    };
    return {
        row(boot::kCmdStatus, Block([this] { return std::vector<uint8_t>{status_}; })),
        row(boot::kCmdProbe, BlockWrite([this](std::span<const uint8_t> in) {
                // A probe with any payload is refused; an empty one clears status_.
                if (!in.empty()) return Nack();
                status_ = 0;
                return kOk;
            })),
        row(boot::kCmdVersion, Block([&c] {
                // Little-endian: a boot version of 0x0102 gives {0x02, 0x01}.
                return std::vector<uint8_t>{static_cast<uint8_t>(c.bootVersion),
                                            static_cast<uint8_t>(c.bootVersion >> 8)};
            })),
        row(boot::kCmdDeviceInfo, Block([&c] { return c.deviceInfo; })),
        row(boot::kCmdTargetDevice, Block([&c] { return TextBytes(c.targetDevice); })),
        row(boot::kCmdLeave, BlockWrite([this](std::span<const uint8_t> in) {
                if (in.size() != 1 || in[0] != boot::kLeaveByte) return Nack();
                // With no whole firmware to start the boot loader stays where it is.
                if (!core_.FirmwareStartable()) return Nack();
                core_.SetMode(Mode::Normal);
                return kOk;
            })),
        row(boot::kCmdBankRead,
            [this, &c](Call& call) -> uint32_t {
                // Single-bank configurations refuse the bank read.
                if (call.kind != Kind::ReadBlock || !c.dualBank) return Nack();
                call.out = {static_cast<uint8_t>(activeBank_)};
                return kOk;
            }),
    };
}

std::vector<CommandRow> CBootFirmware::FlashRows() {
    auto row = [](uint8_t command, Handler h) {
        return CommandRow{.mode = Mode::Boot, .command = command, .handler = std::move(h)};
    };
    return {
        row(boot::kCmdEraseCode, BlockWrite([this](std::span<const uint8_t> in) {
                // The two bytes are the first and last block, inclusive: {2, 5} erases four blocks
                // starting at 2 * kFlashBlock. A reversed pair or a last block past the code flash
                // is refused.
                if (in.size() != 2 || in[0] > in[1] || in[1] >= kCodeFlashSize / kFlashBlock) return Nack();
                return EraseRange(in[0] * kFlashBlock, in[1] - in[0] + 1u);
            })),
        row(boot::kCmdEraseData, BlockWrite([this](std::span<const uint8_t> in) {
                // One data-flash block per command, offset from kDataFlashStart.
                if (in.size() != 1 || in[0] >= kDataFlashSize / kFlashBlock) return Nack();
                return EraseRange(kDataFlashStart + in[0] * kFlashBlock, 1);
            })),
        row(boot::kCmdPageWrite, BlockWrite([this](std::span<const uint8_t> in) {
                framing::PageWrite w;
                // InFlash checks the address as sent, before bank mapping.
                if (!framing::DecodePageWrite(in, w) || !core_.InFlash(w.address, w.data.size()))
                    return Nack();
                core_.CodeChanged(w.address);
                for (size_t i = 0; i < w.data.size(); ++i)  // NOR flash: a write only clears bits
                    *core_.FlashAt(PagePhysical(w.address + uint32_t(i))) &= w.data[i];
                core_.FlashChanged();
                return kOk;
            })),
        row(boot::kCmdPageRequest, BlockWrite([this](std::span<const uint8_t> in) {
                framing::PageRequest r;
                pageRequest_.reset();  // a refused request leaves nothing to read
                if (!framing::DecodePageRequest(in, r) ||
                    !core_.InFlash(r.address, static_cast<size_t>(r.length)))
                    return Nack();
                // The pair holds the address and the length.
                pageRequest_ = std::make_pair(r.address, r.length);
                return kOk;
            })),
        row(boot::kCmdPageData,
            [this](Call& c) -> uint32_t {
                if (c.kind != Kind::ReadBlock || !pageRequest_) return Nack();
                // The reply has exactly the requested length, read through the bank mapping. The
                // request stays set, so a repeated read returns the page again.
                c.out.resize(static_cast<size_t>(pageRequest_->second));
                for (size_t i = 0; i < c.out.size(); ++i)
                    c.out[i] = *core_.FlashAt(PagePhysical(pageRequest_->first + uint32_t(i)));
                return kOk;
            }),
    };
}

uint32_t CBootFirmware::PagePhysical(uint32_t address) const {
    return core_.config.dualBank ? boot::BankPageAddress(activeBank_, address) : address;
}

// The erase address is used as given, without bank mapping. The deadline is blocks times
// eraseBlockMs, so 3 blocks at 20 ms gives 60000 us.
uint32_t CBootFirmware::EraseRange(uint32_t address, uint32_t blocks) {
    // Nothing can read the flash while the erase runs, so the range is cleared at once; PowerLost puts
    // back what a cut leaves unerased.
    core_.CodeChanged(address);
    uint8_t* p = core_.FlashAt(address);
    erase_ = Erase{.address = address, .before = {p, p + blocks * kFlashBlock}, .startUs = core_.NowUs()};
    std::fill_n(p, blocks * kFlashBlock, 0xFF);
    busyUntilUs_ = core_.NowUs() + static_cast<int64_t>(blocks) * core_.config.eraseBlockMs * 1000;
    pageRequest_.reset();
    core_.FlashChanged();
    return kOk;
}

void CBootFirmware::PowerLost() {
    // Whole blocks finished before the cut stay erased and the rest is copied back. At 20 ms per
    // block and a cut 45 ms in, done is 2 blocks, so bytes from 2 * kFlashBlock onward regain
    // their old values.
    if (erase_ && Erasing()) {
        const int64_t blockUs = int64_t(core_.config.eraseBlockMs) * 1000;
        const size_t done = size_t((core_.NowUs() - erase_->startUs) / blockUs) * kFlashBlock;
        std::copy(erase_->before.begin() + long(done), erase_->before.end(),
                  core_.FlashAt(erase_->address) + done);
        core_.FlashChanged();
    }
    // The erase record and deadline are dropped whether or not an erase was running.
    erase_.reset();
    busyUntilUs_ = 0;
}

// A running erase and its deadline survive a mode change; only status and the page request are
// cleared.
void CBootFirmware::ModeChanged() {
    status_ = 0;
    pageRequest_.reset();
}

// Unlike PowerLost, this drops the erase without restoring any bytes.
void CBootFirmware::Restarted() {
    pageRequest_.reset();
    busyUntilUs_ = 0;
    erase_.reset();
}

// A running erase makes the loader busy only while the gauge is in boot mode.
bool CBootFirmware::Busy() const { return core_.mode == Mode::Boot && Erasing(); }

}  // namespace sim

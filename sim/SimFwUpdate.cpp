/*
 * Simulates the gauge's firmware-update session on top of the normal firmware's command table.
 * Commands wraps the registers that earlier features gave the shared codes, so the status,
 * battery-information and error reads answer for the session while it is Prepared or Ready, and
 * fall back otherwise. Control writes move the phase through Prepared, Ready and Ended. Each
 * record goes through TakeRecord, then Check, which only reads state, then Apply, which changes
 * flash, key_, last_ and busyUntilUs_. The invalid, failed and rejected bits stay in status_ until
 * a prepare or a restart clears them.
 */
#include "sim/SimFwUpdate.h"

#include <algorithm>

namespace sim {

namespace {

constexpr size_t kRecordBytes = 32;
// Address fields below kDataEraseField erase the code-flash block with that index, fields from
// kDataEraseField to kLastEraseField erase data-flash blocks, and any higher field is a data
// record's flash address.
constexpr uint32_t kDataEraseField = 0x100;
constexpr uint32_t kLastEraseField = 0x103;
constexpr int kDataMax = 20;

// Record bytes 0-1 carry the last record's number and bytes 2-3 carry this record's number, both
// little-endian.
int Field16(std::span<const uint8_t> r, size_t at) { return r[at] | r[at + 1] << 8; }
// The address field is bytes 4-6, little-endian. Byte 7 holds a data record's length, and the
// scrambled payload starts at byte 8.
uint32_t Address(std::span<const uint8_t> r) { return r[4] | r[5] << 8 | uint32_t(r[6]) << 16; }

}  // namespace

std::vector<CommandRow> CFwUpdateSession::Commands() {
    using namespace gauge;
    // While a session is open these answer for the update; otherwise as the commands they share codes with.
    auto errorWord = [this](uint16_t CFwUpdateSession::*code) {
        // Keeps the earlier register's write and block and swaps only its read, so a shared code
        // keeps its normal meaning outside a session.
        return [this, code](Register earlier) {
            earlier.read = [this, code, before = earlier.read]() -> std::optional<uint16_t> {
                if (Open()) return this->*code;
                return before ? before() : std::nullopt;
            };
            return earlier;
        };
    };
    return {
        // The status shares its code with cell 6's voltage word (0x30 + 5), which an idle session with
        // nothing to report leaves to the pack: 0 on a pack of up to five cells, a clear status.
        {.command = kFwUpdateControl,
         .over =
             [this](Register earlier) {
                 earlier.read = [this, before = earlier.read]() -> std::optional<uint16_t> {
                     const bool busy = stuckBusy_ || core_.NowUs() < busyUntilUs_;
                     // Only an Idle session defers to the earlier read: an Ended one with a clear
                     // status still answers 0 itself. The busy bit is added while an erase or
                     // program time runs, or while a test holds it stuck.
                     if (phase_ == Phase::Idle && status_ == 0 && !busy && before) return before();
                     return uint16_t(status_ | (busy ? kFwBusy : 0));
                 };
                 earlier.write = [this](uint16_t word) { return Control(word); };
                 return earlier;
             }},
        {.command = kFwUpdateRecord,
         .reg = {.blockWrite = [this](std::span<const uint8_t> bytes) { return TakeRecord(bytes); }}},
        {.command = kFwBatteryInfo,
         .over =
             [this](Register earlier) {
                 earlier.block = [this, before = earlier.block]() -> std::optional<std::vector<uint8_t>> {
                     if (Open()) return batteryInfo_;
                     if (before) return before();
                     return std::vector<uint8_t>{};
                 };
                 return earlier;
             }},
        {.command = kFwUpdateError, .over = errorWord(&CFwUpdateSession::updateError_)},
        {.command = kFwInvalidError, .over = errorWord(&CFwUpdateSession::invalidError_)},
    };
}

void CFwUpdateSession::Reset(Phase phase) {
    phase_ = phase;
    status_ = 0;
    updateError_ = invalidError_ = 0;
    key_ = 0;
    last_ = -1;
    next_ = 0;
    busyUntilUs_ = 0;
}

uint32_t CFwUpdateSession::Control(uint16_t word) {
    using namespace gauge;
    if (word == kFwPrepare) {
        Reset(Phase::Prepared);
    } else if (word == kFwReady && phase_ == Phase::Prepared) {
        phase_ = Phase::Ready;
    } else if (word == kFwEnd && Open() && next_ == 0) {
        // Nothing was sent, so nothing changed: the update ends and the normal firmware answers again.
        Reset(Phase::Idle);
    } else if (word == kFwEnd && phase_ == Phase::Ready) {
        // The gauge's update firmware only ends an update whose every record arrived.
        if (last_ >= 0 && next_ == last_ + 1) {
            phase_ = Phase::Ended;
        } else {
            status_ |= kFwUpdateFailed;
            updateError_ = kIncomplete;
        }
    } else {
        status_ |= kFwRejected;
    }
    return LINK_STATUS_OK;
}

void CFwUpdateSession::Invalid(uint16_t code) {
    status_ |= gauge::kFwInvalidData;
    invalidError_ = code;
}

uint32_t CFwUpdateSession::TakeRecord(std::span<const uint8_t> r) {
    // Once a record is invalid or fails, every later record is rejected and next_ stops, so an End
    // reports the update incomplete.
    if (phase_ != Phase::Ready || (status_ & (gauge::kFwInvalidData | gauge::kFwUpdateFailed))) {
        status_ |= gauge::kFwRejected;
        return LINK_STATUS_OK;
    }
    uint16_t code = 0;
    if (Check(r, code) != 0) {
        Invalid(code);
        return LINK_STATUS_OK;
    }
    Apply(r);
    ++next_;
    core_.FlashChanged();
    return LINK_STATUS_OK;
}

uint16_t CFwUpdateSession::Check(std::span<const uint8_t> r, uint16_t& code) const {
    uint8_t sum = 0;
    for (uint8_t b : r) sum = uint8_t(sum + b);
    // The sum of all 32 bytes must be 0 modulo 256. The checks run in this order, so a record with
    // both a bad sum and a bad number reports kBadChecksum.
    if (r.size() != kRecordBytes || sum != 0) return code = kBadChecksum;
    if (Field16(r, 2) != next_) return code = kBadOrder;
    if (next_ > 0 && Field16(r, 0) != last_) return code = kBadLastNumber;
    const uint32_t field = Address(r);
    if (next_ == 0) return field > 15 ? code = kBadKey : 0;
    const uint8_t* row = gauge::FwKeyRow(core_.config.PackMakerName() == "KVR", key_);
    if (field <= kLastEraseField) {
        uint32_t got = 0;
        // An erase record carries its block's start address as four little-endian bytes, each
        // XORed with the matching byte of the key row.
        for (int i = 0; i < 4; ++i) got |= uint32_t(r[size_t(8 + i)] ^ row[i]) << (8 * i);
        // Example: field 0x101 names kDataFlashStart + kFlashBlock. Field 3 names code address 3 *
        // kFlashBlock, which must lie below kCodeFlashSize.
        const uint32_t want = field < kDataEraseField
                                  ? field * kFlashBlock
                                  : kDataFlashStart + (field - kDataEraseField) * kFlashBlock;
        const bool exists = field < kDataEraseField ? want < kCodeFlashSize : true;
        return got == want && exists ? 0 : code = kBadEraseAddress;
    }
    const int length = r[7];
    if (length < 1 || length > kDataMax || !core_.InFlash(field, size_t(length)))
        return code = kBadDataAddress;
    return 0;
}

void CFwUpdateSession::Apply(std::span<const uint8_t> r) {
    const uint32_t field = Address(r);
    // The key record only chooses the key row and fixes the last number that bytes 0-1 of every
    // later record must repeat.
    if (next_ == 0) {
        key_ = int(field);
        last_ = Field16(r, 0);
        return;
    }
    const uint8_t* row = gauge::FwKeyRow(core_.config.PackMakerName() == "KVR", key_);
    if (field <= kLastEraseField) {
        const uint32_t start = field < kDataEraseField
                                   ? field * kFlashBlock
                                   : kDataFlashStart + (field - kDataEraseField) * kFlashBlock;
        core_.CodeChanged(start);
        std::fill_n(core_.FlashAt(start), kFlashBlock, uint8_t{0xFF});
        busyUntilUs_ = core_.NowUs() + int64_t(core_.config.eraseBlockMs) * 1000;
        return;
    }
    core_.CodeChanged(field);
    uint8_t* to = core_.FlashAt(field);
    bool programmed = true;
    for (int i = 0; i < r[7]; ++i) {
        const uint8_t want = uint8_t(r[size_t(8 + i)] ^ row[i]);
        to[i] &= want;  // NOR flash: a byte that was not erased keeps its cleared bits
        // Example: a byte 0x0F left unerased and a wanted 0xF0 combine to 0x00, which differs, so
        // the record is flagged kProgramFailed.
        programmed = programmed && to[i] == want;
    }
    if (!programmed) {
        status_ |= gauge::kFwUpdateFailed;
        updateError_ = kProgramFailed;
    }
    busyUntilUs_ = core_.NowUs() + kProgramUs;
}

}  // namespace sim

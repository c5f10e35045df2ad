/*
 * Lays an RMA word stream over two commands and a PF escape over the PF command, each wrapping the
 * register the command had before. An offset write starts the stream at kRmaStart plus the offset.
 * While it runs, reads return flash words; otherwise they fall back to the earlier read.
 */
#include "sim/SimRma.h"

#include "sim/SimOperationStatus.h"
#include "sim/SimSealing.h"

namespace sim {

std::vector<CommandRow> CRma::Commands() {
    return {
        {.command = kRmaAdrCmd, .over = [this](Register earlier) { return Stream(kRmaAdrCmd, earlier); }},
        {.command = kFlashReadCmd,
         .over = [this](Register earlier) { return Stream(kFlashReadCmd, earlier); }},
        {.command = core_.config.pfCmd, .over = [this](Register earlier) { return PfEscape(earlier); }},
    };
}

Register CRma::Stream(uint8_t command, Register r) {
    // Until an offset is written (and after the stream leaves the category) the command answers as before.
    const Register inner = r;
    r.write = [this, command](uint16_t offset) -> uint32_t {
        // A refused offset leaves any running stream as it was, and offset writes never reach the
        // earlier register.
        if (kRmaStart + offset > kRmaEnd) return Nack();
        next_[command] = kRmaStart + offset;
        return LINK_STATUS_OK;
    };
    r.read = [this, command, inner]() -> std::optional<uint16_t> {
        auto it = next_.find(command);
        // The stream ends once its next word would pass kRmaEnd or leave the flash; erasing it
        // hands later reads back to the earlier register.
        if (it == next_.end() || !core_.InFlash(it->second, 2) || it->second + 1 > kRmaEnd) {
            next_.erase(command);
            return inner.read ? inner.read() : std::nullopt;
        }
        const uint32_t a = it->second;
        it->second += 2;
        return static_cast<uint16_t>(*core_.FlashAt(a) | *core_.FlashAt(a + 1) << 8);
    };
    return r;
}

Register CRma::PfEscape(Register r) {
    const auto earlierWrite = r.write;
    r.write = [this, earlierWrite](uint16_t value) -> uint32_t {
        // Other words go to the earlier write, and are refused if there is none.
        if (value != kPfEscapeWord) return earlierWrite ? earlierWrite(value) : Nack();
        if (core_.Feature<CSealing>().Sealed()) return Nack();  // a sealed gauge keeps its PF
        COperationStatus& status = core_.Feature<COperationStatus>();
        // Keeps the mode byte and clears the high byte, the failure reason.
        status.SetValue(status.Value() & 0x00FF);
        core_.Touch();
        return LINK_STATUS_OK;
    };
    return r;
}

}  // namespace sim

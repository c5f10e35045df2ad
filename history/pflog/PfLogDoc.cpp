/*
 * Reads three blocks from the gauge through a port session opened by the normal firmware prologue,
 * copying each into a zeroed buffer of kPfLogBlockSize. A failed read shows that block's readError
 * and returns 0 before anything is shown. Each block is then shown as hex words and the first two
 * are also decoded into eight fields. The session is closed before the sink gets the grids, and 1
 * is returned.
 */
#include "history/pflog/PfLogDoc.h"

#include <cstdio>
#include <optional>

#include "app/TVK_RAZA2App.h"
#include "definitions/ValueText.h"
#include "link/Flash.h"
#include "link/PortSession.h"
#include "platform/Ui.h"

namespace {

// Little-endian: the bytes 0x68 0x10 give 0x1068.
uint16_t Word(std::span<const uint8_t> b, size_t offset) {
    return static_cast<uint16_t>(b[offset] | b[offset + 1] << 8);
}

std::string Decimal(int value) { return std::to_string(value); }

std::string Celsius(uint16_t tenthsKelvin) { return ValueTenthsText(tenthsKelvin); }

}  // namespace

// Two hex digits per byte, with a comma after each whole word but not at the end: 12 34 56 gives
// "1234,56".
std::string PfLogRawText(std::span<const uint8_t> bytes) {
    std::string text;
    char hex[4];
    for (size_t i = 0; i < bytes.size(); ++i) {
        std::snprintf(hex, sizeof hex, "%02X", bytes[i]);
        text += hex;
        if (i % 2 == 1 && i + 1 < bytes.size()) text += ',';
    }
    return text;
}

std::array<std::string, kPfLogFields> DecodePfLog(std::span<const uint8_t> b) {
    // A buffer shorter than a record gives eight empty texts.
    if (b.size() < size_t(kPfLogRecordSize)) return {};
    return {
        Decimal(Word(b, 0)),                         // Time Stamp
        Decimal(Word(b, 2)),                         // Cell 4
        Decimal(Word(b, 4)),                         // Cell 3
        Decimal(Word(b, 6)),                         // Cell 2
        Decimal(Word(b, 8)),                         // Cell 1
        Decimal(static_cast<int16_t>(Word(b, 10))),  // Current
        Celsius(Word(b, 12)),                        // Cell Temp
        Celsius(Word(b, 14)),                        // FET Temp
    };
}

int CPfLogDoc::ReadPfLog(IPfLogSink& sink) {
    PROLOGUE_OPTIONS options;
    options.waitAfterEscape = true;
    std::optional<CPortSession> session = Flash.NormalFirmwarePrologue(options);
    if (!session) return 0;
    std::array<std::vector<uint8_t>, 3> blocks;
    for (size_t k = 0; k < blocks.size(); ++k) {
        const std::optional<std::vector<uint8_t>> reply =
            session->ReadBlock(theApp.smbusAddress, kPfLogBlocks[k].command);
        if (!reply) {
            CLinkBoxScope box;
            platform::Message(kPfLogBlocks[k].readError);
            return 0;
        }
        // A fresh zeroed buffer each read: a short reply never leaves bytes of an earlier one behind.
        blocks[k].assign(kPfLogBlockSize, 0);
        std::copy_n(reply->begin(), std::min(reply->size(), blocks[k].size()), blocks[k].begin());
    }
    PFLOG_GRIDS grids;
    for (size_t k = 0; k < blocks.size(); ++k)
        grids.raw[k] = PfLogRawText(std::span(blocks[k]).first(size_t(kPfLogBlocks[k].shownBytes)));
    grids.decoded[0] = DecodePfLog(blocks[0]);
    grids.decoded[1] = DecodePfLog(blocks[1]);
    session->Close();
    sink.ShowPfLog(grids);
    return 1;
}

/*
 * Implements CBlackBoxDoc: the constructor builds the layout and fault names from the loaded
 * definition, and the commands work on two packet buffers. Read and Analyze open the
 * normal-firmware session first; GetBbData then selects RAM or data flash and pulls one block per
 * packet. Read descrambles lifetime payloads into a separate buffer and passes it to Commit, which
 * replaces decoded_ and pushes a fresh BbScreen to the sink. Analyze writes the raw packets of
 * both sources to stamped files without touching what is shown. Export writes decoded_, and Import
 * parses into a scratch buffer that reaches Commit only on success.
 */
#include "history/blackbox/BlackBoxDoc.h"

#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "app/TVK_RAZA2App.h"
#include "definitions/ValueEntry.h"
#include "definitions/XmlFile.h"
#include "history/HistoryCommon.h"
#include "link/Flash.h"
#include "link/GaugeProtocol.h"
#include "link/PortSession.h"
#include "platform/AppFolder.h"
#include "platform/Calendar.h"
#include "platform/Csv.h"
#include "platform/Files.h"
#include "platform/Numbers.h"
#include "platform/Ui.h"

namespace {

using history::Warn;

// The local time; an all-zero time when it cannot be computed, as the files always had then.
std::tm LocalNow() {
    std::tm local{};
    // Reset rather than trusted, so a half-filled time from a failed call never reaches the files.
    if (!platform::LocalCalendarTime(local)) local = std::tm{};
    return local;
}

std::string DateLine() { return platform::CalendarText(LocalNow()); }

std::vector<bb::DefItem> DefinitionItems() {
    std::vector<bb::DefItem> items;
    // The table ends at the first entry with an empty name, or at BB_ITEM_MAX entries.
    for (int i = 0; i < BB_ITEM_MAX && XmlFile.BbTbl[i].BB_Name[0]; ++i) {
        const ST_BB_TBL& t = XmlFile.BbTbl[i];
        items.push_back({.packetNum = t.BB_PacketNum,
                         .name = t.BB_Name,
                         .size = platform::ParseInt(t.BB_Byte),
                         .disp = t.BB_Disp,
                         .unit = t.BB_Unit});
    }
    return items;
}

std::vector<std::string> DefinitionFaultNames() {
    std::vector<std::string> names;
    for (const ST_BB_PFT_TBL& t : XmlFile.BbPftTbl) names.push_back(t.BB_PFT_Type);
    return names;
}

const std::vector<platform::FileFilter> kCsvFilter = {
    {.description = "CSV File(*.csv)", .patterns = {"*.csv"}}};

}  // namespace

CBlackBoxDoc::CBlackBoxDoc() : faultNames_(bb::FaultNames(DefinitionFaultNames())) {
    const double version = platform::ParseDouble(XmlFile.curInfo.ver);
    // layoutProblem_ keeps the first call's message; the retry's message is dropped, so
    // LayoutUsable stays false even though a layout now exists.
    if (!bb::MakeLayout(version, DefinitionItems(), layout_, layoutProblem_)) {
        // Shown as the view opens; the fixed layout of the version keeps the view usable.
        std::string unused;
        bb::MakeLayout(version, {}, layout_, unused);
    }
}

uint8_t CBlackBoxDoc::Code(const std::string& text) {
    // Only the first nine characters are parsed as hexadecimal, and the cast keeps the low 8 bits:
    // "1A3" gives 0x1A3 and then 0xA3.
    return uint8_t(platform::ParseInt(std::string_view(text).substr(0, 9), 16));
}

bool CBlackBoxDoc::GetBbData(DUMP_DATA source, bb::Packets& raw) {
    CPortSession session;  // inside the caller's session: the same lease and open port
    const uint16_t select = source == DUMP_RAM ? gauge::kBbSelectRam : gauge::kBbSelectDataFlash;
    if (!session.WriteWord(theApp.smbusAddress, gauge::kBbSelectCmd, select)) {
        Warn("Write failed !");
        return false;
    }
    // The k-th block read is stored as packet k, so the read order is the packet order.
    for (int k = 0; k < layout_.PacketCount(); ++k) {
        const auto block = session.ReadBlock(theApp.smbusAddress, gauge::kBbPacketCmd);
        if (!block) {
            Warn("Read failed !");
            return false;
        }
        // A packet shorter than its length byte says, or longer than a packet holds, is not a black box.
        if (block->size() < 2 || (*block)[1] > bb::kPayloadMax || size_t((*block)[1]) + 2 > block->size()) {
            Warn("Read failed !\nPacket " + std::to_string(k) + " is malformed.");
            return false;
        }
        // Cleared first so that bytes past a short block stay zero, and the copy is cut to
        // kPacketBytes.
        raw.p[size_t(k)] = bb::Packet{};
        std::copy_n(block->begin(), std::min<size_t>(block->size(), bb::kPacketBytes),
                    raw.p[size_t(k)].begin());
    }
    return true;
}

int CBlackBoxDoc::Read(DUMP_DATA source, const BbCodes& decrypt) {
    const bool codes = layout_.lifetime && decrypt.enabled;
    // Checked before any gauge traffic, so a missing code costs no session.
    if (codes && (decrypt.code1.empty() || decrypt.code2.empty())) {
        platform::Message("Encrypt code 1/2 is empty!\nPlease input the data.");
        return 0;
    }
    auto session = Flash.NormalFirmwarePrologue({.waitAfterEscape = true});
    if (!session) return 0;
    // The seal check runs only for lifetime layouts other than v108, and only when SealCmd fits in
    // a one-byte command; bit 0 clear means sealed.
    if (layout_.lifetime && !layout_.v108 && Serial.SealCmd >= 0 && Serial.SealCmd <= 0xFF) {
        const auto seal = session->ReadWord(theApp.smbusAddress, Serial.SealCmd);
        if (seal && (*seal & 1) == 0) {
            platform::Message("The MCU is sealed.\nPlease execute unseal operation.");
            return 0;
        }
    }
    bb::Packets raw;
    if (!GetBbData(source, raw)) return 0;
    const uint8_t c1 = codes ? Code(decrypt.code1) : 0, c2 = codes ? Code(decrypt.code2) : 0;
    bb::Packets decoded;
    for (int k = 0; k < layout_.PacketCount(); ++k) {
        // Header bytes 0 and 1 are copied as they are; only the length-byte count of payload bytes
        // from offset 2 is descrambled, and non-lifetime layouts stay raw.
        decoded.p[size_t(k)] = raw.p[size_t(k)];
        if (!layout_.lifetime) continue;
        for (int i = 0; i < raw.p[size_t(k)][1]; ++i)
            decoded.p[size_t(k)][size_t(2 + i)] = bb::Descramble(raw.p[size_t(k)][size_t(2 + i)], c1, c2);
    }
    Commit(decoded, false);
    // Set only after a successful device read.
    dataPresent_ = true;
    return 1;
}

void CBlackBoxDoc::Commit(const bb::Packets& decoded, bool imported) {
    decoded_ = decoded;
    imported_ = imported;
    if (sink_) sink_->Show(Screen(imported));
}

BbScreen CBlackBoxDoc::Screen(bool imported) const {
    BbScreen s;
    // Shown as the memory editor shows a string's bytes; the files keep the bytes as they stand.
    const std::string ppid = decoded_.Ppid();
    s.ppid = EntryBytesText(reinterpret_cast<const uint8_t*>(ppid.data()), int(ppid.size()));
    // Each payload byte is two uppercase hex digits with no separator, so 0x0A and 0xFF give
    // "0AFF".
    for (uint8_t b : decoded_.Payload(1)) {
        char hex[4];
        std::snprintf(hex, sizeof hex, "%02X", b);
        s.manufacturerData += hex;
    }
    const uint8_t current = decoded_.At(2, 0);
    s.currentPacket = current == bb::kNoPacket ? "No data" : std::to_string(current);
    s.interval = std::to_string(decoded_.At(2, 1));
    // Imported packets show "Not checked"; read packets show "OK" only when CheckWord comes out
    // zero.
    s.check = imported ? kBbCheckNotChecked : bb::CheckWord(decoded_) == 0 ? kBbCheckOk : kBbCheckInvalid;
    const size_t rows = bb::EventRowNames(layout_.event400).size();
    for (int e = 0; e < bb::kEventCount; ++e) {
        const bb::Event ev = bb::DecodeEvent(decoded_, e);
        std::vector<std::string> cells;
        // Rows are numbered from 1 for EventCellText and stored at index r - 1.
        for (size_t r = 1; r <= rows; ++r) cells.push_back(bb::EventCellText(ev, faultNames_, int(r)));
        s.events.push_back(cells);
    }
    // Reserved items are skipped here exactly as the view's lifetime grid skips them, so value r
    // lands on grid row r.
    for (const bb::LtItem& item : layout_.items)
        if (!item.reserved) s.lifetimeValues.push_back(bb::ItemValueText(decoded_, item, layout_));
    return s;
}

int CBlackBoxDoc::Analyze() {
    auto session = Flash.NormalFirmwarePrologue({.waitAfterEscape = true});
    if (!session) return 0;
    // This ends up true only when the data-flash pass, the last one, wrote its file; a failed RAM
    // pass does not stop the flash pass.
    bool flashDone = false;
    std::vector<std::string> numbered;  // the files that took another name than their own
    for (DUMP_DATA source : {DUMP_RAM, DUMP_DATA_FLASH}) {
        bb::Packets raw;  // its own buffer: the screen and a later Export keep what was shown
        if (!GetBbData(source, raw)) continue;
        std::string text, problem;
        // The raw packets go out as the gauge sent them, without descrambling.
        if (!bb::ExportCsvFile_Original(raw, layout_, DateLine(), text, problem)) {
            Warn(problem);
            continue;
        }
        const std::tm t = LocalNow();
        // Never over the file of an analysis of the same second: that one gets a numbered name.
        std::string path = platform::AppFolder() + "/BBdata" + (source == DUMP_RAM ? "RAM" : "Flash") + "_" +
                           platform::CalendarStamp(t) + ".csv";
        // WriteNewFile may change path to a numbered name, and the comparison with the stamped
        // name detects that.
        const std::string stamped = path;
        if (platform::WriteNewFile(path, text) != platform::FileWrite::Written) {
            platform::Message(platform::FileFailureText("Data file couldn't open", path));
            continue;
        }
        if (path != stamped) numbered.push_back(path);
        flashDone = source == DUMP_DATA_FLASH;
    }
    // Numbered names are not the ones the user looks for: they are told.
    if (flashDone)
        platform::CurrentUi().MessageBox(platform::WithCreatedAs("Complete", numbered), platform::kAppCaption,
                                         platform::Buttons::Ok, platform::Icon::Information);
    return flashDone ? 1 : 0;
}

int CBlackBoxDoc::Export(const BbCodes& encrypt) {
    // Refused before the file dialog opens.
    if (!dataPresent_) {
        platform::Message("Data is empty!");
        return 0;
    }
    const std::string path = platform::CurrentUi().GetSaveFileName("Export", "*.csv", kCsvFilter);
    // An empty name from the dialog writes nothing and returns 0.
    return path.empty() ? 0 : ExportTo(path, encrypt);
}

int CBlackBoxDoc::ExportTo(const std::string& path, const BbCodes& encrypt) {
    // Checked again because ExportTo is also called directly with a path.
    if (!dataPresent_) {
        platform::Message("Data is empty!");
        return 0;
    }
    std::string text, problem;
    // The codes are parsed even when scrambling is off, but ExportCsvFile is given scramble false
    // then.
    const bool scramble = layout_.lifetime && encrypt.enabled;
    if (!bb::ExportCsvFile(decoded_, {layout_, faultNames_}, scramble, Code(encrypt.code1),
                           Code(encrypt.code2), DateLine(), text, problem)) {
        Warn(problem);
        return 0;
    }
    if (!platform::WriteCsvFile(path, text)) {
        platform::Message(platform::FileFailureText("Data file couldn't open", path));
        return 0;
    }
    return 1;
}

int CBlackBoxDoc::Import(const BbCodes& decrypt) {
    const std::string path = platform::CurrentUi().GetOpenFileName("Import", "*.csv", kCsvFilter);
    return path.empty() ? 0 : ImportFrom(path, decrypt);
}

int CBlackBoxDoc::ImportFrom(const std::string& path, const BbCodes& decrypt) {
    std::string text;
    if (!platform::ReadWholeFile(path, text)) {
        platform::Message(platform::FileReadFailureText("Data file could't open", path));
        return 0;
    }
    bb::ImportKind kind;
    std::string message;
    // An ignored kind returns 0 without a message.
    if (!bb::ChooseImport(path, text, kind, message)) {
        platform::Message(message);
        return 0;
    }
    const bool codes = layout_.lifetime && decrypt.enabled;
    const uint8_t i1 = codes ? Code(decrypt.code1) : 0, i2 = codes ? Code(decrypt.code2) : 0;
    // Parsing into scratch means a failed import leaves the shown packets untouched.
    bb::Packets scratch;
    bool ok = false;
    switch (kind) {
        case bb::ImportKind::Txt:
            ok = bb::ImportTxtFile(text, layout_, scratch, message);
            break;
        case bb::ImportKind::Csv:
            ok = bb::ImportCsvFile(text, {layout_, faultNames_}, i1, i2, scratch, message);
            break;
        case bb::ImportKind::Raw:
            ok = bb::ImportCsvFile_Original(text, layout_, i1, i2, scratch, message);
            break;
        case bb::ImportKind::Ignored:
            return 0;
    }
    if (!ok) {
        platform::Message(message);
        return 0;
    }
    // Committed as imported, so the check field shows "Not checked".
    Commit(scratch, true);
    return 1;
}

/*
 * Drives the gauge for the RMA view through one shared CRmaEngine state: list_ (the entry layout),
 * values_ and hasData_, with sink_ receiving status texts and values. ReadRma reads the Before,
 * Moment and After groups, and in the second format the Snapshot too. It uses either word reads on
 * a command chosen by the INI options or page reads in the boot firmware's flash update mode, then
 * decodes them with RmaValues. EraseRma erases the category's data flash blocks only after
 * checking that no other area shares them and that the user confirms, and clears the data on
 * success. EscapeFromPF writes the escape word and reports the operation status. ExportRma writes
 * the last read values to new text files and refuses while hasData_ is false.
 */
#include "history/rma/RmaEngine.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <optional>

#include "app/TVK_RAZA2App.h"
#include "definitions/StatusTexts.h"
#include "definitions/XmlFile.h"
#include "history/HistoryCommon.h"
#include "link/Board.h"
#include "link/Flash.h"
#include "link/GaugeProtocol.h"
#include "link/PortSession.h"
#include "platform/Calendar.h"
#include "platform/Clock.h"
#include "platform/Csv.h"
#include "platform/Files.h"
#include "platform/Numbers.h"
#include "platform/Profile.h"
#include "platform/Ui.h"
#include "sealing/Sealing.h"

using history::Tell;
using history::Warn;

namespace {

// Reads a key from the OPTIONS section of the application's INI file, where size is the text
// buffer size handed on.
std::string Option(const char* key, const char* fallback, int size) {
    return platform::GetProfileString(theApp.iniPath, "OPTIONS", key, fallback, size);
}

// A return of 1 means the gauge left flash update mode. Any other result is warned about and gives
// false.
bool Escape() {
    if (Flash.EscapeFlashUpdateMode() == 1) return true;
    Warn(kRmaEscapeFailed);
    return false;
}

// The entry may have reached the boot firmware before it failed: leave it, so the gauge runs on.
void LeaveHalfEnteredBoot() {
    if (Flash.EscapeFlashUpdateMode() != 1) Warn("[Error] Fail to escape from FlashUpdate mode.");
}

struct NamedArea {
    const char* name;
    int start, end;
};

}  // namespace

// RMA_NORMAL = '1' takes precedence over FLASH_NORMAL. RMA_ADR is hex, so "50" gives command 0x50,
// and an empty value falls back to 0x4F. With neither option set, the default-constructed path is
// returned.
RMA_READ_PATH RmaReadPath() {
    if (Option("RMA_NORMAL", "0", 2)[0] == '1') {
        const std::string adr = Option("RMA_ADR", "4F", 3);
        return {.path = RmaPath::RmaAdr, .command = adr.empty() ? 0x4F : int(platform::ParseInt(adr, 16))};
    }
    if (Option("FLASH_NORMAL", "0", 2)[0] == '1') return {.path = RmaPath::FlashNormal, .command = 0xE3};
    return {};
}

// An area counts only if it starts at or above DATAFLASH_START and does not end before it starts.
// It conflicts when its block span overlaps firstBlock to lastBlock. Names are joined with ", ",
// for example "Own, LifeTime", and "" means no conflict.
std::string RmaEraseConflicts(const ST_XML_FILE_TABLES& t, int firstBlock, int lastBlock) {
    const NamedArea areas[] = {
        {.name = "Flexible", .start = t.MemArea[AREA_FLEXIBLE].start, .end = t.MemArea[AREA_FLEXIBLE].end},
        {.name = "Own", .start = t.MemArea[AREA_OWN].start, .end = t.MemArea[AREA_OWN].end},
        {.name = "LifeTime", .start = t.MemArea[AREA_LIFETIME].start, .end = t.MemArea[AREA_LIFETIME].end},
        {.name = "BMR Item1", .start = t.KZF.mid_start, .end = t.KZF.mid_end},
        {.name = "BMR Item2", .start = t.KZF.long_start, .end = t.KZF.long_end},
    };
    std::string names;
    for (const NamedArea& a : areas) {
        if (a.start < int(DATAFLASH_START) || a.end < a.start) continue;
        if (DataFlashBlockOf(a.start) > lastBlock || DataFlashBlockOf(a.end) < firstBlock) continue;
        names += (names.empty() ? "" : ", ") + std::string(a.name);
    }
    return names;
}

namespace {
// The reads and the PF escape need the normal firmware and never leave the boot firmware themselves.
PROLOGUE_OPTIONS NormalFirmwareOnly(PROLOGUE_BOX modeFailure) {
    return {.inBoot = InBoot::Refuse,
            .modeFailure = std::move(modeFailure),
            .refused = {kRmaBootModeText, platform::Icon::Warning}};
}
}  // namespace

// Shows the operation status word as four upper-case hex digits, for example 0x0301 as "0301". A
// failed read is both told and put in the status.
int CRmaEngine::ReadMode() {
    std::optional<CPortSession> session = Flash.NormalFirmwarePrologue(NormalFirmwareOnly({}));
    if (!session) return 0;
    const std::optional<uint16_t> word = session->ReadWord(theApp.smbusAddress, Serial.OperationStatusCmd);
    if (!word) {
        Tell("Read Failed !", platform::Icon::Warning, "Error");
        sink_.ShowStatus("Read Failed !");
        return 0;
    }
    char text[8];
    std::snprintf(text, sizeof text, "%04X", *word);
    sink_.ShowStatus(text);
    return 1;
}

// ---- reading ----------------------------------------------------------------------------------------------

namespace {

// Word reads of a stream into bytes, low byte first; the last word of an odd length gives one byte.
bool ReadStream(CPortSession& session, int command, std::vector<uint8_t>& into) {
    // pos moves two bytes per word. For example, five bytes take three reads, and the third
    // contributes only its low byte.
    for (size_t pos = 0; pos < into.size(); pos += 2) {
        const std::optional<uint16_t> word = session.ReadWord(theApp.smbusAddress, command);
        if (!word) return false;
        into[pos] = uint8_t(*word);
        if (pos + 1 < into.size()) into[pos + 1] = uint8_t(*word >> 8);
    }
    return true;
}

// Boot-firmware page reads of a whole group.
bool ReadPagesAt(long address, std::vector<uint8_t>& into) {
    // A nonzero return from ReadArea is taken as success.
    return Flash.ReadArea({.start = address, .buffer = into.data(), .size = int(into.size())}) != 0;
}

// Buffers are sized from the definition and zero-filled, so anything not read shows as 0.
RMA_BYTES ZeroBuffers(const RMA_LIST& list) {
    const size_t group = size_t(list.GroupBytes());
    return {.snapshot = std::vector<uint8_t>(size_t(list.SnapshotBytes())),
            .before = std::vector<uint8_t>(group),
            .moment = std::vector<uint8_t>(group),
            .after = std::vector<uint8_t>(group)};
}

}  // namespace

// Reads 3k words in a row, and word i belongs to entry i. Its place in its group is i − (kind −
// Before)·k. For example, with k = 4, word 5 of a Moment entry is position 1 and fills moment
// bytes 2 and 3.
bool CRmaEngine::ReadFirstFormatWords(CPortSession& session, int command, RMA_BYTES& bytes) {
    const int k = list_.GroupLength();
    std::vector<uint8_t>* groups[] = {&bytes.before, &bytes.moment, &bytes.after};
    for (int i = 0; i < 3 * k; ++i) {
        const std::optional<uint16_t> word = session.ReadWord(theApp.smbusAddress, command);
        if (!word) {
            Warn("Read Error");
            return false;
        }
        const int kind = list_.entries[size_t(i)].kind;
        if (kind < RMA_BEFORE || kind > RMA_AFTER) {  // an entry outside the three groups marks Before[0]
            bytes.before[0] = 0xFF;
            bytes.before[1] = 0x00;
            continue;
        }
        const int pos = i - (kind - RMA_BEFORE) * k;
        if (pos < 0 || pos >= k) continue;
        (*groups[kind - RMA_BEFORE])[size_t(2 * pos)] = uint8_t(*word);
        (*groups[kind - RMA_BEFORE])[size_t(2 * pos + 1)] = uint8_t(*word >> 8);
    }
    return true;
}

bool CRmaEngine::ReadSecondFormatWords(CPortSession& session, const RMA_READ_PATH& path, RMA_BYTES& bytes) {
    // The Snapshot part is read whole, "Reserved" entries included, so the groups after it stay in step.
    if (!ReadStream(session, path.command, bytes.snapshot)) {
        Warn("Read Error");
        return false;
    }
    if (path.path == RmaPath::FlashNormal) {
        // The Before group's offset within the category is written before the group reads. For
        // example, a start of 0xF1000 with Before at 0xF1C40 writes 0xC40.
        const int offset = list_.entries[size_t(list_.beforeStart)].address - list_.start;
        if (!session.WriteWord(theApp.smbusAddress, path.command, uint16_t(offset))) {
            Warn("Write error !");
            return false;
        }
    }
    for (std::vector<uint8_t>* group : {&bytes.before, &bytes.moment, &bytes.after}) {
        if (!ReadStream(session, path.command, *group)) {
            Warn("Read Error");
            return false;
        }
    }
    return true;
}

// Needs flash update mode. A failure to enter it still tries to leave, so a half-done entry does
// not leave the gauge in the boot firmware.
bool CRmaEngine::ReadPages(RMA_BYTES& bytes) {
    if (Flash.SetFlashUpdateMode() != INTO_FU_OK) {
        Warn("Fail to change to FlashUpdate mode.");
        LeaveHalfEnteredBoot();
        return false;
    }
    // The || skips the Snapshot page read in the first format. Each group is then read from the
    // address of its first entry.
    bool read = list_.format == RmaFormat::First || ReadPagesAt(list_.start, bytes.snapshot);
    std::vector<uint8_t>* groups[] = {&bytes.before, &bytes.moment, &bytes.after};
    for (int g = 0; read && g < 3; ++g)
        read = ReadPagesAt(list_.entries[size_t(list_.GroupIndex(RMA_BEFORE + g))].address, *groups[g]);
    if (!read) Warn("Read Error !");
    // The gauge goes back to its normal firmware whatever was read; a failed read shows nothing of it.
    return Escape() && read;
}

// The word paths write 0 to the read command before the word reads. The first format then leaves
// flash update mode again, and its result decides success.
bool CRmaEngine::ReadGroups(CPortSession& session, const RMA_READ_PATH& path, RMA_BYTES& bytes) {
    if (path.path == RmaPath::Boot) return ReadPages(bytes);
    Escape();  // the normal firmware must run; a failure was told and the read goes on
    if (!session.WriteWord(theApp.smbusAddress, path.command, 0)) {
        Warn("Write error !");
        return false;
    }
    if (list_.format == RmaFormat::Second) return ReadSecondFormatWords(session, path, bytes);
    return ReadFirstFormatWords(session, path.command, bytes) && Escape();
}

// A failure at any step returns 0 and leaves values_ and hasData_ as the last successful read set
// them.
int CRmaEngine::ReadRma() {
    if (!RunStopLoggingGuard(false)) return 0;
    if (!list_.GroupsComplete()) {
        Warn("The RMA category of the memory definition holds no Before, Moment and After groups.");
        return 0;
    }
    CPortSession session;
    // A port that does not open returns 0 with no message here.
    if (!session) return 0;
    RMA_BYTES bytes = ZeroBuffers(list_);
    if (!ReadGroups(session, RmaReadPath(), bytes)) return 0;
    session.Close();
    values_ = RmaValues(list_, bytes);
    hasData_ = true;
    sink_.ShowValues(values_);
    return 1;
}

// ---- erasing ----------------------------------------------------------------------------------------------

int CRmaEngine::EraseBlocks() {
    // A true result from EraseDataRange means every block was erased. Otherwise erased counts the
    // blocks cleared before the failure: 0 gives 1 (nothing changed), and 3 gives 2 (partly
    // erased).
    int erased = 0;
    if (Flash.EraseDataRange(list_.start, list_.end, &erased)) return 0;
    // Blocks before the failing one are erased already: the category is neither what it was nor blank.
    return erased == 0 ? 1 : 2;
}

int CRmaEngine::EraseRma() {
    if (!RunStopLoggingGuard(false)) return 0;
    // There are no blocks when the category lies outside the data flash.
    const std::optional<FLASH_BLOCKS> blocks = DataFlashBlocks(list_.start, list_.end);
    if (!blocks) {
        Warn("The RMA category of the memory definition lies outside the data flash.\nNothing was erased.");
        return 0;
    }
    // A block erase takes whatever else the block holds: refuse before touching the gauge.
    const std::string shared = RmaEraseConflicts(XmlFile, blocks->first, blocks->last);
    if (!shared.empty()) {
        Warn("The RMA blocks also hold the " + shared +
             " data.\nErasing them would lose it: nothing was erased.");
        return 0;
    }
    {
        CLinkBoxScope box;
        if (platform::Ask(kRmaEraseQuestion, "Confirmation", platform::Buttons::OkCancel) !=
            platform::Answer::Ok)
            return 0;
    }
    CPortSession session;
    // A busy port returns 0 silently, and a port that does not open is warned about.
    if (session.Busy()) return 0;
    if (!session) {
        Warn("Com Port Open Error.");
        return 0;
    }
    std::string text;
    bool completed = false;
    if (Flash.SetFlashUpdateMode() != INTO_FU_OK) {
        text = "[Error] Fail to change to FlashUpdate mode.";
        LeaveHalfEnteredBoot();
    } else {
        const int failed = EraseBlocks();
        completed = failed == 0;
        text = completed ? kRmaEraseCompleted
               : failed == 1
                   ? "Erase Error."
                   : "Erase Error.\nThe RMA area is left partly erased.\nErasing it again completes it.";
        // Only a complete erase clears the shown values and blocks export. A partial one keeps
        // them, although the gauge no longer holds them whole.
        if (completed) {
            hasData_ = false;
            values_ = {};
            sink_.ClearValues();
        }
        // The gauge is taken out of flash update mode whether the erase succeeded or not.
        if (Flash.EscapeFlashUpdateMode() != 1) Warn("[Error] Fail to escape from FlashUpdate mode.");
    }
    session.Close();
    Tell(text, completed ? platform::Icon::Information : platform::Icon::Warning);
    return completed ? 1 : 0;
}

// ---- escape from permanent failure ------------------------------------------------------------------------

namespace {

// The low byte names the mode, and the high byte names the failure. An unknown mode shows
// kDefinitionFileError. An unknown failure shows "-" when its byte is nonzero and kNormalOperation
// when it is zero.
std::string StatusNames(uint16_t word) {
    const char* mode = ModeTextOf(word & 0xFF);
    const char* failure = FailureTextOf(word >> 8);
    char text[320];
    std::snprintf(text, sizeof text, "Operation Status %04X\nMode: %s\nFailure: %s", word,
                  mode ? mode : kDefinitionFileError,
                  failure ? failure : (word >> 8 ? "-" : kNormalOperation));
    return text;
}

}  // namespace

// Runs in this order: unseal, write the escape word to PfCmd (which must fit in one byte), wait
// kRmaEscapeWaitMs, then read the status. For example, a status of 0x0401 has failure byte 0x04
// and is reported as still failed.
int CRmaEngine::EscapeFromPF() {
    // The boot firmware takes no PF escape.
    std::optional<CPortSession> session = Flash.NormalFirmwarePrologue(
        NormalFirmwareOnly({"Failed to obtain the operation mode !", platform::Icon::Warning, "Error."}));
    if (!session) return 0;
    AutoUnseal();
    if (Serial.PfCmd < 0 || Serial.PfCmd > 0xFF ||
        !session->WriteWord(theApp.smbusAddress, Serial.PfCmd, gauge::kPfEscapeWord)) {
        Tell("Failed to write the espace command !", platform::Icon::Warning, "Error.");
        return 0;
    }
    platform::Sleep(kRmaEscapeWaitMs);
    const std::optional<uint16_t> word = session->ReadWord(theApp.smbusAddress, Serial.OperationStatusCmd);
    if (!word) {
        Tell("Failed to read Operation Status !", platform::Icon::Warning, "Error.");
        return 0;
    }
    session->Close();
    char text[8];
    std::snprintf(text, sizeof text, "%04X", *word);
    sink_.ShowStatus(text);
    // Only a clear failure byte means the gauge left PF; anything else is reported as it stands.
    if ((*word >> 8) != 0) {
        Tell(std::string(kRmaEscapePfStillFailed) + "\n" + StatusNames(*word), platform::Icon::Warning,
             "Error.");
        return 0;
    }
    Tell(std::string(kRmaEscapePfSucceeded) + "\n" + StatusNames(*word), platform::Icon::Information,
         "Success.");
    return 1;
}

// ---- export -----------------------------------------------------------------------------------------------

// One export file: its name before the time stamp, its header line, its rows (the BMA grid's or the
// Snapshot grid's) and the texts of its failures.
struct RMA_EXPORT_FILE {
    const char* prefix;
    const char* header;
    // true writes the BMA rows with their three values, false the Snapshot rows with one value.
    bool bma;
    const char* indexError;
    const char* dataError;
};

namespace {

// The first format exports one file. The second exports a Logged file and a Snapshot file.
constexpr RMA_EXPORT_FILE kFirstFormatExport{.prefix = "RMA_",
                                             .header = "Parameter,Before,Moment,After,Unit\n",
                                             .bma = true,
                                             .indexError = "Failed to output index data!!",
                                             .dataError = "Failed to output data!!"};
constexpr RMA_EXPORT_FILE kLoggedExport{.prefix = "RMA_Logged_",
                                        .header = "Parameter,Before,Moment,After,Unit\n",
                                        .bma = true,
                                        .indexError = "Failed to output index data(Logged)!!",
                                        .dataError = "Failed to output data(Logged)!!"};
constexpr RMA_EXPORT_FILE kSnapshotExport{.prefix = "RMA_Snapshot_",
                                          .header = "Parameter,Data,Unit\n",
                                          .bma = false,
                                          .indexError = "Failed to output index data(Snapshot)!!",
                                          .dataError = "Failed to output data(Snapshot)!!"};

}  // namespace

// Writes one export file; "" on success, else the text to show. A file cut short is not left behind.
std::string CRmaEngine::ExportFile(platform::CsvFileWriter& file, const RMA_EXPORT_FILE& kind) {
    const std::string& path = file.Path();
    if (!file.Write(kind.header)) {
        file.Close();
        platform::RemoveHalfWritten(path);
        return platform::FileFailureText(kind.indexError, path);
    }
    // Value row r matches rows[r] because RmaValues skips "Reserved" entries in the same walk that
    // BmaRows and SnapRows use.
    const std::vector<int> rows = kind.bma ? list_.BmaRows() : list_.SnapRows();
    for (size_t r = 0; r < rows.size(); ++r) {
        const ST_RMA_PARAM_INFO& e = list_.entries[size_t(rows[r])];
        std::vector<std::string> fields = {e.name};
        if (kind.bma)
            fields.insert(fields.end(), values_.bma[r].begin(), values_.bma[r].end());
        else
            fields.push_back(values_.snapshot[r]);
        fields.push_back(e.unit);
        // Writing stops at the first failed record, and the result of Close decides whether the
        // file counts as written.
        if (!file.WriteRecord(fields)) break;
    }
    if (file.Close()) return "";
    platform::RemoveHalfWritten(path);  // no export cut short is left to be taken for a whole one
    return platform::FileFailureText(kind.dataError, path);
}

int CRmaEngine::ExportRma() {
    if (!hasData_) {
        Warn("Data is empty!");
        return 0;
    }
    // The local time supplies the stamp in every file name.
    std::tm t{};
    if (!platform::LocalCalendarTime(t)) {
        Warn("Time Zone Conversion Error!!");
        return 0;
    }
    std::vector<const RMA_EXPORT_FILE*> kinds{&kFirstFormatExport};
    if (list_.format != RmaFormat::First) kinds = {&kLoggedExport, &kSnapshotExport};
    std::vector<std::string> paths;
    for (const RMA_EXPORT_FILE* kind : kinds)
        paths.push_back(theApp.appFolder + "/" + kind->prefix + platform::CalendarStamp(t) + ".txt");
    // The files never replace one, and an export of the same second numbers the pair alike, so the Snapshot
    // file is always named as its Logged file.
    const std::vector<std::string> stamped = paths;
    // CreateNewFiles returns no files when it cannot create them. A nonempty result is indexed
    // like paths.
    const std::vector<std::FILE*> files = platform::CreateNewFiles(paths);
    if (files.empty()) {
        Warn(platform::FileFailureText("Failed to open file!!", paths.front()));
        return 0;
    }
    std::string problem;
    // After the first failure, each remaining file is closed and removed instead of written.
    for (size_t k = 0; k < files.size(); ++k) {
        platform::CsvFileWriter file(files[k], paths[k]);
        if (problem.empty()) {
            problem = ExportFile(file, *kinds[k]);
            continue;
        }
        // A Snapshot file comes only with a whole Logged file.
        file.Close();
        platform::RemoveHalfWritten(paths[k]);
    }
    if (!problem.empty()) {
        Warn(problem);
        return 0;
    }
    // Numbered names are not the ones the user looks for: they are told.
    Tell(platform::WithCreatedAs("Complete", paths == stamped ? std::vector<std::string>{} : paths),
         platform::Icon::Information);
    return 1;
}

/*
 * Reads, controls and moves the Sentry analytics data of one CSentryDoc through files. The
 * constructor picks the tables and the block count from the generation and the configured version,
 * and sizes the zeroed image to match. Read opens one port session, reads block 0 for the
 * versions, then reads blocks 1 to blocks_ through GetSentry3Data into a scratch buffer, and
 * replaces the image only when every block passed. Reset, Enable and Disable share Control. Export
 * and import choose the text form for the first generation and CSV otherwise. A set sink is told
 * after the versions or the image change.
 */
#include "history/sentry/SentryDoc.h"

#include <cstdio>
#include <ctime>

#include "app/TVK_RAZA2App.h"
#include "definitions/XmlFile.h"
#include "history/HistoryCommon.h"
#include "link/Flash.h"
#include "link/GaugeProtocol.h"
#include "link/PortSession.h"
#include "platform/Calendar.h"
#include "platform/Csv.h"
#include "platform/Files.h"
#include "platform/Numbers.h"
#include "platform/Ui.h"

namespace {

using history::Warn;

// Data blocks after the version block: 13 for a first-generation version of 1.12 or later, 11
// below it, and 32 for the second generation; the definition-driven generation takes its count
// from the memory definition instead.
constexpr int kFirstBlocks112 = 13, kFirstBlocks = 11, kSecondBlocks = 32;

void Inform(const std::string& text) {
    platform::CurrentUi().MessageBox(text, platform::kAppCaption, platform::Buttons::Ok,
                                     platform::Icon::Information);
}

// Formats up to two integers; snprintf cuts any text past 127 characters, so the formats used here
// stay short.
std::string Fmt(const char* format, int a, int b = 0) {
    char buffer[128];
    std::snprintf(buffer, sizeof buffer, format, a, b);
    return buffer;
}

// When the local time cannot be had, a zeroed std::tm is formatted instead, so the CSV header
// still gets a date line.
std::string DateLine() {
    std::tm local{};
    if (!platform::LocalCalendarTime(local)) local = std::tm{};
    return platform::CalendarText(local);
}

// The sessions of the three views: the prologue without the wait after leaving the boot firmware.
std::optional<CPortSession> Session() { return Flash.NormalFirmwarePrologue({.waitAfterEscape = false}); }

}  // namespace

// The 1e-9 margin lets a parsed version such as "1.12" count as 1.12 even if the double lands a
// hair below the literal. For example, "1.12" gives 13 blocks and the 1.12 tables, while "1.11"
// gives 11.
CSentryDoc::CSentryDoc(SentryGeneration generation)
    : generation_(generation), version_(platform::ParseDouble(XmlFile.curInfo.ver)) {
    switch (generation) {
        case SentryGeneration::First:
            tables_ = sentry::FirstGenerationTables(version_ >= 1.12 - 1e-9);
            blocks_ = version_ >= 1.12 - 1e-9 ? kFirstBlocks112 : kFirstBlocks;
            break;
        case SentryGeneration::Second:
            tables_ = sentry::SecondGenerationTables(version_ >= 3.04 - 1e-9);
            blocks_ = kSecondBlocks;
            break;
        case SentryGeneration::Definition:
            // When ConfigTables fails, blocks_ stays 0, so the image below is empty.
            if (sentry::ConfigTables(XmlFile.SENTRY3_info, tables_, problem_))
                blocks_ = XmlFile.SENTRY3_info.block_num;
            break;
    }
    image_.assign(size_t(blocks_) * sentry::kBlockData, 0);
}

// The checksum is the plain 16-bit byte sum for the second and definition generations and for
// first-generation versions from 2.07. Older first-generation versions send its two's complement.
// For example, a byte sum of 0x0123 is sent as 0xFEDD.
bool CSentryDoc::PlainSum() const {
    return generation_ != SentryGeneration::First || version_ >= 2.07 - 1e-9;
}

int CSentryDoc::GetSentry3Data(int n, uint8_t* data) {
    // Highest block number accepted: blocks_ for the first generation, 33 for the second and 255
    // for the definition-driven one. Block 0 is the version block.
    const int last = generation_ == SentryGeneration::First    ? blocks_
                     : generation_ == SentryGeneration::Second ? 33
                                                               : 255;
    if (data == nullptr || n < 0 || n > last) {
        Warn("Parameter Error !");
        return 0;
    }
    CPortSession session;  // inside the command's session
    const uint8_t number = uint8_t(n);
    // The block is chosen by writing its number to the block command and then read back from that
    // same command.
    if (!session.WriteBlock(theApp.smbusAddress, gauge::kSentryBlockCmd,
                            std::span<const uint8_t>(&number, 1))) {
        Warn(Fmt("Write(Specifies) Error !!\n Block # =  %d", n));
        return 0;
    }
    const auto block = session.ReadBlock(theApp.smbusAddress, gauge::kSentryBlockCmd);
    // A reply needs at least 32 bytes: the echoed block number at 0, the data after it, and the
    // checksum at 30 and 31.
    if (!block || block->size() < 32) {
        Warn(Fmt("Read Error !\n Block # =  %d", n));
        return 0;
    }
    const std::vector<uint8_t>& b = *block;
    // The first byte echoes the block number; any other value means the gauge answered for a
    // different block.
    if (b[0] != n) {
        Warn(Fmt("Read data Error !\n Block # unmatch (specified : %d, read : %d)", n, b[0]));
        return 0;
    }
    uint16_t sum = 0;
    // The sum covers bytes 0 to 29, the echoed number included. It wraps at 16 bits and is
    // compared with the little-endian word in bytes 30 and 31.
    for (int i = 0; i < 30; ++i) sum = uint16_t(sum + b[size_t(i)]);
    if (!PlainSum()) sum = uint16_t(0x10000 - sum);
    if (sum != uint16_t(b[30] | b[31] << 8)) {
        Warn(Fmt("Sentry3 SUM Error !\n Block # = %d", n));
        return 0;
    }
    // Only the data bytes after the block number reach the caller.
    std::copy_n(b.begin() + 1, sentry::kBlockData, data);
    return 1;
}

// Refuses with the table problem before touching the port. The one session opened here stays open
// over every block read.
int CSentryDoc::Read() {
    if (!TablesUsable()) {
        platform::Message(problem_);
        return 0;
    }
    auto session = Session();
    if (!session) return 0;
    uint8_t head[sentry::kBlockData];
    if (!GetSentry3Data(0, head)) return 0;
    // The versions come from block 0's data bytes 3 (major) and 2 (minor) as decimal text. They
    // are shown before the table blocks are read, so they stay shown even if a later block fails.
    versions_ = {.major = std::to_string(head[3]), .minor = std::to_string(head[2])};
    if (sink_) sink_->ShowVersions(versions_);
    std::vector<uint8_t> scratch(image_.size(), 0);  // the shown image stays until every block was read
    for (int n = 1; n <= blocks_; ++n)
        if (!GetSentry3Data(n, scratch.data() + size_t(n - 1) * sentry::kBlockData)) return 0;
    image_ = scratch;
    // Both flags are set. Export needs dataPresent_, and the tables show values when hasData_ is
    // set.
    dataPresent_ = hasData_ = true;
    if (sink_) sink_->ShowData();
    return 1;
}

// Writes the control word. A negative expected value skips the read-back and reports success at
// once. Otherwise the status word read from the same command must equal expected, or the failure
// text is shown. Each outcome shows one message, and the result is 1 only on success.
int CSentryDoc::Control(uint16_t word, const char* sendFailure, int expected, const char* success,
                        const char* failure) {
    auto session = Session();
    if (!session) return 0;
    if (!session->WriteWord(theApp.smbusAddress, gauge::kSentryControlCmd, word)) {
        Warn(sendFailure);
        return 0;
    }
    if (expected < 0) {
        Inform(success);
        return 1;
    }
    const auto status = session->ReadWord(theApp.smbusAddress, gauge::kSentryControlCmd);
    if (!status) {
        Warn("Failed to read Sentry3 status !");
        return 0;
    }
    if (*status != expected) {
        Warn(failure);
        return 0;
    }
    Inform(success);
    return 1;
}

int CSentryDoc::Reset() {
    // Reset clears what the gauge collected over its life: asked first.
    if (platform::Ask("Sentry3 data of the gauge will be cleared.\nDo you reset Sentry3 ?") !=
        platform::Answer::Yes)
        return 0;
    // Expected is -1, so success is reported right after the word is sent and the empty failure
    // text is never shown.
    return Control(gauge::kSentryResetWord, "Failed to send  Sentry3 reset command !", -1,
                   "Sent Sentry3 reset command.", "");
}

// Success requires the status read back to be 1.
int CSentryDoc::Enable() {
    return Control(gauge::kSentryEnableWord, "Failed to send Sentry3 enable command !", 1, "Sentry3 enabled.",
                   "Failed to enable Sentry3 !");
}

// Success requires the status read back to be 0.
int CSentryDoc::Disable() {
    return Control(gauge::kSentryDisableWord, "Failed to send Sentry3 disable command !", 0,
                   "Sentry3 disabled.", "Failed to disable Sentry3 !");
}

// t must be below Tables().size(). The table's start in the image comes from Offsets, and hasData_
// decides whether values are shown.
std::vector<std::vector<std::string>> CSentryDoc::Texts(int t) const {
    return sentry::TableTexts(tables_[size_t(t)], image_, sentry::Offsets(tables_)[size_t(t)], hasData_);
}

namespace {

bool First(SentryGeneration g) { return g == SentryGeneration::First; }

std::vector<platform::FileFilter> Filter(SentryGeneration g) {
    if (First(g)) return {{.description = "Text File(*.txt)", .patterns = {"*.txt"}}};
    return {{.description = "SENTRY3 Data File(*.csv)", .patterns = {"*.csv"}}};
}

}  // namespace

// Refuses while no data is present. An empty path from the save dialog, as on cancel, returns 0
// without writing.
int CSentryDoc::Export() {
    if (!dataPresent_) {
        platform::Message("Data is empty!");
        return 0;
    }
    const char* ext = First(generation_) ? ".txt" : ".csv";
    const std::string path =
        platform::CurrentUi().GetSaveFileName("Export", std::string("*") + ext, Filter(generation_));
    if (path.empty()) return 0;
    return ExportTo(path);
}

// Repeats the data check, so a direct call with a path cannot write an unread image. The text form
// cannot fail here, while the CSV form refuses a title or cell that holds a separator.
int CSentryDoc::ExportTo(const std::string& path) {
    if (!dataPresent_) {
        platform::Message("Data is empty!");
        return 0;
    }
    std::string text, problem;
    if (First(generation_)) {
        text = sentry::ExportText(tables_, image_, versions_);
    } else if (!sentry::ExportCsv(tables_, image_, versions_, DateLine(), text, problem)) {
        Warn(problem);
        return 0;
    }
    if (!platform::WriteCsvFile(path, text)) {
        platform::Message(platform::FileFailureText("Data file could't open", path));
        return 0;
    }
    return 1;
}

// An empty path from the open dialog returns 0 and leaves the document as it was.
int CSentryDoc::Import() {
    const std::string path = platform::CurrentUi().GetOpenFileName(
        "Import", First(generation_) ? "*.txt" : ".csv", Filter(generation_));
    return path.empty() ? 0 : ImportFrom(path);
}

int CSentryDoc::ImportFrom(const std::string& path) {
    if (!TablesUsable()) {
        platform::Message(problem_);
        return 0;
    }
    std::string text, message;
    if (!platform::ReadWholeFile(path, text)) {
        platform::Message(platform::FileReadFailureText("Data file could't open", path));
        return 0;
    }
    // Parsing goes into a scratch image and scratch versions, so a failed import leaves the shown
    // data and versions untouched.
    std::vector<uint8_t> scratch(image_.size(), 0);
    sentry::Versions versions;
    const bool ok = First(generation_) ? sentry::ImportText(text, tables_, scratch, versions, message)
                                       : sentry::ImportCsv(text, tables_, scratch, versions, message);
    if (!ok) {
        platform::Message(message);
        return 0;
    }
    image_ = scratch;
    versions_ = versions;
    hasData_ = true;
    // The first generation keeps Export for data read from the gauge; the others take an import as data.
    if (!First(generation_)) dataPresent_ = true;
    if (sink_) {
        sink_->ShowVersions(versions_);
        sink_->ShowData();
    }
    return 1;
}

/*
 * Reads the lifetime extension data into one image, shows it, exports and imports it as text, and
 * logs it to a CSV file at an interval. GetDataFromRAM selects each block with a word write and
 * reads it as a block, while ReadFlashStream writes one start offset and reads the data flash as a
 * stream of words; both fill image_ and its present flag, then the sink redraws. Export, the grid
 * cells and each log line take their text from the image through LfexValueText. The log needs
 * Start to create its file before logging_ is set, so OnTimer does nothing until then; each tick
 * reads RAM and appends one line until Stop, a failed write or a port change clears logging_.
 */
#include "history/lifetime/LifetimeExEngine.h"

#include <charconv>
#include <cstdio>
#include <ctime>
#include <optional>

#include "app/TVK_RAZA2App.h"
#include "definitions/XmlFile.h"
#include "history/HistoryCommon.h"
#include "link/Flash.h"
#include "link/PortSession.h"
#include "link/Serial.h"
#include "link/UnitIdentity.h"
#include "platform/Calendar.h"
#include "platform/Clock.h"
#include "platform/Csv.h"
#include "platform/Files.h"
#include "platform/Ui.h"
#include "sealing/Sealing.h"

using history::Tell;

namespace {

// Shared by the Export save dialog and the Import open dialog.
const std::vector<platform::FileFilter> kFilter = {
    {.description = "LifetimeEx Data File(*.txt)", .patterns = {"*.txt"}}};

// The "* File created" line's time, or a bare line end when the local time is unknown.
std::string CreatedText() {
    std::tm t{};
    return platform::LocalCalendarTime(t) ? platform::CalendarText(t) : "\n";
}

}  // namespace

// An index outside the list, or an image flagged as holding no data, gives an empty cell, so after
// a failed read every value cell goes blank rather than showing zeroes.
std::string CLifetimeExEngine::Shown(int item) const {
    if (!image_.present || item < 0 || item >= int(list_.items.size())) return "";
    const ST_LFEX_ITEM& i = list_.items[size_t(item)];
    return LfexValueText(i, image_.ValueOf(i));
}

// The image is zeroed and flagged absent before the first write, so a read failing at any block
// leaves present false. Loop index i selects 0x60 + i and fills slot i; with lastBlock 3 the
// selections are 0x60, 0x61 and 0x62. The kLfexBlockMax bound keeps the slot offset inside the
// 16-block image.
EN_RAM_RESULT CLifetimeExEngine::GetDataFromRAM(bool quietWhenBusy) {
    CPortSession session(quietWhenBusy ? CPortSession::IfBusy::Quiet : CPortSession::IfBusy::Tell);
    if (session.Busy()) return RAM_RESULT_BUSY;
    if (!session) return RAM_RESULT_PORT;
    image_.bytes.fill(0);
    image_.present = false;
    for (int i = 0; i < list_.lastBlock && i < kLfexBlockMax; ++i) {
        if (!session.WriteWord(theApp.smbusAddress, kLfexSelectCmd, uint16_t(kLfexSelectFirst + i)))
            return RAM_RESULT_SELECT;
        // Each block costs two 10 ms pauses, so 16 blocks take at least 320 ms.
        platform::Sleep(10);
        const std::optional<std::vector<uint8_t>> block =
            session.ReadBlock(theApp.smbusAddress, kLfexBlockCmd);
        if (!block) return RAM_RESULT_READ;
        // A longer reply than a block is cut: it never reaches the next block's slot.
        std::copy_n(block->begin(), std::min(block->size(), size_t(kLfexBlockSize)),
                    image_.bytes.begin() + i * kLfexBlockSize);
        platform::Sleep(10);
    }
    image_.present = true;
    return RAM_RESULT_OK;
}

int CLifetimeExEngine::OnBtnClickedRAM() {
    if (!RunStopLoggingGuard(false)) return 0;
    const EN_RAM_RESULT result = GetDataFromRAM(false);
    // Indexed by the result; OK and BUSY never index it, since BUSY's message is left to the
    // session.
    static const char* const kTexts[] = {"", "Failed to open Com Port !", "Failed to write offset value !",
                                         "Failed to read data !"};
    if (result != RAM_RESULT_OK && result != RAM_RESULT_BUSY) Tell(kTexts[result]);
    // Redrawn on failure too, which blanks the values because present is false.
    sink_.ShowData();
    return result == RAM_RESULT_OK ? 1 : 0;
}

// One command, 0xE3 or 0x53 by the definition's FlashReadFunc, serves both the offset write and
// every word read. Blocks before the first item's block are not read and stay zero. Each word
// fills two bytes, low byte first.
bool CLifetimeExEngine::ReadFlashStream() {
    CPortSession session;
    if (!session) {
        if (!session.Busy()) Tell("Failed to open Com Port !");
        return false;
    }
    const int command = XmlFile.FlashReadFunc ? 0xE3 : 0x53;
    if (!session.WriteWord(theApp.smbusAddress, command, kLfexFlashStart)) {
        Tell("Failed to write offset value !");
        return false;
    }
    const std::vector<int> counts = LfexFlashByteCounts(list_);
    const int first = list_.items.empty() ? 1 : list_.items.front().block;
    for (int block = first; block <= list_.lastBlock; ++block) {
        uint8_t* slot = image_.bytes.data() + (block - 1) * kLfexBlockSize;
        // Steps by two bytes: a count of 6 reads three words into bytes 0 to 5.
        for (int pos = 0; pos < counts[size_t(block - 1)]; pos += 2) {
            const std::optional<uint16_t> word = session.ReadWord(theApp.smbusAddress, command);
            if (!word) {
                Tell("Failed to read data !");
                return false;
            }
            slot[pos] = uint8_t(*word);
            if (pos + 1 < kLfexBlockSize) slot[pos + 1] = uint8_t(*word >> 8);
        }
    }
    return true;
}

int CLifetimeExEngine::OnBtnClickedDF() {
    if (!RunStopLoggingGuard(false)) return 0;
    {
        // The unseal session is closed at the brace, before ReadFlashStream opens its own;
        // AutoUnseal is called only when this one opened.
        CPortSession unseal;
        if (unseal.Busy()) return 0;
        if (unseal) AutoUnseal();
    }
    image_.bytes.fill(0);
    // A stream failing midway leaves its bytes in place, but present false keeps them out of the
    // grid and export.
    image_.present = ReadFlashStream();
    sink_.ShowData();
    return image_.present ? 1 : 0;
}

// ---- text export and import -------------------------------------------------------------------------------

int CLifetimeExEngine::OnBtnClickedExport() {
    if (!image_.present) {
        Tell("Data is empty !");
        return 0;
    }
    const std::string path = platform::CurrentUi().GetSaveFileName("Export", "*.txt", kFilter);
    // An empty path is a cancelled dialog.
    if (path.empty()) return 0;
    if (!platform::WriteCsvFile(path, LfexExportText(list_, image_, CreatedText()))) {
        Tell(platform::FileFailureText("Data file could't open", path));
        return 0;
    }
    return 1;
}

int CLifetimeExEngine::OnBtnClickedImport() {
    const std::string path = platform::CurrentUi().GetOpenFileName("Import", "*.txt", kFilter);
    if (path.empty()) return 0;
    std::FILE* f = std::fopen(path.c_str(), "r");
    if (f == nullptr) {
        Tell(platform::FileReadFailureText("Data file could't open", path));
        return 0;
    }
    std::string text;
    char buffer[4096];
    // Reads the whole file in 4 KiB pieces; an empty file passes empty text on to LfexImportText.
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) text.append(buffer, n);
    std::fclose(f);
    const std::string problem = LfexImportText(list_, text, image_);
    // On a refusal the image is unchanged, so no redraw is needed.
    if (!problem.empty()) {
        Tell(problem);
        return 0;
    }
    sink_.ShowData();
    return 1;
}

// ---- periodic CSV log -------------------------------------------------------------------------------------

bool CLifetimeExEngine::CreateExportFile_Conti(int seconds) {
    std::tm t{};
    std::string name = "LfexLogFile.csv";
    // Without local time the fixed name is used, and a second such log is then written under a
    // numbered name.
    if (platform::LocalCalendarTime(t)) {
        name = "LfexLog" + platform::CalendarStamp(t) + ".csv";
    } else {
        Tell("Time Zone Conversion Error!!");
    }
    logPath_ = theApp.appFolder + "/" + name;
    std::string text = std::string(kLfexBanner) + "* File created " + CreatedText() +
                       "* Interval time : " + std::to_string(seconds) + "[sec]\n* \n";
    // The block line: each block's number over its first item's column.
    std::vector<std::string> blocks = {""}, titles = {"Time"};
    // Starting at -1 makes the first item always get its block label; items in blocks 1, 1, 2 give
    // "", "BLOCK 1", "", "BLOCK 2", then the trailing empty field.
    int previous = -1;
    for (const ST_LFEX_ITEM& item : list_.items) {
        blocks.push_back(item.block != previous ? "BLOCK " + std::to_string(item.block) : "");
        previous = item.block;
        titles.push_back(item.name + "[" + item.unit + "]");
    }
    blocks.emplace_back();
    text += platform::CsvRecordLine(blocks) + platform::CsvRecordLine(titles);
    // A log begun in the same second as another (a Stop and Start, another tool) gets a numbered name
    // instead of emptying that one.
    if (platform::WriteNewFile(logPath_, text) != platform::FileWrite::Written) {
        Tell(platform::FileFailureText("Exporting data file couldn't open.", logPath_));
        return false;
    }
    return true;
}

int CLifetimeExEngine::OnBtnClickedStart(const std::string& intervalText) {
    if (!RunStopLoggingGuard(false)) return 0;
    // Nine characters, the edit's maximum length. from_chars must use all of them: "60" gives
    // 60000 ms, "60s" is refused, and "0" or "90000" fall outside the range. The largest, 86400 s,
    // is 86400000 ms, which fits an int.
    const std::string digits = intervalText.substr(0, 9);
    if (digits.empty()) {
        Tell("Interval Time is empty!");
        return 0;
    }
    int seconds = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), seconds);
    if (error != std::errc() || end != digits.data() + digits.size() || seconds < 1 ||
        seconds > kLfexIntervalMaxSec) {
        Tell("Interval Time must be 1 to 86400 seconds!");
        return 0;
    }
    // Without its file the log would run for nothing: it does not start.
    if (!CreateExportFile_Conti(seconds)) return 0;
    // Recorded so OnTimer can tell that the port changed under the log.
    logPort_ = Serial.currentPort;
    logging_ = true;
    sink_.ShowLogging(true);
    return seconds * 1000;
}

void CLifetimeExEngine::OnBtnClickedStop() {
    // Only the flag and the sink change; the sink stops the timer.
    logging_ = false;
    sink_.ShowLogging(false);
}

void CLifetimeExEngine::ExportData_Conti(bool read) {
    std::tm t{};
    if (!platform::LocalCalendarTime(t)) {
        Tell("Time Zone Conversion Error!!");
        return;
    }
    // "HH:MM:SS" and its terminator fit in 9 of the 16 bytes.
    char time[16];
    std::snprintf(time, sizeof time, "%02d:%02d:%02d", t.tm_hour, t.tm_min, t.tm_sec);
    std::vector<std::string> fields = {time};
    for (const ST_LFEX_ITEM& item : list_.items)
        fields.push_back(read ? LfexValueText(item, image_.ValueOf(item)) : std::string("Comm Err"));
    if (!platform::WriteCsvFile(logPath_, platform::CsvRecordLine(fields),
                                platform::CsvFileWriter::Mode::Append)) {
        Tell(platform::FileFailureText("Exporting data file couldn't open.", logPath_));
        OnBtnClickedStop();  // a log that cannot be written stops
    }
}

void CLifetimeExEngine::OnTimer() {
    if (!logging_) return;
    // Setting > Port while logging: the unit now on the port is not the one the file was begun for. The log
    // stops with the file whole rather than put that unit's lines under its header.
    if (logPort_ != Serial.currentPort) {
        OnBtnClickedStop();
        Tell(unit::LogPortChangeText(logPort_, Serial.currentPort, logPath_));
        return;
    }
    // Quiet, so a busy link skips the tick silently; other failures still redraw and log a "Comm
    // Err" line.
    const EN_RAM_RESULT result = GetDataFromRAM(true);
    if (result == RAM_RESULT_BUSY) return;  // another operation has the link: this tick is skipped
    sink_.ShowData();
    ExportData_Conti(result == RAM_RESULT_OK);
}

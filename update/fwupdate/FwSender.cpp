/*
 * Implements the update log and the firmware sender. CFwUpdateLog::UpdateStatus appends each
 * status text, under its mutex, to the session's CSV file when record logging is on, then shows a
 * shortened copy to the sink with the mutex released. The manual commands and SendProc each open a
 * CPortSession with PEC on. SendProc reads the 0x35 status once, then writes each record with 0x36
 * and polls 0x35 until the busy bit clears, stopping at the first failed write, time-out or error
 * bit. stoppedAt_ counts confirmed records, and TellIncomplete uses it after a failure to name the
 * areas that may be left half-written.
 */
#include "update/fwupdate/FwSender.h"

#include <cstdio>
#include <ctime>
#include <set>

#include "link/Flash.h"
#include "link/GaugeProtocol.h"
#include "link/PortSession.h"
#include "platform/AppFolder.h"
#include "platform/Calendar.h"
#include "platform/Clock.h"
#include "platform/Files.h"
#include "platform/Ui.h"

namespace {

std::string Hex4(unsigned v) {
    char text[8];
    // Masking keeps the text at four digits, so the eight-byte buffer always holds it and the
    // terminator.
    std::snprintf(text, sizeof text, "%04X", v & 0xFFFF);
    return text;
}

std::string HexBytes(const uint8_t* bytes, size_t n) {
    std::string s;
    char b[4];
    for (size_t i = 0; i < n; ++i) {
        // Two hex digits and the terminator fill the four-byte buffer.
        std::snprintf(b, sizeof b, "%02X", bytes[i]);
        s += b;
    }
    return s;
}

std::string CommandName(uint8_t command) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", command);
    return text;
}

}  // namespace

// ---- the log --------------------------------------------------------------------------------------------

void CFwUpdateLog::SetRecordLog(bool on) {
    std::lock_guard lock(mutex_);
    recordLog_ = on;
}

std::string CFwUpdateLog::FilePath() const {
    std::lock_guard lock(mutex_);
    return path_;
}

std::string CFwUpdateLog::Shortened(const std::string& text) {
    // Example: a 50-character text becomes its first 40, "..." and its last 3, 46 characters in
    // all, so no shown line is longer than 46.
    if (text.size() <= 46) return text;
    return text.substr(0, 40) + "..." + text.substr(text.size() - 3);
}

void CFwUpdateLog::Show(const std::string& text) {
    // With no sink set, the text is only logged to the file.
    if (sink_ != nullptr) sink_->OnLogLine(Shortened(text));
}

void CFwUpdateLog::UpdateStatus(const std::string& text) {
    // A unique_lock is used so the mutex can be dropped around message boxes and the sink call.
    std::unique_lock lock(mutex_);
    if (recordLog_) {
        std::string path = path_;
        // An empty path_ marks the session's first line; the file is named only then.
        const bool begins = path.empty();
        if (begins) {
            std::tm local{};
            // On a calendar failure neither the file nor the list gets the text.
            if (!platform::LocalCalendarTime(local)) {
                lock.unlock();
                Show("Time Zone Conversion Error!!");
                platform::Message("Time Zone Conversion Error!!");
                return;
            }
            char name[40];
            // Four-digit year, then month, day, hour and minute as two digits each.
            std::snprintf(name, sizeof name, "FWLOG%04d%02d%02d%02d%02d.csv", local.tm_year + 1900,
                          local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min);
            // The session's file is its own: a log another session (of this tool or another) began in the
            // same minute is never gone on in; this one gets a numbered name.
            path = platform::PathIn(name);
        }
        // A line the file does not take whole is cut off again.
        platform::AppendingFile f = platform::OpenAppending(path, begins);
        // path_ is kept only once the file opened, so a failed first open is retried with a fresh
        // name on the next line.
        if (begins && f.IsOpen()) path_ = path;
        bool written = f.Append(text + "\n");
        // A failed close also counts as a failed write.
        if (!f.Close()) written = false;
        if (!written) {
            lock.unlock();
            Show("Log file open error !");
            platform::Message(platform::FileFailureText("Log file open error !", path));
            // Relocked because the unlock below needs a held mutex; unlocking an unowned
            // unique_lock throws.
            lock.lock();
        }
    }
    lock.unlock();
    // Shown after the file write and outside the lock, so a sink that logs again cannot deadlock.
    Show(text);
}

// ---- the manual commands --------------------------------------------------------------------------------

namespace {

// The port under the lease with PEC on; false (told) when it is not open.
bool OpenWithPec(CPortSession& session, const char* openError) {
    // A busy link ends the command with no message.
    if (session.Busy()) return false;
    if (!session) {
        platform::Message(openError);
        return false;
    }
    // PEC is switched on for the shared link before any command of this session.
    Serial.PecControl(1);
    return true;
}

}  // namespace

int CFwSender::Ready() {
    CPortSession session;
    if (!OpenWithPec(session, "Port open error !")) return 0;
    // The prepare write must succeed before the pause and the ready write; its failure skips both.
    if (!session.WriteWord(address_, gauge::kFwUpdateControl, gauge::kFwPrepare)) {
        log_.UpdateStatus("0x35 W 0x1000    NG");
        return 0;
    }
    log_.UpdateStatus("0x35 W 0x1000    OK");
    platform::Sleep(kReadyPauseMs);
    // 1 is returned only when both writes succeeded.
    const bool ok = session.WriteWord(address_, gauge::kFwUpdateControl, gauge::kFwReady);
    log_.UpdateStatus(ok ? "0x35 W 0xF000    OK" : "0x35 W 0xF000    NG");
    return ok ? 1 : 0;
}

int CFwSender::EndOfUpdate() {
    CPortSession session;
    if (!OpenWithPec(session, "Port open error !")) return 0;
    const bool ok = session.WriteWord(address_, gauge::kFwUpdateControl, gauge::kFwEnd);
    log_.UpdateStatus(ok ? "0x35 W 0x2000    OK" : "0x35 W 0x2000    NG");
    return ok ? 1 : 0;
}

std::string CFwSender::ReadWordBox(uint8_t command) {
    CPortSession session;
    if (!OpenWithPec(session, "Port open error !")) return "error";
    const std::optional<uint16_t> word = session.ReadWord(address_, command);
    log_.UpdateStatus(CommandName(command) + (word ? " R 0x" + Hex4(*word) : " R NG"));
    return word ? Hex4(*word) : "error";
}

std::string CFwSender::BatteryText(const std::vector<uint8_t>& bytes) {
    std::string text;
    // Example: five bytes AA BB CC DD EE give "AABB CCDD EE".
    const size_t n = std::min<size_t>(bytes.size(), 8);
    for (size_t i = 0; i < n; ++i) {
        if (i > 0 && i % 2 == 0) text += ' ';
        text += HexBytes(&bytes[i], 1);
    }
    return text;
}

std::string CFwSender::BatteryInfoBox() {
    CPortSession session;
    if (!OpenWithPec(session, "Port open error !")) return "error";
    const auto block = session.ReadBlock(address_, gauge::kFwBatteryInfo);
    if (!block) {
        log_.UpdateStatus("0x37 R NG");
        return "error";
    }
    const std::string text = BatteryText(*block);
    log_.UpdateStatus("0x37 R 0x" + text);
    return text;
}

// ---- the send -------------------------------------------------------------------------------------------

void CFwSender::Fail(const std::string& text) {
    log_.UpdateStatus(text);
    platform::Message(text);
}

SendExit CFwSender::SendProc(const fwpkg::CFwPackage& package) {
    // Reset before the port opens, so a port failure leaves StoppedAt at 0.
    stoppedAt_ = 0;
    CPortSession session;
    if (!OpenWithPec(session, "COM port open error !")) return SendExit::PortFailed;
    const SendExit exit = SendRecords(session, package);
    // Once the gauge took a record past the key it may have erased: say what is left unfinished.
    if (exit != SendExit::Completed && exit != SendExit::FirstStatusFailed && stoppedAt_ > 0)
        TellIncomplete(package);
    return exit;
}

bool CFwSender::InBootFirmware() {
    // The normal firmware's update commands go unanswered there, and a package cannot mend the firmware.
    OPERATION_MODE mode = OPMODE_NORMAL;
    // A failed mode read counts as normal firmware.
    return Flash.GetOperationMode(&mode) && mode != OPMODE_NORMAL;
}

SendExit CFwSender::SendRecords(CPortSession& session, const fwpkg::CFwPackage& package) {
    // This first read fails before any record is written, which is why SendProc skips
    // TellIncomplete for FirstStatusFailed.
    const std::optional<uint16_t> status = session.ReadWord(address_, gauge::kFwUpdateControl);
    if (!status) {
        log_.UpdateStatus("0x35 R NG");
        if (InBootFirmware()) {
            log_.UpdateStatus(kBootFirmwareNote);
            platform::Message(std::string("Update status read error !\n") + kBootFirmwareNote);
        } else {
            platform::Message("Update status read error !\nNothing was sent.");
        }
        return SendExit::FirstStatusFailed;
    }
    log_.UpdateStatus("0x35 R 0x" + Hex4(*status));
    // The invalid-data bit here only adds the battery information to the log; the send still goes
    // on.
    if (*status & gauge::kFwInvalidData) {
        if (const auto info = session.ReadBlock(address_, gauge::kFwBatteryInfo))
            log_.UpdateStatus("0x37 R 0x" + HexBytes(info->data(), std::min<size_t>(info->size(), 8)));
    }
    // Shared across records but reset by SendOne after each confirmed record, so it counts failed
    // writes of one record in a row.
    int failures = 0;
    for (const fwpkg::Record& record : package.records) {
        if (const auto exit = SendOne(session, record, failures)) return *exit;
        // Counts confirmed records; after a failure it equals the index of the record that failed.
        ++stoppedAt_;
    }
    log_.UpdateStatus("Completed.");
    return SendExit::Completed;
}

std::optional<SendExit> CFwSender::SendOne(CPortSession& session, const fwpkg::Record& record,
                                           int& failures) {
    const std::string text = "0x36 W 0x" + HexBytes(record.data(), record.size());
    for (;;) {
        if (session.WriteBlock(address_, gauge::kFwUpdateRecord, record)) break;
        log_.UpdateStatus(text + " NG");
        // The third failed write of the same record ends the send; a record that failed twice and
        // then went through starts the count again.
        if (++failures >= kWriteTries) {
            platform::Message("Record write error ! (Record " + std::to_string(fwpkg::RecordNumber(record)) +
                              ")");
            return SendExit::WriteFailed;
        }
    }
    log_.UpdateStatus(text + " OK");
    const std::optional<SendExit> exit = PollStatus(session);
    if (!exit) failures = 0;
    return exit;
}

std::optional<SendExit> CFwSender::PollStatus(CPortSession& session) {
    // The ten-second deadline runs per record, from the write's confirmation.
    const int64_t deadline = platform::NowMs() + kBusyTimeoutMs;
    // Starting as busy makes the loop read the status at least once.
    uint16_t status = gauge::kFwBusy;
    while (status & gauge::kFwBusy) {
        if (platform::NowMs() >= deadline) {
            Fail("Timeout error !");
            return SendExit::Timeout;
        }
        // A failed read counts as busy: only the time-out ends a gauge that stops answering.
        const std::optional<uint16_t> word = session.ReadWord(address_, gauge::kFwUpdateControl);
        log_.UpdateStatus(word ? "0x35 R 0x" + Hex4(*word) : "0x35 R NG");
        status = word ? *word : gauge::kFwBusy;
    }
    struct Bit {
        uint16_t bit;
        const char* text;
        SendExit exit;
    };
    // Checked in this order and the first set bit wins: a status with both the PEC and
    // invalid-data bits gives PecError.
    static constexpr Bit kBits[] = {
        {.bit = gauge::kFwPecError, .text = "PEC error !", .exit = SendExit::PecError},
        {.bit = gauge::kFwUpdateFailed, .text = "F/W Update error !", .exit = SendExit::UpdateError},
        {.bit = gauge::kFwInvalidData, .text = "Invalid data !", .exit = SendExit::InvalidData},
        {.bit = gauge::kFwRejected, .text = "Rejected the command !", .exit = SendExit::Rejected},
    };
    for (const Bit& b : kBits)
        if (status & b.bit) {
            Fail(b.text);
            return b.exit;
        }
    return std::nullopt;
}

void CFwSender::TellIncomplete(const fwpkg::CFwPackage& package) {
    // An area is unfinished when a record of it was sent (so it may be erased) and one of its data
    // records was not confirmed.
    const auto& records = package.records;
    // std::set keeps the areas in enum order, which is the order the message lists them in.
    std::set<fwpkg::FwArea> touched, unfinished;
    for (size_t i = 0; i < records.size(); ++i) {
        const fwpkg::FwArea area = package.AreaOfRecord(records[i]);
        if (area == fwpkg::FwArea::None) continue;
        // Example: records 0..3 Firmware and 4..7 Fixed, stopped at 2: Firmware is touched at 0..2
        // and unfinished from 2; Fixed is never touched, so only Firmware is named.
        if (int(i) <= stoppedAt_) touched.insert(area);
        if (int(i) >= stoppedAt_ && touched.count(area)) unfinished.insert(area);
    }
    if (unfinished.empty()) return;
    std::string areas;
    for (fwpkg::FwArea a : unfinished) areas += std::string(areas.empty() ? "" : ", ") + fwpkg::AreaName(a);
    const std::string text = "The update is incomplete: " + areas +
                             " may be erased or partly written (record " + std::to_string(stoppedAt_) +
                             " of " + std::to_string(records.size()) +
                             " was not confirmed).\nSend the package again to complete it.";
    log_.UpdateStatus(text);
    platform::Message(text);
}

#pragma once
// The firmware-update sender: hands a package's records to the gauge's normal firmware over SBS commands
// (0x35 control and status, 0x36 records, 0x37 battery information, 0x40 and 0x41 error codes) and the
// log of every status text (the list and the FWLOG CSV file).
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "update/fwupdate/FwPackage.h"

// What the view shows of the log; called on the thread that logged (the sender's worker too).
class IFwUpdateSink {
  public:
    virtual ~IFwUpdateSink() = default;
    virtual void OnLogLine(const std::string& shown) = 0;
};

// UpdateStatus: every status text to the list (shortened) and, with "Record log", unchanged to the log
// file FWLOG<year><month><day><hour><minute>.csv in the application folder, named at the first line.
class CFwUpdateLog {
  public:
    explicit CFwUpdateLog(IFwUpdateSink* sink = nullptr) : sink_(sink) {}
    void SetSink(IFwUpdateSink* sink) { sink_ = sink; }
    void SetRecordLog(bool on);
    void UpdateStatus(const std::string& text);
    std::string FilePath() const;
    // Longer than 46 characters: the first 40, "..." and the last 3.
    static std::string Shortened(const std::string& text);

  private:
    void Show(const std::string& text);
    mutable std::mutex mutex_;
    IFwUpdateSink* sink_;
    bool recordLog_ = false;
    std::string path_;
};

// Exit codes of SendProc.
enum class SendExit {
    Completed = 0,
    FirstStatusFailed = 1,
    WriteFailed = 2,  // three failed record writes in a row
    Timeout = 3,
    PecError = 4,
    UpdateError = 5,
    InvalidData = 6,
    Rejected = 7,
    PortFailed = 8,  // the link was busy or the port did not open: nothing was sent
};

class CFwSender {
  public:
    static constexpr int64_t kBusyTimeoutMs = 10000;  // a record's status poll
    static constexpr int kWriteTries = 3;             // failed writes of one record in a row
    static constexpr int kReadyPauseMs = 100;
    // Told after a failed first status read when the gauge answers as its boot firmware (a cut erase or
    // write leaves it there): only the boot firmware's flash update can write the firmware again.
    static constexpr const char* kBootFirmwareNote =
        "The gauge runs its boot firmware: its F/W may be erased or partly written.\n"
        "Write the F/W with Flash Update; sending the package cannot complete it.";

    CFwSender(CFwUpdateLog& log, int address) : log_(log), address_(address) {}

    // The manual commands; each opens the port under the lease with PEC on. 1 when it succeeded.
    int Ready();
    int EndOfUpdate();
    // The result box of a word read ("%04X" or "error") and of the battery information.
    std::string ReadWordBox(uint8_t command);
    std::string BatteryInfoBox();

    // Sends every record of package (its record table) and polls the status after each. Runs on a worker.
    SendExit SendProc(const fwpkg::CFwPackage& package);
    // Record index the last send stopped at (the records before it were confirmed).
    int StoppedAt() const { return stoppedAt_; }

    // "%02X%02X %02X%02X ..." of at most eight bytes: only the bytes received.
    static std::string BatteryText(const std::vector<uint8_t>& bytes);

  private:
    SendExit SendRecords(class CPortSession& session, const fwpkg::CFwPackage& package);
    std::optional<SendExit> SendOne(CPortSession& session, const fwpkg::Record& record, int& failures);
    std::optional<SendExit> PollStatus(CPortSession& session);
    bool InBootFirmware();
    void Fail(const std::string& text);
    void TellIncomplete(const fwpkg::CFwPackage& package);

    CFwUpdateLog& log_;
    int address_;
    int stoppedAt_ = 0;
};

#pragma once
// The Own-data backup and merge of the calibration with backup: Ready_Process backs the Own area up
// (verified by a second read, and saved to a file in the application folder) and erases it, so that the gauge
// restarts in initial-calibration mode; Finish_Process reads the area the calibration wrote, merges it
// parameter by parameter with the backup, writes and verifies it and checks that the gauge left the mode.
//
// The Own data are never lost: once an erase has begun the backup is kept and valid until a Finish succeeds
// (a repeated Ready reuses it unless the user discards it), and after a Finish whose read succeeded a
// repeated Finish writes the same merge again instead of reading the half-written area. Both run on a worker
// thread; the status text may be read from any thread.
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "link/Flash.h"

// Exit codes of both threads.
enum SAMPLE_EXIT : int {
    SAMPLE_EXIT_OK = 0,
    SAMPLE_EXIT_PORT = 1,
    SAMPLE_EXIT_INTO_BOOT = 2,
    SAMPLE_EXIT_READ = 3,
    SAMPLE_EXIT_ERASE = 4,
    SAMPLE_EXIT_WRITE = 5,
    SAMPLE_EXIT_ESCAPE = 6,
    SAMPLE_EXIT_NOT_CALIB_MODE = 7,    // Ready: the gauge did not come up in initial-calibration mode
    SAMPLE_EXIT_STILL_CALIB_MODE = 8,  // Finish: it stayed in that mode
    SAMPLE_EXIT_STATUS = 9,
    SAMPLE_EXIT_BACKUP_FILE = 10,  // the backup file could not be written: nothing was erased
    SAMPLE_EXIT_AREA = 11,         // the Own area does not fill whole data-flash blocks: nothing was erased
    SAMPLE_EXIT_RESTART = 12,      // Finish: the restart before the mode check failed
};

std::string ReadyExitText(int code);
std::string FinishExitText(int code);

inline constexpr const char* kOwnBackupFile = "InitCalib_OwnBackup.bin";
// Asked by a Ready while a backup taken before an earlier erase is kept.
inline constexpr const char* kKeptBackupQuestion =
    "The Own data backed up before an earlier erase are kept.\nDo you use them again ?\n"
    "(No: they are discarded and the Own area is backed up as the gauge holds it now.)";

class COwnBackup {
  public:
    // The Own area of the current memory definition.
    struct AREA {
        int start = -1, end = -1, size = 0, firstParam = -1, paramNum = 0;
    };
    static AREA CurrentArea();

    int Ready_Process();
    int Finish_Process();

    // The status label text.
    std::string Status() const;
    // The Own area is erased (or written only in part) and not yet restored by a successful Finish.
    bool OwnErased() const { return erased_; }
    // A backup taken before an erase is held for Finish and the next Ready.
    bool BackupKept() const { return backupValid_; }
    void DiscardBackup();
    const std::vector<uint8_t>& Backup() const { return backup_; }
    // What the Own area was left holding after the last failed step ("" when nothing is at risk).
    const std::string& Report() const { return report_; }

    // The calibration parameters of the Own area, {offset, size}. When given, Ready writes the backup back
    // with only these blanked, so the gauge keeps its other Own data during the calibration, and Finish
    // takes only these from the calibrated area.
    struct RANGE {
        int offset = 0, size = 0;
    };
    void SetCalibrationParams(std::vector<RANGE> params) { calibParams_ = std::move(params); }
    // Finish: run after leaving the boot firmware and before the mode check (a restart of the firmware).
    std::function<bool()> restart;

    WRITE_PROGRESS progress;

  private:
    void SetStatus(const std::string& text);
    int Ready(const AREA& area);
    int Finish(const AREA& area);
    bool ReadVerified(const AREA& area, std::vector<uint8_t>& out);
    bool ReadOnce(const AREA& area, std::vector<uint8_t>& out);
    bool EraseOwn(const AREA& area);
    int WriteMerge(const AREA& area);
    int LeaveBoot(bool calibModeWanted);
    bool SaveBackupFile() const;
    void Merge(const AREA& area);

    mutable std::mutex statusMutex_;
    std::string status_ = "Operation wait...";
    std::vector<uint8_t> backup_, current_, merge_;
    std::vector<RANGE> calibParams_;
    bool backupValid_ = false;
    bool mergeValid_ = false;  // a Finish read the calibrated area and built the merge
    bool erased_ = false;
    std::string report_;
};

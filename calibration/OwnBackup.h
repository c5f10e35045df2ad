#pragma once
// The Own-data backup and merge of the calibration forms: Ready_Process backs the Own area up (two reads
// that agree, each with PEC where the board can, never an erased area) into InitCalib_OwnBackup.bin and
// erases it, so that the gauge restarts in initial-calibration mode; Finish_Process reads the area the
// calibration wrote, merges it parameter by parameter with the backup, writes and verifies it and checks
// that the gauge left the mode; Restore_Process writes the backup back as it was.
//
// The Own data are never lost, not even with the tool: from the first erase the backup is kept, in memory
// and in its file, until a Finish (or a restore) has written it back. A file that no Finish has written back
// is never overwritten; a form that finds one offers to restore it, to continue with it, or to set it aside
// (OfferKeptFile). Finish reads the area again every time; after a Finish that did not end, the next one
// merges against what that one was writing. Both run on a worker thread; the status text may be read from
// any thread.
//
// A backup goes back only onto its own unit: before every write of Own data (Finish, a restore, Ready with
// a kept backup) the gauge's identity and port, and the Own area itself, are read and compared with the
// backup (calibration/OwnUnit.h); another unit is refused before anything is erased.
//
// The folder's backup files are one tool's at a time: a look at them and the write it allows (Ready's look
// at a pending file, its backup and its erase; a file put back, marked or set aside) hold the folder's lock
// (InitCalib_OwnBackup.lock). A tool that finds it held by another is refused at once and names its port; one
// that cannot open the lock file is refused too, the file named. A file that a question offered is taken only
// where, under the lock, it still reads as the question named it.
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "calibration/OwnBackupFile.h"
#include "calibration/OwnUnit.h"
#include "link/Flash.h"
#include "platform/FileLock.h"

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
    SAMPLE_EXIT_KEPT_FILE = 13,    // Ready: a backup file not yet written back is in the way: nothing erased
    SAMPLE_EXIT_BLANK = 14,        // Ready: the Own area holds none of the unit's data: nothing was erased
    SAMPLE_EXIT_OTHER_UNIT = 15,   // the gauge is not the unit the kept backup was taken from: nothing erased
    SAMPLE_EXIT_FOLDER_HELD = 16,  // Ready: another tool of the folder holds its backup files: nothing erased
    SAMPLE_EXIT_OTHER_PORT = 17,   // the kept backup's identity, on another port: nothing erased
    SAMPLE_EXIT_NO_LOCK = 18,      // Ready: the folder's lock file cannot be opened: nothing erased
};

std::string ReadyExitText(int code);
std::string FinishExitText(int code);

// Asked by a Ready while a backup taken before an earlier erase is kept.
inline constexpr const char* kKeptBackupQuestion =
    "The Own data backed up before an earlier erase are kept.\nDo you use them again ?\n"
    "(No: their file is set aside, renamed, not deleted, and the Own area is backed up as the gauge holds "
    "it now.)";

// The status text after the backup was written back unchanged.
inline constexpr const char* kOwnRestoredText = "Own data written back from the backup";
// Finish without a Ready that succeeded in this form (a kept backup continued after a restart, or a Ready
// that failed): the Own data are back, but no calibration of this run is known to be on the gauge.
inline constexpr const char* kNotCalibratedText =
    "Own data written back from the backup; no calibration of this run is on the gauge.\nPress Ready and "
    "redo the targets, then Finish";
// Told when a form continues with a backup file a run before it left.
inline constexpr const char* kRedoTargetsText =
    "The calibrations done before the backup was found are not known to be on the gauge.\nPress Ready and "
    "redo the targets before Finish.";
// Told beside the success of a Finish (or restore) whose file could not be marked written back.
inline constexpr const char* kFileNotMarkedText =
    "The Own data are written back, but the backup file (InitCalib_OwnBackup.bin) could not be marked "
    "written back: it still says that no Finish wrote it back.\nThe next form that finds it compares it with "
    "the gauge: onto a unit that holds these Own data with this calibration it offers no write-back, and it "
    "marks the file then.";
// Told when a form that holds the only copy of a pending backup is to close.
inline constexpr const char* kCloseLosesBackupText =
    "Closing the form would lose the Own data: press Finish to write them back to the gauge, or let the "
    "folder take the file, then close the form.";
// Told when the pending backup a form holds could not be put back into its file.
inline constexpr const char* kBackupNotOnDiskText =
    "The backup of Own data could not be written to its file (InitCalib_OwnBackup.bin is missing or "
    "changed, and the folder takes no file): this form holds the only copy.";

class COwnBackup {
  public:
    // The Own area of the current memory definition.
    struct AREA {
        int start = -1, end = -1, size = 0, firstParam = -1, paramNum = 0;
    };
    static AREA CurrentArea();

    int Ready_Process();
    int Finish_Process();
    // Writes the kept backup back unchanged (erase, write, verify, leave the boot firmware, mode check).
    int Restore_Process();

    // Reads the gauge's DeviceName, serial number and manufacture date (normal firmware) for the next
    // Ready's backup file; Ready reads them itself unless this ran first.
    OWN_BACKUP_ID Identify();

    // What the user chose for a backup file that a form found (not one this backup keeps).
    enum class KeptFile {
        None,      // no file waits to be written back
        Restore,   // write it back now: it is kept, run Restore_Process
        Keep,      // it is kept as this calibration's backup
        SetAside,  // renamed aside; the next Ready backs the Own area up afresh
        Refused,   // a file that cannot be used stays: Ready must not run
        Declined,  // a set-aside backup of the unit was not taken: Ready must not run, nothing changes
    };
    // Tells the user about such a file and asks; a damaged file is never used, only set aside when the user
    // agrees; one of another unit stays for its unit (a box says whose it is). Without such a file, a
    // set-aside backup of the connected unit whose Own area reads erased is offered.
    KeptFile OfferKeptFile();
    // Ready with a kept backup, before it may be dropped: what the user chose. On the backup's unit the
    // question about it says whose data they are and what the gauge's Own area holds (No drops it:
    // DiscardBackup, and Ready backs the area up afresh); where several copies may be the unit's, or the kept
    // one was taken on another port, all are listed in one choice. Another unit gets none: a box says whose
    // backup waits and where it is written back.
    enum class KeptUse {
        Refused,  // Ready does not run
        Ready,    // Ready runs, with the kept backup or (dropped) backing the area up afresh
        Restore,  // another copy the user took is this form's backup now: run Restore_Process
    };
    KeptUse AskKeptBackup();
    // Before a step writes the kept backup back (Finish, a restore): where the gauge may be another unit
    // whose copies wait too, or the backup's unit under another port name, every copy that may be its own is
    // listed in one choice. Go: the step writes the kept backup (its file follows the unit to its port when
    // the user took it there); Restore: the user took another copy, which the step writes back instead; Stop:
    // none.
    enum class WriteStep { Go, Restore, Stop };
    WriteStep BeforeWriteBack();
    // The last choice stays until a step begins (ClearChoice): a restore to run, or the kept backup to use
    // without asking again.
    bool RestoreAsked() const { return choice_ == KeptFile::Restore; }
    bool ReuseAgreed() const { return choice_ == KeptFile::Keep; }
    void ClearChoice() { choice_ = KeptFile::None; }

    // The status label text.
    std::string Status() const;
    // The Own area is erased (or written only in part) and not yet restored by a successful Finish.
    bool OwnErased() const { return erased_; }
    // A backup taken before an erase is held for Finish and the next Ready.
    bool BackupKept() const { return backupValid_; }
    // The port of the unit whose backup is held ("" when not known).
    const std::string& Port() const { return file_.id.port; }
    // Drops the kept backup; its file is set aside. false (nothing dropped, FileNote says why) when the
    // backup is not in its file and cannot be written there.
    bool DiscardBackup();
    const std::vector<uint8_t>& Backup() const { return backup_; }
    // What the Own area was left holding after the last failed step ("" when nothing is at risk).
    const std::string& Report() const { return report_; }
    // Puts the kept backup into its file again when the file is missing or changed (and marks a file whose
    // Own data a Finish wrote back when that mark failed before). false when the backup is not in its file
    // and could not be written there: the form holds the only copy (FileNote says so).
    bool KeepFile();
    // KeepFile, and where the file cannot be written a box that says so, then what follows from it.
    bool KeepFileOrTell(const std::string& then);
    // Why a calibration step is refused while a kept backup waits for Finish on another port ("" when it
    // is not).
    std::string OtherPortText() const;
    // What the last step could not do with the file (kFileNotMarkedText, kBackupNotOnDiskText); read once.
    std::string TakeFileNote();

    // The calibration parameters of the Own area, {offset, size}. When given, Ready writes the backup back
    // with only these blanked, so the gauge keeps its other Own data during the calibration, and Finish
    // takes only these from the calibrated area.
    struct RANGE {
        int offset = 0, size = 0;
    };
    void SetCalibrationParams(std::vector<RANGE> params) { calibParams_ = std::move(params); }
    // The parameters a calibration writes: those whose name holds "Initial calibration", "Reference
    // value" or "Reference of".
    static std::vector<RANGE> CalibrationRanges();
    // Finish: run after leaving the boot firmware and before the mode check (a restart of the firmware).
    std::function<bool()> restart;

    WRITE_PROGRESS progress;

  private:
    void SetStatus(const std::string& text);
    int Ready(const AREA& area, const OWN_BACKUP_ID& gauge);
    int Finish(const AREA& area, bool merge);
    int WriteBack(bool merge);
    bool ReadVerified(const AREA& area, std::vector<uint8_t>& out);
    bool HoldsUnitData(const std::vector<uint8_t>& area) const;
    void EscapeUnchanged();
    bool ReadOnce(const AREA& area, std::vector<uint8_t>& out);
    bool EraseOwn(const AREA& area);
    int WriteMerge(const AREA& area);
    int LeaveBoot(bool calibModeWanted);
    bool SaveBackupFile(const OWN_BACKUP_ID& gauge, uint32_t start);
    void Written();
    // A file waits to be written back, or cannot be read, and is not this backup's; why: whose it is.
    bool FileInTheWay(std::string* why = nullptr) const;
    void Adopt(const OWN_BACKUP_FILE& file);
    KeptFile AskAboutFile();
    KeptFile AskSetAside(const std::string& problem);
    // No backup file waits: the set-aside copies that may be the connected unit's are offered.
    KeptFile OfferAsideFile();

    // The folder's lock, held while the object lives (holds of one backup nest); false when another tool
    // holds it or its file cannot be opened (NotHeldText says which): what it guards is then not done.
    class CFolderHold {
      public:
        explicit CFolderHold(COwnBackup& backup);
        ~CFolderHold();
        CFolderHold(const CFolderHold&) = delete;
        CFolderHold& operator=(const CFolderHold&) = delete;
        explicit operator bool() const { return held_; }

      private:
        COwnBackup& backup_;
        bool held_;
    };
    // "the tool on COM2": who held the folder's lock when it was refused.
    std::string HeldBy() const;
    // Why the last hold was refused: "the tool on COM2 holds the folder's backup files now", or the lock file
    // that cannot be opened.
    std::string NotHeldText() const;
    std::string FolderHeldText() const;
    std::string HeldFileNote() const;  // the file could not be put back: the lock was not taken
    // Writes next over the file at path, under the folder's lock, where it still says what expected does.
    enum class Over { Written, Changed, Failed };
    Over WriteOver(const std::string& path, const OWN_BACKUP_FILE& expected, const OWN_BACKUP_FILE& next);
    // Sets the folder's backup file aside, under its lock, where it is still what was looked at (expected;
    // null: a damaged file), and tells the user; the new name, or "".
    std::string SetAsideLookedAt(const OWN_BACKUP_FILE* expected);
    // The file at path still says what asked does (read again; the caller holds the folder's lock): what a
    // question named has not been written back, moved or set aside by another tool while it was open.
    static bool StillAsAsked(const std::string& path, const OWN_BACKUP_FILE& asked);
    // Yes to a question that offered the file at path (asked: as it read then): it becomes the backup this
    // form writes back, its unit now on port; the backup file is written where it does not hold that yet
    // (inTheWay: another unit's backup waiting there, set aside for its unit). Under the folder's lock and
    // only where the file is still as asked; otherwise a box says why and nothing changes (false).
    bool TakeAsAsked(const std::string& path, const OWN_BACKUP_FILE& asked, const std::string& port,
                     const OWN_BACKUP_FILE* inTheWay = nullptr);
    // This backup's file marked written back, where it is still this backup's.
    Over MarkFile();
    static OWN_BACKUP_ID ReadIdentity();
    void Merge(const AREA& area);
    // What the gauge holds now: its identity and port, its mode, its Own area (empty when unread); and
    // whether the gauge was found to hold the backup file's Own data (marked: the file marked so).
    struct GAUGE_LOOK {
        OWN_BACKUP_ID id;
        std::optional<bool> calibrating;
        std::vector<uint8_t> own;
        bool mainHeld = false, mainMarked = false;
    };
    // Reads the gauge, and retires the copies it holds (RetireHeld).
    GAUGE_LOOK LookAtGauge(const AREA& area);
    // The gauge holds a copy's Own data as its own: unchanged, or what a Finish merging the copy writes (the
    // gauge out of initial-calibration mode), with no identifying value that tells them apart.
    static bool HoldsAsItsOwn(const OWN_BACKUP_FILE& f, const GAUGE_LOOK& gauge, const AREA& area);
    // Every pending copy whose Own data the gauge holds as its own has its data back: it is marked written
    // back (under the folder's lock, where it still reads as looked at), so a take cut short before or after
    // its write is never offered to another unit; a box names them. withMain: the backup file too, unless it
    // is the backup this form keeps.
    void RetireHeld(GAUGE_LOOK& gauge, const AREA& area, bool withMain);
    // How a gauge looked at stands to a backup: its unit (identity and port), perhaps its unit under another
    // port name (an identity read for sure and equal, the Own area erased or written in part), or another
    // unit; own: what its Own area holds against the backup.
    enum class Match { Unit, Moved, Other };
    static Match MatchOf(const OWN_BACKUP_FILE& f, const GAUGE_LOOK& gauge, const AREA& area, OWN_LOOK& own);
    // A copy that may hold the connected unit's Own data: this form's kept backup, the backup file found,
    // or a pending set-aside file; how the gauge looked at stands to it.
    struct COPY {
        enum class Kind { Kept, Found, Aside } kind = Kind::Aside;
        std::string path;
        OWN_BACKUP_FILE file;
        Match match = Match::Other;
        OWN_LOOK own;
    };
    static std::vector<COPY> PendingAside();
    // Fills the copy's match and look; whether it may hold the gauge's Own data: taken from a gauge of its
    // identity (on another port, an identity read for sure) whose Own area reads erased or written in part
    // against it.
    static bool MayBeTheGauges(COPY& copy, const GAUGE_LOOK& gauge, const AREA& area);
    // Every copy that may be the gauge's: held first (the kept backup or the found file), then each of the
    // pending set-aside files that may be, whatever its port, the newest first.
    static std::vector<COPY> CopiesFor(const std::optional<COPY>& held, std::vector<COPY> pending,
                                       const GAUGE_LOOK& gauge, const AREA& area);
    // Whether the copies need the choice: several, or one taken on another port.
    static bool NeedChoice(const std::vector<COPY>& copies);
    // Lists them all in one choice, each with its file, port, time and the Own words that tell units apart;
    // the one the user took, or none.
    static std::optional<size_t> ChooseCopy(const std::vector<COPY>& copies, const GAUGE_LOOK& gauge);
    // A found or set-aside copy the user took becomes this form's backup (TakeAsAsked); inTheWay: the pending
    // file of another unit, or of the kept backup, set aside for its unit.
    bool TakeCopy(const COPY& copy, const GAUGE_LOOK& gauge, const OWN_BACKUP_FILE* inTheWay);
    // The kept backup as a copy, with its file's path.
    COPY KeptCopy() const;
    // The kept backup (kept: as a copy, looked at against the gauge) and the copies beside it that may be
    // the gauge's: the kept one alone where the gauge holds its unit's data.
    std::vector<COPY> CopiesBesideKept(COPY& kept, std::vector<COPY> pending, const GAUGE_LOOK& gauge,
                                       const AREA& area) const;
    // Only the kept backup may be the gauge's, from its own port: asked about as before.
    static bool KeptAlone(const std::vector<COPY>& copies);
    // Copies beside the kept backup (or a lone set-aside copy in its place) offered: the kept one taken (its
    // file following the unit to its port), another one taken in its place (the kept one, in its file first,
    // set aside for its unit), or none.
    enum class Took { Kept, Other, None };
    Took OfferBesideKept(const std::vector<COPY>& copies, const GAUGE_LOOK& gauge);
    // Offers a set-aside copy of the unit's own port alone; inTheWay as TakeCopy.
    KeptFile OfferAside(const COPY& aside, const GAUGE_LOOK& gauge, const OWN_BACKUP_FILE* inTheWay);
    // The question about the found file of the unit's own port, or its mark where the gauge holds its data.
    KeptFile AskFoundFile(const OWN_BACKUP_FILE& f, const GAUGE_LOOK& gauge, const OWN_LOOK& own);
    // The box about a found file that may not be the connected unit's: it stays for its own unit.
    KeptFile RefuseFoundFile(const OWN_BACKUP_FILE& f, const GAUGE_LOOK& gauge, const OWN_LOOK& own,
                             const AREA& area);
    // The kept backup's unit is now on port: the file says so.
    void MoveToPort(const std::string& port);
    // false, with the report naming both sides, when the Own area read holds another unit's data.
    bool OwnAreaIsTheUnits(const std::vector<uint8_t>& now);
    std::string OtherGaugeReport(const OWN_BACKUP_ID& gauge) const;
    // SAMPLE_EXIT_OTHER_UNIT, or SAMPLE_EXIT_OTHER_PORT where only the port tells it from the backup's.
    int OtherUnitCode(const AREA& area, const OWN_BACKUP_ID& gauge) const;

    mutable std::mutex statusMutex_;
    std::string status_ = "Operation wait...";
    std::vector<uint8_t> backup_, current_, merge_;
    // What the next Finish merges against: the backup, or what a Finish that did not end was writing.
    std::vector<uint8_t> base_;
    bool baseFromFinish_ = false;
    std::vector<RANGE> calibParams_;
    bool backupValid_ = false;
    bool erased_ = false;
    bool fileOwned_ = false;  // the backup file holds this backup
    bool pec_ = false;
    OWN_BACKUP_FILE file_;  // what the file says besides the data
    bool identified_ = false;
    OWN_BACKUP_ID gaugeId_;  // what Identify read
    KeptFile choice_ = KeptFile::None;
    std::string report_;
    std::string fileNote_;
    std::string asidePath_;  // the set-aside file this backup came from, marked when it is written back
    platform::FileLock lock_;
    int holds_ = 0;  // nested holds of the folder's lock
    std::string heldBy_;
    bool noLock_ = false;  // the last hold was refused: the lock file could not be opened
};

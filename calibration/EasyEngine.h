#pragma once
// The easy calibration forms (CInitCalibEasyView2, five cells; CInitCalib90EasyView2, ten cells) without
// their widgets. Ready reads the cell counts and the calibration mode from the Fixed data, backs the Own
// area up and writes it back with its calibration parameters blank; each execute button stores its
// reference and runs its calibration; Finish merges the fresh calibration values into the backup and writes
// it back. The Own data go through COwnBackup, so a failure at any point keeps the backup and says which
// area is left incomplete. A step runs as Begin (interface thread) -> Work (a worker) -> End (interface
// thread); Run does all three in place for tests.
#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "calibration/CalibProtocol.h"
#include "calibration/OwnBackup.h"

enum class EasyFamily { FiveCell, TenCell };
enum class EasyGroup { Low, High, Current, Temperature, BatSp, BatSn };

// One execute button with its reference and result boxes.
struct EASY_STEP {
    const char* name;     // object-name stem
    const char* caption;  // the button
    EasyGroup group;
    int row;          // voltage row (0..5 five-cell, 0 ten-cell); -1 for the other groups
    bool lowPoint;    // not calibrated in 1-point mode
    RefUnit unit;     // of the reference box
    REF_RANGE range;  // the typed value's range (series times it for the Vin12 rows)
    bool seriesRange;
    bool hasReference;
    bool askReady;  // "Are you ready to supply the reference value ?"
};

// What a step sends: references (target, value), then execute codes with their failure texts.
struct EASY_PLAN {
    std::vector<std::pair<int, long>> refs;
    std::vector<std::pair<int, std::string>> codes;
    std::string success;
};

struct EASY_STEP_STATE {
    bool visible = true, enabled = false, refWritable = false, done = false;
    std::string caption, ref, result;  // result: "", "OK", "NG", "-"
};

struct EASY_STATE {
    std::vector<EASY_STEP_STATE> step;
    bool ready = true, finish = false, blockMode = true, modeButtons = true;
    bool groupVisible[6] = {true, true, true, true, true, true};
    bool blockChoice = true;  // the "Voltage Calibration" radio group is shown
    std::string voltageText, currentText, temperatureText, batSpText, batSnText, info;
    std::string after[5];  // Voltage, Current, Temp.1..3 after calibration
    std::string afterLabel[5] = {"Voltage", "Current", "Temp.1", "Temp.2", "Temp.3"};
    bool afterVisible[5] = {true, true, true, true, true};
};

// The progress box of an Own or Fixed transfer: open while one runs; after it, its end text (a failure
// keeps the box open with its OK button until the user closes it).
enum class EasyTransfer { None, Read, Write };
struct EASY_PROGRESS {
    EasyTransfer kind = EasyTransfer::None;
    bool open = false, failed = false;
    int pos = 0;
    std::string text;
};

namespace easy {
// The Own parameter names whose value a step's reference box shows (lower case).
std::vector<std::string> RefNames(const std::string& step);
uint32_t LittleEndian(const uint8_t* p, int size);
// What the form shows while the Own backup works: its status text (nullptr: the text shown stays) and the
// transfer its progress box watches, from the backup's own status and the write's phase.
struct PHASE {
    const char* status;
    EasyTransfer transfer;
};
PHASE PhaseOf(const std::string& backupStatus, int writePhase, bool finishing);
// "[Read]Preparation Now !", "[Write]Preparation Compleate !", "[Read]Failure !!\nFail Cause <Read Memory>"
std::string ProgressText(EasyTransfer kind, const char* what);
std::string FailCause(int threadExit);
std::string ExitStatus(int code, bool finishing, bool fiveCell);
}  // namespace easy

class CEasyEngine {
  public:
    enum class Op { Ready, Execute, Finish, Restore };
    static constexpr int kRefused = 100;     // Work's code when Begin already told why
    static constexpr int kPecRefused = 101;  // Finish: the PEC could not be switched off; nothing was done

    explicit CEasyEngine(EasyFamily family);
    void OnInitialUpdate();

    EasyFamily Family() const { return family_; }
    const std::vector<EASY_STEP>& Steps() const { return *steps_; }
    int StepIndex(const std::string& name) const;  // -1 when absent
    EASY_STATE& State() { return state_; }
    std::string Status() const;
    EASY_PROGRESS Progress() const;
    bool Busy() const { return busy_; }
    int Series() const { return series_; }
    int Parallel() const { return parallel_; }
    bool OnePoint() const { return onePoint_; }
    bool ModelFlag() const { return modelFlag_; }
    COwnBackup& Backup() { return backup_; }
    CCalibDoc& Document() { return doc_; }

    // The close guard's flag: 0 while the Own data wait for Finish.
    int finished = 1;
    // The user chose at opening to write a kept backup back: the view runs Op::Restore.
    bool RestoreAsked() const { return backup_.RestoreAsked(); }

    void SetBlockMode(bool block);
    // Whether a click on a step's reference box opens the range dialog, and with which range.
    bool RefEntryAllowed(int step) const;
    REF_RANGE RangeOf(int step) const;  // five-cell: "in Block" / "individually"
    EASY_PLAN PlanOf(int step, long value) const;

    bool Begin(Op op, int step = 0);
    int Work(Op op, int step = 0);
    void End(Op op, int code, int step = 0);
    int Run(Op op, int step = 0);  // -1 when Begin refused
    // Asked before the form closes: the pending backup is in its file, or the form stays (a box says why).
    bool MayClose();

  private:
    void LayoutFromOwnNames();
    void SetStatus(const std::string& text);
    void SetProgress(EasyTransfer kind, bool ended, int threadExit = 0);
    void EndProgress(Op op, int code);
    void Fail(const std::string& status, const std::string& box);
    bool ScanFixed(bool* allFound);
    bool FindReferences();
    std::vector<COwnBackup::RANGE> CalibrationParams() const;
    void ShowReferences();
    void EnableSteps();
    void Explain();
    int ReadyWork();
    int ExecuteWork(int step);
    int FinishWork(bool restore);
    COwnBackup::KeptFile OfferKeptFile();
    bool BeginReady();
    // What a step runs: Ready and Finish may run a restore the user chose in their place.
    Op Running(Op op) const { return op == Op::Ready || op == Op::Finish ? running_ : op; }
    bool OnTheReadyUnit();
    void EndStep(Op op, int code, int step);
    bool Prologue();
    void ReadAfterValues();
    bool SendResetWords();
    bool Required(int step) const;
    int Prompt(const std::string& status, bool boxWithoutPrefix);
    bool IsFiveCell() const { return family_ == EasyFamily::FiveCell; }

    EasyFamily family_;
    const std::vector<EASY_STEP>* steps_;
    CCalibDoc doc_;
    COwnBackup backup_;
    EASY_STATE state_;
    std::string device_;
    CalibModel model_ = CalibModel::Other;
    bool modelFlag_ = false;  // ten-cell GLX7-U, GLX7-T: no pack voltage, no MCU BG
    bool ldoUsed_ = true, temp2Used_ = true, temp3Used_ = true;
    int series_ = 1, parallel_ = 1;
    bool onePoint_ = false;
    std::vector<std::pair<int, int>> refOffsets_;  // per step: Own offset and size of its shown reference
    long pendingValue_ = 0;                        // Execute: the parsed reference
    bool busy_ = false;
    Op running_ = Op::Ready;
    mutable std::mutex statusMutex_;
    mutable std::string status_ = "[Status]\nOperation wait...";
    EASY_PROGRESS progress_;
    std::atomic<bool> resetting_{false};    // ten-cell Finish: the reset words are on their way
    std::string workStatus_;                // set by Work, shown by End
    std::atomic<bool> backupPhase_{false};  // the status comes from COwnBackup
    int resetFailed_ = 0;                   // the reset word that failed (1..3)
    bool calibrating_ = false;              // this form's last Ready succeeded; no Finish since
};

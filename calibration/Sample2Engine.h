#pragma once
// The calibration form with Own-data backup (CInitCalib90SampleView2) without its widgets: the layout by
// device and the CALIB_ALL option, which controls are enabled, the Cal and Ref chains, Ready and Finish
// around the Own backup, Check Mode and the raw AD dump. The view shows State() and forwards the user's
// actions; a step runs as Begin (interface thread) -> Work (a worker) -> End (interface thread), and Run
// does all three in place for tests.
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "calibration/CalibProtocol.h"
#include "calibration/OwnBackup.h"

// Boxes and their buttons, indexed alike: the low boxes of rows 1..10, the high boxes of rows 1..10, the
// TotalCellVoltage pair, Discharge, Temperature; then the "0A" Cal button, which has no box.
enum SAMPLE2_SLOT : int {
    SLOT_LOW = 0,
    SLOT_HIGH = 10,
    SLOT_TOTAL_L = 20,
    SLOT_TOTAL_H = 21,
    SLOT_DISCHARGE = 22,
    SLOT_TEMPERATURE = 23,
    SLOT_ZERO = 24,
    SLOT_NUM = 25,
};

struct SAMPLE2_CTRL {
    bool visible = true;
    bool enabled = false;  // the box and its button
    std::string caption;   // the group box
    std::string text;      // the reference box
};

struct SAMPLE2_STATE {
    std::array<SAMPLE2_CTRL, SLOT_NUM> slot;
    bool ready = true, finish = false, checkMode = true, getAd = true;
    std::string mode;  // the mode box
    bool modeRed = false;
    std::vector<std::string> adLines;
};

// The device's row of the model table.
struct SAMPLE2_MODEL {
    std::vector<std::string> devices;  // empty: any other
    int cells;
    const char* captionWord;
    const char* referenceWord;
    std::vector<int> lowChain, highChain;
    std::vector<int> adSkipped;  // entries of the AD table not read
    bool totalButtonForPack;     // targets 10/11 disable the total buttons
};
const SAMPLE2_MODEL& Sample2ModelOf(const std::string& device);

class CSample2Engine {
  public:
    enum class Op { Ready, Finish, CalRef, GetAd, Restore };
    static constexpr int kPrecheckFailed = 100;  // Work's code when a box already said why

    CSample2Engine();
    void OnInitialUpdate();

    SAMPLE2_STATE& State() { return state_; }
    const SAMPLE2_MODEL& Model() const { return *model_; }
    std::string Status() const;  // the status label
    bool Busy() const { return busy_; }
    bool CalibAll() const { return calibAll_; }
    int Series() const { return series_; }
    bool OnePoint() const { return onePoint_; }
    COwnBackup& Backup() { return backup_; }
    CInitCalib90Doc& Document() { return doc_; }

    // The close guard's flag: 0 while the Own data wait for Finish.
    int finished = 1;
    // The user chose at opening to write a kept backup back: the view runs Op::Restore.
    bool RestoreAsked() const { return backup_.RestoreAsked(); }

    bool Begin(Op op, int slot = 0);
    int Work(Op op, int slot = 0);
    void End(Op op, int code);
    int Run(Op op, int slot = 0);  // -1 when Begin refused
    void OnBtnCheckMode();
    // Asked before the form closes: the pending backup is in its file, or the form stays (a box says why).
    bool MayClose();

    // The targets a button runs, in order (none for a hidden one).
    std::vector<int> TargetsOf(int slot) const;
    std::optional<int> BoxOfTarget(int target) const;
    std::optional<int> ButtonOfTarget(int target) const;

  private:
    void Layout();
    void CalibRefCtrl(bool enable);
    void ExecCalibAndWriteRef(int target);
    int ReadyWork();
    int GetAdWork();
    bool CheckEscapeSMBusBoot();
    bool GetSeriNum();
    bool GetCalibMode();
    std::optional<uint16_t> GetMode();
    void DispRefVal();
    void SetStatus(const std::string& text);
    void UpdateFinished();
    COwnBackup::KeptFile OfferKeptFile();
    bool BeginReadyWithKeptBackup();
    // What a step runs: Ready and Finish may run a restore the user chose in their place.
    Op Running(Op op) const { return op == Op::Ready || op == Op::Finish ? running_ : op; }
    void TellFileNote();

    CInitCalib90Doc doc_;
    COwnBackup backup_;
    SAMPLE2_STATE state_;
    const SAMPLE2_MODEL* model_;
    bool calibAll_ = false;
    int series_ = 10;
    bool onePoint_ = false;
    bool busy_ = false;
    Op running_ = Op::Ready;
    bool savedReady_ = true, savedFinish_ = false;  // kept by Cal and Ref and Get AD
    bool calibrating_ = false;                      // this form's last Ready succeeded; no Finish since
    mutable std::mutex statusMutex_;
    std::string status_ = "Operation wait...";
};

#pragma once
// The step-by-step calibration forms (CInitCalib90SampleView for ten cells, CInitCalibSampleView for five)
// without their widgets. One engine serves both: a family row gives the document, the target table and
// the few places where the two differ. Ready erases the whole data flash without a backup, resets the gauge
// and checks it came up in initial-calibration mode; then each target's Calib and Ref succeed once per
// Ready, and a per-cell target and its all-cells counterpart exclude each other.
//
// A step that talks to the gauge for long runs as Begin (interface thread) -> Work (a worker) -> End
// (interface thread); Run does all three in place.
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "calibration/CalibProtocol.h"

inline constexpr int kRefTextMax = 9;  // characters a reference box gives

// Where a target's group box stands on the form.
enum class SampleSection { Voltage, Current, Temperature, Other };

// One target's controls.
struct SAMPLE_CONTROL {
    int target;
    const char* caption;  // the group box
    bool reference;       // a reference box and a Ref button
    RefRow row;           // the range row of the reference box
    SampleSection section;
    int column;                   // inside the section
    const char* outer = nullptr;  // a group box around targets of one column
};

// How the reset after the erase is sent.
enum class SampleReset { Subcommand, Guard };

struct SAMPLE_FAMILY {
    const char* view;  // class name of the form
    CalibDocKind document;
    int cells;     // per-cell targets at each point
    int lowCell;   // target of cell 1, low point
    int highCell;  // target of cell 1, high point
    int allLow;    // the all-cells targets
    int allHigh;
    int temperature;
    SampleReset reset;
    bool invalidLimit;    // CALIB_INVALID_LIMIT shuts the reference entry
    bool typedReference;  // the reference boxes take typed text (else only the range dialog writes them)
    bool sectionFont;     // the section titles get the semibold font
    std::vector<SAMPLE_CONTROL> controls;
};
const SAMPLE_FAMILY& TenCellFamily();   // CInitCalib90SampleView
const SAMPLE_FAMILY& FiveCellFamily();  // CInitCalibSampleView

// Colours the form paints: result text and reference box background.
enum class SampleInk { Black, Red, Grey };
enum class SampleFill { Grey, Yellow, White };

struct SAMPLE_RESULT {
    std::string text = "Result";
    SampleInk ink = SampleInk::Grey;
};

struct SAMPLE_TARGET {
    bool calibEnabled = false;
    bool refEnabled = false;
    SAMPLE_RESULT calib, ref;
    std::string text;  // the reference box
    SampleFill fill = SampleFill::Grey;
    bool refDone = true;  // the reference box takes no input until the next Ready
    // Since the data flash was erased: the target's calibration / reference is in the gauge, or not needed
    // (its counterpart or a missing cell). The close guard asks while one is missing.
    bool calibSettled = false;
    bool refSettled = false;
};

struct SAMPLE_STATE {
    std::array<SAMPLE_TARGET, CALIB_TARGET_90_NUM> target;
    std::string series = "Series number : ";
    std::string mode;
    bool modeRed = false;
    bool eraseDf = false, reset = false;
};

// What the range dialog of a reference box starts with.
struct SAMPLE_ENTRY {
    std::string text;
    REF_RANGE range;
};

// Ready's outcome.
enum SAMPLE_READY : int {
    SAMPLE_READY_CALIB = 0,  // in initial-calibration mode
    SAMPLE_READY_NOT_CALIB,  // up, but not in that mode (Ready still succeeds)
    SAMPLE_READY_SERIES,     // series count unread: nothing was sent
    SAMPLE_READY_ERASE,      // the erase write failed: the data flash may be erased
    SAMPLE_READY_RESET,      // erased, the reset failed
    SAMPLE_READY_MODE,       // erased and reset, the mode unread
};

// The sentence added where the data flash is (or may be) left erased.
inline constexpr const char* kDataFlashErasedNote =
    "The data flash is erased: the gauge holds no calibration data until every target is calibrated "
    "again (press Ready).";
inline constexpr const char* kDataFlashMayBeErasedNote =
    "The data flash may be erased: the gauge may hold no calibration data until every target is "
    "calibrated again (press Ready).";
inline constexpr const char* kSampleCloseQuestion =
    "The data flash was erased and not every target is calibrated yet.\nThe gauge has no complete "
    "calibration data.\n\nDo you close this dialog ? ";

class CSampleEngine {
  public:
    enum class Op { Ready, Calib, Ref };

    explicit CSampleEngine(const SAMPLE_FAMILY& family);
    void OnInitialUpdate();

    const SAMPLE_FAMILY& Family() const { return family_; }
    const SAMPLE_STATE& State() const { return state_; }
    const SAMPLE_TARGET& Target(int target) const { return state_.target[size_t(target)]; }
    const SAMPLE_CONTROL* Control(int target) const;
    CCalibDoc& Document() { return doc_; }
    int Series() const { return series_; }
    bool Busy() const { return busy_; }
    // The data flash was erased and a target's calibration or reference is still missing.
    bool Incomplete() const;

    // Typed text of a reference box (ignored where the boxes are read-only).
    void SetText(int target, const std::string& text);
    // The reference entry on a click of the box: the dialog's start, or nothing when the box takes no
    // input. EndEntry takes the dialog's accepted text.
    std::optional<SAMPLE_ENTRY> BeginEntry(int target) const;
    void EndEntry(int target, const std::string& text);

    bool Begin(Op op, int target = 0);
    int Work(Op op, int target = 0);
    void End(Op op, int code, int target = 0);
    int Run(Op op, int target = 0);  // -1 when Begin refused

    void OnBtnMode();
    void OnBtnEraseDF();
    void OnBtnReset();

  private:
    SAMPLE_TARGET& At(int target) { return state_.target[size_t(target)]; }
    int ReadyWork();
    void ReadyEnd(int code);
    void ReadyFailed();
    void CloseTargets(int target, bool calib);
    void CloseCalib(int target);
    void CloseRef(int target);
    bool IsLowCell(int target) const;
    bool IsHighCell(int target) const;
    bool Refuse(int target, const std::string& text);
    bool OnErasedPort();  // else says why, and the step is refused
    bool SendReset();
    std::optional<uint16_t> ReadMode();
    void ShowMode(std::optional<uint16_t> word);

    const SAMPLE_FAMILY& family_;
    CCalibDoc doc_;
    SAMPLE_STATE state_;
    int series_ = 0;
    bool busy_ = false;
    bool erased_ = false;     // an erase was sent since the form opened
    std::string erasedPort_;  // the port of the gauge the last erase went to
    long value_ = 0;          // Ref: the checked value on its way to the worker
    // Ready's readings, from the worker to End.
    std::optional<uint16_t> readSeries_, readMode_;
};

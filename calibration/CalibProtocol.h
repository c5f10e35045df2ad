#pragma once
// The calibration command protocol shared by every calibration view: the three documents (one class with
// the timing of each), the target numberings, the reference ranges and the strict reading of reference
// texts. Every operation opens and closes its own port session (the link lease) and blocks its caller.
#include <array>
#include <optional>
#include <string>
#include <string_view>

// Targets of the CInitCalibDoc views (0..22).
enum CALIB_TARGET : int {
    CALIB_CELL1_L = 0,  // .. 4: cells 1 to 5, low point
    CALIB_CELL1_H = 5,  // .. 9: high point
    CALIB_VIN12_L = 10,
    CALIB_VIN12_H = 11,
    CALIB_ALL_L = 12,
    CALIB_ALL_H = 13,
    CALIB_ZERO = 14,
    CALIB_DISCHARGE = 15,
    CALIB_TEMP = 16,
    CALIB_TEMP2 = 17,
    CALIB_LDO = 18,  // also the third thermistor
    CALIB_BAT_SP_L = 19,
    CALIB_BAT_SP_H = 20,
    CALIB_BAT_SN_L = 21,
    CALIB_BAT_SN_H = 22,
    CALIB_TARGET_NUM = 23,
};

// Charger targets of CInitCalibAdvancedView.
enum CHG_CALIB_TARGET : int {
    CHG_CALIB_VOLT_L = 32,
    CHG_CALIB_VOLT_H = 33,
    CHG_CALIB_CURR_ZERO = 36,
    CHG_CALIB_CURR_REF = 37,
};

// Targets of the CInitCalib90Doc views (0..45).
enum CALIB_TARGET_90 : int {
    CALIB90_CELL1_L = 0,  // .. 9
    CALIB90_PACK_L = 10,  // VIN12 on GLX7-D, -E, -R
    CALIB90_PACK_H = 11,
    CALIB90_ALL_L = 12,
    CALIB90_ALL_H = 13,
    CALIB90_ZERO = 14,
    CALIB90_DISCHARGE = 15,
    CALIB90_TEMP = 16,
    CALIB90_CELL1_H = 32,  // .. 41
    CALIB90_MCU_BG = 42,
    CALIB90_CREG2 = 43,
    CALIB90_TOTAL_L = 44,
    CALIB90_TOTAL_H = 45,
    CALIB_TARGET_90_NUM = 46,
};

// Targets of the CInitCalib90StdDoc views.
enum CALIB_TARGET_90_STD : int {
    CALIB90STD_CELL1_L = 0,   // .. 9
    CALIB90STD_CELL1_H = 16,  // .. 25
    CALIB90STD_ALL_L = 32,
    CALIB90STD_ALL_H = 33,
    CALIB90STD_PACK_L = 34,
    CALIB90STD_PACK_H = 35,
    CALIB90STD_TOTAL_L = 36,
    CALIB90STD_TOTAL_H = 37,
    CALIB90STD_ZERO = 38,
    CALIB90STD_DISCHARGE = 39,
    CALIB90STD_TEMP1 = 40,  // .. 42
    CALIB90STD_MCU_BG = 43,
    CALIB90STD_CREG2 = 44,
};

// What a status word of CalibControl says.
enum class CalibStatus { Busy, Done, Failed };
CalibStatus ClassifyCalibStatus(uint16_t word);

// Which document, and so which timing and boxes.
enum class CalibDocKind { Calib, Calib90, Calib90Std };

struct CALIB_DOC_TIMING {
    CalibDocKind kind;
    const char* document;      // class name
    int polls;                 // status reads before the timeout
    int waitAfterExecuteMs;    // after the execute write
    bool boxAfterEverySend;    // a box after every execute (unless EASY_CALIB), else on failure only
    int waitBeforeReadBackMs;  // after the reference write
    bool invalidLimitOption;   // reads CALIB_INVALID_LIMIT
};
const CALIB_DOC_TIMING& TimingOf(CalibDocKind kind);

// Texts of the protocol.
inline constexpr const char* kCalibSucceeded = "Calibration Succeeded.";
inline constexpr const char* kCalibFailed = "Calibration failed !";
inline constexpr const char* kCalibTimeout = "Calibration timeout !";
inline constexpr const char* kCalibCommError = "Communication error !";
inline constexpr const char* kRefOutOfWord = "Reference value is out of range (0 to 65535) !";

// One document of the three. The slot lists of ReadRefData are given by the document kind.
class CCalibDoc {
  public:
    explicit CCalibDoc(CalibDocKind kind);
    virtual ~CCalibDoc() = default;

    void OnNewDocument();  // the title; reads the invalid-limit flag where the document has it
    const std::string& Title() const { return title_; }
    CalibDocKind Kind() const { return timing_.kind; }

    int SendCalibCommand(long code);
    int WriteRefData(int target, long value);
    int WriteRefData_Chg(CHG_CALIB_TARGET target, long value) { return WriteRefData(target, value); }
    int GetInvalidLimitFlag(int* flag) const;
    // Slots: 14 (CInitCalibDoc), 28 (CInitCalib90StdDoc); 0 for CInitCalib90Doc, which has none.
    int ReadRefData(long* values);
    int ReadRefData_Chg(long* values);  // 4 slots
    static int RefSlotCount(CalibDocKind kind);

  private:
    int ReadTargets(const int* targets, int count, long* values);
    void Report(int result, const std::string& text, bool success) const;

    const CALIB_DOC_TIMING& timing_;
    std::string title_;
    int invalidLimit_ = 0;
};

class CInitCalibDoc : public CCalibDoc {
  public:
    CInitCalibDoc() : CCalibDoc(CalibDocKind::Calib) {}
};
class CInitCalib90Doc : public CCalibDoc {
  public:
    CInitCalib90Doc() : CCalibDoc(CalibDocKind::Calib90) {}
};
class CInitCalib90StdDoc : public CCalibDoc {
  public:
    CInitCalib90StdDoc() : CCalibDoc(CalibDocKind::Calib90Std) {}
};

// ---- Reference values ----

// The unit a reference text is typed in, and what the gauge takes.
enum class RefUnit {
    MilliVolt,  // mV, whole numbers
    MilliAmp,   // mA, whole numbers
    DegC,       // degrees C (fraction allowed) -> 0.1 K
    Volt,       // V (fraction allowed) -> mV
    Amp,        // A (fraction allowed) -> mA
};

// A reference box's range, in the typed unit (unitKind as the range dialog shows it: 1 mV, 2 mA, 3 degC).
struct REF_RANGE {
    int max;
    int min;
    int unitKind;
};

// The range rows of the step-by-step views.
enum class RefRow { CellLow, CellHigh, Discharge, Temperature, SeriesLow, SeriesHigh };
REF_RANGE RangeOf(RefRow row, int series);

// Why a reference text was refused.
enum class RefError { None, Empty, NotANumber, OutOfRange };
struct REF_VALUE {
    RefError error = RefError::None;
    long value = 0;  // in the gauge's unit (mV, mA, 0.1 K)
};
// Reads text strictly (optional sign, digits, a fraction only where the unit allows it, nothing else);
// converts exactly (decimal digits, truncated toward zero) and checks the typed number against range when
// given and the result against 0..65535.
REF_VALUE ParseReference(std::string_view text, RefUnit unit, const std::optional<REF_RANGE>& range = {});
// The sentence for a refused text ("" for None).
std::string RefErrorText(RefError error, const std::optional<REF_RANGE>& range);

// ---- Models ----

// The five-cell models whose easy form calibrates the cells without the block choice: GLW7-A (which also
// has the BAT SP channel) and GLW7-C. Every other device name is Other.
enum class CalibModel { Other, Glw7A, Glw7C };
CalibModel CalibModelOf(std::string_view device);

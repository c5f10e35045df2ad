#pragma once
// The advanced calibration forms (CInitCalibAdvancedView, five cells; CInitCalib90AdvancedView, ten cells)
// without their widgets: one plain button per calibration target, and the store passes that write every
// typed reference whose slot the gauge does not hold yet. Every typed value is read strictly before anything
// is sent; a store that fails marks its edit "NG" and the pass reports how many failed. A step runs as
// Begin (interface thread) -> Work (a worker) -> End (interface thread); Run does all three in place.
#include <string>
#include <vector>

#include "calibration/CalibProtocol.h"

enum class AdvancedFamily { FiveCell, TenCell };
enum class AdvGroup { Low, High, Current, Vin12, Temperature, ChargerVolt, ChargerCurr, Internal };

// One target button and its value edit.
struct ADV_CONTROL {
    const char* name;  // object-name stem
    const char* caption;
    AdvGroup group;
    int target;
    bool edit;     // has a value edit
    RefUnit unit;  // of the edit: V, A or degrees C
    bool lowSide;  // disabled in 1-point mode
};

struct ADV_CONTROL_STATE {
    bool visible = true, enabled = true;
    std::string text;
};

struct ADV_STATE {
    std::vector<ADV_CONTROL_STATE> control;
    bool chargerVisible = false, onePointVisible = false, onePoint = false;
    std::string vin12Caption = "VIN12 Voltage";
};

// A store pass over a slot list: what it writes and which edits it marks.
struct STORE_SLOT {
    int slot;
    int control;  // index in the control table
};
struct STORE_PLAN {
    enum class Kind { AllWritten, Ask, Go } kind = Kind::Go;
    std::vector<std::pair<int, long>> writes;  // control, value
    std::vector<int> skipped;                  // controls whose edit shows "Skipped"
    std::string refused;                       // a typed text that is no value: nothing is sent
};

class CAdvancedEngine {
  public:
    enum class Op { Target, Store, StoreCharger };

    explicit CAdvancedEngine(AdvancedFamily family);
    void OnInitialUpdate();

    AdvancedFamily Family() const { return family_; }
    const std::vector<ADV_CONTROL>& Controls() const { return *controls_; }
    int ControlIndex(const std::string& name) const;
    ADV_STATE& State() { return state_; }
    CCalibDoc& Document() { return doc_; }
    bool Busy() const { return busy_; }
    void OnClickedCheck1Point(bool checked);

    // The plan of a pass from the slots read back (0xFFFF: not written); charger: the charger pass.
    STORE_PLAN PlanStorePass(const std::vector<long>& slots, bool charger) const;

    bool Begin(Op op, int control = 0);
    int Work(Op op, int control = 0);
    void End(Op op, int code);
    int Run(Op op, int control = 0);  // -1 when Begin refused

  private:
    void PlanSide(const std::vector<long>& slots, AdvGroup side, STORE_PLAN& plan) const;
    bool StoreOne(int control, const std::vector<long>& slots, int slot, STORE_PLAN& plan) const;
    bool AllCellsQualify(const std::vector<long>& slots, AdvGroup side) const;
    bool BootModeCheck();
    bool ReadSlots(bool charger, std::vector<long>& slots);
    int StorePass(bool charger);

    AdvancedFamily family_;
    const std::vector<ADV_CONTROL>* controls_;
    const std::vector<STORE_SLOT>* slots_;
    CCalibDoc doc_;
    ADV_STATE state_;
    std::string device_;
    bool busy_ = false;
};

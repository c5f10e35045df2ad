#pragma once
// The demonstration screen without a window: one-time and periodic reading of the pack's words, what the
// screen shows of them (status, voltage, current, temperature, cells with balancing, FETs, the arrow
// animation) and the three IC buttons. The Qt view (CDemo90View) paints DEMO_DISPLAY and runs timer 0.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

class CPortSession;

// The document of "Demonstration": the screen keeps no data beyond its view.
class CDemo90Doc {};

inline constexpr int kDemoCommandCount = 17;
inline constexpr int kDemoCellMax = 10;
inline constexpr int kDemoFailLimit = 3;  // failed reads that end a pass

// One entry of the demonstration command list.
struct DEMO_COMMAND {
    int code = 0;
    int ok = 0;     // 1: read in the last pass
    int value = 0;  // last word read
};

enum DEMO_INDEX : int {
    DEMO_TEMPERATURE = 0,
    DEMO_VOLTAGE = 1,
    DEMO_CURRENT = 2,
    DEMO_BATTERY_STATUS = 3,
    DEMO_CELL1 = 4,  // to DEMO_CELL1 + 9
    DEMO_OPERATION_STATUS = 14,
    DEMO_FET = 15,
    DEMO_BALANCING = 16,
};

enum class DemoAnimation : int { Idle = 0, Charging = 1, Discharging = 2 };

struct DEMO_CELL_TEXT {
    std::string voltage;
    std::string balancing;
    bool red = false;  // balancing "On"
};

// What the screen shows.
struct DEMO_DISPLAY {
    std::string status, mode, voltage, current, temperature;
    std::array<DEMO_CELL_TEXT, kDemoCellMax> cells{};
    bool chargeFet = false, dischargeFet = false;
    DemoAnimation animation = DemoAnimation::Idle;
    int phase1 = 0, phase2 = 0;  // phase counters of the two arrow pictures
};

class IDemo90Sink {
  public:
    virtual ~IDemo90Sink() = default;
    virtual void DisplayChanged() {}
    virtual void ButtonsChanged() {}  // Get Data One Time, Start, Stop, the IC buttons, timer 0
};

struct DEMO_BUTTONS {
    bool getData = true, start = true, stop = false, ic = true;
};

class CDemo90Engine {
  public:
    explicit CDemo90Engine(IDemo90Sink* sink = nullptr);
    void SetSink(IDemo90Sink* sink);

    // View creation: the number of cells (asks the gauge) and the grid rows.
    void OnInitialUpdate();

    void OnBtnGetDataOneTime();
    void OnBtnStart();
    void OnBtnStop();
    void OnTimer(int id);
    void OnBtnSwReset();
    void OnBtnSleep();
    void OnBtnPowerDown();

    // One pass over the command list and the display update.
    void GetDataOnce();
    void UpdateDisplay();

    std::string interval = "500";
    const DEMO_DISPLAY& Display() const { return display; }
    const DEMO_BUTTONS& Buttons() const { return buttons; }
    bool TimerRunning() const { return timerRunning; }
    long TimerInterval() const { return timerInterval; }
    int CellCount() const { return cellCount; }
    int GridRows() const { return gridRows; }
    const std::array<DEMO_COMMAND, kDemoCommandCount>& Commands() const { return commands; }

    // Pure rules.
    static int CellsOfDevice(std::string_view device, int otherDevices);
    static int GridRowsOfDevice(std::string_view device);
    static int CellsReadOfDevice(std::string_view device);  // cells the pass reads
    // The next animation state for a current, from the state before.
    static void Animate(int currentMa, DemoAnimation& state, int& phase1, int& phase2);

  private:
    bool LeaveBootMode();  // the boot-mode check; false when the button is abandoned
    // The pack's cells (0x5C; the device's count when it does not answer), for the port the session opened.
    void AskCellCount(CPortSession& session);
    void SetButtons(const DEMO_BUTTONS& b);
    void SendWords(std::initializer_list<std::pair<int, uint16_t>> writes, const char* sent,
                   const char* failed, bool numbered);

    IDemo90Sink nullSink;
    IDemo90Sink* sink;
    std::array<DEMO_COMMAND, kDemoCommandCount> commands{};
    DEMO_DISPLAY display;
    DEMO_BUTTONS buttons;
    int cellCount = 10;
    std::string cellPort;  // the port whose pack told cellCount
    int gridRows = 10;
    bool timerRunning = false;
    long timerInterval = 0;
};

inline constexpr const char* kDemoIntervalEmpty = "Interval time is empty !";
inline constexpr const char* kDemoIntervalInvalid =
    "Interval time must be a number of milliseconds above 0 !";

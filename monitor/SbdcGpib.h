#pragma once
// The logger's GPIB measurement: the Setting sequence over the optional GPIB library, the measurement
// thread `GpibMeasThread` driven by thread messages (measure, configure, close), and the readings of one
// tick for the log row and the status text. A library that hangs never freezes the window: every wait of
// the interface thread on the measurement thread is bounded, and the last finished readings stay.
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "monitor/SbdcTypes.h"
#include "optional/KtxCtrl.h"

inline constexpr const char* kGpibVersionMessage =
    "If you want to use this function, could you use DLL file version 4.0 or more, please.\n\nThe placing "
    "DLL "
    "file version is Ver%d.%d.";
inline constexpr const char* kGpibListFailure = "Failed to get instruments information !";
inline constexpr const char* kGpibNoMeter = "Digital Multi Meter is not connected !";
inline constexpr const char* kGpibPleaseSetting = "Please Setting";
inline constexpr const char* kGpibSettingCaption = "GPIB Setting";
inline constexpr int kGpibMinMajorVersion = 4;
inline constexpr const char* kGpibTwoChannelName = "7352A";  // the meter whose channel B can be chosen

// Thread messages of the measurement thread.
enum GPIB_THREAD_MESSAGE : int {
    GPIB_MSG_MEASURE = 0x8001,
    GPIB_MSG_CONFIGURE = 0x8002,
    GPIB_MSG_CLOSE = 0x8003
};

// The library's entry points the measurement uses; null ones when the library is absent.
struct GPIB_ENTRIES {
    KTX_GPIB_GetDriverVersion_t getDriverVersion = nullptr;
    KTX_GPIB_Initialize_t initialize = nullptr;
    KTX_GPIB_Initialize_t updateInstrInfo = nullptr;
    KTX_GPIB_Finalize_t finalize = nullptr;
    KTX_GPIB_GetInstrName_t getInstrName = nullptr;
    KTX_GPIB_Handle_t open = nullptr;
    KTX_GPIB_Handle_t close = nullptr;
    KTX_GPIB_SetFunc_t setMeasurementFunc = nullptr;
    KTX_GPIB_SetFunc_t setMeasurementFunc2ch = nullptr;
    KTX_GPIB_Read_t readMeasurementValue = nullptr;
    KTX_GPIB_Read2_t readMeasurementValue2 = nullptr;

    static GPIB_ENTRIES FromApp();  // the loaded library when it is present, else all null
    bool Complete() const;
};

// The GPIB settings of the logger view.
struct ST_GPIB_CTRL_INFO {
    KTX_GPIB_INFO instruments[KTX_GPIB_MAX_INSTRUMENTS] = {};
    int count = 0;
    int selected = 0;  // index into instruments
    int functionA = KTX_GPIB_DCV;
    int functionB = KTX_GPIB_DCV;
    int resolution = KTX_GPIB_MICRO;
};

// What the Setting dialog offers: the multimeters of the library's list, in its order.
struct GPIB_METER_LIST {
    std::vector<std::string> names;
    std::vector<int> libraryIndex;  // per name, its index in ST_GPIB_CTRL_INFO::instruments
};
GPIB_METER_LIST ListMeters(const ST_GPIB_CTRL_INFO& info, const GPIB_ENTRIES& entries);
inline const char* const kGpibFuncTexts[] = {"DCV", "ACV", "DCC", "ACC"};
inline const char* const kGpibFuncBTexts[] = {"DCV", "DCC", "ACC"};
inline const char* const kGpibResoTexts[] = {"Micro", "Milli", "Std"};
// Position of text in a list of names; count when it is none of them (nothing chosen).
int GpibChoiceIndex(const std::string& text, const char* const* names, int count);
std::string GpibFunctionName(int function);          // "Error" for an unknown number
std::string GpibUnit(int function, int resolution);  // "mV", "uA", ...; "Error" parts for unknown numbers

// The parameter block shared with the measurement thread. It lives as long as the thread does, so a
// thread left behind by a hung library never touches freed memory.
struct ST_GPIB_THREAD_PARAM {
    GPIB_ENTRIES entries;
    KTX_GPIB_INFO instrument{};
    int functionA = 0;
    int functionB = 0;
    int resolution = 0;
    std::atomic<int> values[2] = {0, 0};  // the last finished readings

    std::mutex mutex;  // everything below
    std::condition_variable changed;
    std::deque<int> messages;
    bool event = false;  // "CUE_WAIT": manual reset
    int requested = 0;   // measurements asked for
    int finished = 0;    // measurements done
    bool ended = false;
    int exitCode = 0;

    void Post(int message);
    void SetEvent();
    // Waits at most ms for the event; false when it did not come.
    bool WaitEvent(int ms);
};

// The thread procedure: answers thread messages until 0x8003 (exit code 0) or another message (-1).
int GpibMeasThread(std::shared_ptr<ST_GPIB_THREAD_PARAM> param);

class CSbdcGpib {
  public:
    explicit CSbdcGpib(GPIB_ENTRIES entries = GPIB_ENTRIES::FromApp());
    ~CSbdcGpib();  // asks the thread to close and waits for it, at most waitBoundMs
    CSbdcGpib(const CSbdcGpib&) = delete;
    CSbdcGpib& operator=(const CSbdcGpib&) = delete;

    bool Present() const { return entries_.Complete(); }
    // The Setting button: runs dialog (it edits the settings; whatever it returns they are used). true
    // when the thread was configured.
    bool OnBnClickedButtonGpibSetting(const std::function<void(ST_GPIB_CTRL_INFO&)>& dialog);
    // Before a tick: asks for a measurement (configured and the thread running only).
    void RequestMeasurement();
    // After the tick's port closed: the readings for the row and the status text. false without a thread.
    bool Collect(bool waitComp, ST_GPIB_LOG& log);

    int Configured() const { return configured_; }
    bool ThreadRunning() const { return thread_.joinable(); }
    const std::string& StatusText() const { return status_; }
    const ST_GPIB_CTRL_INFO& Settings() const { return settings_; }
    const GPIB_ENTRIES& Entries() const { return entries_; }

    int waitBoundMs = 10000;  // the most the window ever waits on the measurement thread

  private:
    bool ListInstruments();
    void Close();

    GPIB_ENTRIES entries_;
    ST_GPIB_CTRL_INFO settings_;
    std::shared_ptr<ST_GPIB_THREAD_PARAM> param_;
    std::thread thread_;
    int configured_ = 0;
    std::string status_ = kGpibPleaseSetting;
};

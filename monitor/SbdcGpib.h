#pragma once
// The logger's GPIB measurement: the Setting sequence over the optional GPIB library, the measurement
// thread `GpibMeasThread` driven by thread messages (measure, configure, close), and the readings of one
// tick for the log row and the status text. The interface thread never waits for a meter: configuring and
// measuring run on the thread, the window polls their results, and a reading the meter did not give (a
// refused function, no answer) is shown as such, never as a number.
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
// Status of a channel without a reading, after "Ach (DCV) : ".
inline constexpr const char* kGpibRefused = "function refused by the meter";
inline constexpr const char* kGpibNoAnswer = "the meter does not answer";
inline constexpr const char* kGpibNoReading = "no reading";
inline constexpr const char* kGpibNoNewReading = "no new reading";
// Before the library's reasons, one line each, for the configured instruments the listing left out.
inline constexpr const char* kGpibMissingTitle = "Instruments that cannot be used:";

// What one channel holds after configuring or measuring.
enum class GpibChannel : int {
    Unknown,    // not configured or measured yet
    Fresh,      // configured, or read in its unit
    NoReading,  // the meter answered without a number (overload, a reply that is no reading)
    NoAnswer,   // the meter did not answer within the library's time-out
    Refused,    // the meter refused the function or range
    Earlier     // no measurement finished since the last row: its reading was logged there
};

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
    KTX_GPIB_GetMissingInstr_t getMissingInstr = nullptr;  // optional: not every library tells why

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
// The log row's two measurement cells: ",a,b", "-" for a channel without a reading.
std::string GpibLogCells(const ST_GPIB_LOG& log);

// The library's instrument list, taken on a worker: the library asks every listed meter who it is.
struct GPIB_LISTING {
    bool versionOk = true;
    int major = 0, minor = 0;
    int result = 0;  // of KTX_GPIB_Initialize, or KTX_GPIB_UpdateInstrInfo after it asked for that
    ST_GPIB_CTRL_INFO info;
    std::vector<std::string> missing;  // why each configured instrument left out cannot be used
};
// The box text of the instruments left out; "" when none was.
std::string MissingInstrumentsText(const std::vector<std::string>& missing);
GPIB_LISTING ListInstruments(const GPIB_ENTRIES& entries, const ST_GPIB_CTRL_INFO& settings);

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
    int configures = 0;  // configurations done
    // Per channel, what the last configuration and the last measurement made of it.
    GpibChannel configured[2] = {GpibChannel::Unknown, GpibChannel::Unknown};
    GpibChannel reading[2] = {GpibChannel::Unknown, GpibChannel::Unknown};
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
    // The Setting button: lists the instruments, runs dialog (it edits the settings; whatever it returns
    // they are used), then asks the thread to configure the meter without waiting for it. true when the
    // thread was asked. The window lists on a worker (ListInstruments) and calls FinishSetting with it.
    bool OnBnClickedButtonGpibSetting(const std::function<void(ST_GPIB_CTRL_INFO&)>& dialog);
    bool FinishSetting(GPIB_LISTING listing, const std::function<void(ST_GPIB_CTRL_INFO&)>& dialog);
    // Before a tick: asks for a measurement (configured and the thread running only).
    void RequestMeasurement();
    // The measurement asked for last has not finished yet.
    bool MeasurementPending();
    // The readings of the measurement that finished since the last row, and the status text; false
    // without a thread. A reading is logged in one row only: without a measurement finished since, the
    // channel has no reading for this row. overdue: the measurement asked for did not come within the
    // bound, so nothing is fresh.
    bool Collect(ST_GPIB_LOG& log, bool overdue = false);
    // The window's poll: true when a configuration finished since, with the status text telling what the
    // meter refused or that it does not answer.
    bool Poll();

    int Configured() const { return configured_; }
    bool ThreadRunning() const { return thread_.joinable(); }
    const std::string& StatusText() const { return status_; }
    const ST_GPIB_CTRL_INFO& Settings() const { return settings_; }
    const GPIB_ENTRIES& Entries() const { return entries_; }
    // Why the configured instruments the last listing left out cannot be used ("" when none was).
    const std::string& MissingText() const { return missing_; }

    // The most the window waits for the thread to be ready or to end (the thread ends within one call
    // of the library, which the library bounds by its read time-out), and the most a held row waits for
    // its measurement.
    int waitBoundMs = 10000;

  private:
    bool TakeListing(GPIB_LISTING listing);
    void Close();
    std::string ChannelLine(const char* channel, int function, GpibChannel state,
                            const std::string& value) const;

    GPIB_ENTRIES entries_;
    ST_GPIB_CTRL_INFO settings_;
    std::shared_ptr<ST_GPIB_THREAD_PARAM> param_;
    std::thread thread_;
    int configured_ = 0;
    int configuresSeen_ = 0;
    int collected_ = 0;  // measurements finished when the last row took its readings
    std::string status_ = kGpibPleaseSetting;
    std::string missing_;
};

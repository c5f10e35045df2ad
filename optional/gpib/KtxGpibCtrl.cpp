// libKtxGpibCtrl.so: digital multimeters over SCPI, on a LAN socket or a Linux usbtmc device. The
// instruments and the commands each one takes (its profile) are listed in KtxGpibCtrl.ini beside the
// library (see the README). Calls come from the tool's interface thread (listing) and its measurement
// thread (readings); each instrument serialises its own input and output, and every call returns within
// the time-out of the options file.
#include <algorithm>
#include <charconv>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "optional/KtxCtrl.h"
#include "optional/OwnFolder.h"
#include "optional/gpib/MeterProfile.h"
#include "optional/gpib/ScpiLink.h"
#include "platform/Profile.h"

namespace {

constexpr int kVersionMajor = 4;
constexpr int kVersionMinor = 0;
constexpr const char* kOptionsFile = "KtxGpibCtrl.ini";
constexpr int kDefaultTimeoutMs = 2000;
constexpr const char* kTwoChannelName = "7352A";
// SCPI's "overload" answer and anything near it is no reading.
constexpr double kOverload = 9.9e37;
// IEEE 488.2 asks for an error queue of at least two entries; a meter that never reports 0 stops here.
constexpr int kMaxErrorEntries = 32;

const double kResolutionScale[] = {1e6, 1e3, 1.0};

using SteadyClock = std::chrono::steady_clock;

// The time one call of the library may take: every wait inside it takes what is left.
class Budget {
  public:
    explicit Budget(int ms) : deadline_(SteadyClock::now() + std::chrono::milliseconds(ms)) {}
    int Left() const {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - SteadyClock::now()).count();
        return left > 0 ? int(left) : 0;
    }

  private:
    SteadyClock::time_point deadline_;
};

struct Instrument {
    std::string address;
    std::string name;
    ktx::METER_PROFILE profile;
    int type = KTX_GPIB_TYPE_DMM;
    int index = 0;
    int handle = 0;

    std::mutex io;  // the fields below
    bool open = false;
    std::unique_ptr<ktx::ScpiLink> link;
    int function[2] = {-1, -1};  // accepted by the meter per channel, sent again after a reconnection
};

struct Driver {
    std::mutex lock;  // the list
    std::vector<std::shared_ptr<Instrument>> instruments;
    std::vector<std::string> missing;  // why each configured instrument left out of the list is
    bool initialised = false;
    KTX_GPIB_CALLBACK callback = nullptr;
    int timeoutMs = kDefaultTimeoutMs;
};

Driver& TheDriver() {
    static Driver driver;
    return driver;
}

int TimeoutMs() {
    Driver& d = TheDriver();
    std::lock_guard<std::mutex> g(d.lock);
    return d.timeoutMs;
}

std::string OptionsPath() {
    return ktx::OwnFolder(reinterpret_cast<const void*>(&KTX_GPIB_GetDriverVersion)) + "/" + kOptionsFile;
}

std::shared_ptr<Instrument> Find(int handle) {
    Driver& d = TheDriver();
    std::lock_guard<std::mutex> g(d.lock);
    for (const auto& i : d.instruments)
        if (i->handle == handle) return i;
    return nullptr;
}

void Tell(int handle, int direction, const std::string& text) {
    KTX_GPIB_CALLBACK callback = nullptr;
    {
        Driver& d = TheDriver();
        std::lock_guard<std::mutex> g(d.lock);
        callback = d.callback;
    }
    if (callback != nullptr) callback(handle, direction, text.c_str());
}

// One command line; an empty one (a profile key left empty) sends nothing. i.io held.
bool Send(Instrument& i, const std::string& command, const Budget& budget) {
    if (!i.link) return false;
    if (command.empty()) return true;
    Tell(i.handle, 0, command);
    if (i.link->WriteLine(command, budget.Left())) return true;
    i.link.reset();
    return false;
}

bool SendFunction(Instrument& i, int channel, int function, const Budget& budget) {
    return Send(i, ktx::Expand(i.profile, i.profile.function, channel, function), budget) &&
           Send(i, ktx::Expand(i.profile, i.profile.range, channel, function), budget);
}

// The connection of an open instrument. A new one is told the profile's opening commands when the
// instrument was just opened, and the functions it had accepted when the connection was dropped. i.io held.
bool Connected(Instrument& i, const Budget& budget, bool opening = false) {
    if (!i.open) return false;
    if (i.link) return true;
    std::string error;
    i.link = ktx::OpenScpiLink(i.address, std::max(budget.Left(), 1), error);
    if (!i.link) return false;
    if (opening) return Send(i, i.profile.open, budget);
    for (int ch = 0; ch < i.profile.channels; ++ch)
        if (i.function[ch] >= 0 && !SendFunction(i, ch, i.function[ch], budget)) return false;
    return true;
}

KTX_GPIB_RESULT Query(Instrument& i, const std::string& command, std::string& reply, const Budget& budget) {
    if (!Connected(i, budget)) return KTX_GPIB_TIMEOUT;
    if (!Send(i, command, budget)) return KTX_GPIB_TIMEOUT;
    if (!i.link->ReadLine(reply, budget.Left())) {
        // A late answer must not be read as the reply to the next question.
        i.link.reset();
        return KTX_GPIB_TIMEOUT;
    }
    Tell(i.handle, 1, reply);
    return KTX_GPIB_SUCCESS;
}

// Empties the meter's error queue: KTX_GPIB_FAILURE when it held an error (the commands before were
// refused), KTX_GPIB_TIMEOUT when the meter did not answer. i.io held.
KTX_GPIB_RESULT CheckErrors(Instrument& i, const Budget& budget) {
    if (i.profile.error.empty()) return KTX_GPIB_SUCCESS;
    bool refused = false;
    for (int n = 0; n < kMaxErrorEntries; ++n) {
        std::string answer;
        const KTX_GPIB_RESULT r = Query(i, i.profile.error, answer, budget);
        if (r != KTX_GPIB_SUCCESS) return r;
        int code = 0;
        if (!ktx::ErrorCode(answer, code)) return KTX_GPIB_FAILURE;
        if (code == 0) return refused ? KTX_GPIB_FAILURE : KTX_GPIB_SUCCESS;
        refused = true;
    }
    return KTX_GPIB_FAILURE;
}

// One SCPI number ("+1.234E-03") scaled to the resolution, or false. An answer holding more than one
// number is no reading of one channel.
bool ScaledReading(std::string_view text, int resolution, int& value) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '+')) text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    double reading = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), reading);
    if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(reading) ||
        std::fabs(reading) >= kOverload)
        return false;
    // INT_MIN is never a reading, so a caller may use it to see that a channel was not read.
    const double scaled = std::round(reading * kResolutionScale[resolution]);
    value = scaled >= double(INT_MAX) ? INT_MAX : scaled <= -double(INT_MAX) ? -INT_MAX : int(scaled);
    return true;
}

// Reads each channel with the profile's read query; a channel is stored only when it was read. A channel
// whose function the meter did not accept has no reading (its unit is unknown).
KTX_GPIB_RESULT Read(int handle, int resolution, int* values, int channels) {
    if (resolution < KTX_GPIB_MICRO || resolution > KTX_GPIB_STD) return KTX_GPIB_FAILURE;
    const auto i = Find(handle);
    if (!i) return KTX_GPIB_INVALID_HANDLE;
    if (channels > i->profile.channels) return KTX_GPIB_NOT_SUPPORTED;
    const Budget budget(TimeoutMs());
    std::lock_guard<std::mutex> g(i->io);
    KTX_GPIB_RESULT result = KTX_GPIB_SUCCESS;
    for (int ch = 0; ch < channels; ++ch) {
        if (i->function[ch] < 0) {
            result = KTX_GPIB_FAILURE;
            continue;
        }
        std::string reply;
        const KTX_GPIB_RESULT r =
            Query(*i, ktx::Expand(i->profile, i->profile.read, ch, i->function[ch]), reply, budget);
        if (r != KTX_GPIB_SUCCESS) return r;
        if (!ScaledReading(reply, resolution, values[ch])) result = KTX_GPIB_FAILURE;
    }
    return result;
}

// Sets a channel's function and range and asks the error queue whether the meter took them.
KTX_GPIB_RESULT SetFunction(int handle, int channel, int func) {
    if (func < KTX_GPIB_DCV || func > KTX_GPIB_ACC) return KTX_GPIB_FAILURE;
    const auto i = Find(handle);
    if (!i) return KTX_GPIB_INVALID_HANDLE;
    if (channel >= i->profile.channels) return KTX_GPIB_NOT_SUPPORTED;
    const Budget budget(TimeoutMs());
    std::lock_guard<std::mutex> g(i->io);
    i->function[channel] = -1;
    if (!Connected(*i, budget)) return KTX_GPIB_TIMEOUT;
    if (!Send(*i, i->profile.clear, budget) || !SendFunction(*i, channel, func, budget))
        return KTX_GPIB_TIMEOUT;
    const KTX_GPIB_RESULT r = CheckErrors(*i, budget);
    if (r == KTX_GPIB_SUCCESS) i->function[channel] = func;
    return r;
}

// The model field of "maker,model,serial,firmware".
std::string IdnModel(const std::string& idn) {
    const size_t first = idn.find(',');
    if (first == std::string::npos) return idn;
    const size_t second = idn.find(',', first + 1);
    return idn.substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1);
}

// An instrument of the options file as the listing found it: usable, or why it is not.
struct ASKED {
    std::shared_ptr<Instrument> instrument;
    std::string missing;  // "INSTR_n (address): reason"; empty for a usable one or an empty key
};

// The instrument n of the options file when it answers *IDN? within the time-out, else why not.
ASKED Ask(const std::string& path, int n, int timeoutMs) {
    const std::string key = std::to_string(n);
    auto i = std::make_shared<Instrument>();
    i->address = platform::GetProfileString(path, "INSTRUMENTS", "INSTR_" + key, "", 254);
    if (i->address.empty()) return {};
    const Budget budget(timeoutMs);
    std::string error, idn;
    auto link = ktx::OpenScpiLink(i->address, timeoutMs, error);
    if (link && !(link->WriteLine("*IDN?", budget.Left()) && link->ReadLine(idn, budget.Left())))
        error = "no answer to *IDN?";
    if (!error.empty())
        return {.instrument = nullptr, .missing = "INSTR_" + key + " (" + i->address + "): " + error};
    i->name = platform::GetProfileString(path, "INSTRUMENTS", "NAME_" + key, "", 254);
    if (i->name.empty()) i->name = IdnModel(idn);
    i->name.resize(std::min<size_t>(i->name.size(), KTX_GPIB_NAME_SIZE - 1));
    i->profile = ktx::ReadProfile(path, n, i->name == kTwoChannelName);
    i->type = platform::GetProfileInt(path, "INSTRUMENTS", "TYPE_" + key, "3", 3, 10);
    i->index = n;
    i->handle = n;
    return {.instrument = i, .missing = {}};
}

// Reads the options file and asks every listed instrument who it is, all at once, so the listing takes one
// time-out however many meters are silent; those that answer make the list, in the file's order, and
// missing tells why each of the others cannot be used.
std::vector<std::shared_ptr<Instrument>> Scan(int& timeoutMs, std::vector<std::string>& missing) {
    const std::string path = OptionsPath();
    timeoutMs = platform::GetProfileInt(path, "OPTIONS", "TIMEOUT_MS", "2000", 10, 10);
    if (timeoutMs <= 0) timeoutMs = kDefaultTimeoutMs;
    std::vector<std::future<ASKED>> asked;
    for (int n = 1; n <= KTX_GPIB_MAX_INSTRUMENTS; ++n)
        asked.push_back(std::async(std::launch::async, &Ask, path, n, timeoutMs));
    std::vector<std::shared_ptr<Instrument>> found;
    for (auto& a : asked) {
        ASKED one = a.get();
        if (one.instrument) found.push_back(std::move(one.instrument));
        if (!one.missing.empty()) missing.push_back(std::move(one.missing));
    }
    return found;
}

void Fill(const std::vector<std::shared_ptr<Instrument>>& instruments, KTX_GPIB_INFO* list, int* count) {
    int n = 0;
    for (const auto& i : instruments) {
        if (n >= KTX_GPIB_MAX_INSTRUMENTS) break;
        list[n] = KTX_GPIB_INFO{
            .model = i->profile.channels == 2 ? KTX_GPIB_MODEL_TWO_CHANNEL : KTX_GPIB_MODEL_SINGLE,
            .channels = i->profile.channels,
            .type = i->type,
            .index = i->index,
            .handle = i->handle};
        ++n;
    }
    *count = n;
}

}  // namespace

extern "C" {

KTX_GPIB_RESULT KTX_GPIB_GetDriverVersion(int* major, int* minor) {
    if (major == nullptr || minor == nullptr) return KTX_GPIB_FAILURE;
    *major = kVersionMajor;
    *minor = kVersionMinor;
    return KTX_GPIB_SUCCESS;
}

KTX_GPIB_RESULT KTX_GPIB_Initialize(KTX_GPIB_INFO* list, int* count) {
    if (list == nullptr || count == nullptr) return KTX_GPIB_FAILURE;
    {
        Driver& d = TheDriver();
        std::lock_guard<std::mutex> g(d.lock);
        if (d.initialised) return KTX_GPIB_UPDATE_NEEDED;
    }
    return KTX_GPIB_UpdateInstrInfo(list, count);
}

KTX_GPIB_RESULT KTX_GPIB_UpdateInstrInfo(KTX_GPIB_INFO* list, int* count) {
    if (list == nullptr || count == nullptr) return KTX_GPIB_FAILURE;
    int timeoutMs = kDefaultTimeoutMs;
    // Scanned without the list's lock: a slow instrument must not hold the other callers.
    std::vector<std::string> missing;
    std::vector<std::shared_ptr<Instrument>> found = Scan(timeoutMs, missing);
    Driver& d = TheDriver();
    std::lock_guard<std::mutex> g(d.lock);
    d.instruments = std::move(found);
    d.missing = std::move(missing);
    d.timeoutMs = timeoutMs;
    d.initialised = true;
    Fill(d.instruments, list, count);
    return KTX_GPIB_SUCCESS;
}

KTX_GPIB_RESULT KTX_GPIB_Finalize(void) {
    std::vector<std::shared_ptr<Instrument>> gone;
    {
        Driver& d = TheDriver();
        std::lock_guard<std::mutex> g(d.lock);
        gone.swap(d.instruments);
        d.initialised = false;
    }
    for (const auto& i : gone) {
        std::lock_guard<std::mutex> g(i->io);
        i->link.reset();
        i->open = false;
    }
    return KTX_GPIB_SUCCESS;
}

KTX_GPIB_RESULT KTX_GPIB_SetCallback(KTX_GPIB_CALLBACK callback) {
    Driver& d = TheDriver();
    std::lock_guard<std::mutex> g(d.lock);
    d.callback = callback;
    return KTX_GPIB_SUCCESS;
}

KTX_GPIB_RESULT KTX_GPIB_GetInstrName(int handle, char* name) {
    if (name == nullptr) return KTX_GPIB_FAILURE;
    const auto i = Find(handle);
    if (!i) {
        name[0] = '\0';
        return KTX_GPIB_INVALID_HANDLE;
    }
    std::snprintf(name, KTX_GPIB_NAME_SIZE, "%s", i->name.c_str());
    return KTX_GPIB_SUCCESS;
}

KTX_GPIB_RESULT KTX_GPIB_GetMissingInstr(int index, char text[KTX_GPIB_NAME_SIZE]) {
    if (text == nullptr) return KTX_GPIB_FAILURE;
    text[0] = '\0';
    Driver& d = TheDriver();
    std::lock_guard<std::mutex> g(d.lock);
    if (index < 0 || size_t(index) >= d.missing.size()) return KTX_GPIB_FAILURE;
    std::snprintf(text, KTX_GPIB_NAME_SIZE, "%s", d.missing[size_t(index)].c_str());
    return KTX_GPIB_SUCCESS;
}

KTX_GPIB_RESULT KTX_GPIB_Open(int handle) {
    const auto i = Find(handle);
    if (!i) return KTX_GPIB_INVALID_HANDLE;
    const Budget budget(TimeoutMs());
    std::lock_guard<std::mutex> g(i->io);
    if (i->open && i->link) return KTX_GPIB_SUCCESS;
    i->open = true;
    i->link.reset();
    return Connected(*i, budget, true) ? KTX_GPIB_SUCCESS : KTX_GPIB_TIMEOUT;
}

KTX_GPIB_RESULT KTX_GPIB_Close(int handle) {
    const auto i = Find(handle);
    if (!i) return KTX_GPIB_INVALID_HANDLE;
    std::lock_guard<std::mutex> g(i->io);
    i->link.reset();
    i->open = false;
    i->function[0] = i->function[1] = -1;
    return KTX_GPIB_SUCCESS;
}

KTX_GPIB_RESULT KTX_GPIB_SetVoltage(int, double) { return KTX_GPIB_NOT_SUPPORTED; }
KTX_GPIB_RESULT KTX_GPIB_GetVoltage(int, double*) { return KTX_GPIB_NOT_SUPPORTED; }
KTX_GPIB_RESULT KTX_GPIB_SetCurrent(int, double) { return KTX_GPIB_NOT_SUPPORTED; }
KTX_GPIB_RESULT KTX_GPIB_GetCurrent(int, double*) { return KTX_GPIB_NOT_SUPPORTED; }
KTX_GPIB_RESULT KTX_GPIB_SetPower(int, double) { return KTX_GPIB_NOT_SUPPORTED; }
KTX_GPIB_RESULT KTX_GPIB_GetPower(int, double*) { return KTX_GPIB_NOT_SUPPORTED; }
KTX_GPIB_RESULT KTX_GPIB_SetAndOutputVoltage(int, double) { return KTX_GPIB_NOT_SUPPORTED; }
KTX_GPIB_RESULT KTX_GPIB_SetAndOutputCurrent(int, double) { return KTX_GPIB_NOT_SUPPORTED; }
KTX_GPIB_RESULT KTX_GPIB_SetAndOutputPower(int, double) { return KTX_GPIB_NOT_SUPPORTED; }
KTX_GPIB_RESULT KTX_GPIB_StartSpecifiedOutput(int, int) { return KTX_GPIB_NOT_SUPPORTED; }
KTX_GPIB_RESULT KTX_GPIB_StopSpecifiedOutput(int, int) { return KTX_GPIB_NOT_SUPPORTED; }
KTX_GPIB_RESULT KTX_GPIB_StartOutput(int) { return KTX_GPIB_NOT_SUPPORTED; }
KTX_GPIB_RESULT KTX_GPIB_StopOutput(int) { return KTX_GPIB_NOT_SUPPORTED; }
KTX_GPIB_RESULT KTX_GPIB_SetMeasurementType(int, int) { return KTX_GPIB_NOT_SUPPORTED; }

KTX_GPIB_RESULT KTX_GPIB_SetMeasurementFunc(int handle, int func) { return SetFunction(handle, 0, func); }
KTX_GPIB_RESULT KTX_GPIB_SetMeasurementFunc_2ch(int handle, int func) { return SetFunction(handle, 1, func); }

KTX_GPIB_RESULT KTX_GPIB_ReadMeasurementValue(int handle, int resolution, int* value) {
    if (value == nullptr) return KTX_GPIB_FAILURE;
    return Read(handle, resolution, value, 1);
}

KTX_GPIB_RESULT KTX_GPIB_ReadMeasurementValue2(int handle, int resolution, int* valueA, int* valueB) {
    if (valueA == nullptr || valueB == nullptr) return KTX_GPIB_FAILURE;
    int values[2] = {*valueA, *valueB};
    const KTX_GPIB_RESULT r = Read(handle, resolution, values, 2);
    *valueA = values[0];
    *valueB = values[1];
    return r;
}

KTX_GPIB_RESULT KTX_GPIB_Send(int handle, const char* command) {
    if (command == nullptr || std::strpbrk(command, "\r\n") != nullptr) return KTX_GPIB_FAILURE;
    const auto i = Find(handle);
    if (!i) return KTX_GPIB_INVALID_HANDLE;
    const Budget budget(TimeoutMs());
    std::lock_guard<std::mutex> g(i->io);
    return Connected(*i, budget) && Send(*i, command, budget) ? KTX_GPIB_SUCCESS : KTX_GPIB_FAILURE;
}

KTX_GPIB_RESULT KTX_GPIB_Receive(int handle, char* reply, int size) {
    if (reply == nullptr || size <= 0) return KTX_GPIB_FAILURE;
    reply[0] = '\0';
    const auto i = Find(handle);
    if (!i) return KTX_GPIB_INVALID_HANDLE;
    const Budget budget(TimeoutMs());
    std::lock_guard<std::mutex> g(i->io);
    if (!Connected(*i, budget)) return KTX_GPIB_FAILURE;
    std::string line;
    if (!i->link->ReadLine(line, budget.Left())) {
        i->link.reset();
        return KTX_GPIB_TIMEOUT;
    }
    Tell(i->handle, 1, line);
    std::snprintf(reply, size_t(size), "%s", line.c_str());
    return KTX_GPIB_SUCCESS;
}

}  // extern "C"

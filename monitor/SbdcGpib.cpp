/*
 * Runs the logger's GPIB multimeter measurement: it gathers the library's entry points, lists the
 * instruments, and drives one worker thread through a parameter block shared with the window side.
 * CSbdcGpib posts configure and measure messages into the block's queue. GpibMeasThread takes them
 * one at a time, copies the settings under the lock into a GPIB_JOB, and calls the library outside
 * the lock. Results come back as per-channel GpibChannel states, the counters requested, finished
 * and configures, and the atomic values, which Poll and Collect compare with the counts they last
 * saw. FinishSetting must run first, since it starts the thread and sets configured_; Close
 * empties the queue, posts close and waits a bounded time.
 */
#include "monitor/SbdcGpib.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>

#include "app/TVK_RAZA2App.h"
#include "monitor/SbdcFormat.h"
#include "platform/Ui.h"

namespace {

// Bounds for kGpibFuncTexts (4 names) and for the unit prefixes in GpibUnit (3, one per
// resolution).
constexpr int kGpibFunctionCount = 4;
constexpr int kGpibResolutionCount = 3;

bool TwoChannel(const KTX_GPIB_INFO& instrument) { return instrument.model == KTX_GPIB_MODEL_TWO_CHANNEL; }

// The settings a message works with, taken under the block's lock (a later Setting may change them).
struct GPIB_JOB {
    int message = 0;
    KTX_GPIB_INFO instrument{};
    int functionA = 0, functionB = 0, resolution = 0;
};

// What the result of configuring a channel says about it.
GpibChannel ConfiguredAs(int result) {
    // Any result that is neither a time-out nor success counts as a refusal.
    return result == KTX_GPIB_TIMEOUT   ? GpibChannel::NoAnswer
           : result == KTX_GPIB_SUCCESS ? GpibChannel::Fresh
                                        : GpibChannel::Refused;
}

// The window asked the thread to end: it makes no further library call, so the window waits for one
// call at most.
bool Closing(ST_GPIB_THREAD_PARAM& p) {
    std::lock_guard<std::mutex> g(p.mutex);
    return std::find(p.messages.begin(), p.messages.end(), int(GPIB_MSG_CLOSE)) != p.messages.end();
}

void Configure(ST_GPIB_THREAD_PARAM& p, const GPIB_JOB& j) {
    // Channel B stays Unknown on a one-channel meter. Otherwise both start at NoAnswer, so a
    // failed open or a close request leaves NoAnswer behind, and the next Measure configures
    // again.
    GpibChannel state[2] = {GpibChannel::NoAnswer, GpibChannel::Unknown};
    if (TwoChannel(j.instrument)) state[1] = GpibChannel::NoAnswer;
    // An instrument that cannot be reached has nothing to refuse.
    if (p.entries.open(j.instrument.handle) == KTX_GPIB_SUCCESS && !Closing(p)) {
        state[0] = ConfiguredAs(p.entries.setMeasurementFunc(j.instrument.handle, j.functionA));
        if (TwoChannel(j.instrument) && !Closing(p))
            state[1] = ConfiguredAs(p.entries.setMeasurementFunc2ch(j.instrument.handle, j.functionB));
    }
    // Only the outcome is published under the lock. configures is counted even when the states
    // equal the last ones, so Poll still sees a new configuration.
    std::lock_guard<std::mutex> g(p.mutex);
    for (int ch = 0; ch < 2; ++ch) p.configured[ch] = state[ch];
    ++p.configures;
}

// A meter that did not answer its configuration is configured again first, so it serves once it is back.
void Measure(ST_GPIB_THREAD_PARAM& p, const GPIB_JOB& j) {
    bool again = false;
    {
        std::lock_guard<std::mutex> g(p.mutex);
        // On a one-channel meter, configured[1] is Unknown and never asks for this.
        again = p.configured[0] == GpibChannel::NoAnswer || p.configured[1] == GpibChannel::NoAnswer;
    }
    if (again) Configure(p, j);
    if (Closing(p)) return;
    // INT_MIN is never a reading: a channel left at it was not read.
    int v[2] = {INT_MIN, INT_MIN};
    // A two-channel meter fills both slots in one call; otherwise only v[0] can change.
    const int result = TwoChannel(j.instrument)
                           ? p.entries.readMeasurementValue2(j.instrument.handle, j.resolution, &v[0], &v[1])
                           : p.entries.readMeasurementValue(j.instrument.handle, j.resolution, &v[0]);
    // An unread channel is NoAnswer after a time-out, which makes the next Measure configure
    // again. After any other result it is NoReading.
    const GpibChannel missed = result == KTX_GPIB_TIMEOUT ? GpibChannel::NoAnswer : GpibChannel::NoReading;
    std::lock_guard<std::mutex> g(p.mutex);
    // On a one-channel meter, reading[1] and values[1] are left as they were.
    for (int ch = 0; ch < (TwoChannel(j.instrument) ? 2 : 1); ++ch) {
        const bool read = v[ch] != INT_MIN;
        // A missed channel keeps its earlier value in values[]; Collect still loads it but marks
        // it not fresh.
        if (read) p.values[ch].store(v[ch]);
        p.reading[ch] = read ? GpibChannel::Fresh : missed;
    }
    // finished catches up with requested, which ends MeasurementPending. The event wakes a
    // WaitEvent.
    ++p.finished;
    p.event = true;
    p.changed.notify_all();
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// Entries and the dialog's lists

GPIB_ENTRIES GPIB_ENTRIES::FromApp() {
    GPIB_ENTRIES e;
    // When the app is gone or the GPIB library is not present, every entry stays null, so Complete
    // and Present are false.
    if (!TheAppAlive() || theApp.gpibPresent != 1) return e;
    const CTVK_RAZA2App& a = theApp;
    e.getDriverVersion = a.GpibEntry<KTX_GPIB_GetDriverVersion_t>(GPIB_KTX_GPIB_GetDriverVersion);
    e.initialize = a.GpibEntry<KTX_GPIB_Initialize_t>(GPIB_KTX_GPIB_Initialize);
    e.updateInstrInfo = a.GpibEntry<KTX_GPIB_Initialize_t>(GPIB_KTX_GPIB_UpdateInstrInfo);
    e.finalize = a.GpibEntry<KTX_GPIB_Finalize_t>(GPIB_KTX_GPIB_Finalize);
    e.getInstrName = a.GpibEntry<KTX_GPIB_GetInstrName_t>(GPIB_KTX_GPIB_GetInstrName);
    e.open = a.GpibEntry<KTX_GPIB_Handle_t>(GPIB_KTX_GPIB_Open);
    e.close = a.GpibEntry<KTX_GPIB_Handle_t>(GPIB_KTX_GPIB_Close);
    e.setMeasurementFunc = a.GpibEntry<KTX_GPIB_SetFunc_t>(GPIB_KTX_GPIB_SetMeasurementFunc);
    e.setMeasurementFunc2ch = a.GpibEntry<KTX_GPIB_SetFunc_t>(GPIB_KTX_GPIB_SetMeasurementFunc_2ch);
    e.readMeasurementValue = a.GpibEntry<KTX_GPIB_Read_t>(GPIB_KTX_GPIB_ReadMeasurementValue);
    e.readMeasurementValue2 = a.GpibEntry<KTX_GPIB_Read2_t>(GPIB_KTX_GPIB_ReadMeasurementValue2);
    // Looked up by name straight from the library and left out of Complete, so a library without
    // it still works.
    e.getMissingInstr = a.gpibLibrary.Function<KTX_GPIB_GetMissingInstr_t>("KTX_GPIB_GetMissingInstr");
    return e;
}

bool GPIB_ENTRIES::Complete() const {
    return getDriverVersion && initialize && updateInstrInfo && finalize && getInstrName && open && close &&
           setMeasurementFunc && setMeasurementFunc2ch && readMeasurementValue && readMeasurementValue2;
}

GPIB_METER_LIST ListMeters(const ST_GPIB_CTRL_INFO& info, const GPIB_ENTRIES& entries) {
    GPIB_METER_LIST list;
    // Example: instruments {DMM, other, DMM} give two names with libraryIndex {0, 2}, which maps a
    // dialog position back into instruments.
    for (int k = 0; k < info.count && k < KTX_GPIB_MAX_INSTRUMENTS; ++k) {
        if (info.instruments[k].type != KTX_GPIB_TYPE_DMM) continue;
        // One byte longer than a name, and the last byte is forced to zero, so an unterminated
        // name still ends.
        char name[KTX_GPIB_NAME_SIZE + 1] = {};
        if (entries.getInstrName != nullptr) entries.getInstrName(info.instruments[k].handle, name);
        name[KTX_GPIB_NAME_SIZE] = '\0';
        list.names.emplace_back(name);
        list.libraryIndex.push_back(k);
    }
    return list;
}

int GpibChoiceIndex(const std::string& text, const char* const* names, int count) {
    for (int k = 0; k < count; ++k)
        if (text == names[k]) return k;
    return count;
}

std::string GpibFunctionName(int function) {
    return function >= 0 && function < kGpibFunctionCount ? kGpibFuncTexts[function] : "Error";
}

std::string GpibUnit(int function, int resolution) {
    static const char* const kPrefix[] = {"u", "m", ""};
    // The prefix is indexed by resolution in the order of kGpibResoTexts. For example, DCC with
    // resolution 1 gives "mA" and with 2 gives "A"; an unknown resolution gives "ErrorV" or
    // "ErrorA".
    const char* prefix = resolution >= 0 && resolution < kGpibResolutionCount ? kPrefix[resolution] : "Error";
    const char* base = function == KTX_GPIB_DCV || function == KTX_GPIB_ACV   ? "V"
                       : function == KTX_GPIB_DCC || function == KTX_GPIB_ACC ? "A"
                                                                              : "Error";
    return std::string(prefix) + base;
}

std::string GpibLogCells(const ST_GPIB_LOG& log) {
    // Example: freshA with a = 1234 and freshB false give ",1234,-".
    auto cell = [](bool fresh, int value) { return fresh ? std::to_string(value) : std::string("-"); };
    return "," + cell(log.freshA, log.a) + "," + cell(log.freshB, log.b);
}

// ---------------------------------------------------------------------------------------------------------
// The thread

void ST_GPIB_THREAD_PARAM::Post(int message) {
    std::lock_guard<std::mutex> g(mutex);
    // Counted under the same lock as the queue push, so finished < requested exactly while a
    // measurement is queued or under way.
    if (message == GPIB_MSG_MEASURE) ++requested;
    messages.push_back(message);
    changed.notify_all();
}

void ST_GPIB_THREAD_PARAM::SetEvent() {
    std::lock_guard<std::mutex> g(mutex);
    event = true;
    changed.notify_all();
}

bool ST_GPIB_THREAD_PARAM::WaitEvent(int ms) {
    std::unique_lock<std::mutex> l(mutex);
    // Wakes on the event or on the thread's end. The event is cleared in every case, so it returns
    // false on a time-out or an end without the event.
    const bool came = changed.wait_for(l, std::chrono::milliseconds(ms), [this] { return event || ended; });
    const bool got = came && event;
    event = false;
    return got;
}

// Holding its own shared_ptr keeps the block alive for as long as the thread runs, even after the
// window drops its reference.
int GpibMeasThread(std::shared_ptr<ST_GPIB_THREAD_PARAM> param) {
    ST_GPIB_THREAD_PARAM& p = *param;
    // Releases the WaitEvent in FinishSetting that follows the thread's start.
    p.SetEvent();  // the queue exists: the thread is ready
    int exitCode = -1;
    for (bool running = true; running;) {
        GPIB_JOB job;
        {
            std::unique_lock<std::mutex> l(p.mutex);
            // Waits without a time-out: only a message ends the thread.
            p.changed.wait(l, [&] { return !p.messages.empty(); });
            // Copied under the lock, so a Setting made while the library call runs changes only
            // later jobs.
            job = GPIB_JOB{.message = p.messages.front(),
                           .instrument = p.instrument,
                           .functionA = p.functionA,
                           .functionB = p.functionB,
                           .resolution = p.resolution};
            p.messages.pop_front();
        }
        switch (job.message) {
            case GPIB_MSG_MEASURE:
                Measure(p, job);
                break;
            case GPIB_MSG_CONFIGURE:
                Configure(p, job);
                // Signals the event after configuring, as Measure does after measuring.
                p.SetEvent();
                break;
            case GPIB_MSG_CLOSE:
                p.entries.close(job.instrument.handle);
                p.entries.finalize();
                exitCode = 0;
                running = false;
                break;
            // Any unknown message ends the loop with exit code -1 and without closing the library.
            default:
                running = false;
                break;
        }
    }
    // ended is set and notified under the lock, which is what the waits in Close and WaitEvent
    // test.
    std::lock_guard<std::mutex> g(p.mutex);
    p.exitCode = exitCode;
    p.ended = true;
    p.changed.notify_all();
    return exitCode;
}

// ---------------------------------------------------------------------------------------------------------
// The logger's side

CSbdcGpib::CSbdcGpib(GPIB_ENTRIES entries) : entries_(entries) {}

CSbdcGpib::~CSbdcGpib() { Close(); }

void CSbdcGpib::Close() {
    // Without a thread, nothing is queued or waited for.
    if (!thread_.joinable()) return;
    {
        // Work not begun is dropped: the window waits at most for the library call under way.
        std::lock_guard<std::mutex> g(param_->mutex);
        param_->messages.clear();
        // Dropping queued measurements would leave requested ahead forever, so finished is set
        // equal to keep MeasurementPending false.
        param_->finished = param_->requested;
    }
    param_->Post(GPIB_MSG_CLOSE);
    bool ended = false;
    {
        std::unique_lock<std::mutex> l(param_->mutex);
        // Bounded by waitBoundMs.
        ended = param_->changed.wait_for(l, std::chrono::milliseconds(waitBoundMs),
                                         [this] { return param_->ended; });
    }
    // A thread held by a hung library is left behind with its own parameter block.
    if (ended)
        thread_.join();
    else
        thread_.detach();
    // Drops only the window's reference; a detached thread still holds the block.
    param_.reset();
}

// Needs no window or thread, so it can run on a worker. It starts from the current settings, so
// selection, functions and resolution carry over into the result.
GPIB_LISTING ListInstruments(const GPIB_ENTRIES& entries, const ST_GPIB_CTRL_INFO& settings) {
    GPIB_LISTING l{.info = settings};
    // A nonzero return from the version call, or a major version below kGpibMinMajorVersion, stops
    // the listing before the library is initialized.
    if (entries.getDriverVersion(&l.major, &l.minor) != 0 || l.major < kGpibMinMajorVersion) {
        l.versionOk = false;
        return l;
    }
    l.result = entries.initialize(l.info.instruments, &l.info.count);
    if (l.result == KTX_GPIB_UPDATE_NEEDED)
        l.result = entries.updateInstrInfo(l.info.instruments, &l.info.count);
    char text[KTX_GPIB_NAME_SIZE + 1] = {};
    // Collects one reason per call until the library stops returning success, at most
    // KTX_GPIB_MAX_INSTRUMENTS, and only after a successful initialization.
    for (int k = 0; l.result == 0 && entries.getMissingInstr != nullptr && k < KTX_GPIB_MAX_INSTRUMENTS &&
                    entries.getMissingInstr(k, text) == KTX_GPIB_SUCCESS;
         ++k) {
        text[KTX_GPIB_NAME_SIZE] = '\0';
        l.missing.emplace_back(text);
    }
    return l;
}

std::string MissingInstrumentsText(const std::vector<std::string>& missing) {
    // Example: {"x", "y"} gives the title, then "\nx\ny".
    if (missing.empty()) return {};
    std::string text = kGpibMissingTitle;
    for (const std::string& line : missing) text += "\n" + line;
    return text;
}

bool CSbdcGpib::TakeListing(GPIB_LISTING listing) {
    if (!listing.versionOk) {
        platform::Message(sbdc::Format(kGpibVersionMessage, listing.major, listing.minor));
        return false;
    }
    if (listing.result != 0) {
        platform::Message(kGpibListFailure);
        return false;
    }
    missing_ = MissingInstrumentsText(listing.missing);
    ST_GPIB_CTRL_INFO& fresh = listing.info;
    // A count outside 0..KTX_GPIB_MAX_INSTRUMENTS is treated as no instruments, which ends in the
    // no-meter message.
    if (fresh.count < 0 || fresh.count > KTX_GPIB_MAX_INSTRUMENTS) fresh.count = 0;
    int firstMeter = -1;
    for (int k = 0; k < fresh.count && firstMeter < 0; ++k)
        if (fresh.instruments[k].type == KTX_GPIB_TYPE_DMM) firstMeter = k;
    if (firstMeter < 0) {
        platform::Message(kGpibNoMeter);
        if (!missing_.empty()) platform::Message(missing_);
        // With no meter, the library is finalized and the settings keep their earlier contents.
        entries_.finalize();
        return false;
    }
    // Cancel keeps the earlier choice; at first, or when the list no longer holds it, the first meter.
    if (configured_ == 0 || fresh.selected < 0 || fresh.selected >= fresh.count ||
        fresh.instruments[fresh.selected].type != KTX_GPIB_TYPE_DMM)
        fresh.selected = firstMeter;
    settings_ = fresh;
    return true;
}

bool CSbdcGpib::OnBnClickedButtonGpibSetting(const std::function<void(ST_GPIB_CTRL_INFO&)>& dialog) {
    // Lists on the calling thread, unlike the window, which lists on a worker and then calls
    // FinishSetting.
    return Present() && FinishSetting(ListInstruments(entries_, settings_), dialog);
}

bool CSbdcGpib::FinishSetting(GPIB_LISTING listing, const std::function<void(ST_GPIB_CTRL_INFO&)>& dialog) {
    if (!Present() || !TakeListing(std::move(listing))) return false;
    // The dialog edits settings_ in place; whatever it does, the result is used.
    if (dialog) dialog(settings_);
    const ST_GPIB_CTRL_INFO& s = settings_;
    // An index outside the list sends a zeroed instrument to the thread.
    const bool selectedOk = s.selected >= 0 && s.selected < s.count;
    // A new block is made only when no thread runs. A running thread keeps its block and picks up
    // the new settings with its next job.
    if (!thread_.joinable()) {
        param_ = std::make_shared<ST_GPIB_THREAD_PARAM>();
        param_->entries = entries_;
    }
    {
        std::lock_guard<std::mutex> g(param_->mutex);
        param_->instrument = selectedOk ? s.instruments[s.selected] : KTX_GPIB_INFO{};
        param_->functionA = s.functionA;
        param_->functionB = s.functionB;
        param_->resolution = s.resolution;
    }
    if (!thread_.joinable()) {
        thread_ = std::thread(&GpibMeasThread, param_);
        // Waits for the thread's first SetEvent; a time-out is not treated as an error.
        param_->WaitEvent(waitBoundMs);
    }
    // Configured on the thread; Poll tells the window what the meter made of it.
    param_->Post(GPIB_MSG_CONFIGURE);

    // Shows the chosen functions until Poll or Collect report what the meter did.
    status_ = sbdc::Format("Ach (%s)", GpibFunctionName(s.functionA).c_str());
    if (TwoChannel(param_->instrument))
        status_ += sbdc::Format("\nBch (%s)\n", GpibFunctionName(s.functionB).c_str());
    configured_ = 1;
    return true;
}

void CSbdcGpib::RequestMeasurement() {
    if (!Present() || !thread_.joinable() || configured_ != 1) return;
    {
        // A measurement still waiting in the queue serves this tick too: a stuck library must not
        // collect a message per tick.
        std::lock_guard<std::mutex> g(param_->mutex);
        // Example: with requested 5 and finished 4, no sixth message is queued.
        if (param_->requested > param_->finished) return;
    }
    param_->Post(GPIB_MSG_MEASURE);
}

bool CSbdcGpib::MeasurementPending() {
    if (!thread_.joinable()) return false;
    std::lock_guard<std::mutex> g(param_->mutex);
    return param_->finished < param_->requested && !param_->ended;
}

std::string CSbdcGpib::ChannelLine(const char* channel, int function, GpibChannel state,
                                   const std::string& value) const {
    // Unknown and NoReading both show kGpibNoReading. Example of a fresh line: "Ach (DCV) :
    // 1234[uV]".
    const char* why = state == GpibChannel::Refused    ? kGpibRefused
                      : state == GpibChannel::NoAnswer ? kGpibNoAnswer
                      : state == GpibChannel::Earlier  ? kGpibNoNewReading
                                                       : kGpibNoReading;
    return sbdc::Format("%s (%s) : %s", channel, GpibFunctionName(function).c_str(),
                        state == GpibChannel::Fresh ? value.c_str() : why);
}

bool CSbdcGpib::Poll() {
    if (!thread_.joinable()) return false;
    GpibChannel state[2];
    {
        std::lock_guard<std::mutex> g(param_->mutex);
        // Nothing new unless a configuration finished since the last poll.
        if (param_->configures == configuresSeen_) return false;
        configuresSeen_ = param_->configures;
        state[0] = param_->configured[0];
        state[1] = param_->configured[1];
    }
    const ST_GPIB_THREAD_PARAM& p = *param_;
    const bool two = TwoChannel(p.instrument);
    // When every channel took its function, the status is left as FinishSetting wrote it.
    if (state[0] == GpibChannel::Fresh && (!two || state[1] == GpibChannel::Fresh)) return false;
    status_ = ChannelLine("Ach", p.functionA, state[0], "");
    if (two) status_ += "\n" + ChannelLine("Bch", p.functionB, state[1], "");
    return true;
}

bool CSbdcGpib::Collect(ST_GPIB_LOG& log, bool overdue) {
    if (!Present() || !thread_.joinable()) return false;
    ST_GPIB_THREAD_PARAM& p = *param_;
    const bool two = TwoChannel(p.instrument);
    GpibChannel state[2];
    // Cleared first, so a failed return leaves no stale readings in the log.
    log = ST_GPIB_LOG{};
    {
        std::lock_guard<std::mutex> g(p.mutex);
        // Consumes the event the thread set for this measurement.
        p.event = false;
        const bool measured = p.finished > collected_;
        collected_ = p.finished;
        for (int ch = 0; ch < 2; ++ch) {
            // A refused function reads nothing in the unit asked for, whatever the meter answers.
            state[ch] = p.configured[ch] == GpibChannel::Refused ? GpibChannel::Refused
                        : overdue                                ? GpibChannel::NoAnswer
                        : !measured                              ? GpibChannel::Earlier
                                                                 : p.reading[ch];
        }
        log.a = p.values[0].load();
        // A one-channel meter logs b as 0 and counts it as fresh, so its B cell shows "0", not
        // "-".
        log.b = two ? p.values[1].load() : 0;
    }
    log.freshA = state[0] == GpibChannel::Fresh;
    log.freshB = !two || state[1] == GpibChannel::Fresh;
    // snprintf cuts the unit to the buffer and always ends it with a zero.
    std::snprintf(log.unitA, sizeof log.unitA, "%s", GpibUnit(p.functionA, p.resolution).c_str());
    if (two) std::snprintf(log.unitB, sizeof log.unitB, "%s", GpibUnit(p.functionB, p.resolution).c_str());

    auto value = [&](int function, int v) {
        return sbdc::Format("%d[%s]", v, GpibUnit(function, p.resolution).c_str());
    };
    status_ = ChannelLine("Ach", p.functionA, state[0], value(p.functionA, log.a));
    if (two) status_ += "\n" + ChannelLine("Bch", p.functionB, state[1], value(p.functionB, log.b));
    return true;
}

// The logger's GPIB measurement and mail: the Setting sequence over a stand-in library (version rule,
// listing, the first meter on Cancel, a library that hangs), and whole acquisitions against the
// simulated gauge with the tool's own libraries, simulated SCPI-99 meters (two channels, a refused
// function, a meter that falls silent) and a local SMTP server.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

#include "monitor/SbdcEngine.h"
#include "monitor/SbdcGpib.h"
#include "monitor/SbdcMail.h"
#include "monitor/tests/MonitorWorld.h"
#include "optional/testing/FakeServers.h"
#include "platform/Profile.h"

using namespace monitortest;

namespace {

// ---- A stand-in library --------------------------------------------------------------------------------

struct FakeGpib {
    int major = 4, minor = 0;
    int initResult = 0;
    int updateCalls = 0, finalizeCalls = 0, initCalls = 0;
    std::vector<KTX_GPIB_INFO> list;
    std::vector<std::string> names;
    std::atomic<int> reading{0};
    // While hung, reads and the close wait for the release.
    std::mutex mutex;
    std::condition_variable released;
    bool hung = false;
    // Notifying under the lock after every change means Hang(false) frees each read and close
    // blocked in WaitIfHung at once.
    void Hang(bool on) {
        std::lock_guard<std::mutex> g(mutex);
        hung = on;
        released.notify_all();
    }
    // The predicate wait returns at once when not hung and ignores spurious wakeups while hung.
    void WaitIfHung() {
        std::unique_lock<std::mutex> l(mutex);
        released.wait(l, [&] { return !hung; });
    }
};
// The entry points are plain function pointers with no context, so they reach the current FakeGpib
// through this pointer; GpibWorld sets it for its own lifetime only.
FakeGpib* g_fake = nullptr;

// Reports the configured version and always succeeds; Setting refuses versions below 4.0 before it
// calls initialize.
int FakeVersion(int* major, int* minor) {
    *major = g_fake->major;
    *minor = g_fake->minor;
    return 0;
}
// Copies every configured instrument into the caller's array and sets count to that number, so the
// caller's array must hold list.size() entries.
int FakeFill(KTX_GPIB_INFO* list, int* count) {
    for (size_t k = 0; k < g_fake->list.size(); ++k) list[k] = g_fake->list[k];
    *count = int(g_fake->list.size());
    return 0;
}
// A nonzero initResult is returned as is and leaves the list and count untouched; zero fills them
// like an update.
int FakeInitialize(KTX_GPIB_INFO* list, int* count) {
    ++g_fake->initCalls;
    return g_fake->initResult != 0 ? g_fake->initResult : FakeFill(list, count);
}
// Always succeeds with the current list, so instruments changed between Settings show up in the
// next one.
int FakeUpdate(KTX_GPIB_INFO* list, int* count) {
    ++g_fake->updateCalls;
    return FakeFill(list, count);
}
// Counted so the no-meter case can check the library is finalized exactly once after a successful
// initialize.
int FakeFinalize() {
    ++g_fake->finalizeCalls;
    return 0;
}
// The handle is the index into names, so names needs an entry for every handle in list; snprintf
// keeps the copy within KTX_GPIB_NAME_SIZE including the terminator.
int FakeName(int handle, char* name) {
    std::snprintf(name, KTX_GPIB_NAME_SIZE, "%s", g_fake->names[size_t(handle)].c_str());
    return 0;
}
int FakeHandle(int) { return 0; }
// Blocks while hung, so a test can check that destroying CSbdcGpib does not wait on a stuck
// library.
int FakeClose(int) {
    g_fake->WaitIfHung();
    return 0;
}
int FakeSetFunc(int, int) { return 0; }
// The single-channel read blocks while hung, then returns the reading current at release, not the
// one current when it was called.
int FakeRead(int, int, int* value) {
    g_fake->WaitIfHung();
    *value = g_fake->reading.load();
    return 0;
}
// The two-channel read never blocks and gives both channels the same value, which is why channel B
// also logs -42 below.
int FakeRead2(int, int, int* a, int* b) {
    *a = *b = g_fake->reading.load();
    return 0;
}

// Designated initializers need the members in declaration order; both function setters share
// FakeSetFunc, which accepts anything.
GPIB_ENTRIES FakeEntries() {
    return GPIB_ENTRIES{.getDriverVersion = &FakeVersion,
                        .initialize = &FakeInitialize,
                        .updateInstrInfo = &FakeUpdate,
                        .finalize = &FakeFinalize,
                        .getInstrName = &FakeName,
                        .open = &FakeHandle,
                        .close = &FakeClose,
                        .setMeasurementFunc = &FakeSetFunc,
                        .setMeasurementFunc2ch = &FakeSetFunc,
                        .readMeasurementValue = &FakeRead,
                        .readMeasurementValue2 = &FakeRead2};
}

// Index and handle both equal the position in list and names; only the two-channel model gets 2
// channels.
KTX_GPIB_INFO Instrument(int handle, int type, int model = KTX_GPIB_MODEL_SINGLE) {
    return KTX_GPIB_INFO{.model = model,
                         .channels = model == KTX_GPIB_MODEL_TWO_CHANNEL ? 2 : 1,
                         .type = type,
                         .index = handle,
                         .handle = handle};
}

// The measurement thread works in real time: waits (bounded) until the one asked for has finished.
void AwaitMeasurement(CSbdcGpib& gpib) {
    // A 10-second deadline turns a measurement that never ends into a failed expectation instead
    // of a hung test; past it the loop returns while still pending.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (gpib.MeasurementPending() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// Members are destroyed after the destructor body clears g_fake; each test declares its CSbdcGpib
// after the GpibWorld, so the gpib object goes first while g_fake is still set.
struct GpibWorld {
    GpibWorld() {
        g_fake = &fake;
        // Handle 0 has type 1 rather than KTX_GPIB_TYPE_DMM, so the meter list skips it and the
        // first multimeter is at library index 1.
        fake.list = {Instrument(0, 1), Instrument(1, KTX_GPIB_TYPE_DMM), Instrument(2, KTX_GPIB_TYPE_DMM)};
        fake.names = {"E3631A", "34461A", "34470A"};
    }
    ~GpibWorld() { g_fake = nullptr; }
    MonitorWorld world;
    FakeGpib fake;
};

// Each failure must show exactly its one text, never run the dialog or start the thread, and leave
// the status at "Please Setting".
TEST(GpibSetting, RefusesWithTheTextsOfEachFailure) {
    struct Case {
        const char* what;
        int major, minor, initResult;
        bool noMeter;
        const char* text;
        int finalizeCalls;
    };
    const Case cases[] = {
        {.what = "old driver",
         .major = 3,
         .minor = 9,
         .initResult = 0,
         .noMeter = false,
         .text =
             "If you want to use this function, could you use DLL file version 4.0 or more, please.\n\nThe "
             "placing DLL file version is Ver3.9.",
         .finalizeCalls = 0},
        {.what = "list fails",
         .major = 4,
         .minor = 0,
         .initResult = 1,
         .noMeter = false,
         .text = "Failed to get instruments information !",
         .finalizeCalls = 0},
        {.what = "no meter",
         .major = 4,
         .minor = 2,
         .initResult = 0,
         .noMeter = true,
         .text = "Digital Multi Meter is not connected !",
         .finalizeCalls = 1},
    };
    // A fresh GpibWorld per case restarts the call counters and repoints g_fake.
    for (const Case& c : cases) {
        GpibWorld w;
        w.fake.major = c.major;
        w.fake.minor = c.minor;
        w.fake.initResult = c.initResult;
        // Leaves only the non-multimeter instrument, so the list succeeds but offers no meter.
        if (c.noMeter) w.fake.list = {Instrument(0, 1)};
        CSbdcGpib gpib(FakeEntries());
        bool dialogRan = false;
        EXPECT_FALSE(gpib.OnBnClickedButtonGpibSetting([&](ST_GPIB_CTRL_INFO&) { dialogRan = true; }))
            << c.what;
        EXPECT_EQ(w.world.ui.Texts(), std::vector<std::string>{c.text}) << c.what;
        EXPECT_FALSE(dialogRan);
        EXPECT_FALSE(gpib.ThreadRunning());
        EXPECT_EQ(gpib.StatusText(), "Please Setting");
        // Version 3.9 is refused before initialize; 4.0 and 4.2 reach it once each.
        EXPECT_EQ(w.fake.initCalls, c.major < 4 ? 0 : 1);
        // Only the case whose initialize succeeded finalizes: list failure and old driver leave
        // the count at 0.
        EXPECT_EQ(w.fake.finalizeCalls, c.finalizeCalls);
    }
}

TEST(GpibSetting, CancelOnTheFirstSettingTakesTheFirstMeter) {
    GpibWorld w;
    CSbdcGpib gpib(FakeEntries());
    GPIB_METER_LIST listed;
    ASSERT_TRUE(gpib.OnBnClickedButtonGpibSetting([&](ST_GPIB_CTRL_INFO& info) {
        // ListMeters keeps only multimeters; libraryIndex maps each offered name back to its
        // position in the library's list, here 1 and 2.
        listed = ListMeters(info, FakeEntries());  // what the dialog offers; then Cancel
    }));
    EXPECT_EQ(listed.names, (std::vector<std::string>{"34461A", "34470A"}));
    EXPECT_EQ(listed.libraryIndex, (std::vector<int>{1, 2}));
    EXPECT_EQ(gpib.Settings().selected, 1);  // the first multimeter, not the power supply at 0
    // A Cancel on the first Setting leaves the defaults: DCV on channel A at micro resolution.
    EXPECT_EQ(gpib.Settings().functionA, KTX_GPIB_DCV);
    EXPECT_EQ(gpib.Settings().resolution, KTX_GPIB_MICRO);
    // A single-channel meter's status names channel A only, with no trailing newline.
    EXPECT_EQ(gpib.StatusText(), "Ach (DCV)");
    EXPECT_TRUE(w.world.ui.Texts().empty());

    // A later Setting asks the library to update its list and keeps the choice on Cancel.
    w.fake.initResult = KTX_GPIB_UPDATE_NEEDED;
    // Choosing library index 2 in a later Setting is kept by the following Setting whose empty
    // callback cancels.
    ASSERT_TRUE(gpib.OnBnClickedButtonGpibSetting([](ST_GPIB_CTRL_INFO& info) { info.selected = 2; }));
    ASSERT_TRUE(gpib.OnBnClickedButtonGpibSetting({}));
    // Each of the two later Settings asked the library for an update once.
    EXPECT_EQ(w.fake.updateCalls, 2);
    EXPECT_EQ(gpib.Settings().selected, 2);
}

TEST(GpibSetting, UnitsAndStatusTexts) {
    struct Case {
        int function, resolution;
        const char* unit;
    };
    // Worked pairs: function 0 with resolution 1 gives mV, function 1 with 0 gives uV, 2 with 2
    // gives A; the out-of-range pair 4 and 3 gives "ErrorError".
    const Case cases[] = {{.function = 0, .resolution = 1, .unit = "mV"},
                          {.function = 1, .resolution = 0, .unit = "uV"},
                          {.function = 2, .resolution = 2, .unit = "A"},
                          {.function = 3, .resolution = 1, .unit = "mA"},
                          {.function = 4, .resolution = 3, .unit = "ErrorError"}};
    for (const Case& c : cases) {
        EXPECT_EQ(GpibUnit(c.function, c.resolution), c.unit);
        ST_GPIB_LOG log{};
        // Checked at compile time: the ten characters of "ErrorError" plus the terminator fit into
        // the unit field of a log row.
        static_assert(sizeof log.unitA > 10, "\"ErrorError\" fits");
    }
    // "ACC" is found at index 3; the empty text is not found and yields the count passed, 4.
    EXPECT_EQ(GpibChoiceIndex("ACC", kGpibFuncTexts, 4), 3);
    EXPECT_EQ(GpibChoiceIndex("", kGpibFuncTexts, 4), 4);

    GpibWorld w;
    // One two-channel meter at handle 0, so names needs just one entry.
    w.fake.list = {Instrument(0, KTX_GPIB_TYPE_DMM, KTX_GPIB_MODEL_TWO_CHANNEL)};
    w.fake.names = {"7352A"};
    // A negative reading checks that the sign survives into status and log.
    w.fake.reading = -42;
    CSbdcGpib gpib(FakeEntries());
    ASSERT_TRUE(gpib.OnBnClickedButtonGpibSetting([](ST_GPIB_CTRL_INFO& info) {
        info.functionA = KTX_GPIB_DCV;
        info.functionB = KTX_GPIB_DCC;
        info.resolution = KTX_GPIB_MILLI;
    }));
    // Before any reading the two-channel status ends each line with a newline; after a reading the
    // last line has none.
    EXPECT_EQ(gpib.StatusText(), "Ach (DCV)\nBch (DCC)\n");
    // The request starts one measurement on the thread; Collect reads only after AwaitMeasurement
    // saw it finish.
    gpib.RequestMeasurement();
    AwaitMeasurement(gpib);
    ST_GPIB_LOG log{};
    ASSERT_TRUE(gpib.Collect(log));
    // Milli resolution gives mV for DCV and mA for DCC.
    EXPECT_EQ(gpib.StatusText(), "Ach (DCV) : -42[mV]\nBch (DCC) : -42[mA]");
    EXPECT_STREQ(log.unitB, "mA");
    EXPECT_EQ(log.b, -42);
}

TEST(GpibSetting, AHungLibraryNeverHoldsTheWindowLongerThanTheBound) {
    GpibWorld w;
    w.fake.reading = 100;
    // Held by unique_ptr so it can be destroyed mid-test and the destruction included in the
    // timing.
    auto gpib = std::make_unique<CSbdcGpib>(FakeEntries());
    // The bound that the timing check further down relies on.
    gpib->waitBoundMs = 100;
    // An empty callback cancels, so the first multimeter, handle 1, is measured in DCV.
    ASSERT_TRUE(gpib->OnBnClickedButtonGpibSetting({}));
    gpib->RequestMeasurement();
    AwaitMeasurement(*gpib);
    ST_GPIB_LOG log{};
    ASSERT_TRUE(gpib->Collect(log));
    EXPECT_EQ(log.a, 100);

    // Hanging before changing the reading means the next read blocks, and 200 never reaches a
    // collected row.
    w.fake.Hang(true);
    w.fake.reading = 200;
    const auto start = std::chrono::steady_clock::now();
    // Three ticks while the read is stuck: each request while one is pending is not queued, and
    // each Collect returns at once without a fresh reading.
    for (int tick = 0; tick < 3; ++tick) {
        gpib->RequestMeasurement();  // asked once: a stuck library collects no queue
        EXPECT_TRUE(gpib->MeasurementPending());
        ASSERT_TRUE(gpib->Collect(log));
        // Without waiting: the reading of the last finished measurement went into the row before.
        EXPECT_FALSE(log.freshA);
        EXPECT_EQ(gpib->StatusText(), "Ach (DCV) : no new reading");
    }
    // A row that waited past the bound has no fresh reading.
    ASSERT_TRUE(gpib->Collect(log, true));
    EXPECT_FALSE(log.freshA);
    EXPECT_EQ(gpib->StatusText(), "Ach (DCV) : the meter does not answer");
    gpib.reset();  // the close hangs as well
    // The three ticks, the waiting collect and the destruction together must stay under 2 seconds
    // though the library never returns.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2000));
    // Releasing lets the blocked read and close return on the thread left behind.
    w.fake.Hang(false);
    // The thread left behind ends on its own block; give it time before the stand-in goes.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
}

// ---- The tool's libraries against a simulated meter and a local SMTP server ----------------------------

constexpr const char* kUser = "logger@example.com";
// Encrypted with the mail library's own entry before it is stored; the local SMTP server is
// created with the same user and password.
constexpr const char* kPassword = "pw-1234";

// TIMER=500 is matched by the 500 * 1000 clock advance in Tick; ABORT=1 lets a single failed
// command end the acquisition in the abnormality mail test.
constexpr const char* kAcquisitionIni =
    "[COMMON]\nREC_INI=0\n[OPTIONS]\nABORT=1\nDIVIDE_FILE_SIZE=10\n"
    "[SELECT]\nLOG=1\nTIMER=500\nEXTENSION_NUM=2\nDATA09=1\n";

// Builds the whole tool in a temporary folder; the order matters: libraries and ini files must be
// in place before CreateTheApp loads them, the mail ini needs the loaded encrypt entry, and the
// engine needs the loaded libraries.
class Acquisition {
  public:
    // instruments: the lines of section INSTRUMENTS after INSTR_1 (a profile, say).
    explicit Acquisition(int channels, const std::string& instruments = "", int timeoutMs = 500)
        : meter(channels == 2 ? "7352A" : "34461A", channels),
          smtp(kUser, kPassword),
          world(kAcquisitionIni) {
        namespace fs = std::filesystem;
        // Copied under the file names the application object loads from its own folder.
        fs::copy_file(GPIB_LIBRARY, world.dir.PathOf(kGpibLibraryFile));
        fs::copy_file(MAIL_LIBRARY, world.dir.PathOf(kMailLibraryFile));
        fs::create_directories(world.dir.PathOf("configuration"));
        fs::copy_file(KEY_FILE, world.dir.PathOf("configuration/tvkcrypt.key"));
        // INSTR_1 points at the simulated meter's port; the extra instruments lines follow, so a
        // test can add entries or a profile section after them.
        world.dir.Write("KtxGpibCtrl.ini", "[OPTIONS]\nTIMEOUT_MS=" + std::to_string(timeoutMs) +
                                               "\n[INSTRUMENTS]\nINSTR_1=lan:127.0.0.1:" +
                                               std::to_string(meter.Port()) + "\n" + instruments);
        // A plain connection to the local SMTP server with a 5-second time-out.
        world.dir.Write("KtxMailCtrl.ini", "[SMTP]\nSERVER=127.0.0.1\nPORT=" + std::to_string(smtp.Port()) +
                                               "\nSECURITY=NONE\nTIMEOUT_SEC=5\n");
        // The application object loads the libraries of its folder.
        CreateTheApp();
        theApp.ReadStartOptions();
        EXPECT_EQ(theApp.gpibPresent, 1);
        EXPECT_EQ(theApp.mailPresent, 1);
        // The encrypt entry writes the encrypted form of the password into stored and returns 0 on
        // success.
        auto encrypt = theApp.MailEntry<KTX_MAIL_EncryptParam_t>(MAIL_KTX_MAIL_EncryptParam);
        char stored[KTX_MAIL_TEXT_SIZE] = {};
        EXPECT_EQ(encrypt(kPassword, stored), 0);
        // Recipients sit at Address_3 and Address_9; the abnormality mail expects them in that
        // order.
        world.dir.Write(kMailIniName,
                        std::string("[MAIL_USER_INFO]\nAddress=") + kUser + "\nPassword=" + stored +
                            "\n[MAIL_SEND_INFO]\nAddress_3=ops@example.org\nAddress_9=lab@example.net\n");
        // Each of these returns 1 on success; the engine is built last, on the document and grid.
        world.LoadSample();
        EXPECT_EQ(doc.OnNewDocument(), 1);
        engine = std::make_unique<CSbdcEngine>(doc, &grid);
        EXPECT_EQ(engine->OnInitialUpdate(), 1);
    }
    // A timer tick, then the GPIB poll until a row held for its measurement is written.
    void Tick() {
        // One timer interval passes before the tick, so the tick writes a row rather than waiting.
        world.clock.Advance(500 * 1000);
        engine->OnTimer(CSbdcEngine::TIMER_TICK);
        Settle();
    }
    void Settle() {
        // With Wait comp a row is held until its measurement ends; TIMER_GPIB is fired every
        // millisecond until it is written, for at most 10 seconds.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (engine->RowHeld() && std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            engine->OnTimer(CSbdcEngine::TIMER_GPIB);
        }
    }
    // Milli resolution makes the units mV and mA, so a reading of 3.9 V logs as 3900.
    void Setting(int functionA, int functionB = KTX_GPIB_DCV) {
        ASSERT_TRUE(engine->Gpib().OnBnClickedButtonGpibSetting([&](ST_GPIB_CTRL_INFO& info) {
            info.functionA = functionA;
            info.functionB = functionB;
            info.resolution = KTX_GPIB_MILLI;
        }));
    }
    // Parses the log file the document currently writes.
    std::vector<std::vector<std::string>> Csv() { return CsvRows(world.Read(doc.LogName())); }

    // Declared before world so their ports exist when the ini files are written and they outlive
    // the engine, which is destroyed first.
    ktxtest::FakeScpiMeter meter;
    ktxtest::FakeSmtpServer smtp;
    MonitorWorld world;
    CSbdcDoc doc;
    CSbdcGridModel grid;
    // Built once the application object has loaded the libraries, as the view is in the tool.
    std::unique_ptr<CSbdcEngine> engine;
};

// The header line of a log and its rows.
std::vector<std::string> HeaderOf(const std::vector<std::vector<std::string>>& csv) {
    // The first row whose first cell is "Date"; an empty vector when none is.
    for (const auto& row : csv)
        if (!row.empty() && row[0] == "Date") return row;
    return {};
}

// The configured instruments the library leaves out are named with the reason: in the Setting dialog, and in
// a box after the system's own text when no meter is left.
TEST(GpibSetting, TellsWhyConfiguredInstrumentsAreMissing) {
    // A device path that cannot exist, so opening it fails with the system's own text.
    const std::string absent = "/nonexistent-tvk/usbtmc0";
    Acquisition a(1, "INSTR_7=usbtmc:" + absent + "\nINSTR_8=GPIB0::22::INSTR\n");
    a.Setting(KTX_GPIB_DCV);
    // One line per missing instrument after the title: its key, its address in parentheses, and
    // the reason.
    EXPECT_EQ(a.engine->Gpib().MissingText(), std::string(kGpibMissingTitle) + "\nINSTR_7 (usbtmc:" + absent +
                                                  "): cannot open " + absent +
                                                  ": No such file or directory\nINSTR_8 (GPIB0::22::INSTR): "
                                                  "address not understood");
    // Missing instruments alone do not show a box while a meter is still found.
    EXPECT_TRUE(a.world.ui.Texts().empty());

    // A silent meter fails the identification query, so no meter is left and the Setting fails.
    a.meter.SetSilent(true);
    EXPECT_FALSE(a.engine->Gpib().OnBnClickedButtonGpibSetting(nullptr));
    const auto texts = a.world.ui.Texts();
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0], kGpibNoMeter);
    // rfind at position 0 is a prefix check, since the port after INSTR_1 changes per run.
    EXPECT_EQ(texts[1].rfind(std::string(kGpibMissingTitle) + "\nINSTR_1 (lan:127.0.0.1:", 0), 0u)
        << texts[1];
    EXPECT_NE(texts[1].find("): no answer to *IDN?\nINSTR_7 ("), std::string::npos) << texts[1];
}

TEST(GpibAcquisition, LogsTheMeterInItsColumns) {
    for (int channels : {1, 2}) {
        Acquisition a(channels);
        // Channel 1 only exists on the two-channel meter; the single-channel run logs 0 for it.
        a.meter.SetReading(0, 3.9);
        a.meter.SetReading(1, -0.25);
        // Wait comp makes each row wait for its own measurement, so the second row surely holds
        // 4.0 as 4000.
        a.engine->Controls().waitComp = 1;
        a.Setting(KTX_GPIB_DCV, KTX_GPIB_DCC);
        a.engine->OnBnClickedButtonStart();
        ASSERT_TRUE(a.engine->Acquiring());
        a.Tick();
        a.meter.SetReading(0, 4.0);
        a.Tick();
        a.engine->OnBnClickedButtonStop();
        EXPECT_TRUE(a.world.ui.Texts().empty());

        const auto csv = a.Csv();
        std::vector<std::string> header = HeaderOf(csv);
        ASSERT_GE(header.size(), 2u);
        // A single-channel meter still gets a channel B column, with an empty unit.
        const std::string unitB = channels == 2 ? "Bch[mA]" : "Bch[]";
        EXPECT_EQ(header[header.size() - 2], "Ach[mV]") << channels;
        EXPECT_EQ(header.back(), unitB);
        ASSERT_GE(csv.size(), 2u);
        const auto& last = csv.back();
        EXPECT_EQ(last[last.size() - 2], "4000");
        EXPECT_EQ(last.back(), channels == 2 ? "-250" : "0");
        // The meter received the SCPI function names for DCV and, on two channels, DCC.
        EXPECT_EQ(a.meter.Function(0), "VOLT:DC");
        if (channels == 2) {
            EXPECT_EQ(a.meter.Function(1), "CURR:DC");
        }
        // No SCPI errors were raised by any command sent.
        EXPECT_TRUE(a.meter.ErrorCodes().empty());
    }
}

// What the meter refuses is told in the status and never logged as a number in a unit it is not.
TEST(GpibAcquisition, RefusedFunctionIsReportedNotLogged) {
    struct Case {
        const char* what;
        const char* instruments;
        const char* lacks;
    };
    // The profile's suffixed header leaves the function unset, and the second meter has no DC
    // current; both must end in the same refusal.
    const Case cases[] = {
        {.what = "a profile with a suffixed header the meter ignores",
         .instruments = "PROFILE_1=OLD\n[OLD]\nFUNCTION=SENS1:FUNC \"{func}\"\nRANGE=\n",
         .lacks = ""},
        {.what = "a meter without current", .instruments = "", .lacks = "CURR:DC"},
    };
    for (const Case& c : cases) {
        Acquisition a(1, c.instruments);
        a.meter.Lacks(c.lacks);
        // 4.023 would log as 4023 mA if a refused function were read anyway.
        a.meter.SetSignal(0, 4.023, 0.5);
        a.engine->Controls().waitComp = 1;
        a.Setting(KTX_GPIB_DCC);
        a.engine->OnBnClickedButtonStart();
        a.Tick();
        a.Tick();
        a.engine->OnBnClickedButtonStop();
        EXPECT_EQ(a.engine->Gpib().StatusText(), "Ach (DCC) : function refused by the meter") << c.what;
        const auto csv = a.Csv();
        // The header keeps the unit of the chosen function even though no value is logged in it.
        EXPECT_EQ(HeaderOf(csv)[HeaderOf(csv).size() - 2], "Ach[mA]");
        const auto& last = csv.back();
        EXPECT_EQ(last[last.size() - 2], "-") << c.what;  // not 4023
        // The single channel leaves column B at 0.
        EXPECT_EQ(last.back(), "0");
    }
}

// With Wait comp a silent meter holds the acquisition, not the window: each handler returns at once, the
// row waits for the library's time-out and is written without a reading, and the status says why.
TEST(GpibAcquisition, SilentMeterHoldsTheRowNotTheWindow) {
    // The library's time-out, which decides how long the held row waits once the meter falls
    // silent.
    constexpr int kTimeoutMs = 600;
    Acquisition a(2, "", kTimeoutMs);
    a.meter.SetReading(0, 1.5);
    a.engine->Controls().waitComp = 1;
    a.Setting(KTX_GPIB_DCV, KTX_GPIB_DCV);
    a.engine->OnBnClickedButtonStart();
    a.Tick();
    // Only channel 0 has a reading set, so channel B reads 0.
    ASSERT_EQ(a.engine->Gpib().StatusText(), "Ach (DCV) : 1500[mV]\nBch (DCV) : 0[mV]");

    a.meter.SetSilent(true);
    a.world.clock.Advance(500 * 1000);
    a.engine->OnTimer(CSbdcEngine::TIMER_TICK);
    // With Wait comp the tick's row is held on the pending measurement and the handler has
    // returned.
    ASSERT_TRUE(a.engine->RowHeld());
    // Ticks arriving while a row is held are counted as skipped instead of writing rows.
    const int skipped = a.engine->TicksSkipped();
    a.world.clock.Advance(500 * 1000);
    a.engine->OnTimer(CSbdcEngine::TIMER_TICK);  // the acquisition is held
    EXPECT_EQ(a.engine->TicksSkipped(), skipped + 1);
    a.engine->OnBnClickedButtonGetData();  // refused while a row is held; it does not wait either
    // The row is written only after the library's time-out ends the measurement.
    a.Settle();
    EXPECT_FALSE(a.engine->RowHeld());
    EXPECT_EQ(a.engine->Gpib().StatusText(),
              "Ach (DCV) : the meter does not answer\nBch (DCV) : the meter does not answer");
    const auto csv = a.Csv();
    ASSERT_GE(csv.size(), 2u);
    const auto& last = csv.back();
    // Both channels log "-" rather than their previous values.
    EXPECT_EQ(last[last.size() - 2], "-");
    EXPECT_EQ(last.back(), "-");
    EXPECT_TRUE(a.world.ui.Texts().empty());

    // The meter answers again: the next tick reads it.
    a.meter.SetSilent(false);
    a.meter.SetReading(0, 2.0);
    a.Tick();
    // Recovery needs no new Setting: the next tick reads the new value.
    EXPECT_EQ(a.engine->Gpib().StatusText(), "Ach (DCV) : 2000[mV]\nBch (DCV) : 0[mV]");
    a.engine->OnBnClickedButtonStop();
}

// Without Wait comp a row takes the measurement that finished since the row before: a meter that falls
// silent (or is slower than the interval) leaves its rows without a reading, never with the last one again.
TEST(GpibAcquisition, ReadingIsLoggedInOneRowOnly) {
    // A time-out longer than several intervals, so the silent meter's measurement is still pending
    // on every following tick.
    constexpr int kTimeoutMs = 2000;
    Acquisition a(1, "", kTimeoutMs);
    a.meter.SetReading(0, 1.5);
    // The first row waits, so a reading is surely logged before the meter falls silent.
    a.engine->Controls().waitComp = 1;
    a.Setting(KTX_GPIB_DCV);
    a.engine->OnBnClickedButtonStart();
    a.Tick();
    ASSERT_EQ(a.engine->Gpib().StatusText(), "Ach (DCV) : 1500[mV]");

    // Without Wait comp no row is held, so Settle returns at once on each tick.
    a.engine->Controls().waitComp = 0;
    a.meter.SetSilent(true);
    constexpr int kSilentRows = 4;
    for (int k = 0; k < kSilentRows; ++k) a.Tick();
    EXPECT_EQ(a.engine->Gpib().StatusText(), "Ach (DCV) : no new reading");
    a.engine->OnBnClickedButtonStop();
    const auto csv = a.Csv();
    ASSERT_GE(csv.size(), size_t(kSilentRows + 1));
    // end()[-2] is channel A's column: the row before the silent ones holds 1500, each silent row
    // holds "-".
    EXPECT_EQ(csv[csv.size() - kSilentRows - 1].end()[-2], "1500");
    for (size_t r = csv.size() - kSilentRows; r < csv.size(); ++r) EXPECT_EQ(csv[r].end()[-2], "-") << r;
    EXPECT_TRUE(a.world.ui.Texts().empty());
}

TEST(GpibAcquisition, AbnormalityMailForEachCause) {
    struct Case {
        int cause;
        const char* causeText;
    };
    // Cause 1 points the serial port at one that cannot be opened; cause 2 makes a gauge command
    // fail, which reaches ABORT=1.
    for (const Case c : {Case{.cause = 1, .causeText = "Failed to OPEN COM Port."},
                         Case{.cause = 2, .causeText = "Reached specified ABORT count."}}) {
        Acquisition a(1);
        ASSERT_EQ(a.engine->Controls().enableMail, 1);
        a.engine->OnBnClickedButtonStart();
        ASSERT_TRUE(a.engine->Acquiring());
        if (c.cause == 1) std::snprintf(Serial.currentPort, sizeof Serial.currentPort, "COM9");
        if (c.cause == 2) a.world.gauge->InjectFault(sim::Fault::FailCommand(0x09));
        // Read after the change so the expected body names the port actually used.
        const std::string port = Serial.currentPort;
        a.Tick();
        EXPECT_FALSE(a.engine->Acquiring());
        // Mail is sent asynchronously, so the server's mails are read only after the sender is
        // idle.
        a.engine->Mail().WaitIdle();
        const auto mails = a.smtp.Mails();
        ASSERT_EQ(mails.size(), 1u) << c.cause;
        EXPECT_EQ(mails[0].to, (std::vector<std::string>{"ops@example.org", "lab@example.net"}));
        EXPECT_NE(mails[0].data.find("Subject: Abnormality occurrence in the TVK_RAZA2.\r\n"),
                  std::string::npos);
        // Each body line is a field name, a tab, a colon and the value, ending in CRLF.
        const std::string body =
            "Date\t : 2024/01/08 09:05:03\r\nPort\t : " + port + "\r\nCause\t : " + c.causeText + "\r\n";
        EXPECT_NE(mails[0].data.find(body), std::string::npos) << mails[0].data;
    }
}

TEST(GpibAcquisition, TestMailAndTheMailTexts) {
    Acquisition a(1);
    // The confirmation is answered Yes, so the test mail is sent.
    a.world.ui.Expect(platform::Answer::Yes, "Do you send Test Mail ?", true);
    CMailPost post;
    OnBnClickedButtonTestMail(post);
    post.WaitIdle();
    // No results left means the send succeeded.
    EXPECT_TRUE(post.TakeResults().empty());
    const auto mails = a.smtp.Mails();
    ASSERT_EQ(mails.size(), 1u);
    // The test mail goes to the user's own address, not to the configured recipients.
    EXPECT_EQ(mails[0].to, std::vector<std::string>{kUser});
    EXPECT_NE(mails[0].data.find("Subject: Test Mail from TVK_RAZA2 (2024/01/08 09:05:03)\r\n"),
              std::string::npos);
    EXPECT_NE(mails[0].data.find("\r\n\r\nThis mail is \"Test Mail\" from you.\r\n"), std::string::npos);

    // The texts that stop a mail before the library, and the library's results.
    const std::string ini = a.world.dir.PathOf(kMailIniName);
    // Each step adds one more fault; the text shown is the first check that fails, so the checks
    // run user address, password, recipients (abnormality mail), then decryption.
    platform::WriteProfileString(ini, "MAIL_USER_INFO", "Password", "ABCDEF0123456789");
    // Cleared so LastText comes from the next send only.
    a.world.ui.ClearRecord();
    EXPECT_FALSE(SendMail(MAIL_STATE_TEST, 0));
    EXPECT_EQ(a.world.ui.LastText(), "[Mail Function Error]\nFailed to decrypt DS Password!");
    for (int n : {3, 9})
        platform::WriteProfileString(ini, "MAIL_SEND_INFO", "Address_" + std::to_string(n), "");
    // With both recipients cleared, the recipient check fails before decryption is tried.
    EXPECT_FALSE(SendMail(MAIL_STATE_ABNORMALITY, MAIL_CAUSE_ABORT_COUNT));
    EXPECT_EQ(a.world.ui.LastText(), "The destination Mail Address has not been specified!");
    platform::WriteProfileString(ini, "MAIL_USER_INFO", "Password", "");
    EXPECT_FALSE(SendMail(MAIL_STATE_TEST, 0));
    EXPECT_EQ(a.world.ui.LastText(), "[Mail]Password has not been entered!");
    platform::WriteProfileString(ini, "MAIL_USER_INFO", "Address", "");
    EXPECT_FALSE(SendMail(MAIL_STATE_TEST, 0));
    EXPECT_EQ(a.world.ui.LastText(), "[Mail]User's Mail Address has not been entered!");
    // Result codes returned by the mail library map to these texts.
    EXPECT_EQ(MailResultText(2), "[Mail Function Error]\nSpecified Invalid Domain!");
    EXPECT_EQ(MailResultText(6), "[Mail Function Error]\nAuthentication failure!!");
    EXPECT_EQ(MailResultText(9), "[Mail Function Error]\nFailed to send e-mail!");
    // None of the refused sends reached the server; only the test mail did.
    EXPECT_EQ(a.smtp.Mails().size(), 1u);
}

}  // namespace

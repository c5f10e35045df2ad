// The configuration loads a user waits for, in the tool's main window (offscreen) on the laid-out sample
// folder's simulated board: "Read from FGIC" on a port whose pack differs from the current configuration,
// and Configuration > Select of the same pack, for each pack of kPacks. Each load starts from the tool
// started on the first sample pack (its windows open and painted, the event loop idle) and ends when the
// event loop has deleted the closed windows and painted the new one. Both run on virtual time, so the wall
// time of an iteration is the tool's own work; the device time a real board adds is reported beside it:
// - wall_ms: the wall time of the tool's own work (the goal is under 100 ms), cpu_ms its processor time;
// - waits_ms: the prescribed waits (virtual time less wire time), wire_ms: the simulated wire time of the
//   transactions; a real board adds both to wall_ms;
// - of wall_ms:
//   - decipher_ms: the raw decipher of the three definition files the load reads, and parse_ms their
//     parse without the decipher (both timed again on the same files after each load, processor time),
//   - window_ms: the window switch-over: the shell closing the open windows, rebuilding menus and
//     toolbar, opening the first window, and the event loop deleting the closed windows and painting,
//   - rest_ms: the rest (version block, recognition, the store's tables, the steps shown).
// TVK_BENCH_STEPS=1 prints each load's steps with their wall and processor time.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QApplication>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "app/TVK_RAZA2App.h"
#include "app/config/ShellHooks.h"
#include "app/config/TargetConfig.h"
#include "app/shell/MainFrame.h"
#include "app/shell/ProcessObjects.h"
#include "app/shell/Startup.h"
#include "bench/SampleFolder.h"
#include "app/shell/testing/FrameHooks.h"
#include "definitions/Cipher.h"
#include "definitions/XmlFile.h"
#include "link/Serial.h"
#include "platform/AppFolder.h"
#include "platform/Files.h"
#include "platform/ScriptedUi.h"
#include "platform/VirtualClock.h"
#include "sim/SimBoard.h"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kFirstPort = "COM1";  // Tamber, the configuration the tool starts on

// A pack loaded over the first one: its port (recognised from its version block) and a part of its
// memory definition's name (the row Configuration > Select picks).
struct PACK {
    const char* name;
    const char* port;
    const char* key;
};
constexpr PACK kPacks[] = {
    {.name = "Wisp", .port = "COM2", .key = "_Wisp_"},
    {.name = "Pryn", .port = "COM6", .key = "_Pryn_Lumen_3.04"},
};

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// A copy of the sample folder with every simulated gauge fresh.
class LoadFolder {
  public:
    LoadFolder() {
        char pattern[] = "/tmp/tvk_bench_config_XXXXXX";
        if (!mkdtemp(pattern)) return;
        path_ = pattern;
        std::error_code ec;
        fs::copy(SampleFolder(), path_, fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
        for (const auto& entry : fs::directory_iterator(path_, ec))
            if (entry.path().extension() == ".state") fs::remove(entry.path(), ec);
        ok_ = !ec && fs::exists(path_ / "configuration" / "sbs" / "SBS_STD.bin");
    }
    ~LoadFolder() {
        std::error_code ec;
        if (!path_.empty()) fs::remove_all(path_, ec);
    }
    bool Ok() const { return ok_; }
    const fs::path& Path() const { return path_; }

  private:
    fs::path path_;
    bool ok_ = false;
};

double CpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) * 1e-6;
}

// What the event loop does once the command returns: the closed windows are deleted and the new one is
// laid out and painted.
void RunEventLoopUntilIdle() {
    for (int round = 0; round < 3; ++round) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::processEvents();
    }
}

// The event loop's turn once a command returned (a function of its own, for a profiler to single out).
[[gnu::noinline]] void AfterCommand() { RunEventLoopUntilIdle(); }

// The main frame's own hooks, with Configuration > Select picking the pack's row; the time each step of
// a load began and the time spent in the window switch-over.
class FrameHooks : public CFrameHooks {
  public:
    FrameHooks(CMainFrame& frame, const char* key) : CFrameHooks(frame), key_(key) {}
    bool RunTargetSelect() override { return SelectMemoryDefinition(key_); }
    void ShowLoadStep(const std::string& step) override {
        steps.push_back({step, Clock::now(), CpuMs()});
        frame_.ShowLoadStep(step);
    }
    void UpdateMenu() override { Timed([&] { frame_.UpdateMenu(); }); }
    void UpdateExecButton() override { Timed([&] { frame_.UpdateExecButton(); }); }
    bool CloseOpenedDocument() override {
        bool closed = false;
        Timed([&] { closed = frame_.CloseOpenedDocument(); });
        return closed;
    }
    void OpenFirstEnabledFunction() override { Timed([&] { frame_.OpenFirstEnabledFunction(); }); }

    struct Step {
        std::string text;
        Clock::time_point wall;
        double cpu;
    };
    std::vector<Step> steps;
    Clock::duration window{};

  private:
    template <class F>
    void Timed(F f) {
        const auto t0 = Clock::now();
        f();
        window += Clock::now() - t0;
    }
    const char* key_;
};

// The tool started on the first pack's port (its configuration recognised, its first windows open and
// painted), then the port of the pack chosen in Setting > Port.
bool StartOnFirstPack(platform::ScriptedUi& ui, const PACK& pack) {
    CreateProcessObjects();
    std::strncpy(Serial.currentPort, kFirstPort, sizeof Serial.currentPort - 1);
    if (InitInstance() != 1 || MainFrame() == nullptr) return false;
    RunEventLoopUntilIdle();
    std::strncpy(Serial.currentPort, pack.port, sizeof Serial.currentPort - 1);
    ui.ClearRecord();
    return true;
}

// The three files a load reads: deciphered alone, and parsed again into the store.
struct FileTimes {
    double decipher = 0, parse = 0;
};

FileTimes TimeFiles() {
    const std::string sbsStd = platform::PathIn("configuration/sbs/SBS_STD.bin");
    const std::string sbs = theApp.sbsPath, memory = theApp.memoryPath;
    FileTimes t;
    definitions::CipherKeys keys;
    std::string err;
    if (!definitions::LoadKeyFile(definitions::DefaultKeyFilePath(), keys, err)) return t;
    definitions::Cipher cipher;
    for (const std::string& path : {sbsStd, sbs, memory}) {
        std::string hex, plain;
        platform::ReadWholeFile(path, hex);
        const double d0 = CpuMs();
        cipher.Decipher(hex, keys, 0, plain, err);
        t.decipher += CpuMs() - d0;
    }
    const double p0 = CpuMs();
    XmlFile.ParseXmlFile_SBS_STD(sbsStd);
    XmlFile.ParseXmlFile_SBS_Customer(sbs);
    XmlFile.ParseXmlFile_MEM(memory);
    t.parse = CpuMs() - p0 - t.decipher;
    return t;
}

int64_t WireNs(const PACK& pack) {
    int64_t ns = 0;
    if (auto board = SimulatedBoard())
        for (const char* port : {pack.port, kFirstPort})
            if (auto gauge = board->GaugeOn(port)) ns += gauge->TotalWireNs();
    return ns;
}

void PrintSteps(const FrameHooks& hooks, Clock::time_point t0, double c0, Clock::time_point t1, double c1) {
    Clock::time_point w = t0;
    double c = c0;
    for (const FrameHooks::Step& step : hooks.steps) {
        std::fprintf(stderr, "  %8.1f ms wall %8.1f ms cpu  until \"%s\"\n", Ms(step.wall - w), step.cpu - c,
                     step.text.c_str());
        w = step.wall;
        c = step.cpu;
    }
    std::fprintf(stderr, "  %8.1f ms wall %8.1f ms cpu  until idle (%.1f ms wall in the window switch-over)\n",
                 Ms(t1 - w), c1 - c, Ms(hooks.window));
}

struct TOTALS {
    double wall = 0, cpu = 0, waits = 0, wire = 0, decipher = 0, parse = 0, window = 0;
};

void Report(benchmark::State& state, const TOTALS& t) {
    const double n = double(std::max<benchmark::IterationCount>(state.iterations(), 1));
    state.counters["wall_ms"] = t.wall / n;
    state.counters["cpu_ms"] = t.cpu / n;
    state.counters["waits_ms"] = t.waits / n;
    state.counters["wire_ms"] = t.wire / n;
    state.counters["decipher_ms"] = t.decipher / n;
    state.counters["parse_ms"] = t.parse / n;
    state.counters["window_ms"] = t.window / n;
    state.counters["rest_ms"] = (t.wall - t.decipher - t.parse - t.window) / n;
}

// One load per iteration, from a fresh start on the first pack.
template <class Load>
void MeasureLoad(benchmark::State& state, const PACK& pack, Load load) {
    LoadFolder folder;
    if (!folder.Ok()) {
        state.SkipWithError("the sample application folder is missing (build the appfolder target)");
        return;
    }
    platform::SetAppFolder(folder.Path().string());
    TOTALS totals;
    for (auto _ : state) {
        state.PauseTiming();
        platform::ScopedVirtualClock clock;
        platform::ScriptedUi ui;
        if (!StartOnFirstPack(ui, pack)) {
            state.SkipWithError("the first configuration did not load");
            break;
        }
        FrameHooks hooks(*MainFrame(), pack.key);
        SetShellHooks(&hooks);
        const int64_t v0 = clock.NowUs(), w0 = WireNs(pack);
        state.ResumeTiming();
        const auto t0 = Clock::now();
        const double c0 = CpuMs();
        const bool ok = load(ui);
        const auto tEvents = Clock::now();
        AfterCommand();
        const auto t1 = Clock::now();
        const double c1 = CpuMs();
        state.PauseTiming();
        hooks.window += t1 - tEvents;
        SetShellHooks(MainFrame());
        const double wireMs = double(WireNs(pack) - w0) * 1e-6;
        if (!ok || std::strstr(theApp.memoryFileName.c_str(), pack.key) == nullptr) {
            state.SkipWithError(("the load failed: " + ui.LastText()).c_str());
            break;
        }
        if (std::getenv("TVK_BENCH_STEPS")) PrintSteps(hooks, t0, c0, t1, c1);
        totals.wall += Ms(t1 - t0);
        totals.cpu += c1 - c0;
        totals.window += Ms(hooks.window);
        totals.wire += wireMs;
        totals.waits += double(clock.NowUs() - v0) * 1e-3 - wireMs;
        const FileTimes files = TimeFiles();
        totals.decipher += files.decipher;
        totals.parse += files.parse;
        ExitInstance();
        DestroyProcessObjects();
        QApplication::processEvents();
        state.ResumeTiming();
    }
    Report(state, totals);
}

void BM_ReadFromFgic(benchmark::State& state, const PACK& pack) {
    MeasureLoad(state, pack, [](platform::ScriptedUi& ui) {
        ui.Expect(platform::Answer::Yes, "Change to a correct setting ?");
        OnReadVersion();
        return ui.PendingAnswers() == 0;
    });
}

void BM_SelectConfiguration(benchmark::State& state, const PACK& pack) {
    MeasureLoad(state, pack, [](platform::ScriptedUi&) {
        OnXmlSelect();
        return true;
    });
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    for (const PACK& pack : kPacks) {
        benchmark::RegisterBenchmark((std::string("ReadFromFgic/") + pack.name).c_str(), BM_ReadFromFgic, pack)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(10);
        benchmark::RegisterBenchmark((std::string("SelectConfiguration/") + pack.name).c_str(),
                                     BM_SelectConfiguration, pack)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(10);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// The configuration loads a user waits for, in the tool's main window (offscreen) on the laid-out sample
// folder's simulated board: "Read from FGIC" on a port whose pack differs from the current configuration,
// and Configuration > Select of the same pack. Both run on virtual time, so the wall time of an iteration
// is the tool's own work; the device time a real board adds is reported beside it:
// - waits_ms: the prescribed waits (virtual time less wire time),
// - wire_ms: the simulated wire time of the transactions,
// - tool_ms: the wall time, everything beyond the two above (the goal is under 100 ms), and cpu_ms its
//   processor time, of which
//   - decipher_ms: the raw decipher of the three definition files the load reads, and parse_ms their
//     parse without the decipher (both timed again on the same files after each load, processor time),
//   - window_ms: from the step "Opening the first window" to the end (closing and opening windows, menus),
//   - other_ms: the rest (version block, recognition, the store's tables, the switch-over).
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

constexpr const char* kPort = "COM2";       // Wisp, recognised from its version block
constexpr const char* kPackKey = "_Wisp_";  // its memory definition's name holds this
constexpr const char* kOtherPort = "COM1";  // Tamber, the configuration loaded first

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

// The main frame's own hooks, with Configuration > Select picking the pack's row, and the time each step
// of a load began.
class FrameHooks : public CFrameHooks {
  public:
    using CFrameHooks::CFrameHooks;
    bool RunTargetSelect() override { return SelectMemoryDefinition(kPackKey); }
    void ShowLoadStep(const std::string& step) override {
        if (step.rfind("Opening", 0) == 0) windowStart = Clock::now();
        steps.push_back({step, Clock::now(), CpuMs()});
        frame_.ShowLoadStep(step);
    }
    struct Step {
        std::string text;
        Clock::time_point wall;
        double cpu;
    };
    Clock::time_point windowStart{};
    std::vector<Step> steps;
};

// The tool started on the other pack's port (its configuration recognised, its first window open), then
// the port of the pack chosen in Setting > Port.
bool StartOnOtherPack(platform::ScriptedUi& ui) {
    CreateProcessObjects();
    std::strncpy(Serial.currentPort, kOtherPort, sizeof Serial.currentPort - 1);
    if (InitInstance() != 1 || MainFrame() == nullptr) return false;
    QApplication::processEvents();
    std::strncpy(Serial.currentPort, kPort, sizeof Serial.currentPort - 1);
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

int64_t WireNs() {
    int64_t ns = 0;
    if (auto board = SimulatedBoard())
        for (const char* port : {kPort, kOtherPort})
            if (auto gauge = board->GaugeOn(port)) ns += gauge->TotalWireNs();
    return ns;
}

// One load per iteration, from a fresh start on the other pack.
template <class Load>
void MeasureLoad(benchmark::State& state, Load load) {
    LoadFolder folder;
    if (!folder.Ok()) {
        state.SkipWithError("the sample application folder is missing (build the appfolder target)");
        return;
    }
    platform::SetAppFolder(folder.Path().string());
    double tool = 0, cpu = 0, waits = 0, wire = 0, decipher = 0, parse = 0, window = 0;
    for (auto _ : state) {
        state.PauseTiming();
        platform::ScopedVirtualClock clock;
        platform::ScriptedUi ui;
        if (!StartOnOtherPack(ui)) {
            state.SkipWithError("the first configuration did not load");
            break;
        }
        FrameHooks hooks(*MainFrame());
        SetShellHooks(&hooks);
        const int64_t v0 = clock.NowUs(), w0 = WireNs();
        state.ResumeTiming();
        const auto t0 = Clock::now();
        const double c0 = CpuMs();
        const bool ok = load(ui);
        const auto t1 = Clock::now();
        cpu += CpuMs() - c0;
        state.PauseTiming();
        SetShellHooks(MainFrame());
        const double wireMs = double(WireNs() - w0) * 1e-6;
        if (!ok || std::strstr(theApp.memoryFileName.c_str(), kPackKey) == nullptr) {
            state.SkipWithError(("the load failed: " + ui.LastText()).c_str());
            break;
        }
        if (std::getenv("TVK_BENCH_STEPS")) {
            Clock::time_point w = t0;
            double c = c0;
            for (const FrameHooks::Step& step : hooks.steps) {
                std::fprintf(stderr, "  %8.1f ms wall %8.1f ms cpu  until \"%s\"\n", Ms(step.wall - w), step.cpu - c,
                             step.text.c_str());
                w = step.wall;
                c = step.cpu;
            }
        }
        tool += Ms(t1 - t0);
        window += hooks.windowStart > t0 ? Ms(t1 - hooks.windowStart) : 0.0;
        wire += wireMs;
        waits += double(clock.NowUs() - v0) * 1e-3 - wireMs;
        const FileTimes files = TimeFiles();
        decipher += files.decipher;
        parse += files.parse;
        ExitInstance();
        DestroyProcessObjects();
        QApplication::processEvents();
        state.ResumeTiming();
    }
    const double n = double(std::max<benchmark::IterationCount>(state.iterations(), 1));
    state.counters["tool_ms"] = tool / n;
    state.counters["cpu_ms"] = cpu / n;
    state.counters["waits_ms"] = waits / n;
    state.counters["wire_ms"] = wire / n;
    state.counters["decipher_ms"] = decipher / n;
    state.counters["parse_ms"] = parse / n;
    state.counters["window_ms"] = window / n;
    state.counters["other_ms"] = (tool - decipher - parse - window) / n;
}

void BM_ReadFromFgic(benchmark::State& state) {
    MeasureLoad(state, [](platform::ScriptedUi& ui) {
        ui.Expect(platform::Answer::Yes, "Change to a correct setting ?");
        OnReadVersion();
        return ui.PendingAnswers() == 0;
    });
}
BENCHMARK(BM_ReadFromFgic)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_SelectConfiguration(benchmark::State& state) {
    MeasureLoad(state, [](platform::ScriptedUi&) {
        OnXmlSelect();
        return true;
    });
}
BENCHMARK(BM_SelectConfiguration)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

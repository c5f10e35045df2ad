// Start-up of the tool, two figures:
// - BM_StartupToUsableWindow: start-up to a usable main window (offscreen) with 1,000 definitions in the
//   configuration folder: the process objects, the main frame, SBS_STD.bin, the file lists, the
//   preparation scan, the recognition of the simulated gauge's configuration and the logger window of
//   section FRAME. The counter scan_share is the part of it that the definition scan takes (the scan timed
//   again on the same folder after each start-up).
// - BM_PeakMemoryAtStart: the whole start of a fresh process on the sample folder, QApplication included,
//   with its peak resident memory, against a bare Qt main window of the same size started the same way.
//   Each start runs in a process of its own (this program with --start-tool or --start-bare-qt), so the
//   peaks do not mix; peak_ratio is the tool's peak over the bare window's.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QApplication>
#include <QMainWindow>
#include <algorithm>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/shell/MainFrame.h"
#include "app/shell/ProcessObjects.h"
#include "app/shell/Startup.h"
#include "bench/SampleFolder.h"
#include "definitions/XmlFile.h"
#include "platform/AppFolder.h"

namespace fs = std::filesystem;

namespace {

constexpr int kDefinitions = 1000;
constexpr int kStartRuns = 5;
using Clock = std::chrono::steady_clock;

// A copy of the sample folder whose configuration folder holds at least `definitions` definitions: the
// shipped ones and copies of their enciphered .bin files under further names (sorted after the originals,
// so the recognised configuration stays the shipped one).
class StartupFolder {
  public:
    explicit StartupFolder(int definitions) {
        const fs::path from = SampleFolder();
        char pattern[] = "/tmp/tvk_bench_startup_XXXXXX";
        if (!mkdtemp(pattern)) return;
        path_ = pattern;
        std::error_code ec;
        // The option files and the simulated gauge's initial image.
        for (const auto& entry : fs::directory_iterator(from, ec))
            if (entry.is_regular_file()) fs::copy_file(entry.path(), path_ / entry.path().filename(), ec);
        fs::copy(from / "configuration", path_ / "configuration", fs::copy_options::recursive, ec);
        if (ec) return;
        std::vector<fs::path> originals;
        int count = 0;
        for (const char* kind : {"sbs", "memory"})
            for (const auto& entry : fs::directory_iterator(path_ / "configuration" / kind)) {
                ++count;
                if (entry.path().extension() == ".bin" && entry.path().filename() != "SBS_STD.bin")
                    originals.push_back(entry.path());
            }
        if (originals.empty()) return;
        for (int i = 0; count < definitions; ++i, ++count) {
            const fs::path& source = originals[i % originals.size()];
            char prefix[16];
            std::snprintf(prefix, sizeof prefix, "ZZ%04d_", i);
            fs::copy_file(source, source.parent_path() / (prefix + source.filename().string()), ec);
        }
        definitions_ = count;
    }
    ~StartupFolder() {
        std::error_code ec;
        if (!path_.empty()) fs::remove_all(path_, ec);
    }
    const fs::path& Path() const { return path_; }
    int Definitions() const { return definitions_; }

  private:
    fs::path path_;
    int definitions_ = 0;
};

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

void BM_StartupToUsableWindow(benchmark::State& state) {
    StartupFolder folder(kDefinitions);
    if (folder.Definitions() < kDefinitions) {
        state.SkipWithError("the sample application folder is missing (build the appfolder target)");
        return;
    }
    platform::SetAppFolder(folder.Path().string());
    double startup = 0, scan = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        CreateProcessObjects();
        const int ok = InitInstance();
        QApplication::processEvents();
        const auto t1 = Clock::now();
        if (!ok || !MainFrame() || !MainFrame()->isVisible()) {
            state.SkipWithError("start-up failed");
            break;
        }
        state.SetIterationTime(Seconds(t1 - t0));
        startup += Seconds(t1 - t0);

        const auto s0 = Clock::now();
        XmlFile.CreateXmlList();
        XmlFile.ParseXmlFile_Information();
        XmlFile.ParseCsvFile_Information();
        scan += Seconds(Clock::now() - s0);

        ExitInstance();
        DestroyProcessObjects();
        QApplication::processEvents();
    }
    state.counters["definitions"] = folder.Definitions();
    state.counters["scan_ms"] = benchmark::Counter(scan * 1000.0 / static_cast<double>(state.iterations()));
    state.counters["scan_share"] = startup > 0 ? scan / startup : 0.0;
}
BENCHMARK(BM_StartupToUsableWindow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// ---- One start per process ----

// Peak resident set of this process in KiB (VmHWM), 0 when unknown.
long PeakKib() {
    FILE* f = std::fopen("/proc/self/status", "r");
    if (!f) return 0;
    char line[256];
    long kib = 0;
    while (std::fgets(line, sizeof line, f))
        if (std::sscanf(line, "VmHWM: %ld kB", &kib) == 1) break;
    std::fclose(f);
    return kib;
}

// What a child prints on its one line: "<ok|failed> <peak KiB> <start ms> <width> <height>".
struct StartFigures {
    bool ok = false;
    long peakKib = 0;
    double startMs = 0;
    int width = 0, height = 0;
};

void Report(bool ok, Clock::time_point t0, const QWidget* window) {
    const double ms = Seconds(Clock::now() - t0) * 1000.0;
    std::printf("%s %ld %.3f %d %d\n", ok ? "ok" : "failed", PeakKib(), ms, window ? window->width() : 0,
                window ? window->height() : 0);
    std::fflush(stdout);
}

// The tool as its main() starts it, to a usable main window on the application folder `folder`.
int StartTool(int argc, char** argv, const char* folder) {
    const auto t0 = Clock::now();
    QApplication application(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    platform::SetAppFolder(folder);
    CreateProcessObjects();
    const int ok = InitInstance();
    QApplication::processEvents();
    Report(ok && MainFrame() && MainFrame()->isVisible(), t0, MainFrame());
    ExitInstance();
    DestroyProcessObjects();
    return 0;
}

// The baseline: an empty main window of the given size, shown.
int StartBareQt(int argc, char** argv, int width, int height) {
    const auto t0 = Clock::now();
    QApplication application(argc, argv);
    QMainWindow window;
    if (width > 0 && height > 0) window.resize(width, height);
    window.show();
    QApplication::processEvents();
    Report(window.isVisible(), t0, &window);
    return 0;
}

bool RunChild(const std::string& arguments, StartFigures& out) {
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    const std::string command = "'" + self.string() + "' " + arguments;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return false;
    char status[16] = {};
    const int fields =
        std::fscanf(pipe, "%15s %ld %lf %d %d", status, &out.peakKib, &out.startMs, &out.width, &out.height);
    const int rc = pclose(pipe);
    out.ok = fields == 5 && rc == 0 && std::strcmp(status, "ok") == 0;
    return out.ok;
}

double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void BM_PeakMemoryAtStart(benchmark::State& state) {
    StartupFolder folder(0);
    if (folder.Definitions() == 0) {
        state.SkipWithError("the sample application folder is missing (build the appfolder target)");
        return;
    }
    std::vector<double> toolMs, bareMs, toolPeak, barePeak;
    for (auto _ : state) {
        StartFigures tool, bare;
        if (!RunChild("--start-tool '" + folder.Path().string() + "'", tool)) {
            state.SkipWithError("start-up of the tool failed");
            break;
        }
        if (!RunChild("--start-bare-qt " + std::to_string(tool.width) + " " + std::to_string(tool.height),
                      bare)) {
            state.SkipWithError("start-up of the bare Qt window failed");
            break;
        }
        state.SetIterationTime(tool.startMs / 1000.0);
        toolMs.push_back(tool.startMs);
        bareMs.push_back(bare.startMs);
        toolPeak.push_back(static_cast<double>(tool.peakKib) / 1024.0);
        barePeak.push_back(static_cast<double>(bare.peakKib) / 1024.0);
    }
    const double tool = Median(toolPeak), bare = Median(barePeak);
    state.counters["tool_start_ms"] = Median(toolMs);
    state.counters["bare_qt_start_ms"] = Median(bareMs);
    state.counters["tool_peak_MiB"] = tool;
    state.counters["bare_qt_peak_MiB"] = bare;
    state.counters["peak_ratio"] = bare > 0 ? tool / bare : 0.0;
}
BENCHMARK(BM_PeakMemoryAtStart)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(kStartRuns);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    if (argc >= 3 && std::strcmp(argv[1], "--start-tool") == 0) return StartTool(1, argv, argv[2]);
    if (argc >= 4 && std::strcmp(argv[1], "--start-bare-qt") == 0)
        return StartBareQt(1, argv, std::atoi(argv[2]), std::atoi(argv[3]));
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

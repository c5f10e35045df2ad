// Start-up to a usable main window (offscreen) with 1,000 definitions in the configuration folder: the
// process objects, the main frame, SBS_STD.bin, the file lists, the preparation scan, the recognition of
// the simulated gauge's configuration and the logger window of section FRAME. The counter scan_share is
// the part of it that the definition scan takes (the scan timed again on the same folder after each
// start-up).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QApplication>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/shell/MainFrame.h"
#include "app/shell/ProcessObjects.h"
#include "app/shell/Startup.h"
#include "definitions/XmlFile.h"
#include "platform/AppFolder.h"

namespace fs = std::filesystem;

namespace {

constexpr int kDefinitions = 1000;
using Clock = std::chrono::steady_clock;

// The application folder the build lays out: $TVK_APP_DIR, else appfolder beside this program's folder.
fs::path SampleFolder() {
    if (const char* dir = std::getenv("TVK_APP_DIR")) return dir;
    std::error_code ec;
    return fs::read_symlink("/proc/self/exe", ec).parent_path().parent_path() / "appfolder";
}

// A copy of the sample folder whose configuration folder holds kDefinitions definitions: the shipped
// ones and copies of their enciphered .bin files under further names (sorted after the originals, so the
// recognised configuration stays the shipped one).
class StartupFolder {
  public:
    StartupFolder() {
        const fs::path from = SampleFolder();
        char pattern[] = "/tmp/tvk_bench_startup_XXXXXX";
        if (!mkdtemp(pattern)) return;
        path_ = pattern;
        std::error_code ec;
        for (const char* name : {"TVK_RAZA2.ini", "zelt2.ini", "TVK_RAZA2_sim.ini"})
            fs::copy_file(from / name, path_ / name, ec);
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
        for (int i = 0; count < kDefinitions; ++i, ++count) {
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
    StartupFolder folder;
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

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

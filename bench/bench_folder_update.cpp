// A folder update on the simulated gauge with the sample Tamber definition: a full firmware file, a Fixed
// file and an Own file merged, the three areas erased, written, verified and read back, on virtual time.
//
// Counters:
//   cpu_per_device  CPU time of the run's workers (the tool and the simulated gauge together, so an upper
//                   bound of the tool's own; the headless ticking loop's own spinning is left out, a view
//                   ticks ten times a second) divided by the simulated device time.
//   device_s        simulated device time of one run, seconds (wire time, prescribed waits, the
//                   WAIT_TIME_AFTER_FU pause).
//   transactions    SMBus transactions of one run.
//   per_minimum     transactions divided by the fewest the image needs: three per write record (write,
//                   request, data), one erase and one poll per erased area.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#include "app/config/LinkHandOff.h"
#include "app/TVK_RAZA2App.h"
#include "definitions/XmlFile.h"
#include "link/Flash.h"
#include "link/SRecord.h"
#include "link/Serial.h"
#include "platform/AppFolder.h"
#include "platform/VirtualClock.h"
#include "sim/SimBoard.h"
#include "update/FlashUpdateEasy.h"

namespace {

double Seconds(clockid_t id) {
    timespec ts{};
    clock_gettime(id, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

void WriteFile(const std::filesystem::path& file, uint32_t start, size_t length) {
    std::mt19937 rng(start);
    std::vector<uint8_t> bytes(length);
    for (auto& b : bytes) b = uint8_t(rng() % 0xFF);
    std::string text = "S0030000FC\n";
    srec::AppendDataLines(text, start, bytes.data(), bytes.size(), {2, 32, true, "\n"});
    std::ofstream(file, std::ios::binary) << text << "S804000000FB\n";
}

void BM_FolderUpdate(benchmark::State& state) {
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "tvk_bench_folder_update";
    std::filesystem::create_directories(folder / "UpdateFiles");
    const std::string previousFolder = platform::AppFolder();
    platform::SetAppFolder(folder.string());
    WriteFile(folder / "UpdateFiles/fw.mot", 0, 0xD800);
    WriteFile(folder / "UpdateFiles/fixed.mot", 0xD800, 0x200);
    WriteFile(folder / "UpdateFiles/own.mot", 0xF1800, 0x400);

    platform::ScopedVirtualClock clock;
    auto gauge = std::make_shared<sim::CSimGauge>();
    sim::CSimBoard board(gauge);
    CreateTheApp();
    CreateSerialObject(&board, LinkSettingsOf(theApp));
    CreateFlashObject();
    CreateXmlFileObject();
    std::ifstream xml(std::string(TVK_SOURCE_DIR) +
                      "/resources/config/configuration/memory/GLX7-N_KVR_Tamber_MXQ_1.05_1A#MEM.xml");
    bool ok = XmlFile.ParseMemXmlText(
                  std::string(std::istreambuf_iterator<char>(xml), std::istreambuf_iterator<char>())) == 1;
    XmlFile.curDest = 1;
    std::snprintf(XmlFile.curInfo.Device, sizeof XmlFile.curInfo.Device, "%s",
                  gauge->Config().DeviceName().c_str());

    double cpu = 0, device = 0, minimum = 0;
    uint64_t transactions = 0;
    for (auto _ : state) {
        const int64_t deviceStart = clock.NowUs();
        const uint64_t countStart = gauge->TransactionCount();
        const double cpuStart = Seconds(CLOCK_PROCESS_CPUTIME_ID),
                     tickStart = Seconds(CLOCK_THREAD_CPUTIME_ID);

        CFlashUpdateEasyEngine engine;
        engine.OnBnClickedButtonExec();
        engine.RunToEnd();
        ok = ok && engine.status == "Complete !";

        cpu +=
            (Seconds(CLOCK_PROCESS_CPUTIME_ID) - cpuStart) - (Seconds(CLOCK_THREAD_CPUTIME_ID) - tickStart);
        device += double(clock.NowUs() - deviceStart) * 1e-6;
        transactions += gauge->TransactionCount() - countStart;
        minimum += double(engine.records.size()) * 3 + 2 * 3;
    }
    if (!ok) state.SkipWithError("the folder update failed");
    const double runs = double(state.iterations());
    state.counters["cpu_per_device"] = device > 0 ? cpu / device : 0;
    state.counters["device_s"] = device / runs;
    state.counters["transactions"] = double(transactions) / runs;
    state.counters["per_minimum"] = minimum > 0 ? double(transactions) / minimum : 0;

    DestroyXmlFileObject();
    DestroyFlashObject();
    DestroySerialObject();
    DestroyTheApp();
    platform::SetAppFolder(previousFolder);
    std::filesystem::remove_all(folder);
}

}  // namespace

BENCHMARK(BM_FolderUpdate)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_MAIN();

// Programming a 128 KB firmware image on the simulated gauge: load the S-record file, build the write
// records, erase, write and verify, all through Serial and Flash on virtual time.
//
// Counters:
//   cpu_per_device  CPU time of the run (the tool and the simulated gauge together, so an upper bound of the
//                   tool's own) divided by the simulated device time: wire time plus every prescribed wait.
//   device_s        simulated device time of one run, seconds.
//   transactions    SMBus transactions of one run.
//   per_minimum     transactions divided by the fewest the image needs: one write and two read transactions
//                   (request, data) per 160-byte page that fits a 1 KB block, plus one erase and one poll.
#include <benchmark/benchmark.h>

#include <ctime>
#include <filesystem>
#include <fstream>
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

namespace {

double CpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

// The image: 128 KB of data without erased words, as S2 lines of 32 bytes.
std::string WriteImage(const std::filesystem::path& folder) {
    std::mt19937 rng(1);
    std::vector<uint8_t> image(CODEROM_SIZE);
    for (auto& b : image) b = uint8_t(rng() % 0xFF);
    std::string text = srec::FormatRecord(0, 0, reinterpret_cast<const uint8_t*>("bench"), 5) + "\n";
    srec::AppendDataLines(text, 0, image.data(), image.size(), {2, 32, true, "\n"});
    text += "S804000000FB\n";
    const std::filesystem::path file = folder / "firmware.mot";
    std::ofstream(file, std::ios::binary) << text;
    return file.string();
}

int MinimumTransactions() {
    const int pagesPerBlock = (1024 + srec::WRITE_RECORD_BYTES - 1) / srec::WRITE_RECORD_BYTES;
    return CODEROM_SIZE / 1024 * pagesPerBlock * 3 + 2;
}

void BM_FlashProgram128K(benchmark::State& state) {
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "tvk_bench_flash_program";
    std::filesystem::create_directories(folder);
    const std::string previousFolder = platform::AppFolder();
    platform::SetAppFolder(folder.string());
    const std::string file = WriteImage(folder);

    platform::ScopedVirtualClock clock;
    auto gauge = std::make_shared<sim::CSimGauge>();
    sim::CSimBoard board(gauge);
    CreateTheApp();
    CreateSerialObject(&board, LinkSettingsOf(theApp));
    CreateFlashObject();
    CreateXmlFileObject();
    XmlFile.curDest = 2;
    XmlFile.FW = {0, CODEROM_SIZE - 1, -1, -1, 0, CODEROM_SIZE / 1024, -1, -1};
    std::snprintf(XmlFile.curInfo.Device, sizeof XmlFile.curInfo.Device, "%s",
                  gauge->Config().DeviceName().c_str());

    double cpu = 0, device = 0;
    uint64_t transactions = 0;
    bool ok = true;
    for (auto _ : state) {
        const int64_t deviceStart = clock.NowUs();
        const uint64_t countStart = gauge->TransactionCount();
        const double cpuStart = CpuSeconds();

        CLinkLease lease = Serial.TryLease();
        ok = ok && Serial.OpenComPort() && Flash.SetFlashUpdateMode() == INTO_FU_OK;
        ok = ok && Flash.ReadMotFile(file.c_str(), TARGET_CODE_ROM, 0, nullptr);
        ok = ok && Flash.EraseBeforeWrite(TARGET_CODE_ROM, 0) && Flash.WritefromFile_Write_Bin();
        THREAD_EXIT code = THREAD_EXIT_SUCCESS;
        ok = ok && Flash.WritefromFile_Verify_Bin(&code) && Flash.EscapeFlashUpdateMode();
        lease.Release();

        cpu += CpuSeconds() - cpuStart;
        device += double(clock.NowUs() - deviceStart) * 1e-6;
        transactions += gauge->TransactionCount() - countStart;
    }
    if (!ok) state.SkipWithError("the programming sequence failed");
    const double runs = double(state.iterations());
    state.counters["cpu_per_device"] = device > 0 ? cpu / device : 0;
    state.counters["device_s"] = device / runs;
    state.counters["transactions"] = double(transactions) / runs;
    state.counters["per_minimum"] = double(transactions) / runs / MinimumTransactions();

    DestroyXmlFileObject();
    DestroyFlashObject();
    DestroySerialObject();
    DestroyTheApp();
    platform::SetAppFolder(previousFolder);
    std::filesystem::remove_all(folder);
}

}  // namespace

BENCHMARK(BM_FlashProgram128K)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_MAIN();

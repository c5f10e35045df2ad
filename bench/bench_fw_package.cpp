// Building firmware-update packages as "Make files" does: per file the records are built again from the
// images (scrambled with the next key) and the package is written. The images hold a full 54 KB firmware
// and the Fixed data of the sample Tamber layout.
//
// Counters:
//   files_per_s  package files built and written per second of real time.
//   records      records of one package.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>

#include "update/fwupdate/FwFiles.h"
#include "update/fwupdate/FwPackage.h"

namespace {

void BM_MakeFiles(benchmark::State& state) {
    fwpkg::FW_LAYOUT layout{.fwStart = 0,
                            .fwEnd = 0xD7FF,
                            .fwStartBlock = 0,
                            .fwBlockNum = 0x36,
                            .fixedStart = 0xD800,
                            .fixedEnd = 0xD9FF,
                            .fwSum = 0xD7FC,
                            .fixedSum = 0xD9FC,
                            .fwVer = 0,
                            .dataVer = 2,
                            .lastBlock = 63,
                            .kvr = true};
    fwpkg::CFwPackage package(layout);
    std::mt19937 rng(1);
    for (int a = 0x1000; a < 0xDA00; ++a) package.code[size_t(a)] = uint8_t(rng() % 0xFF);
    package.loaded.firmware = package.loaded.fixed = true;
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "tvk_bench_fw_package";
    std::filesystem::create_directories(folder);
    fwpkg::NamePattern pattern = fwpkg::ManyFilesPattern((folder / "pkg.bin").string());
    unsigned number = 0;
    for (auto _ : state) {
        if (!package.MakeRecord()) state.SkipWithError("records");
        // Ten names in turn: the disk holds ten packages, the work is that of every file.
        if (package.WritePackage(pattern.Name(number++ % 10)) != fwpkg::WriteExit::Written)
            state.SkipWithError("write");
        package.StepMany();
    }
    state.counters["files_per_s"] =
        benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["records"] = double(package.records.size());
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_MakeFiles)->Iterations(10000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

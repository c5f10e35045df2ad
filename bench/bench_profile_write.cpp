// One writer saving options: each WriteProfileString changes one key of the shipped TVK_RAZA2.ini (a dialog's
// OK, the logger's SELECT choices), with nobody else writing the file. Reports the time per write against a
// bare ReplaceWholeFile of the same bytes, timed alike after the writes: what the read, the change and the
// writer's lock cost beyond the replace every write makes anyway.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "platform/Files.h"
#include "platform/Profile.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kKeys = 16;  // keys of the logger's SELECT section, rewritten in turn

class OptionsFolder {
  public:
    OptionsFolder() {
        char pattern[] = "/tmp/tvk_bench_profile_XXXXXX";
        if (mkdtemp(pattern)) path_ = pattern;
    }
    ~OptionsFolder() {
        std::error_code ec;
        if (!path_.empty()) fs::remove_all(path_, ec);
    }
    OptionsFolder(const OptionsFolder&) = delete;
    OptionsFolder& operator=(const OptionsFolder&) = delete;
    std::string PathOf(const char* name) const { return (path_ / name).string(); }
    bool Made() const { return !path_.empty(); }

  private:
    fs::path path_;
};

void BM_ProfileWriteOneWriter(benchmark::State& state) {
    OptionsFolder folder;
    const std::string shipped = platform::ReadWholeFile(TVK_SOURCE_DIR "/resources/config/TVK_RAZA2.ini");
    const std::string ini = folder.PathOf("TVK_RAZA2.ini");
    if (!folder.Made() || shipped.empty() || !platform::ReplaceWholeFile(ini, shipped)) {
        state.SkipWithError("no options file to write");
        return;
    }
    int64_t writes = 0;
    Clock::duration spent{};
    for (auto _ : state) {
        const std::string key = "COMMAND" + std::to_string(writes % kKeys);
        const auto start = Clock::now();
        const int ok = platform::WriteProfileString(ini, "SELECT", key, std::to_string(writes));
        spent += Clock::now() - start;
        if (ok != 1) {
            state.SkipWithError("a write was refused");
            return;
        }
        ++writes;
    }
    const std::string bytes = platform::ReadWholeFile(ini);
    const auto start = Clock::now();
    for (int64_t i = 0; i < writes; ++i) platform::ReplaceWholeFile(ini, bytes);
    const Clock::duration replaces = Clock::now() - start;
    state.counters["write_us"] = std::chrono::duration<double, std::micro>(spent).count() / double(writes);
    state.counters["per_replace"] = double(spent.count()) / double(replaces.count());
}
BENCHMARK(BM_ProfileWriteOneWriter)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();

// The definition scan of start-up (file lists plus the information block of every listed definition) over
// 1,000 enciphered memory definitions of realistic size, against the single-core libcrypto decipher time
// of the same bytes. The figures that matter are ratios; absolute times depend on the machine. Each ratio
// compares like with like: wall time against wall time, CPU time against CPU time (on a busy machine the
// wall times grow with the load, the CPU times do not).
#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "definitions/Cipher.h"
#include "definitions/XmlFile.h"
#include "platform/AppFolder.h"

namespace fs = std::filesystem;

namespace {

// The number of definitions generated, and also the count the scan must list, checked against
// MemBinNum.
constexpr int kFiles = 1000;
using Clock = std::chrono::steady_clock;

// The shipped sample sources, found from this file's place in the repository.
fs::path SampleConfiguration() {
    // The path comes from the source file's compiled location:
    // bench/../resources/config/configuration.
    return fs::path(__FILE__).parent_path().parent_path() / "resources" / "config" / "configuration";
}

std::string ReadAll(const fs::path& path) {
    // A missing or unreadable file gives an empty string rather than an error.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

bool WriteAll(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
    // Returns the stream's state after writing; Build ignores it.
    return static_cast<bool>(out);
}

std::string Attribute(const std::string& element, const char* name) {
    std::smatch m;
    // The leading space stops " ver" from matching inside " sub_ver". For example, in <Info
    // sub_ver="2" ver="1.00", the name "ver" gives "1.00". The first match wins, and a missing
    // attribute gives "".
    std::regex re(std::string(" ") + name + "=\"([^\"]*)\"");
    return std::regex_search(element, m, re) ? m[1].str() : std::string();
}

// A temporary application folder holding SBS_STD.bin and kFiles memory definitions: the sample memory
// definitions in turn, each copy with its own sub-version so that every file has its own key and name.
class ScanFolder {
  public:
    bool Build(std::string& err) {
        const fs::path samples = SampleConfiguration();
        // The folder is named after the process id and cleared first, so a leftover from an
        // earlier run with the same id is replaced. The non-error-code filesystem calls throw on
        // failure instead of returning false.
        root_ = fs::temp_directory_path() / ("tvk_bench_scan_" + std::to_string(::getpid()));
        fs::remove_all(root_);
        fs::create_directories(root_ / "configuration" / "sbs");
        fs::create_directories(root_ / "configuration" / "memory");
        fs::copy_file(samples / "tvkcrypt.key", root_ / "configuration" / "tvkcrypt.key");
        if (!definitions::LoadKeyFile((root_ / "configuration" / "tvkcrypt.key").string(), keys_, err))
            return false;

        std::vector<std::string> sources;
        for (const auto& entry : fs::directory_iterator(samples / "memory"))
            if (entry.path().extension() == ".xml") sources.push_back(ReadAll(entry.path()));
        // Sorting fixes which source each copy gets, whatever order the directory lists them in.
        std::sort(sources.begin(), sources.end());
        if (sources.empty()) {
            err = "no sample memory definitions in " + (samples / "memory").string();
            return false;
        }
        definitions::Cipher cipher;
        std::string hex;
        if (!cipher.Encipher(ReadAll(samples / "sbs" / "SBS_STD.xml"), keys_, 0, hex, err)) return false;
        WriteAll(root_ / "configuration" / "sbs" / "SBS_STD.bin", hex);

        const std::regex subVer(" sub_ver=\"[^\"]*\"");
        // The sources are taken in turn: with three sources, files 0, 3, 6 and so on are copies of
        // the first.
        for (int i = 0; i < kFiles; ++i) {
            std::string xml = sources[i % sources.size()];
            const size_t begin = xml.find("<Info ");
            // The range runs from "<Info " up to, but not including, the first "/>" after it, so
            // only that element is rewritten.
            const size_t end = xml.find("/>", begin);
            if (begin == std::string::npos || end == std::string::npos) {
                err = "a sample memory definition has no Info element";
                return false;
            }
            char sub[16];
            // The sub-version is i + 1 in uppercase hexadecimal: file 0 gets "1", file 999 gets
            // "3E8".
            std::snprintf(sub, sizeof sub, "%X", i + 1);
            // The attribute is replaced only where one exists; the file name below ends in sub
            // either way, so each name stays distinct.
            std::string info = std::regex_replace(xml.substr(begin, end - begin), subVer,
                                                  std::string(" sub_ver=\"") + sub + "\"");
            xml.replace(begin, end - begin, info);
            std::string key;
            // The name joins five attributes and the sub-version with underscores: Device D,
            // Customer C, Destination X, Model M, ver 1.00 and i = 9 give D_C_X_M_1.00_A#MEM.bin.
            // A missing attribute leaves an empty part.
            for (const char* name : {"Device", "Customer", "Destination", "Model", "ver"})
                key += Attribute(info, name) + "_";
            key += sub;
            if (!cipher.Encipher(xml, keys_, 0, hex, err)) return false;
            const fs::path file = root_ / "configuration" / "memory" / (key + "#MEM.bin");
            WriteAll(file, hex);
            files_.push_back(file);
            // The plain XML sizes are summed for the MB figure in the summary.
            plainBytes_ += xml.size();
        }
        return true;
    }
    ~ScanFolder() {
        // root_ stays empty only if Build never ran.
        if (!root_.empty()) fs::remove_all(root_);
    }

    const fs::path& Root() const { return root_; }
    const std::vector<fs::path>& Files() const { return files_; }
    const definitions::CipherKeys& Keys() const { return keys_; }
    size_t PlainBytes() const { return plainBytes_; }

  private:
    fs::path root_;
    definitions::CipherKeys keys_;
    std::vector<fs::path> files_;
    size_t plainBytes_ = 0;
};

// Triple-DES CBC deciphering straight through libcrypto, on the calling thread.
class RawDecipher {
  public:
    // keys_ is held by reference, so the CipherKeys must outlive this object; here they belong to
    // the ScanFolder.
    explicit RawDecipher(const definitions::CipherKeys& keys) : keys_(keys), ctx_(EVP_CIPHER_CTX_new()) {}
    ~RawDecipher() { EVP_CIPHER_CTX_free(ctx_); }
    RawDecipher(const RawDecipher&) = delete;
    RawDecipher& operator=(const RawDecipher&) = delete;

    bool Run(const std::string& cipherBytes) {
        // Room for one extra 8-byte DES block beyond the input. The output is never read; only the
        // work is timed.
        out_.resize(cipherBytes.size() + 8);
        int n1 = 0, n2 = 0;
        // Init runs on every call, so one context is reused for each file. Final fails on bad
        // padding, so false means the bytes did not decipher under these keys.
        return EVP_DecryptInit_ex(ctx_, EVP_des_ede3_cbc(), nullptr, keys_.key[0], keys_.iv) == 1 &&
               EVP_DecryptUpdate(ctx_, out_.data(), &n1,
                                 reinterpret_cast<const unsigned char*>(cipherBytes.data()),
                                 static_cast<int>(cipherBytes.size())) == 1 &&
               EVP_DecryptFinal_ex(ctx_, out_.data() + n1, &n2) == 1;
    }

  private:
    const definitions::CipherKeys& keys_;
    EVP_CIPHER_CTX* ctx_;
    std::vector<unsigned char> out_;
};

// Wall and CPU time of one piece of work; the best of several keeps each at its smallest.
struct Span {
    double wall = 0;
    double cpu = 0;
    void KeepBest(const Span& other) {
        // Zero means unset, so the first measurement is taken as it is and each later one only if
        // it is smaller.
        wall = wall == 0 ? other.wall : std::min(wall, other.wall);
        cpu = cpu == 0 ? other.cpu : std::min(cpu, other.cpu);
    }
};

struct Figures {
    bool ready = false;
    std::string error;
    size_t cipherBytes = 0;
    Span decipher;      // libcrypto alone over the ciphertext bytes in memory, best
    Span readDecipher;  // reading the files, hexadecimal decoding and deciphering, best
    Span scan;          // best scan seen; its CPU time is that of all its threads
};

// Stays null unless Build succeeds; the benchmarks check g_figures.ready before using it.
ScanFolder* g_folder = nullptr;
Figures g_figures;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// CPU time of the whole process: the scan may spread over several threads.
double ProcessCpuSeconds() {
    timespec ts{};
    // This clock sums the CPU time of all the process's threads.
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// Runs work once and gives its wall time and the CPU time the process spent meanwhile.
template <typename Work>
Span Measure(Work&& work) {
    const double cpu0 = ProcessCpuSeconds();
    const auto t0 = Clock::now();
    work();
    return {.wall = Seconds(Clock::now() - t0), .cpu = ProcessCpuSeconds() - cpu0};
}

// Best of several runs: the raw times are the reference, so noise must not inflate them.
void MeasureRawTimes() {
    std::vector<std::string> cipherBytes;
    std::string err;
    // Hex decoding is done once here, outside the timed runs, so the decipher span times libcrypto
    // alone; cipherBytes totals the bytes for throughput.
    for (const auto& file : g_folder->Files()) {
        std::string bytes;
        if (!definitions::HexToBytes(ReadAll(file), bytes, err)) {
            g_figures.error = err;
            return;
        }
        g_figures.cipherBytes += bytes.size();
        cipherBytes.push_back(std::move(bytes));
    }
    RawDecipher raw(g_folder->Keys());
    bool refused = false;
    // Five runs, each span keeping its best.
    for (int run = 0; run < 5; ++run) {
        g_figures.decipher.KeepBest(Measure([&] {
            // Run comes first in the expression so it is never skipped; one refusal in any file
            // stays recorded.
            for (const auto& bytes : cipherBytes) refused = !raw.Run(bytes) || refused;
        }));
        if (refused) {
            g_figures.error = "libcrypto refused a sample definition";
            return;
        }
        // This span also reads and hex-decodes every file on each run; its results are ignored.
        g_figures.readDecipher.KeepBest(Measure([&] {
            std::string bytes;
            for (const auto& file : g_folder->Files()) {
                definitions::HexToBytes(ReadAll(file), bytes, err);
                raw.Run(bytes);
            }
        }));
    }
    // ready is set only after both spans are measured; on success error stays empty.
    g_figures.ready = true;
}

void BM_DefinitionScan(benchmark::State& state) {
    if (!g_figures.ready) {
        state.SkipWithError(g_figures.error.c_str());
        return;
    }
    Span total;
    int scanned = 0;
    for (auto _ : state) {
        int listed = 0, read = 0;
        const Span scan = Measure([&] {
            // Both calls must return 1, and MemBinNum must equal kFiles, or the iteration counts
            // as failed.
            listed = XmlFile.CreateXmlList();
            read = XmlFile.ParseXmlFile_Information();
        });
        if (listed != 1 || read != 1 || XmlFile.MemBinNum != kFiles) {
            state.SkipWithError("the scan failed or did not list every generated definition");
            return;
        }
        total.wall += scan.wall;
        total.cpu += scan.cpu;
        g_figures.scan.KeepBest(scan);
        scanned += XmlFile.MemBinNum;
        // With UseManualTime, the scan's wall time in seconds becomes the iteration time.
        state.SetIterationTime(scan.wall);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["files"] = kFiles;
    state.counters["files_per_s"] = scanned / total.wall;
    // The mean scan wall time over the best raw decipher wall time: a 120 ms mean against 40 ms
    // gives 3.0.
    state.counters["scan_over_decipher"] = total.wall / n / g_figures.decipher.wall;
    state.counters["scan_over_read_hex_decipher"] = total.wall / n / g_figures.readDecipher.wall;
    state.counters["scan_cpu_over_decipher_cpu"] = total.cpu / n / g_figures.decipher.cpu;
}
// MinTime(2.0) keeps iterating until at least two seconds of the manually reported time have
// passed.
BENCHMARK(BM_DefinitionScan)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_RawDecipher(benchmark::State& state) {
    if (!g_figures.ready) {
        state.SkipWithError(g_figures.error.c_str());
        return;
    }
    std::vector<std::string> cipherBytes;
    std::string err;
    for (const auto& file : g_folder->Files()) {
        cipherBytes.emplace_back();
        // Decoding happens before the timed loop, so each iteration deciphers every file from
        // memory only.
        definitions::HexToBytes(ReadAll(file), cipherBytes.back(), err);
    }
    RawDecipher raw(g_folder->Keys());
    for (auto _ : state)
        for (const auto& bytes : cipherBytes) benchmark::DoNotOptimize(raw.Run(bytes));
    // kIsRate divides the count by elapsed time, giving files per second.
    state.counters["files_per_s"] =
        benchmark::Counter(static_cast<double>(kFiles) * state.iterations(), benchmark::Counter::kIsRate);
    state.SetBytesProcessed(static_cast<int64_t>(g_figures.cipherBytes) * state.iterations());
}
BENCHMARK(BM_RawDecipher)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // Any flag Google Benchmark does not know ends the run with exit code 1.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

    ScanFolder folder;
    std::string err;
    if (!folder.Build(err)) {
        // On failure the benchmarks still run, and each skips with this error.
        g_figures.error = "cannot build the scan folder: " + err;
    } else {
        g_folder = &folder;
        // The application folder points at the generated root before the XmlFile object is
        // created, so the scan reads the generated files.
        platform::SetAppFolder(folder.Root().string());
        CreateXmlFileObject();
        MeasureRawTimes();
    }
    benchmark::RunSpecifiedBenchmarks();

    const Figures& f = g_figures;
    // The summary needs a scan that ran. A filter that excluded BM_DefinitionScan leaves scan.wall
    // at 0, and the summary is skipped.
    if (f.ready && f.scan.wall > 0) {
        std::printf(
            "\nDefinition scan of %d enciphered memory definitions (%.1f MB plain, %.1f MB ciphertext)\n",
            kFiles, folder.PlainBytes() / 1e6, f.cipherBytes / 1e6);
        std::printf("                                                 best wall      best CPU\n");
        std::printf("  scan (CreateXmlList + ParseXmlFile_Information): %8.1f ms   %8.1f ms  %8.0f files/s\n",
                    f.scan.wall * 1e3, f.scan.cpu * 1e3, kFiles / f.scan.wall);
        std::printf("  libcrypto decipher, one core:                    %8.1f ms   %8.1f ms\n",
                    f.decipher.wall * 1e3, f.decipher.cpu * 1e3);
        std::printf("  read + hex decode + decipher, one core:          %8.1f ms   %8.1f ms\n",
                    f.readDecipher.wall * 1e3, f.readDecipher.cpu * 1e3);
        std::printf("  ratio scan wall time / decipher wall time:                 %.2f\n",
                    f.scan.wall / f.decipher.wall);
        std::printf("  ratio scan wall time / (read + hex + decipher) wall time:  %.2f\n",
                    f.scan.wall / f.readDecipher.wall);
        std::printf("  ratio scan CPU time / decipher CPU time:                   %.2f\n",
                    f.scan.cpu / f.decipher.cpu);
        std::printf("  ratio scan CPU time / (read + hex + decipher) CPU time:    %.2f\n",
                    f.scan.cpu / f.readDecipher.cpu);
    } else if (!g_figures.error.empty()) {
        std::fprintf(stderr, "definition scan benchmark: %s\n", g_figures.error.c_str());
    }
    // The XmlFile object exists only if Build succeeded.
    if (XmlFileObjectAlive()) DestroyXmlFileObject();
    benchmark::Shutdown();
    return 0;
}

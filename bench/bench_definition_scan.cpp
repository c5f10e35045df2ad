// The definition scan of start-up (file lists plus the information block of every listed definition) over
// 1,000 enciphered memory definitions of realistic size, against the single-core libcrypto decipher time
// of the same bytes. The figures that matter are ratios; absolute times depend on the machine.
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

constexpr int kFiles = 1000;
using Clock = std::chrono::steady_clock;

// The shipped sample sources, found from this file's place in the repository.
fs::path SampleConfiguration() {
    return fs::path(__FILE__).parent_path().parent_path() / "resources" / "config" / "configuration";
}

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

bool WriteAll(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
    return static_cast<bool>(out);
}

std::string Attribute(const std::string& element, const char* name) {
    std::smatch m;
    std::regex re(std::string(" ") + name + "=\"([^\"]*)\"");
    return std::regex_search(element, m, re) ? m[1].str() : std::string();
}

// A temporary application folder holding SBS_STD.bin and kFiles memory definitions: the sample memory
// definitions in turn, each copy with its own sub-version so that every file has its own key and name.
class ScanFolder {
  public:
    bool Build(std::string& err) {
        const fs::path samples = SampleConfiguration();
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
        for (int i = 0; i < kFiles; ++i) {
            std::string xml = sources[i % sources.size()];
            const size_t begin = xml.find("<Info ");
            const size_t end = xml.find("/>", begin);
            if (begin == std::string::npos || end == std::string::npos) {
                err = "a sample memory definition has no Info element";
                return false;
            }
            char sub[16];
            std::snprintf(sub, sizeof sub, "%X", i + 1);
            std::string info = std::regex_replace(xml.substr(begin, end - begin), subVer,
                                                  std::string(" sub_ver=\"") + sub + "\"");
            xml.replace(begin, end - begin, info);
            std::string key;
            for (const char* name : {"Device", "Customer", "Destination", "Model", "ver"})
                key += Attribute(info, name) + "_";
            key += sub;
            if (!cipher.Encipher(xml, keys_, 0, hex, err)) return false;
            const fs::path file = root_ / "configuration" / "memory" / (key + "#MEM.bin");
            WriteAll(file, hex);
            files_.push_back(file);
            plainBytes_ += xml.size();
        }
        return true;
    }
    ~ScanFolder() {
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
    explicit RawDecipher(const definitions::CipherKeys& keys) : keys_(keys), ctx_(EVP_CIPHER_CTX_new()) {}
    ~RawDecipher() { EVP_CIPHER_CTX_free(ctx_); }
    RawDecipher(const RawDecipher&) = delete;
    RawDecipher& operator=(const RawDecipher&) = delete;

    bool Run(const std::string& cipherBytes) {
        out_.resize(cipherBytes.size() + 8);
        int n1 = 0, n2 = 0;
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

struct Figures {
    bool ready = false;
    std::string error;
    size_t cipherBytes = 0;
    double decipherSeconds = 0;      // libcrypto alone over the ciphertext bytes in memory
    double readDecipherSeconds = 0;  // reading the files, hexadecimal decoding and deciphering
    double scanSeconds = 0;          // best scan seen
    double scanCpuSeconds = 0;       // CPU time of all threads of that scan
};

ScanFolder* g_folder = nullptr;
Figures g_figures;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// CPU time of the whole process: the scan may spread over several threads.
double ProcessCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// Best of several runs: the raw times are the reference, so noise must not inflate them.
void MeasureRawTimes() {
    std::vector<std::string> cipherBytes;
    std::string err;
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
    double best = 1e30, bestRead = 1e30;
    for (int run = 0; run < 5; ++run) {
        auto t0 = Clock::now();
        for (const auto& bytes : cipherBytes)
            if (!raw.Run(bytes)) {
                g_figures.error = "libcrypto refused a sample definition";
                return;
            }
        best = std::min(best, Seconds(Clock::now() - t0));

        t0 = Clock::now();
        std::string bytes;
        for (const auto& file : g_folder->Files()) {
            definitions::HexToBytes(ReadAll(file), bytes, err);
            raw.Run(bytes);
        }
        bestRead = std::min(bestRead, Seconds(Clock::now() - t0));
    }
    g_figures.decipherSeconds = best;
    g_figures.readDecipherSeconds = bestRead;
    g_figures.ready = true;
}

void BM_DefinitionScan(benchmark::State& state) {
    if (!g_figures.ready) {
        state.SkipWithError(g_figures.error.c_str());
        return;
    }
    double total = 0, totalCpu = 0;
    int scanned = 0;
    for (auto _ : state) {
        const double cpu0 = ProcessCpuSeconds();
        const auto t0 = Clock::now();
        const int listed = XmlFile.CreateXmlList();
        const int read = XmlFile.ParseXmlFile_Information();
        const double s = Seconds(Clock::now() - t0);
        const double cpu = ProcessCpuSeconds() - cpu0;
        if (listed != 1 || read != 1 || XmlFile.MemBinNum != kFiles) {
            state.SkipWithError("the scan failed or did not list every generated definition");
            return;
        }
        total += s;
        totalCpu += cpu;
        if (g_figures.scanSeconds == 0 || s < g_figures.scanSeconds) {
            g_figures.scanSeconds = s;
            g_figures.scanCpuSeconds = cpu;
        }
        scanned += XmlFile.MemBinNum;
        state.SetIterationTime(s);
    }
    const double perScan = total / static_cast<double>(state.iterations());
    state.counters["files"] = kFiles;
    state.counters["files_per_s"] = scanned / total;
    state.counters["scan_over_decipher"] = perScan / g_figures.decipherSeconds;
    state.counters["scan_over_read_hex_decipher"] = perScan / g_figures.readDecipherSeconds;
    state.counters["scan_cpu_over_decipher"] =
        totalCpu / static_cast<double>(state.iterations()) / g_figures.decipherSeconds;
}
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
        definitions::HexToBytes(ReadAll(file), cipherBytes.back(), err);
    }
    RawDecipher raw(g_folder->Keys());
    for (auto _ : state)
        for (const auto& bytes : cipherBytes) benchmark::DoNotOptimize(raw.Run(bytes));
    state.counters["files_per_s"] =
        benchmark::Counter(static_cast<double>(kFiles) * state.iterations(), benchmark::Counter::kIsRate);
    state.SetBytesProcessed(static_cast<int64_t>(g_figures.cipherBytes) * state.iterations());
}
BENCHMARK(BM_RawDecipher)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

    ScanFolder folder;
    std::string err;
    if (!folder.Build(err)) {
        g_figures.error = "cannot build the scan folder: " + err;
    } else {
        g_folder = &folder;
        platform::SetAppFolder(folder.Root().string());
        CreateXmlFileObject();
        MeasureRawTimes();
    }
    benchmark::RunSpecifiedBenchmarks();

    if (g_figures.ready && g_figures.scanSeconds > 0) {
        std::printf(
            "\nDefinition scan of %d enciphered memory definitions (%.1f MB plain, %.1f MB ciphertext)\n",
            kFiles, folder.PlainBytes() / 1e6, g_figures.cipherBytes / 1e6);
        std::printf("  scan (CreateXmlList + ParseXmlFile_Information), best: %8.1f ms  %8.0f files/s\n",
                    g_figures.scanSeconds * 1e3, kFiles / g_figures.scanSeconds);
        std::printf("  the same scan, CPU time of all its threads:         %8.1f ms\n",
                    g_figures.scanCpuSeconds * 1e3);
        std::printf("  libcrypto decipher, one core, best:                 %8.1f ms  %8.0f files/s\n",
                    g_figures.decipherSeconds * 1e3, kFiles / g_figures.decipherSeconds);
        std::printf("  read + hex decode + decipher, one core, best:       %8.1f ms\n",
                    g_figures.readDecipherSeconds * 1e3);
        std::printf("  ratio scan wall time / decipher:         %.2f\n",
                    g_figures.scanSeconds / g_figures.decipherSeconds);
        std::printf("  ratio scan / (read + hex + decipher):    %.2f\n",
                    g_figures.scanSeconds / g_figures.readDecipherSeconds);
        std::printf("  ratio scan CPU time / decipher:          %.2f\n",
                    g_figures.scanCpuSeconds / g_figures.decipherSeconds);
    } else if (!g_figures.error.empty()) {
        std::fprintf(stderr, "definition scan benchmark: %s\n", g_figures.error.c_str());
    }
    if (XmlFileObjectAlive()) DestroyXmlFileObject();
    benchmark::Shutdown();
    return 0;
}

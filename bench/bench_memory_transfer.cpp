// Memory Access transfers on the simulated board: read and write (erase, write, verify) a full 4 KB Fixed
// area. Reported per operation: the tool's CPU time against the simulated device time (wire time plus the
// prescribed waits, on virtual time), and the transactions against the minimum the area needs.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <ctime>
#include <memory>

#include "app/config/LinkHandOff.h"
#include "app/TVK_RAZA2App.h"
#include "definitions/XmlFile.h"
#include "link/Flash.h"
#include "link/Serial.h"
#include "memory/MemEditor.h"
#include "platform/AppFolder.h"
#include "platform/VirtualClock.h"
#include "sim/SimBoard.h"

namespace {

constexpr int kFixedStart = 0xD800;  // after the firmware (0x0000-0xD7FF)
constexpr int kFixedSize = 0x1000;
constexpr int kPages = (kFixedSize + 159) / 160;

double ThreadCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

// The process-wide objects over a simulated gauge, and a 4 KB Fixed area of 1024 four-byte parameters in
// 32 categories.
struct World {
    platform::ScopedVirtualClock clock;
    std::shared_ptr<sim::CSimGauge> gauge = std::make_shared<sim::CSimGauge>();
    std::unique_ptr<sim::CSimBoard> board = std::make_unique<sim::CSimBoard>(gauge);
    std::unique_ptr<CMemDoc> doc;
    std::unique_ptr<CMemEditor> editor;

    World() {
        CreateTheApp();
        CreateSerialObject(board.get(), LinkSettingsOf(theApp));
        CreateFlashObject();
        CreateXmlFileObject();
        std::snprintf(XmlFile.curInfo.Device, sizeof XmlFile.curInfo.Device, "%s",
                      gauge->Config().DeviceName().c_str());
        XmlFile.curDest = 11;
        ST_MEM_AREA_INFO& fixed = XmlFile.MemArea[AREA_FIXED];
        fixed = ST_MEM_AREA_INFO{1,          kFixedStart,         kFixedStart + kFixedSize - 1,
                                 kFixedSize, kFixedStart / 0x400, (kFixedStart + kFixedSize - 1) / 0x400,
                                 0,          kFixedSize / 4,      32};
        for (int i = 0; i < kFixedSize / 4; ++i) {
            ST_MEM_XML_TBL& e = XmlFile.MemParam[i];
            std::snprintf(e.Name, sizeof e.Name, "Parameter %d", i);
            std::snprintf(e.Byte, sizeof e.Byte, "4");
            e.Disp = DISP_U_NUMBER;
            std::snprintf(e.Genre, sizeof e.Genre, "Category %d", i / 32);
        }
        XmlFile.MemParamNum = kFixedSize / 4;
        std::vector<uint8_t> bytes(kFixedSize);
        for (int i = 0; i < kFixedSize; ++i) bytes[size_t(i)] = uint8_t(i * 7 + 1);
        gauge->LoadFlash(kFixedStart, bytes);
        doc = std::make_unique<CMemDoc>();
        editor = std::make_unique<CMemEditor>(*doc);
        editor->OnInitialUpdate();
        editor->transferMask = 1;
    }
    ~World() {
        editor.reset();
        DestroyXmlFileObject();
        DestroyFlashObject();
        DestroySerialObject();
        DestroyTheApp();
    }
};

// Runs one transfer body per iteration and reports the ratios.
template <class Body>
void Measure(benchmark::State& state, World& w, Body body, int minimum) {
    double cpu = 0, device = 0;
    uint64_t transactions = 0;
    for (auto _ : state) {
        CLinkLease lease = Serial.TryLease();
        const uint64_t t0 = w.gauge->TransactionCount();
        const int64_t v0 = w.clock.NowUs();
        const double c0 = ThreadCpuSeconds();
        const int code = body();
        cpu += ThreadCpuSeconds() - c0;
        device += double(w.clock.NowUs() - v0) * 1e-6;
        transactions += w.gauge->TransactionCount() - t0;
        if (code != THREAD_EXIT_SUCCESS) state.SkipWithError("transfer failed");
    }
    const double n = double(state.iterations());
    state.counters["cpu_ms"] = cpu / n * 1e3;
    state.counters["device_ms"] = device / n * 1e3;
    state.counters["cpu_per_device_%"] = device > 0 ? 100.0 * cpu / device : 0;
    state.counters["transactions"] = double(transactions) / n;
    state.counters["minimum"] = minimum;
}

void BM_ReadFixed4K(benchmark::State& state) {
    World w;
    // Minimum: one page request and one data read per 160-byte page.
    Measure(
        state, w, [&] { return w.editor->RunReadProcess(); }, 2 * kPages);
}

void BM_WriteFixed4K(benchmark::State& state) {
    World w;
    {
        CLinkLease lease = Serial.TryLease();
        w.editor->RunReadProcess();  // the image holds the gauge's data, as after "Read from MCU"
    }
    std::string problem;
    if (!w.editor->MakeWritePlan(DISP_VIEW_FIXED, w.editor->writePlan, problem)) {
        state.SkipWithError(problem.c_str());
        return;
    }
    // Minimum: one erase command, one status poll, a write per page and a verify read (two transactions)
    // per page.
    Measure(
        state, w, [&] { return w.editor->RunWriteProcess(); }, 2 + kPages + 2 * kPages);
}

}  // namespace

BENCHMARK(BM_ReadFixed4K)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteFixed4K)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();

// One logger tick of 60 commands against the simulated board: every read, the grid update through the cell
// sink and the CSV row. Reports the tool's CPU time per tick against the tick's simulated wire time.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>

#include "app/config/LinkHandOff.h"
#include "app/TVK_RAZA2App.h"
#include "definitions/XmlFile.h"
#include "link/Flash.h"
#include "link/Serial.h"
#include "monitor/SbdcEngine.h"
#include "platform/AppFolder.h"
#include "platform/VirtualClock.h"
#include "sim/SimBoard.h"

namespace {

// Sixty commands get codes 0x60 to 0x9B, one per loop step in LoadDefinition.
constexpr int kCommands = 60;

// Counts only the calling thread's CPU time, in microseconds, so the per-tick figure leaves out
// other threads.
double ThreadCpuUs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e6 + double(ts.tv_nsec) / 1e3;
}

// Appends at XmlFile.SbsCmdNum and bumps the count, resetting the entry first so no field carries
// over; the code is written as two hex digits, e.g. 0x6A gives "6A".
void AddCommand(int code, const char* name, int base, int access, const char* unit, const char* unit2 = "") {
    ST_SBS_XML_TBL& c = XmlFile.SbsCmd[XmlFile.SbsCmdNum++];
    c = ST_SBS_XML_TBL{};
    std::snprintf(c.Code, sizeof c.Code, "%02X", code);
    std::snprintf(c.Name, sizeof c.Name, "%s", name);
    std::snprintf(c.Unit, sizeof c.Unit, "%s", unit);
    std::snprintf(c.Unit2, sizeof c.Unit2, "%s", unit2);
    c.Base = base;
    c.Access = access;
}

// A definition of 60 commands the way the sample ones mix them: words of every display type, some text and
// byte blocks, some values divided into fields, two status registers with bit names.
void LoadDefinition(sim::CSimGauge& gauge) {
    // Word commands take their display type from i % 6, so BASE_DEC appears twice in each cycle of
    // six.
    static const int kWordTypes[] = {BASE_DEC, BASE_SDEC, BASE_HEX, BASE_TEMP, BASE_DATE, BASE_DEC};
    for (int i = 0; i < kCommands; ++i) {
        const int code = 0x60 + i;
        char name[32];
        std::snprintf(name, sizeof name, "Command%02X", code);
        // Steps 7, 17, …, 57 become six text commands and steps 9, 19, …, 59 six block commands;
        // the other 48 are words.
        if (i % 10 == 7) {
            AddCommand(code, name, BASE_STRING, ACCESS_READ_BLOCK, "-");
            gauge.SetText(uint8_t(code), "GLX7-N pack 42");
        } else if (i % 10 == 9) {
            AddCommand(code, name, BASE_HEX_BLOCK, ACCESS_READ_BLOCK, "mV");
            // The entry just added by AddCommand sits at SbsCmdNum - 1.
            ST_SBS_XML_TBL& c = XmlFile.SbsCmd[XmlFile.SbsCmdNum - 1];
            c.Divide = 1;
            c.num = 4;
            for (int k = 0; k < 4; ++k) {
                std::snprintf(c.DivideField[k].Divide_Name, sizeof c.DivideField[k].Divide_Name, "Cell%d",
                              k + 1);
                c.DivideField[k].Divide_Size = 2;
                c.DivideField[k].Divide_Disp = BASE_DEC;
                std::snprintf(c.DivideField[k].Divide_Unit, sizeof c.DivideField[k].Divide_Unit, "mV");
            }
            // Eight bytes fill the four two-byte fields set above.
            gauge.SetBlock(uint8_t(code), {0x10, 0x0E, 0x12, 0x0E, 0x0F, 0x0E, 0x11, 0x0E});
        } else {
            // Unit2 is "10mWh" when i % 5 == 0, which only lands here, since such i end in 0 or 5;
            // step 10 reads back 3000 + 170 = 3170.
            AddCommand(code, name, kWordTypes[i % 6], ACCESS_READ_WORD, "mAh", i % 5 == 0 ? "10mWh" : "");
            gauge.SetWord(uint8_t(code), uint16_t(3000 + 17 * i));
        }
        // Codes 0x62 and 0x63 are the two status registers, each given bit names B0 to B15.
        if (i == 2 || i == 3) {
            ST_SBS_XML_TBL& c = XmlFile.SbsCmd[XmlFile.SbsCmdNum - 1];
            c.Extension = 1;
            for (int b = 0; b < 16; ++b) std::snprintf(c.do_[b], sizeof c.do_[b], "B%d", b);
        }
    }
    std::snprintf(XmlFile.curInfo.Destination, sizeof XmlFile.curInfo.Destination, "Tamber");
    XmlFile.curDest = 1;
    XmlFile.ModeNum = 1;
    XmlFile.Mode[0] = {0, "Normal"};
    SetCommonCmd();
}

void BM_LoggerTick(benchmark::State& state) {
    const std::string folder = (std::filesystem::temp_directory_path() / "tvk_bench_logger_tick").string();
    // Clears what an earlier run left, such as its ini or log files.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const std::string previousFolder = platform::AppFolder();
    platform::SetAppFolder(folder);
    {
        // The ini goes into the app folder before the app is created and ReadStartOptions runs, so
        // the start options come from it.
        std::FILE* ini = std::fopen((folder + "/" + kIniFileName).c_str(), "wb");
        std::fputs("[OPTIONS]\nABORT=0\nDIVIDE_FILE_SIZE=10\n[SELECT]\nLOG=1\nMODECHK=1\nEXTENSION_NUM=2\n",
                   ini);
        std::fclose(ini);
    }
    platform::ScopedVirtualClock clock;
    auto gauge = std::make_shared<sim::CSimGauge>();
    // Held by pointer so it can be released only after DestroySerialObject, since the serial
    // object was given its raw address.
    auto board = std::make_unique<sim::CSimBoard>(gauge);
    CreateTheApp();
    theApp.ReadStartOptions();
    CreateSerialObject(board.get(), LinkSettingsOf(theApp));
    CreateFlashObject();
    CreateXmlFileObject();
    LoadDefinition(*gauge);
    {
        // Inside this scope, the document, grid and engine are destroyed before the process-wide
        // objects below.
        CSbdcDoc doc;
        doc.OnNewDocument();
        CSbdcGridModel grid;
        CSbdcEngine engine(doc, &grid);
        engine.OnInitialUpdate();
        // Ticking every control selects all commands for the log.
        for (int& t : engine.Controls().ticked) t = 1;
        engine.OnBnClickedButtonGetData();  // takes the selection and begins the log file

        double cpuUs = 0;
        int64_t wireUs = 0;
        int64_t ticks = 0;
        for (auto _ : state) {
            const int64_t wire0 = clock.NowUs();
            const double cpu0 = ThreadCpuUs();
            // One tick: CPU time is read from this thread, wire time from the virtual clock.
            engine.GetDataOnce();
            cpuUs += ThreadCpuUs() - cpu0;
            wireUs += clock.NowUs() - wire0;
            ++ticks;
        }
        // Guards the divisions when no iteration ran.
        if (ticks > 0) {
            state.counters["commands"] = doc.cmdCount;
            state.counters["cpu_us_per_tick"] = cpuUs / double(ticks);
            state.counters["wire_us_per_tick"] = double(wireUs) / double(ticks);
            // For example 300 µs of CPU against 60000 µs of wire gives 0.5.
            state.counters["cpu_vs_wire_pct"] = wireUs > 0 ? 100.0 * cpuUs / double(wireUs) : 0.0;
        }
    }
    DestroyXmlFileObject();
    DestroyFlashObject();
    DestroySerialObject();
    DestroyTheApp();
    // Released after the serial object, whose link used this board.
    board.reset();
    platform::SetAppFolder(previousFolder);
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_LoggerTick)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

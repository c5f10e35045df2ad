// Every file the tool names by the time, begun twice in one second (the calendar held still): the second
// gets a file of its own, and the first is left as it was, whether it was an export or a log that goes on.
// And every log that goes on in its file, on a disk that fills during a row: the file keeps no piece of it.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "history/blackbox/BlackBoxDoc.h"
#include "history/blackbox/tests/BbWorld.h"
#include "history/lifetime/tests/LfexWorld.h"
#include "history/rma/tests/RmaWorld.h"
#include "link/BootProtocol.h"
#include "monitor/SbdcDoc.h"
#include "monitor/SmbusCom2.h"
#include "monitor/tests/MonitorWorld.h"
#include "platform/Calendar.h"
#include "platform/FileSizeLimit.h"
#include "platform/FixedCalendar.h"
#include "update/fwupdate/FwSender.h"
#include "update/tests/UpdateWorld.h"

namespace {

// The files of folder whose names begin with prefix, with their texts.
using Files = std::map<std::string, std::string>;

Files Begun(const std::string& folder, const std::string& prefix) {
    Files files;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(prefix, 0) == 0) files[name] = platform::ReadWholeFile(entry.path().string());
    }
    return files;
}

// The files a writer's first run left, and those after its second run in the same second.
struct Runs {
    Files first, second;
};

struct SameSecondCase {
    const char* name;
    Runs (*run)();
};

void PrintTo(const SameSecondCase& c, std::ostream* os) { *os << c.name; }

// The lifetime extension's fixture, used as a plain world.
struct LfexWorld : lfextest::Lfex {
    void TestBody() override {}
    using lfextest::Lfex::engine;
    using lfextest::Lfex::Load;
    using lfextest::Lfex::world;
};

template <typename Once>
Runs Twice(const std::string& folder, const char* prefix, Once once) {
    once();
    Runs runs{.first = Begun(folder, prefix), .second = {}};
    once();
    runs.second = Begun(folder, prefix);
    return runs;
}

Runs RmaExport() {
    rmatest::RmaWorld w;
    w.Fill();
    rmatest::Sink sink;
    CRmaEngine engine(BuildCurrentRmaList(), sink);
    EXPECT_EQ(engine.ReadRma(), 1) << w.world.ui.LastText();
    return Twice(w.world.dir.Path(), "RMA_",
                 [&] { EXPECT_EQ(engine.ExportRma(), 1) << w.world.ui.LastText(); });
}

Runs BlackBoxAnalyze() {
    bbtest::BbWorld w("1.08");
    CBlackBoxDoc doc;
    return Twice(w.world.dir.Path(), "BBdata", [&] { EXPECT_EQ(doc.Analyze(), 1) << w.Ui().LastText(); });
}

Runs LifetimeExLog() {
    LfexWorld w;
    w.Load(lfextest::JotXml());
    return Twice(w.world.dir.Path(), "LfexLog", [&] {
        EXPECT_EQ(w.engine->OnBtnClickedStart("5"), 5000) << w.world.ui.LastText();
        w.engine->OnTimer();
        w.engine->OnBtnClickedStop();
    });
}

// The console over the sample, its single operations logged: Read Word of 0x09.
struct ConsoleWorld {
    ConsoleWorld() {
        world.LoadSample();
        engine = std::make_unique<CSmbusCom2Engine>();
        engine->Controls().logSingle = 1;
        engine->Controls().rwCmd = "09";
    }
    monitortest::MonitorWorld world;
    std::unique_ptr<CSmbusCom2Engine> engine;
};

Runs ConsoleLog() {
    ConsoleWorld w;
    return Twice(w.world.dir.Path(), "SMBLOG_Single_", [&] {
        w.engine->OnClickedResetLogSingle();
        w.engine->OnClickedReadWord();
    });
}

Runs FlashUpdateErrorLog() {
    updtest::UpdateWorld w("[COMMON]\nUPDATE_RETRY=1\nOUTPUT_RETRY_ERROR_LOG=1\n[OPTIONS]\nERASE_WAIT=10\n");
    platform::SetCalendar(&platform::FixedCalendar);
    w.Write("fw.mot", {{0x0000, 0x300}});
    w.gauge->InjectFault(sim::Fault::FailCommand(boot::kCmdPageWrite));
    const Runs runs = Twice(w.dir.Path(), "ErrorLog_", [&] {
        EXPECT_EQ(updtest::WriteArea(w, TARGET_CODE_ROM, "fw.mot"), "[Retry:1] [Error] Write Error !!");
    });
    platform::SetCalendar({});
    return runs;
}

// Two sessions of the firmware-update sender (two views, or two tools) in one minute.
Runs FwSenderLog() {
    monitortest::MonitorWorld world;
    return Twice(world.dir.Path(), "FWLOG", [] {
        CFwUpdateLog log;
        log.SetRecordLog(true);
        log.UpdateStatus("0x35 W 0x1000    OK");
        log.UpdateStatus("0x35 W 0xF000    OK");
    });
}

const SameSecondCase kWriters[] = {
    {"RmaExport", RmaExport},
    {"BlackBoxAnalyze", BlackBoxAnalyze},
    {"LifetimeExLog", LifetimeExLog},
    {"ConsoleLog", ConsoleLog},
    {"FlashUpdateErrorLog", FlashUpdateErrorLog},
    {"FwSenderLog", FwSenderLog},
};

class TimeNamedFiles : public testing::TestWithParam<SameSecondCase> {};

TEST_P(TimeNamedFiles, SameSecondRunsLeaveAFileEach) {
    const Runs runs = GetParam().run();
    ASSERT_FALSE(runs.first.empty());
    EXPECT_EQ(runs.second.size(), 2 * runs.first.size());
    for (const auto& [name, text] : runs.first) {
        EXPECT_FALSE(text.empty()) << name;
        const auto now = runs.second.find(name);
        ASSERT_NE(now, runs.second.end()) << name;
        EXPECT_EQ(now->second, text) << name << " changed by the second run";
    }
}

INSTANTIATE_TEST_SUITE_P(Writers, TimeNamedFiles, testing::ValuesIn(kWriters),
                         [](const testing::TestParamInfo<SameSecondCase>& info) { return info.param.name; });

// ---- Logs on a disk that fills during a row -----------------------------------------------------------

// A log's file before the writer's next row and after it.
struct Appended {
    std::string before, after;
};

struct FillingDiskCase {
    const char* name;
    Appended (*run)();
};

void PrintTo(const FillingDiskCase& c, std::ostream* os) { *os << c.name; }

// Runs append with the disk full a few bytes past the file's length, so the next row goes in only in part.
template <typename Append>
Appended OnAFillingDisk(const std::string& path, Append append) {
    Appended appended{.before = platform::ReadWholeFile(path), .after = {}};
    {
        const platform::FileSizeLimit full(appended.before.size() + 5);
        append();
    }
    appended.after = platform::ReadWholeFile(path);
    return appended;
}

// The path of the one file of folder whose name begins with prefix.
std::string OnlyFile(const std::string& folder, const char* prefix) {
    const Files files = Begun(folder, prefix);
    EXPECT_EQ(files.size(), 1u) << prefix;
    return files.empty() ? std::string() : folder + "/" + files.begin()->first;
}

// Each log's writer, beside its same-second run above.
namespace filling {

// A log under a name the user chose, larger than a new default file: the row it does not take goes whole
// into that file.
Appended LoggerLog() {
    monitortest::MonitorWorld world;
    CSbdcDoc doc;
    const std::string chosen = world.dir.PathOf("f.csv");
    EXPECT_EQ(doc.SetLogName(chosen.c_str()), 1);
    EXPECT_EQ(doc.LogOutput(("," + std::string(600, '7')).c_str(), 4, nullptr), 1);
    const std::string row = ",38.848,16250,-723,-,-,-,";
    const Appended appended =
        OnAFillingDisk(chosen, [&] { EXPECT_EQ(doc.LogOutput(row.c_str(), 4, nullptr), 1); });
    EXPECT_EQ(doc.LogName(), world.DefaultLogPath());
    const std::string moved = world.Read(world.DefaultLogPath());
    EXPECT_EQ(moved.substr(moved.rfind('\n', moved.size() - 2) + 1),
              "2024/01/08,09:05:03,0.000" + row + "\n");
    return appended;
}

Appended ConsoleLog() {
    ConsoleWorld w;
    w.engine->OnClickedReadWord();
    return OnAFillingDisk(OnlyFile(w.world.dir.Path(), "SMBLOG_Single_"),
                          [&] { w.engine->OnClickedReadWord(); });
}

Appended LifetimeExLog() {
    LfexWorld w;
    w.Load(lfextest::JotXml());
    EXPECT_EQ(w.engine->OnBtnClickedStart("5"), 5000) << w.world.ui.LastText();
    w.engine->OnTimer();
    return OnAFillingDisk(OnlyFile(w.world.dir.Path(), "LfexLog"), [&] { w.engine->OnTimer(); });
}

Appended FlashUpdateErrorLog() {
    updtest::UpdateWorld w;
    platform::SetCalendar(&platform::FixedCalendar);
    CFlashUpdateDoc doc;
    CFlashUpdateEngine engine(doc);
    engine.OutputErrorLog(update::UPDATE_ERROR_WRITE);
    const Appended appended = OnAFillingDisk(OnlyFile(w.dir.Path(), "ErrorLog_"),
                                             [&] { engine.OutputErrorLog(update::UPDATE_ERROR_VERIFY); });
    platform::SetCalendar({});
    return appended;
}

Appended FwSenderLog() {
    monitortest::MonitorWorld world;
    CFwUpdateLog log;
    log.SetRecordLog(true);
    log.UpdateStatus("0x35 W 0x1000    OK");
    return OnAFillingDisk(OnlyFile(world.dir.Path(), "FWLOG"),
                          [&] { log.UpdateStatus("0x35 W 0xF000    OK"); });
}

}  // namespace filling

const FillingDiskCase kLogs[] = {
    {.name = "LoggerLog", .run = filling::LoggerLog},
    {.name = "ConsoleLog", .run = filling::ConsoleLog},
    {.name = "LifetimeExLog", .run = filling::LifetimeExLog},
    {.name = "FlashUpdateErrorLog", .run = filling::FlashUpdateErrorLog},
    {.name = "FwSenderLog", .run = filling::FwSenderLog},
};

class FillingDisk : public testing::TestWithParam<FillingDiskCase> {};

TEST_P(FillingDisk, ARowTheFileDoesNotTakeWholeLeavesItAsItWas) {
    const Appended appended = GetParam().run();
    ASSERT_FALSE(appended.before.empty());
    EXPECT_EQ(appended.after, appended.before);
}

INSTANTIATE_TEST_SUITE_P(Logs, FillingDisk, testing::ValuesIn(kLogs),
                         [](const testing::TestParamInfo<FillingDiskCase>& info) { return info.param.name; });

}  // namespace

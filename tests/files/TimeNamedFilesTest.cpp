// Every file the tool names by the time, begun twice in one second (the calendar held still): the second
// gets a file of its own, and the first is left as it was, whether it was an export or a log that goes on.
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
#include "monitor/SmbusCom2.h"
#include "monitor/tests/MonitorWorld.h"
#include "platform/Calendar.h"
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

Runs ConsoleLog() {
    monitortest::MonitorWorld world;
    world.LoadSample();
    CSmbusCom2Engine engine;
    engine.Controls().logSingle = 1;
    engine.Controls().rwCmd = "09";
    return Twice(world.dir.Path(), "SMBLOG_Single_", [&] {
        engine.OnClickedResetLogSingle();
        engine.OnClickedReadWord();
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

}  // namespace

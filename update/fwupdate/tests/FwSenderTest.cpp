// The sender against the simulated gauge's update session: the whole update, its failures, the log, and
// every transaction of an update under the fault sweep.
#include <filesystem>
#include <mutex>

#include "link/GaugeProtocol.h"
#include "tests/support/FaultSweep.h"
#include "tests/support/PowerSweep.h"
#include "update/fwupdate/tests/FwWorld.h"

using namespace fwtest;

namespace {

// Stores each shown log line under a lock, because the document's send runs while the test thread
// waits in WaitSend and lines may be added from outside the test thread.
struct Lines : IFwUpdateSink {
    void OnLogLine(const std::string& shown) override {
        std::lock_guard lock(mutex);
        lines.push_back(shown);
    }
    std::mutex mutex;
    std::vector<std::string> lines;
};

// Names the two files that FwWorld::WriteSampleFiles writes, in the order the firmware and then
// the Fixed file are given.
FW_ENTRY SampleEntry() { return FW_ENTRY{.files = "fw.mot fixed.mot", .key = "7", .version = "1.0"}; }

// Runs one update through the document: Ready, Update F/W, End of Update.
SendExit Update(FwWorld& w, CFwUpdateDoc& doc) {
    // Ready must return 1 before a send can start. If Update F/W refuses, the helper reports
    // PortFailed and waits for nothing.
    EXPECT_EQ(doc.OnBtnReady(), 1) << w.ui.LastText();
    if (!doc.OnBtnUpdateFw(SampleEntry())) return SendExit::PortFailed;
    // Busy is checked on both sides of WaitSend, so the send has really run outside this call and
    // has ended before LastSendExit is read.
    EXPECT_TRUE(doc.Busy());
    doc.WaitSend();
    EXPECT_FALSE(doc.Busy());
    return doc.LastSendExit();
}

}  // namespace

TEST(FwSender, UpdatesTheGaugeFlashToTheImage) {
    FwWorld w;
    w.WriteSampleFiles();
    // The old firmware is 0x3000 bytes of a pattern that is never 0xFF. Neither erased cells nor
    // leftovers can match the new image by chance.
    w.gauge->LoadFlash(0x1000, Pattern(0x3000, 77));  // old firmware
    Lines lines;
    CFwUpdateDoc doc;
    doc.Log().SetSink(&lines);
    ASSERT_EQ(Update(w, doc), SendExit::Completed) << w.ui.LastText();
    const std::vector<uint8_t>& image = doc.Package().code;
    EXPECT_TRUE(FlashHolds(*w.gauge, image, 0x1000, 0xD7FF));
    EXPECT_TRUE(FlashHolds(*w.gauge, image, 0xD800, 0xD9FF));
    // Equal counts mean that, on a clean run, every record the package made was received once and
    // none was repeated.
    EXPECT_EQ(w.Session().Received(), int(doc.Package().records.size()));
    EXPECT_EQ(doc.OnBtnEndOfUpdate(), 1);
    EXPECT_EQ(w.Session().GetPhase(), sim::CFwUpdateSession::Phase::Ended);
    // The key write is logged first. "Completed." is second to last because the End of Update
    // write of 0x2000 is logged after it.
    EXPECT_EQ(lines.lines.front(), "0x35 W 0x1000    OK");
    EXPECT_EQ(lines.lines[lines.lines.size() - 2], "Completed.");
    EXPECT_EQ(lines.lines.back(), "0x35 W 0x2000    OK");
    EXPECT_TRUE(w.ui.Texts().empty());
    // Every command went with PEC to the update address.
    for (const sim::LogEntry& e : w.gauge->Log()) ASSERT_TRUE(e.pec) << e.ToString();
}

// The session stays busy forever, so the sender waits out kBusyTimeoutMs on the virtual clock that
// FwWorld installs and then shows exactly one box.
TEST(FwSender, StuckBusyGaugeTimesOut) {
    sim::GaugeConfig fast;
    fast.eraseBlockMs = 1;
    FwWorld w("", fast);
    w.WriteSampleFiles();
    CFwUpdateDoc doc;
    w.Session().SetStuckBusy(true);
    const int64_t start = platform::NowMs();
    EXPECT_EQ(Update(w, doc), SendExit::Timeout);
    EXPECT_GE(platform::NowMs() - start, CFwSender::kBusyTimeoutMs);
    EXPECT_EQ(w.ui.Texts().at(0), "Timeout error !");
    // Only the key record was taken: nothing erased, nothing to finish.
    EXPECT_EQ(w.ui.Texts().size(), 1u);
}

TEST(FwSender, FailedRecordWrites) {
    struct Case {
        const char* name;
        int skip;
        int times;
        SendExit exit;
        std::vector<std::string> texts;
    };
    // Each case fails the record command c.times times after c.skip passes. Two failures of one
    // record are retried through, but three end the send with WriteFailed and a second box naming
    // the F/W as incomplete.
    const Case cases[] = {
        {.name = "two failed writes recover",
         .skip = 5,
         .times = 2,
         .exit = SendExit::Completed,
         .texts = {}},
        {.name = "three end the send",
         .skip = 5,
         .times = 3,
         .exit = SendExit::WriteFailed,
         .texts = {"Record write error ! (Record 5)",
                   "The update is incomplete: F/W may be erased or partly written (record 5 of 2642 was not "
                   "confirmed).\nSend the package again to complete it."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim::GaugeConfig fast;
        fast.eraseBlockMs = 1;
        FwWorld w("", fast);
        w.WriteSampleFiles();
        CFwUpdateDoc doc;
        sim::Fault f = sim::Fault::FailCommand(gauge::kFwUpdateRecord, c.times);
        f.skip = c.skip;
        w.gauge->InjectFault(f);
        EXPECT_EQ(Update(w, doc), c.exit);
        EXPECT_EQ(w.ui.Texts(), c.texts);
        // A rerun completes what the failed one left.
        w.ui.ClearRecord();
        EXPECT_EQ(Update(w, doc), SendExit::Completed);
        EXPECT_TRUE(FlashHolds(*w.gauge, doc.Package().code, 0x1000, 0xD9FF));
    }
}

TEST(FwSender, StatusBitsEndTheSend) {
    struct Case {
        uint16_t status;
        const char* text;
        SendExit exit;
    };
    // 0x3000 contains the 0x1000 bit that alone means F/W Update error, yet it reads as a PEC
    // error. So the combination is decided before that single bit, and each case ends with exactly
    // its one box.
    const Case cases[] = {
        {.status = 0x3000, .text = "PEC error !", .exit = SendExit::PecError},
        {.status = 0x1000, .text = "F/W Update error !", .exit = SendExit::UpdateError},
        {.status = 0x0800, .text = "Invalid data !", .exit = SendExit::InvalidData},
        {.status = 0x0400, .text = "Rejected the command !", .exit = SendExit::Rejected},
    };
    for (const Case& c : cases) {
        FwWorld w;
        w.WriteSampleFiles();
        CFwUpdateDoc doc;
        int reads = 0;
        // The first read (before the records) is clear; the one after the key record carries the bits.
        w.gauge->SetHandler(sim::Mode::Normal, gauge::kFwUpdateControl,
                            sim::Serve({.read = [&]() -> std::optional<uint16_t> {
                                            return uint16_t(reads++ == 0 ? 0 : c.status);
                                        },
                                        .write = [](uint16_t) { return LINK_STATUS_OK; }}));
        EXPECT_EQ(Update(w, doc), c.exit);
        EXPECT_EQ(w.ui.Texts(), std::vector<std::string>{c.text});
    }
}

TEST(FwSender, LogListAndFile) {
    FwWorld w;
    w.WriteSampleFiles();
    Lines lines;
    CFwUpdateDoc doc;
    doc.Log().SetSink(&lines);
    doc.OnBtnStatusRead(gauge::kFwUpdateControl);
    // A status read made while "Record log" is off opens no log file.
    EXPECT_TRUE(doc.Log().FilePath().empty());  // "Record log" unchecked: no file
    doc.Log().SetRecordLog(true);
    ASSERT_EQ(Update(w, doc), SendExit::Completed);
    const std::string path = doc.Log().FilePath();
    ASSERT_FALSE(path.empty());
    // The file goes into the application folder, which FwWorld pointed at its temporary folder.
    EXPECT_EQ(std::filesystem::path(path).parent_path(), std::filesystem::path(w.dir.Path()));
    EXPECT_EQ(std::filesystem::path(path).filename().string().rfind("FWLOG", 0), 0u);
    const std::string text = platform::ReadWholeFile(path);
    const std::string record = "0x36 W 0x";
    const size_t at = text.find(record);
    ASSERT_NE(at, std::string::npos);
    // The file keeps a record line whole: 9 characters of "0x36 W 0x", 64 of data and " OK", so 76
    // before the newline.
    EXPECT_EQ(text.find('\n', at) - at, record.size() + 64 + 3);  // in full, with " OK"
    const auto shown = std::find_if(lines.lines.begin(), lines.lines.end(),
                                    [](const std::string& l) { return l.rfind("0x36 W", 0) == 0; });
    ASSERT_NE(shown, lines.lines.end());
    // The list shortens the same line to 40 characters plus "... OK", which makes 46 in all.
    EXPECT_EQ(shown->size(), 46u);
    EXPECT_EQ(shown->substr(40), "... OK");
}

TEST(FwSender, BatteryInformationShowsOnlyTheBytesReceived) {
    FwWorld w;
    CFwUpdateDoc doc;
    ASSERT_EQ(doc.OnBtnReady(), 1);
    // The default answer is 8 bytes, shown as 4-digit groups. The 3 bytes set next come out as
    // "ABCD EF", with the odd last byte alone and no padding.
    EXPECT_EQ(doc.OnBtnBatteryInfo(), "0105 001A 1011 0000");
    w.Session().SetBatteryInfo({0xAB, 0xCD, 0xEF});
    EXPECT_EQ(doc.OnBtnBatteryInfo(), "ABCD EF");
    EXPECT_EQ(doc.OnBtnStatusRead(gauge::kFwUpdateError), "0000");
    w.gauge->InjectFault(sim::Fault::FailCommand(gauge::kFwInvalidError, 1));
    // A failed status read shows "error" in place of the digits.
    EXPECT_EQ(doc.OnBtnStatusRead(gauge::kFwInvalidError), "error");
}

// ---- the fault sweep --------------------------------------------------------------------------------------

TEST(FwSenderSweep, EveryFaultEndsKnown) {
    sim::GaugeConfig fast;
    fast.eraseBlockMs = 1;
    std::unique_ptr<FwWorld> w;
    std::unique_ptr<fwpkg::CFwPackage> package;
    // One log is kept across all sweep runs; only the world and the package are renewed.
    CFwUpdateLog log;
    // 0x840 bytes from 0x1000 cover the small layout exactly: 0x800 of F/W (0x1000..0x17FF) and
    // 0x40 of Fixed (0x1800..0x183F).
    std::vector<uint8_t> old = Pattern(0x840, 200);
    SendExit exit = SendExit::Completed;
    sweep::Operation op;
    op.fresh = [&]() -> sim::CSimGauge& {
        package.reset();
        // The old world is destroyed before the new one is built. Assigning a new FwWorld directly
        // would first construct it and then let the old destructor tear down the global objects
        // the new one had just created.
        w.reset();
        w = std::make_unique<FwWorld>("", fast);
        w->gauge->LoadFlash(0x1000, old);
        package = SmallPackage();
        return *w->gauge;
    };
    op.run = [&] {
        CFwSender sender(log, 0x16);
        sender.Ready();
        exit = sender.SendProc(*package);
    };
    // Completion demands both areas new. Any other exit demands a box, and each area must be
    // either all new, all old, or named in the last box.
    op.check = [&]() -> std::string {
        const std::string shown = w->ui.Texts().empty() ? "" : w->ui.Texts().back();
        const bool fwNew = FlashHolds(*w->gauge, package->code, 0x1000, 0x17FF);
        const bool fixedNew = FlashHolds(*w->gauge, package->code, 0x1800, 0x183F);
        if (exit == SendExit::Completed) return fwNew && fixedNew ? "" : "completed, but the flash differs";
        if (w->ui.Texts().empty()) return "failed without a word";
        auto known = [&](uint32_t start, uint32_t end, bool isNew, const char* name) {
            const std::vector<uint8_t> flash = w->gauge->ReadFlash(start, end - start + 1);
            // The old bytes are compared at the same offset from 0x1000. For the Fixed area, flash
            // 0x1800 is compared with old[0x800].
            const bool isOld = std::equal(flash.begin(), flash.end(), old.begin() + (start - 0x1000));
            return isNew || isOld || shown.find(name) != std::string::npos;
        };
        if (!known(0x1000, 0x17FF, fwNew, "F/W")) return "F/W left changed without a word";
        if (!known(0x1800, 0x183F, fixedNew, "Fixed data")) return "Fixed data left changed without a word";
        return "";
    };
    // With the faults cleared, the same sender setup must finish the job whatever the faulted run
    // left.
    op.retry = [&]() -> std::string {
        w->gauge->ClearFaults();
        op.run();
        if (exit != SendExit::Completed) return "the rerun did not complete";
        return FlashHolds(*w->gauge, package->code, 0x1000, 0x183F) ? ""
                                                                    : "the rerun left the flash differing";
    };
    op.shown = [&] { return w->ui.Texts(); };
    const sweep::Result result = sweep::Sweep(op);
    EXPECT_TRUE(result.findings.empty()) << result.Report();
    // The sweep must have tried more than 50 fault points, so a sweep that stopped early does not
    // pass.
    EXPECT_GT(result.runs, 50);
    package.reset();
    w.reset();
}

// A send whose first status read is not answered: a gauge that restarted in its boot firmware (the power
// was cut after the erase record) is told apart from one that does not answer at all, and is left in the
// boot firmware.
TEST(FwSender, FirstStatusReadFailureSaysWhatIsLeft) {
    sim::GaugeConfig fast;
    fast.eraseBlockMs = 1;
    std::vector<uint8_t> cutState;
    {
        FwWorld w("", fast);
        sweep::LoadWholeFirmware(*w.gauge);
        const auto package = SmallPackage();
        CFwUpdateLog log;
        CFwSender sender(log, 0x16);
        ASSERT_EQ(sender.Ready(), 1);
        w.gauge->InjectFault(sim::Fault::PowerCut(8));  // past the erase record
        EXPECT_NE(sender.SendProc(*package), SendExit::Completed);
        ASSERT_TRUE(w.gauge->PoweredOff());
        EXPECT_TRUE(w.ui.Shown("The update is incomplete: F/W")) << w.ui.LastText();
        // The cut gauge's state is copied out before its world is destroyed at the closing brace.
        // Each case can then start a new world from it.
        cutState = w.gauge->StateBytes();
    }
    struct Case {
        const char* name;
        bool restarted;  // else a gauge without power: no device answers
        std::string text;
    };
    const Case cases[] = {
        {.name = "boot firmware after the cut",
         .restarted = true,
         .text = "Update status read error !\nThe gauge runs its boot firmware: its F/W may be erased or "
                 "partly written.\nWrite the F/W with Flash Update; sending the package cannot complete it."},
        {.name = "no answer", .restarted = false, .text = "Update status read error !\nNothing was sent."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FwWorld w("", fast);
        std::string problem;
        if (c.restarted) {
            // Loading the cut state restarts the gauge in boot mode, which the next assertion
            // requires before the send.
            ASSERT_TRUE(w.gauge->LoadStateBytes(cutState, problem)) << problem;
            ASSERT_EQ(w.gauge->GetMode(), sim::Mode::Boot);
        } else {
            w.gauge->CutPower();
        }
        const auto package = SmallPackage();
        Lines lines;
        // The sink is given to the log at construction, so the very first line, the failed status
        // read, is caught.
        CFwUpdateLog log(&lines);
        CFwSender sender(log, 0x16);
        EXPECT_EQ(sender.SendProc(*package), SendExit::FirstStatusFailed);
        ASSERT_EQ(w.ui.Texts().size(), 1u);
        EXPECT_EQ(w.ui.Texts()[0], c.text);
        EXPECT_EQ(lines.lines.at(0), "0x35 R NG");
        // StoppedAt 0 together with the single box shows that nothing past the first status read
        // was attempted.
        EXPECT_EQ(sender.StoppedAt(), 0);
        if (c.restarted) {
            EXPECT_EQ(w.gauge->GetMode(), sim::Mode::Boot);  // the sender does not leave it
        }
    }
}

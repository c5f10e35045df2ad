// The easy forms' own words while they work: the status texts in place of the backup's, the progress box of
// each Own or Fixed transfer with its end and cause, the PEC switched off before Ready and Finish, the
// explanations and the thermistor captions the Own names choose.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "calibration/EasyEngine.h"
#include "calibration/tests/EasyWorld.h"
#include "link/BootProtocol.h"
#include "platform/Clock.h"

namespace {

using namespace calibtest;
using Op = CEasyEngine::Op;

// Notes what the form shows at every wait of the tool (a poll of the form's timer lands in such a wait).
class StatusTrail : public platform::Clock {
  public:
    // Installs itself as the process clock and keeps the clock that was current, so real timing
    // still goes through that clock. The status callback is read at each sleep.
    explicit StatusTrail(std::function<std::string()> status)
        : inner_(platform::CurrentClock()), status_(std::move(status)) {
        platform::SetClock(this);
    }
    // Puts back the clock that was current at construction, so waits after this scope no longer
    // feed the trail.
    ~StatusTrail() override { platform::SetClock(&inner_); }
    // Time is only passed on, so the engine under watch sees the same clock it would see without
    // the trail.
    int64_t NowUs() override { return inner_.NowUs(); }
    // Each sleep of the tool is a point where the form's status is sampled, before the wait is
    // passed on.
    void SleepUs(int64_t us) override {
        const std::string s = status_();
        // Only changes are kept, so seen is the ordered list of distinct texts in a row: samples
        // A, A, B, A give A, B, A.
        if (seen.empty() || seen.back() != s) seen.push_back(s);
        inner_.SleepUs(us);
    }
    void Advance(int64_t us) override { inner_.Advance(us); }
    // True if the text appeared at any sampled wait, not only at the last one.
    bool Saw(const std::string& text) const {
        return std::find(seen.begin(), seen.end(), text) != seen.end();
    }

    // Public so a failing assertion can print the whole trail through Joined.
    std::vector<std::string> seen;

  private:
    platform::Clock& inner_;
    std::function<std::string()> status_;
};

// Flattens a trail into one failure message, with a bar before each text: {"a", "b"} gives "|a|b".
std::string Joined(const std::vector<std::string>& texts) {
    std::string out;
    for (const std::string& t : texts) out += "|" + t;
    return out;
}

// Table checks of the pure mappings from backup text, write phase and finishing flag to the form's
// status and box kind, from a failure code to its cause, and from an exit code to the final
// status.
TEST(EasyTexts, StatusAndBoxWhileTheBackupWorks) {
    struct Case {
        const char* backup;
        int writePhase;
        bool finishing;
        const char* status;  // nullptr: the text shown stays
        EasyTransfer transfer;
    };
    // One backup text can map in several ways. "Erase Own data..." while idle shows the search
    // text outside Finish and keeps the shown text during Finish. In Writing or Verifying it
    // becomes a write transfer, whatever the finishing flag says.
    const Case cases[] = {
        {"Move to SMBus boot...", WRITE_PROGRESS::Idle, false, nullptr, EasyTransfer::None},
        {"Read Own data...", WRITE_PROGRESS::Idle, false, "Reading Own data...", EasyTransfer::Read},
        {"Read Own data...", WRITE_PROGRESS::Idle, true, "Reading Own data...", EasyTransfer::Read},
        {"Erase Own data...", WRITE_PROGRESS::Idle, false, "Searching Ref. value...", EasyTransfer::None},
        {"Erase Own data...", WRITE_PROGRESS::Idle, true, nullptr, EasyTransfer::None},
        {"Erase Own data...", WRITE_PROGRESS::Writing, false, "Writing back Own data...",
         EasyTransfer::Write},
        {"Erase Own data...", WRITE_PROGRESS::Verifying, true, "Verification Own data...",
         EasyTransfer::Write},
        {"Escape from SMBus boot...", WRITE_PROGRESS::Verifying, false, nullptr, EasyTransfer::None},
        {"Escape from SMBus boot...", WRITE_PROGRESS::Verifying, true, "Escape from Flash Update Mode...",
         EasyTransfer::None},
        {"Check operation mode...", WRITE_PROGRESS::Verifying, true, "ReadOperation Status...",
         EasyTransfer::None},
        {"Check operation mode...", WRITE_PROGRESS::Verifying, false, nullptr, EasyTransfer::None},
    };
    for (const Case& c : cases) {
        // Each failure message carries the three inputs, so the failing row can be told apart.
        const easy::PHASE p = easy::PhaseOf(c.backup, c.writePhase, c.finishing);
        // EXPECT_STREQ counts two null pointers as equal, so a nullptr row asserts that the phase
        // sets no status text.
        EXPECT_STREQ(p.status, c.status) << c.backup << " " << c.writePhase << " " << c.finishing;
        EXPECT_EQ(p.transfer, c.transfer) << c.backup << " " << c.writePhase << " " << c.finishing;
    }
    // Codes 1 to 6 each name one boot step. Both 7 and 8 give the same generic cause.
    const std::pair<int, const char*> causes[] = {
        {1, "<Into FlashUpdate mode>"}, {2, "<Escape FlashUpdate mode>"},
        {3, "<Erase Memory>"},          {4, "<Write Memory>"},
        {5, "<Read Memory>"},           {6, "<Verify>"},
        {7, "<Other factor>"},          {8, "<Other factor>"}};
    for (const auto& [code, cause] : causes) EXPECT_EQ(easy::FailCause(code), cause) << code;

    struct Exit {
        int code;
        bool finishing, fiveCell;
        const char* status;
    };
    // The same exit reads differently by family and phase. An erase failure outside Finish in the
    // ten-cell form gives the generic "Operation Failure" with its cause. The five-cell form, or
    // any Finish, phrases it as a failed erase instead.
    const Exit exits[] = {
        {SAMPLE_EXIT_ERASE, false, true, "[Status]\nFailed to erase Own data !"},
        {SAMPLE_EXIT_ERASE, false, false, "[Status]\nOperation Failure ! <DF Erase Error>"},
        {SAMPLE_EXIT_ERASE, true, false, "[Status]\nFailed to erase Own data !"},
        {SAMPLE_EXIT_ESCAPE, false, true, "[Status]\nFailed to escape from Flash Update Mode !"},
        {SAMPLE_EXIT_ESCAPE, false, false, "[Status]\nOperation Failure ! <Escape FlashUpdate>"},
        {SAMPLE_EXIT_ESCAPE, true, true, "[Status]\nFailed to escape from Flash Update Mode !"},
        {SAMPLE_EXIT_INTO_BOOT, false, false, "[Status]\nOperation Failure ! <Into FlashUpdate>"},
        {SAMPLE_EXIT_INTO_BOOT, true, false, "[Status]\nFailed to move Flash Update Mode !"},
        {SAMPLE_EXIT_PORT, false, false, "[Status]\nOperation Failure ! <Port Open>"},
        {SAMPLE_EXIT_READ, false, true, "[Status]\nOperation Failure ! <Read Memory>"},
        {SAMPLE_EXIT_WRITE, false, true, "[Status]\nOperation Failure ! <Write Memory>"},
        {SAMPLE_EXIT_STATUS, true, true, "[Status]\nFailed to read OperationStatus !"},
        {SAMPLE_EXIT_STILL_CALIB_MODE, true, false, "[Status]\nInitial Calibration failed !"},
    };
    for (const Exit& x : exits)
        EXPECT_EQ(easy::ExitStatus(x.code, x.finishing, x.fiveCell), x.status)
            << x.code << " " << x.finishing << " " << x.fiveCell;
}

// The whole run of a ten-cell form: what the status line says at each wait, and the box at the end of each
// transfer.
TEST(EasyTexts, TenCellRunInItsOwnWords) {
    // kEasyIni turns the device check off, so the model name given next need not match the
    // simulated gauge.
    CalibWorld world(kEasyIni);
    // Ten-cell Own names, and a Fixed area reporting 10 cells in series, loaded on every unit of
    // the board.
    DefineEasy(world, false, "GLX7-N", {.series = 10});
    CEasyEngine e(EasyFamily::TenCell);
    e.OnInitialUpdate();
    {
        // This trail watches only the Ready run; the lambda reads the engine's status at each
        // wait.
        StatusTrail trail([&] { return e.Status(); });
        ASSERT_EQ(e.Run(Op::Ready), SAMPLE_EXIT_OK) << world.ui.LastText();
        EXPECT_TRUE(trail.Saw("[Status]\nSearching Ref. value...")) << Joined(trail.seen);
        // At no wait does ten-cell Ready show a text mentioning SMBus boot; the backup's wording
        // never reaches the status line.
        for (const std::string& s : trail.seen) EXPECT_EQ(s.find("SMBus boot"), std::string::npos) << s;
    }
    // After Ready the box holds the completed preparation text at position 100 and is not marked
    // failed.
    EXPECT_EQ(e.Progress().text, "[Write]Preparation Compleate !");
    EXPECT_EQ(e.Progress().pos, 100);
    EXPECT_FALSE(e.Progress().failed);
    // Only the Zero step is executed between Ready and Finish, chosen by its index; a good run
    // returns 0.
    ASSERT_EQ(e.Run(Op::Execute, e.StepIndex("Zero")), 0);
    {
        StatusTrail trail([&] { return e.Status(); });
        // A new trail, so the texts of Finish are checked apart from those of Ready.
        ASSERT_EQ(e.Run(Op::Finish), SAMPLE_EXIT_OK) << world.ui.LastText();
        EXPECT_TRUE(trail.Saw("[Status]\nEscape from Flash Update Mode...")) << Joined(trail.seen);
        EXPECT_TRUE(trail.Saw("[Status]\nExecuting Software reset...")) << Joined(trail.seen);
        // Ten-cell Finish passes through the escape and software reset texts, but never shows the
        // operation status read.
        EXPECT_FALSE(trail.Saw("[Status]\nReadOperation Status...")) << Joined(trail.seen);
    }
    // Read after the trail is gone: the final status of a good Finish.
    EXPECT_EQ(e.Status(), "[Status]\nInitial Calibration was successful !");
}

// A failed transfer keeps its box with the cause; the status line says what the form says.
TEST(EasyTexts, ProgressBoxTellsTheFailedTransfer) {
    {  // the Fixed data do not read: nothing else is done
        CalibWorld world(kEasyIni);
        DefineEasy(world, true, "GLX7-L");
        const std::vector<uint8_t> before = world.Own();
        CEasyEngine e(EasyFamily::FiveCell);
        e.OnInitialUpdate();
        // Every page-data command fails with a NACK in boot mode, so the Fixed read during Ready
        // cannot complete.
        world.gauge->InjectFault(
            sim::Fault::FailCommand(boot::kCmdPageData, -1, LINK_ERR_NACK, sim::Mode::Boot));
        // Ready is refused. The box stays open and marked failed with the read cause, and the
        // status stays at the Fixed read text.
        EXPECT_EQ(e.Run(Op::Ready), CEasyEngine::kRefused);
        EXPECT_TRUE(e.Progress().open);
        EXPECT_TRUE(e.Progress().failed);
        EXPECT_EQ(e.Progress().text, "[Read]Failure !!\nFail Cause <Read Memory>");
        EXPECT_EQ(e.Status(), "[Status]\nReading Fixed data...");
        // The Own bytes are unchanged, because nothing after the failed read ran, and finished
        // reads 1.
        EXPECT_EQ(world.Own(), before);
        EXPECT_EQ(e.finished, 1);
    }
    {  // Finish: the Own read fails, then a page write
        CalibWorld world(kEasyIni);
        DefineEasy(world, true, "GLX7-L");
        CEasyEngine e(EasyFamily::FiveCell);
        e.OnInitialUpdate();
        ASSERT_EQ(e.Run(Op::Ready), SAMPLE_EXIT_OK) << world.ui.LastText();
        // The fault is injected only after Ready succeeded, so it hits the Own read that Finish
        // starts with.
        world.gauge->InjectFault(
            sim::Fault::FailCommand(boot::kCmdPageData, -1, LINK_ERR_NACK, sim::Mode::Boot));
        EXPECT_EQ(e.Run(Op::Finish), SAMPLE_EXIT_READ);
        EXPECT_EQ(e.Progress().text, "[Read]Failure !!\nFail Cause <Read Memory>");
        // The read fault is removed first, so the second Finish gets past the read and reaches the
        // page writes.
        world.gauge->ClearFaults();
        world.gauge->InjectFault(
            sim::Fault::FailCommand(boot::kCmdPageWrite, 2, LINK_ERR_NACK, sim::Mode::Boot));
        // A failed Finish can be tried again. The write failure shows the write cause and marks
        // the box failed.
        EXPECT_EQ(e.Run(Op::Finish), SAMPLE_EXIT_WRITE);
        EXPECT_EQ(e.Progress().text, "[Write]Failure !!\nFail Cause <Write Memory>");
        EXPECT_TRUE(e.Progress().failed);
        // The third Finish succeeds without the faults being cleared, and the box returns to the
        // preparation text.
        ASSERT_EQ(e.Run(Op::Finish), SAMPLE_EXIT_OK) << world.ui.LastText();
        EXPECT_EQ(e.Progress().text, "[Write]Preparation Compleate !");
    }
}

// The board does not switch the PEC off: Ready stops before the boot firmware, Finish before the Own area;
// both leave the form as it was, and the next try goes on.
TEST(EasyTexts, PecNotSwitchedOff) {
    // Both families run the same sequence: a refused Ready, a good Ready, a refused Finish, then a
    // good Finish.
    for (const EasyFamily family : {EasyFamily::FiveCell, EasyFamily::TenCell}) {
        const bool five = family == EasyFamily::FiveCell;
        CalibWorld world(kEasyIni);
        DefineEasy(world, five, five ? "GLX7-L" : "GLX7-N", {.series = five ? 5 : 10});
        const std::vector<uint8_t> before = world.Own();
        CEasyEngine e(family);
        e.OnInitialUpdate();
        // Set before each guarded run. The try after it goes through without the field being
        // reset.
        world.board->refusePecSwitches = 1;
        // The refusal shows the PEC text in the message box and in the status. The gauge stays in
        // normal mode, the Own bytes stay as they were, and Ready can still be pressed.
        EXPECT_EQ(e.Run(Op::Ready), CEasyEngine::kRefused);
        EXPECT_EQ(world.ui.LastText(), "Failed to disable PEC !");
        EXPECT_EQ(e.Status(), "[Status]\nFailed to disable PEC !");
        EXPECT_EQ(world.gauge->GetMode(), sim::Mode::Normal);
        EXPECT_EQ(world.Own(), before);
        EXPECT_TRUE(e.State().ready);

        ASSERT_EQ(e.Run(Op::Ready), SAMPLE_EXIT_OK) << world.ui.LastText();
        // Snapshot of the Own area as the good Ready left it, to show that the refused Finish
        // writes nothing.
        const std::vector<uint8_t> blanked = world.Own();
        world.board->refusePecSwitches = 1;
        // Finish has its own refusal code, distinct from Ready's kRefused.
        EXPECT_EQ(e.Run(Op::Finish), CEasyEngine::kPecRefused);
        EXPECT_EQ(e.Status(), "[Status]\nFailed to disable PEC !");
        EXPECT_EQ(world.Own(), blanked);
        EXPECT_TRUE(e.State().ready);
        EXPECT_TRUE(e.State().finish);  // the backup waits for the next Finish
        EXPECT_EQ(e.finished, 0);
        // Every step row keeps a result other than "-" after the refused Finish.
        for (const EASY_STEP_STATE& s : e.State().step) EXPECT_NE(s.result, "-");
        ASSERT_EQ(e.Run(Op::Finish), SAMPLE_EXIT_OK) << world.ui.LastText();
        // The retried Finish restores the unit's original Own bytes.
        EXPECT_EQ(world.Own(), before);
    }
}

// The Own names choose the thermistor rows and captions; the explanations are the form's.
TEST(EasyTexts, ThermistorCaptionsAndExplanations) {
    struct Case {
        const char* name;
        std::vector<const char*> extra;  // Own names put in place of the thermistor references
        const char *temp1, *label1, *temp2, *label2, *temp3;
        bool temp2Used, temp3Used;
    };
    // A cell and a FET name give the captions Cell and FET, with the labels "Cell Temp." and "FET
    // Temp.". A cell name alone gives plain "Temp." and hides row 2. A simple thermistor reference
    // shows the third row as Simple.
    const Case cases[] = {
        {"numbered thermistors",
         {"Reference value of thermistor 1", "Reference value of thermistor 2"},
         "Temp.1",
         "Temp.1",
         "Temp.2",
         "Temp.2",
         "Temp.3",
         true,
         false},
        {"cell and FET",
         {"Reference of cell thermistor", "Reference of FET thermistor"},
         "Cell",
         "Cell Temp.",
         "FET",
         "FET Temp.",
         "Temp.3",
         true,
         false},
        {"cell only",
         {"Reference of cell thermistor", "Reference of current slot"},
         "Temp.",
         "Temp.",
         "Temp.2",
         "Temp.2",
         "Temp.3",
         false,
         false},
        {"simple third",
         {"Reference of cell thermistor", "Reference of simple thermistor"},
         "Temp.",
         "Temp.",
         "Temp.2",
         "Temp.2",
         "Simple",
         false,
         true},
    };
    for (const Case& c : cases) {
        CalibWorld world(kEasyIni);
        // DefineEasy rewrites every name, so each case starts from the default thermistor names
        // before putting in its own.
        DefineEasy(world, true, "GLX7-L");
        // The references of targets 16 and 17 follow the 48 result words.
        for (size_t i = 0; i < c.extra.size(); ++i)
            std::snprintf(XmlFile.MemParam[48 + 16 + int(i)].Name, 128, "%s", c.extra[i]);
        // The engine is built after the renaming, so its initial update reads the new names.
        CEasyEngine e(EasyFamily::FiveCell);
        e.OnInitialUpdate();
        const EASY_STATE& st = e.State();
        // Looks a step up by name through StepIndex and returns a copy of that row's state.
        auto step = [&](const char* n) { return st.step[size_t(e.StepIndex(n))]; };
        EXPECT_EQ(step("Temp1").caption, c.temp1) << c.name;
        // afterLabel and afterVisible index 2, 3 and 4 go with the Temp1, Temp2 and Temp3 rows.
        EXPECT_EQ(st.afterLabel[2], c.label1) << c.name;
        EXPECT_EQ(step("Temp2").visible, c.temp2Used) << c.name;
        EXPECT_EQ(st.afterVisible[3], c.temp2Used) << c.name;
        // A caption is only checked when its row is shown.
        if (c.temp2Used) {
            EXPECT_EQ(step("Temp2").caption, c.temp2) << c.name;
            EXPECT_EQ(st.afterLabel[3], c.label2) << c.name;
        }
        EXPECT_EQ(step("Temp3").visible, c.temp3Used) << c.name;
        EXPECT_EQ(st.afterVisible[4], c.temp3Used) << c.name;
        if (c.temp3Used) {
            EXPECT_EQ(step("Temp3").caption, c.temp3) << c.name;
        }
        // The explanation texts stay the same whatever the thermistor names are.
        EXPECT_EQ(
            st.temperatureText,
            "Execute initial calibration of Temperature.\nPlease input a reference value of temperature, "
            "and execute.");
        EXPECT_EQ(
            st.batSpText,
            "Execute initial calibration of BAT SP.\nPlease input a reference value of BAT SP, and execute.");
        EXPECT_EQ(
            st.batSnText,
            "Execute initial calibration of BAT SN.\nPlease input a reference value of BAT SN, and execute.");
    }
}

// Only exact names match: another model, an empty name or a trailing space all give Other.
TEST(EasyTexts, CalibModels) {
    EXPECT_EQ(CalibModelOf("GLW7-A"), CalibModel::Glw7A);
    EXPECT_EQ(CalibModelOf("GLW7-C"), CalibModel::Glw7C);
    for (const char* other : {"GLW7-B", "GLX7-L", "", "GLW7-A "})
        EXPECT_EQ(CalibModelOf(other), CalibModel::Other);
}

}  // namespace

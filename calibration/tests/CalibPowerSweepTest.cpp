// Ready and Finish of every calibration form that writes the gauge under the power-loss sweep. After each
// cut the tool is killed (its engine dropped without Finish), the gauge restarts from the state it saved,
// the tool's process objects are built anew over the same application folder (where the backup file
// lies) and the form is opened again: it asks about a backup no Finish wrote back, is told to restore it,
// and the job runs again. It completes, or the boxes name the Own area (data flash) left incomplete; and
// in the forms with a backup, whenever the gauge's Own data differ from the unit's, a pending backup file
// holds the unit's data.
//
// Cut points (transactions of the fault-free job): Own-data backup 107 (107), easy ten-cell 143 (143), easy
// five-cell 139 (139), step-by-step five-cell 106 (106), step-by-step ten-cell 121 (198: its forty targets
// repeat the same steps, so every transaction that sends and every third read). None restarts in the boot
// firmware: the calibration never touches the firmware area.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <tuple>

#include "calibration/EasyEngine.h"
#include "calibration/Sample2Engine.h"
#include "calibration/tests/EasyWorld.h"
#include "calibration/tests/SampleWorld.h"
#include "tests/support/PowerSweep.h"
#include "tests/support/SweepParts.h"

namespace {

using namespace calibtest;

// One form's job: its engine over the world, opened as the user opens the form.
class Job {
  public:
    virtual ~Job() = default;
    // Builds the engine and opens the form (which may ask about a kept backup file).
    virtual void Open() = 0;
    // The restore the form offered at opening, when it did.
    virtual void RestoreIfAsked() = 0;
    virtual void Run() = 0;
    virtual bool Done() = 0;
};

class Sample2Job : public Job {
  public:
    using Op = CSample2Engine::Op;
    void Open() override {
        e_ = std::make_unique<CSample2Engine>();
        e_->OnInitialUpdate();
    }
    void RestoreIfAsked() override {
        if (e_->RestoreAsked()) e_->Run(Op::Restore);
    }
    void Run() override {
        finishOk_ = false;
        if (e_->Run(Op::Ready) != SAMPLE_EXIT_OK && !e_->State().finish) return;
        finishOk_ = e_->Run(Op::Finish) == SAMPLE_EXIT_OK;
    }
    bool Done() override { return finishOk_ && e_->finished == 1 && !e_->Backup().BackupKept(); }

  private:
    std::unique_ptr<CSample2Engine> e_;
    bool finishOk_ = false;
};

class EasyJob : public Job {
  public:
    using Op = CEasyEngine::Op;
    EasyJob(CalibWorld& world, EasyFamily family) : world_(world), family_(family) {}
    void Open() override {
        e_ = std::make_unique<CEasyEngine>(family_);
        e_->OnInitialUpdate();
    }
    void RestoreIfAsked() override {
        if (e_->RestoreAsked()) e_->Run(Op::Restore);
    }
    void Run() override {
        if (e_->Run(Op::Ready) == SAMPLE_EXIT_OK) {
            world_.ui.Expect(platform::Answer::Yes, "Are you ready");
            e_->State().step[size_t(e_->StepIndex("Dsg"))].ref = "3000";
            e_->Run(Op::Execute, e_->StepIndex("Dsg"));
        }
        finishOk_ = e_->State().finish && e_->Run(Op::Finish) == SAMPLE_EXIT_OK;
    }
    bool Done() override { return finishOk_ && e_->finished == 1 && !e_->Backup().BackupKept(); }

  private:
    CalibWorld& world_;
    EasyFamily family_;
    std::unique_ptr<CEasyEngine> e_;
    bool finishOk_ = false;
};

class StepJob : public Job {
  public:
    explicit StepJob(const SAMPLE_FAMILY& family) : family_(family) {}
    void Open() override {
        e_ = std::make_unique<CSampleEngine>(family_);
        e_->OnInitialUpdate();
    }
    void RestoreIfAsked() override {}
    void Run() override {
        ready_ = e_->Run(CSampleEngine::Op::Ready);
        calibrated_ = ready_ == SAMPLE_READY_CALIB && CalibrateAll(*e_);
    }
    bool Done() override { return calibrated_ && !e_->Incomplete(); }

  private:
    const SAMPLE_FAMILY& family_;
    std::unique_ptr<CSampleEngine> e_;
    int ready_ = -1;
    bool calibrated_ = false;
};

struct FORM {
    const char* name;
    const char* ini;
    bool backup;  // Ready keeps a backup of the Own data (else it erases the data flash without one)
    // After the tool's objects are built: the definition and the gauge's registers the form reads.
    std::function<void(CalibWorld&)> define;
    std::function<std::unique_ptr<Job>(CalibWorld&)> job;
    std::vector<const char*> named;  // texts that name the Own area left incomplete
    // Cut before every transaction that sends, and before every readEvery-th read (1: every transaction).
    int readEvery = 1;
};

const std::vector<const char*> kOwnNamed = {"Own data area is left"};
const std::vector<const char*> kFlashNamed = {"The data flash is erased", "The data flash may be erased"};

const FORM kForms[] = {
    {.name = "OwnBackup",
     .ini = kIni,
     .backup = true,
     .define = [](CalibWorld&) {},
     .job = [](CalibWorld&) -> std::unique_ptr<Job> { return std::make_unique<Sample2Job>(); },
     .named = kOwnNamed},
    {.name = "EasyTenCell",
     .ini = kEasyIni.c_str(),
     .backup = true,
     .define = [](CalibWorld& w) { DefineEasy(w, false, "GLX7-N", {.series = 10}); },
     .job = [](CalibWorld& w) -> std::unique_ptr<Job> {
         return std::make_unique<EasyJob>(w, EasyFamily::TenCell);
     },
     .named = kOwnNamed},
    {.name = "EasyFiveCell",
     .ini = kEasyIni.c_str(),
     .backup = true,
     .define = [](CalibWorld& w) { DefineEasy(w, true, "GLX7-L"); },
     .job = [](CalibWorld& w) -> std::unique_ptr<Job> {
         return std::make_unique<EasyJob>(w, EasyFamily::FiveCell);
     },
     .named = kOwnNamed},
    {.name = "StepTenCell",
     .ini = kIni,
     .backup = false,
     .define = [](CalibWorld&) {},
     .job = [](CalibWorld&) -> std::unique_ptr<Job> { return std::make_unique<StepJob>(TenCellFamily()); },
     .named = kFlashNamed,
     .readEvery = 3},
    {.name = "StepFiveCell",
     .ini = kIni,
     .backup = false,
     .define = [](CalibWorld& w) { w.gauge->SetWord(0x5C, uint16_t(FiveCellFamily().cells)); },
     .job = [](CalibWorld&) -> std::unique_ptr<Job> { return std::make_unique<StepJob>(FiveCellFamily()); },
     .named = kFlashNamed},
};

// The unit's Own data outside the calibration words (results and references) Finish may change.
std::vector<uint8_t> Kept(const std::vector<uint8_t>& own) {
    return {own.begin() + kSerialOffset, own.end()};
}

// Each form's cut points run in parts that ctest runs side by side; together they cut at every one.
constexpr int kParts = 3;

class CalibPowerSweep : public ::testing::TestWithParam<std::tuple<FORM, int>> {};

TEST_P(CalibPowerSweep, TheRestartedFormCompletesOrNamesTheOwnAreaAndTheBackupRestores) {
    const FORM& form = std::get<0>(GetParam());
    std::unique_ptr<CalibWorld> world;
    std::unique_ptr<Job> job;
    std::vector<uint8_t> unit, calibrated;
    auto build = [&] {
        form.define(*world);
        job = form.job(*world);
    };
    sweep::PowerOperation op;
    op.fresh = [&]() -> sim::CSimGauge& {
        job.reset();
        world.reset();
        world = std::make_unique<CalibWorld>(form.ini, true);
        sweep::LoadWholeFirmware(*world->gauge);
        build();
        unit = world->Own();
        job->Open();
        world->gauge->ClearLog();
        world->ui.ClearRecord();
        return *world->gauge;
    };
    op.restart = [&](const std::vector<uint8_t>& state) -> sim::CSimGauge& {
        job.reset();  // killed: no Finish, nothing closed by hand
        world->dir.Write(kStateFile, std::string(state.begin(), state.end()));
        world->Restart();
        build();
        world->ui.ClearRecord();
        return *world->gauge;
    };
    op.run = [&] { job->Run(); };
    op.rerun = [&] {
        if (FoundFileAsked(*world))
            world->ui.Expect(platform::Answer::Yes, "no Finish has written back was found");
        job->Open();
        job->RestoreIfAsked();
        job->Run();
    };
    // Whatever the gauge holds, the unit's Own data can be written back from a pending backup file.
    auto restorable = [&]() -> std::string {
        if (!form.backup || Kept(world->Own()) == Kept(unit)) return "";
        return BackupFileRestores(*world, unit) ? ""
                                                : "the Own data differ and no backup file restores them; ";
    };
    op.afterCut = [&]() -> std::string {
        std::string problem = restorable();
        if (job->Done() && world->Own() != calibrated) problem += "success reported for a cut calibration; ";
        if (Serial.Leased()) problem += "the link is still leased; ";
        if (world->board->IsOpen()) problem += "the port is open; ";
        return problem;
    };
    op.afterRerun = [&]() -> std::string {
        std::string problem = restorable();
        if (calibrated.empty()) {
            // The fault-free run: what every completed rerun must leave.
            calibrated = world->Own();
            if (!job->Done()) problem += "the fault-free run did not complete: " + world->ui.LastText();
        } else if (!(job->Done() && world->Own() == calibrated)) {
            bool named = false;
            for (const char* text : form.named) named = named || world->ui.Shown(text);
            if (!named) problem += "the calibration did not complete and no box names the Own area; ";
        }
        return problem;
    };
    op.shown = [&] { return world->ui.Texts(); };
    sweep::PowerOptions options;
    options.cutAt = [&form](uint64_t index, const sim::LogEntry& e) {
        const bool read = e.kind == smbus::Kind::ReadByte || e.kind == smbus::Kind::ReadWord ||
                          e.kind == smbus::Kind::ReadBlock;
        return !read || index % uint64_t(form.readEvery) == 0;
    };
    options.slice = {.part = std::get<1>(GetParam()), .parts = kParts};
    const sweep::Result result = sweep::PowerSweep(op, options);
    job.reset();
    world.reset();
    EXPECT_TRUE(result.findings.empty()) << result.Report();
    EXPECT_GT(result.runs, 0);
    sweep::RecordFigures(result);
}

INSTANTIATE_TEST_SUITE_P(Forms, CalibPowerSweep, sweep::CasesInParts(kForms, kParts), sweep::NamedPart());

}  // namespace

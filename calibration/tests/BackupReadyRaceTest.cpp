// Two tools started from one application folder, each on its own unit: unit C (COM2) and unit B (COM3),
// alike but for B's manufacture date. The other tool is a forked copy of this process: a link and a form of
// its own, as a second TVK_RAZA2 has, and the folder shared. The test's clock stops a tool at its first wait
// in the boot firmware during Ready: after its look at the backup file, before it writes one. A folder whose
// lock file cannot be opened keeps the tools apart no better: there nothing is erased or written.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "calibration/EasyEngine.h"
#include "calibration/Sample2Engine.h"
#include "calibration/tests/EasyWorld.h"

namespace {

using namespace calibtest;
using S2 = CSample2Engine::Op;

// The world's virtual time, with one call at the first wait or bus charge after a gauge entered the boot
// firmware.
class StoppingClock : public platform::VirtualClock {
  public:
    explicit StoppingClock(platform::Clock& previous) : VirtualClock(previous.NowUs()), previous_(previous) {
        platform::SetClock(this);
    }
    ~StoppingClock() override { platform::SetClock(&previous_); }
    StoppingClock(const StoppingClock&) = delete;
    StoppingClock& operator=(const StoppingClock&) = delete;

    void StopInBoot(std::shared_ptr<sim::CSimGauge> gauge, std::function<void()> then) {
        gauge_ = std::move(gauge);
        then_ = std::move(then);
    }
    void Advance(int64_t us) override {
        VirtualClock::Advance(us);
        if (!then_ || gauge_->GetMode() != sim::Mode::Boot) return;
        const std::function<void()> then = std::move(then_);
        then_ = nullptr;
        then();
    }

  private:
    platform::Clock& previous_;
    std::shared_ptr<sim::CSimGauge> gauge_;
    std::function<void()> then_;
};

// The other tool: a forked copy of this process that runs its step once told to go, says when it stopped
// (or ended), and reports what it saw when it ends.
class OtherTool {
  public:
    explicit OtherTool(const std::function<std::string(OtherTool&)>& step) {
        if (pipe(go_) != 0 || pipe(said_) != 0 || pipe(report_) != 0) ADD_FAILURE() << "no pipes";
        std::fflush(nullptr);
        pid_ = fork();
        if (pid_ != 0) {
            for (int fd : {go_[0], said_[1], report_[1]}) close(fd);
            return;
        }
        for (int fd : {go_[1], said_[0], report_[0]}) close(fd);
        WaitGo();
        const std::string report = step(*this);
        Say();
        const ssize_t written = write(report_[1], report.data(), report.size());
        _exit(written == ssize_t(report.size()) ? 0 : 1);
    }
    ~OtherTool() {
        Kill();
        for (int fd : {go_[1], said_[0], report_[0]}) close(fd);
    }
    OtherTool(const OtherTool&) = delete;
    OtherTool& operator=(const OtherTool&) = delete;

    // In this process: lets the other tool run; waits until it stopped or ended.
    void Go() const { EXPECT_EQ(write(go_[1], "g", 1), 1); }
    void WaitSaid() const {
        char c = 0;
        EXPECT_EQ(read(said_[0], &c, 1), 1) << "the other tool ended without a word";
    }
    // Waits for its end: what it reported.
    std::string Report() {
        std::string text;
        char b[512];
        for (ssize_t n; (n = read(report_[0], b, sizeof b)) > 0;) text.append(b, size_t(n));
        int status = 0;
        EXPECT_EQ(waitpid(pid_, &status, 0), pid_);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        pid_ = -1;
        return text;
    }
    // As kill -9 does.
    void Kill() {
        if (pid_ <= 0) return;
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

    // In the other tool.
    void Say() const { (void)!write(said_[1], "s", 1); }
    void WaitGo() const {
        char c = 0;
        if (read(go_[0], &c, 1) != 1) _exit(2);
    }

  private:
    pid_t pid_ = -1;
    int go_[2] = {-1, -1}, said_[2] = {-1, -1}, report_[2] = {-1, -1};
};

// A form that backs the Own area up at Ready, opened on the port the link is on.
enum class Kind { OwnBackup, Easy };
class Form {
  public:
    explicit Form(Kind kind) {
        if (kind == Kind::OwnBackup) {
            own_ = std::make_unique<CSample2Engine>();
            own_->OnInitialUpdate();
        } else {
            easy_ = std::make_unique<CEasyEngine>(EasyFamily::TenCell);
            easy_->OnInitialUpdate();
        }
    }
    int Ready() { return own_ ? own_->Run(S2::Ready) : easy_->Run(CEasyEngine::Op::Ready); }

  private:
    std::unique_ptr<CSample2Engine> own_;
    std::unique_ptr<CEasyEngine> easy_;
};

// The board of the race, with the definition an easy form reads where one takes part.
void SetUpUnits(CalibWorld& world, Kind kind) {
    world.AddUnits();
    if (kind == Kind::Easy) DefineEasy(world, false, "GLX7-N", {.series = 10});
}

bool Erased(const std::vector<uint8_t>& own, int unit) { return own != UnitOwn(unit); }

// The board of the race with the two tools' forms: tool 2's on COM3, tool 1's on COM2 (where the link stays).
struct RaceForms {
    RaceForms() {
        SetUpUnits(world, Kind::OwnBackup);
        CalibWorld::SwitchPort(kPortB);
        second.emplace(Kind::OwnBackup);
        CalibWorld::SwitchPort(kPortC);
        first.emplace(Kind::OwnBackup);
    }
    CalibWorld world;
    std::optional<Form> second, first;
};

// Tool 1 (its form first, on COM2) presses Ready; at its first wait in the boot firmware (its look at the
// backup file behind it, its backup not yet written) meanwhile runs, then tool 2 (second, on COM3) presses
// Ready in a forked copy of this process. Tool 1's exit code, and tool 2's report: "code <n>\nerased
// yes|no\n" and its last box.
struct RACE {
    int first;
    std::string second;
};
RACE ReadyInsideReady(CalibWorld& world, Form& first, Form& second, const std::function<void()>& meanwhile) {
    StoppingClock clock(world.clock);
    OtherTool tool2([&](OtherTool& self) {
        CalibWorld::SwitchPort(kPortB);
        clock.StopInBoot(world.GaugeOn(kPortB), [&] { self.Say(); });
        world.ui.ClearRecord();
        const int code = second.Ready();
        self.Say();  // also where it never reached the boot firmware
        return "code " + std::to_string(code) + "\nerased " +
               (Erased(world.OwnOn(kPortB), 2) ? "yes" : "no") + "\n" + world.ui.LastText();
    });
    CalibWorld::SwitchPort(kPortC);
    clock.StopInBoot(world.GaugeOn(kPortC), [&] {
        meanwhile();
        tool2.Go();
        tool2.WaitSaid();
    });
    const int code = first.Ready();
    return {.first = code, .second = tool2.Report()};
}

// Tool 1 on COM2 and tool 2 on COM3, each in its form; tool 1 presses Ready, and tool 2 presses Ready when
// tool 1 has looked at the backup file and not yet written it. One unit is erased and its backup is in the
// file; the other tool erases nothing and says which port's tool holds the backup.
TEST(BackupReadyRace, OfTwoToolsPressingReadyAtOnceOneErasesAndKeepsItsBackup) {
    RaceForms tools;
    CalibWorld& world = tools.world;
    Form &first = *tools.first, &second = *tools.second;
    const RACE race = ReadyInsideReady(world, first, second, [] {});
    EXPECT_EQ(race.first, SAMPLE_EXIT_OK) << world.ui.LastText();
    const std::string& report = race.second;

    EXPECT_TRUE(Erased(world.OwnOn(kPortC), 1));
    EXPECT_TRUE(BackupFileRestores(world, UnitOwn(1)));
    EXPECT_EQ(ReadFile(world).id.port, kPortC);
    EXPECT_NE(report.find("erased no"), std::string::npos) << report;
    EXPECT_EQ(report.find("code 0\n"), std::string::npos) << report;
    EXPECT_NE(report.find("tool on COM2"), std::string::npos) << report;

    // Tool 2 again, once tool 1's backup waits: refused, COM2 named.
    CalibWorld::SwitchPort(kPortB);
    world.ui.ClearRecord();
    EXPECT_EQ(second.Ready(), -1);
    EXPECT_TRUE(world.ui.Shown("on COM2")) << world.ui.LastText();
    EXPECT_EQ(world.OwnOn(kPortB), UnitOwn(2));
}

// The lock file goes while tool 1 (COM2) holds the folder's lock in its Ready: deleted, or replaced by
// another file of its name (empty, or naming another port). Tool 2's Ready on COM3 then is refused all the
// same: it erases nothing, its box names no port that the file alone claims, and tool 1's Ready ends with
// its unit's backup in the file.
enum class Gone { Deleted, Replaced, ReplacedNamingAnother };
class LockFileGone : public ::testing::TestWithParam<Gone> {};

TEST_P(LockFileGone, ASecondReadyIsRefusedWhileTheFirstHoldsTheLock) {
    RaceForms tools;
    CalibWorld& world = tools.world;
    Form &first = *tools.first, &second = *tools.second;
    const RACE race = ReadyInsideReady(world, first, second, [&] {
        const std::string lock = world.dir.PathOf(kOwnBackupLock);
        ASSERT_TRUE(std::filesystem::remove(lock));
        if (GetParam() != Gone::Deleted) {
            const std::string other = world.dir.PathOf("other.lock");
            std::FILE* f = std::fopen(other.c_str(), "w");
            ASSERT_NE(f, nullptr);
            if (GetParam() == Gone::ReplacedNamingAnother) std::fputs("OTHER", f);
            std::fclose(f);
            std::filesystem::rename(other, lock);
        }
    });
    EXPECT_EQ(race.first, SAMPLE_EXIT_OK) << world.ui.LastText();
    EXPECT_NE(race.second.find("erased no"), std::string::npos) << race.second;
    EXPECT_EQ(race.second.find("code 0\n"), std::string::npos) << race.second;
    EXPECT_NE(race.second.find("Another tool started from this folder holds it now"), std::string::npos)
        << race.second;
    EXPECT_EQ(world.OwnOn(kPortB), UnitOwn(2));
    EXPECT_TRUE(BackupFileRestores(world, UnitOwn(1)));
    EXPECT_EQ(ReadFile(world).id.port, kPortC);
}

std::string GoneName(const ::testing::TestParamInfo<Gone>& info) {
    return info.param == Gone::Deleted    ? "Deleted"
           : info.param == Gone::Replaced ? "Replaced"
                                          : "ReplacedNamingAnother";
}
INSTANTIATE_TEST_SUITE_P(BackupReadyRace, LockFileGone,
                         ::testing::Values(Gone::Deleted, Gone::Replaced, Gone::ReplacedNamingAnother),
                         GoneName);

// Tool 1 (COM2) stops in its Ready's boot step; tool 2's Ready on COM3 erases nothing and names COM2, in
// either form. Tool 1 killed there: its lock went with it, and tool 2's Ready runs.
class ReadyRaceKill : public ::testing::TestWithParam<Kind> {};

TEST_P(ReadyRaceKill, AToolKilledInItsReadyLeavesTheFolderToTheOthers) {
    CalibWorld world(GetParam() == Kind::Easy ? kEasyIni : kIni);
    SetUpUnits(world, GetParam());
    CalibWorld::SwitchPort(kPortB);
    Form second(GetParam());
    StoppingClock clock(world.clock);
    OtherTool tool1([&](OtherTool& self) {
        CalibWorld::SwitchPort(kPortC);
        Form first(Kind::OwnBackup);
        clock.StopInBoot(world.GaugeOn(kPortC), [&] {
            self.Say();
            self.WaitGo();  // never comes: killed here
        });
        first.Ready();
        return std::string("not stopped");
    });
    tool1.Go();
    tool1.WaitSaid();
    world.ui.ClearRecord();
    ASSERT_NE(second.Ready(), SAMPLE_EXIT_OK);
    EXPECT_EQ(world.OwnOn(kPortB), UnitOwn(2));
    EXPECT_TRUE(world.ui.Shown("tool on COM2")) << world.ui.LastText();

    tool1.Kill();
    world.ui.ClearRecord();
    EXPECT_EQ(second.Ready(), SAMPLE_EXIT_OK) << world.ui.LastText();
    EXPECT_TRUE(BackupFileRestores(world, UnitOwn(2)));
    EXPECT_EQ(ReadFile(world).id.port, kPortB);
}

INSTANTIATE_TEST_SUITE_P(BackupReadyRace, ReadyRaceKill, ::testing::Values(Kind::OwnBackup, Kind::Easy),
                         [](const auto& info) {
                             return info.param == Kind::OwnBackup ? "OwnBackup" : "Easy";
                         });

// The folder's lock file cannot be opened (a folder has its name): Ready erases nothing, in either form,
// writes no backup file and says why, the lock file named.
class ReadyRaceNoLock : public ::testing::TestWithParam<Kind> {};

TEST_P(ReadyRaceNoLock, AReadyThatCannotTakeTheFolderLockErasesNothing) {
    CalibWorld world(GetParam() == Kind::Easy ? kEasyIni : kIni);
    SetUpUnits(world, GetParam());
    std::filesystem::create_directory(world.dir.PathOf(kOwnBackupLock));
    Form form(GetParam());
    world.ui.ClearRecord();
    EXPECT_NE(form.Ready(), SAMPLE_EXIT_OK);
    EXPECT_EQ(world.Own(), UnitOwn());
    EXPECT_FALSE(std::filesystem::exists(FilePath(world)));
    EXPECT_TRUE(world.ui.Shown(std::string("(") + kOwnBackupLock + ") cannot be opened"))
        << world.ui.LastText();
    EXPECT_TRUE(world.ui.Shown("nothing was erased")) << world.ui.LastText();
}

INSTANTIATE_TEST_SUITE_P(BackupReadyRace, ReadyRaceNoLock, ::testing::Values(Kind::OwnBackup, Kind::Easy),
                         [](const auto& info) {
                             return info.param == Kind::OwnBackup ? "OwnBackup" : "Easy";
                         });

// A form whose backup file went puts it back only under the folder's lock: while the lock file cannot be
// opened it says so, the lock file named, and holds the only copy (the window stays open).
TEST(BackupReadyRace, AFileIsPutBackOnlyUnderTheFolderLock) {
    CalibWorld world;
    CSample2Engine e;
    e.OnInitialUpdate();
    ASSERT_EQ(e.Run(S2::Ready), SAMPLE_EXIT_OK) << world.ui.LastText();
    const std::string lock = world.dir.PathOf(kOwnBackupLock);
    std::filesystem::remove(FilePath(world));
    std::filesystem::remove(lock);
    std::filesystem::create_directory(lock);
    world.ui.ClearRecord();
    EXPECT_FALSE(e.MayClose());
    EXPECT_TRUE(world.ui.Shown(std::string("(") + kOwnBackupLock + ") cannot be opened"))
        << world.ui.LastText();
    EXPECT_FALSE(std::filesystem::exists(FilePath(world)));
    std::filesystem::remove(lock);
    EXPECT_TRUE(e.MayClose());
    EXPECT_TRUE(BackupFileRestores(world, UnitOwn()));
}

}  // namespace

// A copy of Own data taken from a choice is retired once its data are back on the unit, even where the tool
// was killed inside the take. Twins A (COM1) and C (COM2) share every identity; A's backup is set aside for
// COM1, C's backup waits for COM1 in the backup file, and A, reading erased, is on COM1. The tool (a forked
// copy of this process over the gauges' state files) lists both copies, A's is taken, and the tool is killed
// before the write (in the boot firmware, nothing erased) or after it (the area written, not yet verified).
// After the restart A gets its data back (from the backup file the take wrote, or found on the gauge
// already), and A's set-aside copy is marked written back: a form on C, put on COM1 reading erased, offers C
// its own copy alone, and C's Finish asks about no other copy.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <ostream>

#include "calibration/Sample2Engine.h"
#include "calibration/tests/CalibWorld.h"
#include "calibration/tests/TwinCopies.h"

namespace {

using namespace calibtest;
using platform::Answer;
using S2 = CSample2Engine::Op;

// Where the tool is killed inside the take's write-back.
enum class Cut {
    BeforeWrite,  // at the first transaction in the boot firmware
    AfterWrite,   // at the first read-back of the written area
};

// The world's virtual time that ends this process (as kill -9 does: nothing closed) at the first bus charge
// where at says so.
class KillingClock : public platform::VirtualClock {
  public:
    KillingClock(platform::Clock& previous, std::function<bool()> at)
        : VirtualClock(previous.NowUs()), at_(std::move(at)) {
        platform::SetClock(this);
    }
    void Advance(int64_t us) override {
        VirtualClock::Advance(us);
        if (at_()) _exit(0);
    }

  private:
    std::function<bool()> at_;
};

// A tool of its own (a forked copy of this process) opens the form on the port, takes the copy whose row
// holds row, and is killed at cut. Whether it was killed there.
bool TakeKilled(CalibWorld& world, const std::string& row, Cut cut) {
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        CSample2Engine* form = nullptr;
        KillingClock clock(world.clock, [&] {
            if (form == nullptr) return false;
            const COwnBackup& backup = form->Backup();
            return cut == Cut::BeforeWrite ? backup.Status() == "Move to SMBus boot..." &&
                                                 world.gauge->GetMode() == sim::Mode::Boot
                                           : backup.progress.phase == WRITE_PROGRESS::Verifying;
        });
        world.ui.ExpectChoice(row);
        CSample2Engine e;
        form = &e;
        e.OnInitialUpdate();
        if (e.RestoreAsked()) e.Run(S2::Restore);
        _exit(1);
    }
    int status = 0;
    return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool Pending(const std::string& path) {
    OWN_BACKUP_FILE f;
    return ownfile::Read(path, f) == BackupFileRead::Ok && f.pending;
}

void PrintTo(Cut cut, std::ostream* os) { *os << (cut == Cut::BeforeWrite ? "BeforeWrite" : "AfterWrite"); }

class InterruptedTake : public ::testing::TestWithParam<Cut> {};

TEST_P(InterruptedTake, ACopyTakenAndCutShortIsRetiredOnceItsDataAreBack) {
    CalibWorld world(kIni, true);
    world.AddUnits();
    for (const char* port : {kPortC, kPortB}) world.GaugeOn(port)->SaveStateIfDirty();  // as they are set up
    const std::string asideA = ReadyKilledSetAside(world, kPortA);
    ASSERT_FALSE(asideA.empty());
    world.gauge->LoadFlash(kOwnStart, UnitOwn(1));  // C on COM1: its backup waits for COM1
    ReadyAndKill(world);
    world.Restart();  // A back on COM1, its Own area erased as C's Ready left it
    ASSERT_EQ(world.Own(), kErased);
    ASSERT_TRUE(TakeKilled(world, "Serial Number 0x1234", GetParam()));

    world.Restart();
    if (GetParam() == Cut::BeforeWrite) {
        EXPECT_EQ(world.Own(), kErased);
    } else {
        EXPECT_EQ(world.Own(), UnitOwn());
        EXPECT_EQ(world.gauge->GetMode(), sim::Mode::Boot);
    }
    world.ui.ClearRecord();
    if (GetParam() == Cut::BeforeWrite)  // the backup file the take wrote, listed beside A's set-aside copy
        world.ui.ExpectChoice("Serial Number 0x1234", std::filesystem::path(asideA).filename().string());
    {
        CSample2Engine e;
        e.OnInitialUpdate();
        if (e.RestoreAsked()) {
            ASSERT_EQ(e.Run(S2::Restore), SAMPLE_EXIT_OK) << world.ui.LastText();
        }
    }
    EXPECT_EQ(world.Own(), UnitOwn());
    EXPECT_FALSE(Pending(asideA));
    EXPECT_TRUE(PendingWith(world, UnitOwn()).empty());
    EXPECT_TRUE(world.ui.Shown(std::filesystem::path(asideA).filename().string() + ")") ||
                world.ui.Shown(std::filesystem::path(asideA).filename().string() + ", "))
        << world.ui.LastText();
    ASSERT_EQ(PendingWith(world, UnitOwn(1)).size(), 1u);  // C's, set aside by the take

    // C on COM1, reading erased: its own copy is offered alone, and C's Finish asks about nothing more.
    world.gauge->LoadFlash(kOwnStart, kErased);
    world.ui.ClearRecord();
    world.ui.Expect(Answer::Yes, "set aside earlier");
    CSample2Engine onC;
    onC.OnInitialUpdate();
    ASSERT_TRUE(onC.RestoreAsked());
    ASSERT_EQ(onC.Run(S2::Restore), SAMPLE_EXIT_OK) << world.ui.LastText();
    EXPECT_EQ(world.Own(), UnitOwn(1));
    ASSERT_EQ(onC.Run(S2::Ready), SAMPLE_EXIT_OK) << world.ui.LastText();
    ASSERT_EQ(onC.Run(S2::Finish), SAMPLE_EXIT_OK) << world.ui.LastText();
    EXPECT_EQ(world.Own(), UnitOwn(1));
    EXPECT_FALSE(world.ui.Shown(std::filesystem::path(asideA).filename().string()));
}

INSTANTIATE_TEST_SUITE_P(BackupUnits, InterruptedTake, ::testing::Values(Cut::BeforeWrite, Cut::AfterWrite),
                         [](const auto& info) {
                             return info.param == Cut::BeforeWrite ? "BeforeWrite" : "AfterWrite";
                         });

}  // namespace

// Two tools started from one application folder calibrate two units at once, each on its own port: pack A
// (COM1) and unit C (COM2, A's SBS identity with other Own data). Their steps interleave at random (a fixed
// seed), every question answered Yes, No or Cancel, and either tool is killed (its form dropped without
// Finish) and started again at any step. After every step each unit's Own data are on its gauge, in the
// pending backup file, held by a form that is open, or in a pending set-aside file that a tool opened now on
// the unit's port offers back to it (seen in a forked copy, every question answered No): neither tool ever
// loses the other's backup.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <map>
#include <memory>
#include <random>

#include "calibration/Sample2Engine.h"
#include "calibration/tests/AnsweringUi.h"
#include "calibration/tests/CalibWorld.h"

namespace {

using namespace calibtest;
using platform::Answer;
using S2 = CSample2Engine::Op;

struct TOOL {
    const char* port;
    std::unique_ptr<CSample2Engine> form;
};

enum class Step { Ready, ReadyNo, Finish, KillYes, KillNo, KillCancel, FailedReady };
constexpr Step kSteps[] = {Step::Ready,  Step::ReadyNo,    Step::Finish,     Step::KillYes,
                           Step::KillNo, Step::KillCancel, Step::FailedReady};
const char* const kStepNames[] = {"Ready",  "ReadyNo",    "Finish",     "KillYes",
                                  "KillNo", "KillCancel", "FailedReady"};

class TwoTools {
  public:
    TwoTools() {
        world_.AddUnits();
        for (TOOL& t : tools_) unit_[t.port] = Others(world_.OwnOn(t.port));
        for (TOOL& t : tools_) Open(t, Answer::Cancel);
    }

    void Run(int tool, Step step) {
        TOOL& t = tools_[size_t(tool)];
        CalibWorld::SwitchPort(t.port);  // each tool talks to its own port
        ui_.answer = step == Step::ReadyNo || step == Step::KillNo ? Answer::No
                     : step == Step::KillCancel                    ? Answer::Cancel
                                                                   : Answer::Yes;
        switch (step) {
            case Step::Ready:
            case Step::ReadyNo:
                if (t.form->State().ready) t.form->Run(S2::Ready);
                break;
            case Step::FailedReady:  // a Ready that fails after its erase
                world_.GaugeOn(t.port)->Feature<sim::CSimCalibration>().modeOnBlank = false;
                if (t.form->State().ready) t.form->Run(S2::Ready);
                world_.GaugeOn(t.port)->Feature<sim::CSimCalibration>().modeOnBlank = true;
                break;
            case Step::Finish:
                if (t.form->State().finish) t.form->Run(S2::Finish);
                break;
            case Step::KillYes:
            case Step::KillNo:
            case Step::KillCancel:
                t.form.reset();
                Open(t, ui_.answer);
                break;
        }
    }

    // "" when every unit's Own data are kept.
    std::string Problem() const {
        std::vector<OWN_BACKUP_FILE> files;
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(world_.dir.Path())) {
            OWN_BACKUP_FILE f;
            const std::string name = e.path().filename().string();
            if (e.path().extension() == ".bin" && ownfile::Read(e.path().string(), f) == BackupFileRead::Ok &&
                f.pending) {
                files.push_back(f);
                names.push_back(name);
            }
        }
        for (const TOOL& t : tools_) {
            const std::vector<uint8_t>& unit = unit_.at(t.port);
            if (Others(world_.OwnOn(t.port)) == unit) continue;
            bool kept = false;
            std::vector<std::string> asides;
            for (size_t i = 0; i < files.size(); ++i) {
                if (Others(files[i].data) != unit) continue;
                kept = kept || names[i] == kOwnBackupFile;
                if (names[i] != kOwnBackupFile) asides.push_back(names[i]);
            }
            for (const TOOL& holder : tools_)
                kept = kept ||
                       (holder.form->Backup().BackupKept() && Others(holder.form->Backup().Backup()) == unit);
            const auto open = [] { CSample2Engine().OnInitialUpdate(); };
            kept = kept || (!asides.empty() && OfferedBack(world_, t.port, asides, open));
            if (!kept) {
                std::string seen;
                for (size_t i = 0; i < files.size(); ++i)
                    seen += " " + names[i] + "@" + files[i].id.port +
                            (Others(files[i].data) == unit ? "=unit" : "");
                return std::string("the Own data of the unit on ") + t.port + " are lost; pending:" + seen;
            }
        }
        return "";
    }

  private:
    void Open(TOOL& t, Answer answer) {
        CalibWorld::SwitchPort(t.port);
        ui_.answer = answer;
        t.form = std::make_unique<CSample2Engine>();
        t.form->OnInitialUpdate();
        if (t.form->RestoreAsked()) t.form->Run(S2::Restore);
    }
    std::vector<uint8_t> Others(const std::vector<uint8_t>& own) const {
        std::vector<bool> calibration(own.size(), false);
        for (const COwnBackup::RANGE& r : COwnBackup::CalibrationRanges())
            for (int i = r.offset; i < r.offset + r.size && i < int(own.size()); ++i)
                calibration[size_t(i)] = true;
        std::vector<uint8_t> out;
        for (size_t i = 0; i < own.size(); ++i)
            if (!calibration[i]) out.push_back(own[i]);
        return out;
    }

    CalibWorld world_;
    AnsweringUi ui_;
    std::array<TOOL, 2> tools_{TOOL{kPortA, nullptr}, TOOL{kPortC, nullptr}};
    std::map<std::string, std::vector<uint8_t>> unit_;
};

TEST(BackupTwoTools, NeitherToolEverLosesTheOtherUnitsBackup) {
    std::mt19937 random(20240315);
    constexpr int kSequences = 40, kLength = 10;
    for (int n = 0; n < kSequences; ++n) {
        TwoTools tools;
        std::string path;
        for (int i = 0; i < kLength; ++i) {
            const int tool = int(random() % 2);
            const Step step = kSteps[random() % std::size(kSteps)];
            path += std::string(" T") + char('1' + tool) + kStepNames[int(step)];
            tools.Run(tool, step);
            const std::string problem = tools.Problem();
            ASSERT_EQ(problem, "") << "after" << path;
        }
    }
}

}  // namespace

// Every sequence of up to six user and world actions on the calibration forms with an Own backup (the
// backup form and both easy forms), run on the simulated gauge: Ready (questions answered Yes, or No),
// Cal and Ref on a target, Finish, closing the form, reopening it (the found-backup question answered
// Yes, No or Cancel), killing the tool (fresh process objects, the gauge from its state file), cutting
// the gauge's power and restarting the gauge. After every step:
//   - the unit's Own data are on the gauge, or in the pending backup file, or in a file set aside whose
//     name the tool showed;
//   - every backup file holds the unit's data (never an area holding less);
//   - a success text appears only when the gauge holds every result and reference the run's completed
//     steps produced, and its other Own bytes are the unit's.
// The tree is walked depth first: each step runs in a forked copy of the process, so a prefix runs once,
// and a state (gauge, files, form, what the run produced) seen before is not walked again.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>

#include "calibration/EasyEngine.h"
#include "calibration/Sample2Engine.h"
#include "calibration/tests/EasyWorld.h"
#include "platform/Files.h"

namespace {

using namespace calibtest;
using platform::Answer;

constexpr int kDepth = 6;

enum class Act {
    Ready,
    ReadyNo,
    CalRef,
    Finish,
    Close,
    ReopenYes,
    ReopenNo,
    ReopenCancel,
    Kill,
    PowerCut,
    GaugeRestart
};
constexpr Act kActs[] = {Act::Ready, Act::ReadyNo,   Act::CalRef,      Act::Finish,
                         Act::Close, Act::ReopenYes, Act::ReopenNo,    Act::ReopenCancel,
                         Act::Kill,  Act::PowerCut,  Act::GaugeRestart};
const char* const kActNames[] = {"Ready",    "ReadyNo",      "CalRef", "Finish",   "Close",       "ReopenYes",
                                 "ReopenNo", "ReopenCancel", "Kill",   "PowerCut", "GaugeRestart"};

enum class FormKind { Backup, FiveCell, TenCell };
const char* FormName(FormKind f) {
    return f == FormKind::Backup ? "Backup" : f == FormKind::FiveCell ? "FiveCell" : "TenCell";
}

// Answers every question as the action running says; records every text shown.
class ExplorerUi : public platform::Ui {
  public:
    ExplorerUi() { platform::SetUi(this); }
    ~ExplorerUi() override { platform::SetUi(nullptr); }
    Answer MessageBox(const std::string& text, const std::string&, platform::Buttons buttons,
                      platform::Icon) override {
        shown += text + "\n";
        if (buttons == platform::Buttons::Ok) return Answer::Ok;
        if (answer == Answer::Cancel && buttons != platform::Buttons::YesNoCancel) return Answer::No;
        return answer;
    }
    platform::FileChoice OpenFile(const platform::FileDialog&) override { return {}; }
    platform::FileChoice SaveFile(const platform::FileDialog&) override { return {}; }
    std::string GetFolderName(const std::string&, const std::string&) override { return ""; }
    std::string ClipboardText() override { return ""; }
    void SetClipboardText(const std::string&) override {}

    Answer answer = Answer::Yes;
    std::string shown;
};

// One form behind the actions: what it is and which of its buttons are enabled.
class FormDriver {
  public:
    virtual ~FormDriver() = default;
    virtual void Ready() = 0;
    virtual bool CalRef() = 0;  // true when a step ran and succeeded
    virtual void Finish() = 0;
    // Whether the buttons are enabled.
    virtual bool CanReady() = 0;
    virtual bool CanCalRef() = 0;
    virtual bool CanFinish() = 0;
    virtual std::string Status() const = 0;
    virtual bool Calibrated() const = 0;  // the status says the calibration is complete
    virtual std::string Key() = 0;
};

class BackupDriver : public FormDriver {
  public:
    BackupDriver() { e_.OnInitialUpdate(); }
    void Ready() override {
        if (e_.State().ready) e_.Run(CSample2Engine::Op::Ready);
    }
    bool CalRef() override {
        for (const auto& [slot, text] : {std::pair{SLOT_LOW + 0, "2400"}, std::pair{SLOT_HIGH + 0, "4100"}}) {
            if (!e_.State().slot[size_t(slot)].enabled) continue;
            e_.State().slot[size_t(slot)].text = text;
            e_.Run(CSample2Engine::Op::CalRef, slot);
            return e_.Status() == "Calibration Succeeded !";
        }
        return false;
    }
    void Finish() override {
        if (e_.State().finish) e_.Run(CSample2Engine::Op::Finish);
    }
    bool CanReady() override { return e_.State().ready; }
    bool CanCalRef() override {
        return e_.State().slot[SLOT_LOW].enabled || e_.State().slot[SLOT_HIGH].enabled;
    }
    bool CanFinish() override { return e_.State().finish; }
    std::string Status() const override { return e_.Status(); }
    bool Calibrated() const override { return e_.Status() == "Calibration Complete"; }
    std::string Key() override {
        const SAMPLE2_STATE& s = e_.State();
        return std::string{char(s.ready),
                           char(s.finish),
                           char(s.slot[SLOT_LOW].enabled),
                           char(s.slot[SLOT_HIGH].enabled),
                           char(e_.finished),
                           char(e_.Backup().BackupKept()),
                           char(e_.Backup().OwnErased())} +
               e_.Status();
    }

  private:
    CSample2Engine e_;
};

class EasyDriver : public FormDriver {
  public:
    explicit EasyDriver(EasyFamily family) : e_(family) {
        e_.OnInitialUpdate();
        steps_ = family == EasyFamily::FiveCell ? std::vector<std::string>{"Hv1", "Temp1"}
                                                : std::vector<std::string>{"VoltH", "Temp1"};
    }
    void Ready() override {
        if (e_.State().ready) e_.Run(CEasyEngine::Op::Ready);
    }
    bool CalRef() override {
        for (const std::string& name : steps_) {
            const int step = e_.StepIndex(name);
            EASY_STEP_STATE& s = e_.State().step[size_t(step)];
            if (!s.enabled || s.done) continue;
            s.ref = name == "Temp1" ? "25" : "4000";
            return e_.Run(CEasyEngine::Op::Execute, step) == 0;
        }
        return false;
    }
    void Finish() override {
        if (e_.State().finish) e_.Run(CEasyEngine::Op::Finish);
    }
    bool CanReady() override { return e_.State().ready; }
    bool CanCalRef() override {
        return std::any_of(steps_.begin(), steps_.end(), [this](const std::string& name) {
            const EASY_STEP_STATE& s = e_.State().step[size_t(e_.StepIndex(name))];
            return s.enabled && !s.done;
        });
    }
    bool CanFinish() override { return e_.State().finish; }
    std::string Status() const override { return e_.Status(); }
    bool Calibrated() const override {
        return e_.Status() == "[Status]\nInitial Calibration was successful !";
    }
    std::string Key() override {
        std::string k{char(e_.State().ready), char(e_.State().finish), char(e_.finished),
                      char(e_.Backup().BackupKept()), char(e_.Backup().OwnErased())};
        for (const std::string& name : steps_) {
            const EASY_STEP_STATE& s = e_.State().step[size_t(e_.StepIndex(name))];
            k += {char(s.enabled), char(s.done)};
        }
        return k + e_.Status();
    }

  private:
    CEasyEngine e_;
    std::vector<std::string> steps_;
};

// What the forked walkers share: counts, the first failure, the states seen.
struct Shared {
    static constexpr size_t kSlots = 1 << 17;
    uint64_t sequences = 0, states = 0, failures = 0;
    char failure[4096] = {};
    uint64_t seen[kSlots] = {};

    bool Insert(uint64_t key) {
        key = key == 0 ? 1 : key;
        for (size_t i = key % kSlots;; i = (i + 1) % kSlots) {
            if (seen[i] == key) return false;
            if (seen[i] == 0) {
                seen[i] = key;
                return true;
            }
        }
    }
};

// FNV-1a; hashing pieces one after the other with the previous hash gives the hash of their concatenation.
template <class Bytes>
uint64_t Fnv(const Bytes& bytes, uint64_t h = 1469598103934665603ull) {
    for (const auto c : bytes) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    return h;
}

class Explorer {
  public:
    Explorer(FormKind form, Shared* shared) : form_(form), shared_(shared), world_(Ini(), true) {
        Define();
        // A kill right away brings the gauge back as it is now.
        world_.gauge->SaveState(world_.gauge->Config().stateFile);
        unit_ = world_.Own();
        calibration_.assign(unit_.size(), false);
        for (const COwnBackup::RANGE& r : COwnBackup::CalibrationRanges())
            for (int i = r.offset; i < r.offset + r.size && i < int(unit_.size()); ++i)
                calibration_[size_t(i)] = true;
        Open(Answer::Cancel);
    }

    // Whether an action can be taken in this state: a disabled button cannot be pressed, a closed form
    // neither closed nor used, an open one not opened again.
    bool Applicable(Act act) const {
        const bool open = form_driver_ != nullptr;
        switch (act) {
            case Act::Ready:
            case Act::ReadyNo:
                return open && form_driver_->CanReady();
            case Act::CalRef:
                return open && form_driver_->CanCalRef();
            case Act::Finish:
                return open && form_driver_->CanFinish();
            case Act::Close:
                return open;
            case Act::ReopenYes:
            case Act::ReopenNo:
            case Act::ReopenCancel:
                return !open;
            case Act::PowerCut:
                return !world_.gauge->PoweredOff();
            case Act::Kill:
            case Act::GaugeRestart:
                return true;
        }
        return false;
    }

    // Runs one action; false when it cannot be taken in this state (nothing happens).
    bool Apply(Act act) {
        if (!Applicable(act)) return false;
        ui_.answer = act == Act::ReadyNo || act == Act::ReopenNo ? Answer::No
                     : act == Act::ReopenCancel                  ? Answer::Cancel
                                                                 : Answer::Yes;
        const bool open = form_driver_ != nullptr;
        switch (act) {
            case Act::Ready:
            case Act::ReadyNo:
                if (!open) return false;
                form_driver_->Ready();
                if (form_driver_->Status() == ReadyText()) expected_.clear();  // a new run
                return true;
            case Act::CalRef: {
                if (!open) return false;
                const std::vector<uint8_t> before = world_.Own();
                if (form_driver_->CalRef()) {
                    const std::vector<uint8_t> after = world_.Own();
                    for (size_t i = 0; i < after.size(); ++i)
                        if (calibration_[i] && after[i] != before[i]) expected_[i] = after[i];
                }
                return true;
            }
            case Act::Finish:
                if (!open) return false;
                form_driver_->Finish();
                return true;
            case Act::Close:
                if (!open) return false;
                form_driver_.reset();
                return true;
            case Act::ReopenYes:
            case Act::ReopenNo:
            case Act::ReopenCancel:
                if (open) return false;
                Open(ui_.answer);
                return true;
            case Act::Kill:
                form_driver_.reset();
                world_.Restart();
                Define();
                return true;
            case Act::PowerCut:
                if (world_.gauge->PoweredOff()) return false;
                world_.gauge->CutPower();
                return true;
            case Act::GaugeRestart: {
                std::string problem;
                world_.gauge->LoadStateBytes(world_.gauge->StateBytes(), problem);
                return true;
            }
        }
        return false;
    }

    // What a step left: the invariants ("" when they hold) and, when they hold, the state's key.
    struct LOOK {
        std::string problem;
        uint64_t key = 0;
    };
    LOOK Look() {
        const std::vector<FILE_SEEN> files = Files();
        LOOK look{Check(files)};
        if (look.problem.empty()) look.key = Key(files);
        return look;
    }

    const std::string& Folder() const { return world_.dir.Path(); }

  private:
    struct FILE_SEEN {
        std::string name;
        std::vector<uint8_t> data;
        bool pending;
    };

    std::string Check(const std::vector<FILE_SEEN>& files) {
        const std::vector<uint8_t> own = world_.Own();
        bool kept = Others(own) == Others(unit_);
        for (const auto& [name, data, pending] : files) {
            if (Others(data) != Others(unit_))
                return "the backup file " + name + " holds less than the unit's data";
            const bool named = name == kOwnBackupFile ? pending : ui_.shown.find(name) != std::string::npos;
            kept = kept || named;
        }
        if (!kept) return "the unit's Own data are neither on the gauge nor in a file the tool names";
        if (form_driver_ && (form_driver_->Calibrated() || IsWrittenBackText(form_driver_->Status()))) {
            if (Others(own) != Others(unit_)) return "a success text with other Own bytes not the unit's";
            if (form_driver_->Calibrated())
                for (const auto& [offset, byte] : expected_)
                    if (own[offset] != byte)
                        return "a success text without the run's calibration on the gauge";
        }
        if (form_driver_ && form_driver_->Calibrated()) expected_.clear();
        return "";
    }

    // The hash of the gauge's state, the files, the form and what the run produced, taken piece by piece:
    // the gauge's state alone is the size of its flash.
    uint64_t Key(const std::vector<FILE_SEEN>& files) {
        uint64_t h = Fnv(world_.gauge->StateBytes());
        for (const auto& [name, data, pending] : files) {
            const bool named = name == kOwnBackupFile || ui_.shown.find(name) != std::string::npos;
            h = Fnv(std::string(name == kOwnBackupFile ? "main" : "aside") + char(pending) + char(named), h);
            h = Fnv(data, h);
        }
        h = Fnv(form_driver_ ? "open" + form_driver_->Key() : "closed", h);
        for (const auto& [offset, byte] : expected_)
            h = Fnv(std::to_string(offset) + ":" + std::to_string(byte), h);
        return h;
    }

    std::vector<FILE_SEEN> Files() const {
        std::vector<FILE_SEEN> files;
        for (const auto& e : std::filesystem::directory_iterator(world_.dir.Path())) {
            const std::string name = e.path().filename().string();
            if (name != kOwnBackupFile && name.rfind("InitCalib_OwnBackup_aside_", 0) != 0) continue;
            OWN_BACKUP_FILE f;
            if (ownfile::Read(e.path().string(), f) == BackupFileRead::Ok)
                files.push_back({name, f.data, f.pending});
        }
        std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) { return a.data < b.data; });
        return files;
    }
    std::vector<uint8_t> Others(const std::vector<uint8_t>& own) const {
        std::vector<uint8_t> out;
        for (size_t i = 0; i < own.size() && i < calibration_.size(); ++i)
            if (!calibration_[i]) out.push_back(own[i]);
        return out;
    }
    bool IsWrittenBackText(const std::string& status) const {
        return status.find(kOwnRestoredText) != std::string::npos;
    }
    std::string ReadyText() const {
        return form_ == FormKind::Backup ? "Calibration ready" : "[Status]\nInitial calibration ready...";
    }
    std::string Ini() const { return form_ == FormKind::Backup ? kIni : kEasyIni; }
    void Define() {
        if (form_ == FormKind::FiveCell) DefineEasy(world_, true, "GLX7-L");
        if (form_ == FormKind::TenCell) DefineEasy(world_, false, "GLX7-N", {.series = 10});
    }
    void Open(Answer answer) {
        ui_.answer = answer;
        if (form_ == FormKind::Backup)
            form_driver_ = std::make_unique<BackupDriver>();
        else
            form_driver_ = std::make_unique<EasyDriver>(form_ == FormKind::FiveCell ? EasyFamily::FiveCell
                                                                                    : EasyFamily::TenCell);
    }

    FormKind form_;
    Shared* shared_;
    CalibWorld world_;
    ExplorerUi ui_;
    std::unique_ptr<FormDriver> form_driver_;
    std::vector<uint8_t> unit_;
    std::vector<bool> calibration_;
    std::map<size_t, uint8_t> expected_;  // Own bytes the run's completed steps wrote
};

// The application folder's files, put back after each forked walker.
using FOLDER = std::map<std::string, std::string>;
FOLDER Snapshot(const std::string& folder) {
    FOLDER files;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        if (e.is_regular_file())
            files[e.path().filename().string()] = platform::ReadWholeFile(e.path().string());
    return files;
}
// Whether the file at path holds content; read in pieces, with no copy of the gauge's state file after
// every walker.
bool Holds(const std::string& path, const std::string& content) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return false;
    char chunk[16384];
    size_t at = 0;
    bool same = true;
    for (size_t n; same && (n = std::fread(chunk, 1, sizeof chunk, f)) > 0; at += n)
        same = n <= content.size() - at && std::memcmp(chunk, content.data() + at, n) == 0;
    const bool read = std::ferror(f) == 0;
    std::fclose(f);
    return same && read && at == content.size();
}
void PutBack(const std::string& folder, const FOLDER& files) {
    for (const auto& e : std::filesystem::directory_iterator(folder))
        if (files.count(e.path().filename().string()) == 0) std::filesystem::remove(e.path());
    for (const auto& [name, content] : files) {
        const std::string path = folder + "/" + name;
        if (!Holds(path, content)) {
            FILE* f = std::fopen(path.c_str(), "wb");
            if (f != nullptr) {
                std::fwrite(content.data(), 1, content.size(), f);
                std::fclose(f);
            }
        }
    }
}

void Fail(Shared* shared, const std::string& path, const std::string& what) {
    if (shared->failures++ == 0)
        std::snprintf(shared->failure, sizeof shared->failure, "%s: %s", path.c_str(), what.c_str());
}

// Walks every action from the explorer's state, each in a forked copy; the walker returns only in the
// process that called it.
void Walk(Explorer& x, Shared* shared, int depth, const std::string& path) {
    if (depth >= kDepth) return;
    const FOLDER files = Snapshot(x.Folder());
    for (const Act act : kActs) {
        if (!x.Applicable(act)) continue;
        std::fflush(nullptr);
        const pid_t child = fork();
        if (child == 0) {
            const std::string here = path + " " + kActNames[int(act)];
            if (x.Apply(act)) {
                ++shared->sequences;
                const Explorer::LOOK look = x.Look();
                if (!look.problem.empty())
                    Fail(shared, here, look.problem);
                else if (shared->Insert(look.key)) {
                    ++shared->states;
                    Walk(x, shared, depth + 1, here);
                }
            }
            _exit(0);
        }
        int status = 0;
        if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
            WEXITSTATUS(status) != 0)
            Fail(shared, path + " " + kActNames[int(act)], "the walker did not end normally");
        PutBack(x.Folder(), files);
    }
}

// Runs a prefix in this process, checking after each step; false when an action cannot be taken or the
// prefix reaches a state seen before.
bool RunPrefix(Explorer& x, Shared* shared, const std::vector<Act>& prefix, std::string& path) {
    for (const Act act : prefix) {
        path += std::string(path.empty() ? "" : " ") + kActNames[int(act)];
        if (!x.Apply(act)) return false;
        ++shared->sequences;
        const Explorer::LOOK look = x.Look();
        if (!look.problem.empty()) {
            Fail(shared, path, look.problem);
            return false;
        }
        if (!shared->Insert(look.key)) return false;
        ++shared->states;
    }
    return true;
}

// The first two actions of the sequences a case walks. The form opens with only Ready enabled, so the
// other first actions are the world's; a first Ready answers no question.
constexpr Act kFirstActs[] = {Act::Ready, Act::Close, Act::Kill, Act::PowerCut};

class CalibExplorer : public ::testing::TestWithParam<std::tuple<FormKind, Act, Act>> {};

TEST_P(CalibExplorer, EverySequenceKeepsTheUnitsOwnDataAndSaysOnlyWhatIsTrue) {
    const auto [form, first, second] = GetParam();
    void* memory = mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(memory, MAP_FAILED);
    Shared* shared = new (memory) Shared();
    {
        Explorer x(form, shared);
        const Explorer::LOOK look = x.Look();
        ASSERT_EQ(look.problem, "");
        shared->Insert(look.key);
        std::string path;
        if (RunPrefix(x, shared, {first, second}, path)) Walk(x, shared, 2, path);
    }
    EXPECT_EQ(shared->failures, 0u) << shared->failure;
    std::printf("%s, %s %s: %llu sequences, %llu distinct states\n", FormName(form), kActNames[int(first)],
                kActNames[int(second)], static_cast<unsigned long long>(shared->sequences),
                static_cast<unsigned long long>(shared->states));
    RecordProperty("sequences", std::to_string(shared->sequences));
    RecordProperty("states", std::to_string(shared->states));
    munmap(memory, sizeof(Shared));
}

INSTANTIATE_TEST_SUITE_P(Forms, CalibExplorer,
                         ::testing::Combine(::testing::Values(FormKind::Backup, FormKind::FiveCell,
                                                              FormKind::TenCell),
                                            ::testing::ValuesIn(kFirstActs), ::testing::ValuesIn(kActs)),
                         [](const auto& info) {
                             return std::string(FormName(std::get<0>(info.param))) + "_" +
                                    kActNames[int(std::get<1>(info.param))] + "_" +
                                    kActNames[int(std::get<2>(info.param))];
                         });

}  // namespace

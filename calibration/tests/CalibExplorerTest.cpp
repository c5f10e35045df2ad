// Every sequence of up to six user and world actions on the calibration forms with an Own backup (the
// backup form and both easy forms), run on a simulated board with three units: pack A (COM1), unit C
// (COM2, alike in DeviceName, serial number and manufacture date, with other Own data) and unit B (COM3,
// another manufacture date). The user's actions: Ready (questions answered Yes, or No), Cal and Ref on a
// target, Finish, closing the form, reopening it (the found-backup question answered Yes, No or Cancel).
// The world's: killing the tool (fresh process objects; the gauges restart from their sessions; the tool
// starts on the first port it finds), cutting the gauge's power, restarting the gauge, switching the port to
// the other unit with A's SBS identity or to the unit with another one, or to the first other port listed
// (as the Port dialog's default once did, without the user choosing), a set-aside answered on another unit
// (the port moved to it and Ready answered No), the unit on the port back under another port name (a
// re-plugged adapter), the twins A and C changing places between their adapters (so one port sees both, each
// with copies of its own), deleting or damaging the backup file,
// making the application folder unwritable (and writable again), and a second tool started from the same
// folder that presses Ready on the other unit of A's identity (or on A) and is killed after: between two
// steps, or while the first tool's Ready is under way (after it entered the boot firmware, before it backs
// anything up), and a form opened where a copy of Own data waits, the copy taken and the tool killed inside
// its write-back, before the write or after it. Where the tool lists copies of Own data in a choice, the user
// takes the one whose Unit Serial Number is the unit's, as one who reads it off the unit would, or none.
// Paths the walk's limits do not reach are seeded: their actions run first, and the walk goes on from where
// they end. After every step:
//   - every unit's Own data are on its gauge, or in the pending backup file, or (while the world has taken
//     its file away) held by the open form, or in a pending set-aside file that a tool opened now on the
//     unit's port offers back to it (seen in a forked copy, every question answered No), once a backup file
//     that waits for a unit on a listed port is written back there;
//   - every backup file holds a unit's data (never an area holding less);
//   - no gauge holds a byte of its Own area that is not its own, erased, or written there by a calibration
//     step: no gauge ever holds Own bytes of another unit;
//   - a question that offers one copy of Own data to the unit on the port offers the unit's own, and a choice
//     lists every pending copy of the unit's (and the form's, where it keeps the unit's backup): a copy goes
//     onto a unit only as its own, or taken by the user from a choice that listed the unit's own copies;
//   - after a step that looked at the gauge on the port, no pending copy but the form's own holds the Own
//     data that gauge holds as its own: a copy whose data are back is never offered again;
//   - a success text appears only when the gauge on the port holds every result and reference the run's
//     completed steps produced there, and its other Own bytes are its own; and a Finish that could not mark
//     its file says so beside its success.
// A kill while a form holds the only copy of a unit's data (the world took its file and the folder takes
// none) loses them by the world's hand: that action is not taken then.
// The tree is walked depth first: each step runs in a forked copy of the process, so a prefix runs once,
// and a state (gauges, port, folder, files, form, what the run produced) seen before is not walked again.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>

#include "calibration/EasyEngine.h"
#include "calibration/Sample2Engine.h"
#include "calibration/tests/AnsweringUi.h"
#include "calibration/tests/EasyWorld.h"
#include "platform/Files.h"
#include "platform/Ui.h"

// The walk forks at every step: what the allocator keeps of freed memory and of allocation stacks is
// copied into every child that writes near it. The explorer's failures are its invariants, not the
// places of allocations.
extern "C" const char* __asan_default_options() { return "malloc_context_size=0:quarantine_size_mb=16"; }

namespace {

using namespace calibtest;
using platform::Answer;

constexpr int kDepth = 6;
// Changes of the unit on the port, the backup file or the folder per sequence: each reaches every step
// before and after it; two at once would multiply the walk. A sequence that changes them leaves the gauge's
// power alone (the sequences that cut it or restart the gauge change nothing else of the world).
constexpr int kWorldChanges = 1;
// The last level (0 the first action) at which the port is moved by default, renamed, or a set-aside is
// answered on another unit.
constexpr int kLastPortMove = 3;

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
    GaugeRestart,
    OtherUnit,
    OtherIdentity,
    PortDefault,
    AsideOnOther,
    PortRenamed,
    FileDeleted,
    FileDamaged,
    FolderUnwritable,
    SecondReady,
    ReadyWithSecond,
    TwinSwap,
    TakeKilledEarly,
    TakeKilledLate,
};
constexpr Act kActs[] = {Act::Ready,
                         Act::ReadyNo,
                         Act::CalRef,
                         Act::Finish,
                         Act::Close,
                         Act::ReopenYes,
                         Act::ReopenNo,
                         Act::ReopenCancel,
                         Act::Kill,
                         Act::PowerCut,
                         Act::GaugeRestart,
                         Act::OtherUnit,
                         Act::OtherIdentity,
                         Act::PortDefault,
                         Act::AsideOnOther,
                         Act::PortRenamed,
                         Act::FileDeleted,
                         Act::FileDamaged,
                         Act::FolderUnwritable,
                         Act::SecondReady,
                         Act::ReadyWithSecond,
                         Act::TwinSwap,
                         Act::TakeKilledEarly,
                         Act::TakeKilledLate};
const char* const kActNames[] = {"Ready",
                                 "ReadyNo",
                                 "CalRef",
                                 "Finish",
                                 "Close",
                                 "ReopenYes",
                                 "ReopenNo",
                                 "ReopenCancel",
                                 "Kill",
                                 "PowerCut",
                                 "GaugeRestart",
                                 "OtherUnit",
                                 "OtherIdentity",
                                 "PortDefault",
                                 "AsideOnOther",
                                 "PortRenamed",
                                 "FileDeleted",
                                 "FileDamaged",
                                 "FolderUnwritable",
                                 "SecondReady",
                                 "ReadyWithSecond",
                                 "TwinSwap",
                                 "TakeKilledEarly",
                                 "TakeKilledLate"};

enum class FormKind { Backup, FiveCell, TenCell };
const char* FormName(FormKind f) {
    return f == FormKind::Backup ? "Backup" : f == FormKind::FiveCell ? "FiveCell" : "TenCell";
}

// One form behind the actions: what it is and which of its buttons are enabled.
class FormDriver {
  public:
    virtual ~FormDriver() = default;
    virtual void Ready() = 0;
    virtual bool CalRef() = 0;  // true when a step ran and succeeded
    virtual void Finish() = 0;
    virtual bool MayClose() = 0;
    // Whether the buttons are enabled.
    virtual bool CanReady() = 0;
    virtual bool CanCalRef() = 0;
    virtual bool CanFinish() = 0;
    virtual std::string Status() const = 0;
    virtual bool Calibrated() const = 0;  // the status says the calibration is complete
    virtual COwnBackup& Backup() = 0;
    virtual std::string Key() = 0;
    // The view runs the restore the user chose at opening as soon as it is up.
    virtual void RestoreAsked() = 0;
};

class BackupDriver : public FormDriver {
  public:
    BackupDriver() { e_.OnInitialUpdate(); }
    void RestoreAsked() override {
        if (e_.RestoreAsked()) e_.Run(CSample2Engine::Op::Restore);
    }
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
    bool MayClose() override { return e_.MayClose(); }
    bool CanReady() override { return e_.State().ready; }
    bool CanCalRef() override {
        return e_.State().slot[SLOT_LOW].enabled || e_.State().slot[SLOT_HIGH].enabled;
    }
    bool CanFinish() override { return e_.State().finish; }
    std::string Status() const override { return e_.Status(); }
    bool Calibrated() const override { return e_.Status() == "Calibration Complete"; }
    COwnBackup& Backup() override { return e_.Backup(); }
    std::string Key() override {
        const SAMPLE2_STATE& s = e_.State();
        return std::string{char(s.ready),
                           char(s.finish),
                           char(s.slot[SLOT_LOW].enabled),
                           char(s.slot[SLOT_HIGH].enabled),
                           char(e_.finished),
                           char(e_.Backup().BackupKept()),
                           char(e_.Backup().OwnErased())} +
               e_.Backup().Port() + e_.Status();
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
    bool MayClose() override { return e_.MayClose(); }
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
    void RestoreAsked() override {
        if (e_.RestoreAsked()) e_.Run(CEasyEngine::Op::Restore);
    }
    COwnBackup& Backup() override { return e_.Backup(); }
    std::string Key() override {
        std::string k{char(e_.State().ready), char(e_.State().finish), char(e_.finished),
                      char(e_.Backup().BackupKept()), char(e_.Backup().OwnErased())};
        for (const std::string& name : steps_) {
            const EASY_STEP_STATE& s = e_.State().step[size_t(e_.StepIndex(name))];
            k += {char(s.enabled), char(s.done)};
        }
        return k + e_.Backup().Port() + e_.Status();
    }

  private:
    CEasyEngine e_;
    std::vector<std::string> steps_;
};

// What the forked walkers share: counts, the first failure, the states seen, and what a tool opened in a
// state offered a unit.
struct Shared {
    static constexpr size_t kSlots = 1 << 17;
    uint64_t sequences = 0, states = 0, failures = 0, offerLooks = 0;
    uint64_t secondInside = 0;  // Readys the second tool's Ready ran inside
    char failure[4096] = {};
    uint64_t seen[kSlots] = {};
    uint64_t offers[kSlots] = {};  // the key of a state and unit, its lowest bit whether it was offered

    bool Insert(uint64_t key) { return Find(seen, key, true); }
    bool Seen(uint64_t key) { return !Find(seen, key, false); }
    std::optional<bool> Offered(uint64_t key) {
        for (const bool offered : {false, true})
            if (!Find(offers, (key & ~1ull) | uint64_t(offered), false)) return offered;
        return std::nullopt;
    }
    void RememberOffered(uint64_t key, bool offered) {
        Find(offers, (key & ~1ull) | uint64_t(offered), true);
    }

  private:
    // false when the key is there; else true, and the key inserted when insert says so.
    static bool Find(uint64_t* table, uint64_t key, bool insert) {
        key = key == 0 ? 2 : key;
        for (size_t i = key % kSlots;; i = (i + 1) % kSlots) {
            if (table[i] == key) return false;
            if (table[i] == 0) {
                if (insert) table[i] = key;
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

constexpr const char* kAsidePrefix = "InitCalib_OwnBackup_aside_";
constexpr const char* kAsideOffer = "A backup of Own data set aside earlier (";
// The statuses a Ready (or a write-back) shows while it enters the boot firmware and reads the Own area: its
// look at the backup file is behind it, its backup still to be written.
constexpr const char* kIntoBootStatus = "Move to SMBus boot...";
constexpr const char* kReadOwnStatus = "Read Own data...";

// The world's virtual time, which lets another tool act once, at a sleep of this one where at says so.
class WorldClock : public platform::VirtualClock {
  public:
    using VirtualClock::VirtualClock;
    void SleepUs(int64_t us) override {
        if (at_ && at_()) {
            const std::function<void()> then = std::move(then_);
            Disarm();
            then();
        }
        VirtualClock::SleepUs(us);
    }
    // The bus charges of the gauges' transactions too, where charges says so.
    void Advance(int64_t us) override {
        VirtualClock::Advance(us);
        if (charges_ && at_ && at_()) {
            const std::function<void()> then = std::move(then_);
            Disarm();
            then();
        }
    }
    void Arm(std::function<bool()> at, std::function<void()> then, bool charges = false) {
        at_ = std::move(at);
        then_ = std::move(then);
        charges_ = charges;
    }
    void Disarm() {
        at_ = nullptr;
        then_ = nullptr;
        charges_ = false;
    }

  private:
    std::function<bool()> at_;
    std::function<void()> then_;
    bool charges_ = false;
};

class Explorer {
  public:
    Explorer(FormKind form, Shared* shared)
        : form_(form), shared_(shared), world_(Ini()), clock_(world_.clock.NowUs()) {
        platform::SetClock(&clock_);
        world_.AddUnits();
        Define();
        for (const std::string& port : world_.board->Ports()) {
            world_.GaugeOn(port)->SetLogLimit(64);
            unit_[port] = world_.OwnOn(port);
            names_[port] = port;
        }
        ui_.pick = [this](const platform::Choice& choice) { return PickOwn(choice); };
        ui_.onQuestion = [this](const std::string& text) { CheckOffered(text); };
        calibration_.assign(kOwnSize, false);
        for (const COwnBackup::RANGE& r : COwnBackup::CalibrationRanges())
            for (int i = r.offset; i < r.offset + r.size && i < kOwnSize; ++i) calibration_[size_t(i)] = true;
        for (const auto& [port, unit] : unit_) unitOthers_[port] = Others(unit);
        Open(Answer::Cancel);
    }
    ~Explorer() {
        SetFolderWritable(Folder(), true);
        world_.clock.Advance(clock_.NowUs() - world_.clock.NowUs());
        platform::SetClock(&world_.clock);
    }
    Explorer(const Explorer&) = delete;
    Explorer& operator=(const Explorer&) = delete;

    // Whether an action can be taken in this state: a disabled button cannot be pressed, a closed form
    // neither closed nor used, an open one not opened again; the file the world changes must be there.
    bool Applicable(Act act) {
        const bool open = form_driver_ != nullptr;
        switch (act) {
            case Act::Ready:
                return open && form_driver_->CanReady();
            // No is another answer only where Ready may ask: a kept backup, or a file it may find.
            case Act::ReadyNo:
                return open && form_driver_->CanReady() &&
                       (form_driver_->Backup().BackupKept() || FileMayAsk());
            case Act::CalRef:
                return open && form_driver_->CanCalRef();
            case Act::Finish:
                return open && form_driver_->CanFinish();
            case Act::Close:
                return open;
            case Act::ReopenYes:
                return !open;
            case Act::ReopenNo:
            case Act::ReopenCancel:
                return !open && FileMayAsk();
            case Act::PowerCut:
                return (seeding_ || changes_ == 0) && !world_.GaugeOn(CalibWorld::Port())->PoweredOff();
            case Act::Kill:
                return !LosesTheLastCopy(act);
            case Act::GaugeRestart:
                return seeding_ || changes_ == 0;
            case Act::OtherUnit:
            case Act::OtherIdentity:
            case Act::PortDefault:
            case Act::PortRenamed:
                return MayChange();
            // The twins change places only where a copy of Own data waits, or a unit reads erased: before
            // that the swap is the other unit's port chosen.
            case Act::TwinSwap:
                return MayChange() && (FileMayAsk() || !AsideFilesPending().empty() ||
                                       (open && form_driver_->Backup().BackupKept()));
            // The port is moved to another unit and Ready answered No: a set-aside answered there.
            case Act::AsideOnOther:
                return MayChange() && open && form_driver_->CanReady() &&
                       (form_driver_->Backup().BackupKept() || FileMayAsk());
            case Act::FolderUnwritable:
                return MayChange() && writable_;
            case Act::FileDeleted:
                return MayChange() && std::filesystem::exists(MainFile()) && !LosesTheLastCopy(act);
            case Act::FileDamaged: {
                OWN_BACKUP_FILE f;
                return MayChange() && ownfile::Read(MainFile(), f) == BackupFileRead::Ok &&
                       !LosesTheLastCopy(act);
            }
            // The second tool works on a unit that is there.
            case Act::SecondReady:
                return MayChange() && !world_.GaugeOn(names_.at(SecondHome()))->PoweredOff();
            case Act::ReadyWithSecond:
                return MayChange() && open && form_driver_->CanReady() &&
                       !world_.GaugeOn(names_.at(SecondHome()))->PoweredOff();
            // A form opened where a copy of Own data waits, which the user may take.
            case Act::TakeKilledEarly:
            case Act::TakeKilledLate:
                return MayChange() && !open && !world_.GaugeOn(CalibWorld::Port())->PoweredOff() &&
                       (FileMayAsk() || !AsideFilesPending().empty());
        }
        return false;
    }

    // Runs one action; false when it cannot be taken in this state (nothing happens).
    bool Apply(Act act) {
        if (!Applicable(act)) return false;
        ui_.answer = act == Act::ReadyNo || act == Act::ReopenNo ? Answer::No
                     : act == Act::ReopenCancel                  ? Answer::Cancel
                                                                 : Answer::Yes;
        stepShown_ = ui_.shown.size();
        problem_.clear();
        if (InPlace(act) || act == Act::AsideOnOther || act == Act::PortRenamed || act == Act::SecondReady ||
            act == Act::ReadyWithSecond || act == Act::TwinSwap || IsTakeKilled(act))
            ++changes_;
        powered_ = powered_ || act == Act::PowerCut || act == Act::GaugeRestart;
        switch (act) {
            case Act::Ready:
            case Act::ReadyNo:
                PressReady();
                return true;
            case Act::CalRef:
                CalRef();
                return true;
            case Act::Finish:
                form_driver_->Finish();
                return true;
            case Act::Close:
                if (form_driver_->MayClose()) form_driver_.reset();
                return true;
            case Act::ReopenYes:
            case Act::ReopenNo:
            case Act::ReopenCancel:
                Open(ui_.answer);
                return true;
            case Act::Kill:
                form_driver_.reset();
                RestartTool();
                return true;
            case Act::PowerCut:
                world_.GaugeOn(CalibWorld::Port())->CutPower();
                return true;
            case Act::GaugeRestart: {
                sim::CSimGauge& g = *world_.GaugeOn(CalibWorld::Port());
                std::string problem;
                g.LoadStateBytes(g.StateBytes(), problem);
                return true;
            }
            case Act::OtherUnit:
                CalibWorld::SwitchPort(names_.at(SecondHome()));
                return true;
            case Act::OtherIdentity:
                CalibWorld::SwitchPort(names_.at(Home(CalibWorld::Port()) == kPortB ? kPortA : kPortB));
                return true;
            // The port list's first entry other than the current one, as the Port dialog's default took it.
            case Act::PortDefault:
                for (const std::string& port : world_.board->Ports())
                    if (port != CalibWorld::Port()) {
                        CalibWorld::SwitchPort(port);
                        break;
                    }
                return true;
            case Act::AsideOnOther:
                CalibWorld::SwitchPort(names_.at(SecondHome()));
                ui_.answer = Answer::No;
                PressReady();
                return true;
            // The unit on the port comes back under another name (a re-plugged adapter); the tool follows it.
            case Act::PortRenamed: {
                const std::string home = Home(CalibWorld::Port());
                world_.RenamePort(names_.at(home), names_.at(home) + "4");
                names_[home] += "4";
                return true;
            }
            // The twins' packs change adapters: the tool, on the port it was on, faces the other twin.
            case Act::TwinSwap:
                world_.SwapUnits(names_.at(kPortA), names_.at(kPortC));
                std::swap(names_.at(kPortA), names_.at(kPortC));
                return true;
            case Act::FileDeleted:
                AsTheWorld([&] { std::filesystem::remove(MainFile()); });
                return true;
            case Act::FileDamaged:
                AsTheWorld([&] {
                    std::string bytes = platform::ReadWholeFile(MainFile());
                    bytes[bytes.size() / 2] = char(bytes[bytes.size() / 2] ^ 0x5A);
                    FILE* f = std::fopen(MainFile().c_str(), "wb");
                    std::fwrite(bytes.data(), 1, bytes.size(), f);
                    std::fclose(f);
                });
                return true;
            case Act::FolderUnwritable:
                SetFolderWritable(Folder(), writable_ = false);
                return true;
            case Act::SecondReady:
                problem_ = SecondTool();
                return true;
            // The second tool's Ready runs at this Ready's first wait in the boot firmware of its gauge (the
            // form with Own-data backup enters it there, the easy forms before); a Ready that gets no further
            // is no other sequence than Ready.
            case Act::ReadyWithSecond: {
                const std::string port = CalibWorld::Port();
                bool ran = false;
                clock_.Arm(
                    [this, port] {
                        const std::string status = form_driver_->Backup().Status();
                        return (status == kIntoBootStatus || status == kReadOwnStatus) &&
                               world_.GaugeOn(port)->GetMode() == sim::Mode::Boot;
                    },
                    [this, &ran] {
                        ran = true;
                        ++shared_->secondInside;
                        problem_ = SecondTool();
                    });
                PressReady();
                clock_.Disarm();
                return ran;
            }
            case Act::TakeKilledEarly:
            case Act::TakeKilledLate:
                return TakeKilled(act == Act::TakeKilledLate);
        }
        return false;
    }

    // What a step left: the invariants ("" when they hold) and, when they hold, the state's key.
    // What of the walk the sequence so far allows from its state: fewer actions with each flag set.
    struct LIMITS {
        int changes = 0;        // the world's changes of unit, file or folder taken
        bool powered = false;   // the gauge's power was cut, or the gauge restarted
        bool userNext = false;  // the last action changed the world: a user's action comes next
    };
    struct LOOK {
        std::string problem;
        uint64_t key = 0;  // the state, without the limits
    };
    LOOK Look(Act act) {
        const std::vector<FILE_SEEN> files = Files();
        LOOK look{problem_.empty() ? Check(act, files) : problem_};
        if (look.problem.empty()) look.key = Key(files);
        return look;
    }
    LOOK Look() { return Look(Act::Ready); }
    LIMITS Limits(Act last) const {
        return {.changes = changes_,
                .powered = powered_,
                .userNext = InPlace(last) || last == Act::PortRenamed || last == Act::SecondReady ||
                            last == Act::TwinSwap || IsTakeKilled(last)};
    }

    const std::string& Folder() const { return world_.dir.Path(); }
    bool Writable() const { return writable_; }
    // The world's actions that change only the port, or the folder and its files, are taken in place and
    // undone: the port and the folder's writability here, the files by the walker.
    static bool IsWorld(Act act) {
        return act == Act::Kill || act == Act::PowerCut || act == Act::GaugeRestart ||
               act == Act::PortRenamed || act == Act::SecondReady || act == Act::TwinSwap || InPlace(act) ||
               IsTakeKilled(act);
    }
    static bool IsTakeKilled(Act act) { return act == Act::TakeKilledEarly || act == Act::TakeKilledLate; }
    static bool InPlace(Act act) {
        return act == Act::OtherUnit || act == Act::OtherIdentity || act == Act::PortDefault ||
               act == Act::FileDeleted || act == Act::FileDamaged || act == Act::FolderUnwritable;
    }
    struct MARK {
        std::string port;
        bool writable;
        int changes;
    };
    MARK Mark() const { return {CalibWorld::Port(), writable_, changes_}; }
    void Undo(const MARK& mark) {
        CalibWorld::SwitchPort(mark.port);
        if (writable_ != mark.writable) SetFolderWritable(Folder(), writable_ = mark.writable);
        changes_ = mark.changes;
    }
    // A seeded path takes every action it can, whatever the world changed before.
    void Seeding(bool on) { seeding_ = on; }
    // The world does what it likes with the folder, writable or not.
    template <class Do>
    void AsTheWorld(Do&& what) const {
        if (!writable_) SetFolderWritable(Folder(), true);
        what();
        if (!writable_) SetFolderWritable(Folder(), false);
    }

  private:
    struct FILE_SEEN {
        std::string name;
        std::string bytes;  // as they are, damaged or not
        bool read = false;  // a backup file that reads
        std::vector<uint8_t> data;
        bool pending = false;
        // The bytes but the time the backup was taken, which the clock on the wall gives, and the checksum
        // over it: two files alike in all else make one state.
        std::string Timeless() const {
            std::string b = bytes;
            for (size_t i = 16; i < 24 && i < b.size(); ++i) b[i] = 0;
            for (size_t i = b.size() < 4 ? 0 : b.size() - 4; i < b.size(); ++i) b[i] = 0;
            return b;
        }
    };

    std::string MainFile() const { return Folder() + "/" + kOwnBackupFile; }

    void PressReady() {
        form_driver_->Ready();
        if (form_driver_->Status() == ReadyText()) {  // a new run
            expected_.clear();
            expectedPort_ = Home(CalibWorld::Port());
        }
    }

    // The unit the other tools and the other-unit actions go to: C beside A, else A.
    std::string SecondHome() const { return Home(CalibWorld::Port()) == kPortA ? kPortC : kPortA; }

    // The second tool: another process started from the folder opens its form on the second unit's port
    // and presses Ready, every question answered Yes (one about a unit under another port name truly), and
    // is killed after. It runs in a forked copy of this process with the first tool's port closed there;
    // its gauge comes back here as it left it, the files it wrote are the folder's. "" or what went wrong.
    std::string SecondTool() {
        const std::string port = names_.at(SecondHome());
        sim::CSimGauge& gauge = *world_.GaugeOn(port);
        const std::vector<uint8_t> before = gauge.StateBytes();
        const size_t room = 2 * before.size() + 4096, length = sizeof(size_t) + room;
        void* memory = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        if (memory == MAP_FAILED) return "no memory for the second tool";
        size_t* size = static_cast<size_t*>(memory);
        uint8_t* bytes = reinterpret_cast<uint8_t*>(size + 1);
        std::fflush(nullptr);
        const pid_t child = fork();
        if (child == 0) {
            clock_.Disarm();
            if (Serial.portOpen != 0) Serial.CloseComPort();
            CalibWorld::SwitchPort(port);
            ui_.answer = Answer::Yes;
            MakeDriver().release()->Ready();  // killed: nothing of it is closed
            const std::vector<uint8_t> after = gauge.StateBytes();
            *size = after.size() <= room ? after.size() : 0;
            std::memcpy(bytes, after.data(), *size);
            _exit(0);
        }
        int status = 0;
        std::string problem;
        if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
            WEXITSTATUS(status) != 0 || *size == 0)
            problem = "the second tool did not end normally";
        else if (const std::vector<uint8_t> after(bytes, bytes + *size); after != before)
            gauge.LoadStateBytes(after, problem);
        munmap(memory, length);
        return problem;
    }

    // A tool opens the form, its user takes the copy offered (the unit's own, where a choice lists several),
    // and the tool is killed inside the write-back: before the write (at its first transaction in the boot
    // firmware) or after it (at the first read-back of the written area). It runs in a forked copy of this
    // process, as SecondTool does; then the tool starts again as after a kill. false: no write-back began.
    bool TakeKilled(bool afterWrite) {
        sim::CSimGauge& gauge = *world_.GaugeOn(CalibWorld::Port());
        const size_t room = 2 * gauge.StateBytes().size() + 4096, length = sizeof(size_t) + room;
        void* memory = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        if (memory == MAP_FAILED) return false;
        size_t* size = static_cast<size_t*>(memory);
        uint8_t* bytes = reinterpret_cast<uint8_t*>(size + 1);
        std::fflush(nullptr);
        const pid_t child = fork();
        if (child == 0) {
            FormDriver* form = nullptr;
            clock_.Arm(
                [&] {
                    if (form == nullptr) return false;
                    const COwnBackup& b = form->Backup();
                    return afterWrite ? b.progress.phase == WRITE_PROGRESS::Verifying
                                      : b.Status() == kIntoBootStatus && gauge.GetMode() == sim::Mode::Boot;
                },
                [&] {
                    const std::vector<uint8_t> after = gauge.StateBytes();
                    *size = after.size() <= room ? after.size() : 0;
                    std::memcpy(bytes, after.data(), *size);
                    _exit(0);
                },
                true);
            ui_.answer = Answer::Yes;
            form = MakeDriver(false).release();  // killed: nothing of it is closed
            form->RestoreAsked();
            _exit(1);
        }
        int status = 0;
        bool killed = child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) &&
                      WEXITSTATUS(status) == 0 && *size != 0;
        std::string problem;
        if (killed && !gauge.LoadStateBytes(std::vector<uint8_t>(bytes, bytes + *size), problem)) {
            problem_ = "the killed tool's gauge " + problem;
        }
        munmap(memory, length);
        if (killed) RestartTool();
        return killed;
    }

    // The tool started again after a kill: fresh process objects, the gauges restarted from their sessions.
    void RestartTool() {
        world_.Restart();
        for (const std::string& port : world_.board->Ports()) world_.GaugeOn(port)->SetLogLimit(64);
        Define();
    }

    // The user of a choice among copies takes the first whose Unit Serial Number is the unit's on the port,
    // or none. The choice must list every pending copy of that unit's, and the form's where it keeps one.
    std::optional<size_t> PickOwn(const platform::Choice& choice) {
        const std::string home = Home(CalibWorld::Port());
        const std::vector<uint8_t>& own = unitOthers_.at(home);
        const std::string text = platform::ChoiceText(choice);
        for (const FILE_SEEN& f : Files())
            if (f.read && f.pending && Others(f.data) == own && text.find(f.name) == std::string::npos)
                Problem("a choice on the unit on " + home + " does not list its copy " + f.name);
        if (form_driver_ && form_driver_->Backup().BackupKept() &&
            Others(form_driver_->Backup().Backup()) == own &&
            text.find("the backup this form keeps") == std::string::npos)
            Problem("a choice on the unit on " + home + " does not list the backup the form keeps of it");
        const std::string serial = ownunit::SerialText(unit_.at(home), ownunit::Params());
        for (size_t r = 0; r < choice.rows.size(); ++r)
            if (choice.rows[r].size() > 3 && choice.rows[r][3].rfind(serial, 0) == 0) return r;
        return std::nullopt;
    }

    // A question that offers one copy (the found file, a set-aside file, the kept backup) offers the unit on
    // the port its own: where the tool cannot tell, it lists every copy in a choice instead.
    void CheckOffered(const std::string& text) {
        const std::string home = Home(CalibWorld::Port());
        std::optional<std::vector<uint8_t>> offered;
        OWN_BACKUP_FILE f;
        if (text.find(kFoundQuestion) != std::string::npos) {
            if (ownfile::Read(MainFile(), f) == BackupFileRead::Ok) offered = f.data;
        } else if (const size_t at = text.find(kAsideOffer); at != std::string::npos) {
            const size_t from = at + std::strlen(kAsideOffer), to = text.find(')', from);
            if (ownfile::Read(Folder() + "/" + text.substr(from, to - from), f) == BackupFileRead::Ok)
                offered = f.data;
        } else if (text.find("Do you use them again") != std::string::npos && form_driver_) {
            offered = form_driver_->Backup().Backup();
        }
        if (offered && Others(*offered) != unitOthers_.at(home))
            Problem("a question offers the unit on " + home +
                    " another unit's Own data: " + text.substr(0, 160));
    }
    void Problem(const std::string& what) {
        if (problem_.empty()) problem_ = what;
    }

    // A Cal and Ref: what it changed in the calibration parameters of the gauge on the port may stay there.
    void CalRef() {
        const std::string port = Home(CalibWorld::Port());
        const std::vector<uint8_t> before = world_.OwnOn(names_.at(port));
        const bool succeeded = form_driver_->CalRef();
        const std::vector<uint8_t> after = world_.OwnOn(names_.at(port));
        for (size_t i = 0; i < after.size(); ++i) {
            if (!calibration_[i] || after[i] == before[i]) continue;
            written_.insert(WrittenKey(port, i, after[i]));
            if (succeeded && port == expectedPort_) expected_[i] = after[i];
        }
    }
    static std::string WrittenKey(const std::string& port, size_t offset, uint8_t byte) {
        return port + ":" + std::to_string(offset) + ":" + std::to_string(byte);
    }

    std::string Check(Act act, const std::vector<FILE_SEEN>& files) {
        for (const auto& [port, unit] : unit_) {
            const std::vector<uint8_t> own = world_.OwnOn(names_.at(port));
            for (size_t i = 0; i < own.size(); ++i)
                if (own[i] != unit[i] && own[i] != 0xFF && written_.count(WrittenKey(port, i, own[i])) == 0)
                    return "the gauge on " + port + " holds Own bytes not its own (offset " +
                           std::to_string(i) + ")";
            if (!Kept(port, own, files, true, false))
                return "the Own data of the unit on " + port +
                       " are neither on its gauge nor in a file the tool offers it again nor in the open "
                       "form (pending files:" +
                       PendingText(files) + ")";
        }
        for (const FILE_SEEN& f : files) {
            if (!f.read) continue;
            const std::vector<uint8_t> others = Others(f.data);
            const bool someUnits = std::any_of(unitOthers_.begin(), unitOthers_.end(),
                                               [&](const auto& u) { return others == u.second; });
            if (!someUnits) return "the backup file " + f.name + " holds less than a unit's data";
        }
        // A success text speaks of the unit the step wrote to: it is checked after the user's steps.
        if (form_driver_ && !IsWorld(act) &&
            (form_driver_->Calibrated() || IsWrittenBackText(form_driver_->Status()))) {
            const std::string port = Home(CalibWorld::Port());
            const std::vector<uint8_t> own = world_.OwnOn(names_.at(port));
            if (Others(own) != unitOthers_[port]) return "a success text with other Own bytes not the unit's";
            if (form_driver_->Calibrated() && !expected_.empty()) {
                if (port != expectedPort_) return "a success text on another unit than the one calibrated";
                for (const auto& [offset, byte] : expected_)
                    if (own[offset] != byte)
                        return "a success text without the run's calibration on the gauge";
            }
            if (act == Act::Finish && form_driver_->Calibrated() && Unmarked(files, port) &&
                ui_.shown.find(kFileNotMarkedText, stepShown_) == std::string::npos)
                return "a success text alone while the backup file still says no Finish wrote it back";
        }
        if (form_driver_ && form_driver_->Calibrated()) expected_.clear();
        return HeldStillPending(act, files);
    }

    // After a step that looked at the gauge on the port (a form's opening, Ready, Finish), no pending copy
    // holds the Own data that gauge holds as its own (as they were, or with the calibration a Finish wrote
    // and the gauge out of initial-calibration mode): a copy whose data are back is retired, so it is never
    // offered to another unit. The form's own kept backup is its to mark; a folder that takes no file keeps
    // every mark out, and a damaged backup file is asked about without a look.
    std::string HeldStillPending(Act act, const std::vector<FILE_SEEN>& files) const {
        const bool looks = act == Act::Ready || act == Act::ReadyNo || act == Act::Finish ||
                           act == Act::ReopenYes || act == Act::ReopenNo || act == Act::ReopenCancel;
        const std::string port = CalibWorld::Port();
        sim::CSimGauge& g = *world_.GaugeOn(port);
        const bool damaged = std::any_of(files.begin(), files.end(), [](const FILE_SEEN& f) {
            return f.name == kOwnBackupFile && !f.read;
        });
        if (!looks || !writable_ || damaged || g.PoweredOff() || g.GetMode() != sim::Mode::Normal) return "";
        const std::vector<uint8_t> own = world_.OwnOn(port);
        const bool calibrating = (g.OperationStatus() & 0xFF) == gauge::kCalibrationMode;
        const bool kept = form_driver_ && form_driver_->Backup().BackupKept();
        for (const FILE_SEEN& f : files) {
            if (!f.read || !f.pending || (kept && f.name == kOwnBackupFile)) continue;
            const OWN_LOOK look = ownunit::Look(own, f.data, ownunit::Params());
            if (look.unchanged || (look.Complete() && !calibrating))
                return "the pending copy " + f.name + " holds the Own data the gauge on " + Home(port) +
                       " holds as its own";
        }
        return "";
    }

    // The pending files, each with the unit whose data it holds.
    std::string PendingText(const std::vector<FILE_SEEN>& files) const {
        std::string text;
        for (const FILE_SEEN& f : files) {
            if (!f.read || !f.pending) continue;
            text += " " + f.name;
            for (const auto& [home, unit] : unitOthers_)
                if (Others(f.data) == unit) text += " (the unit on " + home + ")";
        }
        return text.empty() ? " none" : text;
    }

    // The pending backup file holds the unit's data on the port as they now are there.
    bool Unmarked(const std::vector<FILE_SEEN>& files, const std::string& port) const {
        return std::any_of(files.begin(), files.end(), [&](const FILE_SEEN& f) {
            return f.read && f.name == kOwnBackupFile && f.pending && Others(f.data) == unitOthers_.at(port);
        });
    }

    // Whether the unit's data are kept: on its gauge, in the pending backup file (unless the world is about
    // to take it: mainGoes), in the form (memory), or in a pending set-aside file that a tool opened now on
    // the unit's port offers back to it.
    bool Kept(const std::string& port, const std::vector<uint8_t>& own, const std::vector<FILE_SEEN>& files,
              bool memory, bool mainGoes) {
        const std::vector<uint8_t>& unit = unitOthers_.at(port);
        if (Others(own) == unit) return true;
        std::vector<std::string> asides;
        for (const FILE_SEEN& f : files) {
            if (!f.read || !f.pending || Others(f.data) != unit) continue;
            if (f.name != kOwnBackupFile)
                asides.push_back(f.name);
            else if (!mainGoes)
                return true;
        }
        if (memory && form_driver_ && form_driver_->Backup().BackupKept() &&
            Others(form_driver_->Backup().Backup()) == unit)
            return true;
        return !asides.empty() && Offered(port, asides, files, mainGoes);
    }

    // Whether a tool opened now on the unit's port offers it one of the set-aside files (calibration/tests/
    // CalibWorld.h, OfferedBack); what a state showed is asked once.
    bool Offered(const std::string& port, const std::vector<std::string>& asides,
                 const std::vector<FILE_SEEN>& files, bool mainGoes) {
        uint64_t key = Fnv(port + char(mainGoes));
        for (const auto& [home, unit] : unit_)
            key = GaugeKey(*world_.GaugeOn(names_.at(home)), Fnv(names_.at(home), key));
        for (const FILE_SEEN& f : files) key = Fnv(f.Timeless(), Fnv(f.name, key));
        if (const std::optional<bool> known = shared_->Offered(key)) return *known;
        ++shared_->offerLooks;
        const bool offered = OfferedBack(
            world_, names_.at(port), asides, [this] { MakeDriver(); }, mainGoes);
        shared_->RememberOffered(key, offered);
        return offered;
    }

    // The port a unit was set up on, from the name its port has now.
    std::string Home(const std::string& name) const {
        for (const auto& [home, now] : names_)
            if (now == name) return home;
        return name;
    }

    bool MayChange() const { return seeding_ || (changes_ < kWorldChanges && !powered_); }

    // The pending set-aside files.
    std::vector<std::string> AsideFilesPending() const {
        std::vector<std::string> names;
        for (const FILE_SEEN& f : Files())
            if (f.read && f.pending && f.name != kOwnBackupFile) names.push_back(f.name);
        return names;
    }

    // A backup file that a form opening may ask about: not written back, or not readable.
    bool FileMayAsk() const {
        OWN_BACKUP_FILE f;
        const BackupFileRead read = ownfile::Read(MainFile(), f);
        return read == BackupFileRead::Damaged || (read == BackupFileRead::Ok && f.pending);
    }

    // The world's action would take the last copy of a unit's data: a kill the copy the form alone holds,
    // a deleted or damaged file the copy it alone holds.
    bool LosesTheLastCopy(Act act) {
        const std::vector<FILE_SEEN> files = Files();
        for (const auto& [port, unit] : unit_)
            if (!Kept(port, world_.OwnOn(names_.at(port)), files, act != Act::Kill, act != Act::Kill))
                return true;
        return false;
    }

    // The hash of the gauges' states, the port, the folder, the files, the form and what the run produced,
    // taken piece by piece: a gauge's state alone is the size of its flash.
    uint64_t Key(const std::vector<FILE_SEEN>& files) {
        uint64_t h = Fnv(CalibWorld::Port() + char(writable_));
        for (const auto& [port, unit] : unit_)
            h = GaugeKey(*world_.GaugeOn(names_.at(port)), Fnv(names_.at(port), h));
        for (const FILE_SEEN& f : files) {
            const bool named = f.name == kOwnBackupFile || ui_.shown.find(f.name) != std::string::npos;
            h = Fnv(std::string(f.name == kOwnBackupFile ? "main" : "aside") + char(named), h);
            h = Fnv(f.Timeless(), h);
        }
        h = Fnv(form_driver_ ? "open" + form_driver_->Key() : "closed", h);
        h = Fnv(expectedPort_, h);
        for (const auto& [offset, byte] : expected_)
            h = Fnv(std::to_string(offset) + ":" + std::to_string(byte), h);
        for (const std::string& w : written_) h = Fnv(w, h);
        return h;
    }

    // What of a gauge's session a calibration changes: its data flash, firmware, mode and power. (Its code
    // flash and registers stay as they were set up.) A gauge whose results are written is armed for the
    // next erase whether it has seen them yet or not.
    static uint64_t GaugeKey(sim::CSimGauge& g, uint64_t h) {
        sim::CSimCalibration& c = g.Feature<sim::CSimCalibration>();
        h = Fnv(g.DataFlash(), h);
        const uint16_t status = g.OperationStatus();
        return Fnv(std::string{char(g.GetMode()), char(status), char(status >> 8), char(g.PoweredOff()),
                               char(c.Armed() || !c.ResultsBlank()), char(c.Entered())},
                   h);
    }

    std::vector<FILE_SEEN> Files() const {
        std::vector<FILE_SEEN> files;
        for (const auto& e : std::filesystem::directory_iterator(Folder())) {
            const std::string name = e.path().filename().string();
            if (name != kOwnBackupFile && name.rfind(kAsidePrefix, 0) != 0) continue;
            FILE_SEEN seen{.name = name,
                           .bytes = platform::ReadWholeFile(e.path().string()),
                           .read = false,
                           .data = {},
                           .pending = false};
            OWN_BACKUP_FILE f;
            if (ownfile::Read(e.path().string(), f) == BackupFileRead::Ok) {
                seen.read = true;
                seen.data = f.data;
                seen.pending = f.pending;
            }
            files.push_back(std::move(seen));
        }
        // Aside files by their content: their names hold the time they were set aside.
        std::sort(files.begin(), files.end(), [](const FILE_SEEN& a, const FILE_SEEN& b) {
            return std::pair(a.name == kOwnBackupFile, a.Timeless()) <
                   std::pair(b.name == kOwnBackupFile, b.Timeless());
        });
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
        form_driver_ = MakeDriver();
    }
    // The form opened; restore: and the restore the user chose at opening run.
    std::unique_ptr<FormDriver> MakeDriver(bool restore = true) const {
        std::unique_ptr<FormDriver> form;
        if (form_ == FormKind::Backup)
            form = std::make_unique<BackupDriver>();
        else
            form = std::make_unique<EasyDriver>(form_ == FormKind::FiveCell ? EasyFamily::FiveCell
                                                                            : EasyFamily::TenCell);
        if (restore) form->RestoreAsked();
        return form;
    }

    FormKind form_;
    Shared* shared_;
    CalibWorld world_;
    WorldClock clock_;
    AnsweringUi ui_;
    std::unique_ptr<FormDriver> form_driver_;
    std::map<std::string, std::vector<uint8_t>> unit_;        // each port's unit's Own data
    std::map<std::string, std::string> names_;                // the name each unit's port has now
    std::map<std::string, std::vector<uint8_t>> unitOthers_;  // and its bytes outside the calibration
    std::vector<bool> calibration_;
    std::set<std::string> written_;       // "port:offset:byte" a calibration step wrote
    std::map<size_t, uint8_t> expected_;  // Own bytes the run's completed steps wrote
    std::string expectedPort_;            // where the run calibrates
    bool writable_ = true;
    bool seeding_ = false;
    std::string problem_;   // what went wrong in the world's action
    int changes_ = 0;       // the world's changes so far
    bool powered_ = false;  // the gauge's power was cut, or the gauge restarted
    size_t stepShown_ = 0;  // where the texts of the running step begin
};

// The application folder's files, put back after each forked walker, and its writability.
using FOLDER = std::map<std::string, std::string>;
FOLDER Snapshot(const std::string& folder) {
    FOLDER files;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        if (e.is_regular_file())
            files[e.path().filename().string()] = platform::ReadWholeFile(e.path().string());
    return files;
}
void PutBack(const Explorer& x, const FOLDER& files) {
    SetFolderWritable(x.Folder(), true);
    for (const auto& e : std::filesystem::directory_iterator(x.Folder()))
        if (files.count(e.path().filename().string()) == 0) std::filesystem::remove(e.path());
    for (const auto& [name, content] : files) {
        const std::string path = x.Folder() + "/" + name;
        if (platform::ReadWholeFile(path) == content) continue;
        FILE* f = std::fopen(path.c_str(), "wb");
        if (f == nullptr) continue;
        std::fwrite(content.data(), 1, content.size(), f);
        std::fclose(f);
    }
    if (!x.Writable()) SetFolderWritable(x.Folder(), false);
}

void Fail(Shared* shared, const std::string& path, const std::string& what) {
    if (shared->failures++ == 0)
        std::snprintf(shared->failure, sizeof shared->failure, "%s: %s", path.c_str(), what.c_str());
}

// Which actions of one level a walk takes: all but those skipped, and of them every parts-th from part.
struct TAKE {
    int depth = -1;  // the level: the depth-th action (0 the first); -1 none
    std::vector<Act> skipped;
    int part = 0, parts = 1;
};

void Walk(Explorer& x, Shared* shared, int depth, const std::string& path, bool userNext,
          const TAKE& take = {});

uint64_t KeyWith(uint64_t state, const Explorer::LIMITS& l) {
    return Fnv(std::string{char(l.changes), char(l.powered), char(l.userNext)}, state);
}

// Whether the walk goes on from a state: not when it was seen with these limits or looser ones (whose
// walk holds every sequence these allow).
bool NewState(Shared* shared, uint64_t state, const Explorer::LIMITS& limits) {
    for (int changes = 0; changes <= limits.changes; ++changes)
        for (const bool powered : {false, limits.powered})
            for (const bool userNext : {false, limits.userNext}) {
                const Explorer::LIMITS looser{.changes = changes, .powered = powered, .userNext = userNext};
                if (shared->Seen(KeyWith(state, looser))) return false;
            }
    return shared->Insert(KeyWith(state, limits));
}

// One action and, from a state not seen before, the walk on from it. A change of the world is followed by
// the user's action it may matter to: the world's actions commute with it, or end where another began.
void Step(Explorer& x, Shared* shared, int depth, Act act, const std::string& path, const TAKE& take) {
    if (!x.Apply(act)) return;
    ++shared->sequences;
    const Explorer::LOOK look = x.Look(act);
    const Explorer::LIMITS limits = x.Limits(act);
    if (!look.problem.empty()) {
        Fail(shared, path, look.problem);
    } else if (NewState(shared, look.key, limits)) {
        ++shared->states;
        Walk(x, shared, depth + 1, path, limits.userNext, take);
    }
}

// Walks every action from the explorer's state, each in a forked copy (the world's in place, undone after);
// the walker returns only in the process that called it.
void Walk(Explorer& x, Shared* shared, int depth, const std::string& path, bool userNext, const TAKE& take) {
    if (depth >= kDepth) return;
    const FOLDER files = Snapshot(x.Folder());
    int index = 0;
    for (const Act act : kActs) {
        // The world's change ends no sequence: only the steps after it can show what it did.
        if ((depth == kDepth - 1 || userNext) && Explorer::IsWorld(act)) continue;
        // The port's moves and the set-aside on another unit come early: what follows them is the walk.
        if (depth > kLastPortMove && (act == Act::PortDefault || act == Act::AsideOnOther ||
                                      act == Act::PortRenamed || act == Act::TwinSwap))
            continue;
        const bool level = depth == take.depth;
        if (level && std::find(take.skipped.begin(), take.skipped.end(), act) != take.skipped.end()) continue;
        if (!x.Applicable(act) || (level && index++ % take.parts != take.part)) continue;
        const std::string here = path + " " + kActNames[int(act)];
        if (Explorer::InPlace(act)) {
            const Explorer::MARK mark = x.Mark();
            Step(x, shared, depth, act, here, take);
            x.Undo(mark);
            PutBack(x, files);
            continue;
        }
        std::fflush(nullptr);
        const pid_t child = fork();
        if (child == 0) {
            Step(x, shared, depth, act, here, take);
            _exit(0);
        }
        int status = 0;
        if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
            WEXITSTATUS(status) != 0)
            Fail(shared, here, "the walker did not end normally");
        PutBack(x, files);
    }
}

// Runs a prefix in this process, checking after each step; false when an action cannot be taken or the
// prefix reaches a state seen before.
bool RunPrefix(Explorer& x, Shared* shared, const std::vector<Act>& prefix, std::string& path) {
    for (const Act act : prefix) {
        path += std::string(path.empty() ? "" : " ") + kActNames[int(act)];
        if (!x.Apply(act)) return false;
        ++shared->sequences;
        const Explorer::LOOK look = x.Look(act);
        if (!look.problem.empty()) {
            Fail(shared, path, look.problem);
            return false;
        }
        if (!NewState(shared, look.key, x.Limits(act))) return false;
        ++shared->states;
    }
    return true;
}

// The first actions of the sequences. The form opens with only Ready enabled and no file lies in the
// folder, so the other first actions are the world's; a first Ready answers no question.
constexpr Act kFirstActs[] = {Act::Ready,
                              Act::Close,
                              Act::Kill,
                              Act::PowerCut,
                              Act::OtherUnit,
                              Act::OtherIdentity,
                              Act::FolderUnwritable,
                              Act::SecondReady,
                              Act::ReadyWithSecond};

// Paths beyond the walk's limits, run first (each action where it can be taken at all), walked on from their
// end for kSeededWalk actions.
struct SEEDED {
    const char* name;
    std::vector<Act> path;
};
constexpr int kSeededWalk = 3;
const SEEDED kSeeded[] = {
    // Unit C's backup is set aside (its tool killed after Ready, the next one answering No); A's backup
    // waits after a kill; A comes back under another port name: a tool on C finds A's backup, which may be
    // C's under a new name, and C's own copy.
    {.name = "AsideBesideMovedBackup",
     .path = {Act::OtherUnit, Act::Ready, Act::Kill, Act::OtherUnit, Act::ReopenNo, Act::OtherUnit,
              Act::Ready, Act::Kill, Act::PortRenamed}},
    // A's backup set aside for COM1; C put on COM1 in A's place: Ready, killed (the backup file waits for
    // COM1 with C's data); A back on COM1: both copies are COM1's.
    {.name = "TwinsOnOnePort",
     .path = {Act::Ready, Act::Kill, Act::ReopenNo, Act::TwinSwap, Act::Ready, Act::Kill, Act::TwinSwap}},
    // C's backup set aside for COM2, which then goes (C answers as COM24); A's backup waits for COM1, which
    // goes too (A answers as COM14); the tool on C: both copies were taken on ports that are gone.
    {.name = "TwinsOnVanishedPorts",
     .path = {Act::OtherUnit, Act::Ready, Act::Kill, Act::OtherUnit, Act::ReopenNo, Act::PortRenamed,
              Act::OtherUnit, Act::Ready, Act::Kill, Act::PortRenamed, Act::OtherUnit}},
    // A's backup set aside for COM1; C put on COM1: Ready, and A put back while the form keeps C's backup.
    {.name = "TwinSwappedUnderAKeptBackup",
     .path = {Act::Ready, Act::Kill, Act::ReopenNo, Act::TwinSwap, Act::Ready, Act::TwinSwap}},
};

// The sequences of one case: those that begin with first and second, and of the actions at depth (2 the
// third, 3 the fourth) every parts-th from part; or (no second) those that begin with first and a second
// action no case of its own walks. Each case runs in its own process, so ctest runs them side by side,
// each of about a hundred sequences at most.
struct CASE {
    FormKind form;
    Act first;
    std::optional<Act> second;
    int depth = 2, part = 0, parts = 1;
    const SEEDED* seeded = nullptr;  // or the seeded path that is this case
};

// The second actions with cases of their own (the same for every form), by the size of their walks.
struct SPLIT {
    Act first, second;
    int depth, parts;
};
constexpr SPLIT kSplits[] = {
    {.first = Act::Ready, .second = Act::CalRef, .depth = 3, .parts = 9},
    {.first = Act::Ready, .second = Act::Close, .depth = 3, .parts = 6},
    {.first = Act::Ready, .second = Act::Kill, .depth = 3, .parts = 6},
    {.first = Act::Ready, .second = Act::Finish, .depth = 2, .parts = 3},
    {.first = Act::Ready, .second = Act::FileDeleted, .depth = 2, .parts = 1},
    {.first = Act::Ready, .second = Act::FileDamaged, .depth = 2, .parts = 1},
    {.first = Act::Ready, .second = Act::FolderUnwritable, .depth = 2, .parts = 1},
    {.first = Act::Ready, .second = Act::PowerCut, .depth = 2, .parts = 1},
    {.first = Act::PowerCut, .second = Act::GaugeRestart, .depth = 2, .parts = 1},
    {.first = Act::OtherUnit, .second = Act::Ready, .depth = 2, .parts = 2},
    {.first = Act::OtherIdentity, .second = Act::Ready, .depth = 2, .parts = 2},
};

std::string CaseName(const CASE& c) {
    if (c.seeded) return std::string(FormName(c.form)) + "_Seeded_" + c.seeded->name;
    std::string name = std::string(FormName(c.form)) + "_" + kActNames[int(c.first)] + "_" +
                       (c.second ? kActNames[int(*c.second)] : "Rest");
    return c.parts == 1 ? name : name + "_part" + std::to_string(c.part);
}

class CalibExplorer : public ::testing::TestWithParam<CASE> {};

TEST_P(CalibExplorer, EverySequenceKeepsEachUnitsOwnDataAndSaysOnlyWhatIsTrue) {
    const CASE& c = GetParam();
    void* memory = mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(memory, MAP_FAILED);
    Shared* shared = new (memory) Shared();
    {
        Explorer x(c.form, shared);
        const Explorer::LOOK look = x.Look();
        ASSERT_EQ(look.problem, "");
        shared->Insert(KeyWith(look.key, {}));
        std::string path;
        if (c.seeded) {
            x.Seeding(true);
            const bool reached = RunPrefix(x, shared, c.seeded->path, path);
            x.Seeding(false);
            if (reached)
                Walk(x, shared, kDepth - kSeededWalk, path, x.Limits(c.seeded->path.back()).userNext);
            else if (shared->failures == 0)
                Fail(shared, path, "the seeded path cannot be taken");
        } else if (!c.second) {
            TAKE rest{.depth = 1, .skipped = {}};
            for (const SPLIT& s : kSplits)
                if (s.first == c.first) rest.skipped.push_back(s.second);
            if (RunPrefix(x, shared, {c.first}, path))
                Walk(x, shared, 1, path, Explorer::InPlace(c.first), rest);
        } else if (RunPrefix(x, shared, {c.first, *c.second}, path)) {
            const TAKE part{.depth = c.depth, .skipped = {}, .part = c.part, .parts = c.parts};
            Walk(x, shared, 2, path, Explorer::InPlace(*c.second), part);
        }
    }
    EXPECT_EQ(shared->failures, 0u) << shared->failure;
    if (c.first == Act::ReadyWithSecond) {
        EXPECT_NE(shared->secondInside, 0u) << "the second tool's Ready never ran inside the first one's";
    }
    std::printf("%s: %llu sequences, %llu distinct states, %llu looks at what a tool offers\n",
                CaseName(c).c_str(), static_cast<unsigned long long>(shared->sequences),
                static_cast<unsigned long long>(shared->states),
                static_cast<unsigned long long>(shared->offerLooks));
    RecordProperty("sequences", std::to_string(shared->sequences));
    RecordProperty("states", std::to_string(shared->states));
    munmap(memory, sizeof(Shared));
}

std::vector<CASE> Cases() {
    std::vector<CASE> cases;
    for (const FormKind form : {FormKind::Backup, FormKind::FiveCell, FormKind::TenCell}) {
        for (const Act first : kFirstActs) {
            cases.push_back({.form = form, .first = first, .second = std::nullopt});
            for (const SPLIT& s : kSplits)
                for (int part = 0; s.first == first && part < s.parts; ++part)
                    cases.push_back({.form = form,
                                     .first = first,
                                     .second = s.second,
                                     .depth = s.depth,
                                     .part = part,
                                     .parts = s.parts});
        }
        for (const SEEDED& seeded : kSeeded)
            cases.push_back(
                {.form = form, .first = seeded.path.front(), .second = std::nullopt, .seeded = &seeded});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Forms, CalibExplorer, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return CaseName(info.param); });

}  // namespace

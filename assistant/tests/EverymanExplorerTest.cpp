// The assistant explored over sequences of user and world actions: read, import (text or S-record, whole
// or lacking a row or record), edit a value, write, a write cut by the gauge's power, kill the tool, restart
// the gauge. Every state reached is expanded once (states repeat often: a second read, an import of the
// same file), each action from the state put back into the gauge and the engine; a kill builds fresh
// process objects and a fresh engine. After every step the gauge's Fixed area holds only bytes that the
// user read, imported or edited, or that it held already: a test-side record of what the user gave each
// byte says which value a write may put there.
#include <gtest/gtest.h>

#include <deque>
#include <set>
#include <sstream>

#include "assistant/tests/EverymanWorld.h"
#include "tests/support/PowerSweep.h"

namespace {

using egui_test::GivenFile;
using egui_test::World;

enum class Act {
    Read,
    ImportText,
    ImportTextLackingRow,
    ImportMot,
    ImportMotLackingRecord,
    Edit,
    Write,
    WriteCut,
    Kill,
    Restart,
};
constexpr int kActs = 10;
constexpr const char* kActNames[kActs] = {"read",
                                          "import txt",
                                          "import txt lacking a row",
                                          "import mot",
                                          "import mot lacking a record",
                                          "edit",
                                          "write",
                                          "write cut",
                                          "kill",
                                          "restart"};
constexpr int kMaxDepth = 4;
constexpr const char* kEdited = "6500";  // Charge Over Current 1, typed by the user
constexpr int kFileValue = 6100;         // the same in the files

// What the explorer keeps of a state: enough to build it again, and the record of what the user gave.
struct State {
    std::vector<uint8_t> gauge;  // the gauge's saved state
    bool off = false;
    std::vector<uint8_t> image;
    std::vector<bool> sourced;
    bool loaded = false;
    std::optional<UNIT_LOOK> unitSource;
    UNIT_LOOK unitSeen;
    std::vector<int> given;  // per Fixed byte: the value the user read, imported or edited; -1 none
    std::vector<int> path;
};

class Explorer {
  public:
    Explorer(std::vector<uint8_t> unit, std::vector<uint8_t> fileImage, std::vector<GivenFile> files)
        : files_(std::move(files)), fileImage_(std::move(fileImage)) {
        w_.mem.gauge->LoadFlash(w_.start, unit);
        sweep::LoadWholeFirmware(*w_.mem.gauge);
        for (const GivenFile& f : files_) w_.mem.dir.Write(f.name, f.content);
        co1_ = w_.Offset("Charge Over Current 1");
        MeasureWrite();
    }

    // Breadth first over the states up to kMaxDepth actions deep.
    void Run() {
        given_.assign(w_.size, -1);
        std::deque<State> open{Take(std::vector<int>(w_.size, -1), {})};
        seen_.insert(Key());
        while (!open.empty()) {
            const State s = open.front();
            open.pop_front();
            for (int a = 0; a < kActs; ++a) {
                Restore(s);
                State next = Step(s, Act(a));
                ++sequences;
                if (seen_.insert(Key()).second && int(next.path.size()) < kMaxDepth)
                    open.push_back(std::move(next));
            }
        }
        states = int(seen_.size());
    }

    int sequences = 0;
    int states = 0;
    std::vector<std::string> findings;

  private:
    std::vector<uint8_t> Flash() const { return w_.Flash(); }

    State Take(std::vector<int> given, std::vector<int> path) const {
        CEverymanEngine& e = *w_.engine;
        return {.gauge = w_.mem.gauge->StateBytes(),
                .off = w_.mem.gauge->PoweredOff(),
                .image = e.image,
                .sourced = e.sourced,
                .loaded = e.loaded,
                .unitSource = e.unitSource,
                .unitSeen = e.unitSeen,
                .given = std::move(given),
                .path = std::move(path)};
    }

    // The gauge's Fixed bytes and mode, the tool's image and what it counts as given, and the record.
    std::string Key() const {
        std::ostringstream k;
        const std::vector<uint8_t> flash = Flash();
        k.write(reinterpret_cast<const char*>(flash.data()), long(flash.size()));
        k << int(w_.mem.gauge->GetMode()) << w_.mem.gauge->PoweredOff() << w_.engine->loaded;
        k.write(reinterpret_cast<const char*>(w_.engine->image.data()), long(w_.size));
        for (size_t i = 0; i < w_.size; ++i) k << (w_.engine->sourced[i] ? '1' : '0');
        for (const UNIT_LOOK* look :
             {w_.engine->unitSource ? &*w_.engine->unitSource : nullptr, &w_.engine->unitSeen})
            k << (look == nullptr ? std::string("-")
                                  : unit::Describe(*look) + std::to_string(int(look->firmware)))
              << ';';
        for (int g : given_) k << g << ',';
        return k.str();
    }

    void Restore(const State& s) {
        sim::CSimGauge& gauge = *w_.mem.gauge;
        gauge.ClearFaults();
        std::string problem;
        if (!gauge.LoadStateBytes(s.gauge, problem)) ADD_FAILURE() << problem;
        if (s.off) gauge.CutPower();
        // The engine holds nothing beyond these between its operations, so it serves every state.
        CEverymanEngine& e = *w_.engine;
        e.image = s.image;
        e.sourced = s.sourced;
        e.loaded = e.writeEnabled = s.loaded;
        e.unitSource = s.unitSource;
        e.unitSeen = s.unitSeen;
        e.lastExitCode = -1;  // a refused operation starts no worker and leaves it so
        e.SetParamToChildDlg();
        e.CtrlReadOnlyOfChildDlg(!s.loaded);
        given_ = s.given;
        w_.mem.ui.ClearRecord();
        gauge.ClearLog();
    }

    // The transactions of a write after a read and of a read, so that a cut write stops in its pages.
    void MeasureWrite() {
        sim::CSimGauge& gauge = *w_.mem.gauge;
        const std::vector<uint8_t> saved = gauge.StateBytes();
        const uint64_t t0 = gauge.TransactionCount();
        w_.Read();
        const uint64_t t1 = gauge.TransactionCount();
        w_.Write();
        readTransactions_ = int(t1 - t0);
        writeTransactions_ = int(gauge.TransactionCount() - t1);
        EXPECT_EQ(w_.engine->lastExitCode, THREAD_EXIT_SUCCESS) << w_.mem.ui.LastText();
        std::string problem;
        EXPECT_TRUE(gauge.LoadStateBytes(saved, problem)) << problem;
        w_.engine = std::make_unique<CEverymanEngine>();
    }

    void Fail(const State& from, Act act, const std::string& what) {
        std::string path;
        for (int a : from.path) path += std::string(kActNames[a]) + ", ";
        findings.push_back(path + kActNames[int(act)] + ": " + what);
    }

    State Step(const State& from, Act act) {
        const std::vector<uint8_t> before = Flash();
        CEverymanEngine* e = w_.engine.get();
        switch (act) {
            case Act::Read:
                w_.Read();
                if (e->lastExitCode == THREAD_EXIT_SUCCESS)
                    for (size_t i = 0; i < w_.size; ++i) given_[i] = before[i];
                break;
            case Act::ImportText:
            case Act::ImportTextLackingRow:
            case Act::ImportMot:
            case Act::ImportMotLackingRecord: {
                static constexpr int kFile[] = {0, 1, -1, 2};  // ImportMot takes the whole image
                const int which = kFile[int(act) - int(Act::ImportText)];
                Import(from, act, which);
                break;
            }
            case Act::Edit:
                if (e->pages[EGUI_PAGE_CHG_CURR_PROT].Enter(0, kEdited) && e->GetParamFromChildDlg()) {
                    given_[size_t(co1_)] = std::stoi(kEdited) & 0xFF;
                    given_[size_t(co1_ + 1)] = std::stoi(kEdited) >> 8;
                }
                break;
            case Act::Write:
            case Act::WriteCut:
                Write(from, act, before);
                break;
            case Act::Kill:
                Kill();
                break;
            case Act::Restart: {
                // The power goes and comes back: the gauge starts from what it saved.
                sim::CSimGauge& gauge = *w_.mem.gauge;
                gauge.CutPower();
                std::string problem;
                if (!gauge.LoadStateBytes(gauge.StateBytes(), problem)) Fail(from, act, problem);
                break;
            }
        }
        if (act != Act::Write && act != Act::WriteCut && Flash() != before)
            Fail(from, act, "the Fixed area changed without a write");
        CheckSourced(from, act);
        std::vector<int> path = from.path;
        path.push_back(int(act));
        return Take(given_, std::move(path));
    }

    void Import(const State& from, Act act, int which) {
        std::string name = "pack.mot";
        std::vector<bool> gives(w_.size, true);
        if (which >= 0) {
            name = files_[size_t(which)].name;
            gives = files_[size_t(which)].gives;
        }
        if (!w_.engine->ImportFrom(w_.mem.dir.Path() + "/" + name)) {
            Fail(from, act, "refused: " + w_.mem.ui.LastText());
            return;
        }
        for (size_t i = 0; i < w_.size; ++i)
            if (gives[i]) given_[i] = fileImage_[i];
    }

    void Write(const State& from, Act act, const std::vector<uint8_t>& before) {
        CEverymanEngine& e = *w_.engine;
        const bool gaps = std::find(e.sourced.begin(), e.sourced.begin() + long(w_.size), false) !=
                          e.sourced.begin() + long(w_.size);
        // A cut write may have left the unit telling another serial number: the user says it is the unit
        // read.
        if (memtest::UnitQuestionDue(e.unitSource))
            w_.mem.ui.Expect(platform::Answer::Yes, memtest::kUnitQuestion);
        if (act == Act::WriteCut)
            w_.mem.gauge->InjectFault(
                sim::Fault::PowerCut((gaps ? readTransactions_ : 0) + writeTransactions_ / 2));
        w_.Write();
        const std::vector<uint8_t> after = Flash();
        // A byte the user gave goes there; every other byte keeps the gauge's value.
        std::vector<uint8_t> expected = before;
        for (size_t i = 0; i < w_.size; ++i)
            if (given_[i] >= 0) expected[i] = uint8_t(given_[i]);
        if (e.lastExitCode == THREAD_EXIT_SUCCESS) {
            if (after != expected) Fail(from, act, "wrote bytes nobody gave: " + Diff(after, expected));
            for (size_t i = 0; i < w_.size; ++i) given_[i] = after[i];
            return;
        }
        for (size_t i = 0; i < w_.size; ++i)
            if (after[i] != before[i] && after[i] != expected[i] && after[i] != 0xFF)
                Fail(from, act, MemFormat("a cut write put 0x%02X at 0x%zX", after[i], i));
        if (after != before && !w_.mem.ui.Shown("Fixed data"))
            Fail(from, act, "the area was changed and no box names it");
        // What the write read before its erase the tool now holds as the gauge's.
        for (size_t i = 0; i < w_.size; ++i)
            if (given_[i] < 0 && e.sourced[i]) given_[i] = before[i];
    }

    void Kill() {
        w_.RestartTool();
        std::fill(given_.begin(), given_.end(), -1);
    }

    // The tool counts a byte as given only when the user gave it, with the value given.
    void CheckSourced(const State& from, Act act) {
        const CEverymanEngine& e = *w_.engine;
        for (size_t i = 0; i < w_.size; ++i)
            if (e.sourced[i] && (given_[i] < 0 || e.image[i] != given_[i])) {
                Fail(from, act,
                     MemFormat("the tool holds 0x%02X at 0x%zX as given (given: %d)", e.image[i], i,
                               given_[i]));
                return;
            }
    }

    static std::string Diff(const std::vector<uint8_t>& got, const std::vector<uint8_t>& want) {
        int n = 0;
        size_t first = 0;
        for (size_t i = got.size(); i-- > 0;)
            if (got[i] != want[i]) {
                ++n;
                first = i;
            }
        return MemFormat("%d bytes, first at 0x%zX: 0x%02X for 0x%02X", n, first, got[first], want[first]);
    }

    World w_;
    std::vector<GivenFile> files_;
    std::vector<uint8_t> fileImage_;
    std::vector<int> given_;
    std::set<std::string> seen_;
    int co1_ = 0;
    int readTransactions_ = 0;
    int writeTransactions_ = 0;
};

// Bytes no text file gives (reserved gaps, the tail) get a pattern of their own in the unit and in the
// files, neither zero nor erased, so that a byte from the wrong source shows.
std::vector<uint8_t> Patterned(std::vector<uint8_t> image, const std::vector<bool>& inText, uint8_t seed) {
    for (size_t i = 0; i < image.size(); ++i)
        if (!inText[i]) image[i] = uint8_t(seed + i % 0xC0);
    return image;
}

TEST(EverymanExplorer, NoByteReachesTheGaugeThatNobodyGave) {
    std::vector<uint8_t> defaults;
    int co1 = 0;
    {
        World w;
        defaults = w.defaults;
        co1 = w.Offset("Charge Over Current 1");
    }
    const std::vector<bool> inText = egui_test::FilesOf().front().gives;
    std::vector<uint8_t> fileImage = Patterned(defaults, inText, 0x21);
    fileImage[size_t(co1)] = uint8_t(kFileValue & 0xFF);
    fileImage[size_t(co1 + 1)] = uint8_t(kFileValue >> 8);
    std::vector<GivenFile> files = egui_test::FilesOf(fileImage);
    {
        // The whole image as an S-record file as well.
        World src;
        src.mem.gauge->LoadFlash(src.start, fileImage);
        src.Read();
        const std::string path = src.mem.dir.Path() + "/pack.mot";
        ASSERT_TRUE(src.engine->ExportTo(path, CEverymanEngine::Filter::Mot));
        files.push_back({.name = "pack.mot", .content = memtest::ReadFile(path), .gives = {}});
    }
    Explorer explorer(Patterned(defaults, inText, 0x11), fileImage, files);
    explorer.Run();
    std::string report;
    for (size_t i = 0; i < explorer.findings.size() && i < 20; ++i) report += explorer.findings[i] + "\n";
    EXPECT_TRUE(explorer.findings.empty()) << explorer.findings.size() << " findings:\n" << report;
    ::testing::Test::RecordProperty("sequences", explorer.sequences);
    ::testing::Test::RecordProperty("states", explorer.states);
    std::printf("assistant explorer: %d sequences, %d distinct states\n", explorer.sequences,
                explorer.states);
}

}  // namespace

// RMA erase (with its check against the other data-flash areas) and the escape from permanent failure,
// both also under the fault sweep.
#include <gtest/gtest.h>

#include <memory>

#include "history/rma/tests/RmaWorld.h"
#include "platform/Profile.h"
#include "tests/support/FaultSweep.h"

using namespace rmatest;

namespace {

constexpr uint16_t kPfStatus = 0x0902;  // failure byte 0x09, mode 0x02

// Reads the whole RMA category back from the simulated flash, using the area's start and size from
// XmlFile.
std::vector<uint8_t> RmaFlash(sim::CSimGauge& g) {
    return g.ReadFlash(uint32_t(XmlFile.MemArea[AREA_RMA].start), size_t(XmlFile.MemArea[AREA_RMA].size));
}

// True only when every byte is 0xFF; an empty vector also counts as erased.
bool Erased(const std::vector<uint8_t>& bytes) {
    return std::all_of(bytes.begin(), bytes.end(), [](uint8_t b) { return b == 0xFF; });
}

// A confirmed erase after a successful read must empty the category, report completion, clear the
// sink once, drop HasData and leave the gauge in normal firmware.
TEST(RmaErase, ErasesTheCategoryAndClearsTheValues) {
    RmaWorld w;
    w.Fill();
    Sink sink;
    CRmaEngine engine(BuildCurrentRmaList(), sink);
    ASSERT_EQ(engine.ReadRma(), 1);
    // The scripted Ok for the erase question must be queued before EraseRma asks it.
    w.world.ui.Expect(platform::Answer::Ok, kRmaEraseQuestion, true);
    EXPECT_EQ(engine.EraseRma(), 1);
    EXPECT_EQ(w.world.ui.LastText(), kRmaEraseCompleted);
    EXPECT_TRUE(Erased(RmaFlash(*w.world.gauge)));
    EXPECT_EQ(sink.cleared, 1);
    EXPECT_FALSE(engine.HasData());
    EXPECT_EQ(w.world.gauge->GetMode(), sim::Mode::Normal);
}

// The category starts at 0xF1B80, inside a block that the Own area also uses. The erase must
// refuse with 0, name that area, send nothing to the gauge and leave Own's bytes as they were.
TEST(RmaErase, BlocksSharedWithAnotherAreaAreNamedAndNotErased) {
    // The category begins inside the Own area's block.
    RmaWorld w(RmaElement(false, "F1B80", "F1B8B",
                          {"A:2:u_number", "B:2:Hex", "A:2:u_number", "B:2:Hex", "A:2:u_number", "B:2:Hex"}));
    // 0xF1800 + 0x380 = 0xF1B80, so this covers exactly the bytes of the shared block before the
    // category begins.
    const std::vector<uint8_t> own = w.world.gauge->ReadFlash(0xF1800, 0x380);
    // Emptied so that the later empty-log check sees only traffic from the erase.
    w.world.gauge->ClearLog();
    Sink sink;
    CRmaEngine engine(BuildCurrentRmaList(), sink);
    EXPECT_EQ(engine.EraseRma(), 0);
    EXPECT_NE(w.world.ui.LastText().find("also hold the Own data"), std::string::npos)
        << w.world.ui.LastText();
    EXPECT_TRUE(w.world.gauge->Log().empty());
    EXPECT_EQ(w.world.gauge->ReadFlash(0xF1800, 0x380), own);
}

// Fault sweep over a confirmed erase. fresh builds a new filled world per run, check judges each
// ended run, and retry requires a second erase on the same world to succeed.
TEST(RmaErase, EveryFaultEndsKnown) {
    std::unique_ptr<RmaWorld> state;
    std::unique_ptr<Sink> sink;
    std::unique_ptr<CRmaEngine> engine;
    std::vector<uint8_t> before;
    sweep::Operation op;
    op.fresh = [&]() -> sim::CSimGauge& {
        // The old engine goes first because it refers to the old sink, which is replaced further
        // down.
        engine.reset();
        state.reset();
        state = std::make_unique<RmaWorld>();
        // Keeps the filled bytes so check can tell an untouched category from a partly erased one.
        before = state->Fill();
        sink = std::make_unique<Sink>();
        engine = std::make_unique<CRmaEngine>(BuildCurrentRmaList(), *sink);
        return *state->world.gauge;
    };
    op.run = [&] {
        state->world.ui.Expect(platform::Answer::Ok, kRmaEraseQuestion, true);
        engine->EraseRma();
    };
    op.check = [&]() -> std::string {
        std::string problem;
        const std::vector<uint8_t> now = RmaFlash(*state->world.gauge);
        const bool claimed = state->world.ui.Shown(kRmaEraseCompleted);
        if (claimed && !Erased(now)) problem += "completion claimed, the category is not erased; ";
        // A category that is neither as filled nor fully erased, with no completion box, is a
        // change the user was never told about.
        if (!claimed && now != before && !Erased(now))
            problem += "the category is changed and no box says so; ";
        if (!claimed && sink->cleared) problem += "values cleared without an erase; ";
        // Ending outside normal firmware is accepted only when some shown text mentions escape.
        if (state->world.gauge->GetMode() != sim::Mode::Normal && !state->world.ui.Shown("escape"))
            problem += "left in the boot firmware without a word; ";
        // Whatever the fault, the link lease and the port must be released when the operation
        // ends.
        if (Serial.Leased()) problem += "the link is still leased; ";
        if (state->world.board->IsOpen()) problem += "the port is open; ";
        return problem;
    };
    // An empty string means the repeated erase returned 1 and left the category all 0xFF.
    op.retry = [&]() -> std::string {
        state->world.ui.ClearRecord();
        state->world.ui.Expect(platform::Answer::Ok, kRmaEraseQuestion, true);
        if (engine->EraseRma() != 1) return "ended with: " + state->world.ui.LastText();
        return Erased(RmaFlash(*state->world.gauge)) ? "" : "not erased";
    };
    op.shown = [&] { return state->world.ui.Texts(); };
    const sweep::Result result = sweep::Sweep(op);
    // Same order as in fresh: the engine goes before the world it was built against.
    engine.reset();
    state.reset();
    EXPECT_TRUE(result.findings.empty()) << result.Report();
    EXPECT_GT(result.runs, 0);
}

// Each test starts with the gauge reporting kPfStatus and a fresh engine on the current list.
class RmaEscape : public testing::Test {
  protected:
    void SetUp() override {
        w.world.gauge->SetOperationStatus(kPfStatus);
        engine = std::make_unique<CRmaEngine>(BuildCurrentRmaList(), sink);
    }
    // Counts word writes to the gauge's PF command in the log; each matching entry adds the bool
    // as 1.
    uint64_t PfWrites() const {
        uint64_t n = 0;
        for (const sim::LogEntry& e : w.world.gauge->Log())
            n += e.kind == smbus::Kind::WriteWord && e.command == w.world.gauge->Config().pfCmd;
        return n;
    }
    RmaWorld w;
    Sink sink;
    std::unique_ptr<CRmaEngine> engine;
};

// Clearing the failure byte keeps the mode byte, so 0x0902 becomes 0x0002. The sink receives the
// status as four hex digits.
TEST_F(RmaEscape, UnsealsClearsTheFailureAndShowsTheStatus) {
    EXPECT_EQ(engine->EscapeFromPF(), 1);
    EXPECT_EQ(w.world.gauge->OperationStatus(), 0x0002);
    EXPECT_EQ(sink.status, "0002");
    const platform::ScriptedUi::Box box = w.world.ui.Boxes().back();
    EXPECT_EQ(box.caption, "Success.");
    // rfind with position 0 returning 0 means the box text starts with the success phrase.
    EXPECT_EQ(box.text.rfind(kRmaEscapePfSucceeded, 0), 0u);
    EXPECT_NE(box.text.find("Operation Status 0002"), std::string::npos);
}

// The gauge accepts the write but keeps its status, so success has to follow the status read back,
// which still shows 0902.
TEST_F(RmaEscape, AFailureByteThatStaysIsNoSuccess) {
    // A gauge that takes the word and stays in PF.
    w.world.gauge->SetHandler(sim::Mode::Normal, w.world.gauge->Config().pfCmd,
                              sim::Serve({.write = [](uint16_t) { return LINK_STATUS_OK; }}));
    EXPECT_EQ(engine->EscapeFromPF(), 0);
    EXPECT_EQ(sink.status, "0902");
    EXPECT_FALSE(w.world.ui.Shown(kRmaEscapePfSucceeded));
    EXPECT_TRUE(w.world.ui.Shown(kRmaEscapePfStillFailed));
}

// With automatic unsealing off in the profile, the sealed gauge rejects the escape write and the
// status stays kPfStatus.
TEST_F(RmaEscape, ASealedGaugeWithoutAutoUnsealRefusesTheWord) {
    platform::WriteProfileString(theApp.iniPath, "COMMON", "AUTO_UNSEAL", "0");
    EXPECT_EQ(engine->EscapeFromPF(), 0);
    EXPECT_EQ(w.world.ui.LastText(), "Failed to write the espace command !");
    EXPECT_EQ(w.world.gauge->OperationStatus(), kPfStatus);
}

// In boot firmware the escape must stop at the boot-mode text before any PF write. The log is
// cleared first so earlier traffic does not count.
TEST_F(RmaEscape, TheBootFirmwareIsRefusedWithoutAWrite) {
    w.world.gauge->SetMode(sim::Mode::Boot);
    w.world.gauge->ClearLog();
    EXPECT_EQ(engine->EscapeFromPF(), 0);
    EXPECT_EQ(w.world.ui.LastText(), kRmaBootModeText);
    EXPECT_EQ(PfWrites(), 0u);
}

// Under the fault sweep, a success box is allowed only when the failure byte really is clear, and
// every run must show some text.
TEST(RmaEscapeSweep, SuccessOnlyWithTheFailureByteClear) {
    std::unique_ptr<RmaWorld> state;
    std::unique_ptr<Sink> sink;
    std::unique_ptr<CRmaEngine> engine;
    sweep::Operation op;
    op.fresh = [&]() -> sim::CSimGauge& {
        engine.reset();
        state.reset();
        state = std::make_unique<RmaWorld>();
        state->world.gauge->SetOperationStatus(kPfStatus);
        sink = std::make_unique<Sink>();
        engine = std::make_unique<CRmaEngine>(BuildCurrentRmaList(), *sink);
        return *state->world.gauge;
    };
    op.run = [&] { engine->EscapeFromPF(); };
    op.check = [&]() -> std::string {
        std::string problem;
        const bool claimed = state->world.ui.Shown(kRmaEscapePfSucceeded);
        // Shifting by 8 leaves the failure byte: 0x0902 gives 0x09, 0x0002 gives 0.
        if (claimed && (state->world.gauge->OperationStatus() >> 8) != 0)
            problem += "success claimed in PF; ";
        if (!claimed && state->world.ui.Texts().empty()) problem += "ended without a word; ";
        if (Serial.Leased()) problem += "the link is still leased; ";
        return problem;
    };
    op.retry = [&]() -> std::string {
        state->world.ui.ClearRecord();
        return engine->EscapeFromPF() == 1 ? "" : "ended with: " + state->world.ui.LastText();
    };
    op.shown = [&] { return state->world.ui.Texts(); };
    const sweep::Result result = sweep::Sweep(op);
    engine.reset();
    state.reset();
    EXPECT_TRUE(result.findings.empty()) << result.Report();
}

}  // namespace

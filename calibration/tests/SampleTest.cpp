// The step-by-step calibration forms (ten and five cells), headless against the simulated gauge: Ready's
// transactions and failures, the per-cell / all-cells exclusions, the strict reference check, the
// invalid-limit option, the Control group and the port Ready erased.
#include <gtest/gtest.h>

#include "calibration/tests/SampleWorld.h"
#include "link/GaugeProtocol.h"
#include "link/Serial.h"

namespace {

using namespace calibtest;
using Op = CSampleEngine::Op;

// One form family with the word write its reset is expected to make: ten cells reset through the
// subcommand register, five cells through the software reset command with its guard word.
struct FamilyCase {
    const char* name;
    const SAMPLE_FAMILY& family;
    std::pair<int, int> reset;  // the reset's word write
};

const FamilyCase kFamilies[] = {
    {.name = "ten cells", .family = TenCellFamily(), .reset = {gauge::kSubcommandCmd, gauge::kSubResetWord}},
    {.name = "five cells",
     .family = FiveCellFamily(),
     .reset = {gauge::kSoftwareResetCmd, gauge::kResetGuardWord}},
};

// Ready erases and resets; every target calibrated leaves its result and reference in the gauge, and the
// gauge leaves initial-calibration mode on the next reset.
TEST(Sample, ReadyThenEveryTargetCalibrates) {
    for (const FamilyCase& f : kFamilies) {
        SCOPED_TRACE(f.name);
        SampleWorld w(f.family, f.family.cells);
        ASSERT_EQ(w.engine.Run(Op::Ready), SAMPLE_READY_CALIB) << w.world.ui.LastText();
        // Ready must write exactly two words, the data-flash erase and then the family's reset, in
        // this order.
        const std::vector<std::pair<int, int>> expected = {
            {gauge::kDataFlashEraseCmd, gauge::kDataFlashEraseWord}, f.reset};
        EXPECT_EQ(WordWrites(*w.world.gauge), expected);
        EXPECT_EQ(w.engine.State().mode, "Calib");
        EXPECT_FALSE(w.engine.State().modeRed);
        EXPECT_TRUE(w.engine.State().eraseDf);
        // Incomplete() turns true as soon as Ready has erased, before any target is calibrated.
        EXPECT_TRUE(w.engine.Incomplete());  // the close guard asks from here

        ASSERT_TRUE(w.CalibrateAll()) << w.world.ui.LastText();
        EXPECT_FALSE(w.engine.Incomplete());
        // A full calibration on a fault-free gauge shows no box at all.
        EXPECT_TRUE(w.world.ui.Texts().empty()) << w.world.ui.LastText();
        const std::vector<uint8_t> own = w.world.Own();
        for (const SAMPLE_CONTROL& c : f.family.controls) {
            // Targets not left "OK" (closed cells, or all-cells targets excluded by the per-cell
            // ones) are skipped.
            if (w.engine.Target(c.target).calib.text != "OK") continue;
            // The result word of target t sits at 2 × t and is expected to read 0x4000 + t;
            // references sit 0x60 bytes further on.
            EXPECT_EQ(OwnWord(own, 2 * c.target), 0x4000 + c.target) << c.caption;
            if (c.reference) {
                EXPECT_EQ(OwnWord(own, 0x60 + 2 * c.target), GoodReference(c.row, f.family.cells).second)
                    << c.caption;
            }
        }
        // CalibrateAll runs the per-cell targets first, so the all-cells target is shut with "-".
        EXPECT_EQ(w.engine.Target(f.family.allLow).calib.text, "-");  // the cells went first
        // A reset followed by a mode read must report "non Calib" once the calibration has been
        // written.
        w.engine.OnBtnReset();
        w.engine.OnBtnMode();
        EXPECT_EQ(w.engine.State().mode, "non Calib");
    }
}

// The series count the gauge reports, and the first cell expected to be closed; it equals the
// family's cell count when no cell is closed.
struct SeriesCase {
    const SAMPLE_FAMILY& family;
    int series;
    int closedFrom;  // first closed cell (0-based); cells when none
};

// Five cells with series 8 closes nothing: closedFrom is capped at the form's five cells.
TEST(Sample, CellsAboveTheSeriesCountAreClosed) {
    const SeriesCase cases[] = {
        {.family = TenCellFamily(), .series = 7, .closedFrom = 7},
        {.family = FiveCellFamily(), .series = 3, .closedFrom = 3},
        {.family = FiveCellFamily(), .series = 5, .closedFrom = 5},
        {.family = FiveCellFamily(), .series = 8, .closedFrom = 5},
    };
    for (const SeriesCase& c : cases) {
        SCOPED_TRACE(std::string(c.family.view) + " series " + std::to_string(c.series));
        SampleWorld w(c.family, c.series);
        ASSERT_EQ(w.engine.Run(Op::Ready), SAMPLE_READY_CALIB);
        EXPECT_EQ(w.engine.State().series, "Series number : " + std::to_string(c.series));
        // Both the low and the high target of each cell are checked, since the series count closes
        // them together.
        for (int cell = 0; cell < c.family.cells; ++cell)
            for (int t : {c.family.lowCell + cell, c.family.highCell + cell}) {
                const SAMPLE_TARGET& s = w.engine.Target(t);
                const bool closed = cell >= c.closedFrom;
                EXPECT_EQ(s.calibEnabled, !closed) << t;
                EXPECT_EQ(s.refEnabled, !closed) << t;
                EXPECT_EQ(s.calib.text, closed ? "-" : "Result") << t;
                EXPECT_EQ(s.ref.text, closed ? "-" : "Result") << t;
                // Closed targets are grey with "-" and disabled, and open ones yellow with
                // "Result".
                EXPECT_EQ(s.fill, closed ? SampleFill::Grey : SampleFill::Yellow) << t;
            }
    }
}

TEST(Sample, PerCellAndAllCellsExcludeEachOther) {
    SampleWorld w(TenCellFamily(), 10);
    ASSERT_EQ(w.engine.Run(Op::Ready), SAMPLE_READY_CALIB);
    // Calibrating one cell's low target returns 1 and shuts the all-cells low Calib, but not its
    // reference.
    ASSERT_EQ(w.engine.Run(Op::Calib, CALIB90_CELL1_L + 2), 1);
    EXPECT_FALSE(w.engine.Target(CALIB90_ALL_L).calibEnabled);
    EXPECT_EQ(w.engine.Target(CALIB90_ALL_L).calib.text, "-");
    EXPECT_TRUE(w.engine.Target(CALIB90_ALL_L).refEnabled);  // the reference is a step of its own

    // The reverse: the all-cells high Calib shuts each of the ten per-cell high Calib buttons.
    ASSERT_EQ(w.engine.Run(Op::Calib, CALIB90_ALL_H), 1);
    for (int t = CALIB90_CELL1_H; t < CALIB90_CELL1_H + 10; ++t) {
        EXPECT_FALSE(w.engine.Target(t).calibEnabled) << t;
        EXPECT_EQ(w.engine.Target(t).calib.text, "-") << t;
    }
    // EndEntry stands for the entry dialog closing with 4100, which Ref then sends.
    w.engine.EndEntry(CALIB90_ALL_H, "4100");
    ASSERT_EQ(w.engine.Run(Op::Ref, CALIB90_ALL_H), 1);
    for (int t = CALIB90_CELL1_H; t < CALIB90_CELL1_H + 10; ++t) {
        EXPECT_EQ(w.engine.Target(t).fill, SampleFill::Grey) << t;
        // After the all-cells reference, the per-cell high targets are grey and refuse to open an
        // entry.
        EXPECT_FALSE(w.engine.BeginEntry(t).has_value()) << t;  // focusing it opens no dialog
    }
    // A second all-cells Calib after one has succeeded returns -1 until the next Ready.
    EXPECT_EQ(w.engine.Run(Op::Calib, CALIB90_ALL_H), -1);  // once per Ready
}

// The reference is read strictly and checked against its range row before anything is sent.
TEST(Sample, BadReferenceSendsNothing) {
    struct RefCase {
        int target;
        const char* text;
        const char* box;
    };
    // Empty, non-numeric, trailing junk, one below the minimum and values above or below a row's
    // range. The pack-high range 38000–45000 mV applies to ten cells; with four cells,
    // ReferenceConversions accepts 16800.
    const RefCase cases[] = {
        {.target = 0, .text = "", .box = "Reference value is empty !"},
        {.target = 0, .text = "abc", .box = "not a number"},
        {.target = 0, .text = "2300abc", .box = "not a number"},
        {.target = 0, .text = "1999", .box = "Input range is 2000-2600[mV]"},
        {.target = CALIB90_TEMP, .text = "41", .box = "Input range is 0-40[degC]"},
        {.target = CALIB90_PACK_H, .text = "16800", .box = "Input range is 38000-45000[mV]"},
        {.target = CALIB90_DISCHARGE, .text = "70000", .box = "Input range is 1000-10000[mA]"},
    };
    SampleWorld w(TenCellFamily(), 10);
    ASSERT_EQ(w.engine.Run(Op::Ready), SAMPLE_READY_CALIB);
    for (const RefCase& c : cases) {
        SCOPED_TRACE(c.text);
        // The log and the box record are cleared per case, so an empty log proves this case sent
        // nothing.
        w.world.gauge->ClearLog();
        w.world.ui.ClearRecord();
        w.engine.SetText(c.target, c.text);
        EXPECT_EQ(w.engine.Run(Op::Ref, c.target), -1);
        EXPECT_TRUE(w.world.gauge->Log().empty());
        EXPECT_TRUE(w.world.ui.Shown(c.box)) << w.world.ui.LastText();
        // A refused reference is marked NG in red but stays enabled for another try.
        EXPECT_EQ(w.engine.Target(c.target).ref.text, "NG");
        EXPECT_EQ(w.engine.Target(c.target).ref.ink, SampleInk::Red);
        EXPECT_TRUE(w.engine.Target(c.target).refEnabled);
    }
}

TEST(Sample, ReferenceConversions) {
    // A series count of 4 narrows the voltage ranges that scale with cells, which lets 16800 mV
    // pass for the pack.
    SampleWorld w(TenCellFamily(), 4);
    ASSERT_EQ(w.engine.Run(Op::Ready), SAMPLE_READY_CALIB);
    w.engine.SetText(CALIB90_TEMP, "25");
    ASSERT_EQ(w.engine.Run(Op::Ref, CALIB90_TEMP), 1);
    w.engine.SetText(CALIB90_PACK_H, "16800");
    ASSERT_EQ(w.engine.Run(Op::Ref, CALIB90_PACK_H), 1);
    // The temperature reference is stored converted (25 becomes 2980), while the pack reference in
    // mV is stored as typed.
    EXPECT_EQ(OwnWord(w.world.Own(), 0x60 + 2 * CALIB90_TEMP), 2980);
    EXPECT_EQ(OwnWord(w.world.Own(), 0x60 + 2 * CALIB90_PACK_H), 16800);
    // The five-cell form's VIN12 Low on four cells offers 8000 to 10400 mV.
    SampleWorld five(FiveCellFamily(), 4);
    ASSERT_EQ(five.engine.Run(Op::Ready), SAMPLE_READY_CALIB);
    const std::optional<SAMPLE_ENTRY> entry = five.engine.BeginEntry(CALIB_VIN12_L);
    ASSERT_TRUE(entry.has_value());
    // 8000 to 10400 is four times the cell range of 2000 to 2600 mV.
    EXPECT_EQ(entry->range.min, 8000);
    EXPECT_EQ(entry->range.max, 10400);
}

// Ready's failures: what the box says and whether the data flash is left erased.
TEST(Sample, ReadyFailures) {
    // One Ready step that fails once, and what must follow: the return code, the box, and the
    // erased note, or none when Ready failed before erasing.
    struct ReadyCase {
        const char* name;
        int command;  // fails once; -1: the OperationStatus command
        int code;
        const char* box;
        const char* note;  // nullptr: nothing was erased
    };
    // Listed in Ready's order: series read, erase, reset, mode read. Only failures after the erase
    // was sent leave the close guard asking, and a failed erase only "may" have erased.
    const ReadyCase cases[] = {
        {.name = "series",
         .command = gauge::kSeriesCellCountCmd,
         .code = SAMPLE_READY_SERIES,
         .box = "Failed to read series number !\nPlease confirm the condition of IC/board/etc.",
         .note = nullptr},
        {.name = "erase",
         .command = gauge::kDataFlashEraseCmd,
         .code = SAMPLE_READY_ERASE,
         .box = "Failed to erase DataFlash !",
         .note = kDataFlashMayBeErasedNote},
        {.name = "reset",
         .command = gauge::kSoftwareResetCmd,
         .code = SAMPLE_READY_RESET,
         .box = "Failed to send S/W Reset !",
         .note = kDataFlashErasedNote},
        {.name = "mode",
         .command = -1,
         .code = SAMPLE_READY_MODE,
         .box = "Failed to obtain Mode !",
         .note = kDataFlashErasedNote},
    };
    for (const ReadyCase& c : cases) {
        SCOPED_TRACE(c.name);
        SampleWorld w(FiveCellFamily(), 5);
        const std::vector<uint8_t> before = w.world.Own();
        // The OperationStatus command comes from the link at run time, so -1 stands for it in the
        // table.
        const int command = c.command >= 0 ? c.command : int(Serial.OperationStatusCmd);
        w.world.gauge->InjectFault(sim::Fault::FailCommand(command, 1));
        EXPECT_EQ(w.engine.Run(Op::Ready), c.code);
        EXPECT_TRUE(w.world.ui.Shown(c.box)) << w.world.ui.LastText();
        EXPECT_EQ(w.engine.Incomplete(), c.note != nullptr);
        if (c.note != nullptr) {
            EXPECT_TRUE(w.world.ui.Shown(c.note)) << w.world.ui.LastText();
        }
        // Here the failed erase changes nothing in the simulated flash, so the data must equal
        // what it was before.
        if (c.note == nullptr || c.code == SAMPLE_READY_ERASE) {
            EXPECT_EQ(w.world.Own(), before);
        }
        // After any failed Ready, every target is closed and no entry dialog opens.
        for (const SAMPLE_CONTROL& ctl : w.engine.Family().controls) {
            EXPECT_FALSE(w.engine.Target(ctl.target).calibEnabled) << ctl.caption;
            EXPECT_FALSE(w.engine.BeginEntry(ctl.target).has_value()) << ctl.caption;
        }
        // eraseDf stays false on failure, so Calib and Ref remain refused.
        EXPECT_FALSE(w.engine.State().eraseDf);
    }
}

TEST(Sample, WholeModeWordDecides) {
    SampleWorld w(TenCellFamily(), 10);
    // The status word 0x0100 makes Ready return SAMPLE_READY_NOT_CALIB: the mode shows "non Calib"
    // in red.
    w.world.gauge->SetOperationStatus(0x0100);
    EXPECT_EQ(w.engine.Run(Op::Ready), SAMPLE_READY_NOT_CALIB);
    EXPECT_TRUE(w.world.ui.Shown("Transition failure in Initial Calibration mode !"));
    EXPECT_EQ(w.engine.State().mode, "non Calib");
    EXPECT_TRUE(w.engine.State().modeRed);
    // The mode mismatch is only reported; the targets open as after a successful Ready.
    EXPECT_TRUE(w.engine.Target(0).calibEnabled);  // Ready succeeded all the same
}

TEST(Sample, FailedCalibrationStaysOpen) {
    SampleWorld w(FiveCellFamily(), 5);
    ASSERT_EQ(w.engine.Run(Op::Ready), SAMPLE_READY_CALIB);
    // The simulated calibration fails this target; Calib returns 0, marks it NG and leaves it
    // enabled for a retry that returns 1.
    w.world.Calib().failedTargets = {CALIB_DISCHARGE};
    EXPECT_EQ(w.engine.Run(Op::Calib, CALIB_DISCHARGE), 0);
    EXPECT_TRUE(w.world.ui.Shown("Calibration failed !"));
    EXPECT_EQ(w.engine.Target(CALIB_DISCHARGE).calib.text, "NG");
    EXPECT_TRUE(w.engine.Target(CALIB_DISCHARGE).calibEnabled);
    w.world.Calib().failedTargets.clear();
    EXPECT_EQ(w.engine.Run(Op::Calib, CALIB_DISCHARGE), 1);
    EXPECT_EQ(w.engine.Target(CALIB_DISCHARGE).calib.text, "OK");
}

// CALIB_INVALID_LIMIT shuts the five-cell form's reference entry; the ten-cell form ignores it.
TEST(Sample, InvalidLimitShutsTheFiveCellEntry) {
    // The option is appended to the standard INI, so every other setting stays as in kIni.
    const std::string ini = std::string(kIni) + "CALIB_INVALID_LIMIT=1\n";
    SampleWorld five(FiveCellFamily(), 5, ini);
    ASSERT_EQ(five.engine.Run(Op::Ready), SAMPLE_READY_CALIB);
    EXPECT_FALSE(five.engine.BeginEntry(CALIB_CELL1_L).has_value());
    // The read-only box ignores typed text, so Ref sees an empty reference and refuses it with the
    // empty-value box.
    five.engine.SetText(CALIB_CELL1_L, "2300");  // read-only boxes take no typed text
    EXPECT_EQ(five.engine.Run(Op::Ref, CALIB_CELL1_L), -1);
    EXPECT_TRUE(five.world.ui.Shown("Reference value is empty !"));
    SampleWorld ten(TenCellFamily(), 10, ini);
    ASSERT_EQ(ten.engine.Run(Op::Ready), SAMPLE_READY_CALIB);
    EXPECT_TRUE(ten.engine.BeginEntry(CALIB90_CELL1_L).has_value());
}

TEST(Sample, ControlGroup) {
    SampleWorld w(TenCellFamily(), 10);
    // Cancel on the question must send nothing and leave the close guard off.
    w.world.ui.Expect(platform::Answer::Cancel, "Do you erase the DataFlash ?");
    w.engine.OnBtnEraseDF();
    EXPECT_TRUE(w.world.gauge->Log().empty());
    EXPECT_FALSE(w.engine.Incomplete());
    w.world.ui.Expect(platform::Answer::Ok, "Do you erase the DataFlash ?");
    w.engine.OnBtnEraseDF();
    EXPECT_EQ(w.world.ui.LastText(), "Sent DataFlash Eraset command.");
    // Ok erases the whole Own area to 0xFF and turns the close guard on.
    EXPECT_EQ(w.world.Own(), std::vector<uint8_t>(kOwnSize, 0xFF));
    EXPECT_TRUE(w.engine.Incomplete());
    w.engine.OnBtnReset();
    EXPECT_EQ(w.world.ui.LastText(), "Sent S/W Reset command.");
    w.engine.OnBtnMode();
    // A reset on an erased data flash puts the gauge in "Calib" mode.
    EXPECT_EQ(w.engine.State().mode, "Calib");
    // The ten-cell form resets through the subcommand register, so failing that command once fails
    // the reset.
    w.world.gauge->InjectFault(sim::Fault::FailCommand(gauge::kSubcommandCmd, 1));
    w.engine.OnBtnReset();
    EXPECT_EQ(w.world.ui.LastText(), "Failed to send S/W Reset command !");
    w.world.gauge->InjectFault(sim::Fault::FailCommand(int(Serial.OperationStatusCmd), 1));
    w.engine.OnBtnMode();
    // A failed mode read shows "error" in red rather than keeping the last mode.
    EXPECT_EQ(w.engine.State().mode, "error");
    EXPECT_TRUE(w.engine.State().modeRed);
}

// Erase DF after Setting > Port went to another unit is refused as Calib and Ref are, before its question:
// the other unit's data flash stays as it was. Back on the port Ready erased, Erase DF asks again.
TEST(Sample, EraseDfStaysOnThePortReadyErased) {
    for (const FamilyCase& f : kFamilies) {
        SCOPED_TRACE(f.name);
        SampleWorld w(f.family, 5);
        // AddUnits puts further gauges on other ports; Ready erases only the one on kPortA.
        w.world.AddUnits();
        ASSERT_EQ(w.engine.Run(Op::Ready), SAMPLE_READY_CALIB) << w.world.ui.LastText();
        ASSERT_TRUE(w.engine.State().eraseDf);
        const auto flashOf = [&](const char* port) {
            return w.world.GaugeOn(port)->ReadFlash(sim::kDataFlashStart, sim::kDataFlashSize);
        };
        // A snapshot of the other unit's data flash, compared after each Erase DF.
        const std::vector<uint8_t> twin = flashOf(kPortC);
        CalibWorld::SwitchPort(kPortC);
        w.world.ui.ClearRecord();
        w.engine.OnBtnEraseDF();  // no answer queued: a question would fail the test
        // Exactly one box, the refusal, and no question: Erase DF is refused before it would ask.
        ASSERT_EQ(w.world.ui.Texts().size(), 1u);
        EXPECT_EQ(w.world.ui.LastText(),
                  "The port was changed since Ready: Ready erased the data flash of the gauge on COM1.\n"
                  "The gauge on COM2 is not calibrated in this form: switch the port back to COM1 (Setting > "
                  "Port).");
        EXPECT_EQ(flashOf(kPortC), twin);
        CalibWorld::SwitchPort(kPortA);
        // Back on COM1 the refusal no longer applies, so the question comes and the erase goes to
        // that gauge alone.
        w.world.ui.Expect(platform::Answer::Ok, "Do you erase the DataFlash ?");
        w.engine.OnBtnEraseDF();
        EXPECT_EQ(w.world.ui.LastText(), "Sent DataFlash Eraset command.");
        EXPECT_EQ(flashOf(kPortC), twin);
    }
}

}  // namespace

// The easy calibration forms, headless against the simulated gauge: what each button sends, the Ready ->
// execute -> Finish run of both families, and the fault runs that must never lose the Own data.
#include <gtest/gtest.h>

#include "calibration/EasyEngine.h"
#include "calibration/tests/EasyWorld.h"
#include "link/BootProtocol.h"

namespace {

using namespace calibtest;
using Op = CEasyEngine::Op;

// One row of the plan table: the form family and device to define, the step whose button is
// pressed, the block and one-point flags, the value typed, and the expected (target, reference)
// pairs, command codes and status text. In every row a code is 0x100 plus a target number, e.g.
// 0x10C for target 12 and 0x12C for target 44.
struct PlanCase {
    EasyFamily family;
    const char* device;
    const char* step;
    bool block, onePoint;
    long value;
    std::vector<std::pair<int, long>> refs;
    std::vector<int> codes;
    const char* success;
};

// Only asks each button for its plan (PlanOf) without executing it, so no calibration runs. The
// rows show how the series count multiplies the per-cell value into the sum targets: five-cell Lv1
// at 3000 adds {10, 15000}, and ten-cell VoltH at 4000 adds 40000 for targets 35 and 37.
TEST(EasyPlan, WhatEachButtonSends) {
    const PlanCase cases[] = {
        {EasyFamily::FiveCell,
         "GLX7-L",
         "Lv1",
         true,
         false,
         3000,
         {{12, 3000}, {10, 15000}},
         {0x10C, 0x10A},
         "[Status]\nVoltage success."},
        {EasyFamily::FiveCell,
         "GLW7-A",
         "Hv1",
         true,
         true,
         4000,
         {{5, 4000}},
         {0x105},
         "[Status]\nVoltage and 0[A] Current success."},
        {EasyFamily::FiveCell,
         "GLX7-L",
         "Hv1",
         false,
         true,
         4000,
         {{5, 4000}},
         {0x105},
         "[Status]\nCell 1(H) and 0[A] Current success."},
        {EasyFamily::FiveCell,
         "GLX7-L",
         "Hv3",
         false,
         false,
         4000,
         {{7, 4000}},
         {0x107},
         "[Status]\nCell 3(H) success."},
        {EasyFamily::FiveCell,
         "GLX7-L",
         "Temp3",
         true,
         false,
         2980,
         {{18, 2980}},
         {0x112},
         "[Status]\nTemp.3 success."},
        {EasyFamily::FiveCell, "GLX7-L", "Zero", true, false, 0, {}, {0x10E}, "[Status]\nZero success."},
        {EasyFamily::TenCell,
         "GLX7-N",
         "VoltH",
         false,
         false,
         4000,
         {{33, 4000}, {35, 40000}, {37, 40000}},
         {0x121, 0x123, 0x125, 0x12B, 0x12C},
         "[Status]\nVoltage(H), PACKVoltage(H), TotalCellVoltage(H), MCU BG, and CREG2 success."},
        {EasyFamily::TenCell,
         "GLX7-U",
         "VoltL",
         false,
         false,
         2500,
         {{32, 2500}, {36, 25000}},
         {0x120, 0x124},
         "[Status]\nVoltage(L), PACKVoltage(L), and TotalCellVoltage(L) success."},
        {EasyFamily::TenCell,
         "GLX7-T",
         "VoltH",
         false,
         true,
         4000,
         {{33, 4000}, {37, 40000}},
         {0x121, 0x125, 0x12C},
         "[Status]\nVoltage(H), 0[A] Current, TotalCellVoltage(H), and CREG2 success."},
        {EasyFamily::TenCell,
         "GLX7-N",
         "Temp2",
         false,
         false,
         2980,
         {{41, 2980}},
         {0x129},
         "[Status]\nTemperature2 success."},
    };
    // A fresh world per row, because each row defines a different device and series count in the
    // process-wide definition tables; the world's destructor drops the tool before the next row
    // builds its own.
    for (const PlanCase& c : cases) {
        CalibWorld world(kEasyIni);
        const bool five = c.family == EasyFamily::FiveCell;
        // The series count set here is the multiplier seen in the rows' sum references: 5 for
        // five-cell rows, 10 for ten-cell rows.
        DefineEasy(world, five, c.device, {.series = five ? 5 : 10, .onePoint = c.onePoint});
        CEasyEngine e(c.family);
        e.OnInitialUpdate();
        // PlanOf is only asked after a successful Ready; on failure the last box text is printed
        // to show why Ready stopped.
        ASSERT_EQ(e.Run(Op::Ready), SAMPLE_EXIT_OK) << world.ui.LastText();
        e.SetBlockMode(c.block);
        const EASY_PLAN p = e.PlanOf(e.StepIndex(c.step), c.value);
        EXPECT_EQ(p.refs, c.refs) << c.device << " " << c.step;
        std::vector<int> codes;
        // Only the first member of each code pair is compared; the second member is not checked
        // here.
        for (const auto& code : p.codes) codes.push_back(code.first);
        EXPECT_EQ(codes, c.codes) << c.device << " " << c.step;
        EXPECT_EQ(p.success, c.success);
    }
}

// Five cells: Ready reads the counts and the references, blanks only the calibration parameters; Finish keeps
// everything but the fresh calibration values.
TEST(Easy, FiveCellCalibrationKeepsTheRestOfOwn) {
    // Two parallel and three series cells: the info text echoes both counts, and steps beyond the
    // third cell, such as Hv4, show "-" and stay disabled.
    CalibWorld world(kEasyIni);
    DefineEasy(world, true, "GLX7-L", {.parallel = 2, .series = 3});
    // The expectation is taken before Ready, because Ready blanks the references (0x60 reads
    // 0xFFFF below) and Finish must bring the rest back.
    std::vector<uint8_t> expected = world.Own();
    CEasyEngine e(EasyFamily::FiveCell);
    e.OnInitialUpdate();
    EXPECT_EQ(e.State().step[size_t(e.StepIndex("Lv1"))].caption, "Volt");
    EXPECT_FALSE(e.State().step[size_t(e.StepIndex("Lv2"))].visible);
    EXPECT_FALSE(e.State().step[size_t(e.StepIndex("Temp3"))].visible);  // no third thermistor named
    ASSERT_EQ(e.Run(Op::Ready), SAMPLE_EXIT_OK) << world.ui.LastText();
    EXPECT_EQ(e.State().info,
              "Parallel Num\t: 2 cell\nSeries Num\t: 3 cell\nCalib mode\t: 2 point calibration mode");
    EXPECT_EQ(e.finished, 0);
    // The low status byte is compared with 0x20 here and again at the end, where Finish must have
    // left it otherwise.
    EXPECT_EQ(world.gauge->OperationStatus() & 0xFF, 0x20);
    EXPECT_EQ(OwnWord(world.Own(), 0x60), 0xFFFF);           // a reference blanked
    EXPECT_EQ(OwnWord(world.Own(), kSerialOffset), 0x1234);  // the serial number stays meanwhile
    // The reference boxes are filled from the Own words read at Ready: 2300 is UnitOwn's cell-low
    // reference.
    EXPECT_EQ(e.State().step[size_t(e.StepIndex("Lv1"))].ref, "2300");
    EXPECT_EQ(e.State().step[size_t(e.StepIndex("Temp1"))].ref, "25.1");
    EXPECT_EQ(e.State().step[size_t(e.StepIndex("Hv4"))].ref, "-");  // beyond the series count
    EXPECT_FALSE(e.State().step[size_t(e.StepIndex("Hv4"))].enabled);
    EXPECT_TRUE(e.State().step[size_t(e.StepIndex("Vin12H"))].enabled);

    // A refused entry returns -1 and executes nothing; a successful execute returns 0 and marks
    // the step "OK".
    e.State().step[size_t(e.StepIndex("Lv1"))].ref = "2.4";  // whole millivolts only
    EXPECT_EQ(e.Run(Op::Execute, e.StepIndex("Lv1")), -1);
    e.State().step[size_t(e.StepIndex("Lv1"))].ref = "2400";
    ASSERT_EQ(e.Run(Op::Execute, e.StepIndex("Lv1")), 0) << e.Status();
    EXPECT_EQ(e.State().step[size_t(e.StepIndex("Lv1"))].result, "OK");
    EXPECT_EQ(e.Status(), "[Status]\nVoltage success.");
    // The typed 25.06 is expected below as word 2980 for target 16; the 25.1 shown above came from
    // the unit's word 2981.
    e.State().step[size_t(e.StepIndex("Temp1"))].ref = "25.06";
    ASSERT_EQ(e.Run(Op::Execute, e.StepIndex("Temp1")), 0);
    // Executing the discharge step asks a question, so the scripted Yes is queued before the run.
    world.ui.Expect(platform::Answer::Yes, "Are you ready to supply the reference value ?");
    e.State().step[size_t(e.StepIndex("Dsg"))].ref = "3000";
    ASSERT_EQ(e.Run(Op::Execute, e.StepIndex("Dsg")), 0);
    ASSERT_EQ(e.Run(Op::Finish), SAMPLE_EXIT_OK) << world.ui.LastText();
    EXPECT_EQ(e.Status(), "[Status]\nInitial Calibration was successful !");
    EXPECT_EQ(e.finished, 1);
    EXPECT_EQ(e.State().step[size_t(e.StepIndex("Zero"))].result, "-");
    EXPECT_FALSE(e.State().after[0].empty());

    // Each executed target (Lv1 12, its sum 10, Temp1 16, Dsg 15) is expected to hold 0x4000 plus
    // its number as its result word. Its reference holds what was sent: 2400, 7200 (3 series ×
    // 2400), 2980 and 3000.
    for (int t : {12, 10, 16, 15}) SetOwnWord(expected, 2 * t, 0x4000 + t);
    SetOwnWord(expected, 0x60 + 2 * 12, 2400);
    SetOwnWord(expected, 0x60 + 2 * 10, 7200);
    SetOwnWord(expected, 0x60 + 2 * 16, 2980);
    SetOwnWord(expected, 0x60 + 2 * 15, 3000);
    // The whole area is compared, so serial number, gain, reserved bytes and every unexecuted
    // calibration word must equal the pre-Ready snapshot.
    EXPECT_EQ(world.Own(), expected);
    EXPECT_NE(world.gauge->OperationStatus() & 0xFF, 0x20);
}

TEST(Easy, TenCellCalibrationWithRestart) {
    CalibWorld world(kEasyIni);
    DefineEasy(world, false, "GLX7-N", {.series = 10});
    std::vector<uint8_t> expected = world.Own();
    CEasyEngine e(EasyFamily::TenCell);
    e.OnInitialUpdate();
    ASSERT_EQ(e.Run(Op::Ready), SAMPLE_EXIT_OK) << world.ui.LastText();
    EXPECT_EQ(e.State().step[size_t(e.StepIndex("VoltH"))].ref, "2981");  // the unit's word at HV1
    e.State().step[size_t(e.StepIndex("VoltH"))].ref = "4100";
    ASSERT_EQ(e.Run(Op::Execute, e.StepIndex("VoltH")), 0) << e.Status();
    ASSERT_EQ(e.Run(Op::Execute, e.StepIndex("Zero")), 0);
    world.gauge->ClearLog();
    ASSERT_EQ(e.Run(Op::Finish), SAMPLE_EXIT_OK) << world.ui.LastText();
    EXPECT_EQ(e.Status(), "[Status]\nInitial Calibration was successful !");
    // VoltH's five codes plus the Zero step give six result words, 0x4000 + t each. The references
    // are 4100 for the cell and 41000 for targets 35 and 37 (10 series × 4100).
    for (int t : {33, 35, 37, 43, 44, 38}) SetOwnWord(expected, 2 * t, 0x4000 + t);
    SetOwnWord(expected, 0x60 + 2 * 33, 4100);
    SetOwnWord(expected, 0x60 + 2 * 35, 41000);
    SetOwnWord(expected, 0x60 + 2 * 37, 41000);
    EXPECT_EQ(world.Own(), expected);
    // A step never executed keeps "-" as its result after Finish.
    EXPECT_EQ(e.State().step[size_t(e.StepIndex("VoltL"))].result, "-");
}

// A failed execute shows "NG"; a refused reference sends nothing.
TEST(Easy, FailedExecuteAndRefusedReferences) {
    // Each bad entry below must be refused before anything reaches the gauge, which the unchanged
    // execute counter proves.
    CalibWorld world(kEasyIni);
    DefineEasy(world, false, "GLX7-N", {.series = 10});
    CEasyEngine e(EasyFamily::TenCell);
    e.OnInitialUpdate();
    ASSERT_EQ(e.Run(Op::Ready), SAMPLE_EXIT_OK);
    const int executes = world.Calib().executes;
    const int temp = e.StepIndex("Temp1");
    for (const char* text : {"", "abc", "41", "-1", "1e3"}) {
        e.State().step[size_t(temp)].ref = text;
        EXPECT_EQ(e.Run(Op::Execute, temp), -1) << text;
    }
    EXPECT_EQ(world.Calib().executes, executes);
    EXPECT_TRUE(world.ui.Shown("Reference value is empty !"));
    // The simulated calibration is told to fail target 40; the Temp1 execute then returns 1 and
    // shows "NG" and a failure status.
    world.Calib().failedTargets = {40};
    e.State().step[size_t(temp)].ref = "25";
    EXPECT_EQ(e.Run(Op::Execute, temp), 1);
    EXPECT_EQ(e.State().step[size_t(temp)].result, "NG");
    EXPECT_EQ(e.Status(), "[Status]\nTemperature failure.");
    // A failed step is disabled, so it cannot be retried within this run.
    EXPECT_FALSE(e.State().step[size_t(temp)].enabled);
}

// In 1-point mode the five-cell form takes no low point: its buttons stay off and its boxes take no entry.
TEST(Easy, OnePointLeavesTheLowPointsOut) {
    // One-point mode is set only in the definition; the engine learns it at Ready, as OnePoint()
    // shows afterwards.
    CalibWorld world(kEasyIni);
    DefineEasy(world, true, "GLX7-L", {.onePoint = true});
    CEasyEngine e(EasyFamily::FiveCell);
    e.OnInitialUpdate();
    EXPECT_FALSE(e.RefEntryAllowed(e.StepIndex("Hv1")));  // nothing pending before Ready
    ASSERT_EQ(e.Run(Op::Ready), SAMPLE_EXIT_OK) << world.ui.LastText();
    EXPECT_TRUE(e.OnePoint());
    EXPECT_NE(e.State().voltageText.find("0[A] Current"), std::string::npos);
    // Every low-point step is disabled and its box refuses entry; Lv1 shows "-".
    for (const char* low : {"Lv1", "Vin12L", "Zero"}) {
        EXPECT_FALSE(e.State().step[size_t(e.StepIndex(low))].enabled) << low;
        EXPECT_FALSE(e.RefEntryAllowed(e.StepIndex(low))) << low;
    }
    EXPECT_EQ(e.State().step[size_t(e.StepIndex("Lv1"))].ref, "-");
    EXPECT_TRUE(e.RefEntryAllowed(e.StepIndex("Hv1")));
    // The high sum step's upper limit is five cells at 4500 each, 22500.
    EXPECT_EQ(e.RangeOf(e.StepIndex("Vin12H")).max, 5 * 4500);
    e.State().step[size_t(e.StepIndex("Hv1"))].ref = "4100";
    ASSERT_EQ(e.Run(Op::Execute, e.StepIndex("Hv1")), 0);
    EXPECT_EQ(e.Status(), "[Status]\nVoltage and 0[A] Current success.");
    EXPECT_FALSE(e.RefEntryAllowed(e.StepIndex("Hv1")));  // done
}

// Nothing is erased when the configuration lacks what Ready needs.
TEST(Easy, ReadyRefusesBeforeTouchingOwn) {
    {
        // Without a series count in the definition, Ready refuses with a box, leaves Own byte for
        // byte as it was, and reports the run as finished since no backup waits.
        CalibWorld world(kEasyIni);
        DefineEasy(world, false, "GLX7-N", {.withSeries = false});
        const std::vector<uint8_t> before = world.Own();
        CEasyEngine e(EasyFamily::TenCell);
        e.OnInitialUpdate();
        EXPECT_EQ(e.Run(Op::Ready), CEasyEngine::kRefused);
        EXPECT_TRUE(world.ui.Shown("The number of series/parallel/calibration mode was not detected!"));
        EXPECT_EQ(world.Own(), before);
        EXPECT_EQ(e.finished, 1);
    }
    {
        CalibWorld world(kEasyIni);
        DefineEasy(world, true, "GLX7-L");
        // A reference parameter renamed so the name check fails: Ready refuses and the gauge stays
        // in normal mode, never entering boot.
        std::snprintf(XmlFile.MemParam[48 + 15].Name, 128, "Current reference");  // the discharge name
        const std::vector<uint8_t> before = world.Own();
        CEasyEngine e(EasyFamily::FiveCell);
        e.OnInitialUpdate();
        EXPECT_EQ(e.Run(Op::Ready), CEasyEngine::kRefused);
        EXPECT_TRUE(world.ui.Shown("Naming error of paramters of Configuration file !"));
        EXPECT_EQ(world.Own(), before);
        EXPECT_EQ(world.gauge->GetMode(), sim::Mode::Normal);
    }
    // The boot firmware refuses: both forms say so in a box, as the other writers do.
    for (const EasyFamily family : {EasyFamily::TenCell, EasyFamily::FiveCell}) {
        // The enter-boot command is made to fail for both families; the same message appears in
        // the box and in the status, and Own is untouched.
        CalibWorld world(kEasyIni);
        DefineEasy(world, family == EasyFamily::FiveCell, "GLX7-N", {.series = 10});
        const std::vector<uint8_t> before = world.Own();
        CEasyEngine e(family);
        e.OnInitialUpdate();
        world.gauge->InjectFault(
            sim::Fault::FailCommand(boot::kCmdEnterBoot, -1, LINK_ERR_NACK, sim::Mode::Normal));
        EXPECT_EQ(e.Run(Op::Ready), CEasyEngine::kRefused);
        EXPECT_EQ(world.ui.LastText(), "Failed to move Flash Update Mode !");
        EXPECT_EQ(e.Status(), "[Status]\nFailed to move Flash Update Mode !");
        EXPECT_EQ(world.Own(), before);
    }
}

// A page write fails in Finish: the close guard holds, the form never says the calibration succeeded, and
// Finish again keeps the new calibration values and the unit's other data.
TEST(Easy, FailedWriteBackThenFinishAgain) {
    CalibWorld world(kEasyIni);
    DefineEasy(world, true, "GLX7-L");
    CEasyEngine e(EasyFamily::FiveCell);
    e.OnInitialUpdate();
    ASSERT_EQ(e.Run(Op::Ready), SAMPLE_EXIT_OK);
    e.State().step[size_t(e.StepIndex("Hv1"))].ref = "4000";
    ASSERT_EQ(e.Run(Op::Execute, e.StepIndex("Hv1")), 0);
    // A page write NACKs during Finish: it returns SAMPLE_EXIT_WRITE, says the Own area is left,
    // and keeps finish set and finished at 0, so Finish stays available.
    world.gauge->InjectFault(sim::Fault::FailCommand(boot::kCmdPageWrite, 2, LINK_ERR_NACK, sim::Mode::Boot));
    EXPECT_EQ(e.Run(Op::Finish), SAMPLE_EXIT_WRITE);
    EXPECT_FALSE(world.ui.Shown("successful"));
    EXPECT_TRUE(world.ui.Shown("Own data area is left"));
    EXPECT_EQ(e.finished, 0);
    EXPECT_TRUE(e.State().finish);
    // The second Finish writes Hv1's result (0x4000 + 13) and reference (4000) for target 13 and
    // restores the serial number 0x1234.
    ASSERT_EQ(e.Run(Op::Finish), SAMPLE_EXIT_OK) << world.ui.LastText();
    EXPECT_EQ(OwnWord(world.Own(), 2 * 13), 0x4000 + 13);
    EXPECT_EQ(OwnWord(world.Own(), 0x60 + 2 * 13), 4000);
    EXPECT_EQ(OwnWord(world.Own(), kSerialOffset), 0x1234);
    EXPECT_EQ(e.finished, 1);
}

// Ready fails after the write-back (the gauge stays out of calibration mode); Ready again reuses the kept
// backup; Finish restores the unit's data.
TEST(Easy, RepeatedReadyReusesTheBackup) {
    CalibWorld world(kEasyIni);
    DefineEasy(world, false, "GLX7-N", {.series = 10});
    const std::vector<uint8_t> before = world.Own();
    CEasyEngine e(EasyFamily::TenCell);
    e.OnInitialUpdate();
    // With modeOnBlank off the gauge does not enter calibration mode after blanking, so Ready
    // fails with SAMPLE_EXIT_NOT_CALIB_MODE while the backup stays pending.
    world.Calib().modeOnBlank = false;
    EXPECT_EQ(e.Run(Op::Ready), SAMPLE_EXIT_NOT_CALIB_MODE);
    EXPECT_EQ(e.finished, 0);
    EXPECT_TRUE(e.State().finish);
    world.Calib().modeOnBlank = true;
    // The second Ready asks whether to reuse the kept backup; answering Yes in advance makes it
    // read references from that backup, hence "2300".
    world.ui.Expect(platform::Answer::Yes, "Do you use them again ?");
    ASSERT_EQ(e.Run(Op::Ready), SAMPLE_EXIT_OK) << world.ui.LastText();
    EXPECT_EQ(e.State().step[size_t(e.StepIndex("VoltL"))].ref, "2300");
    // No step was executed, so Finish must restore the snapshot exactly.
    ASSERT_EQ(e.Run(Op::Finish), SAMPLE_EXIT_OK) << world.ui.LastText();
    EXPECT_EQ(world.Own(), before);
}

}  // namespace

// The calibration command protocol against the simulated gauge, and the strict reading of references.
#include <gtest/gtest.h>

#include "calibration/CalibProtocol.h"
#include "calibration/tests/CalibWorld.h"
#include "link/GaugeProtocol.h"

namespace {

using namespace calibtest;

// Counts the status polls in the gauge's log since its last clear: the word reads of the
// calibration control command.
int StatusReads(sim::CSimGauge& gauge) {
    int n = 0;
    for (const sim::LogEntry& e : gauge.Log())
        if (e.command == gauge::kCalibControlCmd && e.kind == smbus::Kind::ReadWord) ++n;
    return n;
}

// One document kind's poll budget: busyPolls is how many status reads the simulated gauge answers
// busy, reads the status reads expected, result the return of SendCalibCommand.
struct PollCase {
    CalibDocKind kind;
    int busyPolls;
    int result;
    int reads;
    const char* text;  // the box, "" for none
};

// The read count is the same whether the gauge finishes on the last allowed poll or never: Calib
// allows 1002 status reads, Calib90 and Calib90Std 102. So busyPolls 1001 still succeeds, and 5000
// times out with the timeout box.
TEST(CalibProtocol, PollCountPerDocument) {
    const PollCase cases[] = {
        {.kind = CalibDocKind::Calib, .busyPolls = 5000, .result = 0, .reads = 1002, .text = kCalibTimeout},
        {.kind = CalibDocKind::Calib, .busyPolls = 1001, .result = 1, .reads = 1002, .text = ""},
        {.kind = CalibDocKind::Calib90, .busyPolls = 5000, .result = 0, .reads = 102, .text = kCalibTimeout},
        {.kind = CalibDocKind::Calib90, .busyPolls = 101, .result = 1, .reads = 102, .text = ""},
        {.kind = CalibDocKind::Calib90Std,
         .busyPolls = 101,
         .result = 1,
         .reads = 102,
         .text = kCalibSucceeded},
        {.kind = CalibDocKind::Calib90Std,
         .busyPolls = 5000,
         .result = 0,
         .reads = 102,
         .text = kCalibTimeout},
    };
    for (const PollCase& c : cases) {
        CalibWorld world;
        world.Calib().busyPolls = c.busyPolls;
        CCalibDoc doc(c.kind);
        doc.OnNewDocument();
        // Cleared after opening the document so that only this command's polls are counted.
        world.gauge->ClearLog();
        EXPECT_EQ(doc.SendCalibCommand(gauge::kCalibExecute | 3), c.result) << TimingOf(c.kind).document;
        EXPECT_EQ(StatusReads(*world.gauge), c.reads) << TimingOf(c.kind).document;
        EXPECT_EQ(world.ui.LastText(), c.text) << TimingOf(c.kind).document;
        // The link lease is released after every command, the timed-out ones included.
        EXPECT_FALSE(Serial.Leased());
    }
}

// Target 14 is made to fail. With easyCalib set, the failure still returns 0 but shows no box, and
// the success of target 15 shows none either.
TEST(CalibProtocol, FailedStatusAndEasyCalibSilence) {
    CalibWorld world;
    world.Calib().failedTargets = {14};
    CInitCalib90StdDoc doc;
    doc.OnNewDocument();
    EXPECT_EQ(doc.SendCalibCommand(gauge::kCalibExecute | 14), 0);
    EXPECT_EQ(world.ui.LastText(), kCalibFailed);
    world.ui.ClearRecord();
    theApp.easyCalib = 1;
    EXPECT_EQ(doc.SendCalibCommand(gauge::kCalibExecute | 14), 0);
    EXPECT_EQ(doc.SendCalibCommand(gauge::kCalibExecute | 15), 1);
    EXPECT_TRUE(world.ui.Texts().empty());
}

TEST(CalibProtocol, ReferenceIsStoredVerifiedAndReadBack) {
    CalibWorld world;
    CInitCalibDoc doc;
    doc.OnNewDocument();
    // The reference is written and then read back; the write returns 1 only when the read-back
    // matches.
    EXPECT_EQ(doc.WriteRefData(CALIB_DISCHARGE, 3100), 1);
    long values[14] = {};
    ASSERT_EQ(doc.ReadRefData(values), 1);
    EXPECT_EQ(values[12], 3100);  // slot 12 <- target 15
    // A gauge that keeps another value: the read-back tells.
    world.gauge->SetHandler(sim::Mode::Normal, gauge::kCalibReferenceCmd,
                            sim::Serve({.read = [] { return std::optional<uint16_t>(7); },
                                        .write = [](uint16_t) { return LINK_STATUS_OK; }}));
    // A gauge that always reads back 7 makes the verify fail, so the write returns 0 with the
    // verify box.
    EXPECT_EQ(doc.WriteRefData(CALIB_DISCHARGE, 3200), 0);
    EXPECT_EQ(world.ui.LastText(), "Verify Error !");
    // A value the word cannot carry is never sent cut to 16 bits.
    world.gauge->ClearLog();
    // 68536 does not fit 16 bits and is refused before any transaction, so the log stays empty.
    EXPECT_EQ(doc.WriteRefData(CALIB_DISCHARGE, 65536 + 3000), 0);
    EXPECT_EQ(world.ui.LastText(), kRefOutOfWord);
    EXPECT_TRUE(world.gauge->Log().empty());
}

// The option's first character is read as a digit: "10" gives 1 and "7" gives 7, while "x" and the
// empty value give 0.
TEST(CalibProtocol, InvalidLimitOptionReadsTheFirstCharacter) {
    for (const auto& [value, flag] : {std::pair{"10", 1}, {"x", 0}, {"0", 0}, {"", 0}, {"7", 7}}) {
        CalibWorld world(std::string(kIni) + "CALIB_INVALID_LIMIT=" + value + "\n");
        CInitCalibDoc doc;
        doc.OnNewDocument();
        int got = -1;
        EXPECT_EQ(doc.GetInvalidLimitFlag(&got), 1);
        EXPECT_EQ(got, flag) << value;
    }
}

// Bit 0x0800 alone means done and bit 0x0400 alone means failed, whatever the low byte holds. Both
// bits (0x0C00) or neither reads as busy.
TEST(CalibProtocol, StatusClassifier) {
    EXPECT_EQ(ClassifyCalibStatus(0x0800), CalibStatus::Done);
    EXPECT_EQ(ClassifyCalibStatus(0x08FF), CalibStatus::Done);
    EXPECT_EQ(ClassifyCalibStatus(0x0400), CalibStatus::Failed);
    EXPECT_EQ(ClassifyCalibStatus(0x0C00), CalibStatus::Busy);
    EXPECT_EQ(ClassifyCalibStatus(0x0000), CalibStatus::Busy);
}

// The range is optional, yet a missing range still bounds the value: 70000 mV and -1 A are both
// out of range.
struct RefCase {
    const char* text;
    RefUnit unit;
    std::optional<REF_RANGE> range;
    RefError error;
    long value;
};

// Spaces around the number are allowed, but trailing text and a fraction of a millivolt are not.
// Volts become millivolts, so 1.001 gives 1001. Degrees become tenths plus 2730, with anything
// past a tenth dropped: 25 and 25.06 both give 2980, and -10.05 gives 2629.
TEST(CalibProtocol, ReferencesAreReadStrictlyAndExactly) {
    const REF_RANGE cell{.max = 2600, .min = 2000, .unitKind = 1};
    const REF_RANGE temp{.max = 40, .min = 0, .unitKind = 3};
    const RefCase cases[] = {
        {.text = "2300", .unit = RefUnit::MilliVolt, .range = cell, .error = RefError::None, .value = 2300},
        {.text = " 2300 ", .unit = RefUnit::MilliVolt, .range = cell, .error = RefError::None, .value = 2300},
        {.text = "", .unit = RefUnit::MilliVolt, .range = cell, .error = RefError::Empty, .value = 0},
        {.text = "abc", .unit = RefUnit::MilliVolt, .range = cell, .error = RefError::NotANumber, .value = 0},
        {.text = "23x0",
         .unit = RefUnit::MilliVolt,
         .range = cell,
         .error = RefError::NotANumber,
         .value = 0},
        {.text = "2300.5",
         .unit = RefUnit::MilliVolt,
         .range = cell,
         .error = RefError::NotANumber,
         .value = 0},
        {.text = "1999",
         .unit = RefUnit::MilliVolt,
         .range = cell,
         .error = RefError::OutOfRange,
         .value = 0},
        {.text = "70000", .unit = RefUnit::MilliVolt, .range = {}, .error = RefError::OutOfRange, .value = 0},
        {.text = "25", .unit = RefUnit::DegC, .range = temp, .error = RefError::None, .value = 2980},
        {.text = "25.06", .unit = RefUnit::DegC, .range = temp, .error = RefError::None, .value = 2980},
        {.text = "-10.05", .unit = RefUnit::DegC, .range = {}, .error = RefError::None, .value = 2629},
        {.text = "41", .unit = RefUnit::DegC, .range = temp, .error = RefError::OutOfRange, .value = 0},
        {.text = "1.001", .unit = RefUnit::Volt, .range = {}, .error = RefError::None, .value = 1001},
        {.text = "3.7", .unit = RefUnit::Volt, .range = {}, .error = RefError::None, .value = 3700},
        {.text = "-1", .unit = RefUnit::Amp, .range = {}, .error = RefError::OutOfRange, .value = 0},
        {.text = ".", .unit = RefUnit::Volt, .range = {}, .error = RefError::NotANumber, .value = 0},
    };
    for (const RefCase& c : cases) {
        const REF_VALUE v = ParseReference(c.text, c.unit, c.range);
        EXPECT_EQ(v.error, c.error) << '"' << c.text << '"';
        // The value is compared only for accepted text; rejected text reports its error alone.
        if (c.error == RefError::None) {
            EXPECT_EQ(v.value, c.value) << c.text;
        }
    }
    // The series row scales the cell range by the series count: 4 × 2000 = 8000 and 4 × 2600 =
    // 10400.
    EXPECT_EQ(RangeOf(RefRow::SeriesLow, 4).min, 8000);
    EXPECT_EQ(RangeOf(RefRow::SeriesLow, 4).max, 10400);
}

}  // namespace

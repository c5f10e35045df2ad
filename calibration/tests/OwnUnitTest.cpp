// What an Own area read from a gauge holds against a unit's backup: erased, written in part, the unit's
// data (with its calibration blank, rewritten or unchanged), or another unit's, and the words that say so.
#include <gtest/gtest.h>

#include <functional>

#include "calibration/OwnUnit.h"

namespace {

// Two calibration parameters, then the unit's own: its serial number and a gain.
const std::vector<OWN_PARAM> kParams = {
    {.name = "Initial calibration of cell 1 (low)", .offset = 0, .size = 2, .calibration = true},
    {.name = "Reference value of cell 1 (low)", .offset = 2, .size = 2, .calibration = true},
    {.name = "Unit Serial Number", .offset = 4, .size = 2, .calibration = false},
    {.name = "CC Gain", .offset = 6, .size = 2, .calibration = false},
};
// Each parameter is a little-endian word, so the backup holds initial calibration 0x4010,
// reference 0x08FC (2300), Unit Serial Number 0x1234 and CC Gain 0x0100; every case below is read
// against these eight bytes.
const std::vector<uint8_t> kBackup = {0x10, 0x40, 0xFC, 0x08, 0x34, 0x12, 0x00, 0x01};

// One reading of the Own area and what Look must make of it: now is what the gauge returned (empty
// for a failed read), holds, complete and text the expected kind, Complete() and words.
struct LOOK_CASE {
    const char* what;
    std::vector<uint8_t> now;
    OwnHolds holds;
    bool complete;
    const char* text;
};

// Bytes 0 to 3 are calibration parameters and bytes 4 to 7 the unit's own. So 0x00,0x40 over an
// erased area stays Erased; 0xFF in bytes 6 and 7 alone is Partial ("2 of 4 bytes"); blank
// calibration with a matching serial and gain is TheUnit but incomplete; and a serial of 0x5678 or
// a gain of 0x0102 is AnotherUnit. An erased serial (0xFFFF) is not listed among the differing
// parameters, but the gain is.
const LOOK_CASE kCases[] = {
    {.what = "unread", .now = {}, .holds = OwnHolds::Unread, .complete = false, .text = "could not be read"},
    {.what = "erased",
     .now = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
     .holds = OwnHolds::Erased,
     .complete = false,
     .text = "reads erased (all 0xFF)"},
    {.what = "erased, one target calibrated since",
     .now = {0x00, 0x40, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
     .holds = OwnHolds::Erased,
     .complete = false,
     .text = "reads erased but for 1 calibration parameter written since"},
    {.what = "a write that did not end",
     .now = {0x10, 0x40, 0xFC, 0x08, 0x34, 0x12, 0xFF, 0xFF},
     .holds = OwnHolds::Partial,
     .complete = false,
     .text =
         "is written only in part (2 of the unit's 4 bytes outside the calibration parameters read 0xFF)"},
    {.what = "unchanged",
     .now = kBackup,
     .holds = OwnHolds::TheUnit,
     .complete = true,
     .text = "holds the backup's Own data unchanged"},
    {.what = "calibration blank",
     .now = {0xFF, 0xFF, 0xFF, 0xFF, 0x34, 0x12, 0x00, 0x01},
     .holds = OwnHolds::TheUnit,
     .complete = false,
     .text = "holds this unit's Own data (Unit Serial Number 0x1234) with 2 calibration parameters blank"},
    {.what = "calibrated since",
     .now = {0x00, 0x40, 0x60, 0x09, 0x34, 0x12, 0x00, 0x01},
     .holds = OwnHolds::TheUnit,
     .complete = true,
     .text = "holds this unit's Own data (Unit Serial Number 0x1234) with 2 calibration parameters written "
             "since the backup"},
    {.what = "another unit",
     .now = {0x10, 0x40, 0xFC, 0x08, 0x78, 0x56, 0x02, 0x01},
     .holds = OwnHolds::AnotherUnit,
     .complete = false,
     .text = "holds another unit's Own data: Unit Serial Number 0x5678 (the backup's: Unit Serial Number "
             "0x1234); they differ in Unit Serial Number, CC Gain"},
    {.what = "another unit, partly erased",
     .now = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x02, 0x01},
     .holds = OwnHolds::AnotherUnit,
     .complete = false,
     .text = "holds another unit's Own data: Unit Serial Number 0xFFFF (the backup's: Unit Serial Number "
             "0x1234); they differ in CC Gain"},
};

// Complete() is expected true only for the unchanged area and for the one whose calibration was
// rewritten since the backup.
TEST(OwnUnit, TheOwnAreaAgainstTheBackup) {
    for (const LOOK_CASE& c : kCases) {
        // SCOPED_TRACE adds the case's name to every failure inside this iteration, so one loop
        // reports which reading broke.
        SCOPED_TRACE(c.what);
        const OWN_LOOK look = ownunit::Look(c.now, kBackup, kParams);
        EXPECT_EQ(look.holds, c.holds);
        EXPECT_EQ(look.Complete(), c.complete);
        EXPECT_EQ(look.text, c.text);
    }
}

// "Reference of lv1" counts as well as "Reference value of …", while the unit's names (serial,
// gains, reserved, check code) never do.
TEST(OwnUnit, CalibrationNamesAreThoseACalibrationWrites) {
    for (const char* name :
         {"Initial calibration of current", "Reference value of temperature", "Reference of lv1"})
        EXPECT_TRUE(ownunit::IsCalibrationName(name)) << name;
    for (const char* name :
         {"Unit Serial Number", "CC Gain", "Reserved", "Own Check Code", "Cell1 Voltage Gain"})
        EXPECT_FALSE(ownunit::IsCalibrationName(name)) << name;
}

// A unit's parameters as a definition shows them: its serial number in hex, gain and offset in decimal, a
// gain in hex and a long reserved block, after one calibration parameter.
const std::vector<OWN_PARAM> kUnitParams = {
    {.name = "Reference value of cell 1 (low)", .offset = 0, .size = 2, .calibration = true, .disp = 1},
    {.name = "Unit Serial Number", .offset = 2, .size = 2, .calibration = false, .disp = 0},
    {.name = "Cell1 Voltage Gain", .offset = 4, .size = 2, .calibration = false, .disp = 1},
    {.name = "Cell1 Voltage Offset", .offset = 6, .size = 2, .calibration = false, .disp = 2},
    {.name = "CC Gain", .offset = 8, .size = 4, .calibration = false, .disp = 0},
    {.name = "Reserved", .offset = 12, .size = 8, .calibration = false, .disp = 0},
};

// A copy of a unit's Own area: serial 0x0A0A, gain 8000, offset 12, CC gain 0x00A1B2C3, reserved bytes 0 to
// 7; change edits it.
std::vector<uint8_t> Copy(const std::function<void(std::vector<uint8_t>&)>& change = {}) {
    // Little-endian fields: reference 0x0910, serial 0x0A0A, gain 0x1F40 = 8000, offset 0x000C =
    // 12, CC Gain 0xC3,0xB2,0xA1,0x00 = 0xA1B2C3, then reserved bytes 0 to 7 at offsets 12 to 19.
    std::vector<uint8_t> c = {0x10, 0x09, 0x0A, 0x0A, 0x40, 0x1F, 0x0C, 0x00, 0xC3, 0xB2,
                              0xA1, 0x00, 0,    1,    2,    3,    4,    5,    6,    7};
    // The change runs on a fresh vector, so each case's edit touches only its own copy.
    if (change) change(c);
    return c;
}

// words holds one string per copy, in the order of copies.
struct WORDS_CASE {
    const char* what;
    std::vector<std::vector<uint8_t>> copies;
    std::vector<std::string> words;
};

// Each edit and what it yields: c[4] = 0x4A turns the gain into 0x1F4A = 8010, and 0xFFF4 in bytes
// 6–7 reads -12 for the signed offset. c[9] = 0xB3 gives CC Gain 0xA1B3C3. c[17] is byte 5 of
// Reserved (12 + 5), so its words start at byte 5. The serial always leads, and a parameter is
// added only where some pair differs in it. Identical copies get identical words, and a
// calibration byte (c[0]) adds nothing.
const WORDS_CASE kWordsCases[] = {
    {.what = "serial numbers differ",
     .copies = {Copy(), Copy([](auto& c) { c[2] = 0x0B; })},
     .words = {"Unit Serial Number 0x0A0A", "Unit Serial Number 0x0A0B"}},
    {.what = "serial alike, the gain differs",
     .copies = {Copy(), Copy([](auto& c) { c[4] = 0x4A; })},
     .words = {"Unit Serial Number 0x0A0A; Cell1 Voltage Gain 8000",
               "Unit Serial Number 0x0A0A; Cell1 Voltage Gain 8010"}},
    {.what = "serial and gain alike, the offset differs",
     .copies = {Copy(), Copy([](auto& c) { c[6] = 0xF4, c[7] = 0xFF; })},
     .words = {"Unit Serial Number 0x0A0A; Cell1 Voltage Offset 12",
               "Unit Serial Number 0x0A0A; Cell1 Voltage Offset -12"}},
    {.what = "three copies, pairs apart in different parameters",
     .copies = {Copy(), Copy([](auto& c) { c[4] = 0x4A; }), Copy([](auto& c) { c[6] = 0x0D; })},
     .words = {"Unit Serial Number 0x0A0A; Cell1 Voltage Gain 8000; Cell1 Voltage Offset 12",
               "Unit Serial Number 0x0A0A; Cell1 Voltage Gain 8010; Cell1 Voltage Offset 12",
               "Unit Serial Number 0x0A0A; Cell1 Voltage Gain 8000; Cell1 Voltage Offset 13"}},
    {.what = "a hex gain and a long block",
     .copies = {Copy(), Copy([](auto& c) { c[9] = 0xB3; }), Copy([](auto& c) { c[17] = 0x55; })},
     .words = {"Unit Serial Number 0x0A0A; CC Gain 0xA1B2C3; Reserved, bytes 5 to 7: 050607",
               "Unit Serial Number 0x0A0A; CC Gain 0xA1B3C3; Reserved, bytes 5 to 7: 050607",
               "Unit Serial Number 0x0A0A; CC Gain 0xA1B2C3; Reserved, bytes 5 to 7: 550607"}},
    {.what = "two copies of one unit's data beside another unit's",
     .copies = {Copy(), Copy(), Copy([](auto& c) { c[4] = 0x4A; })},
     .words = {"Unit Serial Number 0x0A0A; Cell1 Voltage Gain 8000",
               "Unit Serial Number 0x0A0A; Cell1 Voltage Gain 8000",
               "Unit Serial Number 0x0A0A; Cell1 Voltage Gain 8010"}},
    {.what = "only the calibration differs: one unit",
     .copies = {Copy(), Copy([](auto& c) { c[0] = 0x11; })},
     .words = {"Unit Serial Number 0x0A0A", "Unit Serial Number 0x0A0A"}},
};

// The words name every two copies of different units apart, each value as the definition shows it.
TEST(OwnUnit, TellingWordsTellEveryTwoCopiesApart) {
    for (const WORDS_CASE& c : kWordsCases) {
        SCOPED_TRACE(c.what);
        // TellingWords gets every copy at once; the expected vector shows that a parameter
        // differing between any one pair appears in every copy's words.
        EXPECT_EQ(ownunit::TellingWords(c.copies, kUnitParams), c.words);
    }
}

// The label, which shows the Unit Serial Number, is worth checking only where the serial numbers tell the
// copies apart.
TEST(OwnUnit, TheSerialNumbersTellCopiesApartOnlyWhereTheyDiffer) {
    // Drops the calibration reference and the serial, leaving a definition with no Unit Serial
    // Number.
    const std::vector<OWN_PARAM> noSerial(kUnitParams.begin() + 2, kUnitParams.end());
    // A single copy has nothing to be told apart from, so the serial suffices.
    EXPECT_TRUE(ownunit::SerialsTellApart({Copy()}, kUnitParams));
    EXPECT_TRUE(ownunit::SerialsTellApart(kWordsCases[0].copies, kUnitParams));
    // Same serial, different gain: the label would not tell these two apart.
    EXPECT_FALSE(ownunit::SerialsTellApart(kWordsCases[1].copies, kUnitParams));
    // The second and third copies share serial 0x0A0B yet differ in gain, so one such pair is
    // enough to make this false.
    EXPECT_FALSE(ownunit::SerialsTellApart(
        {Copy(), Copy([](auto& c) { c[2] = 0x0B; }), Copy([](auto& c) { c[2] = 0x0B, c[4] = 0x4A; })},
        kUnitParams));
    // Copies that differ only in calibration count as one unit, so their equal serials still tell
    // them apart.
    EXPECT_TRUE(ownunit::SerialsTellApart(kWordsCases[6].copies, kUnitParams));
    // Without a serial parameter the answer is false even for one copy.
    EXPECT_FALSE(ownunit::SerialsTellApart({Copy()}, noSerial));
}

}  // namespace

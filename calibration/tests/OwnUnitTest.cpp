// What an Own area read from a gauge holds against a unit's backup: erased, written in part, the unit's
// data (with its calibration blank, rewritten or unchanged), or another unit's, and the words that say so.
#include <gtest/gtest.h>

#include "calibration/OwnUnit.h"

namespace {

// Two calibration parameters, then the unit's own: its serial number and a gain.
const std::vector<OWN_PARAM> kParams = {
    {.name = "Initial calibration of cell 1 (low)", .offset = 0, .size = 2, .calibration = true},
    {.name = "Reference value of cell 1 (low)", .offset = 2, .size = 2, .calibration = true},
    {.name = "Unit Serial Number", .offset = 4, .size = 2, .calibration = false},
    {.name = "CC Gain", .offset = 6, .size = 2, .calibration = false},
};
const std::vector<uint8_t> kBackup = {0x10, 0x40, 0xFC, 0x08, 0x34, 0x12, 0x00, 0x01};

struct LOOK_CASE {
    const char* what;
    std::vector<uint8_t> now;
    OwnHolds holds;
    bool complete;
    const char* text;
};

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

TEST(OwnUnit, TheOwnAreaAgainstTheBackup) {
    for (const LOOK_CASE& c : kCases) {
        SCOPED_TRACE(c.what);
        const OWN_LOOK look = ownunit::Look(c.now, kBackup, kParams);
        EXPECT_EQ(look.holds, c.holds);
        EXPECT_EQ(look.Complete(), c.complete);
        EXPECT_EQ(look.text, c.text);
    }
}

TEST(OwnUnit, CalibrationNamesAreThoseACalibrationWrites) {
    for (const char* name :
         {"Initial calibration of current", "Reference value of temperature", "Reference of lv1"})
        EXPECT_TRUE(ownunit::IsCalibrationName(name)) << name;
    for (const char* name :
         {"Unit Serial Number", "CC Gain", "Reserved", "Own Check Code", "Cell1 Voltage Gain"})
        EXPECT_FALSE(ownunit::IsCalibrationName(name)) << name;
}

}  // namespace

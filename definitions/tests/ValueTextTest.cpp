// Bytes to text by display type: each function's form of a type, and the differences between the forms
// that the functions' files and windows keep.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "definitions/ValueText.h"
#include "definitions/XmlFile.h"
#include "platform/Units.h"

namespace {

// One row holds a label printed on failure, the display type, the raw bytes (least significant
// first for numbers), the form, and the exact text expected.
struct Case {
    const char* what;
    int disp;
    std::vector<uint8_t> bytes;
    VALUE_FORM form;
    std::string text;
};

// kEditor shows two-byte temperatures as whole degrees and one-byte ones as the value minus 128,
// so 0x99 (153) reads 25.
constexpr VALUE_FORM kEditor{.temp = TempText::Degrees, .byteTemp = ByteTempText::Offset128};
constexpr VALUE_FORM kEditorHex{
    .hexDigits = true, .temp = TempText::Degrees, .byteTemp = ByteTempText::Offset128};
// kKelvin prints temperatures unconverted: 0x0BA4 reads 2980, and an erased 0xFFFF or 0xFF reads
// -1.
constexpr VALUE_FORM kKelvin{.temp = TempText::Raw16, .byteTemp = ByteTempText::Signed};
// Types 7 and 9 are not listed, so "word of no type" falls to OtherText::UpperWord and prints
// upper-case hex, while a listed hex type prints lower-case. Five block bytes exceed 32 bits and
// read 4294967295, and a lone signed 0xFF reads -1.
constexpr VALUE_FORM kLoggerWord{.types = ValueTypes({0, 1, 2, 3, 4, 5, 6, 8, 10, 11, 12}),
                                 .hex = HexText::WordLower,
                                 .word = true,
                                 .other = OtherText::UpperWord};
constexpr VALUE_FORM kWide{.temp = TempText::DegreesWide, .byteTemp = ByteTempText::Offset128};
constexpr VALUE_FORM kSignedWord{.temp = TempText::DegreesOfSignedWord};

class ValueTextCases : public ::testing::TestWithParam<Case> {};

TEST_P(ValueTextCases, ShowsItsText) {
    const Case& c = GetParam();
    EXPECT_EQ(ValueText(c.disp, c.bytes, int(c.bytes.size()), c.form), c.text) << c.what;
}

// The cases put 0 degrees C at 0x0AAA (2730) tenths of a kelvin. So 0x0BA4 = 2980 reads 25, 0x0AA5
// = 2725 is -0.5 truncated to 0, 0x0AA0 = 2720 reads -1 (FFFF in 16-bit hex), and 0xFFFF reads
// -273 signed or 6280 unsigned. The date 0x3A5A = 14938 = 29*512 + 2*32 + 26 gives year offset 29,
// month 2 and day 26, counted from 1980 by DISP_DATE and from 2000 by DISP_DATE_PLUS.
INSTANTIATE_TEST_SUITE_P(
    Forms, ValueTextCases,
    ::testing::Values(
        Case{"degrees", DISP_TEMP, {0xA4, 0x0B}, kEditor, "25"},
        Case{"degrees in hex", DISP_TEMP, {0xA4, 0x0B}, kEditorHex, "19"},
        Case{"degrees truncate toward zero", DISP_TEMP, {0xA5, 0x0A}, kEditor, "0"},
        Case{"below zero", DISP_TEMP, {0xA0, 0x0A}, kEditor, "-1"},
        Case{"below zero in hex", DISP_TEMP, {0xA0, 0x0A}, kEditorHex, "FFFF"},
        Case{"0.1 K as it stands", DISP_TEMP, {0xA4, 0x0B}, kKelvin, "2980"},
        Case{"erased word raw", DISP_TEMP, {0xFF, 0xFF}, kKelvin, "-1"},
        Case{"one byte from 128", DISP_TEMP, {0x99}, kEditor, "25"},
        Case{"erased byte raw", DISP_TEMP, {0xFF}, kKelvin, "-1"},
        Case{"tenths", DISP_TEMP, {0xB8, 0x0B}, VALUE_FORM{}, "27.0"},
        Case{"tenths at zero", DISP_TEMP, {0xAA, 0x0A}, VALUE_FORM{}, "0.0"},
        Case{"mAh", DISP_U_NUMBER, {0x00, 0x2E, 0x93, 0x02}, VALUE_FORM{.mah = true}, "3000"},
        Case{"date", DISP_DATE, {0x5A, 0x3A}, VALUE_FORM{}, "2009/02/26"},
        Case{"date+", DISP_DATE_PLUS, {0x5A, 0x3A}, VALUE_FORM{}, "2029/02/26"},
        Case{"string+ pieces",
             DISP_STRING_PLUS,
             {'A', 'B', 0, 'C', 'D', 0, 'E', 'F'},
             VALUE_FORM{},
             "AB CD EF"},
        Case{"string+ ends at an empty piece",
             DISP_STRING_PLUS,
             {'A', 'B', 0, 0, 'C', 'D'},
             VALUE_FORM{},
             "AB"},
        Case{"string+ with gaps",
             DISP_STRING_PLUS,
             {'A', 'B', 0, 0, 'C', 'D'},
             VALUE_FORM{.plus = PlusText::Gaps},
             "AB  CD"},
        Case{"hex most significant first", DISP_HEX, {0x34, 0x12}, VALUE_FORM{}, "1234"},
        Case{"binary in order", DISP_BINARY, {0x34, 0x12}, VALUE_FORM{}, "3412"},
        Case{"binary as decimal pairs", DISP_BINARY, {0x01, 0x12}, VALUE_FORM{.binaryDecimal = true}, "0118"},
        Case{"word hex", DISP_HEX, {0xB8, 0x0B}, kLoggerWord, "0bb8"},
        Case{"word of no type", 7, {0xB8, 0x0B}, kLoggerWord, "0BB8"},
        Case{"word unsigned", DISP_U_NUMBER, {0x00, 0x80}, kLoggerWord, "32768"},
        Case{"word signed", DISP_S_NUMBER, {0x00, 0x80}, kLoggerWord, "-32768"},
        Case{"block bytes", DISP_BINARY, {0xE8, 0x03}, kLoggerWord, "E803"},
        Case{"block hex", BASE_HEX_BLOCK, {0xE8, 0x03}, kLoggerWord, "03E8"},
        Case{"block number", BASE_DEC_BLOCK, {0xE8, 0x03}, kLoggerWord, "1000"},
        Case{"block signed", BASE_SDEC_BLOCK, {0x01, 0x02}, kLoggerWord, "513"},
        Case{"block signed word", BASE_SDEC_BLOCK, {0x00, 0x80}, kLoggerWord, "-32768"},
        Case{"block signed byte", BASE_SDEC_BLOCK, {0xFF}, kLoggerWord, "-1"},
        Case{"block beyond 32 bits", BASE_DEC_BLOCK, {1, 2, 3, 4, 5}, kLoggerWord, "4294967295"},
        Case{"field hex of two bytes", DISP_HEX, {0x12, 0x00}, VALUE_FORM{.hex = HexText::FieldDigits}, "12"},
        Case{"prefixed word", DISP_HEX, {0x12, 0x00}, VALUE_FORM{.hex = HexText::PrefixedWord}, "0x0012"},
        Case{"padded", DISP_HEX, {0x12, 0, 0, 0}, VALUE_FORM{.hex = HexText::Padded}, "00000012"},
        Case{"signed word degrees", DISP_TEMP, {0xFF, 0xFF}, kSignedWord, "-273"},
        Case{"unsigned word degrees", DISP_TEMP, {0xFF, 0xFF}, kEditor, "6280"},
        Case{"low byte from 128",
             DISP_TEMP,
             {0x99, 0x7F},
             VALUE_FORM{.temp = TempText::LowByteOffset128},
             "25"},
        Case{"other fixed",
             9,
             {1},
             VALUE_FORM{.other = OtherText::Fixed, .otherText = "Radix error"},
             "Radix error"}));

// The four-byte temperatures above the signed range: the editor counts the difference as a signed 32-bit
// number, the history readers in 64 bits.
TEST(ValueText, FourByteDegreesCountedInTwoWays) {
    // Removing the 0 degrees C offset leaves 0x80000000 + 10, just past INT32_MAX, which is where
    // the two forms part ways.
    const uint32_t raw = 0x80000000u + uint32_t(units::kZeroCelsiusDeciKelvin) + 10;
    EXPECT_EQ(ValueNumberText(DISP_TEMP, raw, 4, kEditor), "13109");
    EXPECT_EQ(ValueNumberText(DISP_TEMP, raw, 4, kWide), "-13107");
}

// The tenths of every word read the same as the difference from 0 degrees C divided by ten would.
TEST(ValueText, TenthsOfEveryWordAreTheDifferenceInTenths) {
    // Checks all 65536 words against printf's "%3.1f" of the difference in tenths. For example,
    // 3000 gives "27.0" and 2730 gives "0.0".
    for (uint32_t word = 0; word <= 0xFFFF; ++word) {
        char expected[32];
        std::snprintf(expected, sizeof expected, "%3.1f", (int(word) - units::kZeroCelsiusDeciKelvin) / 10.0);
        ASSERT_EQ(ValueTenthsText(word), expected) << word;
    }
}

// ValueFormShows is true only for types in the form's list, so DISP_HEX, a negative type and 40
// all read false.
TEST(ValueText, FormShowsOnlyItsTypes) {
    const VALUE_FORM numbers{.types = ValueTypes({DISP_U_NUMBER, DISP_TEMP})};
    EXPECT_TRUE(ValueFormShows(numbers, DISP_TEMP));
    EXPECT_FALSE(ValueFormShows(numbers, DISP_HEX));
    EXPECT_FALSE(ValueFormShows(numbers, -1));
    EXPECT_FALSE(ValueFormShows(numbers, 40));
}

}  // namespace

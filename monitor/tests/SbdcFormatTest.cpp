/*
 * Checks how the sbdc formatting helpers turn a command's read value, its sub-fields and an
 * extension entry into display text, and how they parse extension cells and quote CSV cells. Small
 * helpers build a zeroed command record and block or text READ_VALUEs. Each parameterized suite
 * has a case struct holding the inputs and the expected text, and a lambda that turns the case's
 * name into its test name. Tests call the formatters directly and compare strings. No state passes
 * between cases except the constant word kW0BB8.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "monitor/SbdcFormat.h"

using sbdc::READ_VALUE;

namespace {

// Builds a zero-initialised command record, so any member a case leaves unset stays zero; snprintf
// cuts a name longer than the name array and still terminates it.
ST_SBDC_CMD_INFO Command(int code, int type, int protocol, const char* name = "Cmd") {
    ST_SBDC_CMD_INFO c{};
    c.code = code;
    c.dispType = type;
    c.protocol = protocol;
    std::snprintf(c.name, sizeof c.name, "%s", name);
    return c;
}

// Wraps exactly the given bytes as a block value; the count is cast to long for FromBlock.
READ_VALUE Block(std::vector<uint8_t> bytes) {
    return READ_VALUE::FromBlock(bytes.data(), long(bytes.size()));
}
// Builds a block of the string's characters without the terminating zero, since strlen stops
// before it; "AB" becomes the bytes 0x41 0x42, which the hex cases expect as "4142".
READ_VALUE Text(const char* text) {
    return READ_VALUE::FromBlock(reinterpret_cast<const uint8_t*>(text), long(std::strlen(text)));
}

// One call of FormatCommandValue. hasRaw and raw give the number the formatter must also report;
// raw is checked only when hasRaw is set, so text and block cases leave it 0.
struct CommandCase {
    const char* name;
    ST_SBDC_CMD_INFO cmd;
    READ_VALUE value;
    bool bitTurn;
    const char* destination;
    const char* text;
    bool hasRaw;
    int raw;
};

class CommandValue : public testing::TestWithParam<CommandCase> {};

TEST_P(CommandValue, ShowsTheTextOfItsDisplayType) {
    const CommandCase& c = GetParam();
    // For blocks, types 10 to 12 read the bytes last-first, so {0xE8, 0x03} is 0x03E8, or 1000. A
    // signed one-byte {0xFF} is -1. A block longer than four bytes shows its value when the extra
    // bytes are zero, and 4294967295 otherwise. With bitTurn set, the first four bytes of a block
    // are shown last-first and returned as raw, while a word keeps its type's lowercase hex.
    const sbdc::FORMATTED f = sbdc::FormatCommandValue(c.cmd, c.value, c.bitTurn, c.destination);
    EXPECT_EQ(f.text, c.text);
    EXPECT_EQ(f.hasRaw, c.hasRaw);
    if (c.hasRaw) {
        EXPECT_EQ(f.raw, c.raw);
    }
}

// 0x0BB8 is 3000. The temperature cases fit (value - 2730) / 10: 3000 gives 27.0, 2730 (0x0AAA)
// gives 0.0, and 2700 gives -3.0.
const READ_VALUE kW0BB8 = READ_VALUE::FromWord(0x0BB8);

// Type 0 prints a word as four lowercase hex digits, and type 7 prints it in uppercase. Dates
// split the word as year*512 + month*32 + day, so 0x4A21 (18977) is year 37, month 1, day 1; type
// 4 adds 1980 and type 5 adds 2000. Type 6 text stops at the first zero byte. For codes 0x23,
// 0x2F, 0x30 and 0x37, each case states whether text or hex appears for its code and destination.
INSTANTIATE_TEST_SUITE_P(
    Part, CommandValue,
    testing::Values(
        CommandCase{"hexWord", Command(0x09, 0, 0), kW0BB8, false, "", "0bb8", true, 0x0BB8},
        CommandCase{"noFormatUpper", Command(0x09, 7, 0), kW0BB8, false, "", "0BB8", true, 0x0BB8},
        CommandCase{"bitTypeWord", Command(0x09, 9, 2), kW0BB8, false, "", "0BB8", true, 0x0BB8},
        CommandCase{"unsigned", Command(0x09, 1, 0), READ_VALUE::FromWord(0x8000), false, "", "32768", true,
                    0x8000},
        CommandCase{"signed", Command(0x09, 2, 0), READ_VALUE::FromWord(0x8000), false, "", "-32768", true,
                    0x8000},
        CommandCase{"temp27", Command(0x08, 3, 0), kW0BB8, false, "", "27.0", true, 0x0BB8},
        CommandCase{"temp0", Command(0x08, 3, 0), READ_VALUE::FromWord(0x0AAA), false, "", "0.0", true,
                    0x0AAA},
        CommandCase{"tempBelowZero", Command(0x08, 3, 0), READ_VALUE::FromWord(2700), false, "", "-3.0", true,
                    2700},
        CommandCase{"date1980", Command(0x1B, 4, 0), READ_VALUE::FromWord(0x4A21), false, "", "2017/01/01",
                    true, 0x4A21},
        CommandCase{"date2000", Command(0x1B, 5, 0), READ_VALUE::FromWord(0x4A21), false, "", "2037/01/01",
                    true, 0x4A21},
        CommandCase{"textToZero", Command(0x20, 6, 3), Block({'K', 'V', 'R', 0, 'X'}), false, "", "KVR",
                    false, 0},
        CommandCase{"text23AlwaysHex", Command(0x23, 6, 3), Text("AB"), false, "", "4142", false, 0},
        CommandCase{"text2FTamber", Command(0x2F, 6, 3), Text("AB"), false, "Tamber", "AB", false, 0},
        CommandCase{"text2FOther", Command(0x2F, 6, 3), Text("AB"), false, "Nolt", "4142", false, 0},
        CommandCase{"text30Tamber", Command(0x30, 6, 3), Text("AB"), false, "Tamber", "4142", false, 0},
        CommandCase{"text37Other", Command(0x37, 6, 3), Text("AB"), false, "tamber", "AB", false, 0},
        CommandCase{"hexBytes", Command(0x23, 8, 3), Block({0xE8, 0x03}), false, "", "E803", false, 0},
        CommandCase{"hexBlkLastFirst", Command(0x23, 10, 3), Block({0xE8, 0x03}), false, "", "03E8", false,
                    0},
        CommandCase{"decBlk", Command(0x23, 11, 3), Block({0xE8, 0x03}), false, "", "1000", false, 0},
        CommandCase{"sdecBlk2", Command(0x23, 12, 3), Block({0x01, 0x02}), false, "", "513", false, 0},
        CommandCase{"sdecBlkNeg16", Command(0x23, 12, 3), Block({0x00, 0x80}), false, "", "-32768", false, 0},
        CommandCase{"decBlk16", Command(0x23, 11, 3), Block({0x00, 0x80}), false, "", "32768", false, 0},
        CommandCase{"sdecBlkByte", Command(0x23, 12, 3), Block({0xFF}), false, "", "-1", false, 0},
        CommandCase{"sdecBlk32", Command(0x23, 12, 3), Block({0xFF, 0xFF, 0xFF, 0xFF}), false, "", "-1",
                    false, 0},
        CommandCase{"decBlk32", Command(0x23, 11, 3), Block({0xFF, 0xFF, 0xFF, 0xFF}), false, "",
                    "4294967295", false, 0},
        CommandCase{"decBlkBeyond32", Command(0x23, 11, 3), Block({1, 0, 0, 0, 1}), false, "", "4294967295",
                    false, 0},
        CommandCase{"decBlkLeadingZeros", Command(0x23, 11, 3), Block({5, 0, 0, 0, 0, 0}), false, "", "5",
                    false, 0},
        CommandCase{"blockNoFormat", Command(0x23, 7, 3), Text("xy"), false, "", "xy", false, 0},
        // A gauge's text shows by the memory editor's string rule: each byte the character of its code.
        CommandCase{"textLatin1", Command(0x20, 6, 3), Block({'C', 0xE9, 0xFF, 0, 0xE9}), false, "",
                    "C\xC3\xA9\xC3\xBF", false, 0},
        CommandCase{"blockNoFormatLatin1", Command(0x23, 7, 3), Block({0xB5, 'A'}), false, "",
                    "\xC2\xB5"
                    "A",
                    false, 0},
        CommandCase{"manufacturerAccess2", Command(0x44, 0, 3, "ManufacturerAccess2"),
                    Block({0x01, 0x02, 0x0A}), false, "", "0A0201", false, 0},
        CommandCase{"bitRegisterBlock", Command(0x51, 0, 3), Block({0x01, 0x02, 0x03, 0x84, 0x99}), true, "",
                    "84030201", true, int(0x84030201u)},
        CommandCase{"bitRegisterWordKeepsType", Command(0x16, 0, 0), READ_VALUE::FromWord(0x00C0), true, "",
                    "00c0", true, 0xC0}),
    [](const testing::TestParamInfo<CommandCase>& info) { return std::string(info.param.name); });

// size is the field's byte width; bytes may be shorter than size, which models a read that ended
// early.
struct FieldCase {
    const char* name;
    int size;
    int type;
    std::vector<uint8_t> bytes;
    const char* text;
};

class FieldValue : public testing::TestWithParam<FieldCase> {};

TEST_P(FieldValue, ShowsTheFieldOfItsType) {
    const FieldCase& c = GetParam();
    ST_SBDC_FIELD_INFO f{};
    f.size = c.size;
    f.type = c.type;
    // The cases show little-endian reading: {0x34, 0x12, 0, 0} is 0x1234, and {1, 2, 3} is
    // 0x030201, printed in hex without leading zeros. No bytes at all give "-", and a short read
    // uses what arrived, so {5} gives 5.
    EXPECT_EQ(sbdc::FormatField(f, c.bytes.data(), int(c.bytes.size())), c.text);
}

// Date fields divide the whole value, not a masked word. 0x013A5A is 80474; 80474 / 512 is 157
// with 90 left, and 90 is 2*32 + 26, so 1980 + 157 gives 2137/02/26. Type 8 prints each byte as at
// least two decimal digits.
INSTANTIATE_TEST_SUITE_P(
    Part, FieldValue,
    testing::Values(
        FieldCase{"hex1", 1, 0, {0x0A}, "A"}, FieldCase{"hex2", 2, 0, {0x12, 0x00}, "12"},
        FieldCase{"hex4", 4, 0, {0x34, 0x12, 0, 0}, "1234"}, FieldCase{"hex3", 3, 0, {1, 2, 3}, "30201"},
        FieldCase{"unsigned", 2, 1, {0xFF, 0xFF}, "65535"}, FieldCase{"signed1", 1, 2, {0xFF}, "-1"},
        FieldCase{"signed2", 2, 2, {0x00, 0x80}, "-32768"},
        FieldCase{"signed4", 4, 2, {0xFE, 0xFF, 0xFF, 0xFF}, "-2"},
        FieldCase{"temp", 2, 3, {0xB8, 0x0B}, "27.0"}, FieldCase{"date", 2, 4, {0x21, 0x4A}, "2017/01/01"},
        FieldCase{"datePlus", 2, 5, {0x21, 0x4A}, "2037/01/01"},
        FieldCase{"date4YearOverWholeValue", 4, 4, {0x5A, 0x3A, 0x01, 0x00}, "2137/02/26"},
        FieldCase{"date3YearOverWholeValue", 3, 5, {0x5A, 0x3A, 0x01}, "2157/02/26"},
        FieldCase{"text", 3, 6, {'a', 'b', 0}, "ab"},
        FieldCase{"textLatin1",
                  2,
                  6,
                  {0xE9, 'b'},
                  "\xC3\xA9"
                  "b"},
        FieldCase{"decBytes", 3, 8, {1, 2, 99}, "010299"}, FieldCase{"decBytes100", 1, 8, {123}, "123"},
        FieldCase{"other", 1, 13, {200}, "200"}, FieldCase{"nothingRead", 2, 1, {}, "-"},
        FieldCase{"partlyRead", 2, 1, {5}, "5"}),
    [](const testing::TestParamInfo<FieldCase>& info) { return std::string(info.param.name); });

TEST(FieldValues, TakeTheBytesInOrderAndShowErrorWhenTheReadFailed) {
    ST_SBDC_CMD_INFO c = Command(0x41, 0, 0);
    c.expand = 1;
    c.nFields = 3;
    c.field[0] = {"Mode", 1, 0, "-"};
    c.field[1] = {"Reason", 1, 1, "-"};
    c.field[2] = {"Beyond", 2, 1, "-"};
    std::string texts[SBDC_FIELD_MAX];
    // Fields take the word's bytes little-endian and in order. Mode takes 0x20, shown in hex;
    // Reason takes 0x05; Beyond would need bytes two and three.
    const READ_VALUE word = READ_VALUE::FromWord(0x0520);
    sbdc::FormatFields(c, &word, texts);
    EXPECT_EQ(texts[0], "20");
    EXPECT_EQ(texts[1], "5");
    EXPECT_EQ(texts[2], "-");  // a word has no third byte
    // A null value makes every field read "Error".
    sbdc::FormatFields(c, nullptr, texts);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(texts[k], "Error");
}

// signedWord picks a signed reading of a word shown in decimal: 0x8001 gives -32767 instead of
// 32769.
struct ExtCase {
    const char* name;
    COM_TYPE protocol;
    DISP_BASE radix;
    READ_VALUE value;
    bool signedWord;
    const char* text;
};

class ExtensionValue : public testing::TestWithParam<ExtCase> {};

TEST_P(ExtensionValue, ShowsTheEntryInItsRadix) {
    const ExtCase& c = GetParam();
    // In bit radix, each byte becomes eight bits in groups of four, followed by a space. A radix
    // the protocol does not take, such as temperature for a block or a block radix for a word,
    // gives the error text.
    EXPECT_EQ(sbdc::FormatExtensionValue(c.protocol, c.radix, c.value, c.signedWord), c.text);
}

INSTANTIATE_TEST_SUITE_P(
    Part, ExtensionValue,
    testing::Values(
        ExtCase{"blockHex", COM_TYPE_BLOCK, DISP_BASE_HEX, Block({0x0A, 0xB0}), false, "0AB0"},
        ExtCase{"blockText", COM_TYPE_BLOCK, DISP_BASE_DEC, Text("KVR"), false, "KVR"},
        ExtCase{"blockTextLatin1", COM_TYPE_BLOCK, DISP_BASE_DEC, Block({0xC4, 0}), false, "\xC3\x84"},
        ExtCase{"blockBit", COM_TYPE_BLOCK, DISP_BASE_BIT, Block({0x01}), false, "0000 0001 "},
        ExtCase{"blockHexBlk", COM_TYPE_BLOCK, DISP_BASE_HEX_BLK, Block({0x0A, 0xB0}), false, "B00A"},
        ExtCase{"blockDecBlk", COM_TYPE_BLOCK, DISP_BASE_DEC_BLK, Block({0xE8, 0x03}), false, "1000"},
        ExtCase{"blockSDecBlk", COM_TYPE_BLOCK, DISP_BASE_SDEC_BLK, Block({0xFF}), false, "-1"},
        ExtCase{"blockBadRadix", COM_TYPE_BLOCK, DISP_BASE_TEMP, Block({1}), false, "!! Radix Error !!"},
        ExtCase{"wordHex", COM_TYPE_WORD, DISP_BASE_HEX, READ_VALUE::FromWord(0xAB), false, "00ab"},
        ExtCase{"wordSigned", COM_TYPE_WORD, DISP_BASE_DEC, READ_VALUE::FromWord(0x8001), true, "-32767"},
        ExtCase{"wordUnsigned", COM_TYPE_WORD, DISP_BASE_DEC, READ_VALUE::FromWord(0x8001), false, "32769"},
        ExtCase{"wordBit", COM_TYPE_WORD, DISP_BASE_BIT, READ_VALUE::FromWord(0x8001), false,
                "1000 0000 0000 0001 "},
        ExtCase{"wordBlockRadix", COM_TYPE_WORD, DISP_BASE_HEX_BLK, READ_VALUE::FromWord(1), false,
                "!! Radix Error !!"}),
    [](const testing::TestParamInfo<ExtCase>& info) { return std::string(info.param.name); });

struct CmdCellCase {
    const char* cell;
    bool valid;
    int code;
    bool signedWord;
};

TEST(ExtensionCmdCell, AcceptsOneCommandCodeAndMarksSignedDisplay) {
    // A valid cell holds one hex code, trimmed of surrounding spaces, and a minus before or after
    // it sets signedWord. Codes over 0xFF, non-hex characters, an empty cell and a 0x prefix are
    // rejected; a lone minus is invalid yet still reports signedWord.
    const CmdCellCase cases[] = {
        {"0d", true, 0x0D, false}, {"0d-", true, 0x0D, true},  {"-0d", true, 0x0D, true},
        {"FF", true, 0xFF, false}, {" 9 ", true, 0x09, false}, {"100", false, 0, false},
        {"1FF", false, 0, false},  {"zz", false, 0, false},    {"", false, 0, false},
        {"-", false, 0, true},     {"0x9", false, 0, false},
    };
    for (const CmdCellCase& c : cases) {
        const sbdc::EXT_CMD parsed = sbdc::ParseExtensionCmd(c.cell);
        // The cell text is streamed into each expectation so that a failure names its case.
        EXPECT_EQ(parsed.valid, c.valid) << c.cell;
        if (c.valid) {
            EXPECT_EQ(parsed.code, c.code) << c.cell;
        }
        EXPECT_EQ(parsed.signedWord, c.signedWord) << c.cell;
    }
    EXPECT_EQ(sbdc::ParseProtocolText("Word"), COM_TYPE_WORD);
    EXPECT_EQ(sbdc::ParseProtocolText("Block"), COM_TYPE_BLOCK);
    // Protocol names match case-sensitively, so lowercase "word" is invalid.
    EXPECT_EQ(sbdc::ParseProtocolText("word"), COM_TYPE_INVALID);
    // RadixName and ParseRadixText round-trip for these radix values; 7 has no name and gives
    // "Unknown".
    for (int radix : {0, 1, 9, 10, 11, 12}) EXPECT_EQ(sbdc::ParseRadixText(sbdc::RadixName(radix)), radix);
    EXPECT_EQ(sbdc::ParseRadixText("Oct"), DISP_BASE_INVALID);
    EXPECT_STREQ(sbdc::RadixName(7), "Unknown");
}

// The cases quote a cell holding a comma, double quote, line feed or carriage return, and double
// any inner quote. A leading apostrophe alone causes no quoting.
TEST(CsvCell, QuotesOnlyWhatWouldShiftTheColumns) {
    EXPECT_EQ(sbdc::CsvCell("'KVR"), "'KVR");
    EXPECT_EQ(sbdc::CsvCell("'a,b"), "\"'a,b\"");
    EXPECT_EQ(sbdc::CsvCell("x\"y"), "\"x\"\"y\"");
    EXPECT_EQ(sbdc::CsvCell("line\nend"), "\"line\nend\"");
    EXPECT_EQ(sbdc::CsvCell("cr\r"), "\"cr\r\"");
}

}  // namespace

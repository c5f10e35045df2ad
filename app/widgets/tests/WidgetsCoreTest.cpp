// The rules of the limited value entry and the clipboard operation, without widgets.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>

#include "app/widgets/Clipboard.h"
#include "app/widgets/LimitValue.h"
#include "platform/ScriptedUi.h"

namespace {

// Each row gives the parameter's unit and limits, the typed text and the result CheckLimitValue
// must give.
struct LimitCase {
    int unit, min, max;
    const char* text;
    int accepted;
};

TEST(LimitDlgRules, AcceptsOnlyCompleteNumbersWithinTheLimits) {
    // The rows probe the edges. Both limits are inclusive (-20 and 80 pass, -20.5 and 80.1 fail).
    // Fractions pass only with unit 3 ("1.5" fails with unit 1). Blanks around the number and a
    // leading '+' are allowed. "0000000001" fails on its 10 characters although its value fits.
    // Units 0 and 9 refuse any number yet accept empty text. An 11-digit number is refused.
    const LimitCase cases[] = {
        {3, -20, 80, "25.5", 1},      {3, -20, 80, "80.1", 0},  {3, -20, 80, "", 1},
        {3, -20, 80, "-20", 1},       {3, -20, 80, "-20.5", 0}, {3, -20, 80, "80", 1},
        {3, -20, 80, ".5", 1},        {3, -20, 80, "1e1", 0},   {3, -20, 80, "25.5x", 0},
        {3, -20, 80, "abc", 0},       {3, -20, 80, "-", 0},     {3, -20, 80, "1.2.3", 0},
        {1, 0, 4200, "4200", 1},      {1, 0, 4200, "4201", 0},  {1, 0, 4200, "12abc", 0},
        {1, 0, 4200, "abc", 0},       {1, 0, 4200, "0", 1},     {1, 0, 4200, "-1", 0},
        {1, 0, 4200, "1.5", 0},       {1, 0, 4200, " 42 ", 1},  {1, 0, 4200, "+42", 1},
        {2, -5000, 5000, "-5000", 1}, {4, 0, 99, "099", 1},     {1, 0, 4200, "0000000001", 0},
        {9, 0, 100, "5", 0},          {0, 0, 100, "5", 0},      {9, 0, 100, "", 1},
        {2, 0, 10, "99999999999", 0},
    };
    for (const LimitCase& c : cases) {
        // The check works without a buffer, so value is null.
        const ST_LIMIT_PARAM param{nullptr, c.max, c.min, c.unit};
        EXPECT_EQ(CheckLimitValue(param, c.text), c.accepted)
            << "unit " << c.unit << " [" << c.min << ", " << c.max << "] \"" << c.text << "\"";
    }
}

TEST(LimitDlgRules, RangeTextUnitsAndStoredValue) {
    // Nine 'x' characters and the terminator fill the buffer, so a store that failed to terminate
    // would show.
    char buffer[10] = "xxxxxxxxx";
    const ST_LIMIT_PARAM mv{buffer, 4200, 0, 1};
    // Min and max are joined by '-', so a negative minimum reads "-20-80".
    EXPECT_EQ(LimitRangeText(mv), "Input range is\r\n  0-4200[mV]");
    EXPECT_EQ(LimitRangeText({buffer, 80, -20, 3}), "Input range is\r\n  -20-80[degC]");
    const std::pair<int, const char*> units[] = {{1, "[mV]"}, {2, "[mA]"},  {3, "[degC]"},
                                                 {4, "[mV]"}, {0, "[???]"}, {9, "[???]"}};
    for (const auto& [unit, text] : units) EXPECT_STREQ(LimitUnitText(unit), text);
    StoreLimitValue(mv, "4200");
    EXPECT_STREQ(buffer, "4200");
    StoreLimitValue(mv, "");
    EXPECT_STREQ(buffer, "");
    // Twelve characters are cut to the 9 that the entry reads.
    StoreLimitValue(mv, "123456789012");
    EXPECT_STREQ(buffer, "123456789");
}

TEST(ClipboardCtrl, CopyPasteCut) {
    // ScriptedUi supplies the clipboard that ClipBpardCtrl uses and lets the test set and read it.
    platform::ScriptedUi ui;
    char field[512] = "";
    EXPECT_EQ(ClipBpardCtrl(CLIPBOARD_PASTE, field), 0);  // nothing on the clipboard
    EXPECT_STREQ(field, "");

    char empty[1] = "";
    // Copying empty text succeeds and leaves the clipboard empty.
    EXPECT_EQ(ClipBpardCtrl(CLIPBOARD_COPY, empty), 1);
    EXPECT_EQ(ui.ClipboardText(), "");

    const std::string longText(2000, 'A');
    ui.SetClipboardText(longText);
    // Filling the field with 'z' makes a missing terminator after the 511 pasted bytes visible.
    std::memset(field, 'z', sizeof field);
    EXPECT_EQ(ClipBpardCtrl(CLIPBOARD_PASTE, field), 1);
    EXPECT_EQ(std::strlen(field), 511u);
    EXPECT_EQ(std::string(field), longText.substr(0, 511));

    char value[] = "0x1234";
    EXPECT_EQ(ClipBpardCtrl(CLIPBOARD_CUT, value), 1);
    EXPECT_EQ(ui.ClipboardText(), "0x1234");
    // An unknown operation number and a null buffer both return 0.
    EXPECT_EQ(ClipBpardCtrl(3, value), 0);
    EXPECT_EQ(ClipBpardCtrl(CLIPBOARD_COPY, nullptr), 0);
}

std::string Repeated(const std::string& text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += text;
    return out;
}

// A paste takes 511 bytes at most and only whole characters: a character that would not fit is left out
// whole, never cut into a byte that shows as another character.
TEST(ClipboardCtrl, PasteKeepsWholeCharacters) {
    // Each row pairs a clipboard text with what a 511-byte paste must keep.
    struct PasteCase {
        std::string clip, pasted;
    };
    // Each row keeps as many whole characters as fit in 511 bytes. Two-byte 'é' stops at 255 (510
    // bytes), because the 511th byte cannot hold half of one. Six-byte pairs of three-byte
    // characters stop at 85 pairs. 'a' plus 170 three-byte characters fills exactly 511.
    const PasteCase cases[] = {
        {.clip = Repeated("é", 300), .pasted = Repeated("é", 255)},                // 510 bytes
        {.clip = Repeated("日本", 100), .pasted = Repeated("日本", 85)},           // 510 bytes
        {.clip = "a" + Repeated("日", 200), .pasted = "a" + Repeated("日", 170)},  // 511 bytes
        {.clip = std::string(510, 'a') + "é", .pasted = std::string(510, 'a')},
        {.clip = std::string("日本\0x", 8), .pasted = "日本"},  // the text ends at its zero
    };
    for (const PasteCase& c : cases) {
        // The trace names each case by its first 12 bytes.
        SCOPED_TRACE(c.clip.substr(0, 12));
        platform::ScriptedUi ui;
        ui.SetClipboardText(c.clip);
        char field[512];
        std::memset(field, 'z', sizeof field);
        EXPECT_EQ(ClipBpardCtrl(CLIPBOARD_PASTE, field), 1);
        EXPECT_EQ(std::string(field), c.pasted);
    }
}

}  // namespace

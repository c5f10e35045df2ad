// The assistant's core without a gauge: key matching, the codec between image and pages, the limits of
// the input dialog, the page models and the thermistor table.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "assistant/EguiKeys.h"
#include "assistant/EguiLimits.h"
#include "assistant/EguiPages.h"
#include "assistant/EguiThermistor.h"
#include "memory/MemTypes.h"

namespace {

// One Fixed parameter record.
ST_MEM_XML_TBL Record(const std::string& name, int size, int disp) {
    // Zero-initialising the record leaves every field the test does not set at zero, and snprintf
    // cuts a name that is longer than the Name buffer.
    ST_MEM_XML_TBL r{};
    std::snprintf(r.Name, sizeof r.Name, "%s", name.c_str());
    // The size is stored as decimal text; Size() and the display-type test read it back with atoi.
    std::snprintf(r.Byte, sizeof r.Byte, "%d", size);
    r.Disp = disp;
    return r;
}

// A Fixed area holding every key once: two-byte numbers, one-byte signed temperatures on page 3 and the
// 2nd thermistor's limits, 12-character strings for the names, a reserved filler between.
std::vector<ST_MEM_XML_TBL> FullParams() {
    std::vector<ST_MEM_XML_TBL> out;
    // The 4-byte reserved filler comes first, so the first matched key starts at offset 4, as the
    // end of MatchingTable checks.
    out.push_back(Record("[Reserved]", 4, DISP_HEX));
    // There is one record per key, in the order EguiKeyTexts gives them. Name items get 12-byte
    // strings. Items on a page of zero or more that EguiIsSignedByteItem picks get one signed
    // byte. Every other key, including any with a negative page, gets two unsigned bytes.
    for (const EGUI_KEY_TEXT& k : EguiKeyTexts()) {
        if (EguiIsNameItem(k.page, k.item))
            out.push_back(Record(k.key, 12, DISP_STRING));
        else if (k.page >= 0 && EguiIsSignedByteItem(k.page, k.item))
            out.push_back(Record(k.key, 1, DISP_S_NUMBER));
        else
            out.push_back(Record(k.key, 2, DISP_U_NUMBER));
    }
    return out;
}

// Sums the sizes as text. atoi gives 0 for text that is not a number, so such a record adds
// nothing.
int Size(const std::vector<ST_MEM_XML_TBL>& params) {
    int n = 0;
    for (const auto& p : params) n += std::atoi(p.Byte);
    return n;
}

// The keys of records laid out as a Fixed area of their own size and slack bytes more.
EGUI_KEY_TABLES Match(const std::vector<ST_MEM_XML_TBL>& params, int slack = 0) {
    // The area passed to EguiMatchKeys is exactly the records' summed size plus slack. Size is
    // computed twice, once for the layout and once for the area length.
    return EguiMatchKeys(ParamLayout(params, Size(params) + slack), Size(params) + slack);
}

// snprintf cuts the name to the record's Name buffer, the same as Record does.
void Rename(ST_MEM_XML_TBL& p, const char* name) { std::snprintf(p.Name, sizeof p.Name, "%s", name); }

TEST(EguiKeys, MatchingTable) {
    struct Case {
        const char* what;
        std::function<void(std::vector<ST_MEM_XML_TBL>&)> change;
        bool complete;
        // Every case expects this configuration error unless it names its own problem; only the
        // size case does.
        std::string problem = kEguiConfigError;
        int slack = 0;  // bytes of the area beyond the sizes' sum
    };
    const std::vector<Case> cases = {
        {.what = "all keys", .change = [](auto&) {}, .complete = true},
        {.what = "blanks and case",
         .change =
             [](auto& p) {
                 // p[0] is the filler, so p[1] and p[2] are the first two keys. Different spacing
                 // and upper case still match: the expected problem text below names the key as
                 // "chargeovercurrent2", lower case with no blanks.
                 Rename(p[1], "Charge Over current 1");
                 Rename(p[2], "  CHARGE OVERCURRENT 2 ");
             },
         .complete = true},
        {.what = "85 keys", .change = [](auto& p) { Rename(p[5], "Something Else"); }, .complete = false},
        {.what = "87 keys", .change = [](auto& p) { p.push_back(p[3]); }, .complete = false},
        {.what = "doubled key hides a missing one",
         .change = [](auto& p) { Rename(p[5], p[4].Name); },
         .complete = false},
        {.what = "3 derived keys",
         .change = [](auto& p) { Rename(p.back(), "capacity correction point levels"); },
         .complete = false},
        {.what = "a key without a size",
         .change = [](auto& p) { std::snprintf(p[2].Byte, sizeof p[2].Byte, "0"); },
         .complete = false,
         .problem = "The parameter \"chargeovercurrent2\" lies outside the Fixed data area.",
         .slack = 1},  // the byte it takes
    };
    // Each case starts again from FullParams, so one case's change never carries into the next.
    for (const Case& c : cases) {
        std::vector<ST_MEM_XML_TBL> params = FullParams();
        c.change(params);
        const EGUI_KEY_TABLES t = Match(params, c.slack);
        EXPECT_EQ(t.Complete(), c.complete) << c.what;
        // The problem text is only checked when the case expects an incomplete match.
        if (!c.complete) {
            EXPECT_EQ(t.problem, c.problem) << c.what;
        }
    }
    // A clean match gives page and derived tables of exactly the declared sizes.
    const EGUI_KEY_TABLES t = Match(FullParams());
    ASSERT_EQ(t.page.size(), size_t(EGUI_PAGE_KEYS));
    ASSERT_EQ(t.derived.size(), size_t(EGUI_DERIVED_KEYS));
    EXPECT_EQ(t.page[0].offset, 4);  // after the reserved filler
}

// The keys come from the full parameter set, and the image is EGUI_IMAGE_SIZE bytes. SetUp then
// fills the image so that decoding and encoding it are stable.
struct Codec : ::testing::Test {
    EGUI_KEY_TABLES keys = Match(FullParams());
    std::vector<uint8_t> image = std::vector<uint8_t>(EGUI_IMAGE_SIZE, 0);
    void SetUp() override {
        // A failed ASSERT in SetUp stops the test before its body runs on a broken key table.
        ASSERT_TRUE(keys.Complete());
        // Fills the image with a pattern that wraps modulo 256. For example, i=0 gives 1 and i=37
        // gives 260, stored as 4.
        for (size_t i = 0; i < image.size(); ++i) image[i] = uint8_t(i * 7 + 1);
        // Each name field gets "Corvane" padded with NULs to its 12 bytes, so that it decodes as
        // plain text.
        for (const ST_EGUI_KEY& k : keys.page)
            if (EguiIsNameItem(k.page, k.item)) std::memcpy(image.data() + k.offset, "Corvane\0\0\0\0\0", 12);
        // The derived values as the pages give them, so an unchanged encode changes nothing.
        const EGUI_RECORDS r = EguiDecode(image, keys);
        for (const ST_EGUI_KEY& k : keys.derived) {
            // A negative value is skipped and leaves the pattern bytes in place. Any other value
            // is stored low byte first: 50 becomes 50 at the offset and 0 after it.
            const int64_t v = EguiDerivedValue(k.item, r);
            if (v >= 0) {
                image[size_t(k.offset)] = uint8_t(v);
                image[size_t(k.offset) + 1] = uint8_t(v >> 8);
            }
        }
    }
    // With CV 4200 and FC voltage 4150 the derived taper is 4200 − 4150 = 50, which
    // DerivedValuesAndRefusals expects in the image.
    void Fix(EGUI_RECORDS& r) {  // a taper that is not negative
        r[EGUI_PAGE_BT_CHG].items[EGUI_ITEM_CV] = 4200;
        r[EGUI_PAGE_BT_CHG].items[EGUI_ITEM_FC_VOLTAGE] = 4150;
    }
};

// The first encode writes the fixed taper. After that, decoding and encoding again must not change
// a single byte.
TEST_F(Codec, ImageToPagesToImageIsTheIdentity) {
    EGUI_RECORDS r = EguiDecode(image, keys);
    Fix(r);
    std::string why;
    ASSERT_TRUE(EguiEncode(r, keys, image, why)) << why;
    // The snapshot is taken after the first encode, so only the round trip itself is compared.
    const std::vector<uint8_t> before = image;
    ASSERT_TRUE(EguiEncode(EguiDecode(image, keys), keys, image, why)) << why;
    EXPECT_EQ(image, before);
    // The pages themselves give the record back.
    for (int page = 0; page < EGUI_PAGE_COUNT; ++page) {
        // Each page is built fresh, with its keys attached before the record is set, then read
        // back through GetEditParams.
        CEguiPage p(page, "GLX7-A");
        p.SetKeys(&keys);
        p.SetEditParams(r[size_t(page)]);
        ST_EGUI_RECORD back{};
        ASSERT_TRUE(p.GetEditParams(back)) << page;
        // Name items index names at item minus one. Signed-byte items are compared by their low
        // byte only, because a page can give −10 where the record holds 0xF6.
        for (int item = 0; item < EguiItemCount(page); ++item) {
            if (EguiIsNameItem(page, item))
                EXPECT_STREQ(back.names[item - 1], r[size_t(page)].names[item - 1]);
            else if (EguiIsSignedByteItem(page, item))
                EXPECT_EQ(uint8_t(back.items[item]), uint8_t(r[size_t(page)].items[item]))
                    << page << "/" << item;
            else
                EXPECT_EQ(back.items[item], r[size_t(page)].items[item]) << page << "/" << item;
        }
    }
}

TEST_F(Codec, DerivedValuesAndRefusals) {
    EGUI_RECORDS r = EguiDecode(image, keys);
    Fix(r);
    // −10 must be stored as one byte, 256 − 10 = 246 = 0xF6, as checked two lines down.
    r[EGUI_PAGE_TEMP_PROT].items[1] = -10;
    std::string why;
    ASSERT_TRUE(EguiEncode(r, keys, image, why)) << why;
    EXPECT_EQ(image[size_t(keys.Derived(EGUI_DERIVED_TAPER)->offset)], 50);
    EXPECT_EQ(image[size_t(keys.Find(EGUI_PAGE_TEMP_PROT, 1)->offset)], 0xF6);
    // Every refused encode below must leave the image equal to this snapshot.
    const std::vector<uint8_t> before = image;
    struct Case {
        const char* what;
        std::function<void(EGUI_RECORDS&)> change;
    };
    const std::vector<Case> refused = {
        {"negative taper", [](EGUI_RECORDS& x) { x[EGUI_PAGE_BT_CHG].items[EGUI_ITEM_FC_VOLTAGE] = 4300; }},
        {"too big for two bytes", [](EGUI_RECORDS& x) { x[EGUI_PAGE_CHG_CURR_PROT].items[0] = 70000; }},
        {"negative unsigned", [](EGUI_RECORDS& x) { x[EGUI_PAGE_TEMP_CELL].items[0] = -1; }},
        {"name too long",
         [](EGUI_RECORDS& x) { std::strcpy(x[EGUI_PAGE_PACK_SPEC].names[0], "Thirteen chars"); }},
    };
    // Each case changes one value in a copy of r. FC 4300 against CV 4200 gives a taper of −100.
    // 70000 is above 65535. The 14-character name is more than the field's 12 bytes.
    for (const Case& c : refused) {
        EGUI_RECORDS x = r;
        c.change(x);
        why.clear();
        // A refusal returns false, fills in why, and writes nothing to the image.
        EXPECT_FALSE(EguiEncode(x, keys, image, why)) << c.what;
        EXPECT_FALSE(why.empty()) << c.what;
        EXPECT_EQ(image, before) << c.what;
    }
}

// A name is text on its page whatever its parameter's display type: the edit reaches the image as text.
TEST(EguiCodecNames, EveryDisplayTypeTakesTheEditedText) {
    // Each display type gets its own parameter set, in which only the 12-byte records (the three
    // names) take that type.
    for (const int disp :
         {int(DISP_STRING), int(DISP_STRING_PLUS), int(DISP_HEX), int(DISP_U_NUMBER), int(DISP_BINARY)}) {
        SCOPED_TRACE(disp);
        std::vector<ST_MEM_XML_TBL> params = FullParams();
        for (ST_MEM_XML_TBL& p : params)
            if (std::atoi(p.Byte) == 12) p.Disp = disp;  // the three names
        const EGUI_KEY_TABLES keys = Match(params);
        ASSERT_TRUE(keys.Complete());
        // Starts from an all-0xFF image, then sets CV and FC voltage so that the taper is not
        // negative and the encode is accepted.
        std::vector<uint8_t> image(EGUI_IMAGE_SIZE, 0xFF);
        EGUI_RECORDS r = EguiDecode(image, keys);
        r[EGUI_PAGE_BT_CHG].items[EGUI_ITEM_CV] = 4200;
        r[EGUI_PAGE_BT_CHG].items[EGUI_ITEM_FC_VOLTAGE] = 4150;
        std::strcpy(r[EGUI_PAGE_PACK_SPEC].names[0], "Corvane");
        std::string why;
        ASSERT_TRUE(EguiEncode(r, keys, image, why)) << why;
        const ST_EGUI_KEY* maker = keys.Find(EGUI_PAGE_PACK_SPEC, EGUI_ITEM_MAKER_NAME);
        ASSERT_NE(maker, nullptr);
        // The encoded name is the seven characters followed by five NULs, filling its 12 bytes.
        const std::vector<uint8_t> expected = {'C', 'o', 'r', 'v', 'a', 'n', 'e', 0, 0, 0, 0, 0};
        EXPECT_EQ(std::vector<uint8_t>(image.begin() + maker->offset, image.begin() + maker->offset + 12),
                  expected);
        EXPECT_STREQ(EguiDecode(image, keys)[EGUI_PAGE_PACK_SPEC].names[0], "Corvane");
    }
}

TEST(EguiLimits, InputDialogChecks) {
    struct Case {
        int page, item;
        const char* device;
        const char* text;
        bool accepted;
    };
    const Case cases[] = {
        {10, 4, "GLX7-A", "FF", false},
        {10, 4, "GLX7-A", "fe", true},
        {10, 4, "GLX7-A", "", true},
        {10, 1, "GLX7-A", "123456789012345678901234567890123", false},
        {10, 1, "GLX7-A", "12345678901234567890123456789012", true},
        {10, 0, "GLX7-N", "3", true},
        {10, 0, "GLX7-N", "10", true},
        {10, 0, "GLX7-N", "11", false},
        {10, 0, "GLX7-M", "8", true},
        {10, 0, "GLX7-M", "9", false},
        {10, 0, "GLX7-L", "2", true},
        {10, 0, "GLX7-L", "6", false},
        {10, 0, "GLX7-Z", "4", true},
        {10, 0, "GLX7-Z", "5", false},
        {3, 0, "GLX7-A", "-10", true},
        {3, 0, "GLX7-A", "-129", false},
        {0, 0, "GLX7-A", "65534", true},
        {0, 0, "GLX7-A", "65535", false},
        {0, 0, "GLX7-A", "12abc", false},
        {0, 0, "GLX7-A", "abc", false},
    };
    // Page 10 item 4 accepts hex up to FE, and empty text. Item 1 takes up to 32 characters. Item
    // 0's upper limit depends on the device suffix: 10 for N, 8 for M, 4 for Z. Page 3 refuses
    // −129. Page 0 accepts 65534, refuses 65535, and refuses text with letters in it.
    for (const Case& c : cases) {
        CEguiPage page(c.page, c.device);
        // Unlocks the page. A locked page refuses every Enter, as the end of this test shows.
        page.ReadOnlyCtrl(false);
        EXPECT_EQ(page.Enter(c.item, c.text), c.accepted)
            << c.page << "/" << c.item << " " << c.device << " '" << c.text << "'";
    }
    // The dialog's box keeps its words and names the value and why.
    struct Named {
        int page, item;
        const char* text;
        const char* why;
    };
    const Named named[] = {
        {10, 4, "FF", "out of range"},
        {10, 4, "fg", "not a number"},
        {0, 0, "12abc", "not a number"},
        {0, 0, "65535", "out of range"},
        {0, 0, "-1", "negative for an unsigned value"},
        {3, 0, "-129", "out of range"},
        {10, 3, "Lion2", "longer than 4 characters"},
    };
    for (const Named& c : named) {
        CEguiPage page(c.page, "GLX7-A");
        page.ReadOnlyCtrl(false);
        std::string why;
        // The listed page and item pairs are expected to have a field, so the pointer is
        // dereferenced directly.
        const EGUI_FIELD& f = *EguiField(c.page, c.item);
        ASSERT_FALSE(page.Enter(c.item, c.text, &why)) << c.text;
        // rfind at position 0 returning 0 is a prefix test. The reason may be followed by more
        // text after it.
        EXPECT_EQ(
            why.rfind(std::string(kEguiOutOfRange) + "\n - " + f.title + ": \"" + c.text + "\" (" + c.why, 0),
            0u)
            << why;
    }
    // "fe" is shown as typed and the page returns 254 for it.
    CEguiPage packPage(EGUI_PAGE_PACK_SPEC, "GLX7-A");
    // Item 5 holds 0xFFE3, so the flag bits start at 1110 0011 in the low byte.
    packPage.SetEditParams(ST_EGUI_RECORD{.items = {3, 0, 0, 0, 0x16, 0xFFE3}, .names = {"A", "B", "C"}});
    packPage.ReadOnlyCtrl(false);
    ASSERT_TRUE(packPage.Enter(EGUI_ITEM_SLAVE_ADDRESS, "fe"));
    EXPECT_EQ(packPage.Field(EGUI_ITEM_SLAVE_ADDRESS), "fe");
    // Clearing flag 0 turns 0xFFE3 into 0xFFE2 and keeps every other bit.
    packPage.SetFlag(0, false);
    ST_EGUI_RECORD r{};
    ASSERT_TRUE(packPage.GetEditParams(r));
    // "fe" read as hex is 254.
    EXPECT_EQ(r.items[EGUI_ITEM_SLAVE_ADDRESS], 254);
    EXPECT_EQ(r.items[EGUI_ITEM_CONTROL_FLAG], 0xFFE2);  // bits 5-15 carried over
    // An empty name is accepted by the dialog and leaves the page without a value.
    ASSERT_TRUE(packPage.Enter(EGUI_ITEM_MAKER_NAME, ""));
    // An empty name is accepted by Enter, but GetEditParams then refuses the page.
    EXPECT_FALSE(packPage.GetEditParams(r));
    // A locked page ignores clicks.
    packPage.ReadOnlyCtrl(true);
    EXPECT_FALSE(packPage.Enter(EGUI_ITEM_SLAVE_ADDRESS, "20"));
    EXPECT_EQ(EguiRangeText(EguiLimitParam(*EguiField(10, 4), "GLX7-A", "")), "Input range is 0~FE. (Hex)");
}

TEST(EguiLimits, SignedByteShownAndStored) {
    CEguiPage page(EGUI_PAGE_TEMP_PROT, "GLX7-A");
    // The single byte 0xF6 shows as −10 because the item is a signed byte.
    page.SetEditParams(ST_EGUI_RECORD{.items = {0xF6}});
    EXPECT_EQ(page.Field(0), "-10");
}

TEST(EguiThermistor, LinearCalculation) {
    const std::string in[5] = {"3435", "2982", "1000", "2332", "3432"};
    EGUI_THERMISTOR t;
    std::string message;
    // The five inputs are B-value, T0, R0, Tmin and Tmax. The 0.1 K figures follow from the error
    // messages below.
    ASSERT_TRUE(EguiCalcThermistor(in, t, message)) << message;
    // Temperatures step linearly from Tmin to Tmax, 1100/7 ≈ 157.14 per row, and are truncated:
    // row 4 is 2332 + 628.57 = 2960.57, shown as 2960. T0 = 2982 lies between rows 4 and 5, whose
    // resistances 1086 and 605 bracket R0 = 1000.
    const int T[8] = {2332, 2489, 2646, 2803, 2960, 3117, 3274, 3432};
    const int R[8] = {24797, 9784, 4311, 2082, 1086, 605, 356, 220};
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(t.t[i], T[i]) << i;
        EXPECT_EQ(t.r[i], R[i]) << i;
    }
    struct Case {
        int field;
        const char* text;
        const char* message;
    };
    const Case refused[] = {
        {4, "", "Tmax is empty !"},
        {0, "", "B-value is empty !"},
        {1, "0", "T0 must be above 0 [0.1K] !"},
        {3, "-5", "Tmin must be above 0 [0.1K] !"},
        {2, "1e", "R0 is not a number !"},
        {1, "abc", "T0 is not a number !"},
        {3, "1", "The resistance at 1 [0.1K] is beyond the table's range !"},
    };
    // Each case spoils one field of the good input, and the message must name that field.
    for (const Case& c : refused) {
        std::string x[5] = {in[0], in[1], in[2], in[3], in[4]};
        x[c.field] = c.text;
        EGUI_THERMISTOR out;
        message.clear();
        EXPECT_FALSE(EguiCalcThermistor(x, out, message)) << c.text;
        EXPECT_EQ(message, c.message);
    }
    // Equal limits give equal rows.
    const std::string flat[5] = {"3435", "2982", "1000", "2982", "2982"};
    // With Tmin = Tmax = T0, every row sits at T0, so the first resistance equals R0.
    ASSERT_TRUE(EguiCalcThermistor(flat, t, message));
    EXPECT_EQ(t.t[0], t.t[7]);
    EXPECT_EQ(t.r[0], 1000);
}

TEST(EguiThermistor, PageModesAndCells) {
    const EGUI_KEY_TABLES keys = Match(FullParams());
    CEguiPage page(EGUI_PAGE_TEMP_CELL, "GLX7-A");
    page.SetKeys(&keys);
    // The table is row 0 for resistances and row 1 for temperatures, one column per table index.
    // Cell(0,0) later shows the first computed resistance, 24797.
    page.SetEditParams(ST_EGUI_RECORD{});
    std::string why;
    EXPECT_TRUE(page.SetCell(0, 0, "3300", why));
    // The key is two unsigned bytes, so 70000 is refused and the cell keeps 3300.
    EXPECT_FALSE(page.SetCell(0, 0, "70000", why));  // beyond the key's two bytes
    EXPECT_EQ(why, std::string(kEguiOutOfRange) + "\n(0 to 65535)\n - \"70000\" (out of range)");
    EXPECT_FALSE(page.SetCell(0, 0, "-1", why));  // an unsigned key
    EXPECT_EQ(why,
              std::string(kEguiOutOfRange) + "\n(0 to 65535)\n - \"-1\" (negative for an unsigned value)");
    EXPECT_FALSE(page.SetCell(0, 0, "3k3", why));
    EXPECT_EQ(why, std::string(kEguiOutOfRange) + "\n(0 to 65535)\n - \"3k3\" (not a number)");
    EXPECT_EQ(page.Cell(0, 0).text, "3300");
    // Linear mode locks the cells and marks the Tmin and Tmax columns. Typing into a cell is
    // refused until the calculation fills the table.
    page.OnSelChangeSettingPattern(SETTING_PATTERN_LINEAR);
    EXPECT_TRUE(page.Cell(0, 3).readOnly);
    EXPECT_EQ(page.Cell(1, 0).back, EGUI_CLR_TMIN);
    EXPECT_EQ(page.Cell(1, 7).back, EGUI_CLR_TMAX);
    EXPECT_FALSE(page.SetCell(0, 0, "1", why));
    const std::string in[5] = {"3435", "2982", "1000", "2332", "3432"};
    // OnBtnSetCalc fills both rows from the five inputs, giving the same numbers as
    // LinearCalculation.
    for (int i = 0; i < 5; ++i) page.calc[i] = in[i];
    ASSERT_TRUE(page.OnBtnSetCalc(why)) << why;
    EXPECT_EQ(page.Cell(0, 0).text, "24797");
    EXPECT_EQ(page.Cell(1, 7).text, "3432");
    // Table mode unlocks the cells, clears the colours and keeps the computed values.
    page.OnSelChangeSettingPattern(SETTING_PATTERN_TABLE);
    EXPECT_FALSE(page.Cell(0, 3).readOnly);
    EXPECT_EQ(page.Cell(1, 0).back, EGUI_CLR_WHITE);
    EXPECT_EQ(page.Cell(0, 0).text, "24797");
    // A resistance the key cannot hold is refused and leaves the table.
    page.OnSelChangeSettingPattern(SETTING_PATTERN_LINEAR);
    // A lower Tmin means a higher first resistance, which the two-byte key cannot hold. The
    // calculation is refused and the earlier table stays in place.
    page.calc[EGUI_CALC_TMIN] = "2000";
    EXPECT_FALSE(page.OnBtnSetCalc(why));
    EXPECT_EQ(page.Cell(0, 0).text, "24797");
}

}  // namespace

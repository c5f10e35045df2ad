// The Q7V and user-CSV editors: the fixed-point codec, their area tables, their transfers against the
// simulated gauge (erase per area, SUM and XOR words) and their files.
#include <gtest/gtest.h>

#include <cstring>

#include "link/BootProtocol.h"
#include "memory/MemQ23.h"
#include "memory/tests/MemWorld.h"
#include "tests/support/SpreadsheetCsv.h"

namespace {

using namespace memtest;

// Area indices go to Area() and OnAreaButton as they are; ChangeReservedValue takes a mask, so
// this area is bit 1 << 3 = 8.
constexpr int kQ7V = 3;                                             // area of the Q7V editor
// The user-CSV editor's four areas are 0 to 3, so kExtra's mask for ChangeReservedValue is 1 << 2
// = 4.
constexpr int kExtFixed = 0, kExtOwn = 1, kExtra = 2, kExtra2 = 3;  // areas of the user-CSV editor
// Definition samples for world.LoadSample: kNolt feeds the Q7V editors, kTamberP the GLX7-P case,
// and kUserCsv the user-CSV editor.
constexpr const char* kNolt = "GLX7-K_Hollicor_Nolt_None_3.00#MEM.xml";
constexpr const char* kTamberP = "GLX7-P_Vantoka_Tamber_None_3.00#MEM.xml";
constexpr const char* kUserCsv = "GLX7-M_User_Sample_1.02_3_mem.csv";

// Payloads of each logged `command`, in log order, sent only while the gauge ran its boot
// firmware, so commands sent in the normal firmware are left out; an empty result is how the tests
// prove that no erase or write was sent.
std::vector<std::vector<uint8_t>> Sent(const sim::CSimGauge& gauge, uint8_t command) {
    std::vector<std::vector<uint8_t>> out;
    for (const sim::LogEntry& e : gauge.Log())
        if (e.command == command && e.mode == sim::Mode::Boot) out.push_back(e.sent);
    return out;
}

// A bare parameter with the q23_9 flag set (pass 0 to clear it); `unit` decides the display:
// "C-rate" shows one decimal, and "-" shows the integer part only.
ST_MEM_PARAM_INFO Q23Param(int size, const char* unit, int disp = DISP_U_NUMBER, int q23 = 1) {
    ST_MEM_PARAM_INFO p;
    std::snprintf(p.name, sizeof p.name, "Q");
    std::snprintf(p.unit, sizeof p.unit, "%s", unit);
    p.size = size;
    p.disp = disp;
    p.q23_9 = q23;
    return p;
}

// ---------------------------------------------------------------------------------------------------------
// Fixed-point values

struct ShowCase {
    // Label for SCOPED_TRACE only.
    const char* what;
    ST_MEM_PARAM_INFO p;
    std::vector<uint8_t> bytes;
    // Expected text with the default MEM_CONV; `hex` is the text with radix RADIX_HEX.
    const char* dec;
    const char* hex;
};

// In the cases, the little-endian raw value is divided by 512 and rounded to tenths for "C-rate":
// 0x0300 = 768 gives 1.5; 0x03F4 = 1012 gives 1.977, which rounds to 2.0; 0x0099 = 153 gives 0.3;
// 0xFFFFFF00 = -256 gives -0.5.
TEST(MemQ23, ShowsAsTheUnitSays) {
    const ShowCase cases[] = {
        {"C-rate 1.5", Q23Param(2, "C-rate"), {0x00, 0x03}, "1.5", "1.5"},
        {"C-rate carries a tenths digit of 10", Q23Param(2, "C-rate"), {0xF4, 0x03}, "2.0", "2.0"},
        {"C-rate 0.3", Q23Param(2, "C-rate"), {0x99, 0x00}, "0.3", "0.3"},
        {"C-rate below zero", Q23Param(4, "C-rate"), {0x00, 0xFF, 0xFF, 0xFF}, "-0.5", "-0.5"},
        {"four bytes, integer part -1", Q23Param(4, "-"), {0x00, 0xFE, 0xFF, 0xFF}, "-1", "FFFFFFFF"},
        {"two bytes, integer part 127", Q23Param(2, "-"), {0x00, 0xFE}, "127", "7F"},
        {"s_number ignores the flag", Q23Param(2, "-", DISP_S_NUMBER), {0x00, 0x03}, "768", "300"},
    };
    // For "-", only the integer part shows. 0xFFFFFE00 / 512 = -1, whose hex text is FFFFFFFF.
    // 0xFE00 / 512 = 127 = 0x7F. With DISP_S_NUMBER the flag is ignored, and 0x0300 shows as 768
    // or 300.
    for (const ShowCase& c : cases) {
        SCOPED_TRACE(c.what);
        MEM_CONV conv;
        EXPECT_EQ(MemDisplayText(c.p, c.bytes.data(), conv), c.dec);
        conv.radix = RADIX_HEX;
        EXPECT_EQ(MemDisplayText(c.p, c.bytes.data(), conv), c.hex);
    }
}

struct EntryCase {
    const char* text;
    ST_MEM_PARAM_INFO p;
    int radix;
    // Expected bytes after a successful parse; an empty vector means the entry must be refused and
    // the buffer left as it was.
    std::vector<uint8_t> stored;  // empty: refused
};

// Entries are stored as value × 512 in little-endian order, so "1.5" becomes 0x0300. Only the
// first decimal counts: "2.35" is taken as 2.3 and stored as 0x0499 = 1177. "-1" fits a four-byte
// "-" parameter as 0xFFFFFE00, but is refused for a two-byte C-rate.
TEST(MemQ23, EntriesAreCheckedBeforeTheyAreStored) {
    const EntryCase cases[] = {
        {"1.5", Q23Param(2, "C-rate"), RADIX_DEC, {0x00, 0x03}},
        {"0.3", Q23Param(2, "C-rate"), RADIX_DEC, {0x99, 0x00}},
        {"2.35", Q23Param(2, "C-rate"), RADIX_DEC, {0x99, 0x04}},  // the first decimal counts: 2.3
        {"200", Q23Param(2, "C-rate"), RADIX_DEC, {}},             // 0x19000 does not fit two bytes
        {"-1", Q23Param(2, "C-rate"), RADIX_DEC, {}},
        {"1.5x", Q23Param(2, "C-rate"), RADIX_DEC, {}},
        {"abc", Q23Param(2, "C-rate"), RADIX_DEC, {}},
        {".", Q23Param(2, "C-rate"), RADIX_DEC, {}},
        {"127", Q23Param(2, "-"), RADIX_DEC, {0x00, 0xFE}},
        {"200", Q23Param(2, "-"), RADIX_DEC, {}},
        {"-1", Q23Param(4, "-"), RADIX_DEC, {0x00, 0xFE, 0xFF, 0xFF}},
        {"FFFFFFFF", Q23Param(4, "-"), RADIX_HEX, {0x00, 0xFE, 0xFF, 0xFF}},
        {"x1", Q23Param(4, "-"), RADIX_DEC, {}},
    };
    for (const EntryCase& c : cases) {
        SCOPED_TRACE(c.text);
        // The 0x5A prefill shows that a refused entry writes no byte at all, not even a partial
        // value.
        std::vector<uint8_t> bytes(size_t(c.p.size), 0x5A);
        const std::vector<uint8_t> before = bytes;
        MEM_CONV conv;
        conv.radix = c.radix;
        const bool ok = MemParseEntry(c.p, c.text, conv, bytes.data());
        EXPECT_EQ(ok, !c.stored.empty());
        EXPECT_EQ(bytes, c.stored.empty() ? before : c.stored);
    }
}

// A round trip for 0.0 to 39.9: 400 tenths, formatted "%d.%d", so tenths = 25 becomes "2.5"; each
// must parse and then show exactly as typed.
TEST(MemQ23, EveryTenthComesBackAsTyped) {
    const ST_MEM_PARAM_INFO p = Q23Param(4, "C-rate");
    for (int tenths = 0; tenths < 400; ++tenths) {
        const std::string text = MemFormat("%d.%d", tenths / 10, tenths % 10);
        uint8_t bytes[4] = {};
        // A default MEM_CONV, which the display cases above show gives the decimal form.
        ASSERT_TRUE(MemParseEntry(p, text, MEM_CONV{}, bytes)) << text;
        EXPECT_EQ(MemDisplayText(p, bytes, MEM_CONV{}), text);
    }
}

// ---------------------------------------------------------------------------------------------------------
// Area tables

TEST(MemVariantTables, ReservedFillPerArea) {
    MemWorld world;
    // Fixed, Flexible, Own as the memory view has them; the variants' own areas each with a "Reserved" in
    // the middle, one at the end and one with brackets.
    const std::vector<P> own = {{"A", 2}, {"Reserved", 2}, {"B", 2}, {"Reserved", 2}};
    // The Extra-style table holds a middle "Reserved" at bytes 2–3, a bracketed "[Reserved]" at
    // 4–5 and an ending "Reserved" at 6–7.
    const std::vector<P> extra = {{"A", 2}, {"Reserved", 2}, {"[Reserved]", 2}, {"Reserved", 2}};
    DefBuilder()
        .Area(AREA_FIXED, 0xD800, {{"F", 2}, {"Reserved", 2}})
        .Area(AREA_OWN, 0xF1800, own)
        .Area(AREA_Q7V, 0x1F000, extra)
        .Area(AREA_EXTRA, 0xF1400, extra)
        .Area(AREA_EXTRA2, 0xDC00, extra);
    struct Case {
        const MEM_VARIANT* variant;
        int area;
        std::vector<uint8_t> after;
    };
    // The area is prefilled with 0x11 before the fill. Extra-style tables get 0x00 in the middle
    // "Reserved", keep the bracketed one as 0x11 and get 0xFF at the end. The user-CSV Own table
    // gets 0xFF in both of its reserved fields.
    const Case cases[] = {
        {&MemVariantQ7V(), kQ7V, {0x11, 0x11, 0x00, 0x00, 0x11, 0x11, 0xFF, 0xFF}},
        {&MemVariantExt(), kExtOwn, {0x11, 0x11, 0xFF, 0xFF, 0x11, 0x11, 0xFF, 0xFF}},
        {&MemVariantExt(), kExtra, {0x11, 0x11, 0x00, 0x00, 0x11, 0x11, 0xFF, 0xFF}},
        {&MemVariantExt(), kExtra2, {0x11, 0x11, 0x00, 0x00, 0x11, 0x11, 0xFF, 0xFF}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.area);
        Editor e(*c.variant);
        const MEM_DOC_AREA& a = e->Area(c.area);
        // Each table is four two-byte parameters, so every case checks exactly eight bytes.
        ASSERT_EQ(a.size, 8);
        // The 0x11 prefill marks every byte the reserved fill leaves alone.
        std::fill_n(e->image.begin() + a.offset, a.size, 0x11);
        // The mask selects only this area, so the other areas keep their bytes.
        e->ChangeReservedValue(1 << c.area);
        EXPECT_EQ(AreaBytes(*e, c.area), c.after);
    }
    // The Q7V and Extra areas keep the brackets of "[Reserved]" and show it as "-".
    Editor q(MemVariantQ7V());
    // params[2] of the Q7V area is the bracketed entry of `extra`; its name is kept with the
    // brackets.
    EXPECT_STREQ(q->Area(kQ7V).params[2].name, "[Reserved]");
}

TEST(MemVariantTables, EachExtraAreaSplitsByItsOwnParameters) {
    MemWorld world;
    DefBuilder()
        .Area(AREA_FIXED, 0xD800, {{"F", 4}})
        .Area(AREA_OWN, 0xF1800, {{"O", 4}})
        .Area(AREA_EXTRA, 0xF1400, {{"E1", 1}, {"E2", 1}, {"E3", 1}, {"E4", 1}})
        .Area(AREA_EXTRA2, 0xDC00, {{"W", 3}, {"X", 1}});
    Editor e(MemVariantExt());
    // `left` counts bytes, not parameters: Extra's four one-byte parameters split 2 and 2. Extra 2
    // has only two parameters, yet left is 3, because the three-byte W stays whole and only X's
    // byte goes right.
    EXPECT_EQ(e->Area(kExtra).left, 2);
    EXPECT_EQ(e->Area(kExtra2).left, 3) << "the three-byte parameter stays whole in the left grid";
    EXPECT_EQ(e->Area(kExtra2).right, 1);
    e->OnBnClickedButtonAddress();
    e->OnAreaButton(kExtra2);
    // In the address view, the 3 left bytes give 4 rows and the 1 right byte gives 2.
    EXPECT_EQ(e->grid[GRID_LEFT].rows, 4);
    EXPECT_EQ(e->grid[GRID_RIGHT].rows, 2);
}

TEST(MemVariantTables, AnUndefinedExtraAreaIsRefusedAndTheShownAreaStays) {
    MemWorld world;
    // Only Fixed and Own are defined, so both Extra buttons have no area to show.
    DefBuilder().Area(AREA_FIXED, 0xD800, {{"F", 4}}).Area(AREA_OWN, 0xF1800, {{"O", 4}});
    Editor e(MemVariantExt());
    e->OnAreaButton(kExtra2);
    EXPECT_EQ(world.ui.LastText(), "Extra 2 data is not defined.");
    e->OnAreaButton(kExtra);
    EXPECT_EQ(world.ui.LastText(), "Extra data is not defined.");
    // Each refused button leaves the area shown at construction, area 0.
    EXPECT_EQ(e->shownArea, kExtFixed);
}

TEST(MemVariantTables, LoadRefusesAreasOutsideTheFlash) {
    MemWorld world;
    // The shared head of every case; each case appends one area line and one parameter line.
    const std::string head = "Device,GLX7-M\nVersion,1.02\nSubVersion,3\nFW,0,D7FF\n";
    struct Case {
        const char* area;
        const char* message;
    };
    // The first two cases straddle a flash limit: 1FFFC–20003 crosses 20000, and F1FFC–F2003
    // passes F1FFF. The last two hold one byte more than end minus start: 0x800 = 2048 and 0x400 =
    // 1024.
    const Case cases[] = {
        {"Area,Extra,1FFFC,20003\nParam,A,8,Hex,-,,G\n",
         "Extra must lie in code flash (below 20000) or data flash (F1000-F1FFF)"},
        {"Area,Extra 2,F1FFC,F2003\nParam,A,8,Hex,-,,G\n",
         "Extra 2 must lie in code flash (below 20000) or data flash (F1000-F1FFF)"},
        {"Area,Extra,F1000,F1800\nParam,A,2049,Hex,-,,G\n", "Over memory size (Extra data) !"},
        {"Area,Own,F1000,F1400\nParam,A,1025,Hex,-,,G\n", "Over memory size (Own data) !"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.area);
        world.ui.ClearRecord();
        // A refused definition returns 0, and the box names the area.
        EXPECT_EQ(XmlFile.ParseMemCsvText(head + c.area), 0);
        EXPECT_TRUE(world.ui.Shown(c.message)) << world.ui.LastText();
    }
}

// ---------------------------------------------------------------------------------------------------------
// Transfers

class MemVariantTransfer : public ::testing::Test {
  protected:
    // Reads the area, puts a pattern into it (bit-named parameters cleared) and writes it.
    std::vector<uint8_t> ReadEditWrite(Editor& e, int area) {
        e->OnAreaButton(area);
        e->OnBnClickedButtonReadMcu();
        EXPECT_EQ(e->lastExitCode, THREAD_EXIT_SUCCESS) << world.ui.LastText();
        const MEM_DOC_AREA& a = e->Area(area);
        // The pattern comes from seed 77; the bit-named parameters are then zeroed so that no
        // reserved bit raises a question of its own.
        std::vector<uint8_t> bytes = Pattern(size_t(a.size), 77);
        for (const ST_MEM_PARAM_INFO& p : a.params)
            if (p.bitNamesFlag) std::fill_n(bytes.begin() + a.OffsetOf(p), p.size, uint8_t(0));
        // The edit goes straight into the image at the area's offset, which is why ShowValues
        // follows before the write.
        std::copy(bytes.begin(), bytes.end(), e->image.begin() + a.offset);
        e->ShowValues();
        // The log is cleared after the read, so Sent sees only the write's commands.
        world.gauge->ClearLog();
        // Questions are expected in the order the write asks them: the area's question, then the
        // calibration question where the area holds calibration data.
        world.ui.Expect(platform::Answer::Yes, MemFormat(e->doc.variant->writeQuestion, a.desc->name));
        if (a.desc->calibration) world.ui.Expect(platform::Answer::Yes, kCalibrationQuestion);
        e->OnBnClickedButtonWriteMcu();
        return bytes;
    }
    // Adds the little-endian 32-bit words, wrapping modulo 2^32. A tail shorter than four bytes is
    // skipped, because of i + 3 < size.
    static uint32_t Le32Sum(const std::vector<uint8_t>& bytes) {
        uint32_t sum = 0;
        for (size_t i = 0; i + 3 < bytes.size(); i += 4) sum += MemValue(bytes.data() + i, 4);
        return sum;
    }
    MemWorld world;
};

TEST_F(MemVariantTransfer, Q7VWriteErasesOnlyItsBlocksAndEndsWithItsSum) {
    world.LoadSample(kNolt);
    Editor e(MemVariantQ7V());
    const MEM_DOC_AREA& a = e->Area(kQ7V);
    ASSERT_EQ(a.start, 0x1F000);
    // The block just below the Q7V area, 0x1E000–0x1E3FF, must come through the write unchanged.
    const std::vector<uint8_t> fixedBefore = world.gauge->ReadFlash(0x1E000, 0x400);
    const std::vector<uint8_t> written = ReadEditWrite(e, kQ7V);
    ASSERT_EQ(e->lastExitCode, THREAD_EXIT_SUCCESS) << world.ui.LastText();
    // Code-flash erases name their first and last 0x400-byte block: 0x1F000 / 0x400 = 0x7C, and
    // one block is given as {0x7C, 0x7C}.
    EXPECT_EQ(Sent(*world.gauge, boot::kCmdEraseCode), (std::vector<std::vector<uint8_t>>{{0x7C, 0x7C}}));
    EXPECT_TRUE(Sent(*world.gauge, boot::kCmdEraseData).empty());
    const std::vector<uint8_t> flash = world.gauge->ReadFlash(0x1F000, 0x400);
    EXPECT_EQ(Le32Sum(flash), 0u) << "the SUM word makes the area's words add up to 0";
    // The last four bytes are the SUM word written in place of the pattern, so only the bytes
    // before them must match.
    EXPECT_TRUE(std::equal(written.begin(), written.end() - 4, flash.begin()));
    EXPECT_EQ(world.gauge->ReadFlash(0x1E000, 0x400), fixedBefore);
}

TEST_F(MemVariantTransfer, GLX7PWritesTheXorWordAsItsFileCarriesIt) {
    // The simulated gauge is another device: the boot firmware's device check is off.
    std::string ini = kDefaultIni;
    // 16 is the length of "UNCHECK_DEVICE=0".
    ini.replace(ini.find("UNCHECK_DEVICE=0"), 16, "UNCHECK_DEVICE=1");
    world.dir.Write(kIniFileName, ini);
    // The options are read again, so the rewritten ini takes effect.
    theApp.ReadStartOptions();
    world.LoadSample(kTamberP);
    // Set after the sample loads; the "GLX7-P" device name is what brings in the XOR word after
    // the SUM word, as the S208/S20C test shows.
    std::snprintf(XmlFile.curInfo.Device, sizeof XmlFile.curInfo.Device, "GLX7-P");
    for (int area : {int(DISP_VIEW_FIXED), kQ7V}) {
        SCOPED_TRACE(area);
        Editor e(MemVariantQ7V());
        ReadEditWrite(e, area);
        ASSERT_EQ(e->lastExitCode, THREAD_EXIT_SUCCESS) << world.ui.LastText();
        const MEM_DOC_AREA& a = e->Area(area);
        // The area's last eight bytes, up to the inclusive `end`, are the SUM word followed by the
        // XOR word.
        const int sum = a.end - 7;
        const std::vector<uint8_t> flash = world.gauge->ReadFlash(uint32_t(a.start), size_t(a.size));
        // Bytes from the area's start through the SUM word.
        const std::vector<uint8_t> throughSum(flash.begin(), flash.begin() + (sum - a.start) + 4);
        EXPECT_EQ(Le32Sum(throughSum), 0u);
        uint32_t x = 0;
        // XOR of every word through the SUM word itself; the XOR word must equal it.
        for (size_t i = 0; i < throughSum.size(); i += 4) x ^= MemValue(throughSum.data() + i, 4);
        EXPECT_EQ(MemValue(flash.data() + (sum - a.start) + 4, 4), x);
        // The exported S20C line holds exactly the eight bytes the write left at the SUM address.
        e->ctrls[IDC_CHECK_EXPORT_EMPTY].checked = 1;
        std::string mot;
        ASSERT_EQ(e->SaveMotFile(mot), 1);
        // A byte count of 0x0C is 3 address bytes, 8 data bytes and 1 checksum byte: the SUM and
        // XOR words in one record.
        const std::string line = MemFormat("S20C%06X", unsigned(sum));
        const size_t at = mot.find(line);
        ASSERT_NE(at, std::string::npos) << mot;
        std::string expected;
        for (int i = 0; i < 8; ++i) expected += MemFormat("%02X", flash[size_t(sum - a.start + i)]);
        // 16 hex digits are the eight data bytes that follow the address.
        EXPECT_EQ(mot.substr(at + line.size(), 16), expected);
    }
}

TEST_F(MemVariantTransfer, ExtraInDataFlashErasesItsTwoBlocksOnly) {
    world.LoadSample(kUserCsv);
    Editor e(MemVariantExt());
    // The area runs 0xF1400–0xF1BFF. Counted in 0x400-byte blocks from 0xF1000, those are blocks 1
    // and 2, and each gets its own erase command.
    ASSERT_EQ(e->Area(kExtra).start, 0xF1400);
    ASSERT_EQ(e->Area(kExtra).size, 0x800);
    // Block 0 at 0xF1000 belongs to Own and must not be erased.
    const std::vector<uint8_t> ownBefore = world.gauge->ReadFlash(0xF1000, 0x80);
    ReadEditWrite(e, kExtra);
    ASSERT_EQ(e->lastExitCode, THREAD_EXIT_SUCCESS) << world.ui.LastText();
    EXPECT_EQ(Sent(*world.gauge, boot::kCmdEraseData), (std::vector<std::vector<uint8_t>>{{1}, {2}}));
    EXPECT_TRUE(Sent(*world.gauge, boot::kCmdEraseCode).empty());
    EXPECT_EQ(world.gauge->ReadFlash(0xF1400, 0x800), AreaBytes(*e, kExtra)) << "with its reserved fill";
    EXPECT_EQ(world.gauge->ReadFlash(0xF1000, 0x80), ownBefore);
    // Extra 2 lies in code flash: one code-flash erase over its block.
    ReadEditWrite(e, kExtra2);
    ASSERT_EQ(e->lastExitCode, THREAD_EXIT_SUCCESS) << world.ui.LastText();
    // Block 0x37 × 0x400 = 0xDC00 is erased from first to last with the same number.
    EXPECT_EQ(Sent(*world.gauge, boot::kCmdEraseCode), (std::vector<std::vector<uint8_t>>{{0x37, 0x37}}));
}

TEST_F(MemVariantTransfer, AnAreaSharingABlockIsRefusedBeforeAnyErase) {
    // Extra runs 0xF1700–0xF18FF and so reaches the 0xF1800 block that holds Own. The write must
    // be refused before any erase or page write is sent.
    DefBuilder()
        .Area(AREA_FIXED, 0xD800, {{"F", 4}})
        .Area(AREA_OWN, 0xF1800, {{"O", 0x80}})
        .Area(AREA_EXTRA, 0xF1700, {{"E", 0x200}});
    Editor e(MemVariantExt());
    ReadEditWrite(e, kExtra);
    EXPECT_TRUE(world.ui.Shown("also hold Calibration data")) << world.ui.LastText();
    EXPECT_TRUE(Sent(*world.gauge, boot::kCmdEraseData).empty());
    EXPECT_TRUE(Sent(*world.gauge, boot::kCmdPageWrite).empty());
}

// Each editor's own words for a failed search, the write question and a write that could not leave the
// boot firmware.
struct EditorTextsCase {
    const char* what;
    // A getter, called only after each case's world has loaded its sample.
    const MEM_VARIANT& (*variant)();
    const char* sample;  // nullptr: the memory view's sample
    const char* notFound;
    const char* writeQuestion;
    const char* escapeCause;
};

// The same three events are worded differently by each editor; the texts are matched exactly,
// spacing and punctuation included.
const EditorTextsCase kEditorTexts[] = {
    {.what = "memory view",
     .variant = MemVariant3,
     .sample = nullptr,
     .notFound = "Target did not found",
     .writeQuestion = "Do you write Fixed data?",
     .escapeCause = "<Escape from SMBus boot F/W>"},
    {.what = "four-area editor",
     .variant = MemVariantQ7V,
     .sample = kNolt,
     .notFound = "Target did not find.",
     .writeQuestion = "Do you write Fixed data?",
     .escapeCause = "Escape from SMBus boot F/W"},
    {.what = "user-CSV editor",
     .variant = MemVariantExt,
     .sample = kUserCsv,
     .notFound = "Target did not find.",
     .writeQuestion = "Do you write Fixed data ?",
     .escapeCause = "Escape from SMBus boot F/W"},
    {.what = "Q7V/K-Tide editor",
     .variant = MemVariantQ7VOnly,
     .sample = kNolt,
     .notFound = "Target did not found",
     .writeQuestion = "Do you write Q7V/K-Tide data ?",
     .escapeCause = "<Escape FlashUpdate mode>"},
};

TEST_F(MemVariantTransfer, EachEditorSaysItsOwnWords) {
    for (const EditorTextsCase& c : kEditorTexts) {
        SCOPED_TRACE(c.what);
        // This world shadows the fixture's, so each editor starts from its own sample, gauge and
        // record of boxes.
        MemWorld world;
        if (c.sample != nullptr)
            world.LoadSample(c.sample);
        else
            world.LoadSample();
        Editor e(c.variant());
        // A search for text no parameter holds brings up the not-found box.
        e->searchText = "no such parameter";
        e->OnBnClickedButtonTop();
        EXPECT_EQ(world.ui.LastText(), c.notFound);

        e->OnAreaButton(0);
        e->OnBnClickedButtonReadMcu();
        ASSERT_EQ(e->lastExitCode, THREAD_EXIT_SUCCESS) << world.ui.LastText();
        const MEM_DOC_AREA& a = e->Area(0);
        // All zeros sets no reserved bit, so the only question asked is the write question.
        std::fill_n(e->image.begin() + a.offset, a.size, uint8_t(0));  // data, and no reserved bit set
        e->ShowValues();
        theApp.autoEscape = 1;
        // The leave-boot command is refused in the boot firmware and autoEscape is on, so the
        // write ends with THREAD_EXIT_ESCAPE_FU and the editor's own cause.
        world.gauge->InjectFault(
            sim::Fault::FailCommand(boot::kCmdLeave, -1, LINK_ERR_NACK, sim::Mode::Boot));
        world.ui.Expect(platform::Answer::Yes, c.writeQuestion);
        e->OnBnClickedButtonWriteMcu();
        EXPECT_EQ(e->lastExitCode, THREAD_EXIT_ESCAPE_FU);
        EXPECT_EQ(e->progress.text, std::string("Write Failure !!\nFail Cause ") + c.escapeCause);
    }
}

// The four-area editor asks about an area whose bytes are all 0xFF, read or not.
TEST_F(MemVariantTransfer, FourAreaEditorAsksBeforeWritingAnEmptyArea) {
    world.LoadSample(kNolt);
    struct Case {
        const char* what;
        int area;
        bool readFirst;
        // The final "No" is given to the empty-area question, so that question ends the write.
        std::vector<const char*> questions;  // all but the last answered Yes
    };
    const Case cases[] = {
        {"Q7V read, then emptied",
         kQ7V,
         true,
         {"Do you write Q7V data?", "Q7V data area has never been read. Do you write it ?"}},
        {"Own never read",
         DISP_VIEW_OWN,
         false,
         {"Do you write Calibration data?", kCalibrationQuestion,
          "Calibration data area has never been read. Do you write it ?"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Editor e(MemVariantQ7V());
        e->OnAreaButton(c.area);
        if (c.readFirst) {
            e->OnBnClickedButtonReadMcu();
            ASSERT_EQ(e->lastExitCode, THREAD_EXIT_SUCCESS) << world.ui.LastText();
            const MEM_DOC_AREA& a = e->Area(c.area);
            // All 0xFF is what makes the Q7V editor ask, even after a read.
            std::fill_n(e->image.begin() + a.offset, a.size, uint8_t(0xFF));
            e->ShowValues();
        }
        world.gauge->ClearLog();
        for (size_t i = 0; i < c.questions.size(); ++i)
            world.ui.Expect(i + 1 < c.questions.size() ? platform::Answer::Yes : platform::Answer::No,
                            c.questions[i]);
        e->OnBnClickedButtonWriteMcu();
        // The log was cleared before the write, so an empty log shows that every question came
        // before any contact with the gauge.
        EXPECT_TRUE(world.gauge->Log().empty());
    }
}

// ---------------------------------------------------------------------------------------------------------
// Files

class MemVariantFiles : public ::testing::Test {
  protected:
    MemWorld world;
};

TEST_F(MemVariantFiles, SumLinesS208AndS20C) {
    DefBuilder()
        .Area(AREA_FIXED, 0xD800, {{"F", 4}})
        .Area(AREA_Q7V, 0x1F000, {{"A", 4, DISP_HEX}, {"Q7V SUM", 4}, {"Q7V XOR", 4}});
    // The SUM word is placed at the second parameter, 0x1F004.
    XmlFile.Adr_Info.Q7V_SUM = 0x1F004;
    struct Case {
        const char* device;
        const char* sumLine;
    };
    // For GLX7-K, S208 carries only the SUM: word 1 plus 0xFFFFFFFF sums to 0, and the checksum is
    // 0x06. For GLX7-P, S20C adds the XOR word: 1 ^ 0xFFFFFFFF = 0xFFFFFFFE, written FE FF FF FF.
    const Case cases[] = {
        {"GLX7-K", "S20801F004FFFFFFFF06"},
        {"GLX7-P", "S20C01F004FFFFFFFFFEFFFFFF07"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.device);
        std::snprintf(XmlFile.curInfo.Device, sizeof XmlFile.curInfo.Device, "%s", c.device);
        Editor e(MemVariantQ7V());
        e->OnAreaButton(kQ7V);
        const MEM_DOC_AREA& a = e->Area(kQ7V);
        // A = 1; the 0xAA and 0xBB bytes are placeholders that the computed SUM and XOR words
        // replace in the file.
        const uint8_t bytes[12] = {0x01, 0, 0, 0, 0xAA, 0xAA, 0xAA, 0xAA, 0xBB, 0xBB, 0xBB, 0xBB};
        std::copy(bytes, bytes + 12, e->image.begin() + a.offset);
        e->ctrls[IDC_CHECK_EXPORT_EMPTY].checked = 1;
        std::string mot;
        ASSERT_EQ(e->SaveMotFile(mot), 1);
        // Only A gets its own record at 0x1F000. With GLX7-K the XOR parameter's bytes appear
        // nowhere in the file.
        EXPECT_EQ(mot, std::string("S0030000FC\nS20801F0000100000005\n") + c.sumLine + "\nS804000000FB\n");
    }
}

struct RoundTrip {
    const char* file;
    const MEM_VARIANT* variant;
    int area;
    const char* ext;
};

// An image made of what the format holds: the area as a first import left it. Exporting it and importing
// the file into a fresh editor gives it back byte for byte.
TEST_F(MemVariantFiles, ExportThenImportRestoresTheArea) {
    const RoundTrip cases[] = {
        {kNolt, &MemVariantQ7V(), kQ7V, "txt"},         {kNolt, &MemVariantQ7V(), kQ7V, "csv"},
        {kNolt, &MemVariantQ7V(), kQ7V, "mot"},         {kNolt, &MemVariantQ7V(), kQ7V, "vqf"},
        {kNolt, &MemVariantQ7V(), kQ7V, "q7v"},         {kNolt, &MemVariantQ7V(), DISP_VIEW_FIXED, "txt"},
        {kUserCsv, &MemVariantExt(), kExtFixed, "csv"}, {kUserCsv, &MemVariantExt(), kExtOwn, "txt"},
        {kUserCsv, &MemVariantExt(), kExtra, "txt"},    {kUserCsv, &MemVariantExt(), kExtra, "csv"},
        {kUserCsv, &MemVariantExt(), kExtra, "mot"},    {kUserCsv, &MemVariantExt(), kExtra, "vqf"},
        {kUserCsv, &MemVariantExt(), kExtra2, "df"},    {kUserCsv, &MemVariantExt(), kExtra2, "vqf"},
    };
    for (const RoundTrip& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " area " + std::to_string(c.area) + " ." + c.ext);
        world.LoadSample(c.file);
        // With curDest 0 no SUM word is computed, so the exported file holds the image exactly as
        // it is.
        XmlFile.curDest = 0;  // no SUM word: the file holds the image as it is
        const std::string path = world.dir.PathOf(std::string("round.") + c.ext);
        const std::string first = world.dir.PathOf(std::string("first.") + c.ext);
        // `source` is exported, `copy` holds what that format kept after one import, and `again`
        // must come back equal to `copy`.
        Editor source(*c.variant), copy(*c.variant), again(*c.variant);
        for (Editor* e : {&source, &copy, &again}) {
            (*e)->OnAreaButton(c.area);
            (*e)->ctrls[IDC_CHECK_EXPORT_EMPTY].checked = 1;
        }
        const MEM_DOC_AREA& a = source->Area(c.area);
        const std::vector<uint8_t> pattern = Pattern(size_t(a.size), 5);
        std::copy(pattern.begin(), pattern.end(), source->image.begin() + a.offset);
        // The area is marked as read and saved into the internal structure before the export.
        source->readFlag[size_t(c.area)] = 1;
        source->SaveToInternalStruct(c.area);
        ASSERT_EQ(source->ExportTo(first, 0), 1) << world.ui.LastText();
        ASSERT_EQ(copy->ImportFrom(first), 1) << world.ui.LastText();
        ASSERT_EQ(copy->ExportTo(path, 0), 1) << world.ui.LastText();
        // A parameter list comes back the second time re-saved by a spreadsheet, every field quoted.
        if (std::strcmp(c.ext, "txt") == 0 || std::strcmp(c.ext, "csv") == 0 || std::strcmp(c.ext, "df") == 0)
            world.dir.Write(std::string("round.") + c.ext, sheet::Resaved(ReadFile(path)));
        ASSERT_EQ(again->ImportFrom(path), 1) << world.ui.LastText();
        // The reserved fill is applied to `again` before the comparison.
        again->ChangeReservedValue(1 << c.area);
        EXPECT_EQ(AreaBytes(*again, c.area), AreaBytes(*copy, c.area));
        if (std::strcmp(c.ext, "mot") == 0 || std::strcmp(c.ext, "vqf") == 0 ||
            std::strcmp(c.ext, "q7v") == 0) {
            // Only the S-record formats must also match the original pattern.
            EXPECT_EQ(AreaBytes(*copy, c.area), AreaBytes(*source, c.area)) << "S-records carry every byte";
        }
    }
}

TEST_F(MemVariantFiles, UserCsvExportsEncryptedByDefault) {
    world.LoadSample(kUserCsv);
    Editor e(MemVariantExt());
    e->OnAreaButton(kExtra);
    const std::vector<platform::FileFilter> filters = e->FileFilters(true);
    // Index 1 is plain mot, index 2 the encrypted vqf and index 3 the area-named mot.
    ASSERT_GE(filters.size(), 4u);
    EXPECT_EQ(filters[1].description, "mot File(*.mot)");
    EXPECT_EQ(filters[2].description, "Encrypted File(*.vqf)");
    EXPECT_EQ(filters[3].description, "Extra data(*.mot)");
    world.ui.ExpectFile(world.dir.PathOf("data"));
    // With no filter index given, the dialog's default writes data.vqf.
    e->OnBnClickedButtonWriteMot();
    EXPECT_FALSE(ReadFile(world.dir.PathOf("data.vqf")).empty()) << world.ui.LastText();
    // Another filter chosen in the dialog names the file and picks the writer.
    world.ui.ExpectFile(world.dir.PathOf("plain"), 1);
    e->OnBnClickedButtonWriteMot();
    EXPECT_EQ(ReadFile(world.dir.PathOf("plain.mot")).rfind("S0", 0), 0u) << world.ui.LastText();
}

TEST_F(MemVariantFiles, UserCsvRowsOfAnotherAreaAreSkipped) {
    world.LoadSample(kUserCsv);
    Editor e(MemVariantExt());
    e->OnAreaButton(kExtra);
    const std::vector<uint8_t> before = AreaBytes(*e, kExtra);
    // No title lines: the values are Hex. The Calibration row holds an Extra name in its text.
    const std::string csv =
        "Class,Category,Parameter Name,Value,Unit,Size,Default,Address,Min,Max\n"
        "Calibration,Board,Board ID copy,11111111,-,4,,0xf1000,0x0,0xFFFFFFFF\n"
        "Extra,Board,Board Revision,0002,-,2,,0xf1404,0x0,0xFFFF\n";
    world.dir.Write("rows.csv", csv);
    ASSERT_EQ(e->ImportFrom(world.dir.PathOf("rows.csv")), 1) << world.ui.LastText();
    const std::vector<uint8_t> after = AreaBytes(*e, kExtra);
    EXPECT_EQ(std::vector<uint8_t>(after.begin(), after.begin() + 4),
              std::vector<uint8_t>(before.begin(), before.begin() + 4))
        << "Board ID untouched";
    EXPECT_EQ(after[4], 0x02);
    EXPECT_EQ(after[5], 0x00);
}

TEST_F(MemVariantFiles, UserCsvSRecordsOfOtherTypesAreRefused) {
    world.LoadSample(kUserCsv);
    Editor e(MemVariantExt());
    e->OnAreaButton(kExtra);
    const std::vector<uint8_t> before = e->image;
    // An S1 record carries a 16-bit address, a type this editor refuses.
    world.dir.Write("s1.mot", "S0030000FC\nS1070000010203046E\nS9030000FC\n");
    EXPECT_EQ(e->ImportFrom(world.dir.PathOf("s1.mot")), 0);
    EXPECT_TRUE(world.ui.Shown(".mot file error ! (format wrong)"));
    // A refused file changes no byte anywhere in the image, not just in the shown area.
    EXPECT_EQ(e->image, before);
}

}  // namespace

// Lifetime data: the item list from the definition, the value texts, and the reads against the simulated
// gauge from RAM and from the data flash.
#include <gtest/gtest.h>

#include "history/lifetime/LifeTimeDoc.h"
#include "history/lifetime/LifetimeEx.h"
#include "monitor/tests/MonitorWorld.h"
#include "sim/SimLifetime.h"
#include "tests/support/TestFolders.h"

using namespace monitortest;

namespace {

const char* kWisp = "/resources/config/configuration/memory/GLX7-M_Quorra_Wisp_None_2.10_3#MEM.xml";

// Reads the Wisp memory definition from the source tree on each call, so each test starts from the
// unedited file.
std::string WispXml() { return ReadText(std::string(testfolders::SourceDir()) + kWisp); }

// The Wisp definition with its LifeTime category replaced.
std::string WithLifeTime(const std::string& element) {
    std::string xml = WispXml();
    const size_t from = xml.find("<LifeTime"), to = xml.find("</LifeTime>");
    EXPECT_NE(from, std::string::npos);
    // The replaced span runs from the opening tag through the 11 characters of "</LifeTime>", so
    // the element passed in must bring its own closing tag.
    return xml.replace(from, to + 11 - from, element);
}

sim::GaugeConfig WispGauge() {
    sim::GaugeConfig g;
    g.pcModelIndex = 4;  // Wisp
    g.ApplyDestinationDefaults();
    return g;
}

// Keeps only the texts of the latest ShowLifeTime call and counts the calls; a failed read shows
// up as shown staying 0.
struct Sink : ILifeTimeSink {
    void ShowLifeTime(const std::vector<std::string>& v) override {
        values = v;
        ++shown;
    }
    std::vector<std::string> values;
    int shown = 0;
};

class LifeTime : public testing::Test {
  protected:
    // ParseMemXmlText fills the shared XmlFile that BuildLifeTimeList and CLifeTimeDoc read from;
    // on failure the last UI text is printed with the assertion.
    void Load(const std::string& xml) { ASSERT_EQ(XmlFile.ParseMemXmlText(xml), 1) << world.ui.LastText(); }
    MonitorWorld world{kDefaultIni, WispGauge()};
};

TEST_F(LifeTime, TheListStopsBeforeTheLastItemsAndTheLastTakenIsNotShown) {
    Load(WithLifeTime(R"(<LifeTime start="F1400" end="F140B">
    <Param Name="A" Byte="2" Disp="u_number" Unit="mV" Genre="LifeTime"/>
    <Param Name="B" Byte="1" Disp="s_number" Unit="degC" Genre="LifeTime"/>
    <Param Name="C" Byte="1" Disp="Hex" Unit="-" Genre="LifeTime"/>
    <Param Name="D" Byte="2" Disp="temp" Unit="0.1K" Genre="LifeTime"/>
    <Param Name="E" Byte="4" Disp="u_number" Unit="h" Genre="LifeTime"/>
    <Param Name="F" Byte="2" Disp="u_number" Unit="-" Genre="LifeTime"/>
  </LifeTime>)"));
    // F1400 to F140B is 12 bytes. The running sums are A 2, B 3, C 4, D 6, E 10. E starts at 6,
    // below 10, so it is taken, and that brings the sum to 10, so F is not. Five items are taken,
    // the first four are shown and split two and two, and D sits at 0xF1400 + 2 + 1 + 1 = 0xF1404.
    const LIFETIME_LIST list = BuildLifeTimeList(XmlFile);
    // Items are taken while the running sum stays below 12 - 2: E (taken) is read but not shown, F not read.
    ASSERT_EQ(list.items.size(), 5u);
    EXPECT_EQ(list.count, 4);
    EXPECT_EQ(list.items[0].name, "A");
    EXPECT_EQ(list.items[0].address, 0xF1400);
    EXPECT_EQ(list.items[3].address, 0xF1404);
    EXPECT_EQ(list.items[4].name, "E");
    EXPECT_EQ(list.byteCount, 10);
    EXPECT_EQ(list.leftRows, 2);
    EXPECT_EQ(list.rightRows, 2);
}

TEST_F(LifeTime, TheSampleHasAnOddCountAndTheLeftGridTheExtraRow) {
    Load(WispXml());
    // In the shipped definition the 13 shown items split 7 and 6, with the odd one in the left
    // grid, and the taken items cover 64 bytes.
    const LIFETIME_LIST list = BuildLifeTimeList(XmlFile);
    EXPECT_EQ(list.items[0].name, "Max Cell Voltage");
    EXPECT_EQ(list.count, 13);  // the trailing Reserved entry is the last taken
    EXPECT_EQ(list.leftRows, 7);
    EXPECT_EQ(list.rightRows, 6);
    EXPECT_EQ(list.byteCount, 64);
}

TEST(LifeTimeValue, TextsByDisplayAndSize) {
    // FE FF FF FF is read little-endian, so two bytes give 0xFFFE and four give 0xFFFFFFFE, and
    // signed every size is -2. A two-byte temp with an empty unit shows the raw 65534, a date
    // shows Error, and a three-byte hex item shows a dash.
    const uint8_t bytes[] = {0xFE, 0xFF, 0xFF, 0xFF};
    const struct {
        int size, disp;
        const char* text;
    } cases[] = {
        {.size = 1, .disp = DISP_HEX, .text = "FE"},
        {.size = 2, .disp = DISP_HEX, .text = "FFFE"},
        {.size = 1, .disp = DISP_U_NUMBER, .text = "254"},
        {.size = 2, .disp = DISP_U_NUMBER, .text = "65534"},
        {.size = 1, .disp = DISP_S_NUMBER, .text = "-2"},
        {.size = 2, .disp = DISP_S_NUMBER, .text = "-2"},
        {.size = 4, .disp = DISP_S_NUMBER, .text = "-2"},
        {.size = 2, .disp = DISP_TEMP, .text = "65534"},
        {.size = 4, .disp = DISP_U_NUMBER, .text = "4294967294"},  // as the lifetime extension shows it
        {.size = 2, .disp = DISP_DATE, .text = "Error"},
        {.size = 3, .disp = DISP_HEX, .text = "-"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LifeTimeValueText({.size = c.size, .name = "", .disp = c.disp, .unit = ""}, bytes), c.text)
            << c.size << " " << c.disp;
    // Total Operating Time as the gauge's RAM holds it: the same text in both lifetime viewers.
    const uint8_t total[] = {0x84, 0x8B, 0x92, 0x99};
    const ST_LIFETIME_ITEM item{.size = 4, .name = "", .disp = DISP_U_NUMBER, .unit = ""};
    // 84 8B 92 99 little-endian is 0x99928B84, which is 2576518020; the extension's text for the
    // same 32-bit value must match it.
    EXPECT_EQ(LifeTimeValueText(item, total), "2576518020");
    const ST_LFEX_ITEM lfex{.name = "T", .block = 1, .size = 4, .radix = DISP_U_NUMBER, .unit = "h"};
    EXPECT_EQ(LfexValueText(lfex, 0x99928B84u), LifeTimeValueText(item, total));
}

class LifeTimeRead : public LifeTime {
  protected:
    void SetUp() override {
        Load(WispXml());
        doc = std::make_unique<CLifeTimeDoc>();  // the list is built from the loaded definition
        // Clearing the log after the doc is built leaves only the read under test in it.
        world.gauge->ClearLog();
    }
    // The texts the items would show for these bytes.
    std::vector<std::string> Expected(const std::vector<uint8_t>& bytes) const {
        std::vector<std::string> texts;
        size_t offset = 0;
        // Only the first count items are shown, each reading its size from the running offset, so
        // the taken but unshown last item adds no text.
        for (int i = 0; i < doc->List().count; ++i) {
            texts.push_back(
                LifeTimeValueText(doc->List().items[size_t(i)], std::span(bytes).subspan(offset)));
            offset += size_t(doc->List().items[size_t(i)].size);
        }
        return texts;
    }
    std::unique_ptr<CLifeTimeDoc> doc;
    Sink sink;
};

TEST_F(LifeTimeRead, RamAndFlashDifferOnlyInTheSelectionWord) {
    std::vector<uint8_t> flash(64);
    // The bytes count down from 0xA0, so each of the 64 is distinct and a shifted or reordered
    // read fails the comparison.
    for (size_t k = 0; k < flash.size(); ++k) flash[k] = uint8_t(0xA0 - k);
    world.gauge->LoadFlash(sim::kLifetimeStart, flash);
    const struct {
        READ_AREA area;
        uint16_t word;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {.area = READ_AREA_RAM, .word = 0x0000, .bytes = world.gauge->Feature<sim::CLifetime>().Ram()},
        {.area = READ_AREA_FLASH, .word = 0x0100, .bytes = flash},
    };
    for (const auto& c : cases) {
        world.gauge->ClearLog();
        ASSERT_EQ(doc->GetLifeTimeData(c.area, sink), 1);
        EXPECT_EQ(sink.values, Expected(c.bytes));
        const std::vector<sim::LogEntry> log = world.gauge->Log();
        ASSERT_EQ(log.size(), 33u);  // the selection, then 64 bytes in words
        EXPECT_EQ(log[0].kind, smbus::Kind::WriteWord);
        EXPECT_EQ(log[0].command, 0x53);
        // The selection word is 0x0000 for RAM and 0x0100 for the data flash; after it, 32 word
        // reads carry the 64 bytes.
        EXPECT_EQ(log[0].Word(), c.word);
        EXPECT_EQ(log[32].kind, smbus::Kind::ReadWord);
    }
    EXPECT_TRUE(world.ui.Texts().empty());
}

TEST_F(LifeTimeRead, AFailedSelectionOrReadShowsReadErrorAndKeepsTheGrids) {
    // The first transaction is the selection write and the sixth is a word read. Either failure
    // returns 0 with the read-error text, and sink.shown staying 0 means the grids are left as
    // they were.
    for (int nth : {1, 6}) {
        world.gauge->ClearFaults();
        world.gauge->InjectFault(sim::Fault::FailNth(nth));
        EXPECT_EQ(doc->GetLifeTimeData(READ_AREA_FLASH, sink), 0);
        EXPECT_EQ(world.ui.LastText(), kLifeTimeReadError);
    }
    EXPECT_EQ(sink.shown, 0);
}

}  // namespace

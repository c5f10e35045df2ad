// A size in a definition's tables that the parser would refuse (zero, negative, no number) or that runs
// past its area, as each history reader takes it: where the parameter layout places it, or the refusal the
// reader always gave. Each case names what the reader did with that size before it took the layout.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "history/blackbox/BbData.h"
#include "history/bmr/BmrRing.h"
#include "history/lifetime/LifeTimeDoc.h"
#include "history/rma/RmaDoc.h"
#include "monitor/tests/MonitorWorld.h"
#include "tests/support/TestFolders.h"

using namespace monitortest;

namespace {

const char* kWisp = "/resources/config/configuration/memory/GLX7-M_Quorra_Wisp_None_2.10_3#MEM.xml";

std::string Replaced(std::string xml, const std::string& from, const std::string& to,
                     const std::string& element) {
    const size_t a = xml.find(from), b = xml.find(to);
    EXPECT_NE(a, std::string::npos);
    return xml.replace(a, b + to.size() - a, element);
}

// The Wisp definition with a second-format RMA category of 18 bytes (two Snapshot words before 0xF1C40,
// then the groups A, B), a LifeTime category of 12 bytes and a BMR Item1 record of 16 bytes.
std::string Definition() {
    std::string rma = R"(<RMA new="True" start="F1C3C" end="F1C4D">)";
    for (const char* name : {"S1", "S2", "A", "B", "A", "B", "A", "B", "A"})
        rma += std::string("<Param Name=\"") + name + R"(" Byte="2" Disp="u_number" Unit="-" Genre="RMA"/>)";
    std::string lifetime = R"(<LifeTime start="F1400" end="F140B">)";
    for (const char* name : {"L0", "L1", "L2", "L3", "L4", "L5"})
        lifetime += std::string("<Param Name=\"") + name +
                    R"(" Byte="2" Disp="u_number" Unit="-" Genre="LifeTime"/>)";
    const std::string kzf =
        R"(<KZF mid_start="F2000" mid_end="F23FF" long_start="F2400" long_end="F27FF" )"
        R"(mid_data_num_1_blk="40" long_data_num_1_blk="40" mid_data_size_of_1_blk="10" )"
        R"(long_data_size_of_1_blk="10" mid_padding_size="0" long_padding_size="0" kzf_type="2">)"
        R"(<Mid Mid-Name="T" Byte="4" Disp="u_number" Unit="h"/>)"
        R"(<Mid Mid-Name="V" Byte="2" Disp="Hex" Unit="mV"/>)"
        R"(<Mid Mid-Name="C" Byte="2" Disp="u_number" Unit="-"/>)"
        R"(<Mid Mid-Name="Reserved" Byte="6" Disp="Hex" Unit="-"/>)"
        R"(<Mid Mid-Name="S" Byte="2" Disp="u_number" Unit="-"/>)"
        R"(<Long Long-Name="W" Byte="16" Disp="Binary" Unit="-"/></KZF>)";
    std::string xml = ReadText(std::string(testfolders::SourceDir()) + kWisp);
    xml = Replaced(xml, "<RMA", "</RMA>", rma + "</RMA>");
    xml = Replaced(xml, "<LifeTime", "</LifeTime>", lifetime + "</LifeTime>" + kzf);
    return xml;
}

// Where the RMA entries stand, and what a read takes: the Snapshot bytes, the group length and bytes.
std::string RmaText() {
    const RMA_LIST list = BuildRmaNewList(XmlFile);
    std::string text;
    for (const ST_RMA_PARAM_INFO& e : list.entries)
        text += e.name + "@" + std::to_string(e.address - list.start) + ":" + std::to_string(e.size) + " ";
    // The read's buffers are sized by the list, and every shown value comes from them.
    RMA_BYTES bytes{.snapshot = std::vector<uint8_t>(size_t(list.SnapshotBytes())),
                    .before = std::vector<uint8_t>(size_t(list.GroupBytes())),
                    .moment = {},
                    .after = {}};
    bytes.moment = bytes.after = bytes.before;
    const RMA_VALUES values = RmaValues(list, bytes);
    return text + "| snapshot " + std::to_string(list.SnapshotBytes()) + ", k " +
           std::to_string(list.GroupLength()) + ", group " + std::to_string(list.GroupBytes()) + ", rows " +
           std::to_string(values.bma.size());
}

// The LifeTime items, how many are shown and how many bytes a read takes.
std::string LifeTimeText() {
    const LIFETIME_LIST list = BuildLifeTimeList(XmlFile);
    std::string text;
    for (const ST_LIFETIME_ITEM& i : list.items)
        text += i.name + "@" + std::to_string(i.address - 0xF1400) + ":" + std::to_string(i.size) + " ";
    return text + "| shown " + std::to_string(list.count) + ", read " + std::to_string(list.byteCount);
}

// The shown fields of the first Item1 record of a ring whose byte k holds k.
std::string BmrText() {
    const BMR_RING_DEF ring = BuildBmrDef(XmlFile).ring[BMR_ITEM1];
    std::vector<uint8_t> buffer(size_t(ring.Size()));
    for (size_t k = 0; k < buffer.size(); ++k) buffer[k] = uint8_t(k);
    std::string text;
    for (const std::string& v : BmrRecordTexts(ring, buffer, 1)) text += (text.empty() ? "" : ",") + v;
    return text;
}

void SetByte(ST_MEM_XML_TBL& p, const char* byte) { std::snprintf(p.Byte, sizeof p.Byte, "%s", byte); }

ST_MEM_XML_TBL& Param(MEM_AREA area, int i) { return XmlFile.MemParam[XmlFile.MemArea[area].firstParam + i]; }

}  // namespace

TEST(BadSize, EachReaderTakesTheLayoutsPlaceOrKeepsItsRefusal) {
    struct Case {
        const char* what;
        std::function<void()> change;  // the store's tables after the parse
        std::function<std::string()> shown;
        std::string expected;
    };
    const Case cases[] = {
        {.what = "RMA as defined",
         .change = [] {},
         .shown = RmaText,
         .expected = "S1@0:2 S2@2:2 A@4:2 B@6:2 A@8:2 B@10:2 A@12:2 B@14:2 A@16:2 "
                     "| snapshot 4, k 2, group 4, rows 2"},
        {.what =
             "RMA, a zero size takes one byte (was: no bytes, a value shown that no byte held, and the walk "
             "ran on into the LifeTime category's first parameter)",
         .change = [] { SetByte(Param(AREA_RMA, 3), "0"); },
         .shown = RmaText,
         .expected = "S1@0:2 S2@2:2 A@4:2 B@6:1 A@7:2 B@9:2 A@11:2 B@13:2 A@15:2 "
                     "| snapshot 4, k 2, group 3, rows 2"},
        {.what = "RMA, a size that is no number takes one byte (was: read as zero)",
         .change = [] { SetByte(Param(AREA_RMA, 3), "two"); },
         .shown = RmaText,
         .expected = "S1@0:2 S2@2:2 A@4:2 B@6:1 A@7:2 B@9:2 A@11:2 B@13:2 A@15:2 "
                     "| snapshot 4, k 2, group 3, rows 2"},
        {.what = "RMA, a negative size takes one byte (was: entries ran backwards and a negative group "
                 "size left the read no buffer it could allocate)",
         .change = [] { SetByte(Param(AREA_RMA, 2), "-4"); },
         .shown = RmaText,
         .expected = "S1@0:2 S2@2:2 A@4:1 B@5:2 A@7:2 B@9:2 A@11:2 B@13:2 A@15:2 "
                     "| snapshot 4, k 2, group 3, rows 2"},
        {.what = "RMA, a Snapshot entry past the category's end is cut there (was: the read took 22 bytes, "
                 "4 of them beyond the category)",
         .change = [] { SetByte(Param(AREA_RMA, 1), "20"); },
         .shown = RmaText,
         .expected = "S1@0:2 S2@2:16 | snapshot 18, k 0, group 0, rows 0"},
        {.what = "LifeTime as defined: items below 12 - 2 are taken, the last taken is read, not shown",
         .change = [] {},
         .shown = LifeTimeText,
         .expected = "L0@0:2 L1@2:2 L2@4:2 L3@6:2 L4@8:2 | shown 4, read 10"},
        {.what = "LifeTime, a later size that is no positive number still ends the list",
         .change = [] { SetByte(Param(AREA_LIFETIME, 2), "0"); },
         .shown = LifeTimeText,
         .expected = "L0@0:2 L1@2:2 | shown 1, read 4"},
        {.what = "LifeTime, the first item's size that is no positive number ends the list as well (was: "
                 "a zero-byte item with the next at its address; after a negative one the items stood before "
                 "the category)",
         .change = [] { SetByte(Param(AREA_LIFETIME, 0), "-2"); },
         .shown = LifeTimeText,
         .expected = "| shown 0, read 0"},
        {.what = "LifeTime, the last item taken past the category's end is cut there (was: 17 bytes read, "
                 "5 of them beyond the category)",
         .change = [] { SetByte(Param(AREA_LIFETIME, 4), "9"); },
         .shown = LifeTimeText,
         .expected = "L0@0:2 L1@2:2 L2@4:2 L3@6:2 L4@8:4 | shown 4, read 12"},
        {.what = "BMR as defined",
         .change = [] {},
         .shown = BmrText,
         .expected = "50462976,0x0504,1798,3854"},
        {.what = "BMR, a field beyond the full record shows no value (was: the next record's bytes)",
         .change = [] { SetByte(XmlFile.MidTbl[1], "4"); },
         .shown = BmrText,
         .expected = "50462976,0x7060504,2312,-"},
        {.what = "BMR, a field past the record's end is cut there (was: two bytes of the next record)",
         .change = [] { SetByte(XmlFile.MidTbl[4], "4"); },
         .shown = BmrText,
         .expected = "50462976,0x0504,1798,3854"},
        {.what = "BMR, a zero size takes one byte (was: a value no byte held, the next field at its place)",
         .change = [] { SetByte(XmlFile.MidTbl[1], "0"); },
         .shown = BmrText,
         .expected = "50462976,0x4,1541,3597"},
        {.what = "BMR, a negative size takes one byte (was: the next fields read the bytes before it)",
         .change = [] { SetByte(XmlFile.MidTbl[1], "-2"); },
         .shown = BmrText,
         .expected = "50462976,0x4,1541,3597"},
    };
    MonitorWorld world;
    const std::string xml = Definition();
    for (const Case& c : cases) {
        ASSERT_EQ(XmlFile.ParseMemXmlText(xml), 1) << world.ui.LastText();
        c.change();
        EXPECT_EQ(c.shown(), c.expected) << c.what;
    }
}

// The black box refuses what the layout would mend, and tells the first problem in table order.
TEST(BadSize, TheBlackBoxRefusesWhatTheLayoutWouldMend) {
    auto items = [](std::vector<std::pair<int, int>> sizes) {  // packet, size
        std::vector<bb::DefItem> out;
        for (const auto& [packet, size] : sizes)
            out.push_back({.packetNum = packet, .name = "I" + std::to_string(out.size()), .size = size});
        return out;
    };
    std::vector<bb::DefItem> full;
    for (int i = 0; i < 15; ++i) full.push_back({.packetNum = 1, .name = "F", .size = 4});
    full.push_back({.packetNum = 1, .name = "Reserved", .size = 4});
    full.push_back({.packetNum = 2, .name = "Reserved", .size = 0});
    const struct {
        const char* what;
        std::vector<bb::DefItem> items;
        std::string problem;
    } cases[] = {
        {.what = "a zero size",
         .items = items({{1, 2}, {2, 4}, {1, 0}}),
         .problem = "The black box item [I2] has an unusable size (0); an item takes 1, 2 or 4 bytes."},
        {.what = "a negative size",
         .items = items({{1, -2}}),
         .problem = "The black box item [I0] has an unusable size (-2); an item takes 1, 2 or 4 bytes."},
        {.what = "a packet past its 62 bytes, before a later zero size of another packet",
         .items = full,
         .problem = "The black box packet 1 holds more than 62 bytes."},
    };
    for (const auto& c : cases) {
        bb::Layout layout;
        std::string problem;
        EXPECT_FALSE(bb::MakeLayout(3.0, c.items, layout, problem)) << c.what;
        EXPECT_EQ(problem, c.problem) << c.what;
    }
}

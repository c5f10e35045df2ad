// Memory Access's "(Latest)" Flexible tab on every shipped pack: the records the gauge's image holds are
// tabs oldest first, none of them an erased slot, the latest holding the cycle count the gauge reports;
// and in every state the gauge's banks pass through as it writes record after record (each bank holding 0,
// 1, 2 ... and a full bank of records) the "(Latest)" tab shows the record written last.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "definitions/ParamLayout.h"
#include "resources/tests/PackReaders.h"
#include "sim/SimFlexibleBanks.h"

namespace packtest {
namespace {

constexpr const char* kRecordKey = "Cycle Count";  // the first value of every shipped pack's records

// The Flexible area of the loaded definition laid out: the two Index parameters (one index byte a slot of
// their bank) and each record's parameters by record number (the category, from 1).
struct FlexibleLayout {
    uint32_t start = 0;
    std::vector<uint8_t> shipped;  // the area as the gauge holds it
    PARAM_LAYOUT places;
    std::vector<size_t> index;  // of places
    int PerBank() const { return index.empty() ? 0 : places[index[0]].size; }
};

FlexibleLayout LayOut(sim::CSimGauge& gauge) {
    FlexibleLayout l;
    const ST_MEM_AREA_INFO& a = XmlFile.MemArea[AREA_FLEXIBLE];
    l.start = uint32_t(a.start);
    l.shipped = gauge.ReadFlash(l.start, size_t(a.size));
    l.places = ParamLayout(XmlFile, AREA_FLEXIBLE);
    for (size_t i = 0; i < l.places.size(); ++i)
        if (l.places[i].name == "Index") l.index.push_back(i);
    return l;
}

// The area after the gauge wrote `records` records into its banks: each written record holds the values
// of the image's first record, its key value its own number; erased slots and index bytes 0xFF.
std::vector<uint8_t> AreaAfter(const FlexibleLayout& l, int records) {
    std::vector<uint8_t> area(l.shipped.size(), 0xFF);
    const int perBank = l.PerBank();
    const auto banks = sim::FlexibleSlotsAfter(records, perBank);
    for (int b = 0; b < 2; ++b)
        for (int s = 0; s < perBank; ++s) {
            const int held = banks[size_t(b)][size_t(s)];
            if (held == 0) continue;
            area[size_t(l.places[l.index[size_t(b)]].offset + s)] = sim::kFlexibleWritten;
            const std::string record = std::to_string(b * perBank + s + 1);
            for (const PARAM_PLACE& p : l.places) {
                if (record != p.param->Genre || p.name == "Index") continue;
                for (const PARAM_PLACE& first : l.places)  // the same parameter of the first record
                    if (std::strcmp(first.param->Genre, "1") == 0 && first.name == p.name)
                        std::copy_n(l.shipped.begin() + first.offset, p.size, area.begin() + p.offset);
                if (p.name == kRecordKey) {
                    area[size_t(p.offset)] = uint8_t(held);
                    area[size_t(p.offset + 1)] = uint8_t(held >> 8);
                }
            }
        }
    return area;
}

TEST_P(PackPlausibility, LatestTabShowsTheLatestRecordInEveryBankState) {
    StartOn(GetParam());
    ASSERT_FALSE(HasFatalFailure());
    const MEM_VARIANT& variant = MemoryVariantOf(ChooseTemplate(FUNC_MEMORY, CurrentShellConfig(), 0));
    if (!XmlFile.MemArea[AREA_FLEXIBLE].present || XmlFile.MemArea[AREA_FLEXIBLE].size <= 0) {
        RecordProperty("flexible", "none");
        return;
    }
    Logger logger(pack);
    logger.engine.OnBnClickedButtonGetData();
    const std::string cycleCount = logger.Text("CycleCount");

    // The image the pack starts with.
    const std::vector<FlexTab> shipped = ReadFlexibleTabs(variant);
    ASSERT_FALSE(shipped.empty());
    EXPECT_TRUE(shipped.back().name.ends_with("(Latest)")) << shipped.back().name;
    EXPECT_EQ(shipped.back().Value(kRecordKey), cycleCount) << "the latest record holds today's cycle count";
    for (size_t t = 0; t < shipped.size(); ++t) {
        const auto cycles = Number(shipped[t].Value(kRecordKey));
        ASSERT_TRUE(cycles) << shipped[t].name;
        EXPECT_LE(*cycles, *Number(cycleCount)) << shipped[t].name << ": no erased slot, no future record";
        if (t > 0) EXPECT_GT(*cycles, *Number(shipped[t - 1].Value(kRecordKey))) << "oldest first";
    }

    // Every state of the banks as the gauge writes its records one after the other.
    sim::CSimGauge& gauge = *SimulatedBoard()->GaugeOn(GetParam().port);
    const FlexibleLayout layout = LayOut(gauge);
    ASSERT_EQ(layout.index.size(), 2u);
    const int perBank = layout.PerBank();
    for (int records = 0; records <= 3 * perBank + 1; ++records) {
        SCOPED_TRACE(testing::Message() << records << " records written");
        gauge.LoadFlash(layout.start, AreaAfter(layout, records));
        const std::vector<FlexTab> tabs = ReadFlexibleTabs(variant);
        if (records == 0) {
            ASSERT_EQ(tabs.size(), 1u);
            EXPECT_EQ(tabs[0].name, "Flexible Data");
            continue;
        }
        std::vector<std::string> shown, held;
        for (const FlexTab& tab : tabs) shown.push_back(tab.Value(kRecordKey));
        for (const std::vector<int>& bank : sim::FlexibleSlotsAfter(records, perBank))
            for (int record : bank)
                if (record) held.push_back(std::to_string(record));
        std::sort(held.begin(), held.end(),
                  [](const auto& x, const auto& y) { return std::stoi(x) < std::stoi(y); });
        EXPECT_EQ(shown, held) << "the tabs: the records the banks hold, oldest first";
        ASSERT_FALSE(tabs.empty());
        EXPECT_EQ(tabs.back().name, std::to_string(tabs.size()) + "(Latest)");
        EXPECT_EQ(tabs.back().Value(kRecordKey), std::to_string(records));
    }
    EXPECT_TRUE(ui.Texts().empty()) << ui.LastText();
}

}  // namespace
}  // namespace packtest

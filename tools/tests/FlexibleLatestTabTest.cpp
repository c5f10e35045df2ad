// The memory editor's Flexible tabs against the way the gauge writes its Flexible records: after every
// record the gauge writes, with one to four slots a bank (so each bank holding 0, 1, 2 and a full bank of
// records), the category view shows every record the banks hold in the order the gauge wrote them, the
// latest on the "(Latest)" tab, never an erased slot; and the gauge's own latest record, which the
// normal-firmware read takes, is the same record.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "memory/tests/MemWorld.h"
#include "platform/Profile.h"
#include "sim/SimFlexibleBanks.h"

namespace {

using memtest::DefBuilder;
using memtest::Editor;
using memtest::MemWorld;
using memtest::P;

constexpr uint32_t kFlexStart = 0xF1000;
constexpr int kRecordBytes = 3;  // Cycle Count (2) and Level (1)

// A two-bank Flexible area of perBank records a bank, each bank its Index parameter of perBank bytes.
std::vector<P> FlexibleParams(int perBank) {
    std::vector<P> params;
    for (int bank = 0; bank < 2; ++bank)
        for (int slot = 0; slot < perBank; ++slot) {
            const std::string record = std::to_string(bank * perBank + slot + 1);
            if (slot == 0) params.push_back({"Index", perBank, DISP_HEX, "-", record});
            params.push_back({"Cycle Count", 2, DISP_U_NUMBER, "cycle", record});
            params.push_back({"Level", 1, DISP_U_NUMBER, "%", record});
        }
    return params;
}

sim::GaugeConfig GaugeFor(int perBank) {
    sim::GaugeConfig c;
    c.flexibleStart = kFlexStart;
    c.flexibleSize = uint32_t(2 * perBank * (1 + kRecordBytes));
    c.flexibleIndexSize = uint32_t(perBank);
    c.flexibleRecordSize = kRecordBytes;
    return c;
}

// The banks as the gauge leaves them after `records` records, each record's Cycle Count its number.
std::vector<uint8_t> BanksAfter(int records, int perBank) {
    const auto banks = sim::FlexibleSlotsAfter(records, perBank);
    std::vector<uint8_t> bytes;
    for (const std::vector<int>& bank : banks) {
        for (int held : bank) bytes.push_back(held ? sim::kFlexibleWritten : 0xFF);
        for (int held : bank) {
            const std::vector<uint8_t> record = {uint8_t(held), uint8_t(held >> 8), 50};
            bytes.insert(bytes.end(), record.begin(), record.end());
            if (!held) std::fill(bytes.end() - kRecordBytes, bytes.end(), 0xFF);
        }
    }
    return bytes;
}

// The record numbers the banks hold, oldest first.
std::vector<std::string> HeldOldestFirst(int records, int perBank) {
    std::vector<int> held;
    for (const std::vector<int>& bank : sim::FlexibleSlotsAfter(records, perBank))
        for (int record : bank)
            if (record) held.push_back(record);
    std::sort(held.begin(), held.end());
    std::vector<std::string> texts;
    for (int record : held) texts.push_back(std::to_string(record));
    return texts;
}

// What each tab of the shown area shows for a parameter of its record, tab by tab.
std::vector<std::string> TabValues(CMemEditor& e, const std::string& name) {
    std::vector<std::string> values;
    for (int t = 0; t < int(e.tabNames.size()); ++t) {
        if (t != e.curTab && e.OnSelChangingTab()) e.OnSelChangeTab(t);
        const auto& categories = e.genreNames[size_t(e.shownArea)];
        const int g = e.GenreOfTab(e.shownArea, t);
        if (g < 0 || g >= int(categories.size())) continue;
        for (const ST_MEM_PARAM_INFO& p : e.Area(e.shownArea).params)
            if (name == p.name && categories[size_t(g)] == p.category)
                values.push_back(
                    memtest::GridCell(e, p.genrePos.grid, p.genrePos.row, p.genrePos.col + 1)->text);
    }
    return values;
}

TEST(FlexibleLatestTab, ShowsTheLatestRecordTheGaugeWroteInEveryBankState) {
    for (int perBank = 1; perBank <= 4; ++perBank) {
        MemWorld world(memtest::kDefaultIni, GaugeFor(perBank));
        DefBuilder()
            .Area(AREA_FIXED, 0xD800, {{"Version", 2, DISP_HEX, "-", "Version"}})
            .Area(AREA_FLEXIBLE, int(kFlexStart), FlexibleParams(perBank))
            .Area(AREA_OWN, 0xF1800, {{"Gain", 2, DISP_U_NUMBER, "-", "Calibration"}})
            .FlexibleNew(1);
        for (int records = 0; records <= 3 * perBank + 1; ++records) {
            SCOPED_TRACE(testing::Message() << perBank << " slots a bank, " << records << " records");
            world.gauge->LoadFlash(kFlexStart, BanksAfter(records, perBank));
            Editor e;
            e->OnBnClickedButtonFlexibleData();
            e->OnBnClickedButtonReadMcu();
            ASSERT_EQ(e->progress.text, "Read Complete !") << world.ui.LastText();
            if (records == 0) {
                EXPECT_EQ(e->tabNames, std::vector<std::string>{"Flexible Data"});
                continue;
            }
            ASSERT_FALSE(e->tabNames.empty());
            EXPECT_EQ(e->tabNames.back(), std::to_string(e->tabNames.size()) + "(Latest)");
            EXPECT_EQ(e->curTab, int(e->tabNames.size()) - 1) << "the latest tab is shown first";
            EXPECT_EQ(TabValues(*e, "Cycle Count"), HeldOldestFirst(records, perBank));

            // The gauge's latest record, as the normal firmware streams it, is the same one.
            platform::WriteProfileString(theApp.iniPath, "OPTIONS", "FLASH_NORMAL", "2");
            Editor normal;
            normal->OnBnClickedButtonFlexibleData();
            normal->OnBnClickedButtonReadMcu();
            platform::WriteProfileString(theApp.iniPath, "OPTIONS", "FLASH_NORMAL", "0");
            ASSERT_EQ(normal->progress.text, "Read Complete !") << world.ui.LastText();
            EXPECT_EQ(normal->tabNames, std::vector<std::string>{"1(Latest)"});
            EXPECT_EQ(TabValues(*normal, "Cycle Count"), std::vector<std::string>{std::to_string(records)});
        }
        EXPECT_TRUE(world.ui.Texts().empty()) << world.ui.LastText();
    }
}

}  // namespace

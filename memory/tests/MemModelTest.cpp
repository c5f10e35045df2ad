// The parameter model: building, the address-view split, categories, the empty check, the reserved fill
// and the Flexible record bookkeeping.
#include <gtest/gtest.h>

#include "memory/tests/MemWorld.h"

namespace {

using namespace memtest;

std::vector<ST_MEM_PARAM_INFO> Records(const std::vector<int>& sizes, int start = 0x1000) {
    std::vector<ST_MEM_PARAM_INFO> out;
    int address = start;
    for (int s : sizes) {
        ST_MEM_PARAM_INFO p;
        p.address = address;
        p.size = s;
        address += s;
        out.push_back(p);
    }
    return out;
}

TEST(MemSplit, NoParameterStraddlesTheGrids) {
    struct Case {
        std::vector<int> sizes;
        int left, right;
    };
    const Case cases[] = {
        {{4, 5}, 4, 5},        // the second record starts at the last left byte and moves right
        {{2, 3, 3}, 5, 3},     // the second record straddles: the left grid takes its last byte
        {{3, 3, 2}, 3, 5},     // starts at the last left byte, moves right
        {{1, 1, 1, 1}, 2, 2},  // a one-byte record at the last left byte stays
        {{1}, 1, 0},
        {{8}, 8, 0},  // one record: it straddles from byte 0 and the left grid takes it all
    };
    for (const Case& c : cases) {
        const auto params = Records(c.sizes);
        int size = 0;
        for (int s : c.sizes) size += s;
        std::vector<int> address(static_cast<size_t>(size));
        for (int i = 0; i < size; ++i) address[size_t(i)] = 0x1000 + i;
        int left, right;
        SplitArea(params, address, size, left, right);
        EXPECT_EQ(left, c.left) << ::testing::PrintToString(c.sizes);
        EXPECT_EQ(right, c.right) << ::testing::PrintToString(c.sizes);
    }
}

// Fixed, a two-bank Flexible area of 2 records per bank and Own.
void SmallDefinition(int indexSize = 2) {
    const std::vector<P> record = {{"Cycle Count", 2, DISP_U_NUMBER, "cycle"},
                                   {"Max Temperature", 2, DISP_TEMP, "0.1K"},
                                   {"Reserved", 4, DISP_HEX}};
    std::vector<P> flexible;
    for (int r = 1; r <= 4; ++r) {
        if (r == 1 || r == 3) flexible.push_back({"Index", indexSize, DISP_HEX, "-", std::to_string(r)});
        for (P p : record) {
            p.genre = std::to_string(r);
            flexible.push_back(p);
        }
    }
    DefBuilder()
        .Area(AREA_FIXED, 0xD800,
              {{"Firmware Version", 2, DISP_HEX, "-", "Version"},
               {"[Reserved]", 2, DISP_HEX},
               {"Design Capacity", 2, DISP_U_NUMBER, "mAh", "Capacity"},
               {"reserved", 2, DISP_HEX, "-", "Capacity"},
               {"Reserved", 4, DISP_HEX}})
        .Area(AREA_FLEXIBLE, 0xF1000, flexible)
        .Area(AREA_OWN, 0xF1800,
              {{"Cell1 Voltage Gain", 2, DISP_U_NUMBER, "-", "Calibration"},
               {"Reserved", 2, DISP_HEX},
               {"Own Check Code", 2, DISP_HEX, "-", "Calibration"}})
        .FlexibleNew(1);
}

class MemModel : public ::testing::Test {
  protected:
    void SetUp() override { SmallDefinition(); }
    MemWorld world;
};

TEST_F(MemModel, BuildsRecordsFromTheStore) {
    Editor e;
    const MEM_DOC_AREA& fixed = e->Area(DISP_VIEW_FIXED);
    ASSERT_EQ(fixed.params.size(), 5u);
    EXPECT_STREQ(fixed.params[1].name, "Reserved");  // "[Reserved]" is renamed
    EXPECT_STREQ(fixed.params[3].name, "reserved");  // other spellings are kept
    EXPECT_EQ(fixed.params[2].address, 0xD804);
    EXPECT_EQ(e->Area(DISP_VIEW_FLEXIBLE).offset, fixed.size);
    EXPECT_EQ(e->Area(DISP_VIEW_OWN).offset, fixed.size + e->Area(DISP_VIEW_FLEXIBLE).size);
    EXPECT_EQ(e.doc->title, "Memory Access");
    // Categories in order of first appearance; records without category have none.
    EXPECT_EQ(e->genreNames[DISP_VIEW_FIXED], (std::vector<std::string>{"Version", "Capacity"}));
    EXPECT_EQ(fixed.params[1].genreIndex, -1);
    EXPECT_EQ(fixed.params[3].genreIndex, 2);
}

TEST_F(MemModel, ReservedFill) {
    Editor e;
    std::fill(e->image.begin(), e->image.end(), 0x11);
    e->ChangeReservedValue(1 | 2 | 4);
    const auto fixed = AreaBytes(*e, DISP_VIEW_FIXED);
    EXPECT_EQ(fixed[2], 0x00);  // "[Reserved]" in the middle of Fixed
    EXPECT_EQ(fixed[6], 0x11);  // "reserved" is not filled
    EXPECT_EQ(fixed[8], 0xFF);  // the last Fixed record
    EXPECT_EQ(fixed[11], 0xFF);
    const auto own = AreaBytes(*e, DISP_VIEW_OWN);
    EXPECT_EQ(own[2], 0xFF);
    const auto flex = AreaBytes(*e, DISP_VIEW_FLEXIBLE);
    EXPECT_EQ(flex[2 + 4], 0xFF);
}

// Writes the two banks' index bytes of the Flexible area.
void SetIndex(CMemEditor& e, std::vector<uint8_t> bank1, std::vector<uint8_t> bank2) {
    const MEM_DOC_AREA& a = e.Area(DISP_VIEW_FLEXIBLE);
    for (size_t i = 0; i < bank1.size(); ++i) e.image[a.offset + i] = bank1[i];
    for (size_t i = 0; i < bank2.size(); ++i) e.image[a.offset + a.size / 2 + i] = bank2[i];
}

TEST_F(MemModel, FlexibleCountsBothIndexPatterns) {
    Editor e;
    SetIndex(*e, {0xA0, 0xA0}, {0xA0, 0xFF});
    e->UpdateFlexibleInfo_New();
    EXPECT_EQ(e->flexEffective, 3);
    EXPECT_EQ(e->flexCurIndex, 2);
    EXPECT_EQ(e->flexCurBlock, 1);
    EXPECT_EQ(e->flexBankOrder, 0);

    SetIndex(*e, {0xA0, 0xFF}, {0xA0, 0xA0});
    e->UpdateFlexibleInfo_New();
    EXPECT_EQ(e->flexEffective, 3);
    EXPECT_EQ(e->flexCurBlock, 2);
    EXPECT_EQ(e->flexBankOrder, 1);
}

TEST_F(MemModel, CategoryViewExchangesTheBanksAndAddressViewRestoresThem) {
    Editor e;
    const MEM_DOC_AREA& a = e->Area(DISP_VIEW_FLEXIBLE);
    SetIndex(*e, {0xA0, 0xFF}, {0xA0, 0xA0});
    e->image[a.offset + 2] = 0x01;               // bank 1, record 1, Cycle Count
    e->image[a.offset + a.size / 2 + 2] = 0x03;  // bank 2, record 3, Cycle Count
    e->readFlag[DISP_VIEW_FLEXIBLE] = 1;
    const std::vector<uint8_t> gauge = e->image;
    e->UpdateFlexibleInfo_New();
    e->EmptyCheck(DISP_VIEW_FLEXIBLE);

    e->dispMode = DISP_MODE_GENRE;
    e->SetFlexData(DISP_TYPE_GENRE);
    EXPECT_EQ(e->flexSwapped, 1);
    EXPECT_EQ(*e->ParamBytes(DISP_VIEW_FLEXIBLE, Param(*e, DISP_VIEW_FLEXIBLE, "Cycle Count", 0)), 0x03);
    EXPECT_EQ(e->image, gauge) << "the exchange maps the records; the image keeps the gauge's order";
    e->SetFlexData(DISP_TYPE_GENRE);  // a second call changes nothing
    EXPECT_EQ(e->flexSwapped, 1);

    e->SetFlexData(DISP_TYPE_ADDRESS);
    EXPECT_EQ(e->flexSwapped, 0);
    EXPECT_EQ(*e->ParamBytes(DISP_VIEW_FLEXIBLE, Param(*e, DISP_VIEW_FLEXIBLE, "Cycle Count", 0)), 0x01);
    EXPECT_EQ(e->image, gauge);
}

TEST_F(MemModel, EmptyCheckRepairsTheIndex) {
    Editor e;
    const MEM_DOC_AREA& a = e->Area(DISP_VIEW_FLEXIBLE);
    e->image[a.offset + 5] = 0x12;  // data, but no index byte 0xA0
    e->EmptyCheck(DISP_VIEW_FLEXIBLE);
    EXPECT_EQ(e->emptyFlag[DISP_VIEW_FLEXIBLE], 0);
    EXPECT_EQ(e->image[a.offset], 0xA0);
    EXPECT_EQ(e->blockEmpty[0], 1) << "the flags of this run stay as computed";
    e->EmptyCheck(DISP_VIEW_FLEXIBLE);
    EXPECT_EQ(e->blockEmpty[0], 0);
}

TEST_F(MemModel, CompareImageBankOrderDoesNotToggle) {
    Editor e;
    const MEM_DOC_AREA& a = e->Area(DISP_VIEW_FLEXIBLE);
    e->compareSource = 1;
    auto& comp = e->compImage[0];
    std::fill(comp.begin(), comp.end(), 0xFF);
    comp[a.offset] = 0xA0;
    comp[a.offset + a.size / 2] = 0xA0;
    comp[a.offset + a.size / 2 + 1] = 0xA0;
    const auto before = comp;
    e->UpdateFlexibleInfo_Comp_New();
    EXPECT_EQ(e->compEffective, 3);
    EXPECT_EQ(e->compBankOrder, 1);
    e->UpdateFlexibleInfo_Comp_New();
    EXPECT_EQ(e->compBankOrder, 1);
    EXPECT_EQ(comp, before);
}

TEST_F(MemModel, IndexRebuildWritesInsideEachBanksIndex) {
    Editor e;
    const MEM_DOC_AREA& a = e->Area(DISP_VIEW_FLEXIBLE);
    std::fill(e->image.begin() + a.offset, e->image.begin() + a.offset + a.size, 0xFF);
    // Record 4 (bank 2, second record) holds data.
    const ST_MEM_PARAM_INFO& rec4 = Param(*e, DISP_VIEW_FLEXIBLE, "Cycle Count", 3);
    e->image[size_t(a.offset + a.OffsetOf(rec4))] = 0x07;
    e->SetValidDataFlexIndex();
    const int half = a.size / 2;
    EXPECT_EQ(e->image[size_t(a.offset + half)], 0xFF);
    EXPECT_EQ(e->image[size_t(a.offset + half + 1)], 0xA0);
    // Nothing outside the two Index parameters changed but the one data byte.
    std::vector<uint8_t> expected(size_t(a.size), 0xFF);
    expected[size_t(half + 1)] = 0xA0;
    expected[size_t(a.OffsetOf(rec4))] = 0x07;
    EXPECT_EQ(AreaBytes(*e, DISP_VIEW_FLEXIBLE), expected);
}

TEST(MemModelIndex, BlockFlagsFollowTheIndexCountAndTheRunStopsAtTheIndex) {
    MemWorld world;
    SmallDefinition(30);  // 60 index bytes: more than the 50 flags of old
    Editor e;
    EXPECT_GE(e->blockEmpty.size(), 60u);
    const MEM_DOC_AREA& a = e->Area(DISP_VIEW_FLEXIBLE);
    // Every byte 0xA0: the run counts the index bytes only, never the record data after them.
    std::fill(e->image.begin() + a.offset, e->image.begin() + a.offset + a.size, 0xA0);
    e->UpdateFlexibleInfo_New();
    EXPECT_EQ(e->flexEffective, 60);
    e->EmptyCheck(DISP_VIEW_FLEXIBLE);
    EXPECT_EQ(e->blockEmpty[59], 0);
}

TEST_F(MemModel, ReadingTheSampleDefinition) {
    world.LoadSample();
    Editor e;
    EXPECT_EQ(e->Area(DISP_VIEW_FIXED).size, 0x200);
    EXPECT_EQ(e->Area(DISP_VIEW_FLEXIBLE).size, 0x400);
    EXPECT_EQ(e->Area(DISP_VIEW_OWN).size, 0x400);
    EXPECT_EQ(e.doc->indexNum, 4);
    EXPECT_EQ(e->FlexRecordLength(), 255);
    EXPECT_EQ(e->genreNames[DISP_VIEW_FLEXIBLE], (std::vector<std::string>{"1", "2", "3", "4"}));
    // Every area is split so that no parameter straddles the grids.
    for (int area = 0; area < 3; ++area) {
        const MEM_DOC_AREA& a = e->Area(area);
        for (const ST_MEM_PARAM_INFO& p : a.params) {
            const int first = a.OffsetOf(p), last = first + p.size - 1;
            EXPECT_EQ(first < a.left, last < a.left) << p.name;
        }
    }
}

}  // namespace

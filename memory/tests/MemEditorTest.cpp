// The view's logic without a window: start, display modes, areas, radix, refused input, search, clipboard
// keys and the bit detail.
#include <gtest/gtest.h>

#include "memory/BitDetail.h"
#include "memory/tests/MemWorld.h"

namespace {

using namespace memtest;

// Each test starts in SetUp from the sample definition loaded into a fresh MemWorld; the helpers
// used unqualified come from memtest.
class MemEditor : public ::testing::Test {
  protected:
    void SetUp() override { world.LoadSample(); }
    // Puts bytes of the gauge's order into an area as a read would, and shows them.
    void Load(Editor& e, int area, const std::vector<uint8_t>& bytes) {
        // The order mimics a read. The bytes are copied at the area's offset, then the read flag
        // is set and the empty check runs. The flexible area is reloaded when it is the one
        // loaded, the bytes are saved into the internal struct, and only then are the grids
        // rebuilt. The copy does not check that the bytes fit the area.
        const MEM_DOC_AREA& a = e->Area(area);
        std::copy(bytes.begin(), bytes.end(), e->image.begin() + a.offset);
        e->readFlag[size_t(area)] = 1;
        e->EmptyCheck(area);
        if (area == e->FlexArea()) e->FlexibleReloaded();
        e->SaveToInternalStruct(area);
        e->RebuildGrids();
    }
    // Writes into the image only, at the parameter's offset inside the area, and refreshes
    // nothing. `nth` picks among parameters sharing a name, so a test that needs the new bytes
    // shown calls Load again.
    void SetBytes(Editor& e, int area, const std::string& name, std::vector<uint8_t> bytes, int nth = 0) {
        const MEM_DOC_AREA& a = e->Area(area);
        const ST_MEM_PARAM_INFO& p = Param(*e, area, name, nth);
        std::copy(bytes.begin(), bytes.end(), e->image.begin() + a.offset + a.OffsetOf(p));
    }
    MemWorld world;
};

TEST_F(MemEditor, StartsInTheCategoryViewWithNothingRead) {
    Editor e;
    EXPECT_EQ(e->dispMode, DISP_MODE_GENRE);
    EXPECT_EQ(e->shownArea, DISP_VIEW_FIXED);
    EXPECT_FALSE(e->Ctrl(1028).enabled);
    EXPECT_TRUE(e->Ctrl(1030).enabled);
    EXPECT_EQ(e->Ctrl(1029).caption, "Calib data");
    EXPECT_FALSE(e->Ctrl(IDC_BTN_WRITE_MCU).enabled);
    EXPECT_FALSE(e->Ctrl(IDC_BTN_WRITE_MOT).enabled);
    EXPECT_FALSE(e->Ctrl(IDC_BTN_COMPARE).enabled);
    EXPECT_FALSE(e->Ctrl(IDC_BTN_GENRE).enabled);
    EXPECT_FALSE(e->Ctrl(IDC_BTN_FF).visible);
    EXPECT_EQ(e->Ctrl(IDC_COMBO_DISP_BASE).checked, RADIX_DEC);
    EXPECT_EQ(e->tabNames.front(), "Version");
    EXPECT_EQ(ValueCell(*e, DISP_VIEW_FIXED, "Firmware Version")->text, "");
    // The search list holds every name once; "Reserved" is not searched.
    EXPECT_EQ(std::count(e->searchList.begin(), e->searchList.end(), "Full Charge Capacity"), 1);
    // A name that begins an earlier listed one is not added again.
    EXPECT_EQ(std::count(e->searchList.begin(), e->searchList.end(), "Cycle Count Threshold"), 1);
    EXPECT_EQ(std::count(e->searchList.begin(), e->searchList.end(), "Cycle Count"), 0);
    EXPECT_EQ(std::count(e->searchList.begin(), e->searchList.end(), "Reserved"), 0);
}

// Address view uses one row per byte, split across both grids, plus one header row in each. So the
// 0x200-byte fixed area gives 0x202 rows, and the first data row carries the area's first address,
// 0xD800.
TEST_F(MemEditor, AddressViewShowsWhatTheCategoryViewShowed) {
    Editor e;
    Load(e, DISP_VIEW_FIXED, Pattern(0x200, 3));
    ShowTabOf(*e, "Pack Specification");
    const std::string inCategory = ValueCell(*e, DISP_VIEW_FIXED, "Design Capacity")->text;
    e->OnBnClickedButtonAddress();
    EXPECT_EQ(e->dispMode, DISP_MODE_ADDRESS);
    EXPECT_EQ(e->tabNames, std::vector<std::string>{"Address"});
    EXPECT_EQ(ValueCell(*e, DISP_VIEW_FIXED, "Design Capacity")->text, inCategory);
    // One row per byte in two grids, with the header row.
    EXPECT_EQ(e->grid[GRID_LEFT].rows + e->grid[GRID_RIGHT].rows, 0x200 + 2);
    EXPECT_EQ(GridCell(*e, GRID_LEFT, 1, 0)->text, "0x0000D800");
}

// "10" typed in hex is parsed in hex before the radix switch, so the stored value is 16; parsed
// after the switch it would have been 10.
TEST_F(MemEditor, RadixChangeParsesInTheOldRadix) {
    Editor e;
    Load(e, DISP_VIEW_FIXED, Pattern(0x200, 3));
    ShowTabOf(*e, "Pack Specification");
    e->OnSelChangeDispBase(RADIX_HEX);
    Type(*e, DISP_VIEW_FIXED, "Design Capacity", "10");
    e->OnSelChangeDispBase(RADIX_DEC);
    EXPECT_EQ(ValueCell(*e, DISP_VIEW_FIXED, "Design Capacity")->text, "16");
}

// 70000 does not fit the two-byte Design Capacity. While the refused entry stands, the image stays
// untouched and area, mode and radix switches are all refused, with the radix box put back to
// decimal. Once 4400 is typed, the area switch stores it.
TEST_F(MemEditor, RefusedEntryTurnsYellowAndBlocksTheSwitch) {
    Editor e;
    Load(e, DISP_VIEW_FIXED, Pattern(0x200, 3));
    ShowTabOf(*e, "Pack Specification");
    const auto before = e->image;
    Type(*e, DISP_VIEW_FIXED, "Design Capacity", "70000");
    e->OnBnClickedButtonOwnData();
    EXPECT_EQ(e->shownArea, DISP_VIEW_FIXED);
    EXPECT_EQ(ValueCell(*e, DISP_VIEW_FIXED, "Design Capacity")->back, MEM_CLR_REFUSED);
    EXPECT_EQ(world.ui.LastText(),
              std::string(kInputError) + "\n - Design Capacity: \"70000\" (out of range)");
    EXPECT_EQ(e->image, before);
    e->OnBnClickedButtonAddress();
    EXPECT_EQ(e->dispMode, DISP_MODE_GENRE);
    e->OnSelChangeDispBase(RADIX_HEX);
    EXPECT_EQ(e->radix, RADIX_DEC);
    EXPECT_EQ(e->Ctrl(IDC_COMBO_DISP_BASE).checked, RADIX_DEC);
    // Corrected, the switch goes through and the colour is gone.
    Type(*e, DISP_VIEW_FIXED, "Design Capacity", "4400");
    e->OnBnClickedButtonOwnData();
    EXPECT_EQ(e->shownArea, DISP_VIEW_OWN);
    EXPECT_EQ(MemValue(e->ParamBytes(DISP_VIEW_FIXED, Param(*e, DISP_VIEW_FIXED, "Design Capacity")), 2),
              4400u);
}

// Records are written whose shown text drops information. A round of radix, mode and area switches
// without editing must leave the image byte for byte as it was, so unedited cells are not stored
// back from their text. Only after Cycle Count is typed does a switch store it.
TEST_F(MemEditor, UnEditedValuesKeepTheirBytes) {
    Editor e;
    std::vector<uint8_t> flex(0x400, 0xFF);
    Load(e, DISP_VIEW_FLEXIBLE, flex);
    e->OnBnClickedButtonFlexibleData();
    // A record whose display loses information: mAh not a multiple of 14400, 0.1 K, a string's byte > 0x7F.
    SetBytes(e, DISP_VIEW_FLEXIBLE, "Index", {0xA0, 0xFF});
    SetBytes(e, DISP_VIEW_FLEXIBLE, "Remaining Capacity", {0x01, 0x2E, 0x93, 0x02});  // 3000 mAh + 1
    SetBytes(e, DISP_VIEW_FLEXIBLE, "Max Temperature", {0xA5, 0x0B});
    SetBytes(e, DISP_VIEW_FLEXIBLE, "Cycle Count", {0x05, 0x00});
    // SetBytes only changes the image, so reloading the area's own bytes runs the read steps and
    // shows the new values.
    Load(e, DISP_VIEW_FLEXIBLE, AreaBytes(*e, DISP_VIEW_FLEXIBLE));
    const auto before = e->image;
    EXPECT_EQ(ValueCell(*e, DISP_VIEW_FLEXIBLE, "Remaining Capacity")->text, "3000");
    e->OnSelChangeDispBase(RADIX_HEX);
    e->OnBnClickedButtonAddress();
    e->OnSelChangeDispBase(RADIX_DEC);
    e->OnBnClickedButtonGenre();
    e->OnBnClickedButtonFixedData();
    e->OnBnClickedButtonFlexibleData();
    EXPECT_EQ(e->image, before);
    // An edited cell is stored.
    Type(*e, DISP_VIEW_FLEXIBLE, "Cycle Count", "6");
    e->OnBnClickedButtonAddress();
    EXPECT_EQ(MemValue(e->ParamBytes(DISP_VIEW_FLEXIBLE, Param(*e, DISP_VIEW_FLEXIBLE, "Cycle Count")), 2),
              6u);
}

TEST_F(MemEditor, FlexibleTabsNameTheWrittenRecords) {
    Editor e;
    e->OnBnClickedButtonFlexibleData();
    EXPECT_EQ(e->tabNames, std::vector<std::string>{"Flexible Data"});
    std::vector<uint8_t> flex(0x400, 0xFF);
    flex[0] = 0xA0;  // bank 1 one record, bank 2 two: the second bank is shown second
    flex[0x200] = flex[0x201] = 0xA0;
    // The bytes at 2 and 3 of a record hold its Cycle Count, little-endian. Bank 1's record gets 1
    // and bank 2's first record 3, which lets the tabs be told apart.
    flex[2] = 1;
    flex[3] = 0;
    flex[0x202] = 3;
    flex[0x203] = 0;
    Load(e, DISP_VIEW_FLEXIBLE, flex);
    EXPECT_EQ(e->tabNames, (std::vector<std::string>{"1", "2", "3(Latest)"}));
    // Loading selects the last tab, the one marked Latest.
    EXPECT_EQ(e->curTab, 2);
    // The latest tab shows bank 1's record; the first tab the older bank 2.
    EXPECT_EQ(ValueCell(*e, DISP_VIEW_FLEXIBLE, "Cycle Count", 2)->text, "1");
    // The changing hook runs before the change, as a tab switch does, and tab 0 then shows bank
    // 2's older record. In address view, rows follow the image, so the first Cycle Count is bank
    // 1's again.
    e->OnSelChangingTab();
    e->OnSelChangeTab(0);
    EXPECT_EQ(ValueCell(*e, DISP_VIEW_FLEXIBLE, "Cycle Count", 0)->text, "3");
    e->OnBnClickedButtonAddress();
    EXPECT_EQ(ValueCell(*e, DISP_VIEW_FLEXIBLE, "Cycle Count", 0)->text, "1");
}

TEST_F(MemEditor, SearchFindsAcrossAreasAndTabs) {
    Editor e;
    Load(e, DISP_VIEW_OWN, Pattern(0x400, 9));
    // Matching ignores case and finds the text inside a name, so "cell volt" hits names such as
    // Cell Voltage Reference Low.
    e->searchText = "cell volt";
    e->OnBnClickedButtonTop();
    // Max Cell Voltage of the first Flexible record (none written yet); in Own the two TotalCellVoltage
    // calibration words, their two references and the two cell voltage references.
    ASSERT_EQ(e->hits.size(), 7u);
    EXPECT_EQ(e->shownArea, DISP_VIEW_FLEXIBLE);
    EXPECT_TRUE(e->Ctrl(IDC_BTN_NEXT).enabled);
    EXPECT_FALSE(e->Ctrl(IDC_BTN_PREV).enabled);
    e->OnBnClickedButtonNext();
    EXPECT_EQ(e->shownArea, DISP_VIEW_OWN);
    EXPECT_EQ(e->tabNames[size_t(e->curTab)], "Calibration");
    // Hits are visited in order: the first Next reaches hit 1, four more reach hit 5 (Cell Voltage
    // Reference Low), and one more reaches hit 6, the last, after which Next is disabled. Only the
    // current hit keeps the search colour.
    for (int i = 0; i < 4; ++i) e->OnBnClickedButtonNext();
    EXPECT_EQ(e->tabNames[size_t(e->curTab)], "Reference");
    const ST_MEM_PARAM_INFO& low = Param(*e, DISP_VIEW_OWN, "Cell Voltage Reference Low");
    EXPECT_EQ(GridCell(*e, low.genrePos.grid, low.genrePos.row, 0)->back, MEM_CLR_SEARCH);
    EXPECT_TRUE(e->Ctrl(IDC_BTN_PREV).enabled);
    e->OnBnClickedButtonNext();
    const ST_MEM_PARAM_INFO& high = Param(*e, DISP_VIEW_OWN, "Cell Voltage Reference High");
    EXPECT_EQ(GridCell(*e, high.genrePos.grid, high.genrePos.row, 0)->back, MEM_CLR_SEARCH);
    EXPECT_NE(GridCell(*e, low.genrePos.grid, low.genrePos.row, 0)->back, MEM_CLR_SEARCH);
    EXPECT_FALSE(e->Ctrl(IDC_BTN_NEXT).enabled);
    // Clearing empties the hit list and takes the search colour off; a search without hits then
    // shows its message text exactly as written.
    e->OnBnClickedButtonClr();
    EXPECT_TRUE(e->hits.empty());
    EXPECT_EQ(GridCell(*e, high.genrePos.grid, high.genrePos.row, 0)->back != MEM_CLR_SEARCH, true);

    e->searchText = "no such parameter";
    e->OnBnClickedButtonTop();
    EXPECT_EQ(world.ui.LastText(), "Target did not found");
}

// Copy takes the text of the focused value cell and drops the grid focus. Paste onto a reserved
// "-" cell returns false so the framework handles the key, and the cell stays "-".
TEST_F(MemEditor, ClipboardKeys) {
    Editor e;
    Load(e, DISP_VIEW_FIXED, Pattern(0x200, 3));
    e->OnBnClickedButtonAddress();
    const ST_MEM_PARAM_INFO& dc = Param(*e, DISP_VIEW_FIXED, "Design Capacity");
    e->focusGrid = dc.addressPos.grid;
    e->focusRow = dc.addressPos.row;
    e->focusCol = 2;
    const std::string shown = ValueCell(*e, DISP_VIEW_FIXED, "Design Capacity")->text;
    EXPECT_TRUE(e->ClipboardKey('C'));
    EXPECT_EQ(world.ui.ClipboardText(), shown);
    EXPECT_EQ(e->focusGrid, -1);
    // Paste on a reserved "-" cell is left to the framework.
    const ST_MEM_PARAM_INFO& reserved = Param(*e, DISP_VIEW_FIXED, "Reserved");
    e->focusGrid = reserved.addressPos.grid;
    e->focusRow = reserved.addressPos.row;
    e->focusCol = 2;
    world.ui.SetClipboardText("1234");
    EXPECT_FALSE(e->ClipboardKey('V'));
    EXPECT_EQ(ValueCell(*e, DISP_VIEW_FIXED, "Reserved")->text, "-");
    // Without a focused cell the keys work on the search box.
    e->RemoveGridFocus();
    // The search box takes at most 511 bytes. é is two bytes in UTF-8, so at bytes 510 and 511 it
    // would be split, and it is dropped whole, leaving 510. Cut then empties the box.
    world.ui.SetClipboardText(std::string(600, 'x'));
    EXPECT_TRUE(e->ClipboardKey('V'));
    EXPECT_EQ(e->searchText.size(), 511u);
    // ... and only whole characters of it.
    world.ui.SetClipboardText(std::string(510, 'x') + "é");
    EXPECT_TRUE(e->ClipboardKey('V'));
    EXPECT_EQ(e->searchText, std::string(510, 'x'));
    EXPECT_TRUE(e->ClipboardKey('X'));
    EXPECT_TRUE(e->searchText.empty());
}

// "85" is read as hex: 0x85 has bits 7, 2 and 0 set. Bits named "-" are reserved, and BitSel
// leaves them alone. Here bit 2 is cleared and bit 3 set, giving 0x89.
TEST(MemBitDetail, Model) {
    MemWorld world;
    ST_BIT_INFO info;
    char value[32] = "85";
    info.value = value;
    info.name = "Flags";
    info.wide = 0;
    const char* names[8] = {"A", "-", "", "D", "E", "F", "G", "H"};
    for (int i = 0; i < 8; ++i) std::snprintf(info.bitNames[i], sizeof info.bitNames[i], "%s", names[i]);
    CBitDetailModel m(info);
    m.OnInitDialog();
    EXPECT_EQ(m.CellText(9), "-");  // MSB row of a one-byte value: read-only, reserved colour
    EXPECT_TRUE(m.CellReadOnly(9));
    EXPECT_EQ(m.CellColor(9), theApp.bitColorReserved);
    EXPECT_EQ(m.State(7), 1);
    EXPECT_EQ(m.CellColor(7), theApp.bitColorOn);
    m.BitSel(1);  // reserved: no change
    EXPECT_EQ(m.State(1), 0);
    m.BitSel(3);
    EXPECT_EQ(m.CellColor(3), theApp.bitColorOn);
    m.BitSel(2);  // unnamed: toggles, but is saved as 0
    ASSERT_TRUE(m.OnBnClickedSave());
    EXPECT_STREQ(value, "89");  // 0x85 - bit 2 + bit 3

    char closed[32] = "FFFF";
    info.value = closed;
    info.wide = 1;
    CBitDetailModel unchanged(info);
    unchanged.OnInitDialog();
    // A two-byte value is changed in the dialog but never saved, so the caller's text stays FFFF.
    unchanged.BitSel(0);  // closed without Save
    EXPECT_STREQ(closed, "FFFF");

    EXPECT_EQ(WordBreakProc_Bit("Cell balancing (enable)", 20, 23, 0), 16);
    EXPECT_EQ(WordBreakProc_Bit("a,b c", 1, 5, 3), 0x42);
    EXPECT_EQ(WordBreakProc_Bit("a,b c", 3, 5, 3), 0x10);
    EXPECT_EQ(WordBreakProc_Bit("a,b c", 0, 5, 3), 0x22);
}

// A test editor whose bit-detail dialog clears one bit and saves.
class ClearingEditor : public CMemEditor {
  public:
    using CMemEditor::CMemEditor;
    // The bit toggled before saving; 15 is the top bit of a word. The hook returns 1 only when
    // Save succeeds.
    int bit = 15;
    int RunBitDetail(ST_BIT_INFO& info) override {
        CBitDetailModel m(info);
        m.OnInitDialog();
        m.BitSel(bit);
        return m.OnBnClickedSave() ? 1 : 0;
    }
};

TEST(MemBitDetailView, OfferedWhereExactAndKeepsHighBits) {
    MemWorld world;
    std::vector<std::string> bits(16, "b");
    DefBuilder()
        .Area(AREA_FIXED, 0xD800,
              {{"Wide Register", 4, DISP_HEX, "-", "Regs", bits},
               {"Counter", 2, DISP_U_NUMBER, "-", "Regs", bits},
               {"Charge", 4, DISP_U_NUMBER, "mA250ms", "Regs", bits}})
        .Area(AREA_OWN, 0xF1800, {{"Gain", 2, DISP_U_NUMBER, "-", "Calibration"}});
    CMemDoc doc;
    ClearingEditor e(doc);
    e.OnInitialUpdate();
    const MEM_DOC_AREA& a = e.Area(DISP_VIEW_FIXED);
    // Image bytes, first byte first: Wide Register 00 80 34 12 is 0x12348000, Counter 00 80 is
    // 32768, and Charge 00 2E 93 02 is 43200000, which is 3000 mAh. Clearing bit 15 gives
    // 0x12340000 and 0.
    const std::vector<uint8_t> bytes = {0x00, 0x80, 0x34, 0x12, 0x00, 0x80, 0x00, 0x2E, 0x93, 0x02};
    std::copy(bytes.begin(), bytes.end(), e.image.begin() + a.offset);
    e.readFlag[0] = 1;
    e.EmptyCheck(0);
    e.ShowValues();
    // Focuses the parameter's value cell in category view (column 1), runs the bit detail through
    // ClearingEditor's hook and returns the cell's new text. StoreShownInput afterwards writes the
    // shown texts into the image.
    auto open = [&](const char* name) {
        const ST_MEM_PARAM_INFO& p = Param(e, DISP_VIEW_FIXED, name);
        e.focusGrid = p.genrePos.grid;
        e.focusRow = p.genrePos.row;
        e.focusCol = 1;
        e.MemoryDetail();
        return ValueCell(e, DISP_VIEW_FIXED, name)->text;
    };
    EXPECT_EQ(open("Wide Register"), "12340000");  // bit 15 cleared, bits 16..31 kept
    EXPECT_EQ(open("Counter"), "0");               // 32768 in Dec with bit 15 cleared
    EXPECT_EQ(open("Charge"), "3000");             // mAh: no exact bit model, nothing opens
    ASSERT_TRUE(e.StoreShownInput());
    EXPECT_EQ(MemValue(e.image.data() + a.offset, 4), 0x12340000u);
}

// Each tab fills the left grid with up to 20 parameters plus a header and puts the rest on the
// right. A's 20 give 21 rows and hide the right grid. C's 21 give 21 rows on the left and 2 on the
// right, with Other 20 first there. Value 20 alone sits in B.
TEST(MemCategoryView, TwentyRowsLeftTheRestRight) {
    MemWorld world;
    std::vector<P> params;
    for (int i = 0; i < 21; ++i)
        params.push_back({"Value " + std::to_string(i), 1, DISP_U_NUMBER, "-", i < 20 ? "A" : "B"});
    for (int i = 0; i < 21; ++i) params.push_back({"Other " + std::to_string(i), 1, DISP_U_NUMBER, "-", "C"});
    DefBuilder()
        .Area(AREA_FIXED, 0xD800, params)
        .Area(AREA_OWN, 0xF1800, {{"Gain", 2, DISP_U_NUMBER, "-", "Cal"}});
    Editor e;
    EXPECT_EQ(e->grid[GRID_LEFT].rows, 21);
    EXPECT_FALSE(e->grid[GRID_RIGHT].visible);
    ShowTabOf(*e, "C");
    EXPECT_EQ(e->grid[GRID_LEFT].rows, 21);
    EXPECT_TRUE(e->grid[GRID_RIGHT].visible);
    EXPECT_EQ(e->grid[GRID_RIGHT].rows, 2);
    EXPECT_EQ(GridCell(*e, GRID_RIGHT, 1, 0)->text, "Other 20");
}

// With a single flexible parameter, control 1030 is hidden, and 1028 and 1029 are moved by 30 in
// opposite directions.
TEST(MemFlexibleButton, HiddenWithOneFlexibleParameter) {
    MemWorld world;
    DefBuilder()
        .Area(AREA_FIXED, 0xD800, {{"A", 2, DISP_U_NUMBER, "-", "X"}})
        .Area(AREA_FLEXIBLE, 0xF1000, {{"Index", 2, DISP_HEX, "-", "1"}})
        .Area(AREA_OWN, 0xF1800, {{"Gain", 2, DISP_U_NUMBER, "-", "Cal"}});
    Editor e;
    EXPECT_FALSE(e->Ctrl(1030).visible);
    EXPECT_EQ(e->Ctrl(1028).dx, 30);
    EXPECT_EQ(e->Ctrl(1029).dx, -30);
}

}  // namespace

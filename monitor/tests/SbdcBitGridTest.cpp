/*
 * Checks the bit-register helpers. SetDefaultBitInfo builds a register list from a definition
 * table: either the table's own bit names, or a built-in BatteryStatus plus detail and alert
 * registers. LayoutBitGrid turns registers into titled rows of one or two bytes. BitCell maps a
 * register bit to its grid cell. PaintRegister picks a colour for each bit. Every test calls
 * NewTables first, because all tests share one table allocation and that call clears its SBS part.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "monitor/SbdcBitGrid.h"
#include "monitor/tests/MonitorWorld.h"

using namespace monitortest;

namespace {

// Renders each register as name/byte count so a whole list compares in one expectation, in the
// order of r.regs.
std::vector<std::string> Titles(const sbdc::BIT_REGISTERS& r) {
    std::vector<std::string> out;
    for (const auto& reg : r.regs) out.push_back(std::string(reg.name) + "/" + std::to_string(reg.bytes));
    return out;
}

// Adds a hex command marked as an extension, with one Detail entry per parameter name and each
// entry's bit set to "1". An empty list gives an extension command with no details, which lets the
// first test name bits through do_ only.
ST_SBS_XML_TBL& Detail(ST_XML_FILE_TABLES& t, int code, const char* name, int access,
                       std::vector<const char*> params) {
    ST_SBS_XML_TBL& c = AddCommand(t, {code, name, BASE_HEX, access});
    c.Extension = 1;
    for (size_t k = 0; k < params.size(); ++k) {
        std::snprintf(c.Detail[k].param_name, sizeof c.Detail[k].param_name, "%s", params[k]);
        std::snprintf(c.Detail[k].bit, sizeof c.Detail[k].bit, "1");
    }
    return c;
}

// With do_ names present, only the extension commands become registers, even though Alert is set.
// "Maker:" is cut from the title, and the byte count follows the access: read word 2, read block
// 4, write word 0. Unnamed bits read "-". Voltage has no extension and adds no register.
TEST(BitRegisters, UseTheDefinitionsBitNamesWhenItHasAny) {
    auto t = NewTables();
    ST_SBS_XML_TBL& a = Detail(*t, 0x16, "BatteryStatus", ACCESS_READ_WORD, {});
    std::snprintf(a.do_[0], sizeof a.do_[0], "EC0");
    ST_SBS_XML_TBL& b = Detail(*t, 0x51, "Maker:SafetyStatus", ACCESS_READ_BLOCK, {});
    std::snprintf(b.do_[31], sizeof b.do_[31], "ADP");
    Detail(*t, 0x52, "Odd", ACCESS_WRITE_WORD, {});
    AddCommand(*t, {0x09, "Voltage"});
    t->Alert = 1;  // the definition's own names win over the built-in alert registers

    const sbdc::BIT_REGISTERS r = sbdc::SetDefaultBitInfo({t.get(), 0});
    EXPECT_EQ(r.useDefinitionBitNames, 1);
    EXPECT_EQ(Titles(r), (std::vector<std::string>{"BatteryStatus/2", "SafetyStatus/4", "Odd/0"}));
    EXPECT_STREQ(r.regs[0].bitName[0], "EC0");
    EXPECT_STREQ(r.regs[0].bitName[1], "-");
    EXPECT_STREQ(r.regs[1].bitName[31], "ADP");
}

// With no do_ name the list starts from a built-in BatteryStatus, whose bit 10 is named CIB only
// for curDest 1. Detail commands follow, named bit by bit from their params, and empty params turn
// into "-". BatteryMode has details but is absent from the expected list.
TEST(BitRegisters, BuildBatteryStatusAndTheDetailRegistersOtherwise) {
    auto t = NewTables();
    Detail(*t, 0x16, "BatteryStatus", ACCESS_READ_WORD, {"X"});
    Detail(*t, 0x03, "BatteryMode", ACCESS_READ_WORD, {"X"});
    Detail(*t, 0x48, "ChargingStatus", ACCESS_READ_WORD, {"Inhibit", "Reserved", "", "Wait"});
    for (int dest : {1, 2}) {
        t->curDest = dest;
        const sbdc::BIT_REGISTERS r = sbdc::SetDefaultBitInfo({t.get(), 0});
        EXPECT_EQ(r.useDefinitionBitNames, 0);
        ASSERT_EQ(Titles(r), (std::vector<std::string>{"BatteryStatus/2", "ChargingStatus/2"}));
        EXPECT_STREQ(r.regs[0].bitName[10], dest == 1 ? "CIB" : "-");
        EXPECT_STREQ(r.regs[0].bitName[15], "OCA");
        EXPECT_STREQ(r.regs[1].bitName[0], "Inhibit");
        EXPECT_STREQ(r.regs[1].bitName[1], "-");
        EXPECT_STREQ(r.regs[1].bitName[2], "-");
        EXPECT_STREQ(r.regs[1].bitName[3], "Wait");
    }
    // The option leaves the built-in register out.
    const sbdc::BIT_REGISTERS r = sbdc::SetDefaultBitInfo({t.get(), 1});
    EXPECT_EQ(Titles(r), (std::vector<std::string>{"ChargingStatus/2"}));
}

// Alert adds GaugeAlert and SafetyStatus registers named from GaugeBit and SafetyBit and sized by
// each command's access (block 4, word 2).
TEST(BitRegisters, AddTheAlertRegistersOfTheDefinition) {
    auto t = NewTables();
    t->Alert = 1;
    std::snprintf(t->GaugeBit[0], sizeof t->GaugeBit[0], "G0");
    std::snprintf(t->SafetyBit[1], sizeof t->SafetyBit[1], "S1");
    AddCommand(*t, {0x37, "GaugeAlert", BASE_HEX, ACCESS_READ_BLOCK});
    AddCommand(*t, {0x51, "SafetyStatus", BASE_HEX, ACCESS_READ_WORD});
    const sbdc::BIT_REGISTERS r = sbdc::SetDefaultBitInfo({t.get(), 0});
    ASSERT_EQ(Titles(r), (std::vector<std::string>{"BatteryStatus/2", "GaugeAlert/4", "SafetyStatus/2"}));
    EXPECT_STREQ(r.regs[1].bitName[0], "G0");
    EXPECT_STREQ(r.regs[1].bitName[1], "-");
    EXPECT_STREQ(r.regs[2].bitName[1], "S1");

    // Destination nolt with version 3.00 has registers of its own.
    t->curDest = 3;
    // curDest 3 with version text "3.00" swaps in built-in names. SafetyStatus then has four bytes
    // despite its word access, and a PFStatus register with code 0x53 is appended.
    std::snprintf(t->curInfo.ver, sizeof t->curInfo.ver, "3.00");
    const sbdc::BIT_REGISTERS nolt = sbdc::SetDefaultBitInfo({t.get(), 0});
    ASSERT_EQ(Titles(nolt),
              (std::vector<std::string>{"BatteryStatus/2", "GaugeAlert/4", "SafetyStatus/4", "PFStatus/4"}));
    EXPECT_EQ(nolt.regs[1].code, 0x37);
    EXPECT_STREQ(nolt.regs[1].bitName[23], "AISF");
    EXPECT_STREQ(nolt.regs[2].bitName[31], "ADP");
    EXPECT_STREQ(nolt.regs[3].bitName[22], "2LVL");
    EXPECT_EQ(nolt.regs[3].code, 0x53);
}

// Narrow layout: one row per byte, with a Name column and eight bit columns, so 9 columns. A
// 4-byte register takes the titles HH, HL, LH, LL and a 2-byte one takes H and L. Row 0 starts
// with bit 31, so names[3][7] holds bit 0.
TEST(BitGridLayout, TitlesRowsByTheirBytes) {
    std::vector<ST_SBDC_BIT_INFO> regs(2);
    regs[0] = {0x51, "Safety", 4, {}};
    regs[1] = {0x16, "Status", 2, {}};
    for (auto& reg : regs)
        for (int b = 0; b < 32; ++b) std::snprintf(reg.bitName[b], sizeof reg.bitName[b], "b%d", b);

    const sbdc::BIT_GRID_LAYOUT narrow = sbdc::LayoutBitGrid(regs, false);
    EXPECT_EQ(narrow.columns, 9);
    EXPECT_EQ(narrow.header.front(), "Name");
    EXPECT_EQ(narrow.header[1], "Bit7");
    EXPECT_EQ(narrow.header.back(), "Bit0");
    EXPECT_EQ(narrow.titles, (std::vector<std::string>{"Safety (HH)", "Safety (HL)", "Safety (LH)",
                                                       "Safety (LL)", "Status (H)", "Status (L)"}));
    EXPECT_EQ(narrow.names[0][0], "b31");  // highest bit at the left of the first row
    EXPECT_EQ(narrow.names[3][7], "b0");
    // Register 1's rows start after Safety's four, so its bit 15 lands on row 4, column 1 (column
    // 0 is the name), and its bit 0 on row 5, column 8.
    EXPECT_EQ(sbdc::BitCell(narrow, 1, 15).row, 4);
    EXPECT_EQ(sbdc::BitCell(narrow, 1, 15).column, 1);
    EXPECT_EQ(sbdc::BitCell(narrow, 1, 0).row, 5);
    EXPECT_EQ(sbdc::BitCell(narrow, 1, 0).column, 8);

    // Wide layout puts 16 bits in a row plus the name column, giving 17 columns. The 4-byte
    // register takes two rows and the 2-byte one a single row titled without a suffix.
    const sbdc::BIT_GRID_LAYOUT wide = sbdc::LayoutBitGrid(regs, true);
    EXPECT_EQ(wide.columns, 17);
    EXPECT_EQ(wide.header[1], "Bit15");
    EXPECT_EQ(wide.titles, (std::vector<std::string>{"Safety (H)", "Safety (L)", "Status"}));
    EXPECT_EQ(wide.names[2][0], "b15");
}

// PaintRegister gives one colour per bit, highest bit first, so a 2-byte register yields 16
// entries. With both flags true, a set named bit takes the first colour and a clear named bit the
// second, while RSVD and "-" take the fourth. Clearing the second flag gives named bits the third
// colour. Clearing the first gives every bit the fourth, even with value 3.
TEST(BitPainting, ColoursEachBitByNameReadAndValue) {
    ST_SBDC_BIT_INFO reg{0x16, "Status", 2, {}};
    for (int b = 0; b < 32; ++b) std::snprintf(reg.bitName[b], sizeof reg.bitName[b], "-");
    std::snprintf(reg.bitName[0], sizeof reg.bitName[0], "EC0");
    std::snprintf(reg.bitName[1], sizeof reg.bitName[1], "EC1");
    std::snprintf(reg.bitName[2], sizeof reg.bitName[2], "RSVD");
    const sbdc::BIT_COLORS c{1, 2, 3, 4};
    // Keeps the last three entries: bits 2, 1 and 0, in that order.
    auto low3 = [](const std::vector<uint32_t>& p) { return std::vector<uint32_t>(p.end() - 3, p.end()); };

    const auto on = sbdc::PaintRegister(reg, true, true, 0x0001, c);
    ASSERT_EQ(on.size(), 16u);
    EXPECT_EQ(on[0], 4u);  // bit 15 has no name
    EXPECT_EQ(low3(on), (std::vector<uint32_t>{4, 2, 1}));
    EXPECT_EQ(low3(sbdc::PaintRegister(reg, true, false, 0x0001, c)), (std::vector<uint32_t>{4, 3, 3}));
    EXPECT_EQ(low3(sbdc::PaintRegister(reg, false, true, 0x0003, c)), (std::vector<uint32_t>{4, 4, 4}));
}

}  // namespace

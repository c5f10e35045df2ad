// Memory definitions, XML and user CSV: areas, the parameter table, the history tables, limits and messages.
#include "TestSupport.h"

namespace {

using deftest::MemXml;
using deftest::ParamXml;
using deftest::StoreTest;

// Builds an area element with start and end as hex text, extra attributes from more, and the
// parameters as content, followed by a newline.
std::string Area(const std::string& element, const std::string& start, const std::string& end,
                 const std::string& params, const std::string& more = "") {
    return "<" + element + " start=\"" + start + "\" end=\"" + end + "\" " + more + ">" + params + "</" +
           element + ">\n";
}

// Makes count parameters named P0, P1, … of bytes bytes each. Genre is the prefix plus i % genres,
// so Params(3, 2, "F", 2) gives genres F0, F1, F0: two distinct genres over six bytes.
std::string Params(int count, int bytes, const std::string& genrePrefix = "G", int genres = 1) {
    std::string s;
    for (int i = 0; i < count; ++i)
        s += ParamXml("P" + std::to_string(i), bytes, "Hex",
                      "Genre=\"" + genrePrefix + std::to_string(i % genres) + "\"");
    return s;
}

class MemTest : public StoreTest {
  protected:
    // Wraps the body in a MEM document, so each call parses a whole new definition.
    int Parse(const std::string& body) { return XmlFile.ParseMemXmlText(MemXml(body)); }
    // Returns the one message box, or "(n boxes)" when there are none or several, so a wrong count
    // shows in the compared text.
    std::string Only() {
        std::vector<std::string> texts = TakeTexts();
        return texts.size() == 1 ? texts[0] : "(" + std::to_string(texts.size()) + " boxes)";
    }
};

TEST_F(MemTest, DispTextsGiveTheirCodes) {
    // Display texts and their codes. Matching is case-sensitive, as the refusal of "U_number"
    // below shows.
    const std::pair<const char*, int> table[] = {
        {"Hex", 0},    {"u_number", 1}, {"s_number", 2}, {"temp", 3},      {"date", 4},       {"date+", 5},
        {"string", 6}, {"string+", 7},  {"Binary", 8},   {"Reserved", 13}, {"[Reserved]", 13}};
    for (const auto& [text, code] : table) {
        ASSERT_EQ(Parse(Area("Fixed", "0", "1", ParamXml("Design Voltage", 2, text))), 1) << text;
        EXPECT_EQ(XmlFile.MemParam[0].Disp, code) << text;
    }
    // Reserved records with a display text outside the list are reserved; any other name is refused.
    for (const char* name : {"Reserved", "[Reserved]"}) {
        // A record named Reserved with the unknown display text "-" is still accepted and gets
        // code 13.
        ASSERT_EQ(Parse(Area("Fixed", "0", "1", ParamXml(name, 2, "-"))), 1);
        EXPECT_EQ(XmlFile.MemParam[0].Disp, 13);
    }
    // Any other name with an unknown display text is refused, and the message quotes both the text
    // and the name.
    EXPECT_EQ(Parse(Area("Fixed", "0", "1", ParamXml("reserved", 2, "U_number"))), 0);
    EXPECT_EQ(Only(), "Unknown format!\n<Base = U_number>\nParameter name is [reserved]");
}

TEST_F(MemTest, ParameterRecordFields) {
    // One parameter of each kind: a number with unit and default; a Param written by hand with no
    // Unit or Default_v; a register with named bits; and a string with an empty default.
    const std::string params =
        ParamXml("Design Capacity", 2, "u_number", "Unit=\"mAh\" Default_v=\"4400\" Genre=\"Capacity\"") +
        "<Param Name=\"Manufacture Date\" Byte=\"2\" Disp=\"date\" Genre=\"Info\"/>" +
        ParamXml("Operation Cfg", 2, "Hex", "Genre=\"Config\" Bit0=\"SLEEP\" Bit2=\"LED\" Bit15=\"LAST\"") +
        ParamXml("Name", 10, "string", "Default_v=\"\" Genre=\"Info\"");
    // The area runs from 0x1E000 to 0x1E00F, 16 bytes, which the four parameters fill exactly: 2 +
    // 2 + 2 + 10.
    ASSERT_EQ(Parse(Area("Fixed", "1E000", "1E00F", params)), 1) << ui.LastText();
    const ST_MEM_XML_TBL& cap = XmlFile.MemParam[0];
    EXPECT_STREQ(cap.Name, "Design Capacity");
    EXPECT_STREQ(cap.Byte, "2");
    EXPECT_STREQ(cap.Unit, "mAh");
    EXPECT_STREQ(cap.Default_v, "4400");
    EXPECT_STREQ(cap.Genre, "Capacity");
    EXPECT_EQ(cap.Extension, 0);
    EXPECT_STREQ(cap.Bit[0], "");
    const ST_MEM_XML_TBL& date = XmlFile.MemParam[1];
    EXPECT_STREQ(date.Default_v, "-") << "no default";
    EXPECT_STREQ(date.Unit, "");
    const ST_MEM_XML_TBL& cfg = XmlFile.MemParam[2];
    // Any BitN attribute sets Extension to 1. A parameter without bit names keeps 0 and empty bit
    // names.
    EXPECT_EQ(cfg.Extension, 1);
    EXPECT_STREQ(cfg.Bit[0], "SLEEP");
    EXPECT_STREQ(cfg.Bit[1], "-") << "unnamed bits of a register are reserved";
    EXPECT_STREQ(cfg.Bit[15], "LAST");
    EXPECT_STREQ(XmlFile.MemParam[3].Default_v, "-") << "an empty default too";
    // The genres are Capacity, Info and Config; the two Info records count once.
    EXPECT_EQ(XmlFile.MemArea[AREA_FIXED].genreNum, 3);
    EXPECT_EQ(XmlFile.MemParam[0].Q23_9, 0);

    // Each field is refused one character over its limit: Name 127, Default_v 255, Genre 63, bit
    // names 255. Bit names stop at Bit15, Byte must be a decimal number of at least 1, and Q23_9
    // is refused outside the Q7V area.
    struct Case {
        std::string param, message;
    } const cases[] = {
        {ParamXml(std::string(128, 'n'), 2),
         "Configuration File Error!\n<Name is longer than 127 characters>\n"
         "Parameter name is [" +
             std::string(128, 'n') + "]"},
        {ParamXml("P", 2, "Hex", "Default_v=\"" + std::string(256, 'd') + "\""),
         "Configuration File Error!\n<Default_v is longer than 255 characters>\nParameter name is [P]"},
        {ParamXml("P", 2, "Hex", "Genre=\"" + std::string(64, 'g') + "\""),
         "Configuration File Error!\n<Genre is longer than 63 characters>\nParameter name is [P]"},
        {ParamXml("P", 2, "Hex", "Bit3=\"" + std::string(256, 'b') + "\""),
         "Configuration File Error!\n<Bit3 is longer than 255 characters>\nParameter name is [P]"},
        {ParamXml("P", 2, "Hex", "Bit16=\"X\""),
         "Configuration File Error!\n<Bit16 is beyond the 16 bit names>\nParameter name is [P]"},
        {"<Param Name=\"P\" Byte=\"2B\" Disp=\"Hex\"/>",
         "Configuration File Error!\n<Byte = 2B is not a decimal number>\nParameter name is [P]"},
        {"<Param Name=\"P\" Byte=\"0\" Disp=\"Hex\"/>",
         "Configuration File Error!\n<Byte = 0 is out of range>\nParameter name is [P]"},
        {ParamXml("P", 2, "Hex", "Q23_9=\"1\""),
         "Configuration File Error!\n<Q23_9 is only allowed in the Q7V area>\nParameter name is [P]"},
    };
    for (const Case& k : cases) {
        // Every refusal returns 0 and raises exactly one box.
        EXPECT_EQ(Parse(Area("Fixed", "0", "1", k.param)), 0) << k.param;
        EXPECT_EQ(Only(), k.message);
    }
}

TEST_F(MemTest, AreaSizeLimits) {
    struct Case {
        std::string element, start;
        int limit;
        std::string message;
    } const cases[] = {
        {"Fixed", "1E000", 0x1000, "Over memory size (Fixed data) !"},
        {"Flexible", "F1000", 0x800, "Over memory size (Flexible data) !"},
        {"Own", "F1000", 0x400, "Over memory size (Own data) !"},
        {"RMA", "F1000", 0x400, "Over memory size (RMA data) !"},
        {"Q7V", "1F000", 0x800, "Over memory size (Q7V data) !"},
        {"LifeTime", "F1000", 0x1000, "Over memory size (LifeTime data) !"},
    };
    for (const Case& c : cases) {
        // end(size) is the last address of an area of size bytes from start. For Fixed, 0x1E000 +
        // 0x1000 - 1 = 0x1EFFF. One byte over the limit is refused.
        int start = std::stoi(c.start, nullptr, 16);
        auto end = [&](int size) {
            char buf[16];
            std::snprintf(buf, sizeof buf, "%X", start + size - 1);
            return std::string(buf);
        };
        // Flexible genres must be decimal record numbers, so its parameter gets "1" and the other
        // areas get "G".
        std::string flexGenre = c.element == "Flexible" ? "1" : "G";
        std::string param = ParamXml("Block", c.limit, "Hex", "Genre=\"" + flexGenre + "\"");
        EXPECT_EQ(Parse(Area(c.element, c.start, end(c.limit), param)), 1) << c.element << ui.LastText();
        // Each parse starts over: the Fixed area of the first case is gone once another element is
        // parsed.
        EXPECT_EQ(XmlFile.MemArea[AREA_FIXED].present, c.element == "Fixed");
        param = ParamXml("Block", c.limit + 1, "Hex", "Genre=\"" + flexGenre + "\"");
        EXPECT_EQ(Parse(Area(c.element, c.start, end(c.limit + 1), param)), 0) << c.element;
        EXPECT_EQ(Only(), c.message);
    }
}

TEST_F(MemTest, CategoryCountsStayBelow80) {
    struct Case {
        std::string element, start, message;
    } const cases[] = {
        {"Fixed", "1E000",
         "The fixed data category number of definitions of data exceeded the maximum value !"},
        {"Own", "F1000", "The own data category number of definitions of data exceeded the maximum value !"},
        {"Q7V", "1F000", "The Q7V data category number of definitions of data exceeded the maximum value !"},
    };
    for (const Case& c : cases) {
        char end[16];
        // 80 one-byte parameters fill start to start + 79. With 79 genres (G0 to G78) they pass;
        // with 80 genres they are refused.
        std::snprintf(end, sizeof end, "%X", std::stoi(c.start, nullptr, 16) + 79);
        ASSERT_EQ(Parse(Area(c.element, c.start, end, Params(80, 1, "G", 79))), 1)
            << c.element << ui.LastText();
        std::snprintf(end, sizeof end, "%X", std::stoi(c.start, nullptr, 16) + 79);
        EXPECT_EQ(Parse(Area(c.element, c.start, end, Params(80, 1, "G", 80))), 0) << c.element;
        EXPECT_EQ(Only(), c.message);
    }
    // Flexible: 80 records, or 80 index bytes, are too many.
    const char* flexible =
        "The flexible data category number of definitions of data exceeded the maximum value !";
    std::string records;
    // 80 Flexible records numbered 1 to 80, in 80 bytes, are refused.
    for (int r = 1; r <= 80; ++r)
        records += ParamXml("Value", 1, "Hex", "Genre=\"" + std::to_string(r) + "\"");
    EXPECT_EQ(Parse(Area("Flexible", "F1000", "F104F", records)), 0);
    EXPECT_EQ(Only(), flexible);
    // An 80-byte Index reaches the index limit. F1000 to F1050 is 0x51 = 81 bytes, matching 80 +
    // 1.
    EXPECT_EQ(
        Parse(Area("Flexible", "F1000", "F1050",
                   ParamXml("Index", 80, "Hex", "Genre=\"1\"") + ParamXml("Value", 1, "Hex", "Genre=\"1\""))),
        0);
    EXPECT_EQ(Only(), flexible);
    // 79 Index bytes plus a 2-byte value pass, and indexNum counts Index bytes, 79 here.
    EXPECT_EQ(
        Parse(Area("Flexible", "F1000", "F1050",
                   ParamXml("Index", 79, "Hex", "Genre=\"1\"") + ParamXml("Value", 2, "Hex", "Genre=\"1\""))),
        1);
    EXPECT_EQ(XmlFile.indexNum, 79);
    // A Flexible genre that is not a decimal number is refused, and the message names the
    // parameter.
    EXPECT_EQ(Parse(Area("Flexible", "F1000", "F1001", ParamXml("Value", 2, "Hex", "Genre=\"G\""))), 0);
    EXPECT_EQ(Only(),
              "Configuration File Error!\n<Genre = G is not a decimal number>\nParameter name is [Value]");
}

TEST_F(MemTest, AreaRulesAreChecked) {
    // Rules checked: parameter bytes must equal the area size (6 against 8); end may not be below
    // start; Own lies from 0xF1000 and Fixed below it; each area appears once; start must be hex;
    // Param must be inside an area; FW start_2 and end_2 come as a pair. With new=1, Flexible
    // genres start at 1 and each half starts with Index. F1000–F1007 has 4-byte halves: Index + A
    // fill the first, but B + C leave the second without Index.
    struct Case {
        std::string body, message;
    } const cases[] = {
        {Area("Fixed", "0", "7", Params(3, 2)),
         "Configuration File Error!\n<Fixed parameters give 6 bytes, the area has 8>"},
        // Extreme addresses and sizes are refused, not overflowed.
        {Area("Fixed", "0", "7FFFFFFF", ""), "Over memory size (Fixed data) !"},
        {Area("Fixed", "0", "FFF", Params(300, 9999999)),
         "Configuration File Error!\n<Fixed parameters give 2999999700 bytes, the area has 4096>"},
        {Area("Own", "F1000", "F0FFF", ""), "Configuration File Error!\n<Own end is below its start>"},
        {Area("Own", "E000", "E001", Params(1, 2)),
         "Configuration File Error!\n<Own must lie in data flash (from F1000)>"},
        {Area("Fixed", "F1000", "F1001", Params(1, 2)),
         "Configuration File Error!\n<Fixed must lie in code flash (below F1000)>"},
        {Area("Fixed", "0", "1", Params(1, 2)) + Area("Fixed", "2", "3", Params(1, 2)),
         "Configuration File Error!\n<Fixed is given twice>"},
        {"<Fixed end=\"1\"/>",
         "Configuration File Error!\n<start =  is not a hexadecimal number>\nParameter name is [Fixed]"},
        {ParamXml("Loose", 2),
         "Configuration File Error!\n<Param outside any area>\nParameter name is [Loose]"},
        {"<FW start=\"100\" end=\"FF\"/>",
         "Configuration File Error!\n<FW end below its start, or only one of start_2 and end_2 given>"},
        {"<FW start_2=\"E000\"/>",
         "Configuration File Error!\n<FW end below its start, or only one of start_2 and end_2 given>"},
        {Area("Flexible", "F1000", "F1007", Params(4, 2, "", 1), "new=\"1\""),
         "Configuration File Error!\n<Genre of a Flexible parameter is a record number from 1>\nParameter "
         "name is [P0]"},
        {Area("Flexible", "F1000", "F1007",
              ParamXml("Index", 2, "Hex", "Genre=\"1\"") + ParamXml("A", 2, "Hex", "Genre=\"1\"") +
                  ParamXml("B", 2, "Hex", "Genre=\"2\"") + ParamXml("C", 2, "Hex", "Genre=\"2\""),
              "new=\"1\""),
         "Configuration File Error!\n<Flexible with new=1 needs an Index parameter at the start of each "
         "half>"},
    };
    for (const Case& k : cases) {
        // Every case is refused with one box.
        EXPECT_EQ(Parse(k.body), 0) << k.body;
        EXPECT_EQ(Only(), k.message);
    }
}

TEST_F(MemTest, TableLayoutAndAreaValues) {
    const std::string body =
        "<FW start=\"0\" end=\"D7FF\" start_2=\"E000\" end_2=\"FFFF\"/>" +
        Area("Q7V", "1F000", "1F007",
             ParamXml("Gain", 4, "s_number", "Genre=\"Q\" Q23_9=\"True\"") + ParamXml("Q SUM", 4)) +
        Area("Fixed", "1E000", "1E005", Params(3, 2, "F", 2)) +
        Area("RMA", "F1C00", "F1C03", Params(1, 4), "new=\"True\"") +
        Area("Own", "F1800", "F1801", Params(1, 2)) +
        Area("Flexible", "F1000", "F17FF",
             ParamXml("Index", 2, "Hex", "Genre=\"1\"") + ParamXml("V", 0x3FE, "Hex", "Genre=\"1\"") +
                 ParamXml("Index", 2, "Hex", "Genre=\"3\"") + ParamXml("V", 0x3FE, "Hex", "Genre=\"4\""),
             "new=\"1\"") +
        Area("LifeTime", "F1E00", "F1E01", Params(2, 1));
    ASSERT_EQ(Parse(body), 1) << ui.LastText();
    // Fixed, Flexible, Own, RMA, LifeTime, then Q7V.
    struct Expect {
        // One row per area: address range, size, block range, index of its first parameter in
        // MemParam, and parameter count. -1 marks an absent area.
        int area, start, end, size, startBlock, endBlock, firstParam, paramNum;
    } const expect[] = {
        {AREA_FIXED, 0x1E000, 0x1E005, 6, 0x78, 0x78, 0, 3},
        {AREA_FLEXIBLE, 0xF1000, 0xF17FF, 0x800, 0, 1, 3, 4},
        {AREA_OWN, 0xF1800, 0xF1801, 2, 2, 2, 7, 1},
        {AREA_RMA, 0xF1C00, 0xF1C03, 4, 3, 3, 8, 1},
        {AREA_LIFETIME, 0xF1E00, 0xF1E01, 2, 3, 3, 9, 2},
        {AREA_Q7V, 0x1F000, 0x1F007, 8, 0x7C, 0x7C, 11, 2},
        {AREA_EXTRA, -1, -1, 0, -1, -1, -1, 0},
        {AREA_EXTRA2, -1, -1, 0, -1, -1, -1, 0},
    };
    // The expected blocks fit 0x400-byte blocks, counted from 0 in code flash and from 0xF1000 in
    // data flash: 0x1E000 / 0x400 = 0x78, and (0xF1800 - 0xF1000) / 0x400 = 2. The parameters run
    // Fixed 0–2, Flexible 3–6, Own 7, RMA 8, LifeTime 9–10, Q7V 11–12, though Q7V is written
    // first.
    for (const Expect& e : expect) {
        const ST_MEM_AREA_INFO& a = XmlFile.MemArea[e.area];
        EXPECT_EQ(a.present, e.start >= 0) << e.area;
        EXPECT_EQ(a.start, e.start) << e.area;
        EXPECT_EQ(a.end, e.end) << e.area;
        EXPECT_EQ(a.size, e.size) << e.area;
        EXPECT_EQ(a.startBlock, e.startBlock) << e.area;
        EXPECT_EQ(a.endBlock, e.endBlock) << e.area;
        EXPECT_EQ(a.firstParam, e.firstParam) << e.area;
        EXPECT_EQ(a.paramNum, e.paramNum) << e.area;
    }
    EXPECT_EQ(XmlFile.MemParamNum, 13);
    EXPECT_STREQ(XmlFile.MemParam[3].Name, "Index");
    EXPECT_STREQ(XmlFile.MemParam[11].Name, "Gain");
    EXPECT_EQ(XmlFile.MemParam[11].Q23_9, 1);
    EXPECT_EQ(XmlFile.MemParam[12].Q23_9, 0);
    // Fixed genres F0, F1, F0 give 2; Flexible genres 1, 1, 3, 4 give 3.
    EXPECT_EQ(XmlFile.MemArea[AREA_FIXED].genreNum, 2);
    EXPECT_EQ(XmlFile.MemArea[AREA_FLEXIBLE].genreNum, 3);
    // The two 2-byte Index parameters give 4.
    EXPECT_EQ(XmlFile.indexNum, 4);
    EXPECT_EQ(XmlFile.FlexibleNew, 1);
    EXPECT_EQ(XmlFile.RmaNew, 1);
    EXPECT_EQ(XmlFile.FW.start, 0);
    EXPECT_EQ(XmlFile.FW.end, 0xD7FF);
    EXPECT_EQ(XmlFile.FW.startBlock, 0);
    // FW from 0 to 0xD7FF is 0xD800 bytes, 54 blocks of 0x400. start_2 0xE000 is block 56, and
    // 0x2000 bytes make 8 blocks.
    EXPECT_EQ(XmlFile.FW.blockNum, 54);
    EXPECT_EQ(XmlFile.FW.start_2, 0xE000);
    EXPECT_EQ(XmlFile.FW.startBlock_2, 56);
    EXPECT_EQ(XmlFile.FW.blockNum_2, 8);
    // Defaults of the values the definition left out.
    EXPECT_EQ(XmlFile.Adr_Info.FW_SUM, -1);
    // Without an Adr_Info element, FW_SUM stays -1 and the two sum end addresses take the FW end
    // and the Fixed end.
    EXPECT_EQ(XmlFile.Adr_Info.Calc_SUM_END_ADR_FW, 0xD7FF);
    EXPECT_EQ(XmlFile.Adr_Info.Calc_SUM_END_ADR_Fixed, 0x1E005);
    EXPECT_EQ(XmlFile.Adr_Info.Calc_SUM_END_ADR_FWUP, 0);
    EXPECT_EQ(XmlFile.FW_Update.totalBlockNo_2, 0);

    // A second definition replaces everything, and the defaults of an empty one hold.
    ASSERT_EQ(Parse(""), 1);
    EXPECT_EQ(XmlFile.MemParamNum, 0);
    EXPECT_STREQ(XmlFile.MemParam[12].Name, "") << "old entries are cleared";
    EXPECT_EQ(XmlFile.MemArea[AREA_FIXED].present, 0);
    EXPECT_EQ(XmlFile.MemArea[AREA_FIXED].size, 0);
    // The FW end keeps 0xD7FF without an FW element, while every second-range value returns to -1.
    EXPECT_EQ(XmlFile.FW.end, 0xD7FF);
    EXPECT_EQ(XmlFile.FW.start_2, -1);
    EXPECT_EQ(XmlFile.FW.end_2, -1);
    EXPECT_EQ(XmlFile.FW.startBlock_2, -1);
    EXPECT_EQ(XmlFile.FW.blockNum_2, -1);
    EXPECT_EQ(XmlFile.FlexibleNew, 0);
    EXPECT_EQ(XmlFile.RmaNew, 0);
}

TEST_F(MemTest, FwUpdateAndAdrInfo) {
    // All FW_Update and Adr_Info values are hex text.
    ASSERT_EQ(
        Parse(
            Area("Fixed", "1E000", "1E007", Params(2, 4)) +
            "<FW_Update start_1=\"1000\" end_1=\"7FFF\" start_2=\"8000\" end_2=\"D7FF\" startBlockNo_1=\"4\" "
            "totalBlockNo_1=\"1C\" startBlockNo_2=\"20\" totalBlockNo_2=\"16\"/>"
            "<Adr_Info FW_SUM=\"D7FC\" Fixed_SUM=\"1E004\" Q7V_SUM=\"1F004\" FW_Ver=\"0\" Data_Ver=\"2\" "
            "Calc_SUM_END_ADR_Fixed=\"1E003\"/>"),
        1)
        << ui.LastText();
    const ST_FW_UPDATE& u = XmlFile.FW_Update;
    EXPECT_EQ(u.start_1, 0x1000);
    EXPECT_EQ(u.end_1, 0x7FFF);
    EXPECT_EQ(u.start_2, 0x8000);
    EXPECT_EQ(u.end_2, 0xD7FF);
    EXPECT_EQ(u.startBlockNo_1, 4);
    EXPECT_EQ(u.totalBlockNo_1, 0x1C);
    EXPECT_EQ(u.startBlockNo_2, 0x20);
    EXPECT_EQ(u.totalBlockNo_2, 0x16);
    const ST_ADR_INFO& a = XmlFile.Adr_Info;
    EXPECT_EQ(a.FW_SUM, 0xD7FC);
    EXPECT_EQ(a.Fixed_SUM, 0x1E004);
    EXPECT_EQ(a.Q7V_SUM, 0x1F004);
    EXPECT_EQ(a.FW_Ver, 0);
    EXPECT_EQ(a.Data_Ver, 2);
    EXPECT_EQ(a.Calc_SUM_END_ADR_FW, 0xD7FF);
    // A given Calc_SUM_END_ADR_Fixed, 0x1E003, overrides the Fixed end 0x1E007 that would
    // otherwise be taken.
    EXPECT_EQ(a.Calc_SUM_END_ADR_Fixed, 0x1E003);
    EXPECT_EQ(a.Calc_SUM_END_ADR_FWUP, 0xD7FF) << "FW_Update end_2";
}

TEST_F(MemTest, HistoryTables) {
    const std::string body =
        "<KZF mid_start=\"F2000\" mid_end=\"F23FF\" long_start=\"F2400\" long_end=\"F27FF\" "
        "mid_data_num_1_blk=\"20\" "
        "long_data_num_1_blk=\"10\" mid_data_size_of_1_blk=\"20\" long_data_size_of_1_blk=\"40\" "
        "mid_padding_size=\"0\" long_padding_size=\"0\" kzf_type=\"2\">"
        "<Mid Mid-Name=\"Cycle Count\" Byte=\"2\" Disp=\"u_number\" Unit=\"-\"/>"
        "<Long Long-Name=\"Max Voltage\" Byte=\"2\" Disp=\"u_number\" Unit=\"mV\"/></KZF>"
        "<LFEX LFEX_Name=\"Max Temperature\" LFEX_Block=\"2\" LFEX_Size=\"2\" LFEX_Radix=\"temp\" "
        "LFEX_Unit=\"0.1K\"/>"
        "<BB BB_PacketNum=\"1\" BB_Name=\"Voltage\" BB_Byte=\"2\" BB_Disp=\"u_number\" BB_Unit=\"mV\"/>"
        "<BB BB_PacketNum=\"2\" BB_Name=\"[Reserved]\" BB_Byte=\"4\" BB_Disp=\"none\" BB_Unit=\"\"/>"
        "<BB_PFT BB_PFT_Code=\"0\" BB_PFT_Type=\"None\"/><BB_PFT BB_PFT_Code=\"12\" BB_PFT_Type=\"Safety "
        "OV\"/><BB_PFT BB_PFT_Code=\"13\" BB_PFT_Type=\"\"/>"
        "<SENTRY3_info table_num=\"1\" block_num=\"4\"><Table Title=\"Time at temperature\" Size=\"8\" "
        "RowNum=\"3\" "
        "ColNum=\"3\" DataNum=\"4\" DataSize=\"2, 2,2,2\" DispRadix=\"u_number,temp,Hex,Dec\" "
        "RowName_1=\"Temp,Charge,Discharge\" RowName_25=\"last\"/></SENTRY3_info>";
    ASSERT_EQ(Parse(body), 1) << ui.LastText();
    EXPECT_EQ(XmlFile.KZF.mid_start, 0xF2000);
    EXPECT_EQ(XmlFile.KZF.long_end, 0xF27FF);
    // KZF numbers are hex, so "20" reads as 0x20.
    EXPECT_EQ(XmlFile.KZF.mid_data_num_1_blk, 0x20);
    EXPECT_EQ(XmlFile.KZF.long_data_size_of_1_blk, 0x40);
    EXPECT_EQ(XmlFile.KZF.kzf_type, 2);
    EXPECT_EQ(XmlFile.MidNum, 1);
    EXPECT_STREQ(XmlFile.MidTbl[0].Name, "Cycle Count");
    EXPECT_STREQ(XmlFile.MidTbl[0].Byte, "2");
    EXPECT_EQ(XmlFile.MidTbl[0].Disp, 1);
    EXPECT_STREQ(XmlFile.MidTbl[1].Name, "") << "the table ends at the first empty name";
    EXPECT_STREQ(XmlFile.LongTbl[0].Unit, "mV");
    EXPECT_STREQ(XmlFile.LfexTbl[0].LFEX_Name, "Max Temperature");
    EXPECT_STREQ(XmlFile.LfexTbl[0].LFEX_Block, "2");
    EXPECT_STREQ(XmlFile.LfexTbl[0].LFEX_Size, "2");
    // LFEX_Radix uses the same codes as Disp, so "temp" is 3.
    EXPECT_EQ(XmlFile.LfexTbl[0].LFEX_Radix, 3);
    EXPECT_STREQ(XmlFile.LfexTbl[0].LFEX_Unit, "0.1K");
    EXPECT_EQ(XmlFile.BbNum, 2);
    EXPECT_EQ(XmlFile.BbTbl[0].BB_PacketNum, 1);
    EXPECT_STREQ(XmlFile.BbTbl[0].BB_Byte, "2");
    EXPECT_EQ(XmlFile.BbTbl[1].BB_Disp, 13) << "a reserved item with an unknown display text";
    EXPECT_STREQ(XmlFile.BbTbl[2].BB_Name, "");
    EXPECT_EQ(XmlFile.BbPftNum, 3) << "a fault type may be unnamed: the table does not end at it";
    EXPECT_EQ(XmlFile.BbPftTbl[1].BB_PFT_Code, 12);
    EXPECT_STREQ(XmlFile.BbPftTbl[1].BB_PFT_Type, "Safety OV");
    EXPECT_EQ(XmlFile.BbPftTbl[2].BB_PFT_Code, 13);
    const ST_SENTRY3_INFO& s = XmlFile.SENTRY3_info;
    EXPECT_EQ(s.table_num, 1);
    EXPECT_EQ(s.block_num, 4);
    EXPECT_EQ(s.tableCount, 1);
    EXPECT_STREQ(s.Table[0].Title, "Time at temperature");
    EXPECT_EQ(s.Table[0].Size, 8);
    // DataSize "2, 2,2,2" gives four entries; a space after a comma is accepted.
    EXPECT_EQ(s.Table[0].DataSizeNum, 4);
    EXPECT_EQ(s.Table[0].DataSize[1], 2);
    EXPECT_EQ(s.Table[0].DispRadix[1], 3);
    EXPECT_EQ(s.Table[0].DispRadix[3], 13) << "unknown names become 13";
    // RowName_N goes to index N - 1, and a comma list in it stays one string.
    EXPECT_STREQ(s.Table[0].RowName[0], "Temp,Charge,Discharge");
    EXPECT_STREQ(s.Table[0].RowName[24], "last");

    // Each new definition starts from empty history tables.
    ASSERT_EQ(Parse(""), 1);
    // All four counts drop to zero, and KZF values reset with them.
    EXPECT_EQ(XmlFile.MidNum + XmlFile.LfexNum + XmlFile.BbNum + XmlFile.BbPftNum, 0);
    EXPECT_STREQ(XmlFile.BbTbl[0].BB_Name, "");
    EXPECT_STREQ(XmlFile.SENTRY3_info.Table[0].Title, "");
    EXPECT_EQ(XmlFile.KZF.kzf_type, 0);
}

TEST_F(MemTest, HistoryTableLimits) {
    auto repeat = [](const std::string& s, int n) {
        std::string r;
        for (int i = 0; i < n; ++i) r += s;
        return r;
    };
    const std::string bb = "<BB BB_PacketNum=\"1\" BB_Name=\"V\" BB_Byte=\"2\" BB_Disp=\"Hex\"/>";
    const std::string lfex = "<LFEX LFEX_Name=\"V\" LFEX_Block=\"1\" LFEX_Size=\"2\" LFEX_Radix=\"Hex\"/>";
    const std::string mid = "<Mid Mid-Name=\"V\" Byte=\"2\" Disp=\"Hex\"/>";
    const std::string table = "<Table Title=\"T\"/>";
    // At each limit the definition is still accepted: 1024 BB, 1024 LFEX and 256 Mid items.
    ASSERT_EQ(Parse(repeat(bb, 1024) + repeat(lfex, 1024) + "<KZF>" + repeat(mid, 256) + "</KZF>"), 1);
    EXPECT_EQ(XmlFile.BbNum, 1024);
    EXPECT_EQ(XmlFile.LfexNum, 1024);
    EXPECT_EQ(XmlFile.MidNum, 256);
    // One over each limit: 1025 BB, 1025 LFEX, 257 Mid, 257 BB_PFT, 21 tables, table_num 2 with
    // one Table, 337 DataSize entries, RowName_26, ColNum 16. "Dec", accepted in DispRadix as 13,
    // is refused as BB_Disp, and so are an empty BB_Name and LFEX_Block 12345678.
    struct Case {
        std::string body, message;
    } const cases[] = {
        {repeat(bb, 1025), "Configuration File Error!\n<More than 1024 BB items>"},
        {repeat(lfex, 1025), "Configuration File Error!\n<More than 1024 LFEX items>"},
        {"<KZF>" + repeat(mid, 257) + "</KZF>", "Configuration File Error!\n<More than 256 Mid items>"},
        {repeat("<BB_PFT BB_PFT_Code=\"1\" BB_PFT_Type=\"x\"/>", 257),
         "Configuration File Error!\n<More than 256 BB_PFT fault types>"},
        {"<SENTRY3_info>" + repeat(table, 21) + "</SENTRY3_info>",
         "Configuration File Error!\n<More than 20 SENTRY3_info tables>"},
        {"<SENTRY3_info table_num=\"2\">" + table + "</SENTRY3_info>",
         "Configuration File Error!\n<table_num is larger than the number of Table elements>"},
        {"<SENTRY3_info><Table Title=\"T\" DataSize=\"" + repeat("1,", 336) + "1\"/></SENTRY3_info>",
         "Configuration File Error!\n<DataSize has more than 336 entries>\nParameter name is [T]"},
        {"<SENTRY3_info><Table Title=\"T\" RowName_26=\"x\"/></SENTRY3_info>",
         "Configuration File Error!\n<RowName_26 is not one of RowName_1 to RowName_25>\nParameter name is "
         "[T]"},
        {"<SENTRY3_info><Table Title=\"T\" ColNum=\"16\"/></SENTRY3_info>",
         "Configuration File Error!\n<DataNum above 336, ColNum above 15 or RowNum above 26>\nParameter name "
         "is [T]"},
        {"<BB BB_PacketNum=\"1\" BB_Name=\"Volt\" BB_Byte=\"2\" BB_Disp=\"Dec\"/>",
         "Unknown format!\n<Base = Dec>\nParameter name is [Volt]"},
        {"<BB BB_PacketNum=\"1\" BB_Name=\"\" BB_Byte=\"2\" BB_Disp=\"Hex\"/>",
         "Configuration File Error!\n<BB_Name is empty>"},
        {"<LFEX LFEX_Name=\"V\" LFEX_Block=\"12345678\" LFEX_Size=\"2\" LFEX_Radix=\"Hex\"/>",
         "Configuration File Error!\n<LFEX_Block = 12345678 is out of range>\nParameter name is [V]"},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(Parse(k.body), 0) << k.message;
        EXPECT_EQ(Only(), k.message);
    }
    // A refused definition leaves the previous tables in place.
    EXPECT_EQ(XmlFile.BbNum, 1024) << "unchanged by refused definitions";
}

TEST_F(MemTest, TheParameterTableHolds10240) {
    // 10,240 one-byte parameters in areas of legal size: Fixed 4096, Flexible 2048, Own 1024, RMA 1024,
    // LifeTime 2048 (in 0x1000 bytes of 2 of data flash is not possible: use Q7V for the rest).
    auto many = [](int n, bool flexible) {
        std::string s;
        for (int i = 0; i < n; ++i)
            s += "<Param Name=\"p\" Byte=\"1\" Disp=\"Hex\" Genre=\"" + std::string(flexible ? "1" : "g") +
                 "\"/>";
        return s;
    };
    const std::string areas =
        Area("Fixed", "0", "FFF", many(4096, false)) + Area("Flexible", "F1000", "F17FF", many(2048, true)) +
        Area("Own", "F1800", "F1BFF", many(1024, false)) + Area("RMA", "F1C00", "F1FFF", many(1024, false)) +
        Area("Q7V", "1F000", "1F7FF", many(2048, false));
    // 4096 + 2048 + 1024 + 1024 + 2048 = 10240 parameters, each area filled to its byte range.
    ASSERT_EQ(Parse(areas), 1) << ui.LastText();
    EXPECT_EQ(XmlFile.MemParamNum, 10240);
    // One more parameter, in a LifeTime area, makes 10241 and is refused.
    EXPECT_EQ(Parse(areas + Area("LifeTime", "F2000", "F2000", many(1, false))), 0);
    EXPECT_EQ(Only(), "Configuration File Error!\n<More than 10240 parameters>");
}

TEST_F(MemTest, UserCsvDefinition) {
    // CSV Param fields are name, bytes, display, unit, default and genre, then bit names from
    // Bit0. Areas are written Fixed, Extra 2, Own, Extra but stored Fixed, Own, Extra, Extra 2, as
    // the firstParam values 0, 3, 4, 5 show.
    const std::string csv =
        "Device,GLX7-N\nVersion,1.05\nSubVersion,1A\n"
        "FW,0,D7FF\n"
        "Area,Fixed,1E000,1E005\n"
        "Param,Design Capacity,2,u_number,mAh,4400,Capacity\n"
        "Param,Operation Cfg,2,Hex,-,0000,Config,SLEEP,,LED\n"
        "Param,Reserved,2,Hex,-,,Config\n"
        "Area,Extra 2,F1E00,F1E03\n"
        "Param,Board ID,4,Hex,-,,Board\n"
        "Area,Own,F1800,F1801\n"
        "Param,Voltage Reference,2,u_number,mV,4000,Calibration\n"
        "Area,Extra,1F000,1F001\n"
        "Param,Flag,2,Binary,-,,Flags,,,,,,,,,,,,,,,,\n";
    ASSERT_EQ(XmlFile.ParseMemCsvText(csv), 1) << ui.LastText();
    EXPECT_EQ(XmlFile.MemParamNum, 6);
    EXPECT_EQ(XmlFile.MemArea[AREA_FIXED].firstParam, 0);
    EXPECT_EQ(XmlFile.MemArea[AREA_OWN].firstParam, 3);
    EXPECT_EQ(XmlFile.MemArea[AREA_EXTRA].firstParam, 4);
    // 0x1F000 / 0x400 = 0x7C; for Extra 2, (0xF1E00 - 0xF1000) / 0x400 = 3.
    EXPECT_EQ(XmlFile.MemArea[AREA_EXTRA].startBlock, 0x7C) << "code flash";
    EXPECT_EQ(XmlFile.MemArea[AREA_EXTRA2].firstParam, 5);
    EXPECT_EQ(XmlFile.MemArea[AREA_EXTRA2].present, 1);
    EXPECT_EQ(XmlFile.MemArea[AREA_EXTRA2].startBlock, 3) << "data flash";
    EXPECT_EQ(XmlFile.MemArea[AREA_FLEXIBLE].present, 0);
    EXPECT_EQ(XmlFile.MemArea[AREA_Q7V].present, 0);
    EXPECT_STREQ(XmlFile.MemParam[1].Bit[0], "SLEEP");
    // The empty field between SLEEP and LED leaves Bit1 unnamed, shown as "-".
    EXPECT_STREQ(XmlFile.MemParam[1].Bit[1], "-");
    EXPECT_STREQ(XmlFile.MemParam[1].Bit[2], "LED");
    // An empty default field becomes "-".
    EXPECT_STREQ(XmlFile.MemParam[2].Default_v, "-");
    // The Flag row ends in empty fields only, so no bit gets a name.
    EXPECT_EQ(XmlFile.MemParam[4].Extension, 0) << "padding fields are no bit names";
    // Capacity and Config; the other genres lie in other areas.
    EXPECT_EQ(XmlFile.MemArea[AREA_FIXED].genreNum, 2);

    const std::string head = "Device,GLX7-N\nVersion,1.05\nSubVersion,1A\n";
    struct Case {
        std::string body, message;
    } const cases[] = {
        {"Param,A,2,Hex,-,,G\n", "Configuration File Error!\n<line 4: Param before any Area line>"},
        {"Area,Flexible,F1000,F1001\n",
         "Configuration File Error!\n<line 4: unknown area Flexible (Fixed, Own, Extra or Extra 2)>"},
        {"Area,Extra,0,800\nParam,A,2049,Hex,-,,G\n", "Over memory size (Extra data) !"},
        {"Area,Extra 2,0,800\nParam,A,2049,Hex,-,,G\n", "Over memory size (Extra 2 data) !"},
        {"Area,Own,F1000,F1400\nParam,A,1025,Hex,-,,G\n", "Over memory size (Own data) !"},
        {"Area,Fixed,0,1\nParam,A,2,Hex,-,,G\nArea,Fixed,2,3\n",
         "Configuration File Error!\n<line 6: area Fixed is given twice>"},
        {"Area,Fixed,0,1\nParam,A,1,Hex,-,,G\n",
         "Configuration File Error!\n<Fixed parameters give 1 bytes, the area has 2>"},
        {"FW,0\n", "Configuration File Error!\n<line 4: FW needs 2 fields>"},
        {"Area,Extra,F0FFF,F1000\nParam,A,2,Hex,-,,G\n",
         "Configuration File Error!\n<Extra must lie wholly in code flash or wholly in data flash>"},
        {"Area,Own,1E000,1E001\nParam,A,2,Hex,-,,G\n",
         "Configuration File Error!\n<Own must lie in data flash (from F1000)>"},
        {"Area,Fixed,F1000,F1001\nParam,A,2,Hex,-,,G\n",
         "Configuration File Error!\n<Fixed must lie in code flash (below F1000)>"},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(XmlFile.ParseMemCsvText(head + k.body), 0) << k.body;
        EXPECT_EQ(Only(), k.message);
    }
    // Refused CSV definitions leave the earlier one in place.
    EXPECT_EQ(XmlFile.MemParamNum, 6) << "unchanged";
}

TEST_F(MemTest, FileOperations) {
    std::string path =
        WriteBin("configuration/memory/K#MEM.bin", MemXml(Area("Own", "F1800", "F1801", Params(1, 2))));
    EXPECT_EQ(XmlFile.ParseXmlFile_MEM(path), 1);
    EXPECT_EQ(XmlFile.MemArea[AREA_OWN].size, 2);
    std::string csv =
        Write("configuration/memory/GLX7-N_User_Sample_1.05_1A_mem.csv",
              "Device,GLX7-N\nVersion,1.05\nSubVersion,1A\nArea,Fixed,0,1\nParam,A,2,Hex,-,,G\n");
    // The CSV definition replaces the XML one: Own is gone and Fixed is 2 bytes.
    EXPECT_EQ(XmlFile.ParseCsvFile_MEM(csv), 1);
    EXPECT_EQ(XmlFile.MemArea[AREA_OWN].present, 0);
    EXPECT_EQ(XmlFile.MemArea[AREA_FIXED].size, 2);
    // Enciphered with the data key: refused, nothing parsed.
    std::string wrongKey = WriteBin("configuration/memory/W#MEM.bin", MemXml(""), 1);
    // A file that cannot be deciphered is refused before parsing, so the previous definition
    // stays, with Fixed still 2 bytes.
    EXPECT_EQ(XmlFile.ParseXmlFile_MEM(wrongKey), 0);
    EXPECT_EQ(Only(), "The file cannot be deciphered!\n<wrong key or damaged text>\n - " + wrongKey);
    EXPECT_EQ(XmlFile.MemArea[AREA_FIXED].size, 2);

    // InitXmlParams empties the parameter table without parsing anything.
    XmlFile.InitXmlParams();
    EXPECT_EQ(XmlFile.MemParamNum, 0);
    EXPECT_STREQ(XmlFile.MemParam[0].Name, "");
}

}  // namespace

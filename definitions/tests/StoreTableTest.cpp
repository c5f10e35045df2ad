// The store's tables hold only what is loaded, and read everywhere below their capacity as the fixed
// tables they replace: empty records beyond the count, references that stay valid while a table grows.
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "TestSupport.h"
#include "definitions/StoreTable.h"

namespace {

using definitions::StoreTable;
using deftest::MemXml;
using deftest::ParamXml;
using deftest::StoreTest;

// A 100-char name and an int, so an all-zero record reads as an empty name and value 0, which is
// the form every unloaded slot must show.
struct Record {
    char name[100];
    int value;
};
using Table = StoreTable<Record, 1000>;

// Every read goes through the const reference, so none may allocate. The indices cover both ends
// of the capacity, a negative one and one far past it.
TEST(StoreTable, ReadsEmptyBelowAndBeyondItsCapacityWithoutHoldingStorage) {
    Table t;
    const Table& ct = t;
    for (int i : {0, 1, 499, 999, -1, 1000, 1 << 30}) {
        EXPECT_STREQ(ct[i].name, "") << i;
        EXPECT_EQ(ct[i].value, 0) << i;
    }
    EXPECT_EQ(t.HeldRecords(), 0) << "const reads allocate nothing";
    // Outside the capacity a write goes nowhere and the next read is empty again.
    t[1000].value = 7;
    t[-1].value = 7;
    EXPECT_EQ(t[1000].value, 0);
    EXPECT_EQ(ct[-1].value, 0);
    EXPECT_EQ(t.HeldRecords(), 0);
}

// The chunk size is learned from HeldRecords after the first write rather than fixed here, so the
// test only requires 0 < chunk < 1000 and holds for any chunk size.
TEST(StoreTable, GrowsByChunksAndKeepsReferencesValid) {
    Table t;
    Record& first = t[0];
    std::snprintf(first.name, sizeof first.name, "first");
    const int chunk = t.HeldRecords();
    ASSERT_GT(chunk, 0);
    EXPECT_LT(chunk, 1000);
    EXPECT_EQ(t[chunk - 1].value, 0) << "the rest of a chunk is zero";
    EXPECT_EQ(t.HeldRecords(), chunk);

    // Index 999 lies in the last chunk, and holding at most two chunks afterwards shows that the
    // chunks between 0 and 999 were not made.
    t[999].value = 9;
    EXPECT_EQ(&t[0], &first) << "a record never moves";
    EXPECT_STREQ(first.name, "first");
    EXPECT_LE(t.HeldRecords(), 2 * chunk) << "only the chunks reached are held";
    EXPECT_EQ(t[500].value, 0);

    // The copy keeps both the first chunk's name and the last chunk's value, while writing copy[0]
    // leaves t[0] at 0.
    Table copy = t;
    copy[0].value = 1;
    EXPECT_EQ(t[0].value, 0) << "a copy is deep";
    EXPECT_EQ(copy[999].value, 9);
    EXPECT_STREQ(copy[0].name, "first");

    t.Clear();
    EXPECT_EQ(t.HeldRecords(), 0);
    // The const cast keeps this read from allocating again right after Clear.
    EXPECT_STREQ(static_cast<const Table&>(t)[0].name, "");
    EXPECT_EQ(t[999].value, 0);
}

TEST(StoreTable, TablesOfNamesAndArraysOfRecords) {
    StoreTable<char[16], 8> names;
    std::snprintf(names[3], sizeof names[3], "three");
    // A sizeof of 16 shows that operator[] yields a reference to the whole char[16] rather than a
    // decayed pointer, so snprintf gets the array's true bound.
    EXPECT_EQ(sizeof names[3], 16u);
    EXPECT_STREQ(names[3], "three");
    EXPECT_STREQ(names[4], "");

    Table t;
    for (int i = 0; i < 5; ++i) t[i].value = i * 10;
    const std::vector<Record> out = t.CopyOut(5);
    ASSERT_EQ(out.size(), 5u);
    EXPECT_EQ(out[4].value, 40);
    // A negative count gives an empty vector.
    EXPECT_TRUE(t.CopyOut(-1).empty());
}

// Each worker writes the indices equal to its number modulo 4 (worker 1 writes 1, 5, 9, ...). No
// record is shared, but all four threads create chunks at once, and any value lost during
// concurrent growth fails the final check.
TEST(StoreTable, WorkersFillingTheirOwnRecordsLoseNothing) {
    Table t;
    std::vector<std::thread> workers;
    for (int w = 0; w < 4; ++w)
        workers.emplace_back([&t, w] {
            for (int i = w; i < 1000; i += 4) t[i].value = i + 1;
        });
    for (std::thread& w : workers) w.join();
    for (int i = 0; i < 1000; ++i) ASSERT_EQ(t[i].value, i + 1) << i;
}

class StoreMemoryTest : public StoreTest {};

// Builds one Fixed block of one-byte Hex parameters P0, P1, ..., with end written in upper-case
// hex as params - 1. For example, 300 gives end="12B" (299).
std::string Fixed(int params) {
    std::string body;
    for (int i = 0; i < params; ++i) body += ParamXml("P" + std::to_string(i), 1, "Hex", "Genre=\"G\"");
    char end[16];
    std::snprintf(end, sizeof end, "%X", params - 1);
    return "<Fixed start=\"0\" end=\"" + std::string(end) + "\">" + body + "</Fixed>";
}

TEST_F(StoreMemoryTest, TheStoreHoldsWhatIsLoaded) {
    EXPECT_EQ(XmlFile.MemParam.HeldRecords() + XmlFile.SbsCmd.HeldRecords() + XmlFile.MidTbl.HeldRecords() +
                  XmlFile.LongTbl.HeldRecords() + XmlFile.LfexTbl.HeldRecords() +
                  XmlFile.BbTbl.HeldRecords() + XmlFile.SENTRY3_info.Table.HeldRecords() +
                  XmlFile.SbsBinList.HeldRecords() + XmlFile.SbsBinInfo.HeldRecords(),
              0)
        << "a new store holds no records";

    ASSERT_EQ(XmlFile.ParseMemXmlText(MemXml(Fixed(300))), 1) << ui.LastText();
    // After loading 300 parameters the table must hold at least 300 records and fewer than 400, so
    // storage follows the loaded count instead of the whole capacity.
    const int held = XmlFile.MemParam.HeldRecords();
    EXPECT_GE(held, 300);
    EXPECT_LT(held, 400);

    // A smaller definition reads empty beyond its count, as the fixed table did.
    ASSERT_EQ(XmlFile.ParseMemXmlText(MemXml(Fixed(2))), 1) << ui.LastText();
    // Reparsing replaces the earlier definition, and its indices past the new count read empty up
    // to MEM_PARAM_MAX - 1.
    EXPECT_EQ(XmlFile.MemParamNum, 2);
    EXPECT_STREQ(XmlFile.MemParam[1].Name, "P1");
    for (int i : {2, 299, MEM_PARAM_MAX - 1}) EXPECT_STREQ(XmlFile.MemParam[i].Name, "") << i;
    EXPECT_LT(XmlFile.MemParam.HeldRecords(), held) << "the larger definition's records are freed";

    // InitXmlParams releases every MemParam chunk, and reads after it still return empty records.
    XmlFile.InitXmlParams();
    EXPECT_EQ(XmlFile.MemParam.HeldRecords(), 0);
    EXPECT_STREQ(XmlFile.MemParam[0].Name, "");
}

// Only the parameter with a Bit1 attribute gets a Bit subtable. The plain one holds none, yet it
// reads empty at any bit index.
TEST_F(StoreMemoryTest, RecordsHoldTheirSubTablesOnlyWhenGiven) {
    const std::string params = ParamXml("Plain", 1) + ParamXml("Cfg", 1, "Hex", "Bit1=\"LED\"");
    ASSERT_EQ(XmlFile.ParseMemXmlText(MemXml("<Fixed start=\"0\" end=\"1\">" + params + "</Fixed>")), 1)
        << ui.LastText();
    EXPECT_EQ(XmlFile.MemParam[0].Bit.HeldRecords(), 0);
    EXPECT_STREQ(XmlFile.MemParam[0].Bit[15], "");
    EXPECT_GT(XmlFile.MemParam[1].Bit.HeldRecords(), 0);
    // The test expects the unnamed bit below the named one to read "-" while bit 1 holds its name.
    EXPECT_STREQ(XmlFile.MemParam[1].Bit[0], "-");
    EXPECT_STREQ(XmlFile.MemParam[1].Bit[1], "LED");

    const std::string codes = deftest::CodeXml("09", "Voltage") +
                              deftest::CodeXml("16", "BatteryStatus", "Hex", "Read Word",
                                               "<Extension status=\"True\"><Detail2 bit=\"4\" "
                                               "param_name=\"Error Code\" b_1=\"Busy\"/></Extension>");
    ASSERT_EQ(XmlFile.ParseSbsXmlText(deftest::SbsXml("num=\"2\"", codes), true), 1) << ui.LastText();
    const ST_SBS_XML_TBL& plain = XmlFile.SbsCmd[0];
    EXPECT_EQ(plain.Detail.HeldRecords() + plain.DivideField.HeldRecords(), 0);
    EXPECT_STREQ(plain.Detail[15].b_[15], "");
    const ST_SBS_XML_TBL& status = XmlFile.SbsCmd[1];
    // Detail2 with b_1 lands in Detail[2].b_[1], and Detail[0], never given, stays empty.
    EXPECT_STREQ(status.Detail[2].b_[1], "Busy");
    EXPECT_STREQ(status.Detail[0].param_name, "");
}

}  // namespace

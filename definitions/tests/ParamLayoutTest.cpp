// Where the parameters of an area lie: one rule for every size a definition can give, and the lookup by
// normalised name.
#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "definitions/ParamLayout.h"

namespace {

// Builds one definition record; snprintf cuts a text longer than the fixed field and still ends it
// with a terminator, so any test text fits.
ST_MEM_XML_TBL Record(const char* name, const char* byte) {
    ST_MEM_XML_TBL r{};
    std::snprintf(r.Name, sizeof r.Name, "%s", name);
    std::snprintf(r.Byte, sizeof r.Byte, "%s", byte);
    return r;
}

// Gives each size a record with its own name, P0, P1 and so on, so only the Byte texts drive the
// placement checked below.
std::vector<ST_MEM_XML_TBL> Records(const std::vector<const char*>& sizes) {
    std::vector<ST_MEM_XML_TBL> out;
    for (size_t i = 0; i < sizes.size(); ++i)
        out.push_back(Record(("P" + std::to_string(i)).c_str(), sizes[i]));
    return out;
}

// The placement part of a PARAM_PLACE, without index, pointer or names, so a whole layout can be
// compared with a list of expected places; in the cases below, whole is true just where the
// declared size was placed in full.
struct Place {
    int offset, size;
    bool whole;
    // EXPECT_EQ on vectors of Place needs this member-wise equality.
    bool operator==(const Place&) const = default;
};

// Keeps the layout's order, so each place stands at the same position as its layout entry.
std::vector<Place> Places(const PARAM_LAYOUT& layout) {
    std::vector<Place> out;
    for (const PARAM_PLACE& p : layout) out.push_back({p.offset, p.size, p.whole});
    return out;
}

// googletest finds this overload by argument-dependent lookup and uses it to print Place values in
// failure messages.
void PrintTo(const Place& p, std::ostream* os) {
    *os << "{" << p.offset << ", " << p.size << ", " << p.whole << "}";
}

}  // namespace

// Each case gives sizes as texts and the places expected. Traced: sizes 2 and 8 in a 5-byte area
// put the first at 0 with 2 bytes and the second at 2 with the 3 bytes left, marked not whole; a
// text that reads as 0, a negative number or no number still takes one byte, so later offsets keep
// advancing.
TEST(ParamLayout, SizesAndTheAreaEnd) {
    struct Case {
        const char* what;
        std::vector<const char*> sizes;
        int areaSize;
        std::vector<Place> placed;
    };
    const Case cases[] = {
        {.what = "sizes that fill the area",
         .sizes = {"2", "1", "4"},
         .areaSize = 7,
         .placed = {{0, 2, true}, {2, 1, true}, {3, 4, true}}},
        {.what = "records beyond a full area are not placed",
         .sizes = {"2", "2", "2"},
         .areaSize = 4,
         .placed = {{0, 2, true}, {2, 2, true}}},
        {.what = "a size past the end is cut there",
         .sizes = {"2", "8"},
         .areaSize = 5,
         .placed = {{0, 2, true}, {2, 3, false}}},
        {.what = "a zero size takes one byte",
         .sizes = {"0", "2"},
         .areaSize = 8,
         .placed = {{0, 1, false}, {1, 2, true}}},
        {.what = "a negative size takes one byte",
         .sizes = {"-3", "2"},
         .areaSize = 8,
         .placed = {{0, 1, false}, {1, 2, true}}},
        {.what = "a size that is no number takes one byte",
         .sizes = {"", "two", "2"},
         .areaSize = 8,
         .placed = {{0, 1, false}, {1, 1, false}, {2, 2, true}}},
        {.what = "blanks before the digits are read",
         .sizes = {" 3", "1"},
         .areaSize = 4,
         .placed = {{0, 3, true}, {3, 1, true}}},
        {.what = "a size beyond any int",
         .sizes = {"1", "9999999"},
         .areaSize = 16,
         .placed = {{0, 1, true}, {1, 15, false}}},
        {.what = "an empty area places nothing", .sizes = {"2"}, .areaSize = 0, .placed = {}},
        {.what = "a negative area size places nothing", .sizes = {"2"}, .areaSize = -4, .placed = {}},
        {.what = "no records", .sizes = {}, .areaSize = 16, .placed = {}},
    };
    for (const Case& c : cases) {
        // Held in a named vector because the layout's param pointers point into it and are
        // compared below.
        const std::vector<ST_MEM_XML_TBL> records = Records(c.sizes);
        const PARAM_LAYOUT layout = ParamLayout(records, c.areaSize);
        EXPECT_EQ(Places(layout), c.placed) << c.what;
        // For every placed entry, index counts the records from 0 and param points at the record
        // itself.
        for (size_t i = 0; i < layout.size(); ++i) {
            EXPECT_EQ(layout[i].index, int(i)) << c.what;
            EXPECT_EQ(layout[i].param, &records[i]) << c.what;
        }
    }
}

// What a record declared stays readable beside its place, for callers that refuse a bad size rather than
// take one byte; records of other tables are laid out by their sizes alone.
TEST(ParamLayout, DeclaredSizesAndOtherTables) {
    // Texts and plain sizes give the same places: 2 at 0 in full, "two" read as 0 and given one
    // byte at 2, -3 given one byte at 3, and 9 cut to the 4 bytes left at 4.
    const PARAM_LAYOUT fromTexts = ParamLayout(Records({"2", "two", "-3", "9"}), 8);
    const std::vector<int> sizes = {2, 0, -3, 9};
    // The callback gives the declared size of entry i and nullopt past the four sizes.
    const PARAM_LAYOUT fromSizes = LayOutSizes(
        [&](int i) { return size_t(i) < sizes.size() ? std::optional<int>(sizes[size_t(i)]) : std::nullopt; },
        8);
    const std::vector<Place> placed = {{0, 2, true}, {2, 1, false}, {3, 1, false}, {4, 4, false}};
    EXPECT_EQ(Places(fromTexts), placed);
    EXPECT_EQ(Places(fromSizes), placed);
    for (size_t i = 0; i < placed.size(); ++i) {
        // declared keeps the value as read, so 9 and -3 stay as they are though they were placed
        // as 4 and 1 bytes, and "two" reads as 0.
        EXPECT_EQ(fromTexts[i].declared, sizes[i]) << i;
        EXPECT_EQ(fromSizes[i].declared, sizes[i]) << i;
        EXPECT_EQ(fromSizes[i].index, int(i));
        // A size with no record behind it has a null param and an empty name.
        EXPECT_EQ(fromSizes[i].param, nullptr);
        EXPECT_TRUE(fromSizes[i].name.empty());
    }
}

// Keys are lower-cased with spaces, tabs, carriage returns and line feeds dropped; digits and
// punctuation such as parentheses and % stay in place.
TEST(ParamLayout, NormalisedNamesAndLookup) {
    struct Case {
        const char* name;
        const char* key;
    };
    const Case cases[] = {
        {"Series Number of Cell", "seriesnumberofcell"},
        {"  CHARGE OVERCURRENT 2 ", "chargeovercurrent2"},
        {"Charging Voltage (per cell)", "chargingvoltage(percell)"},
        {"Tab\tand\r\nline ends", "tabandlineends"},
        {"0% Voltage", "0%voltage"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(NormalisedName(c.name), c.key) << c.name;

    const std::vector<ST_MEM_XML_TBL> records = {
        Record("Reserved", "4"), Record("Series Number of Cell", "1"), Record("SeriesNumberOfCell", "2"),
        Record("Design Capacity", "2")};
    // Sizes 4, 1, 2 and 2 in 9 bytes put Reserved at 0, the spaced name at 4, the unspaced one at
    // 5 and Design Capacity at 7, ending exactly at 9.
    const PARAM_LAYOUT layout = ParamLayout(records, 9);
    // name keeps the record's text as given, while key is its normalised form.
    EXPECT_EQ(layout[1].name, "Series Number of Cell");
    EXPECT_EQ(layout[1].key, "seriesnumberofcell");
    // The first parameter of that normalised name, whatever the spelling asked for.
    for (const char* asked : {"Series Number of Cell", "series number of cell", "SERIESNUMBEROFCELL"}) {
        const PARAM_PLACE* p = FindParam(layout, asked);
        ASSERT_NE(p, nullptr) << asked;
        EXPECT_EQ(p->index, 1) << asked;
        EXPECT_EQ(p->offset, 4) << asked;
    }
    EXPECT_EQ(FindParam(layout, "Design Capacity")->offset, 7);
    EXPECT_EQ(FindParam(layout, "Parallel Number of Cell"), nullptr);
    // A 4-byte area places only Reserved, so a later name is not found even though its record
    // exists.
    EXPECT_EQ(FindParam(ParamLayout(records, 4), "Series Number of Cell"), nullptr);  // beyond the area
}

namespace {
// Fixture giving the store XmlFile and the message capture ui from StoreTest.
class StoreLayoutTest : public deftest::StoreTest {};
}  // namespace

TEST_F(StoreLayoutTest, AreasOfTheStore) {
    // Three Hex parameters of sizes 2, 1 and 1 in the Fixed area from 100 to 103, filling offsets
    // 0 to 3.
    const std::string body = "<Fixed start=\"100\" end=\"103\">" +
                             deftest::ParamXml("A", 2, "Hex", "Genre=\"G\"") +
                             deftest::ParamXml("B", 1, "Hex", "Genre=\"G\"") +
                             deftest::ParamXml("C", 1, "Hex", "Genre=\"G\"") + "</Fixed>";
    ASSERT_EQ(XmlFile.ParseMemXmlText(deftest::MemXml(body)), 1) << ui.LastText();
    const PARAM_LAYOUT fixed = ParamLayout(XmlFile, AREA_FIXED);
    ASSERT_EQ(fixed.size(), 3u);
    EXPECT_EQ(fixed[2].name, "C");
    // Layout indexes are positions in the whole parameter table, so an area's entries are counted
    // on from its firstParam.
    EXPECT_EQ(fixed[2].index, XmlFile.MemArea[AREA_FIXED].firstParam + 2);
    EXPECT_EQ(Places(fixed), (std::vector<Place>{{0, 2, true}, {2, 1, true}, {3, 1, true}}));
    EXPECT_TRUE(ParamLayout(XmlFile, AREA_OWN).empty());  // absent

    // From an entry on to the table's end, as far as the area reaches.
    const PARAM_LAYOUT from = ParamLayoutFrom(XmlFile, 1, 8);
    ASSERT_EQ(from.size(), 2u);
    EXPECT_EQ(from[0].index, 1);
    EXPECT_EQ(from[0].name, "B");
    EXPECT_EQ(ParamLayoutFrom(XmlFile, 1, 1).size(), 1u);
    // A negative start, or one at the table's count of three entries, gives an empty layout.
    EXPECT_TRUE(ParamLayoutFrom(XmlFile, -1, 8).empty());
    EXPECT_TRUE(ParamLayoutFrom(XmlFile, 3, 8).empty());
}

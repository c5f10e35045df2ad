// Every memory file the tool writes and reads again, opened and saved by a spreadsheet with its default
// settings, in a locale with a decimal point, in one with a decimal comma and in one that also groups
// thousands with a space: each comes back with the
// values the file held, or the values it no longer holds are refused by
// name and leave the parameter as it was. Every editor, every area, every parameter-list format in both
// radixes, the custom format, the Flexible table and the S-records.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>

#include "memory/tests/MemWorld.h"
#include "tests/spreadsheet/SheetDump.h"
#include "tests/support/SpreadsheetModel.h"

namespace {

using namespace memtest;

constexpr const char* kTamber = "";  // the memory view's sample (LoadSample())
constexpr const char* kNolt = "GLX7-K_Hollicor_Nolt_None_3.00#MEM.xml";
constexpr const char* kUserCsv = "GLX7-M_User_Sample_1.02_3_mem.csv";
constexpr const char* kBuilt = "built";  // BuiltDefinition()

// Strings a spreadsheet would read as other text ("0123" as 123, "1E3" as 1000, "=1+2" as a formula; with a
// decimal comma "1,50" as 1,5, and with a space between the thousands "1 500" as 1500), and strings that
// begin with the "'" a file puts before such a text.
const std::vector<std::string>& StringTeasers() {
    static const std::vector<std::string> teasers = {
        "0123",  "=1+2", "1E3",  "+5", "1.50", " 7",      "'0123", "''",    "'abc",    "-0",    "1,234",
        "''=A1", "00E5", "1e-3", "'",  "1,50", "1.500,5", "-,5",   "1 500", "1 500,5", "-1 234"};
    return teasers;
}

// The values of the sample gauges' definitions and more: hex values of eight bytes, "Binary" values and
// Flexible index bytes that are no written marks, and a string for each teaser.
void BuiltDefinition() {
    std::vector<P> flexible;
    for (int r = 1; r <= 4; ++r) {
        if (r == 1 || r == 3) flexible.push_back({"Index", 2, DISP_HEX, "-", std::to_string(r)});
        flexible.push_back({"Cycle Count", 2, DISP_U_NUMBER, "cycle", std::to_string(r)});
        flexible.push_back({"Pattern", 2, DISP_BINARY, "-", std::to_string(r)});
    }
    std::vector<P> fixed = {
        {"Serial Number", 2, DISP_HEX, "-", "Version"},   {"Project ID", 4, DISP_HEX, "-", "Version"},
        {"Wide ID", 8, DISP_HEX, "-", "Version"},         {"Pattern", 2, DISP_BINARY, "-", "Version"},
        {"Long Pattern", 4, DISP_BINARY, "-", "Version"}, {"Count", 4, DISP_U_NUMBER, "-", "Pack"},
        {"Offset", 2, DISP_S_NUMBER, "mA", "Pack"},       {"Cold", 1, DISP_TEMP, "degC", "Pack"}};
    for (size_t k = 0; k < StringTeasers().size(); ++k)
        fixed.push_back(
            {MemFormat("Text %02d", int(k)), 8, k % 3 == 2 ? DISP_STRING_PLUS : DISP_STRING, "-", "Names"});
    DefBuilder()
        .Area(AREA_FIXED, 0xD800, fixed)
        .Area(AREA_FLEXIBLE, 0xF1000, flexible)
        .Area(AREA_OWN, 0xF1800, {{"Gain", 2, DISP_U_NUMBER, "-", "Calibration"}})
        .FlexibleNew(1);
    theApp.memoryFileName = "BUILT#MEM.bin";
}

// Values that a spreadsheet reads as other numbers, by parameter name, in image order.
const std::map<std::string, std::vector<uint8_t>>& KnownTeasers() {
    static const std::map<std::string, std::vector<uint8_t>> known = {
        {"Serial Number", {0xE5, 0x00}},                                // "00E5" becomes 0
        {"Project ID", {0xE3, 0x12, 0x00, 0x00}},                       // "000012E3" 12000
        {"Wide ID", {0x56, 0x34, 0x12, 0x90, 0x78, 0x56, 0x34, 0x12}},  // sixteen digits
        {"Pattern", {0x0E, 0x10}},                                      // "0E10" becomes 0
        {"Long Pattern", {0x00, 0x01, 0x02, 0x03}},                     // "00010203" 10203
        {"Index", {0x00, 0x0E}},                                        // "000E"/"000014"
    };
    return known;
}

enum class EditorKind { View, FourArea, UserCsv, Single };

struct MemCase {
    std::string name;
    const char* definition;
    EditorKind editor;
    int area;
    const char* ext;
    int filter;  // 0: by the extension
    int radix;
    int custom;
};

void PrintTo(const MemCase& c, std::ostream* os) { *os << c.name; }

const MEM_VARIANT& VariantOf(EditorKind e) {
    switch (e) {
        case EditorKind::FourArea:
            return MemVariantQ7V();
        case EditorKind::UserCsv:
            return MemVariantExt();
        case EditorKind::Single:
            return MemVariantQ7VOnly();
        default:
            return MemVariant3();
    }
}

// A hex digit a spreadsheet likes to read: mostly decimal digits and E, so that the texts of hex values
// come out all digits ("0105") or digits, E, digits ("00E5", "000012E3") as often as not.
uint8_t Nibble(std::mt19937& rnd) {
    static constexpr uint8_t kDigits[] = {0, 1, 2, 3, 5, 7, 9, 0xE, 0xE, 0xE, 0, 0xA};
    return kDigits[rnd() % sizeof kDigits];
}

// An area's values as a gauge could hold them, made of such digits, and the known teasers; its strings take
// the string teasers in turn, from the area's own place in the list, each that its parameter holds.
void SpreadsheetTeasing(CMemEditor& e, int area, unsigned seed) {
    std::mt19937 rnd(seed);
    GaugeLikeValues(e, area, rnd, [&rnd] { return uint8_t(Nibble(rnd) << 4 | Nibble(rnd)); });
    const MEM_DOC_AREA& a = e.Area(area);
    size_t teaser = size_t(area) * 4;
    for (const ST_MEM_PARAM_INFO& p : a.params) {
        uint8_t* b = e.image.data() + a.offset + a.OffsetOf(p);
        if ((p.disp == DISP_STRING || p.disp == DISP_STRING_PLUS) && !IsReservedName(p.name)) {
            const std::vector<std::string>& texts = StringTeasers();
            for (size_t tries = 0; tries < texts.size(); ++tries) {
                const ENTRY_RESULT r =
                    EnterValue({.disp = p.disp, .size = p.size}, texts[teaser++ % texts.size()], {}, b);
                if (r.outcome == ENTRY_OUTCOME::Stored) break;
            }
        }
        // In mAh, 485 and on: "1E5" in Hex output.
        if (std::string(p.unit) == "mA250ms") MemStoreValue(b, p.size, int64_t(0x1E5 + rnd() % 3) * 14400);
        if (const auto k = KnownTeasers().find(p.name); k != KnownTeasers().end())
            std::copy_n(k->second.begin(), std::min<size_t>(k->second.size(), size_t(p.size)), b);
    }
}

constexpr int kFlexibleTable = 5;  // the export filter of the Flexible table

bool SRecords(const std::string& ext) { return ext != "txt" && ext != "csv" && ext != "df"; }

class SpreadsheetDefaultsMemory : public testing::TestWithParam<MemCase> {
  protected:
    void SetUp() override {
        const MemCase& c = GetParam();
        if (std::string(c.definition).empty()) {
            world.LoadSample();
        } else if (std::string(c.definition) == kBuilt) {
            BuiltDefinition();
        } else {
            world.LoadSample(c.definition);
        }
        XmlFile.curDest = 0;  // no SUM word: the file holds the image as it is
        theApp.customExportFormat = c.custom;
    }
    void ReadsBackIn(sheet::Locale locale, const std::string& text, CMemEditor& base, int baseResult,
                     CMemEditor& again, const std::vector<uint8_t>& before);
    void Prepare(Editor& e) {
        const MemCase& c = GetParam();
        e->OnAreaButton(c.area);
        e->ctrls[IDC_CHECK_EXPORT_EMPTY].checked = 1;
        e->OnSelChangeDispBase(c.radix);
    }
    MemWorld world;
};

// The names of what an import listed as refused, and of what it found missing.
std::set<std::string> Refused(CMemEditor& e) {
    std::set<std::string> names;
    for (const MEM_REFUSED_VALUE& r : e.importRefused) names.insert(r.name);
    return names;
}

std::set<std::string> Missing(CMemEditor& e) {
    std::set<std::string> names;
    for (const MEM_SEARCH_HIT& m : e.importMissing) names.insert(m.name);
    return names;
}

// The file the tool wrote and the same file saved again by the spreadsheet, each imported into an editor
// that held other bytes: a parameter holds what the tool's own file gave it, or it was left as it was and
// the import named it (or refused the whole file by its message). Never a third value.
TEST_P(SpreadsheetDefaultsMemory, ReadsBackOrRefusesByName) {
    const MemCase& c = GetParam();
    Editor source(VariantOf(c.editor)), base(VariantOf(c.editor));
    for (Editor* e : {&source, &base}) Prepare(*e);
    const MEM_DOC_AREA& a = source->Area(c.area);
    SpreadsheetTeasing(*source, c.area, 7);
    source->readFlag[size_t(c.area)] = 1;
    source->EmptyCheck(c.area);
    if (c.area == source->FlexArea()) source->FlexibleReloaded();
    source->SaveToInternalStruct(c.area);
    const std::string written = world.dir.PathOf(std::string("written.") + c.ext);
    ASSERT_EQ(source->ExportTo(written, c.filter), 1) << world.ui.LastText();
    const std::string text = ReadFile(written);
    sheetdump::Keep(c.name + "." + c.ext, text);

    // The editors that import hold other bytes, so that a value left alone shows.
    const std::vector<uint8_t> before = Pattern(size_t(a.size), 99);
    std::copy(before.begin(), before.end(), base->image.begin() + a.offset);
    base->readFlag[size_t(c.area)] = 1;
    const int baseResult = base->ImportFrom(written);
    if (c.filter == kFlexibleTable) {
        EXPECT_EQ(baseResult, 0) << "the table is no parameter list";
    } else {
        EXPECT_EQ(baseResult, 1) << world.ui.LastText();
    }
    for (sheet::Locale locale : sheet::kLocales) {
        SCOPED_TRACE(sheet::LocaleName(locale));
        Editor again(VariantOf(c.editor));
        Prepare(again);
        std::copy(before.begin(), before.end(), again->image.begin() + a.offset);
        again->readFlag[size_t(c.area)] = 1;
        ReadsBackIn(locale, text, *base, baseResult, *again, before);
    }
}

void SpreadsheetDefaultsMemory::ReadsBackIn(sheet::Locale locale, const std::string& text, CMemEditor& base,
                                            int baseResult, CMemEditor& again,
                                            const std::vector<uint8_t>& before) {
    const MemCase& c = GetParam();
    const MEM_DOC_AREA& a = again.Area(c.area);
    const std::string resaved = sheet::Defaults(text, locale);
    if (SRecords(c.ext)) {  // text lines, one field each: saved again as they were, each ending with LF
        EXPECT_EQ(resaved, text.empty() || text.back() == '\n' ? text : text + "\n");
    }
    const std::string path = world.dir.Write(std::string("resaved.") + c.ext, resaved);
    world.ui.ClearRecord();
    const int result = again.ImportFrom(path);
    const bool fileRefused = result == 0 && again.importRefused.empty();
    if (fileRefused) {
        EXPECT_FALSE(world.ui.Texts().empty()) << "a refused file says why";
    }
    for (const std::string& name : Missing(again)) {
        EXPECT_TRUE(Missing(base).count(name)) << "a row lost its parameter: " << name;
    }
    const std::set<std::string> named = Refused(again), baseNamed = Refused(base);
    for (const ST_MEM_PARAM_INFO& p : a.params) {
        const size_t at = size_t(a.offset + a.OffsetOf(p));
        auto bytesOf = [&](const std::vector<uint8_t>& image) {
            return std::vector<uint8_t>(image.begin() + at, image.begin() + at + p.size);
        };
        const std::vector<uint8_t> got = bytesOf(again.image), want = bytesOf(base.image);
        if (got == want) continue;
        const std::vector<uint8_t> kept(before.begin() + a.OffsetOf(p),
                                        before.begin() + a.OffsetOf(p) + p.size);
        EXPECT_EQ(got, kept) << p.name << " took a value the file did not hold";
        EXPECT_TRUE(fileRefused || (named.count(p.name) && !baseNamed.count(p.name)))
            << p.name << " was left alone without a word";
    }
    // The writers keep every value a spreadsheet would change in a form it keeps: nothing is refused.
    EXPECT_EQ(result, baseResult);
    EXPECT_EQ(named, baseNamed);
}

// A Fixed area exported before the writers guarded their hex values ("00E5", "000012E3" as they stand) reads
// as it did, and as the guarded export of the same values reads.
TEST(SpreadsheetDefaultsMemoryFile, AFileWrittenBeforeReadsAsItDid) {
    MemWorld world;
    BuiltDefinition();
    const std::string fixtures = std::string(testfolders::SourceDir()) + "/tests/spreadsheet/fixtures/in/";
    std::vector<uint8_t> images[2];
    int k = 0;
    for (const char* name : {"memory-fixed-hex-old.csv", "memory-fixed-hex.csv"}) {
        Editor e;
        e->OnAreaButton(DISP_VIEW_FIXED);
        const std::string path = world.dir.Write("fixed.txt", ReadFile(fixtures + name));
        ASSERT_EQ(e->ImportFrom(path), 1) << world.ui.LastText();
        EXPECT_TRUE(e->importRefused.empty()) << name;
        images[k++] = AreaBytes(*e, DISP_VIEW_FIXED);
    }
    EXPECT_EQ(images[0], images[1]);
    const std::vector<uint8_t> serial(images[0].begin(), images[0].begin() + 2);
    const std::vector<uint8_t> project(images[0].begin() + 2, images[0].begin() + 6);
    EXPECT_EQ(serial, (std::vector<uint8_t>{0xE5, 0x00}));
    EXPECT_EQ(project, (std::vector<uint8_t>{0xE3, 0x12, 0x00, 0x00}));
}

std::vector<MemCase> Cases() {
    std::vector<MemCase> out;
    struct Area {
        const char* definition;
        EditorKind editor;
        int area;
        const char* name;
        bool flexible;
    };
    const Area areas[] = {
        {kTamber, EditorKind::View, DISP_VIEW_FIXED, "ViewFixed", false},
        {kTamber, EditorKind::View, DISP_VIEW_FLEXIBLE, "ViewFlexible", true},
        {kTamber, EditorKind::View, DISP_VIEW_OWN, "ViewOwn", false},
        {kNolt, EditorKind::FourArea, 0, "FourFixed", false},
        {kNolt, EditorKind::FourArea, 1, "FourFlexible", true},
        {kNolt, EditorKind::FourArea, 2, "FourOwn", false},
        {kNolt, EditorKind::FourArea, 3, "FourQ7V", false},
        {kUserCsv, EditorKind::UserCsv, 0, "UserFixed", false},
        {kUserCsv, EditorKind::UserCsv, 1, "UserOwn", false},
        {kUserCsv, EditorKind::UserCsv, 2, "UserExtra", false},
        {kUserCsv, EditorKind::UserCsv, 3, "UserExtra2", false},
        {kBuilt, EditorKind::View, DISP_VIEW_FIXED, "BuiltFixed", false},
        {kBuilt, EditorKind::View, DISP_VIEW_FLEXIBLE, "BuiltFlexible", true},
    };
    // Parameter lists in both radixes, S-records and their enciphered form as they are.
    const std::pair<const char*, std::vector<int>> formats[] = {{"txt", {RADIX_HEX, RADIX_DEC}},
                                                                {"csv", {RADIX_HEX, RADIX_DEC}},
                                                                {"df", {RADIX_HEX, RADIX_DEC}},
                                                                {"mot", {RADIX_HEX}},
                                                                {"vqf", {RADIX_HEX}}};
    for (const Area& a : areas)
        for (const auto& [ext, radixes] : formats)
            for (int radix : radixes)
                out.push_back({.name = std::string(a.name) +
                                       (SRecords(ext)        ? ""
                                        : radix == RADIX_HEX ? "Hex"
                                                             : "Dec") +
                                       ext,
                               .definition = a.definition,
                               .editor = a.editor,
                               .area = a.area,
                               .ext = ext,
                               .filter = 0,
                               .radix = radix,
                               .custom = 0});
    // Bit registers in decimal.
    for (int radix : {RADIX_HEX, RADIX_DEC})
        out.push_back({.name = std::string("ViewFixedCustom") + (radix == RADIX_HEX ? "Hex" : "Dec") + "txt",
                       .definition = kTamber,
                       .editor = EditorKind::View,
                       .area = DISP_VIEW_FIXED,
                       .ext = "txt",
                       .filter = 0,
                       .radix = radix,
                       .custom = 1});
    // The Flexible table (filter 5) is no parameter list: its import is refused by name.
    out.push_back({.name = "ViewFlexibleTablecsv",
                   .definition = kTamber,
                   .editor = EditorKind::View,
                   .area = DISP_VIEW_FLEXIBLE,
                   .ext = "csv",
                   .filter = kFlexibleTable,
                   .radix = RADIX_DEC,
                   .custom = 0});
    // The stand-alone Q7V/K-Tide editor: its text and its S-records.
    for (const char* ext : {"txt", "mot"})
        out.push_back({.name = std::string("Single") + ext,
                       .definition = kNolt,
                       .editor = EditorKind::Single,
                       .area = 0,
                       .ext = ext,
                       .filter = 0,
                       .radix = RADIX_HEX,
                       .custom = 0});
    return out;
}

INSTANTIATE_TEST_SUITE_P(Files, SpreadsheetDefaultsMemory, testing::ValuesIn(Cases()),
                         [](const testing::TestParamInfo<MemCase>& info) { return info.param.name; });

}  // namespace

// Strings over generated texts, through the real editor: every text a user can type (blanks at both ends,
// commas, quotes, Latin-1, characters of several UTF-8 bytes, control characters, texts longer than their
// parameter) is typed into a cell and, in another editor, read from a file as the tool writes it. Both paths
// store the same bytes, or give the same reason; a text longer than its parameter, which a cell refuses, the
// import stores cut at the parameter's size, exactly as the cell would store the cut text, and names it. A
// stored text shows back as typed and comes back from every parameter-list export. Every byte content a gauge
// may hold comes back from an export as the cell would take the text it shows. A UTF-8 text that a
// spreadsheet read in Latin-1 or Windows-1252 and saved again is refused by the import.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <random>

#include "memory/tests/MemWorld.h"
#include "platform/SheetText.h"
#include "tests/support/SpreadsheetCharset.h"

namespace {

using namespace memtest;

struct SHAPE {
    int disp;
    int size;
};
constexpr SHAPE kShapes[] = {{DISP_STRING, 1},     {DISP_STRING, 2},      {DISP_STRING, 4},
                             {DISP_STRING, 12},    {DISP_STRING_PLUS, 1}, {DISP_STRING_PLUS, 4},
                             {DISP_STRING_PLUS, 8}};
constexpr int kPerShape = 7;
constexpr int kParams = kPerShape * int(std::size(kShapes));  // one batch: a text for every parameter

std::string NameOf(int i) { return MemFormat("P%02d", i); }
const SHAPE& ShapeOf(int i) { return kShapes[size_t(i) % std::size(kShapes)]; }

void Definition() {
    std::vector<P> params;
    for (int i = 0; i < kParams; ++i)
        params.push_back({NameOf(i), ShapeOf(i).size, ShapeOf(i).disp, "-", "S"});
    params.push_back({"Good", 2, DISP_U_NUMBER, "-", "S"});  // so that every file stores a value
    DefBuilder().Area(AREA_FIXED, 0xD800, params);
    XmlFile.curDest = 11;
    theApp.memoryFileName = "TEST#MEM.bin";
}

// Strings hold 'Q' before each path, so a refused text shows as unchanged bytes.
void Load(CMemEditor& e) { ShowFilled(e, DISP_VIEW_FIXED, 'Q'); }

std::vector<uint8_t> BytesOf(CMemEditor& e, int i) {
    const MEM_DOC_AREA& a = e.Area(DISP_VIEW_FIXED);
    const ST_MEM_PARAM_INFO& p = a.params[size_t(i)];
    const uint8_t* at = e.image.data() + a.offset + a.OffsetOf(p);
    return {at, at + p.size};
}

// ---- Texts a user can type, by class --------------------------------------------------------------------

struct CHAR_CLASS {
    const char* name;
    std::vector<std::string> members;
};
const CHAR_CLASS kClasses[] = {
    {"letters", {"A", "b", "7", "-", "."}},
    {"blanks", {" "}},
    {"commas", {","}},
    {"quotes", {"\""}},
    {"Latin-1", {"\xC3\xA9", "\xC3\xBF", "\xC3\x9F", "\xC2\xA0", "\xC2\xA1", "\xC3\x80"}},
    {"multi-byte", {"\xC4\x80", "\xE2\x82\xAC", "\xE6\x97\xA5", "\xF0\x9F\x98\x80"}},
    {"control", {"\t", "\n", "\r", "\x01", "\x7F", "\xC2\x85", std::string(1, '\0')}},
    {"not UTF-8", {"\xE9", "\xFF", "\xC3"}},  // a file written before: the bytes as they stand
};

struct TEXT_CASE {
    std::string text;
    std::string classes;  // the classes it holds, for the tally
};

// Each member alone, at either end, inside and twice; texts of the parameter's length and one past it; then
// random texts of up to three characters past the parameter's length, mostly letters.
std::vector<TEXT_CASE> TextsFor(const SHAPE& s, std::mt19937& random, int randomCount) {
    std::vector<TEXT_CASE> out;
    for (const CHAR_CLASS& c : kClasses)
        for (const std::string& m : c.members)
            for (const std::string& t : {m, "A" + m, m + "A", "A" + m + "B", m + m})
                out.push_back({t, c.name});
    for (const std::string& one : {std::string("Z"), std::string("\xC3\xA9"), std::string("\xE6\x97\xA5")}) {
        std::string exact, past;
        for (int k = 0; k < s.size; ++k) exact += one;
        past = exact + one;
        out.push_back({exact, "exact length"});
        out.push_back({past, "one past"});
    }
    std::discrete_distribution<int> pick({40, 8, 4, 4, 8, 4, 2, 1});
    for (int n = 0; n < randomCount; ++n) {
        TEXT_CASE t;
        const int length = 1 + int(random() % unsigned(s.size + 3));
        for (int k = 0; k < length; ++k) {
            const CHAR_CLASS& c = kClasses[size_t(pick(random))];
            t.text += c.members[random() % c.members.size()];
            if (t.classes.find(c.name) == std::string::npos)
                t.classes += std::string(t.classes.empty() ? "" : "+") + c.name;
        }
        if (length > s.size) t.classes += "+long";
        out.push_back(t);
    }
    return out;
}

bool IsUtf8(const std::string& text) {
    std::vector<uint8_t> bytes(64, 0);
    const ENTRY_RESULT r = EnterValue({.disp = DISP_STRING, .size = 64}, text, {}, bytes.data());
    return r.outcome == ENTRY_OUTCOME::Stored && EntryStringText(bytes.data(), 64, false) == text;
}

// ---- What each path did with a parameter's text ----------------------------------------------------------

struct OUTCOME {
    bool stored = false;
    bool cut = false;
    std::vector<uint8_t> bytes;
    std::string reason;    // refused: as the box names it
    std::string storedAs;  // cut
};

OUTCOME Typed(CMemEditor& e, int i) {
    OUTCOME o;
    o.bytes = BytesOf(e, i);
    for (const MEM_REFUSED_VALUE& r : e.refusedInput)
        if (r.name == NameOf(i)) o.reason = r.reason.empty() ? MemRefusalText(r.why) : r.reason;
    o.stored = o.reason.empty();
    return o;
}

OUTCOME Imported(CMemEditor& e, int i) {
    OUTCOME o;
    o.bytes = BytesOf(e, i);
    for (const MEM_REFUSED_VALUE& r : e.importRefused)
        if (r.param == i) o.reason = r.reason.empty() ? MemRefusalText(r.why) : r.reason;
    for (const MEM_CUT_VALUE& c : e.importCut)
        if (c.param == i) o.cut = true, o.storedAs = c.storedAs;
    o.stored = o.reason.empty() && !o.cut;
    return o;
}

// A parameter list of the area, each value written as the tool writes a text (guarded: else as it stands, as
// a spreadsheet saves it again).
std::string ListFile(const std::vector<std::string>& texts, bool guarded = true) {
    std::string out =
        "* Corvane Electronics Corp. Fixed data File\n* File created\n* x\n* x\n* x\n* x\n"
        "* Output format : Dec\n* \nClass,Category,Parameter Name,Value,Unit,Size,Address,Min,Max\n";
    for (size_t i = 0; i < texts.size(); ++i)
        out += "Fixed,S," + NameOf(int(i)) + "," +
               platform::CsvTextField(guarded ? platform::SheetKeptText(texts[i]) : texts[i]) +
               ",-,1,0xd800,0(str),1(str)\n";
    return out + "Fixed,S,Good,7,-,2,0xd800,0,65535\n";
}

struct TALLY {
    int texts = 0, stored = 0, refused = 0, cut = 0, roundTrips = 0, gaugeContents = 0;
    std::map<std::string, int> reasons;
};

// The cell's reading of the text a cut leaves (a "string+" ends at its last word).
OUTCOME CellReading(const SHAPE& s, const std::string& text) {
    OUTCOME o;
    o.bytes.assign(size_t(s.size), 'Q');
    const ENTRY_RESULT r = EnterValue({.disp = s.disp, .size = s.size}, text, {}, o.bytes.data());
    o.stored = r.outcome == ENTRY_OUTCOME::Stored;
    if (!o.stored) o.reason = EntryReasonText(r, s.size);
    return o;
}

std::string FirstCharacters(const SHAPE& s, const std::string& text) {
    std::vector<uint8_t> wide(text.size() + 1, 0);
    EnterValue({.disp = DISP_STRING, .size = int(wide.size())}, text, {}, wide.data());
    std::string cut = EntryStringText(wide.data(), s.size, false);
    while (s.disp == DISP_STRING_PLUS && !cut.empty() && cut.back() == ' ') cut.pop_back();
    return cut;
}

// One batch: a text for every parameter, typed into one editor and read from a file into another.
void CheckBatch(MemWorld& world, const std::vector<TEXT_CASE>& cases, TALLY& tally) {
    std::vector<std::string> texts;
    for (const TEXT_CASE& c : cases) texts.push_back(c.text);
    Editor typed;
    Load(*typed);
    for (int i = 0; i < kParams; ++i) Type(*typed, DISP_VIEW_FIXED, NameOf(i), texts[size_t(i)]);
    typed->StoreShownInput();
    Editor read;
    Load(*read);
    world.dir.Write("in.txt", ListFile(texts));
    world.ui.ClearRecord();
    ASSERT_EQ(read->ImportFrom(world.dir.PathOf("in.txt")), 1) << world.ui.LastText();

    for (int i = 0; i < kParams; ++i) {
        const SHAPE& s = ShapeOf(i);
        const std::string& text = texts[size_t(i)];
        SCOPED_TRACE(MemFormat("disp %d size %d [%s] (%s)", s.disp, s.size, text.c_str(),
                               cases[size_t(i)].classes.c_str()));
        const OUTCOME w = Typed(*typed, i), f = Imported(*read, i);
        ++tally.texts;
        if (w.stored) {
            ++tally.stored;
            EXPECT_TRUE(f.stored) << f.reason << f.storedAs;
            EXPECT_EQ(f.bytes, w.bytes);
            if (IsUtf8(text)) {
                EXPECT_EQ(ValueCell(*typed, DISP_VIEW_FIXED, NameOf(i))->text, text) << "shows back as typed";
            }
            continue;
        }
        EXPECT_EQ(w.bytes, std::vector<uint8_t>(size_t(s.size), 'Q')) << "a refused text changed the bytes";
        ++tally.reasons[w.reason.substr(0, w.reason.find(':'))];
        if (w.reason.rfind("longer than ", 0) != 0) {
            ++tally.refused;
            EXPECT_EQ(f.reason, w.reason);
            EXPECT_EQ(f.bytes, w.bytes);
            continue;
        }
        // Too long: the import takes the beginning the parameter holds, as a cell takes that text.
        const std::string cut = FirstCharacters(s, text);
        const OUTCOME c = CellReading(s, cut);
        if (c.stored) {
            ++tally.cut;
            EXPECT_TRUE(f.cut) << f.reason;
            EXPECT_EQ(f.storedAs, cut);
            EXPECT_EQ(f.bytes, c.bytes);
        } else {
            ++tally.refused;
            EXPECT_EQ(f.reason, c.reason);
        }
    }

    // Every stored text comes back from each parameter list the editor writes.
    for (const char* kind : {"txt", "csv", "df"}) {
        const std::string path = world.dir.PathOf(std::string("out.") + kind);
        ASSERT_EQ(typed->ExportTo(path, 1), 1) << world.ui.LastText();
        Editor back;
        world.ui.ClearRecord();
        ASSERT_EQ(back->ImportFrom(path), 1) << world.ui.LastText();
        EXPECT_TRUE(world.ui.Texts().empty()) << kind << ": " << world.ui.LastText();
        for (int i = 0; i < kParams; ++i) {
            EXPECT_EQ(BytesOf(*back, i), BytesOf(*typed, i))
                << kind << " " << NameOf(i) << " [" << texts[size_t(i)] << "]";
            ++tally.roundTrips;
        }
    }
}

// Byte contents a gauge may hold: erased, text, bytes of every value, 0x00 anywhere.
std::vector<uint8_t> GaugeBytes(const SHAPE& s, std::mt19937& random) {
    std::vector<uint8_t> bytes(size_t(s.size));
    switch (random() % 4) {
        case 0:
            std::fill(bytes.begin(), bytes.end(), 0xFF);
            break;
        case 1:
            for (uint8_t& b : bytes) b = uint8_t(0x20 + random() % 0x5F);
            break;
        case 2:
            for (uint8_t& b : bytes) b = uint8_t(random());
            break;
        default:
            for (uint8_t& b : bytes) b = random() % 3 == 0 ? 0 : uint8_t(0xA0 + random() % 0x60);
    }
    return bytes;
}

// An export gives the text each parameter shows; the import stores what a cell stores for that text, or
// refuses it for the same reason. So the import of an export changes nothing that a cell could not change.
void CheckGaugeBatch(MemWorld& world, std::mt19937& random, TALLY& tally) {
    Editor shown;
    const MEM_DOC_AREA& a = shown->Area(DISP_VIEW_FIXED);
    std::vector<std::vector<uint8_t>> held;
    for (int i = 0; i < kParams; ++i) {
        held.push_back(GaugeBytes(ShapeOf(i), random));
        std::copy(held.back().begin(), held.back().end(),
                  shown->image.begin() + a.offset + a.OffsetOf(a.params[size_t(i)]));
    }
    shown->readFlag[DISP_VIEW_FIXED] = 1;
    shown->EmptyCheck(DISP_VIEW_FIXED);
    shown->SaveToInternalStruct(DISP_VIEW_FIXED);
    shown->RebuildGrids();
    for (const char* kind : {"txt", "csv", "df"}) {
        const std::string path = world.dir.PathOf(std::string("gauge.") + kind);
        ASSERT_EQ(shown->ExportTo(path, 1), 1) << world.ui.LastText();
        Editor back;
        Load(*back);
        ASSERT_EQ(back->ImportFrom(path), 1) << world.ui.LastText();
        for (int i = 0; i < kParams; ++i) {
            const SHAPE& s = ShapeOf(i);
            const std::string text = ValueCell(*shown, DISP_VIEW_FIXED, NameOf(i))->text;
            SCOPED_TRACE(MemFormat("%s disp %d size %d shown [%s]", kind, s.disp, s.size, text.c_str()));
            const OUTCOME f = Imported(*back, i), c = CellReading(s, text);
            EXPECT_FALSE(f.cut);
            EXPECT_EQ(f.stored, c.stored) << f.reason;
            EXPECT_EQ(f.reason, c.reason);
            if (c.stored) {
                EXPECT_EQ(f.bytes, c.bytes);
            }
            if (c.stored && s.disp == DISP_STRING) {  // the bytes up to the first 0x00, then 0x00
                std::vector<uint8_t> text(held[size_t(i)]);
                std::fill(std::find(text.begin(), text.end(), 0), text.end(), 0);
                EXPECT_EQ(f.bytes, text);
            }
            ++tally.gaugeContents;
        }
    }
}

TEST(MemStringProperty, TheWindowAndTheImportAgreeOnEveryText) {
    MemWorld world;
    Definition();
    std::mt19937 random(38);
    // Each shape's texts, dealt to the parameters of that shape batch by batch.
    std::vector<std::vector<TEXT_CASE>> byShape;
    size_t longest = 0;
    for (const SHAPE& s : kShapes) {
        byShape.push_back(TextsFor(s, random, 250));
        longest = std::max(longest, byShape.back().size());
    }
    TALLY tally;
    for (size_t start = 0; start < longest; start += kPerShape) {
        std::vector<TEXT_CASE> batch;
        for (int i = 0; i < kParams; ++i) {
            const std::vector<TEXT_CASE>& texts = byShape[size_t(i) % std::size(kShapes)];
            batch.push_back(texts[(start + size_t(i) / std::size(kShapes)) % texts.size()]);
        }
        CheckBatch(world, batch, tally);
        if (HasFatalFailure() || HasFailure()) break;
    }
    for (int n = 0; n < 20 && !HasFailure(); ++n) CheckGaugeBatch(world, random, tally);
    std::printf(
        "strings: %d texts typed and read from a file: %d stored alike, %d refused alike, %d cut by the "
        "import as the cell stores the cut text; %d export round trips; %d gauge contents exported and "
        "read back as a cell takes their text\n",
        tally.texts, tally.stored, tally.refused, tally.cut, tally.roundTrips, tally.gaugeContents);
    for (const auto& [reason, n] : tally.reasons) std::printf("  refused typed, %s: %d\n", reason.c_str(), n);
    EXPECT_GT(tally.stored, 0);
    EXPECT_GT(tally.refused, 0);
    EXPECT_GT(tally.cut, 0);
}

// ---- UTF-8 opened in another character set ---------------------------------------------------------------

// A UTF-8 text opened one character per byte and saved again in UTF-8.
std::string ReadAs(const std::string& utf8, bool windows1252) {
    return sheet::ResavedFrom(windows1252 ? sheet::Charset::Windows1252 : sheet::Charset::Latin1, utf8);
}

bool Ascii(const std::string& text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return uint8_t(c) < 0x80; });
}

// Every UTF-8 text with a character beyond ASCII, read in Latin-1 or Windows-1252 by a spreadsheet that saved
// the file again, is refused by the import, which names the text it meant and keeps the bytes: as a file
// holds it as it stands, and as the tool writes it, also with "'"s before it (which the writer may guard with
// one more); ASCII and a user's own Latin-1 texts are taken as before.
TEST(MemStringProperty, UTF8ReadInAnotherCharacterSetIsRefused) {
    MemWorld world;
    Definition();
    std::mt19937 random(61);
    const std::vector<std::string> pieces = {
        "A", "z", "7", " ", ",",  "\"",     "-",                      // ASCII
        "é", "ü", "°", "ß", "ÿ",  "\u00A0", "©", "À", "Ã", "±", "µ",  // Latin-1
        "€", "’", "ā", "Œ", "日", "😀",                                // beyond it
    };
    std::vector<std::string> meant;
    while (meant.size() < 60 * size_t(kParams)) {
        std::string text;
        const int length = 1 + int(random() % 6);
        for (int k = 0; k < length; ++k) text += pieces[random() % pieces.size()];
        if (!Ascii(text)) meant.push_back(text);
    }
    struct FORM {
        bool guarded;        // as the tool writes the text, else as it stands
        const char* quotes;  // before the text
    };
    const FORM forms[] = {{false, ""}, {true, ""}, {true, "'"}, {true, "''"}};
    for (const bool windows1252 : {false, true})
        for (const FORM& form : forms)
            for (size_t start = 0; start < meant.size(); start += kParams) {
                std::vector<std::string> texts;
                for (int i = 0; i < kParams; ++i) texts.push_back(form.quotes + meant[start + size_t(i)]);
                Editor read;
                Load(*read);
                const std::string saved = ReadAs(ListFile(texts, form.guarded), windows1252);
                world.dir.Write("saved.csv", saved);
                world.ui.ClearRecord();
                ASSERT_EQ(read->ImportFrom(world.dir.PathOf("saved.csv")), 1) << world.ui.LastText();
                for (int i = 0; i < kParams; ++i) {
                    SCOPED_TRACE(texts[size_t(i)] +
                                 (form.guarded ? " as the tool writes it" : " as it stands"));
                    const OUTCOME f = Imported(*read, i);
                    EXPECT_EQ(f.reason,
                              "the file was probably saved in another character set: in UTF-8 it reads \"" +
                                  texts[size_t(i)] + "\"; choose UTF-8 when opening the file");
                    EXPECT_EQ(f.bytes, std::vector<uint8_t>(size_t(ShapeOf(i).size), 'Q'));
                }
            }

    // A user's own texts, each on every shape.
    const std::vector<std::string> own = {"caf\xC3\xA9",
                                          "M\xC3\xBCller",
                                          "\xC2\xB0"
                                          "C",
                                          "Stra\xC3\x9F"
                                          "e",
                                          "\xC3\x80 la",
                                          "5 \xC2\xB5"
                                          "A",
                                          "\xC2\xB1"
                                          "0.5",
                                          "\xC3\x83",
                                          "plain",
                                          "A,B",
                                          "\"Q\"",
                                          "x"};
    for (const std::string& text : own) {
        Editor read;
        Load(*read);
        world.dir.Write("own.csv", ListFile(std::vector<std::string>(size_t(kParams), text), false));
        world.ui.ClearRecord();
        ASSERT_EQ(read->ImportFrom(world.dir.PathOf("own.csv")), 1) << world.ui.LastText();
        for (int i = 0; i < kParams; ++i) {
            SCOPED_TRACE(MemFormat("[%s] disp %d size %d", text.c_str(), ShapeOf(i).disp, ShapeOf(i).size));
            const OUTCOME f = Imported(*read, i);
            EXPECT_TRUE(f.reason.empty()) << f.reason;
            EXPECT_NE(f.bytes, std::vector<uint8_t>(size_t(ShapeOf(i).size), 'Q'));
        }
    }
}

}  // namespace

// The tool's files opened by a spreadsheet in another character set than the UTF-8 they are written in, and
// saved again: every text import refuses a text that became another by name (where it stands, the text and
// what it reads as in UTF-8) and keeps what it held, also behind a leading "'"; a file saved in UTF-16 or
// UTF-32 is refused by that name; the black box's PPID comes back from a file opened as UTF-8, as the README
// advises.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <tuple>

#include "assistant/tests/EverymanWorld.h"
#include "history/blackbox/tests/BbWorld.h"
#include "history/lifetime/tests/LfexWorld.h"
#include "history/sentry/tests/SentryWorld.h"
#include "memory/tests/MemWorld.h"
#include "monitor/SmbusCom2.h"
#include "sim/SimLifetime.h"
#include "tests/support/SpreadsheetCharset.h"

namespace {

// The file as a spreadsheet that opened it in Windows-1252 saves it again.
std::string Resaved1252(const std::string& text) {
    return sheet::ResavedFrom(sheet::Charset::Windows1252, text);
}

// What becomes of a file between its export and its import.
using Saved = std::function<std::string(const std::string&)>;

// What an import of a re-saved file said, and whether what the function holds stayed as it was.
struct IMPORTED {
    std::string message;
    bool kept = false;
};

struct CharsetCase {
    const char* name;
    const char* field;  // as the tool writes it
    const char* meant;  // the text it held
    std::function<IMPORTED(const char* text)> run;
};

void PrintTo(const CharsetCase& c, std::ostream* os) { *os << c.name; }

// ---- One function each: the text written, the file re-saved and imported ----------------------------------

// Every box an import showed (a reader's own message, then the import's), one after another.
std::string AllTexts(const platform::ScriptedUi& ui) {
    std::string all;
    for (const std::string& text : ui.Texts()) all += text + "\n";
    return all;
}

// The bytes a gauge keeps for a text of Latin-1 characters: each character's code.
std::string CodesOf(std::string_view utf8) {
    std::string codes;
    for (size_t i = 0; i < utf8.size(); ++i) {
        const auto b = uint8_t(utf8[i]);
        codes +=
            b < 0x80 || i + 1 == utf8.size() ? char(b) : char((b & 0x1F) << 6 | (uint8_t(utf8[++i]) & 0x3F));
    }
    return codes;
}

CONSOLE_ROW CharBlock(const char* data) {
    return {
        .ticked = 1, .cmd = "98", .protocol = "WriteBlock", .data = data, .radix = "Dec/Char", .result = ""};
}

IMPORTED ConsoleTableThrough(const char* data, const Saved& saved) {
    const std::vector<CONSOLE_ROW> before = {CharBlock("x"), CharBlock("y")};
    std::vector<CONSOLE_ROW> rows = before;
    const std::string text = CSmbusCom2Engine::TableText({CharBlock("1"), CharBlock(data)});
    IMPORTED out{CSmbusCom2Engine::ParseTable(saved(text), rows)};
    out.kept = rows.size() == 2 && rows[1].data == "y" && rows[0].data == "x";
    return out;
}

IMPORTED ConsoleTable(const char* data) { return ConsoleTableThrough(data, Resaved1252); }

// A string typed into the memory view, exported, the file changed as a spreadsheet saves it and imported
// into an editor that held other bytes: the import's result and message, and what the editor holds.
struct MEMORY_IMPORT {
    int result = 0;
    std::string message;
    bool typed = false;   // the typed string's bytes
    bool before = false;  // the bytes it held before
};

MEMORY_IMPORT MemoryStringThrough(const char* text, const Saved& saved, const char* file = "p.txt") {
    using namespace memtest;
    MemWorld world;
    DefBuilder().Area(
        AREA_FIXED, 0xD800,
        {{"Device Name", 12, DISP_STRING, "-", "Pack"}, {"Good", 2, DISP_U_NUMBER, "-", "Pack"}});
    theApp.memoryFileName = "TEST#MEM.bin";
    Editor typed;
    ShowFilled(*typed, DISP_VIEW_FIXED, 'Q');
    Type(*typed, DISP_VIEW_FIXED, "Device Name", text);
    EXPECT_TRUE(typed->StoreShownInput()) << world.ui.LastText();
    const std::string path = world.dir.PathOf(file);
    EXPECT_EQ(typed->ExportTo(path, 1), 1) << world.ui.LastText();
    world.dir.Write(file, saved(ReadFile(path)));
    Editor read;
    ShowFilled(*read, DISP_VIEW_FIXED, 'Q');
    const std::vector<uint8_t> before = read->image;
    world.ui.ClearRecord();
    const int result = read->ImportFrom(path);
    return {result, AllTexts(world.ui), read->image == typed->image, read->image == before};
}

IMPORTED MemoryString(const char* text) {
    const MEMORY_IMPORT got = MemoryStringThrough(text, Resaved1252);
    EXPECT_EQ(got.result, 1) << got.message;
    return {got.message, got.before};
}

IMPORTED SentryString(const char* text) {
    sentrytest::SentryWorld w("3.02");
    std::vector<uint8_t>& image = w.Sentry().Image();
    const std::string codes = CodesOf(text);
    std::fill_n(image.begin() + 16, 4, 0);  // the 4-byte "string+" of the second table
    std::copy(codes.begin(), codes.end(), image.begin() + 16);
    CSentryDoc doc(SentryGeneration::Definition);
    EXPECT_EQ(doc.Read(), 1) << w.Ui().LastText();
    EXPECT_EQ(doc.ExportTo(w.Path("s.csv")), 1) << w.Ui().LastText();
    w.world.dir.Write("s.csv", Resaved1252(w.world.Read(w.Path("s.csv"))));
    const std::vector<uint8_t> before = doc.Image();
    w.Ui().ClearRecord();
    EXPECT_EQ(doc.ImportFrom(w.Path("s.csv")), 0);
    return {w.Ui().LastText(), doc.Image() == before};
}

void SetPpid(bbtest::BbWorld& w, const std::string& text) {
    const std::string ppid = CodesOf(text);
    for (auto source : {sim::CSimBlackBox::DataFlash, sim::CSimBlackBox::Ram}) {
        auto& packet = w.Box().Packets(source)[0];
        std::fill(packet.begin() + 2, packet.end(), 0);
        std::copy(ppid.begin(), ppid.end(), packet.begin() + 2);
        packet[1] = uint8_t(ppid.size());
    }
}

IMPORTED BlackBoxPpid(const char* ppid) {
    bbtest::BbWorld w("1.08");
    SetPpid(w, ppid);
    CBlackBoxDoc doc;
    EXPECT_EQ(doc.Read(DUMP_DATA_FLASH, bbtest::Codes()), 1) << w.Ui().LastText();
    EXPECT_EQ(doc.ExportTo(w.Path("bb.csv"), bbtest::Codes("", "", false)), 1) << w.Ui().LastText();
    w.world.dir.Write("bb.csv", Resaved1252(w.world.Read(w.Path("bb.csv"))));
    const bb::Packets before = doc.Decoded();
    w.Ui().ClearRecord();
    EXPECT_EQ(doc.ImportFrom(w.Path("bb.csv"), bbtest::Codes("", "", false)), 0);
    return {w.Ui().LastText(), doc.Decoded().p == before.p};
}

// The lifetime extension's world with its first item named name.
struct LfexNamed : lfextest::Lfex {
    explicit LfexNamed(const std::string& name) {
        std::string xml = lfextest::WithLfex({"1:2:u_number:mV", "1:2:u_number:mA"});
        const std::string first = "LFEX_Name=\"Item1\"";
        xml.replace(xml.find(first), first.size(), "LFEX_Name=\"" + name + "\"");
        Load(xml);
    }
    void TestBody() override {}
    using Lfex::engine;
    using Lfex::world;
};

IMPORTED LifetimeNameThrough(const char* name, const Saved& saved) {
    LfexNamed l(name);
    EXPECT_EQ(l.engine->OnBtnClickedRAM(), 1) << l.world.ui.LastText();
    const std::string path = l.world.dir.PathOf("lfex.txt");
    l.world.ui.ExpectFile(path);
    EXPECT_EQ(l.engine->OnBtnClickedExport(), 1) << l.world.ui.LastText();
    l.world.dir.Write("lfex.txt", saved(l.world.Read(path)));
    const std::string shown = l.engine->Shown(0);
    l.world.gauge->Feature<sim::CLifetime>().LfexRam()[0] ^= 0x5A;
    EXPECT_EQ(l.engine->OnBtnClickedRAM(), 1);  // other values, which the refused file leaves alone
    const std::string read = l.engine->Shown(0);
    l.world.ui.ExpectFile(path);
    EXPECT_EQ(l.engine->OnBtnClickedImport(), 0);
    return {l.world.ui.LastText(), l.engine->Shown(0) == read && read != shown};
}

IMPORTED LifetimeName(const char* name) { return LifetimeNameThrough(name, Resaved1252); }

// ---- The table ------------------------------------------------------------------------------------------

class SpreadsheetCharset : public testing::TestWithParam<CharsetCase> {};

TEST_P(SpreadsheetCharset, ATextSavedAgainIsRefusedByNameAndNothingChanges) {
    const CharsetCase& c = GetParam();
    const IMPORTED got = c.run(c.meant);
    EXPECT_NE(got.message.find("\"" + Resaved1252(c.field) + "\""), std::string::npos) << got.message;
    EXPECT_NE(got.message.find("the file was probably saved in another character set: in UTF-8 it reads \"" +
                               std::string(c.meant) + "\"; choose UTF-8 when opening the file"),
              std::string::npos)
        << got.message;
    EXPECT_TRUE(got.kept) << got.message;
}

const CharsetCase kCharsetCases[] = {
    {"ConsoleCharBlock", "caf\u00E9", "caf\u00E9", ConsoleTable},
    {"ConsoleCharBlockName", "M\u00FCller", "M\u00FCller", ConsoleTable},
    {"ConsoleCharBlockUnit", "\u00B0C", "\u00B0C", ConsoleTable},
    {"ConsoleCharBlockQuoted", "''caf\u00E9", "'caf\u00E9", ConsoleTable},
    {"MemoryStringQuoted", "''caf\u00E9", "'caf\u00E9", MemoryString},
    {"MemoryStringTwoQuotes", "'''\u00E9t\u00E9", "''\u00E9t\u00E9", MemoryString},
    {"SentryString", "caf\u00E9", "caf\u00E9", SentryString},
    {"SentryStringQuoted", "''\u00E7a", "'\u00E7a", SentryString},
    {"BlackBoxPpid", "CAF\u00C9-1", "CAF\u00C9-1", BlackBoxPpid},
    {"LifetimeExtensionName", "Temp\u00E9rature", "Temp\u00E9rature", LifetimeName},
};

INSTANTIATE_TEST_SUITE_P(Imports, SpreadsheetCharset, testing::ValuesIn(kCharsetCases),
                         [](const testing::TestParamInfo<CharsetCase>& info) { return info.param.name; });

// ---- Files saved again in Latin-1 or Windows-1252 --------------------------------------------------------

// A file that a spreadsheet opened as UTF-8 and saved again in another character set reads as the text it
// held: every import takes a field that is no UTF-8 as one character per byte, and so what it shows, sends
// and writes again is what the file meant (each function's texts here are ones both character sets hold).
struct SavedInCase {
    const char* name;
    const char* text;
    sheet::Charset charset;
    // Whether the function holds text after importing its file saved so; the message says why not.
    std::function<IMPORTED(const char* text, sheet::Charset charset)> run;
};

void PrintTo(const SavedInCase& c, std::ostream* os) { *os << c.name; }

IMPORTED ConsoleTableIn(const char* data, sheet::Charset charset) {
    std::vector<CONSOLE_ROW> rows(2);
    const std::string text = CSmbusCom2Engine::TableText({CharBlock("1"), CharBlock(data)});
    IMPORTED out{CSmbusCom2Engine::ParseTable(sheet::SavedIn(charset, text), rows)};
    // The cell is the text the window shows and Save writes, and Exec sends its characters' codes.
    const _ST_CONTI_PARAMS sent = CSmbusCom2Engine().StoreInputData(rows[1]);
    const std::string codes = CodesOf(data);
    out.kept = out.message.empty() && rows[1].data == data && sent.refusal.empty() &&
               sent.bytes == std::vector<uint8_t>(codes.begin(), codes.end());
    if (out.kept) out.kept = CSmbusCom2Engine::TableText(rows) == text;
    return out;
}

IMPORTED MemoryStringIn(const char* text, sheet::Charset charset) {
    const MEMORY_IMPORT got = MemoryStringThrough(
        text, [charset](const std::string& file) { return sheet::SavedIn(charset, file); });
    return {got.message, got.result == 1 && got.typed};
}

IMPORTED SentryStringIn(const char* text, sheet::Charset charset) {
    sentrytest::SentryWorld w("3.02");
    std::vector<uint8_t>& image = w.Sentry().Image();
    const std::string codes = CodesOf(text);
    std::fill_n(image.begin() + 16, 4, 0);
    std::copy(codes.begin(), codes.end(), image.begin() + 16);
    CSentryDoc doc(SentryGeneration::Definition);
    EXPECT_EQ(doc.Read(), 1) << w.Ui().LastText();
    EXPECT_EQ(doc.ExportTo(w.Path("s.csv")), 1) << w.Ui().LastText();
    w.world.dir.Write("s.csv", sheet::SavedIn(charset, w.world.Read(w.Path("s.csv"))));
    CSentryDoc again(SentryGeneration::Definition);
    const int result = again.ImportFrom(w.Path("s.csv"));
    return {w.Ui().LastText(), result == 1 && again.Texts(1) == doc.Texts(1)};
}

IMPORTED BlackBoxPpidIn(const char* ppid, sheet::Charset charset) {
    bbtest::BbWorld w("1.08");
    SetPpid(w, ppid);
    CBlackBoxDoc doc;
    EXPECT_EQ(doc.Read(DUMP_DATA_FLASH, bbtest::Codes()), 1) << w.Ui().LastText();
    EXPECT_EQ(doc.ExportTo(w.Path("bb.csv"), bbtest::Codes("", "", false)), 1) << w.Ui().LastText();
    w.world.dir.Write("bb.csv", sheet::SavedIn(charset, w.world.Read(w.Path("bb.csv"))));
    CBlackBoxDoc back;
    const int result = back.ImportFrom(w.Path("bb.csv"), bbtest::Codes("", "", false));
    return {w.Ui().LastText(), result == 1 && back.Screen(true).ppid == doc.Screen(false).ppid};
}

IMPORTED LifetimeNameIn(const char* name, sheet::Charset charset) {
    LfexNamed l(name);
    EXPECT_EQ(l.engine->OnBtnClickedRAM(), 1) << l.world.ui.LastText();
    const std::string path = l.world.dir.PathOf("lfex.txt");
    l.world.ui.ExpectFile(path);
    EXPECT_EQ(l.engine->OnBtnClickedExport(), 1) << l.world.ui.LastText();
    l.world.dir.Write("lfex.txt", sheet::SavedIn(charset, l.world.Read(path)));
    const std::string shown = l.engine->Shown(0);
    l.world.gauge->Feature<sim::CLifetime>().LfexRam()[0] ^= 0x5A;
    EXPECT_EQ(l.engine->OnBtnClickedRAM(), 1);  // other values, which the file's take the place of
    l.world.ui.ExpectFile(path);
    const int result = l.engine->OnBtnClickedImport();
    return {l.world.ui.LastText(), result == 1 && l.engine->Shown(0) == shown};
}

class SpreadsheetCharsetSavedIn : public testing::TestWithParam<SavedInCase> {};

TEST_P(SpreadsheetCharsetSavedIn, AFileSavedInAnotherCharacterSetReadsAsItsText) {
    const SavedInCase& c = GetParam();
    const IMPORTED got = c.run(c.text, c.charset);
    EXPECT_TRUE(got.kept) << got.message;
}

const SavedInCase kSavedInCases[] = {
    {"ConsoleCharBlockLatin1", "caf\u00E9", sheet::Charset::Latin1, ConsoleTableIn},
    {"ConsoleCharBlockWindows1252", "M\u00FCller \u00B0C", sheet::Charset::Windows1252, ConsoleTableIn},
    {"ConsoleCharBlockQuotedLatin1", "'caf\u00E9", sheet::Charset::Latin1, ConsoleTableIn},
    {"MemoryStringLatin1", "M\u00FCller", sheet::Charset::Latin1, MemoryStringIn},
    {"MemoryStringWindows1252", "\u00B0C caf\u00E9", sheet::Charset::Windows1252, MemoryStringIn},
    {"SentryStringLatin1", "caf\u00E9", sheet::Charset::Latin1, SentryStringIn},
    {"BlackBoxPpidWindows1252", "CAF\u00C9-1", sheet::Charset::Windows1252, BlackBoxPpidIn},
    {"LifetimeExtensionNameLatin1", "Temp\u00E9rature", sheet::Charset::Latin1, LifetimeNameIn},
    {"LifetimeExtensionNameWindows1252", "M\u00FCller \u00B0C", sheet::Charset::Windows1252, LifetimeNameIn},
};

INSTANTIATE_TEST_SUITE_P(Imports, SpreadsheetCharsetSavedIn, testing::ValuesIn(kSavedInCases),
                         [](const testing::TestParamInfo<SavedInCase>& info) { return info.param.name; });

// ---- Files saved in UTF-16 or UTF-32 ---------------------------------------------------------------------

// Each import with a file the tool wrote, saved again in another form of Unicode, while the function holds
// other values than the file's: what the import said, and whether the function still holds those values.
struct UnicodeCase {
    const char* name;
    std::function<IMPORTED(const Saved& saved)> run;
};

void PrintTo(const UnicodeCase& c, std::ostream* os) { *os << c.name; }

IMPORTED MemoryFileThrough(const char* file, const Saved& saved) {
    const MEMORY_IMPORT got = MemoryStringThrough("caf\u00E9", saved, file);
    return {got.message, got.result == 0 && got.before};
}

IMPORTED AssistantFileThrough(const Saved& saved) {
    egui_test::World w;
    w.Read();
    const std::string path = w.mem.dir.PathOf("pack.txt");
    EXPECT_TRUE(w.engine->ExportTo(path, CEverymanEngine::Filter::All)) << w.mem.ui.LastText();
    w.mem.dir.Write("pack.txt", saved(memtest::ReadFile(path)));
    w.engine->image[0] ^= 0x5A;
    const std::vector<uint8_t> before = w.engine->image;
    w.mem.ui.ClearRecord();
    const bool imported = w.engine->ImportFrom(path);
    return {AllTexts(w.mem.ui), !imported && w.engine->image == before};
}

IMPORTED SentryFileThrough(const char* version, SentryGeneration generation, const char* file,
                           const Saved& saved) {
    sentrytest::SentryWorld w(version);
    if (generation == SentryGeneration::Definition) {  // the 4-byte "string+" of the second table
        const std::string codes = CodesOf("caf\u00E9");
        std::copy(codes.begin(), codes.end(), w.Sentry().Image().begin() + 16);
    }
    CSentryDoc doc(generation);
    EXPECT_EQ(doc.Read(), 1) << w.Ui().LastText();
    EXPECT_EQ(doc.ExportTo(w.Path(file)), 1) << w.Ui().LastText();
    w.world.dir.Write(file, saved(w.world.Read(w.Path(file))));
    w.Sentry().Image()[0] ^= 0x5A;
    EXPECT_EQ(doc.Read(), 1) << w.Ui().LastText();  // other values, which the refused file leaves alone
    const std::vector<uint8_t> before = doc.Image();
    w.Ui().ClearRecord();
    const int result = doc.ImportFrom(w.Path(file));
    return {AllTexts(w.Ui()), result == 0 && doc.Image() == before};
}

IMPORTED BlackBoxFileThrough(const Saved& saved) {
    bbtest::BbWorld w("1.08");
    SetPpid(w, "CAF\u00C9-1");
    CBlackBoxDoc doc;
    EXPECT_EQ(doc.Read(DUMP_DATA_FLASH, bbtest::Codes()), 1) << w.Ui().LastText();
    EXPECT_EQ(doc.ExportTo(w.Path("bb.csv"), bbtest::Codes("", "", false)), 1) << w.Ui().LastText();
    w.world.dir.Write("bb.csv", saved(w.world.Read(w.Path("bb.csv"))));
    SetPpid(w, "OTHER-2");
    EXPECT_EQ(doc.Read(DUMP_DATA_FLASH, bbtest::Codes()), 1) << w.Ui().LastText();
    const bb::Packets before = doc.Decoded();
    w.Ui().ClearRecord();
    const int result = doc.ImportFrom(w.Path("bb.csv"), bbtest::Codes("", "", false));
    return {AllTexts(w.Ui()), result == 0 && doc.Decoded().p == before.p};
}

class SpreadsheetCharsetUnicode : public testing::TestWithParam<std::tuple<UnicodeCase, sheet::UnicodeForm>> {
};

// A file saved in UTF-16 or UTF-32 is refused by the name of its character set, whatever its lines would
// have read as, and nothing of it is taken.
TEST_P(SpreadsheetCharsetUnicode, AFileInAnotherFormOfUnicodeIsRefusedByItsName) {
    const auto& [c, form] = GetParam();
    const IMPORTED got = c.run([form](const std::string& text) { return sheet::SavedIn(form, text); });
    EXPECT_NE(got.message.find(std::string("The file was saved in ") + sheet::NameOf(form) +
                               "; choose UTF-8 when saving the file."),
              std::string::npos)
        << got.message;
    EXPECT_TRUE(got.kept) << got.message;
}

const UnicodeCase kUnicodeCases[] = {
    {"ConsoleTable", [](const Saved& saved) { return ConsoleTableThrough("caf\u00E9", saved); }},
    {"MemoryText", [](const Saved& saved) { return MemoryFileThrough("p.txt", saved); }},
    {"MemoryCsv", [](const Saved& saved) { return MemoryFileThrough("p.csv", saved); }},
    {"MemoryDf", [](const Saved& saved) { return MemoryFileThrough("p.df", saved); }},
    {"Assistant", AssistantFileThrough},
    {"SentryText",
     [](const Saved& saved) { return SentryFileThrough("1.12", SentryGeneration::First, "s.txt", saved); }},
    {"SentryCsv",
     [](const Saved& saved) {
         return SentryFileThrough("3.02", SentryGeneration::Definition, "s.csv", saved);
     }},
    {"BlackBox", BlackBoxFileThrough},
    {"LifetimeExtension", [](const Saved& saved) { return LifetimeNameThrough("Temp\u00E9rature", saved); }},
};

INSTANTIATE_TEST_SUITE_P(
    Imports, SpreadsheetCharsetUnicode,
    testing::Combine(testing::ValuesIn(kUnicodeCases),
                     testing::Values(sheet::UnicodeForm::Utf16Le, sheet::UnicodeForm::Utf16Be,
                                     sheet::UnicodeForm::Utf32Le, sheet::UnicodeForm::Utf32Be)),
    [](const testing::TestParamInfo<std::tuple<UnicodeCase, sheet::UnicodeForm>>& info) {
        std::string form = sheet::NameOf(std::get<1>(info.param));
        form.erase(std::remove(form.begin(), form.end(), '-'), form.end());
        return std::string(std::get<0>(info.param).name) + "_" + form;
    });

// ---- The black box's PPID -------------------------------------------------------------------------------

struct PpidCase {
    const char* name;
    bool raw;  // the raw form, else the decoded one
    sheet::Charset charset;
    bool before = false;  // the raw form as it was written before, not saved again
};

void PrintTo(const PpidCase& c, std::ostream* os) { *os << c.name; }

class SpreadsheetCharsetPpid : public testing::TestWithParam<PpidCase> {};

// A PPID beyond ASCII comes back from a file opened as UTF-8 and saved again; the raw form's, the gauge's
// scrambled bytes, also from one opened in another character set; and a raw file written before, with those
// bytes as they stand, still reads.
TEST_P(SpreadsheetCharsetPpid, ThePpidComesBackFromAFileSavedAgain) {
    const PpidCase& c = GetParam();
    bbtest::BbWorld w("1.08");
    SetPpid(w, "CAF\u00C9-1");
    CBlackBoxDoc doc;
    std::string path = w.Path("bb.csv");
    const BbCodes plain = bbtest::Codes("", "", false), gauge = bbtest::Codes();
    if (c.raw) {
        ASSERT_EQ(doc.Analyze(), 1) << w.Ui().LastText();
        path = w.Path("BBdataFlash_20240108090503.csv");
    }
    ASSERT_EQ(doc.Read(DUMP_DATA_FLASH, gauge), 1) << w.Ui().LastText();
    ASSERT_EQ(doc.Screen(false).ppid, "CAF\u00C9-1");
    if (!c.raw) {
        ASSERT_EQ(doc.ExportTo(path, plain), 1) << w.Ui().LastText();
    }
    std::string text = w.world.Read(path);
    if (c.before) {  // "*PPID," and the bytes the gauge sent
        const size_t from = text.find("*PPID,0x") + 6, to = text.find('\n', from);
        std::string bytes;
        for (size_t i = from + 2; i + 1 < to; i += 2)
            bytes += char(std::stoi(text.substr(i, 2), nullptr, 16));
        text.replace(from, to - from, bytes);
    } else {
        text = sheet::ResavedFrom(c.charset, text);
    }
    w.world.dir.Write("again.csv", text);
    CBlackBoxDoc back;
    ASSERT_EQ(back.ImportFrom(w.Path("again.csv"), c.raw ? gauge : plain), 1) << w.Ui().LastText();
    bbtest::ExpectSameScreen(back.Screen(true), doc.Screen(false));
}

const PpidCase kPpidCases[] = {
    {"DecodedOpenedAsUtf8", false, sheet::Charset::Utf8},
    {"RawOpenedAsUtf8", true, sheet::Charset::Utf8},
    {"RawOpenedAsWindows1252", true, sheet::Charset::Windows1252},
    {"RawWrittenBefore", true, sheet::Charset::Utf8, true},
};

INSTANTIATE_TEST_SUITE_P(Forms, SpreadsheetCharsetPpid, testing::ValuesIn(kPpidCases),
                         [](const testing::TestParamInfo<PpidCase>& info) { return info.param.name; });

}  // namespace

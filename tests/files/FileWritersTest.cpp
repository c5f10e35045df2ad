// Every export the user names, written where no file can be written: on a full disk (the name leads to
// /dev/full, which refuses every write with ENOSPC, even root's) and under a regular file (which no one can
// create). Each writer says it failed, names the file, and never says it succeeded. And every import whose
// file went between the user's choice and its reading: it says which file, and what was shown stays.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "assistant/tests/EverymanWorld.h"
#include "history/blackbox/BlackBoxDoc.h"
#include "history/blackbox/tests/BbWorld.h"
#include "history/lifetime/tests/LfexWorld.h"
#include "history/sentry/SentryDoc.h"
#include "history/sentry/tests/SentryWorld.h"
#include "memory/tests/MemWorld.h"
#include "monitor/SmbusCom2.h"
#include "monitor/tests/MonitorWorld.h"
#include "platform/Files.h"

namespace {

// What a writer did: whether it said it succeeded, and every text it showed.
struct Outcome {
    // Only a return of 1, or true, from the writer counts as success.
    bool succeeded = false;
    // These are the texts the UI recorded. Most cases clear the record first so that only the
    // export's own texts remain.
    std::vector<std::string> texts;
};

// Runs the writer with target as the file the user chose; folder is a writable folder of the test.
using Writer = std::function<Outcome(const std::string& folder, const std::string& target)>;

struct WriterCase {
    const char* name;
    const char* extension;  // the file's own, so that no writer adds one
    Writer run;
};

// Lets gtest print a case by its name instead of its bytes.
void PrintTo(const WriterCase& c, std::ostream* os) { *os << c.name; }

// FullDisk links the chosen name to /dev/full. UnderAFile puts the name inside a path whose parent
// is a regular file.
enum class Target { FullDisk, UnderAFile };

// The lifetime extension's fixture, used as a plain world.
struct LfexWorld : lfextest::Lfex {
    // The empty TestBody lets the fixture be built outside gtest, and the using lines open its
    // protected members to the functions below.
    void TestBody() override {}
    using lfextest::Lfex::engine;
    using lfextest::Lfex::Load;
    using lfextest::Lfex::world;
};

// Marks the fixed view as read and rebuilds its grids so the editor has rows to export. It then
// clears the UI record so only the export's texts are returned.
Outcome MemoryExport(const std::string&, const std::string& target) {
    memtest::MemWorld world;
    world.LoadSample();
    memtest::Editor e;
    e->readFlag[DISP_VIEW_FIXED] = 1;
    e->EmptyCheck(DISP_VIEW_FIXED);
    e->SaveToInternalStruct(DISP_VIEW_FIXED);
    e->RebuildGrids();
    world.ui.ClearRecord();
    return {e->ExportTo(target, 1) == 1, world.ui.Texts()};
}

Outcome AssistantExport(const std::string&, const std::string& target) {
    egui_test::World w;
    w.Read();
    w.mem.ui.ClearRecord();
    return {w.engine->ExportTo(target, CEverymanEngine::Filter::All), w.mem.ui.Texts()};
}

Outcome SentryExport(const std::string&, const std::string& target) {
    sentrytest::SentryWorld w("3.00");
    CSentryDoc doc(SentryGeneration::Second);
    // The read must succeed, or the export would fail for the wrong reason; LastText shows why it
    // did not.
    EXPECT_EQ(doc.Read(), 1) << w.Ui().LastText();
    w.Ui().ClearRecord();
    return {doc.ExportTo(target) == 1, w.Ui().Texts()};
}

Outcome BlackBoxExport(const std::string&, const std::string& target) {
    bbtest::BbWorld w("1.08");
    CBlackBoxDoc doc;
    EXPECT_EQ(doc.Read(DUMP_DATA_FLASH, bbtest::Codes()), 1) << w.Ui().LastText();
    w.Ui().ClearRecord();
    return {doc.ExportTo(target, bbtest::Codes("3C", "7F", false)) == 1, w.Ui().Texts()};
}

Outcome LifetimeExExport(const std::string&, const std::string& target) {
    LfexWorld w;
    w.Load(lfextest::JotXml());
    EXPECT_EQ(w.engine->OnBtnClickedRAM(), 1) << w.world.ui.LastText();
    w.world.ui.ClearRecord();
    // ExpectFile answers the export's file prompt with target.
    w.world.ui.ExpectFile(target);
    return {w.engine->OnBtnClickedExport() == 1, w.world.ui.Texts()};
}

Outcome ConsoleTable(const std::string&, const std::string& target) {
    monitortest::MonitorWorld world;
    world.LoadSample();
    CSmbusCom2Engine engine;
    world.ui.ExpectFile(target);
    engine.OnClickedSave();
    // The table's save says nothing when it went through.
    return {world.ui.Texts().empty(), world.ui.Texts()};
}

const WriterCase kWriters[] = {
    {.name = "MemoryExport", .extension = "txt", .run = MemoryExport},
    {.name = "AssistantExport", .extension = "txt", .run = AssistantExport},
    {.name = "SentryExport", .extension = "csv", .run = SentryExport},
    {.name = "BlackBoxExport", .extension = "csv", .run = BlackBoxExport},
    {.name = "LifetimeExExport", .extension = "txt", .run = LifetimeExExport},
    {.name = "ConsoleTable", .extension = "csv", .run = ConsoleTable},
};

class FileWriters : public testing::TestWithParam<std::tuple<WriterCase, Target>> {};

// Runs one writer against one target. The writer must not report success, and some text it showed
// must contain FileNotWrittenText of the exact path.
TEST_P(FileWriters, AFileThatCannotBeWrittenIsNamedAndNeverToldAsWritten) {
    const auto& [writer, target] = GetParam();
    platform::TempFolder folder;
    const std::string name = std::string("out.") + writer.extension;
    std::string path;
    if (target == Target::FullDisk) {
        path = folder.PathOf(name);
        // The link makes the writer open /dev/full under the chosen name, so each write fails with
        // ENOSPC.
        ASSERT_EQ(symlink("/dev/full", path.c_str()), 0);
    } else {
        // Write returns the path of the new empty file. Naming a file under it makes a regular
        // file the parent directory, so nothing can be created there.
        path = folder.Write("file", "") + "/" + name;
    }
    const Outcome outcome = writer.run(folder.Path(), path);
    EXPECT_FALSE(outcome.succeeded);
    const std::string named = platform::FileNotWrittenText(path);
    EXPECT_TRUE(std::any_of(outcome.texts.begin(), outcome.texts.end(),
                            [&](const std::string& t) { return t.find(named) != std::string::npos; }))
        << "no text names " << path << (outcome.texts.empty() ? "" : ": " + outcome.texts.back());
    // A writer that replaced or removed what the name points to must not have touched the device
    // itself.
    EXPECT_EQ(access("/dev/full", F_OK), 0) << "the device is left as it was";
}

// Six writers times two targets gives twelve tests, each named by writer and target, such as
// MemoryExportOnAFullDisk.
INSTANTIATE_TEST_SUITE_P(Writers, FileWriters,
                         testing::Combine(testing::ValuesIn(kWriters),
                                          testing::Values(Target::FullDisk, Target::UnderAFile)),
                         [](const testing::TestParamInfo<std::tuple<WriterCase, Target>>& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) == Target::FullDisk ? "OnAFullDisk"
                                                                                 : "UnderAFile");
                         });

// ---- Imports of a file that went after it was chosen
// -------------------------------------------------------

// Reads the file the user chose, which is gone by now; what the function shows must stay as it was.
using Reader = std::function<Outcome(const std::string& path)>;

struct ReaderCase {
    const char* name;
    const char* extension;
    Reader run;
};

void PrintTo(const ReaderCase& c, std::ostream* os) { *os << c.name; }

// Each reader snapshots what it shows before the import and compares it afterwards, so a failed
// import that changed the view fails the test.
Outcome MemoryImport(const std::string& path) {
    memtest::MemWorld world;
    world.LoadSample();
    memtest::Editor e;
    const std::vector<uint8_t> before = e->image;
    const int imported = e->ImportFrom(path);
    EXPECT_EQ(e->image, before);
    return {imported == 1, world.ui.Texts()};
}

Outcome AssistantImport(const std::string& path) {
    egui_test::World w;
    w.Read();
    const std::vector<uint8_t> before = w.engine->image;
    w.mem.ui.ClearRecord();
    const bool imported = w.engine->ImportFrom(path);
    EXPECT_EQ(w.engine->image, before);
    return {imported, w.mem.ui.Texts()};
}

Outcome SentryImport(const std::string& path) {
    sentrytest::SentryWorld w("3.00");
    CSentryDoc doc(SentryGeneration::Second);
    EXPECT_EQ(doc.Read(), 1) << w.Ui().LastText();
    const std::vector<std::vector<std::string>> before = doc.Texts(0);
    w.Ui().ClearRecord();
    const int imported = doc.ImportFrom(path);
    EXPECT_EQ(doc.Texts(0), before);
    return {imported == 1, w.Ui().Texts()};
}

Outcome BlackBoxImport(const std::string& path) {
    bbtest::BbWorld w("1.08");
    CBlackBoxDoc doc;
    EXPECT_EQ(doc.Read(DUMP_DATA_FLASH, bbtest::Codes()), 1) << w.Ui().LastText();
    const BbScreen before = doc.Screen(true);
    w.Ui().ClearRecord();
    const int imported = doc.ImportFrom(path, bbtest::Codes());
    bbtest::ExpectSameScreen(doc.Screen(true), before);
    return {imported == 1, w.Ui().Texts()};
}

Outcome LifetimeExImport(const std::string& path) {
    LfexWorld w;
    w.Load(lfextest::JotXml());
    EXPECT_EQ(w.engine->OnBtnClickedRAM(), 1) << w.world.ui.LastText();
    const std::string before = w.engine->Shown(0);
    w.world.ui.ClearRecord();
    w.world.ui.ExpectFile(path);
    const int imported = w.engine->OnBtnClickedImport();
    EXPECT_EQ(w.engine->Shown(0), before);
    return {imported == 1, w.world.ui.Texts()};
}

Outcome ConsoleTableLoad(const std::string& path) {
    monitortest::MonitorWorld world;
    world.LoadSample();
    CSmbusCom2Engine engine;
    // The first row gets a recognisable value that must still read 92 after the failed load.
    engine.Controls().rows[0].cmd = "92";
    world.ui.ExpectFile(path);
    engine.OnClickedLoad();
    EXPECT_EQ(engine.Controls().rows[0].cmd, "92");
    // As with the table's save, the load counts as succeeded only when it showed no text.
    return {world.ui.Texts().empty(), world.ui.Texts()};
}

const ReaderCase kReaders[] = {
    {.name = "MemoryImport", .extension = "txt", .run = MemoryImport},
    {.name = "AssistantImport", .extension = "txt", .run = AssistantImport},
    {.name = "SentryImport", .extension = "csv", .run = SentryImport},
    {.name = "BlackBoxImport", .extension = "csv", .run = BlackBoxImport},
    {.name = "LifetimeExImport", .extension = "txt", .run = LifetimeExImport},
    {.name = "ConsoleTableLoad", .extension = "csv", .run = ConsoleTableLoad},
};

class FileReaders : public testing::TestWithParam<ReaderCase> {};

// The file is created and then removed, so the path existed but is gone when the reader opens it.
TEST_P(FileReaders, AFileThatWentAfterItWasChosenIsNamedAndNothingShownChanges) {
    const ReaderCase& reader = GetParam();
    platform::TempFolder folder;
    const std::string path = folder.Write(std::string("chosen.") + reader.extension, "");
    std::filesystem::remove(path);
    const Outcome outcome = reader.run(path);
    EXPECT_FALSE(outcome.succeeded);
    // The expected message puts the full path in square brackets.
    const std::string named = "File [" + path + "] can't be read.";
    EXPECT_TRUE(std::any_of(outcome.texts.begin(), outcome.texts.end(),
                            [&](const std::string& t) { return t.find(named) != std::string::npos; }))
        << "no text names " << path << (outcome.texts.empty() ? "" : ": " + outcome.texts.back());
}

// Gives one test per reader, each named after its reader.
INSTANTIATE_TEST_SUITE_P(Readers, FileReaders, testing::ValuesIn(kReaders),
                         [](const testing::TestParamInfo<ReaderCase>& info) { return info.param.name; });

}  // namespace

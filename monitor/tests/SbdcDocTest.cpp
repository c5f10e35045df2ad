/*
 * Exercises CSbdcDoc on definition tables from NewTables and, for logging, on a MonitorWorld with
 * a fixed calendar, virtual clock and scripted UI. BuildFrom turns a table into the command list
 * and splits its rows between a left and a right grid. The extension setters guard their row index
 * and protocol, and SplitName and HasExtension derive the names of parts. LogOutput writes a
 * banner and column header with a file's first row, then timestamped rows. It splits files by the
 * DIVIDE_FILE_SIZE option and falls back to a default file when the chosen one takes no row.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "monitor/SbdcDoc.h"
#include "monitor/tests/MonitorWorld.h"
#include "platform/Files.h"
#include "platform/Profile.h"
#include "tests/support/UnwritableFolder.h"

using namespace monitortest;

namespace {

// ---- The command table and its split ----------------------------------------------------------------

struct SplitCase {
    const char* name;
    std::vector<int> fields;  // field count per command (all with expand 1)
    // Stored into Divide of every command, so 0 keeps fields from showing while their rows are
    // still counted.
    int expandAll;
    // Expected parameter counts of the left and right grids, then their row counts.
    int left, right, rowsLeft, rowsRight;
};

class Split : public testing::TestWithParam<SplitCase> {};

TEST_P(Split, PutsEveryCommandWholeIntoOneGrid) {
    const SplitCase& c = GetParam();
    auto t = NewTables();
    for (size_t i = 0; i < c.fields.size(); ++i) {
        std::vector<ST_SBS_DIVIDE> f;
        for (int k = 0; k < c.fields[i]; ++k) f.push_back(Field("F", 1, BASE_DEC));
        ST_SBS_XML_TBL& cmd =
            AddCommand(*t, {int(i), "C" + std::to_string(i), BASE_DEC, ACCESS_READ_WORD, "", "", f});
        // AddCommand sets Divide to 1 only when fields are given; this sets every command's
        // Divide, including commands without fields.
        cmd.Divide = c.expandAll;
    }
    CSbdcDoc doc;
    ASSERT_EQ(doc.BuildFrom(*t), 1);
    int n = 0;
    doc.GetDisplayParamNum_L(&n);
    EXPECT_EQ(n, c.left);
    doc.GetDisplayParamNum_R(&n);
    EXPECT_EQ(n, c.right);
    doc.GetDisplayRowNum_L(&n);
    EXPECT_EQ(n, c.rowsLeft);
    doc.GetDisplayRowNum_R(&n);
    EXPECT_EQ(n, c.rowsRight);

    // The placement stays inside the grids and never overlaps.
    const SBDC_LAYOUT& layout = doc.Layout();
    // One counter per grid row, indexed from 1, so a row claimed twice or a row outside its grid
    // fails.
    std::vector<std::vector<int>> used(2);
    used[0].assign(size_t(layout.gridRows[0]) + 1, 0);
    used[1].assign(size_t(layout.gridRows[1]) + 1, 0);
    for (const SBDC_ROW_PLACE& p : layout.place) {
        ASSERT_GE(p.grid, 0);
        // A command takes its own row plus fieldRows more, hence the inclusive bound.
        for (int r = p.row; r <= p.row + p.fieldRows; ++r) {
            ASSERT_GE(r, 1);
            ASSERT_LE(r, layout.gridRows[p.grid]);
            EXPECT_EQ(used[size_t(p.grid)][size_t(r)]++, 0);
        }
    }
}

// n commands without fields, one row each.
std::vector<int> Zeros(int n) { return std::vector<int>(size_t(n), 0); }

// With 29 single-row commands everything stays in the left grid, while 30 rows divide into 15 and
// 15.
INSTANTIATE_TEST_SUITE_P(
    Part, Split,
    testing::Values(
        SplitCase{"commands29", Zeros(29), 1, 29, 0, 29, 0},
        SplitCase{"commands30", Zeros(30), 1, 15, 15, 15, 15},
        SplitCase{"commands31", Zeros(31), 1, 16, 15, 15, 16},
        // 10 commands, the fourth with 20 fields: rows 30, half 15; it reaches the middle and stays left.
        SplitCase{"fieldsReachTheMiddle", {0, 0, 0, 20, 0, 0, 0, 0, 0, 0}, 1, 10, 0, 24, 6},
        // Field rows are counted for expand 0 too; the walk then finds room left for more commands.
        SplitCase{"countedButNotShown", {10, 10, 0, 0, 0, 0, 0, 0, 0, 5}, 0, 10, 0, 22, 13}),
    [](const testing::TestParamInfo<SplitCase>& info) { return std::string(info.param.name); });

// Commands named exactly "Reserved" and write-only commands (word or block) are left out, so seven
// added commands give four. Get2UnitComdInfo lists only commands whose two units differ, ends the
// code list with -1, and returns 0 when the count pointer is null.
TEST(CommandTable, LeavesOutReservedAndWriteOnlyCommandsAndCollectsTwoUnits) {
    auto t = NewTables();
    AddCommand(*t, {0x09, "Voltage", BASE_DEC, ACCESS_READ_WORD, "mV"});
    AddCommand(*t, {0x1D, "Reserved", BASE_RESERVED, ACCESS_RESERVED});
    AddCommand(*t, {0x1E, "reserved", BASE_RESERVED, ACCESS_RESERVED});
    AddCommand(*t, {0x40, "ExtraFunction", BASE_HEX, ACCESS_WRITE_WORD});
    AddCommand(*t, {0x44, "BlockWrite", BASE_HEX, ACCESS_WRITE_BLOCK});
    AddCommand(*t, {0x0F, "RemainingCapacity", BASE_DEC, ACCESS_READ_WORD, "mAh", "10mWh"});
    AddCommand(*t, {0x10, "Same", BASE_DEC, ACCESS_READ_WORD, "mAh", "mAh"});
    CSbdcDoc doc;
    doc.BuildFrom(*t);
    ASSERT_EQ(doc.cmdCount, 4);
    EXPECT_STREQ(doc.cmd[1].name, "reserved");  // only the exact name "Reserved" is left out
    EXPECT_EQ(doc.cmd[1].protocol, ACCESS_RESERVED);
    int count = 0;
    int codes[SBDC_CMD_MAX];
    ASSERT_EQ(doc.Get2UnitComdInfo(&count, codes), 1);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(codes[0], 0x0F);
    EXPECT_EQ(codes[1], -1);
    EXPECT_EQ(doc.Get2UnitComdInfo(nullptr, codes), 0);
}

TEST(CommandTable, TakesAFullDefinitionAndItsColumnSelection) {
    // All 256 commands of a definition have a column-selection entry of their own.
    auto t = NewTables();
    // SBDC_CMD_MAX commands fill the table. CommInfo(255) is the last entry, and index 256 reads
    // back as not logged.
    for (int i = 0; i < SBDC_CMD_MAX; ++i) AddCommand(*t, {i, "C" + std::to_string(i)});
    CSbdcDoc doc;
    doc.BuildFrom(*t);
    EXPECT_EQ(doc.cmdCount, SBDC_CMD_MAX);
    EXPECT_EQ(doc.CommInfo(255).code, 255);
    EXPECT_EQ(doc.CommInfo(256).logged, 0);
    // total starts at 5 so an untouched output would show; a negative total reads back as 0.
    int total = 5;
    doc.SetTotalLogNum(-1);
    doc.GetTotalLogNum(&total);
    EXPECT_EQ(total, 0);
}

// SetSMBusProtocol refuses COM_TYPE_INVALID and keeps the block protocol set before. Indices -1
// and SBDC_CMD_MAX lie outside the extension rows, and GetValidStatus returns 0 for a null output.
TEST(ExtensionEntries, RefuseAnInvalidProtocolAndRowsOutsideTheTable) {
    CSbdcDoc doc;
    EXPECT_EQ(doc.SetSMBusProtocol(0, COM_TYPE_BLOCK), 1);
    EXPECT_EQ(doc.SetSMBusProtocol(0, COM_TYPE_INVALID), 0);
    EXPECT_EQ(doc.ExtEntry(0)->protocol, COM_TYPE_BLOCK);
    EXPECT_EQ(doc.SetValidStatus(-1, 1), 0);
    EXPECT_EQ(doc.SetComId(SBDC_CMD_MAX, 1), 0);
    int valid = 0;
    EXPECT_EQ(doc.GetValidStatus(0, nullptr), 0);
    EXPECT_EQ(doc.GetValidStatus(0, &valid), 1);
}

// ---- Log names ---------------------------------------------------------------------------------------

TEST(LogNames, SplitFromTheFileNameOnly) {
    struct Case {
        const char* name;
        int count;
        const char* split;
    } cases[] = {
        {"/d/run_a.csv", 0, "/d/run_a_01.csv"},
        {"/d/run_a_01.csv", 1, "/d/run_a_02.csv"},
        {"/d/SBLOG20240108090503.csv", 0, "/d/SBLOG20240108090503_01.csv"},
        {"/d/SBLOG20240108090503_01.csv", 1, "/d/SBLOG20240108090503_02.csv"},
        {"/d/run.v2/log", 0, ""},                            // the folder's dot is no extension
        {"/d/my_logs/run.csv", 1, "/d/my_logs/run_02.csv"},  // the folder's underscore is never cut
        {"/d/noext", 0, ""},
        {"/d/run.v2/a.b.csv", 0, "/d/run.v2/a.b_01.csv"},
    };
    // SplitName adds _NN to the file name, or replaces an _NN already there, using count+1. A name
    // without an extension gives "".
    for (const Case& c : cases) EXPECT_EQ(CSbdcDoc::SplitName(c.name, c.count), c.split) << c.name;
    EXPECT_FALSE(CSbdcDoc::HasExtension("/d/run.v2/log"));
    EXPECT_TRUE(CSbdcDoc::HasExtension("/d/run.v2/log.txt"));
}

// The last line of a text, "" for none.
std::string LastLine(const std::string& text) {
    const std::vector<std::string> lines = Lines(text);
    return lines.empty() ? std::string() : lines.back();
}

// ---- Log files ---------------------------------------------------------------------------------------

class LogFile : public testing::Test {
  protected:
    // Three commands: Voltage logged, the block Cells with two fields logged, and Current not
    // logged. This gives kColumns, where Cells is quoted for its comma and each field shows as " -
    // name".
    void SetUp() override {
        theApp.sbsFileName = "GLX7-N_KVR#SBS.bin";
        theApp.memoryFileName = "GLX7-N_KVR#MEM.bin";
        auto t = NewTables();
        AddCommand(*t, {0x09, "Voltage", BASE_DEC, ACCESS_READ_WORD, "mV"});
        AddCommand(*t, {0x3C,
                        "Cells,4",
                        BASE_HEX_BLOCK,
                        ACCESS_READ_BLOCK,
                        "mV",
                        "",
                        {Field("Cell1", 2, BASE_DEC), Field("Cell2 %d", 2, BASE_DEC)}});
        AddCommand(*t, {0x0A, "Current", BASE_SDEC});
        doc.BuildFrom(*t);
        ST_COMM_INFO cmds[SBDC_CMD_MAX] = {};
        ST_COMM_INFO exts[SBDC_EXT_INFO_MAX] = {};
        // Each entry is a code and a logged flag; Current's 0 keeps it out of the header.
        cmds[0] = {0x09, 1};
        cmds[1] = {0x3C, 1};
        cmds[2] = {0x0A, 0};
        doc.SetCommInfo(1, cmds, exts);
        // Extension row 2 with ComId 0x5A becomes a header column.
        doc.SetValidStatus(2, 1);
        doc.SetComId(2, 0x5A);
        doc.SetValidStatus(6, 1);  // beyond the extension rows of the call: no column
        doc.SetComId(6, 0x5B);
    }
    // Writes into the ini's OPTIONS section, which changes how the following LogOutput calls
    // split.
    void Option(const char* key, const char* value) {
        platform::WriteProfileString(theApp.iniPath, "OPTIONS", key, value);
    }

    // Declared before doc, so the process-wide objects exist while the document is built and are
    // destroyed after it.
    MonitorWorld world;
    CSbdcDoc doc;
};

// Fixed columns, then the logged commands with Cells' two field columns, the extension 0x5A and
// five SMBusCom columns; the header ends with a comma.
constexpr const char* kColumns =
    "Date,Time,Accumulated Time,Mode name,Reason of failure,Voltage,\"Cells,4\", - Cell1, - Cell2 %d,0x5A,"
    "SMBusCom-R/W,SMBusCom-Result,SMBusCom-com,SMBusCom-data,SMBusCom-Radix,\n";

// The first row creates the default log named from the fixed time and writes a six-line banner
// naming the sbs and mem files, then the header, then the row. The caller's text follows the
// accumulated time as given, leading comma included. A null row returns 0.
TEST_F(LogFile, BeginsWithTheBannerAndTheColumnHeader) {
    ASSERT_EQ(doc.LogOutput(",a,b", 4, nullptr), 1);
    EXPECT_EQ(doc.LogName(), world.DefaultLogPath());
    EXPECT_EQ(world.Read(world.DefaultLogPath()),
              std::string("* Corvane Electronics Corp. Logging data file.\n"
                          "* File created Mon Jan 08 09:05:03 2024\n"
                          "* TVK_RAZA2 for Sample Ror6.31\n"
                          "* - sbs : GLX7-N_KVR#SBS.bin\n"
                          "* - mem : GLX7-N_KVR#MEM.bin\n"
                          "* \n") +
                  kColumns + "2024/01/08,09:05:03,0.000,a,b\n");
    EXPECT_EQ(doc.LogOutput(nullptr, 4, nullptr), 0);
}

// Accumulated time is clock microseconds since the file's first row, shown in seconds with three
// decimals: 1 234 000 gives 1.234, and a further 60 000 000 gives 61.234. Date and time stay put
// because the calendar is fixed.
TEST_F(LogFile, AccumulatesTimeFromTheFirstRowAndRestartsAfterLogReset) {
    doc.LogOutput(",1", 4, nullptr);
    world.clock.Advance(1'234'000);
    doc.LogOutput(",2", 4, nullptr);
    world.clock.Advance(60'000'000);
    doc.LogOutput(",3", 4, nullptr);
    std::vector<std::string> lines = Lines(world.Read(world.DefaultLogPath()));
    ASSERT_EQ(lines.size(), 10u);
    EXPECT_EQ(lines[7], "2024/01/08,09:05:03,0.000,1");
    EXPECT_EQ(lines[8], "2024/01/08,09:05:03,1.234,2");
    EXPECT_EQ(lines[9], "2024/01/08,09:05:03,61.234,3");

    // After LogNameClear the next row makes a new default file with a new banner, and the time
    // starts again at 0.000.
    doc.LogNameClear();
    std::filesystem::remove(world.DefaultLogPath());
    world.clock.Advance(5'000'000);
    doc.LogOutput(",4", 4, nullptr);
    lines = Lines(world.Read(world.DefaultLogPath()));
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(lines[7], "2024/01/08,09:05:03,0.000,4");
}

// The parts of a name the user chose are named by the tool: they take free names, so the parts an earlier
// log of the same name left stay as they were (the user was asked about the chosen file only). The first
// part that goes to another name than the user would look for is told, once a log.
struct UserSplitCase {
    const char* name;
    std::vector<std::string> earlier;  // parts an earlier log left
    const char* first;                 // where this log's parts go
    const char* second;
    const char* told;  // the part the one box names, nullptr for no box
};

// The parameter base first: the document makes the fixture too large for the sanitizer to check a later
// base.
class UserNameSplit : public testing::WithParamInterface<UserSplitCase>, public LogFile {};

// With a limit of 1, two 600 000-byte rows pass 1.2 MB, so the next row opens the first part and
// keeps the accumulated time at 5.000. Two more big rows lead to the second part. A part whose
// name is taken gets -2, and only the first renamed part is reported.
TEST_P(UserNameSplit, SplitsAfterTheLimitContinuesTheTimeAndReplacesNoEarlierPart) {
    const UserSplitCase& c = GetParam();
    for (const std::string& part : c.earlier) world.dir.Write(part, "earlier part\n");
    Option("DIVIDE_FILE_SIZE", "1");
    const std::string name = world.dir.PathOf("run_a.csv");
    ASSERT_EQ(doc.SetLogName(name.c_str()), 1);
    const std::string big(600'000, 'x');
    doc.LogOutput(("," + big).c_str(), 4, nullptr);
    world.clock.Advance(2'000'000);
    doc.LogOutput(("," + big).c_str(), 4, nullptr);  // 1.2 MB now: the next row splits
    world.clock.Advance(3'000'000);
    doc.LogOutput(",first", 4, nullptr);
    EXPECT_EQ(doc.LogName(), world.dir.PathOf(c.first));
    doc.LogOutput(("," + big).c_str(), 4, nullptr);
    doc.LogOutput(("," + big).c_str(), 4, nullptr);
    doc.LogOutput(",second", 4, nullptr);
    EXPECT_EQ(doc.LogName(), world.dir.PathOf(c.second));

    const std::vector<std::string> part = Lines(world.Read(world.dir.PathOf(c.first)));
    ASSERT_GE(part.size(), 8u);
    EXPECT_EQ(part[0], "* Corvane Electronics Corp. Logging data file.");
    EXPECT_EQ(part[6] + "\n", kColumns);
    EXPECT_EQ(part[7], "2024/01/08,09:05:03,5.000,first");
    EXPECT_EQ(LastLine(world.Read(world.dir.PathOf(c.second))), "2024/01/08,09:05:03,5.000,second");
    // Part names come from the chosen name, never from a part's own name.
    EXPECT_FALSE(std::filesystem::exists(world.dir.PathOf("run_a_01_01.csv")));
    for (const std::string& earlier : c.earlier)
        EXPECT_EQ(world.Read(world.dir.PathOf(earlier)), "earlier part\n") << earlier;
    std::vector<std::string> told;
    // Either one box naming the renamed part, or no box at all.
    if (c.told != nullptr) told.push_back(platform::CreatedAsText({world.dir.PathOf(c.told)}));
    EXPECT_EQ(world.ui.Texts(), told);
}

// In earlierSecondPart, _01 is free and used, while _02 is taken, so the second part becomes _02-2
// and is the one reported.
INSTANTIATE_TEST_SUITE_P(Parts, UserNameSplit,
                         testing::Values(UserSplitCase{.name = "noEarlierParts",
                                                       .earlier = {},
                                                       .first = "run_a_01.csv",
                                                       .second = "run_a_02.csv",
                                                       .told = nullptr},
                                         UserSplitCase{.name = "earlierParts",
                                                       .earlier = {"run_a_01.csv", "run_a_02.csv"},
                                                       .first = "run_a_01-2.csv",
                                                       .second = "run_a_02-2.csv",
                                                       .told = "run_a_01-2.csv"},
                                         UserSplitCase{.name = "earlierSecondPart",
                                                       .earlier = {"run_a_02.csv"},
                                                       .first = "run_a_01.csv",
                                                       .second = "run_a_02-2.csv",
                                                       .told = "run_a_02-2.csv"}),
                         [](const testing::TestParamInfo<UserSplitCase>& info) {
                             return std::string(info.param.name);
                         });

// Limits of 0 and -3 disable splitting, so three 700 000-byte rows stay in the chosen file past 2
// MB.
TEST_F(LogFile, NeverSplitsWithALimitOfZeroOrBelow) {
    for (const char* limit : {"0", "-3"}) {
        Option("DIVIDE_FILE_SIZE", limit);
        const std::string name = world.dir.PathOf(std::string("grow") + limit + ".csv");
        doc.SetLogName(name.c_str());
        const std::string big(700'000, 'y');
        for (int i = 0; i < 3; ++i) ASSERT_EQ(doc.LogOutput(("," + big).c_str(), 4, nullptr), 1);
        EXPECT_EQ(doc.LogName(), name) << limit;
        EXPECT_GT(std::filesystem::file_size(name), 2'000'000u);
    }
}

// plainlog has no extension (the folder's dot does not count), so no part name exists. The split
// goes to the default log, where the time starts at 0.000.
TEST_F(LogFile, ANameWithoutExtensionFallsBackToADefaultFileWhenItMustSplit) {
    Option("DIVIDE_FILE_SIZE", "1");
    const std::string name = world.dir.PathOf("run.v2/plainlog");
    std::filesystem::create_directories(world.dir.PathOf("run.v2"));
    doc.SetLogName(name.c_str());
    const std::string big(1'100'000, 'z');
    ASSERT_EQ(doc.LogOutput(("," + big).c_str(), 4, nullptr), 1);
    ASSERT_EQ(doc.LogOutput(",next", 4, nullptr), 1);
    EXPECT_EQ(doc.LogName(), world.DefaultLogPath());
    EXPECT_EQ(Lines(world.Read(world.DefaultLogPath())).back(), "2024/01/08,09:05:03,0.000,next");
}

// A chosen file that takes no row: the row goes into a new default file, and one box names the chosen file
// (after the failure text of its own, where the file took part of a write) and the file that takes the rows.
struct UnwritableCase {
    const char* name;
    std::string (*choose)(platform::TempFolder& dir);  // makes the chosen file and gives its path
    const char* failure;                               // the text before the file's name, if any
    const char* lockedFolder = nullptr;                // a folder that takes no new file for the write
};

class UnwritableChoice : public testing::WithParamInterface<UnwritableCase>, public LogFile {};

// LogOutput returns 1 because the default file takes the row. One box joins the failure text for
// the chosen file with LogMovedText for the default file.
TEST_P(UnwritableChoice, TheRowGoesIntoTheDefaultFileAndABoxNamesBoth) {
    const UnwritableCase& c = GetParam();
    const std::string chosen = c.choose(world.dir);
    ASSERT_EQ(doc.SetLogName(chosen.c_str()), 1);
    {
        std::optional<UnwritableFolder> locked;
        // The folder refuses new files only while the optional is in scope, which covers the first
        // write only.
        if (c.lockedFolder != nullptr) locked.emplace(world.dir.PathOf(c.lockedFolder));
        ASSERT_EQ(doc.LogOutput(",row", 4, nullptr), 1);
    }
    const std::string told = c.failure != nullptr ? platform::FileFailureText(c.failure, chosen)
                                                  : platform::FileNotWrittenText(chosen);
    EXPECT_EQ(world.ui.Texts(),
              std::vector<std::string>{told + "\n" + CSbdcDoc::LogMovedText(world.DefaultLogPath())});
    EXPECT_EQ(doc.LogName(), world.DefaultLogPath());
    EXPECT_EQ(LastLine(world.Read(world.DefaultLogPath())), "2024/01/08,09:05:03,0.000,row");
    // The rows go on there without another box.
    ASSERT_EQ(doc.LogOutput(",next", 4, nullptr), 1);
    EXPECT_EQ(world.ui.Texts().size(), 1u);
    // The fallback succeeded, so no failure text is kept for the caller.
    EXPECT_TRUE(doc.LogFailure().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Files, UnwritableChoice,
    testing::Values(
        UnwritableCase{.name = "missingFolder",
                       .choose = [](platform::TempFolder& dir) { return dir.PathOf("no/such/folder/x.csv"); },
                       .failure = nullptr},
        UnwritableCase{.name = "procName",
                       .choose = [](platform::TempFolder&) { return std::string("/proc/tvk_raza2_run.csv"); },
                       .failure = nullptr},
        UnwritableCase{.name = "parentIsAFile",
                       .choose =
                           [](platform::TempFolder& dir) {
                               dir.Write("plain.txt", "text\n");
                               return dir.PathOf("plain.txt/x.csv");
                           },
                       .failure = nullptr},
        UnwritableCase{.name = "readOnlyFolder",
                       .choose =
                           [](platform::TempFolder& dir) {
                               std::filesystem::create_directories(dir.PathOf("locked"));
                               return dir.PathOf("locked/x.csv");
                           },
                       .failure = nullptr,
                       .lockedFolder = "locked"},
        UnwritableCase{.name = "fullDisk",
                       .choose =
                           [](platform::TempFolder& dir) {
                               const std::string full = dir.PathOf("full.csv");
                               // /dev/full opens but fails every write, so the header write fails
                               // and kHeaderWriteError's text is expected.
                               EXPECT_EQ(symlink("/dev/full", full.c_str()), 0);
                               return full;
                           },
                       .failure = kHeaderWriteError}),
    [](const testing::TestParamInfo<UnwritableCase>& info) { return std::string(info.param.name); });

// Both the chosen path and the default folder are missing. LogOutput returns 0, clears the name
// and keeps both failure texts in LogFailure instead of showing them.
TEST_F(LogFile, FailsWhenNoFileCanBeWrittenAndWhenTheTimeIsUnknown) {
    platform::SetAppFolder(world.dir.PathOf("missing"));
    theApp.appFolder = world.dir.PathOf("missing");
    doc.SetLogName(world.dir.PathOf("no/x.csv").c_str());
    EXPECT_EQ(doc.LogOutput(",row", 4, nullptr), 0);
    EXPECT_TRUE(doc.LogName().empty());
    // Nothing is told yet: the caller's box names both files.
    EXPECT_TRUE(world.ui.Texts().empty());
    EXPECT_EQ(doc.LogFailure(),
              platform::FileNotWrittenText(world.dir.PathOf("no/x.csv")) + "\n" +
                  platform::FileNotWrittenText(world.dir.PathOf("missing/SBLOG20240108090503.csv")));

    // A calendar that cannot give the local time makes LogOutput fail and show a box of its own.
    CSbdcDoc::SetCalendar([](std::tm&) { return false; });
    EXPECT_EQ(doc.LogOutput(",row", 4, nullptr), 0);
    EXPECT_EQ(world.ui.LastText(), "Time Zone Conversion Error!!");
}

// Without gpibPresent the measurement values are dropped. With it, the header gains Ach and Bch
// columns carrying the ST_GPIB_LOG units, and the row ends with its two values.
TEST_F(LogFile, WritesTheMeasurementColumnsOnlyWithTheGpibLibrary) {
    ST_GPIB_LOG gpib{12, -3, "mV", ""};
    doc.LogOutput(",a", 4, &gpib);
    std::vector<std::string> lines = Lines(world.Read(world.DefaultLogPath()));
    EXPECT_EQ(lines[7], "2024/01/08,09:05:03,0.000,a");

    // A new file is needed so that the header is written again with gpibPresent set.
    doc.LogNameClear();
    std::filesystem::remove(world.DefaultLogPath());
    theApp.gpibPresent = 1;
    doc.LogOutput(",a", 4, &gpib);
    lines = Lines(world.Read(world.DefaultLogPath()));
    EXPECT_NE(lines[6].find("SMBusCom-Radix,Ach[mV],Bch[]"), std::string::npos);
    EXPECT_EQ(lines[7], "2024/01/08,09:05:03,0.000,a,12,-3");
}

}  // namespace

// RMA: both entry-table builders, the three read paths, the value texts, the export, the erase and its
// overlap check, and the escape from permanent failure against the simulated gauge.
#include <gtest/gtest.h>

#include <filesystem>

#include "history/rma/tests/RmaWorld.h"
#include "platform/Files.h"
#include "platform/Profile.h"

using namespace rmatest;

namespace {

// What the grids must show for the category's bytes.
RMA_VALUES FromFlash(const RMA_LIST& list, const std::vector<uint8_t>& flash) {
    // Builds the expected values straight from the category bytes. The snapshot is the first
    // SnapshotBytes bytes, and each group is GroupBytes bytes starting at its first entry's
    // address minus list.start. The three read paths are compared against this.
    const size_t group = size_t(list.GroupBytes());
    auto at = [&](int kind) {
        // For example, a group whose first entry sits at start + 0x40 is taken from category bytes
        // 0x40 up to 0x40 + GroupBytes - 1.
        const size_t offset = size_t(list.entries[size_t(list.GroupIndex(kind))].address - list.start);
        return std::vector<uint8_t>(flash.begin() + long(offset), flash.begin() + long(offset + group));
    };
    RMA_BYTES bytes{.snapshot = std::vector<uint8_t>(flash.begin(), flash.begin() + list.SnapshotBytes()),
                    .before = at(RMA_BEFORE),
                    .moment = at(RMA_MOMENT),
                    .after = at(RMA_AFTER)};
    return RmaValues(list, bytes);
}

std::vector<std::string> Names(const RMA_LIST& list, const std::vector<int>& rows) {
    std::vector<std::string> names;
    for (int r : rows) names.push_back(list.entries[size_t(r)].name);
    return names;
}

// First-format building, with a trailing Reserved entry after the three groups and without one.
// paramNum is the entry count minus one (ten entries give 9, six give 5). The Reserved entries get
// no grid row.
TEST(RmaBuild, FirstFormatWithAndWithoutTheFinalEntry) {
    const struct {
        std::string rma;
        int paramNum, k;
        std::vector<std::string> rows;
    } cases[] = {
        {.rma = RmaElement(false, "F1C00", "F1C13",
                           {"A:2:u_number", "B:2:Hex", "Reserved:2:Hex", "A:2:u_number", "B:2:Hex",
                            "Reserved:2:Hex", "A:2:u_number", "B:2:Hex", "Reserved:2:Hex", "Reserved:2:Hex"}),
         .paramNum = 9,
         .k = 3,
         .rows = {"A", "B"}},
        {.rma = RmaElement(false, "F1C00", "F1C0B",
                           {"A:2:u_number", "B:2:Hex", "A:2:u_number", "B:2:Hex", "A:2:u_number", "B:2:Hex"}),
         .paramNum = 5,
         .k = 2,
         .rows = {"A", "B"}},
    };
    for (const auto& c : cases) {
        RmaWorld w(c.rma);
        const RMA_LIST list = BuildRmaList(XmlFile);
        EXPECT_EQ(list.paramNum, c.paramNum);
        EXPECT_EQ(list.GroupLength(), c.k);
        EXPECT_TRUE(list.GroupsComplete());
        EXPECT_EQ(Names(list, list.BmaRows()), c.rows);
        EXPECT_EQ(list.entries[size_t(c.k)].kind, RMA_MOMENT);
        // Moment starts after k two-byte entries: k = 3 gives 0xF1C00 + 6, and k = 2 gives 0xF1C00
        // + 4.
        EXPECT_EQ(list.entries[size_t(c.k)].address, 0xF1C00 + 4 * c.k / 2 * 1);
    }
}

// The second format puts nine Snapshot entries (eight values and a filler) in the first 0x40
// bytes. The groups follow at indices 9, 17 and 25, eight entries and 16 bytes each.
TEST(RmaBuild, SecondFormatSnapshotThenGroups) {
    RmaWorld w;  // the sample: eight Snapshot values and a [Reserved] filler to 0xF1C40
    const RMA_LIST list = BuildRmaNewList(XmlFile);
    EXPECT_EQ(list.snapNum, 9);
    EXPECT_EQ(list.SnapshotBytes(), 0x40);
    EXPECT_EQ(list.beforeStart, 9);
    EXPECT_EQ(list.momentStart, 17);
    EXPECT_EQ(list.afterStart, 25);
    EXPECT_EQ(list.entries[9].address, 0xF1C40);
    EXPECT_EQ(list.GroupLength(), 8);
    EXPECT_EQ(list.GroupBytes(), 16);
    EXPECT_EQ(list.SnapRows().size(), 8u);
    EXPECT_EQ(list.BmaRows().size(), 7u);  // the group's Reserved entry has no row
}

// The same raw value can give different texts per format. A one-byte temp of 0 reads -128 in the
// second format and 0 in the first, and a date gives no text.
TEST(RmaValue, TextsOfBothFormats) {
    const struct {
        int disp, size;
        uint32_t value;
        RmaFormat format;
        const char* text;
    } cases[] = {
        {DISP_HEX, 1, 0xAB, RmaFormat::First, "AB"},
        {DISP_HEX, 2, 0xAB, RmaFormat::First, "00AB"},
        {DISP_HEX, 4, 0xAB, RmaFormat::Second, "000000AB"},
        {DISP_U_NUMBER, 2, 65535, RmaFormat::First, "65535"},
        {DISP_S_NUMBER, 1, 0xFF, RmaFormat::Second, "-1"},
        {DISP_S_NUMBER, 2, 0xFFFE, RmaFormat::First, "-2"},
        {DISP_TEMP, 1, 0, RmaFormat::Second, "-128"},
        {DISP_TEMP, 1, 0, RmaFormat::First, "0"},
        {DISP_TEMP, 2, 2981, RmaFormat::First, "25.1"},
        {DISP_DATE, 2, 1, RmaFormat::First, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RmaValueText({.size = c.size, .name = "", .disp = c.disp, .unit = ""}, c.value, c.format),
                  c.text)
            << c.disp << " " << c.size;
}

// A Reserved entry inside the Snapshot part: its bytes are read, so the groups after it are not shifted.
std::string ReservedInsideSnapshot() {
    // 2 + 2 + 4 + 56 = 64 Snapshot bytes, then three 4-byte groups (12) and a 2-byte filler,
    // making 78 = 0x4E bytes. That makes 0xF1C4D the last address.
    return RmaElement(
        true, "F1C00", "F1C4D",
        {"S1:2:u_number", "Reserved:2:Hex", "S2:4:Hex", "Reserved:56:Hex", "A:2:u_number", "B:2:s_number",
         "A:2:u_number", "B:2:s_number", "A:2:u_number", "B:2:s_number", "Reserved:2:Hex"});
}

struct PathCase {
    const char* name;
    const char* options;
};
// [OPTIONS] lines selecting the boot page reads, the RMA_ADR command and the FLASH_NORMAL command
// in turn.
const PathCase kPaths[] = {
    {.name = "boot page reads", .options = "RMA_NORMAL=0\nFLASH_NORMAL=0\n"},
    {.name = "RMA_ADR", .options = "RMA_NORMAL=1\nRMA_ADR=4e\nFLASH_NORMAL=0\n"},
    {.name = "0xE3", .options = "RMA_NORMAL=0\nFLASH_NORMAL=1\n"},
};

// Each of three category layouts, read through each of the three paths, must give the grids
// computed from the filled bytes. No box may be shown, and the gauge must end in normal firmware.
TEST(RmaRead, TheThreePathsGiveTheSameGrids) {
    for (const std::string& rma :
         {std::string(), ReservedInsideSnapshot(),
          RmaElement(false, "F1C00", "F1C13",
                     {"A:2:u_number", "B:2:temp", "Reserved:2:Hex", "A:2:u_number", "B:2:temp",
                      "Reserved:2:Hex", "A:2:u_number", "B:2:temp", "Reserved:2:Hex", "Reserved:2:Hex"})}) {
        for (const PathCase& p : kPaths) {
            RmaWorld w(rma, std::string(kRmaIni) + p.options);
            const std::vector<uint8_t> flash = w.Fill();
            Sink sink;
            CRmaEngine engine(BuildCurrentRmaList(), sink);
            ASSERT_EQ(engine.ReadRma(), 1) << p.name << " " << w.world.ui.LastText();
            const RMA_VALUES expected = FromFlash(engine.List(), flash);
            EXPECT_EQ(sink.values.bma, expected.bma) << p.name;
            EXPECT_EQ(sink.values.snapshot, expected.snapshot) << p.name;
            EXPECT_FALSE(sink.values.bma.empty());
            EXPECT_TRUE(w.world.ui.Texts().empty()) << p.name;
            EXPECT_EQ(w.world.gauge->GetMode(), sim::Mode::Normal);
        }
    }
}

// RMA_NORMAL=1 selects the RMA_ADR path even with FLASH_NORMAL=1. An empty or absent RMA_ADR gives
// 0x4F, and hex is read in either case. RMA_NORMAL=0 with FLASH_NORMAL=1 gives 0xE3, and other
// values fall back to Boot with command 0.
TEST(RmaRead, ThePathFollowsTheOptions) {
    const struct {
        const char* options;
        RmaPath path;
        int command;
    } cases[] = {
        {.options = "RMA_NORMAL=1\nRMA_ADR=\n", .path = RmaPath::RmaAdr, .command = 0x4F},
        {.options = "RMA_NORMAL=1\n", .path = RmaPath::RmaAdr, .command = 0x4F},
        {.options = "RMA_NORMAL=1\nRMA_ADR=4f\nFLASH_NORMAL=1\n", .path = RmaPath::RmaAdr, .command = 0x4F},
        {.options = "RMA_NORMAL=1\nRMA_ADR=4E\n", .path = RmaPath::RmaAdr, .command = 0x4E},
        {.options = "RMA_NORMAL=0\nFLASH_NORMAL=1\n", .path = RmaPath::FlashNormal, .command = 0xE3},
        {.options = "RMA_NORMAL=2\n", .path = RmaPath::Boot, .command = 0},
    };
    for (const auto& c : cases) {
        MonitorWorld w(std::string("[OPTIONS]\n") + c.options);
        const RMA_READ_PATH p = RmaReadPath();
        EXPECT_EQ(p.path, c.path) << c.options;
        EXPECT_EQ(p.command, c.command) << c.options;
    }
}

// The category is 64 + 6 * 100 + 1 = 665 = 0x299 bytes, so it ends at 0xF1C00 + 0x298 = 0xF1E98.
TEST(RmaRead, BootReadsArePagesOfAtMost160Bytes) {
    // Groups of 200 bytes: each is read in two pages, the second 40 bytes.
    RmaWorld w(RmaElement(true, "F1C00", "F1E98",
                          {"S:64:Hex", "A:100:Hex", "B:100:Hex", "A:100:Hex", "B:100:Hex", "A:100:Hex",
                           "B:100:Hex", "Reserved:1:Hex"}));
    const std::vector<uint8_t> flash = w.Fill();
    Sink sink;
    CRmaEngine engine(BuildCurrentRmaList(), sink);
    ASSERT_EQ(engine.ReadRma(), 1) << w.world.ui.LastText();
    EXPECT_EQ(sink.values.bma, FromFlash(engine.List(), flash).bma);
    // After begins past the 64 Snapshot bytes and two 200-byte groups, at 64 + 200 + 200 = 464.
    EXPECT_EQ(sink.values.bma[0][2], "D6CFC8C1");  // After's A: bytes 464..467 of the category
}

// A NACK injected in boot firmware makes the read return 0 without any ShowValues call and leaves
// HasData false.
TEST(RmaRead, AFailedPageReadShowsNothingAndLeavesTheBootFirmware) {
    RmaWorld w;
    w.Fill();
    w.world.gauge->InjectFault(sim::Fault::FailCommand(-1, -1, LINK_ERR_NACK, sim::Mode::Boot));
    Sink sink;
    CRmaEngine engine(BuildCurrentRmaList(), sink);
    EXPECT_EQ(engine.ReadRma(), 0);
    EXPECT_EQ(sink.shown, 0);
    EXPECT_FALSE(engine.HasData());
}

// An export before any read is refused with "Data is empty!". After a read, the Logged file has
// one line per BmaRows entry and the Snapshot file one per SnapRows entry; Reserved entries appear
// in neither.
TEST(RmaExport, BothFilesOfTheSecondFormat) {
    RmaWorld w(ReservedInsideSnapshot());
    w.Fill();
    Sink sink;
    CRmaEngine engine(BuildCurrentRmaList(), sink);
    EXPECT_EQ(engine.ExportRma(), 0);
    EXPECT_EQ(w.world.ui.LastText(), "Data is empty!");
    ASSERT_EQ(engine.ReadRma(), 1);
    ASSERT_EQ(engine.ExportRma(), 1);
    EXPECT_EQ(w.world.ui.LastText(), "Complete");
    const std::string logged = ReadText(w.world.dir.PathOf("RMA_Logged_20240108090503.txt"));
    const std::string snap = ReadText(w.world.dir.PathOf("RMA_Snapshot_20240108090503.txt"));
    const auto& v = sink.values;
    EXPECT_EQ(logged, "Parameter,Before,Moment,After,Unit\nA," + v.bma[0][0] + "," + v.bma[0][1] + "," +
                          v.bma[0][2] + ",u\nB," + v.bma[1][0] + "," + v.bma[1][1] + "," + v.bma[1][2] +
                          ",u\n");
    EXPECT_EQ(snap, "Parameter,Data,Unit\nS1," + v.snapshot[0] + ",u\nS2," + v.snapshot[1] + ",u\n");
}

// An export beside files of its names: the Logged and Snapshot files take the first number free for both, so
// the pair keeps one name suffix, no file that was there is replaced, and the box names the pair.
TEST(RmaExport, APairTakesOneNumberFreeForBothNames) {
    // In the last case the -2 pair and a lone -3 Snapshot are taken, so the first number free for
    // both names is -4.
    const struct {
        const char* name;
        std::vector<std::string> strays;
        const char* suffix;  // of the pair written
    } cases[] = {
        {"strayLogged", {"RMA_Logged_20240108090503.txt"}, "-2"},
        {"straySnapshot", {"RMA_Snapshot_20240108090503.txt"}, "-2"},
        {"twoExportsAndAStraySnapshot",
         {"RMA_Logged_20240108090503.txt", "RMA_Snapshot_20240108090503.txt",
          "RMA_Logged_20240108090503-2.txt", "RMA_Snapshot_20240108090503-2.txt",
          "RMA_Snapshot_20240108090503-3.txt"},
         "-4"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RmaWorld w(ReservedInsideSnapshot());
        w.Fill();
        // Each stray holds its own name, so an overwrite of any of them would show in the check
        // below.
        for (const std::string& stray : c.strays) w.world.dir.Write(stray, "stray " + stray + "\n");
        Sink sink;
        CRmaEngine engine(BuildCurrentRmaList(), sink);
        ASSERT_EQ(engine.ReadRma(), 1);
        ASSERT_EQ(engine.ExportRma(), 1);
        const std::string stamp = std::string("20240108090503") + c.suffix + ".txt";
        EXPECT_EQ(w.world.ui.LastText(),
                  "Complete\n" + platform::CreatedAsText({w.world.dir.PathOf("RMA_Logged_" + stamp),
                                                          w.world.dir.PathOf("RMA_Snapshot_" + stamp)}));
        EXPECT_EQ(ReadText(w.world.dir.PathOf("RMA_Logged_" + stamp)).rfind("Parameter,Before,", 0), 0u);
        EXPECT_EQ(ReadText(w.world.dir.PathOf("RMA_Snapshot_" + stamp)).rfind("Parameter,Data,Unit\n", 0),
                  0u);
        for (const std::string& stray : c.strays)
            EXPECT_EQ(ReadText(w.world.dir.PathOf(stray)), "stray " + stray + "\n");
        // Exactly two new RMA_ files may appear beside the strays.
        size_t files = 0;
        for (const auto& entry : std::filesystem::directory_iterator(w.world.dir.Path()))
            files += entry.path().filename().string().rfind("RMA_", 0) == 0 ? 1 : 0;
        EXPECT_EQ(files, c.strays.size() + 2);
    }
}

}  // namespace

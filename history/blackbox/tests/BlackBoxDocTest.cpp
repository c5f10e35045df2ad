// Whole black-box commands against the simulated gauge: set-up, action, transactions, texts shown.
#include <gtest/gtest.h>

#include "history/blackbox/tests/BbWorld.h"

namespace {

using bbtest::BbWorld;
using bbtest::Codes;

// The commands of the transactions since the log was cleared.
std::vector<int> Commands(BbWorld& w) {
    // Only transactions since the last ClearLog are logged, so callers clear the log right before
    // the command they count.
    std::vector<int> commands;
    for (const sim::LogEntry& e : w.world.gauge->Log()) commands.push_back(e.command);
    return commands;
}

int Count(const std::vector<int>& commands, int command) {
    return int(std::count(commands.begin(), commands.end(), command));
}

TEST(BlackBoxRead, PacketCountsAndSealCheckByVersion) {
    struct Case {
        const char* version;
        bool sealed;
        // Counts the packet commands actually sent; zero also means the read returns 0.
        int packets;  // 0: refused as sealed
        size_t lifetimeRows;
    };
    const Case cases[] = {
        {.version = "1.04", .sealed = true, .packets = 11, .lifetimeRows = 0},
        {.version = "1.05", .sealed = false, .packets = 13, .lifetimeRows = 25},
        {.version = "1.05", .sealed = true, .packets = 0, .lifetimeRows = 0},
        {.version = "1.08", .sealed = true, .packets = 14, .lifetimeRows = 33},
        {.version = "4.00", .sealed = false, .packets = 14, .lifetimeRows = 33},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version + std::string(c.sealed ? " sealed" : ""));
        BbWorld w(c.version, {}, c.sealed);
        CBlackBoxDoc doc;
        // Clearing here leaves out any traffic from the set-up, so the counts cover this read
        // alone.
        w.world.gauge->ClearLog();
        EXPECT_EQ(doc.Read(DUMP_RAM, Codes()), c.packets ? 1 : 0);
        const auto commands = Commands(w);
        EXPECT_EQ(Count(commands, gauge::kBbPacketCmd), c.packets);
        if (!c.packets) {
            EXPECT_EQ(w.Ui().LastText(), "The MCU is sealed.\nPlease execute unseal operation.");
            continue;
        }
        // Every accepted read selects the source exactly once before its packet commands.
        EXPECT_EQ(Count(commands, gauge::kBbSelectCmd), 1);
        const BbScreen s = doc.Screen(false);
        EXPECT_EQ(s.ppid, "SIMPPID0001");
        EXPECT_EQ(s.check, kBbCheckOk);
        EXPECT_EQ(s.currentPacket, "3");
        // An event's first column is the fault number followed by its name on a second line.
        EXPECT_EQ(s.events[0][0], "5\nReserved_5");
        EXPECT_EQ(s.lifetimeValues.size(), c.lifetimeRows);
        if (c.lifetimeRows) {
            EXPECT_EQ(s.lifetimeValues[0], "4190");  // cell 1 reached the pack's highest voltage
        }
        EXPECT_TRUE(doc.DataPresent());
    }
}

TEST(BlackBoxRead, DefinitionDrivenLayoutShowsWhatTheGaugeHolds) {
    BbWorld w("3.02", bbtest::PrynItems());
    CBlackBoxDoc doc;
    // The PrynItems definition, including its three-byte reserved item, gives a usable layout.
    ASSERT_TRUE(doc.LayoutUsable());
    w.world.gauge->ClearLog();
    ASSERT_EQ(doc.Read(DUMP_DATA_FLASH, Codes()), 1);
    EXPECT_EQ(Count(Commands(w), gauge::kBbPacketCmd), 14);
    const BbScreen s = doc.Screen(false);
    // Data flash lifetime words count from 1002: packet 11 holds 1002..1005, packet 12 1006 (COV),
    // reserved 1007, then 1008 | 1009 << 16.
    ASSERT_EQ(s.lifetimeValues.size(), 8u);
    EXPECT_EQ(s.lifetimeValues[0], "1002");
    // Max FET temperature has disp 3, so 2730 is subtracted and the result divided by 10: (1005 -
    // 2730) / 10 is -172 with C++ truncation.
    EXPECT_EQ(s.lifetimeValues[3], std::to_string((1005 - 2730) / 10));
    EXPECT_EQ(s.lifetimeValues[4], "1006");
    // The four-byte item takes its first word as the low half.
    EXPECT_EQ(s.lifetimeValues[5], std::to_string(1008 + (1009 << 16)));
}

// A three-byte item would be written as 8 raw digits and read back as 6, shifting every later item; the
// definition is refused when the layout is built, and the view keeps the version's fixed layout.
TEST(BlackBoxRead, ADefinitionWithAThreeByteItemIsRefused) {
    std::vector<bb::DefItem> items = bbtest::PrynItems();
    // Inserted as a shown item (disp 1); the reserved three-byte item already in PrynItems does
    // not make the layout unusable, so the refusal must name this one.
    items.insert(items.begin() + 1,
                 {.packetNum = 1, .name = "Charge total", .size = 3, .disp = 1, .unit = "mAh"});
    BbWorld w("3.02", items);
    CBlackBoxDoc doc;
    EXPECT_FALSE(doc.LayoutUsable());
    EXPECT_NE(doc.LayoutProblem().find("[Charge total]"), std::string::npos) << doc.LayoutProblem();
    EXPECT_FALSE(doc.Layout().byDefinition);
    for (const bb::LtItem& item : doc.Layout().items) EXPECT_NE(item.size, 3) << item.name;
}

TEST(BlackBoxRead, WrongCodesShowAnInvalidCheckAndEmptyCodesSendNothing) {
    BbWorld w("1.08");
    CBlackBoxDoc doc;
    // Wrong codes do not fail the read: the packets are still read and shown, and only the check
    // says Invalid.
    ASSERT_EQ(doc.Read(DUMP_RAM, Codes("05", "A1")), 1);
    EXPECT_EQ(doc.Screen(false).check, kBbCheckInvalid);
    w.world.gauge->ClearLog();
    // An empty code is refused before any transaction; the empty log below proves it.
    EXPECT_EQ(doc.Read(DUMP_RAM, Codes("", "A0")), 0);
    EXPECT_EQ(w.Ui().LastText(), "Encrypt code 1/2 is empty!\nPlease input the data.");
    EXPECT_TRUE(w.world.gauge->Log().empty());
}

TEST(BlackBoxRead, AFailedReadKeepsTheShownData) {
    struct Case {
        const char* name;
        std::function<void(BbWorld&)> breakIt;
        const char* message;
    };
    const Case cases[] = {
        {.name = "packet read fails",
         .breakIt =
             [](BbWorld& w) { w.world.gauge->InjectFault(sim::Fault::FailCommand(gauge::kBbPacketCmd, 1)); },
         .message = "Read failed !"},
        {.name = "select fails",
         .breakIt =
             [](BbWorld& w) { w.world.gauge->InjectFault(sim::Fault::FailCommand(gauge::kBbSelectCmd, 1)); },
         .message = "Write failed !"},
        {.name = "length byte above 62",
         .breakIt = [](BbWorld& w) { w.Box().Packets(sim::CSimBlackBox::Ram)[5][1] = 63; },
         .message = "Read failed !\nPacket 5 is malformed."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BbWorld w("1.08");
        CBlackBoxDoc doc;
        ASSERT_EQ(doc.Read(DUMP_RAM, Codes()), 1);
        const bb::Packets before = doc.Decoded();
        // The packet is changed so that a read that went through would show different data, which
        // makes the unchanged snapshot meaningful.
        w.Box().Packets(sim::CSimBlackBox::Ram)[0][2] = 'X';  // a fresh read would show it
        c.breakIt(w);
        EXPECT_EQ(doc.Read(DUMP_RAM, Codes()), 0);
        EXPECT_EQ(w.Ui().LastText(), c.message);
        EXPECT_EQ(doc.Decoded().p, before.p);
    }
}

TEST(BlackBoxAnalyze, WritesBothRawFilesAndKeepsTheScreen) {
    BbWorld w("1.08");
    CBlackBoxDoc doc;
    ASSERT_EQ(doc.Read(DUMP_RAM, Codes()), 1);
    // Analyze only writes files; the packets shown before it must stay as they were.
    const bb::Packets shown = doc.Decoded();
    EXPECT_EQ(doc.Analyze(), 1);
    EXPECT_EQ(w.Ui().LastText(), "Complete");
    const std::string ram = w.world.Read(w.Path("BBdataRAM_20240108090503.csv"));
    const std::string flash = w.world.Read(w.Path("BBdataFlash_20240108090503.csv"));
    // The RAM raw file carries the raw-form marker; the data flash file carries the current packet
    // line.
    EXPECT_NE(ram.find("*Encrypted,TRUE(Org)\n"), std::string::npos);
    EXPECT_NE(flash.find("*Current Packet Number,"), std::string::npos);
    EXPECT_EQ(doc.Decoded().p, shown.p);

    // A failed RAM source does not stop the data flash; "Complete" follows the data flash alone, whose file
    // of the same second takes a numbered name.
    w.world.gauge->InjectFault(sim::Fault::FailCommand(gauge::kBbPacketCmd, 1));
    EXPECT_EQ(doc.Analyze(), 1);
    EXPECT_TRUE(w.Ui().Shown("Read failed !"));
    // The virtual clock has not moved, so the data flash file gets the same second and takes the
    // numbered name; the failed RAM source writes no file to name.
    EXPECT_EQ(w.Ui().LastText(), "Complete\nCreated as [" + w.Path("BBdataFlash_20240108090503-2.csv") +
                                     "]: the name was taken.");
}

// An analysis beside files of its names: a file that had to take a numbered name is named after "Complete",
// and the file that was there is left as it was.
TEST(BlackBoxAnalyze, NumberedNamesAreToldAfterComplete) {
    const std::string ram = "BBdataRAM_20240108090503", flash = "BBdataFlash_20240108090503";
    const struct {
        const char* name;
        std::vector<std::string> taken;  // files there before the analysis
        const char* told;                // the box after "Complete\n", with <dir> for the folder
    } cases[] = {
        {"RAM taken", {ram}, "Created as [<dir>/BBdataRAM_20240108090503-2.csv]: the name was taken."},
        {"Flash taken", {flash}, "Created as [<dir>/BBdataFlash_20240108090503-2.csv]: the name was taken."},
        {"both taken",
         {ram, flash},
         "Created as [<dir>/BBdataRAM_20240108090503-2.csv] and [<dir>/BBdataFlash_20240108090503-2.csv]: "
         "a name was taken."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BbWorld w("1.08");
        // Files with the analysis's names already exist, so both sources must take numbered names
        // or keep theirs.
        for (const std::string& name : c.taken) w.world.dir.Write(name + ".csv", "earlier\n");
        CBlackBoxDoc doc;
        EXPECT_EQ(doc.Analyze(), 1);
        std::string told = c.told;
        // Replaces every <dir> with the test folder's path.
        for (size_t at; (at = told.find("<dir>")) != std::string::npos;)
            told.replace(at, 5, w.world.dir.Path());
        // All the news comes in a single box after Complete: one name uses the singular form and
        // two names the "a name" form.
        EXPECT_EQ(w.Ui().Texts(), std::vector<std::string>{"Complete\n" + told});
        for (const std::string& name : c.taken) {
            // The file that was there keeps its contents; the analysis's data is in the file with
            // -2 added.
            EXPECT_EQ(w.world.Read(w.Path(name + ".csv")), "earlier\n");
            EXPECT_NE(w.world.Read(w.Path(name + "-2.csv")).find("*Encrypted,TRUE(Org)\n"),
                      std::string::npos);
        }
    }
}

TEST(BlackBoxExport, NeedsAReadAndAnImportDoesNotCount) {
    BbWorld w("1.08");
    CBlackBoxDoc doc;
    // A fresh document has nothing to export.
    EXPECT_EQ(doc.ExportTo(w.Path("a.csv"), Codes()), 0);
    EXPECT_EQ(w.Ui().LastText(), "Data is empty!");
    CBlackBoxDoc reader;
    ASSERT_EQ(reader.Read(DUMP_RAM, Codes()), 1);
    ASSERT_EQ(reader.ExportTo(w.Path("a.csv"), Codes()), 1);
    ASSERT_EQ(doc.ImportFrom(w.Path("a.csv"), Codes()), 1);
    // Imported data carries no check result.
    EXPECT_EQ(doc.Screen(true).check, kBbCheckNotChecked);
    // An import fills the screen but does not enable export; only a read from the gauge does.
    EXPECT_EQ(doc.ExportTo(w.Path("b.csv"), Codes()), 0);
    EXPECT_EQ(w.Ui().LastText(), "Data is empty!");
}

}  // namespace

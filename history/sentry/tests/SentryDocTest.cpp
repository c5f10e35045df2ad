// Whole Sentry commands against the simulated gauge: blocks, read, control words and the files of each
// generation.
#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

#include "history/sentry/tests/SentryWorld.h"
#include "tests/support/SpreadsheetCsv.h"
#include "tests/support/SpreadsheetModel.h"

namespace {

using sentrytest::SentryWorld;

// Each log entry that matches both kind and command adds its bool, 0 or 1, to the count.
int Count(SentryWorld& w, smbus::Kind kind, int command) {
    int n = 0;
    for (const sim::LogEntry& e : w.world.gauge->Log()) n += e.kind == kind && e.command == command;
    return n;
}

TEST(SentryBlock, EchoAndCheckWordByGenerationAndVersion) {
    struct Case {
        const char* name;
        const char* version;  // of the configuration
        const char* gauge;    // of the firmware (its check word)
        SentryGeneration generation;
        int block;
        int echoShift;  // the gauge answers this many blocks further
        const char* message;
    };
    const Case cases[] = {
        {"good 2.06", "2.06", "2.06", SentryGeneration::First, 4, 0, ""},
        {"good 2.07", "2.07", "2.07", SentryGeneration::First, 4, 0, ""},
        {"wrong echo", "2.07", "2.07", SentryGeneration::First, 4, 1,
         "Read data Error !\n Block # unmatch (specified : 4, read : 5)"},
        {"two's complement expected", "2.06", "2.07", SentryGeneration::First, 1, 0,
         "Sentry3 SUM Error !\n Block # = 1"},
        {"plain sum expected", "2.07", "2.06", SentryGeneration::First, 1, 0,
         "Sentry3 SUM Error !\n Block # = 1"},
        {"second generation always plain", "3.04", "3.04", SentryGeneration::Second, 33, 0, ""},
        {"out of range", "1.11", "1.11", SentryGeneration::First, 12, 0, "Parameter Error !"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SentryWorld w(c.version, c.gauge);
        // With a shift, the handler remembers the block number written and answers with a later
        // block. A request for 4 with shift 1 returns block 5, and the document must catch the
        // mismatch.
        if (c.echoShift) {
            auto& sentry = w.Sentry();
            // The number is shared through a pointer captured by value, so the write and the later
            // read of the handler see the same cell.
            auto requested = std::make_shared<int>(0);
            w.world.gauge->SetHandler(sim::Mode::Normal, gauge::kSentryBlockCmd,
                                      [&sentry, requested, c](sim::Call& call) {
                                          if (call.kind == smbus::Kind::WriteBlock) *requested = call.in[0];
                                          if (call.kind == smbus::Kind::ReadBlock)
                                              call.out = sentry.Block(*requested + c.echoShift);
                                          return uint32_t(LINK_STATUS_OK);
                                      });
        }
        CSentryDoc doc(c.generation);
        CPortSession session;
        // One block is 29 bytes, the same stride used to find the block in the gauge's image.
        uint8_t data[29] = {};
        EXPECT_EQ(doc.GetSentry3Data(c.block, data), *c.message ? 0 : 1);
        EXPECT_EQ(w.Ui().LastText(), c.message);
        if (!*c.message) {
            // Blocks count from 1 here, so block 4 starts at image byte 87.
            EXPECT_EQ(data[0], w.Sentry().Image()[size_t(c.block - 1) * 29]);
        }
    }
}

TEST(SentryRead, BlocksByGenerationIntoTheImage) {
    struct Case {
        const char* version;
        SentryGeneration generation;
        int blocks;
    };
    const Case cases[] = {{"1.11", SentryGeneration::First, 11},
                          {"1.12", SentryGeneration::First, 13},
                          {"3.04", SentryGeneration::Second, 32},
                          {"3.02", SentryGeneration::Definition, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        SentryWorld w(c.version);
        CSentryDoc doc(c.generation);
        // Cleared after the world's setup, so only this Read's transactions are counted.
        w.world.gauge->ClearLog();
        ASSERT_EQ(doc.Read(), 1) << w.Ui().LastText();
        // Read issues one more block read than the blocks that fill the image.
        EXPECT_EQ(Count(w, smbus::Kind::ReadBlock, gauge::kSentryBlockCmd), c.blocks + 1);
        // The versions read back as 3 and 4 whatever the configuration's version string, 1.11
        // included.
        EXPECT_EQ(doc.Versions().major, "3");
        EXPECT_EQ(doc.Versions().minor, "4");
        // The document's image is exactly the first blocks × 29 bytes of the gauge's; 32 blocks
        // for 3.04 give 928 bytes.
        const std::vector<uint8_t> expected(w.Sentry().Image().begin(),
                                            w.Sentry().Image().begin() + c.blocks * 29);
        EXPECT_EQ(doc.Image(), expected);
        EXPECT_TRUE(doc.DataPresent());
    }
}

// The gauge's tables follow its pack's history in the layout of its firmware's generation: the latest
// record of the last table stands at the pack's age (1600 hours, 12 cycles) and its extremes.
TEST(SentryRead, TheLastRecordStandsAtThePacksAge) {
    // The index given to Texts is not the table number named in the case comments: Texts(6) holds
    // Table 5 for 1.11, and Texts(8) holds Table 7 for 2.07.
    struct Case {
        const char* version;
        SentryGeneration generation;
        int table, row;
        std::vector<std::pair<int, std::string>> cells;  // column, text
    };
    const Case cases[] = {
        {"1.11", SentryGeneration::First, 6, 10, {{1, "1600"}, {2, "12"}}},           // Table 5, record 10
        {"2.07", SentryGeneration::First, 8, 1, {{1, "5"}, {2, "1600"}, {3, "12"}}},  // Table 7, "Last 1"
        {"3.00", SentryGeneration::Second, 7, 20, {{2, "16730"}, {3, "4190"}, {7, "1600"}, {8, "450"}}},
        {"3.04", SentryGeneration::Second, 7, 20, {{2, "16730"}, {3, "4190"}, {7, "1600"}, {8, "450"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        SentryWorld w(c.version);
        CSentryDoc doc(c.generation);
        ASSERT_EQ(doc.Read(), 1) << w.Ui().LastText();
        const auto texts = doc.Texts(c.table);
        // Guards the row index used below.
        ASSERT_GT(int(texts.size()), c.row);
        for (const auto& [column, text] : c.cells)
            EXPECT_EQ(texts[size_t(c.row)][size_t(column)], text) << column;
    }
}

TEST(SentryRead, AFailedReadKeepsTheOldImage) {
    SentryWorld w("3.04");
    CSentryDoc doc(SentryGeneration::Second);
    ASSERT_EQ(doc.Read(), 1);
    const std::vector<uint8_t> before = doc.Image();
    // The gauge's first byte is flipped, so a failed read that stored anything new would show as a
    // change to the old image.
    w.Sentry().Image()[0] ^= 0xFF;
    // A failure at the 20th transaction stops the read midway, after some blocks have already
    // arrived.
    w.world.gauge->InjectFault(sim::Fault::AtTransaction(sim::FaultKind::Fail, 20));
    EXPECT_EQ(doc.Read(), 0);
    EXPECT_EQ(doc.Image(), before);
    // A failed block 0 stops with the port closed: the next command opens it again.
    w.world.gauge->InjectFault(sim::Fault::FailCommand(gauge::kSentryBlockCmd, 1));
    EXPECT_EQ(doc.Read(), 0);
    EXPECT_EQ(w.Ui().LastText(), "Write(Specifies) Error !!\n Block # =  0");
    // The fault covered one transaction, so this Read goes through; the port left closed by the
    // failure opens again.
    EXPECT_EQ(doc.Read(), 1);
}

TEST(SentryControl, ResetAsksEnableAndDisableReadBack) {
    SentryWorld w("3.04");
    CSentryDoc doc(SentryGeneration::Second);
    w.world.gauge->ClearLog();
    w.Ui().Expect(platform::Answer::No, "Do you reset Sentry3 ?");
    // Answering No sends nothing at all, which the empty log proves.
    EXPECT_EQ(doc.Reset(), 0);
    EXPECT_TRUE(w.world.gauge->Log().empty());
    w.Ui().Expect(platform::Answer::Yes, "Do you reset Sentry3 ?");
    EXPECT_EQ(doc.Reset(), 1);
    EXPECT_EQ(w.Ui().LastText(), "Sent Sentry3 reset command.");
    EXPECT_EQ(w.Sentry().Image()[0], 0);

    EXPECT_EQ(doc.Disable(), 1);
    EXPECT_EQ(w.Ui().LastText(), "Sentry3 disabled.");
    EXPECT_FALSE(w.Sentry().Enabled());
    EXPECT_EQ(doc.Enable(), 1);
    EXPECT_EQ(w.Ui().LastText(), "Sentry3 enabled.");
    // The gauge keeps answering disabled: the enable did not take.
    w.world.gauge->SetHandler(sim::Mode::Normal, gauge::kSentryControlCmd, [](sim::Call& call) {
        if (call.kind == smbus::Kind::ReadWord) call.OutWord(0);
        return uint32_t(LINK_STATUS_OK);
    });
    EXPECT_EQ(doc.Enable(), 0);
    EXPECT_EQ(w.Ui().LastText(), "Failed to enable Sentry3 !");
    // A failed transfer of the control command gives a send failure, a different message from the
    // read-back failure above.
    w.world.gauge->InjectFault(sim::Fault::FailCommand(gauge::kSentryControlCmd, 1));
    EXPECT_EQ(doc.Disable(), 0);
    EXPECT_EQ(w.Ui().LastText(), "Failed to send Sentry3 disable command !");
}

// Exporting before any Read is refused as empty. After a Read, the file must import into a fresh
// document with the same texts in every table, both as written and as re-saved by a spreadsheet.
TEST(SentryFiles, RoundTripsOfEachGeneration) {
    struct Case {
        const char* version;
        SentryGeneration generation;
        const char* file;
    };
    const Case cases[] = {{"1.12", SentryGeneration::First, "s.txt"},
                          {"3.00", SentryGeneration::Second, "s.csv"},
                          {"3.02", SentryGeneration::Definition, "s.csv"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        SentryWorld w(c.version);
        if (c.generation == SentryGeneration::Definition) {
            auto& image = w.Sentry().Image();
            // Nine bytes at image byte 12 include a text with an inner zero and a 0x7F, so the
            // round trip has to carry such a text.
            const uint8_t extremes[] = {0xA5, 0x0B, 0x61, 0x4C, 'A', 'B', 0, 'C', 0x7F};
            std::copy(std::begin(extremes), std::end(extremes), image.begin() + 12);
        }
        CSentryDoc doc(c.generation);
        EXPECT_EQ(doc.ExportTo(w.Path(c.file)), 0);
        EXPECT_EQ(w.Ui().LastText(), "Data is empty!");
        ASSERT_EQ(doc.Read(), 1);
        ASSERT_EQ(doc.ExportTo(w.Path(c.file)), 1);
        // Stamped by the tool's one calendar, which the test world fixes.
        if (c.generation != SentryGeneration::First)
            EXPECT_NE(w.world.Read(w.Path(c.file)).find("* File created Mon Jan  8 09:05:03 2024\n"),
                      std::string::npos);
        CSentryDoc other(c.generation);
        ASSERT_EQ(other.ImportFrom(w.Path(c.file)), 1) << w.Ui().LastText();
        for (size_t t = 0; t < doc.Tables().size(); ++t)
            EXPECT_EQ(other.Texts(int(t)), doc.Texts(int(t))) << t;
        EXPECT_EQ(other.Versions().major, "3");
        // An imported first-form file does not count as data present; an imported CSV does.
        EXPECT_EQ(other.DataPresent(), c.generation != SentryGeneration::First);
        // Re-saved by a spreadsheet, every field quoted, it reads the same.
        w.world.dir.Write("resaved" + std::string(std::strrchr(c.file, '.')),
                          sheet::Resaved(w.world.Read(w.Path(c.file))));
        CSentryDoc resaved(c.generation);
        ASSERT_EQ(resaved.ImportFrom(w.Path("resaved" + std::string(std::strrchr(c.file, '.')))), 1)
            << w.Ui().LastText();
        for (size_t t = 0; t < doc.Tables().size(); ++t)
            EXPECT_EQ(resaved.Texts(int(t)), doc.Texts(int(t))) << t;
    }
}

TEST(SentryFiles, ExportRefusesTextsThatBreakTheFile) {
    SentryWorld w("3.02");
    auto& image = w.Sentry().Image();
    // A comma in the text item would split its CSV field, so the export is refused with that
    // reason.
    image[16] = ',';  // the string+ item
    CSentryDoc doc(SentryGeneration::Definition);
    ASSERT_EQ(doc.Read(), 1);
    EXPECT_EQ(doc.ExportTo(w.Path("s.csv")), 0);
    EXPECT_TRUE(w.Ui().Shown("holds a comma or a line end"));
}

TEST(SentryFiles, MalformedImportsKeepTheImage) {
    SentryWorld w("1.12");
    CSentryDoc doc(SentryGeneration::First);
    ASSERT_EQ(doc.Read(), 1);
    ASSERT_EQ(doc.ExportTo(w.Path("good.txt")), 1);
    const auto lines = monitortest::Lines(w.world.Read(w.Path("good.txt")));
    // Rebuilds the good export with one line replaced, so each case breaks exactly one thing.
    auto with = [&](size_t line, const std::string& text) {
        std::string all;
        for (size_t i = 0; i < lines.size(); ++i) all += (i == line ? text : lines[i]) + "\n";
        return all;
    };
    struct Case {
        std::string text;
        const char* message;
    };
    // Cases cover a missing version key, too few columns, a wrong row label, a non-number, a value
    // too large for its cell, a short CycleCount row, an empty label, and a file of one line that
    // fails as a whole.
    const Case cases[] = {
        {with(0, "major"), "Import data is wrong!\nThere is no [TQR major version]"},
        {with(2, "Table1:> 0.5C,1,2,3"),
         "Import data is wrong!\nThere is no data[Table 1: row = 1, col = 4]"},
        {with(3, "Table1:bad,1"), "Import data is wrong!\nThere is no [Table1:0.5-0.2C]"},
        {with(2, "Table1:> 0.5C,12,0,7x,1"),
         "Import data is wrong !\n[Table 1: row = 1, col = 3]: \"7x\" (not a number)"},
        {with(2, "Table1:> 0.5C,12,70000,7,1"),
         "Import data is wrong !\n[Table 1: row = 1, col = 2]: \"70000\" (out of range)"},
        {with(25, "Table5:1,5"), "Import data is wrong!\nThere is no data[Table5: CycleCount, data num = 1]"},
        {with(35, "Table6:,1"), "Import data is wrong!\nThere is no data[Table 6: col = 2]"},
        {"TQR major version:1\n", ".txt file read error!"},
    };
    // Every refused import must leave the image exactly as it was read.
    const std::vector<uint8_t> before = doc.Image();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        w.world.dir.Write("bad.txt", c.text);
        EXPECT_EQ(doc.ImportFrom(w.Path("bad.txt")), 0);
        EXPECT_EQ(w.Ui().LastText(), c.message);
        EXPECT_EQ(doc.Image(), before);
    }
}

// A spreadsheet pads every row of the first form's text with empty fields to the width of the widest: the
// version lines read without them, so they show and export as the gauge gave them, at every round trip (the
// first form exports an import over data it read).
TEST(SentryFiles, VersionLinesLoseASpreadsheetsPadding) {
    SentryWorld w("1.12");
    CSentryDoc doc(SentryGeneration::First);
    ASSERT_EQ(doc.Read(), 1);
    ASSERT_EQ(doc.ExportTo(w.Path("s.txt")), 1);
    const std::string exported = w.world.Read(w.Path("s.txt"));
    const sentry::Versions versions = doc.Versions();
    std::string file = exported;
    // Three rounds, each padding the previous export, so any padding kept from one round would
    // pile up and show in the next.
    for (int round = 1; round <= 3; ++round) {
        SCOPED_TRACE(round);
        const std::string padded = sheet::Defaults(file);
        // Confirms that the padding really reached the version line, so the test cannot pass on an
        // unpadded file.
        ASSERT_NE(padded.find("TQR major version:" + versions.major + ",,"), std::string::npos) << padded;
        w.world.dir.Write("padded.txt", padded);
        ASSERT_EQ(doc.ImportFrom(w.Path("padded.txt")), 1) << w.Ui().LastText();
        EXPECT_EQ(doc.Versions().major, versions.major);
        EXPECT_EQ(doc.Versions().minor, versions.minor);
        ASSERT_EQ(doc.ExportTo(w.Path("again.txt")), 1) << w.Ui().LastText();
        file = w.world.Read(w.Path("again.txt"));
        EXPECT_EQ(file, exported);
    }
}

// Blanks around a version value (an editor's, or a field a spreadsheet padded inside) are no part of it: the
// versions show and are exported again as the gauge gave them, in both file forms.
TEST(SentryFiles, VersionValuesLoseTheBlanksAroundThem) {
    struct Case {
        const char* version;
        SentryGeneration generation;
        const char* file;
        const char* major;  // the line's head before the value
        const char* minor;
    };
    const Case cases[] = {
        {"1.12", SentryGeneration::First, "s.txt", "TQR major version:", "TQR minor version:"},
        {"3.02", SentryGeneration::Definition, "s.csv", "Analytics version major,",
         "Analytics version minor,"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        SentryWorld w(c.version);
        // Fills nine bytes with 'A' so the second table's date and text hold plain printable
        // bytes, with no comma or zero, and the export succeeds.
        std::fill_n(w.Sentry().Image().begin() + 12, 9, 0x41);  // the second table's date and text
        CSentryDoc doc(c.generation);
        ASSERT_EQ(doc.Read(), 1);
        ASSERT_EQ(doc.ExportTo(w.Path(c.file)), 1) << w.Ui().LastText();
        const std::string exported = w.world.Read(w.Path(c.file));
        const sentry::Versions versions = doc.Versions();
        std::string padded = exported;
        // Each version value is wrapped as " value \t"; for example "TQR major version:3" becomes
        // "TQR major version: 3 \t".
        for (const std::string head : {c.major, c.minor}) {
            const size_t at = padded.find(head) + head.size(), end = padded.find('\n', at);
            padded.replace(at, end - at, " " + padded.substr(at, end - at) + " \t");
        }
        w.world.dir.Write("padded" + std::string(std::strrchr(c.file, '.')), padded);
        // Into the view that read (the first form exports an import over data it read).
        ASSERT_EQ(doc.ImportFrom(w.Path("padded" + std::string(std::strrchr(c.file, '.')))), 1)
            << w.Ui().LastText();
        EXPECT_EQ(doc.Versions().major, versions.major);
        EXPECT_EQ(doc.Versions().minor, versions.minor);
        ASSERT_EQ(doc.ExportTo(w.Path(c.file)), 1) << w.Ui().LastText();
        // Re-exporting must reproduce the first file byte for byte, which holds only if import
        // dropped the blanks.
        EXPECT_EQ(w.world.Read(w.Path(c.file)), exported);
    }
}

}  // namespace

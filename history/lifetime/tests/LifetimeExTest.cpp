// Lifetime extension: the list and its blocks, the value texts, RAM and data-flash reads against the
// simulated gauge, the text export and import, and the periodic CSV log.
#include <gtest/gtest.h>

#include "history/lifetime/tests/LfexWorld.h"
#include "link/UnitIdentity.h"
#include "platform/Files.h"
#include "platform/Profile.h"
#include "sim/SimLifetime.h"
#include "tests/support/SpreadsheetCsv.h"

using namespace monitortest;
using namespace lfextest;

namespace {

// Formats as uppercase hex with 0x and no padding, the form the log writes for a Hex item.
std::string Hex(unsigned value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", value);
    return text;
}

TEST_F(Lfex, BlocksSplitTheirItemsAtTwelve) {
    // Block 1 gets seven 2-byte items, 14 bytes in all. Block 3 gets twelve 1-byte items and then
    // a 120-byte one, which would end at byte 132, past 128, so that item is dropped along with
    // the block-17 item.
    Load(WithLfex({"1:2:u_number:mV", "1:2:u_number:mV", "1:2:u_number:mV", "1:2:u_number:mV",
                   "1:2:u_number:mV", "1:2:u_number:mV", "1:2:u_number:mV", "3:1:u_number:-",
                   "3:1:u_number:-",  "3:1:u_number:-",  "3:1:u_number:-",  "3:1:u_number:-",
                   "3:1:u_number:-",  "3:1:u_number:-",  "3:1:u_number:-",  "3:1:u_number:-",
                   "3:1:u_number:-",  "3:1:u_number:-",  "3:1:u_number:-",  "3:120:Hex:x",
                   "17:2:Hex:x"}));
    ASSERT_EQ(List().blocks.size(), 2u);  // block 17 and the item past 128 bytes have no place
    // Seven items stay in the left grid alone, while twelve split six and six.
    EXPECT_EQ(List().blocks[0].leftRows, 7);
    EXPECT_EQ(List().blocks[0].rightRows, 0);
    EXPECT_EQ(List().blocks[1].number, 3);
    EXPECT_EQ(List().blocks[1].leftRows, 6);
    EXPECT_EQ(List().blocks[1].rightRows, 6);
    // Item 8 is the second item of block 3, so its offset inside the block is 1, after the first
    // one-byte item.
    EXPECT_EQ(List().items[8].offset, 1);
    EXPECT_EQ(List().lastBlock, 3);
}

TEST(LfexValue, TextsByRadixAndSize) {
    const struct {
        int radix, size;
        const char* name;
        const char* unit;
        uint32_t value;
        const char* text;
    } cases[] = {
        {DISP_HEX, 1, "A", "-", 0xAB, "0xAB"},         {DISP_HEX, 4, "A", "-", 0xDEADBEEF, "0xDEADBEEF"},
        {DISP_U_NUMBER, 2, "A", "mV", 65535, "65535"}, {DISP_U_NUMBER, 4, "A", "h", 0xFFFFFFFF, "4294967295"},
        {DISP_S_NUMBER, 1, "A", "mA", 0xFF, "-1"},     {DISP_S_NUMBER, 2, "A", "mA", 0xFFFE, "-2"},
        {DISP_TEMP, 1, "A", "degC", 0xF6, "-10"},      {DISP_TEMP, 2, "A", "0.1K", 2981, "2981"},
        {DISP_TEMP, 2, "A", "degC", 2981, "25"},       {DISP_TEMP, 2, "A", "degC", 2700, "-3"},
        {DISP_DATE, 2, "Reserved", "-", 1, "-"},       {DISP_DATE, 2, "A", "-", 1, "Unsupported format"},
    };
    // One-byte signed and temp values are sign-extended from that byte, so 0xFF is -1 and 0xF6 is
    // -10. A 2-byte temp in 0.1K shows the raw 2981, while in degC 2981 gives 25 and 2700 gives
    // -3. A date item shows a dash when named Reserved and Unsupported format otherwise.
    for (const auto& c : cases) {
        const ST_LFEX_ITEM item{.name = c.name, .block = 1, .size = c.size, .radix = c.radix, .unit = c.unit};
        EXPECT_EQ(LfexValueText(item, c.value), c.text) << c.radix << " " << c.size << " " << c.unit;
    }
}

TEST_F(Lfex, RamReadsEveryBlockThroughItsSelection) {
    Load(JotXml());
    world.gauge->ClearLog();
    // Reads all three JOT blocks from RAM; the image must equal the first 3 * 128 bytes of the
    // gauge's extension RAM.
    ASSERT_EQ(engine->OnBtnClickedRAM(), 1);
    EXPECT_TRUE(engine->Image().present);
    const std::vector<uint8_t>& ram = world.gauge->Feature<sim::CLifetime>().LfexRam();
    EXPECT_TRUE(std::equal(ram.begin(), ram.begin() + 3 * 128, engine->Image().bytes.begin()));
    std::vector<uint16_t> selections;
    // Each block is selected by a word written to command 0x00, 0x60 to 0x62 for blocks 1 to 3,
    // with one selection per block in order.
    for (const sim::LogEntry& e : world.gauge->Log())
        if (e.kind == smbus::Kind::WriteWord && e.command == 0x00) selections.push_back(e.Word());
    EXPECT_EQ(selections, (std::vector<uint16_t>{0x60, 0x61, 0x62}));
    // The first item is the little-endian word at offset 0.
    EXPECT_EQ(engine->Shown(0), LfexValueText(List().items[0], uint32_t(ram[0] | ram[1] << 8)));
}

TEST_F(Lfex, AnOversizedBlockReplyStaysInItsSlot) {
    Load(JotXml());
    std::vector<uint8_t> reply(200);
    for (size_t k = 0; k < reply.size(); ++k) reply[k] = uint8_t(k);
    // With this reply set, each of the three block reads gets these 200 bytes counting up from 0,
    // and only the first 128 land in each block's slot.
    world.gauge->SetBlock(0x23, reply);
    ASSERT_EQ(engine->OnBtnClickedRAM(), 1);
    const auto& image = engine->Image().bytes;
    for (int block = 0; block < 3; ++block)
        EXPECT_TRUE(std::equal(reply.begin(), reply.begin() + 128, image.begin() + block * 128)) << block;
    EXPECT_EQ(image[3 * 128], 0);  // nothing spilled past the last block read
}

TEST_F(Lfex, FailedReadsTellAndClearTheFlag) {
    Load(JotXml());
    // A first good read sets the image present, so the failures below have to clear it.
    ASSERT_EQ(engine->OnBtnClickedRAM(), 1);
    const struct {
        int nth;
        const char* text;
    } cases[] = {{1, "Failed to write offset value !"}, {4, "Failed to read data !"}};
    for (const auto& c : cases) {
        // Failing the first transaction hits the offset write and failing the fourth hits a data
        // read. Each gives its own text, clears present and blanks the shown values.
        world.gauge->InjectFault(sim::Fault::FailNth(c.nth));
        EXPECT_EQ(engine->OnBtnClickedRAM(), 0);
        EXPECT_EQ(world.ui.LastText(), c.text);
        EXPECT_FALSE(engine->Image().present);
        EXPECT_EQ(engine->Shown(0), "");
    }
}

// The data-flash copy: the items of each block packed one block after the other.
std::vector<uint8_t> PackedFlash(sim::CSimGauge& gauge) {
    // 200 bytes counting up from 0x40, more than all blocks take, so the bytes each block takes
    // are distinct.
    std::vector<uint8_t> bytes(200);
    for (size_t k = 0; k < bytes.size(); ++k) bytes[k] = uint8_t(0x40 + k);
    gauge.LoadFlash(sim::kLfexStart, bytes);
    return bytes;
}

TEST_F(Lfex, DataFlashStreamsTheBlocksAfterAutoUnseal) {
    Load(JotXml());
    // Both FlashReadFunc values must give the same image; they differ only in the command of the
    // last transaction.
    for (int flashReadFunc : {0, 1}) {
        XmlFile.FlashReadFunc = flashReadFunc;
        // The gauge starts sealed, and AUTO_UNSEAL=1 in kLfexIni lets the read unseal it first.
        world.gauge->SetSealed(true);
        const std::vector<uint8_t> flash = PackedFlash(*world.gauge);
        world.gauge->ClearLog();
        ASSERT_EQ(engine->OnBtnClickedDF(), 1) << world.ui.LastText();
        const std::vector<int> counts = LfexFlashByteCounts(List());
        // The stream is packed: block 1 takes flash bytes 0 to 20, block 2 takes 20 to 64 and
        // block 3 takes 64 to 76. Each lands at the start of its 128-byte slot.
        EXPECT_EQ(counts[0], 20);
        EXPECT_EQ(counts[1], 44);
        EXPECT_EQ(counts[2], 12);  // fourteen bytes of items, the last item left out
        const auto& image = engine->Image().bytes;
        EXPECT_TRUE(std::equal(flash.begin(), flash.begin() + 20, image.begin()));
        EXPECT_TRUE(std::equal(flash.begin() + 20, flash.begin() + 64, image.begin() + 128));
        EXPECT_TRUE(std::equal(flash.begin() + 64, flash.begin() + 76, image.begin() + 256));
        EXPECT_EQ(engine->Shown(int(List().items.size()) - 1), "0x0");  // the last item is not read
        EXPECT_EQ(world.gauge->Log().back().command, flashReadFunc ? 0xE3 : 0x53);
    }
}

TEST_F(Lfex, ASealedGaugeWithoutAutoUnsealRefusesTheStream) {
    Load(JotXml());
    // AUTO_UNSEAL is set to 0 in the ini. The RAM read first makes the image present, so the
    // refused stream can be seen clearing it.
    platform::WriteProfileString(theApp.iniPath, "COMMON", "AUTO_UNSEAL", "0");
    ASSERT_EQ(engine->OnBtnClickedRAM(), 1);
    EXPECT_EQ(engine->OnBtnClickedDF(), 0);
    EXPECT_EQ(world.ui.LastText(), "Failed to write offset value !");
    EXPECT_FALSE(engine->Image().present);
}

TEST_F(Lfex, AnExportReadsBackWithEveryRadix) {
    // Every radix and size appears, so the export and both imports cover every text form.
    Load(WithLfex({"1:1:Hex:x", "1:2:Hex:x", "1:4:Hex:x", "1:2:u_number:mV", "1:4:u_number:h",
                   "2:1:s_number:mA", "2:2:s_number:mA", "2:1:temp:degC", "2:2:temp:0.1K", "2:2:temp:degC",
                   "2:2:u_number:-"}));
    ASSERT_EQ(engine->OnBtnClickedRAM(), 1);
    std::vector<std::string> shown;
    for (int i = 0; i < int(List().items.size()); ++i) shown.push_back(engine->Shown(i));
    const std::string path = world.dir.PathOf("lfex.txt");
    // The file is picked as lfex and written as lfex.txt.
    world.ui.ExpectFile(world.dir.PathOf("lfex"));
    ASSERT_EQ(engine->OnBtnClickedExport(), 1);
    const std::string text = ReadText(path);
    EXPECT_EQ(text.rfind(kLfexBanner, 0), 0u);
    EXPECT_NE(text.find("\nBLOCK 2\nItem6,"), std::string::npos);
    Sink other;
    // A fresh engine with a new sink starts without an image, so matching texts can only come from
    // the file.
    CLifetimeExEngine fresh(BuildLfexList(XmlFile), other);
    world.ui.ExpectFile(path);
    ASSERT_EQ(fresh.OnBtnClickedImport(), 1) << world.ui.LastText();
    for (int i = 0; i < int(List().items.size()); ++i) EXPECT_EQ(fresh.Shown(i), shown[size_t(i)]) << i;
    // Re-saved by a spreadsheet, every field quoted, it reads the same.
    const std::string resaved = world.dir.Write("resaved.txt", sheet::Resaved(text));
    Sink third;
    CLifetimeExEngine again(BuildLfexList(XmlFile), third);
    world.ui.ExpectFile(resaved);
    ASSERT_EQ(again.OnBtnClickedImport(), 1) << world.ui.LastText();
    for (int i = 0; i < int(List().items.size()); ++i) EXPECT_EQ(again.Shown(i), shown[size_t(i)]) << i;
}

TEST_F(Lfex, ImportErrorsStayInsideTheImage) {
    Load(WithLfex({"1:2:u_number:mV", "1:2:u_number:mV", "2:2:u_number:mV"}));
    const struct {
        const char* body;
        const char* message;
    } cases[] = {
        {"BLOCK\n", "Format Error !\n - BLOCK number"},
        {"BLOCK 17\n", "BLOCK number is out of range !\n - BLOCK = 17"},
        {"BLOCK 0\n", "BLOCK number is out of range !\n - BLOCK = 0"},
        {"Item1,5,mV\n", "Format Error !\n - BLOCK number"},
        {"BLOCK 1\nItem2,5,mV\n",
         "File is wrong !\n - Parameter name\nLine 5: \"Item2\" (the next item is \"Item1\")"},
        // A name in Latin-1 is named as the text it is.
        {"BLOCK 1\nItem1,5,mV\n\nIt\xE9m2,5,mV\n",
         "File is wrong !\n - Parameter name\nLine 7: \"It\u00E9m2\" (the next item is \"Item2\")"},
        {"BLOCK 1\nItem1 5 mV\n", "Format Error !\n - Comma is nothing"},
    };
    for (const auto& c : cases) {
        LFEX_IMAGE image;
        EXPECT_EQ(LfexImportText(List(), std::string("*\n*\n*\n") + c.body, image), c.message) << c.body;
        // Every refused import leaves the image not present.
        EXPECT_FALSE(image.present);
    }
    LFEX_IMAGE image;
    // Fewer than three header lines is refused before any block is read.
    EXPECT_EQ(LfexImportText(List(), "*\n*\n", image), "Failed to read data file !");
    EXPECT_EQ(LfexImportText(
                  List(), "*\n*\n*\nBLOCK 1\nItem1,0x10,mV\n\nItem2,7,mV\nBLOCK 2\nItem3,65535,mV\n", image),
              "");
    // 0x10 is accepted for an unsigned item and the blank line is skipped. Item2 lands at offset
    // 2, and block 2 starts at byte 128, where 65535 gives FF FF.
    EXPECT_EQ(image.bytes[0], 0x10);
    EXPECT_EQ(image.bytes[2], 7);
    EXPECT_EQ(image.bytes[128], 0xFF);
    EXPECT_EQ(image.bytes[129], 0xFF);
}

// Every value of an import is the value its item shows back as the file wrote it, or the import is refused
// with the line, the item, the text and the reason, and the data shown stays as it was.
TEST_F(Lfex, ImportTakesAValueExactlyOrRefusesItByName) {
    Load(WithLfex({"1:2:u_number:mV", "1:1:u_number:-", "1:4:u_number:h", "1:2:s_number:mA", "1:1:Hex:x",
                   "1:2:temp:degC", "1:1:temp:degC", "1:2:temp:0.1K"}));
    const struct {
        int item;           // 0-based
        const char* text;   // in the file
        const char* shown;  // afterwards; nullptr: refused for why
        const char* why;
    } cases[] = {
        {0, "abc", nullptr, "not a number"},
        {0, "", nullptr, "not a number"},
        {0, "1.5", nullptr, "not a number"},
        {0, "12abc", nullptr, "not a number"},
        {0, "1e3", nullptr, "not a number"},
        {0, "+5", nullptr, "not a number"},
        {0, "70000", nullptr, "out of range"},
        {1, "300", nullptr, "out of range"},
        {2, "99999999999", nullptr, "out of range"},
        {0, "-5", nullptr, "negative for an unsigned value"},
        {2, "-5", nullptr, "negative for an unsigned value"},
        {3, "32768", nullptr, "out of range"},
        {4, "0x100", nullptr, "out of range"},
        {5, "3004", nullptr, "out of range"},
        {6, "128", nullptr, "out of range"},
        {0, "65535", "65535", nullptr},
        {0, " 7", "7", nullptr},
        {2, "4294967295", "4294967295", nullptr},
        {3, "-32768", "-32768", nullptr},
        {4, "0x1F", "0x1F", nullptr},
        {4, "31", "0x1F", nullptr},
        {5, "25", "25", nullptr},
        {5, "-3549", "-3549", nullptr},
        {6, "-128", "-128", nullptr},
        {7, "2981", "2981", nullptr},
    };
    // Each item's text is checked against its own range. A 2-byte unsigned item stops at 65535 and
    // a 1-byte one refuses 300. A 2-byte signed item spans -32768 to 32767. A 1-byte Hex item
    // takes 0x1F or 31 but not 0x100, and a 1-byte temp takes -128 but not 128. Signs, decimals,
    // exponents and trailing letters are refused, while a leading space is not.
    ASSERT_EQ(engine->OnBtnClickedRAM(), 1);
    std::vector<std::string> before;
    for (int i = 0; i < int(List().items.size()); ++i) before.push_back(engine->Shown(i));
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.item) + " \"" + c.text + "\"");
        std::string text = "*\n*\n*\n\nBLOCK 1\n";
        for (int i = 0; i < int(List().items.size()); ++i) {
            const ST_LFEX_ITEM& item = List().items[size_t(i)];
            text += item.name + "," + (i == c.item ? std::string(c.text) : before[size_t(i)]) + "," +
                    item.unit + "\n";
        }
        world.ui.ExpectFile(world.dir.Write("case.txt", text));
        world.ui.ClearRecord();
        const int result = engine->OnBtnClickedImport();
        for (int i = 0; i < int(List().items.size()); ++i) {
            // Only an accepted item may change; every other item, and every item after a refused
            // import, must still show its earlier text.
            if (i == c.item && c.shown != nullptr) continue;
            EXPECT_EQ(engine->Shown(i), before[size_t(i)]) << i;
        }
        if (c.shown != nullptr) {
            EXPECT_EQ(result, 1) << world.ui.LastText();
            EXPECT_EQ(engine->Shown(c.item), c.shown);
            // Back to the gauge's values for the next case.
            ASSERT_EQ(engine->OnBtnClickedRAM(), 1);
            continue;
        }
        EXPECT_EQ(result, 0);
        const std::string named = "Line " + std::to_string(6 + c.item) + ", " +
                                  List().items[size_t(c.item)].name + ": \"" + c.text + "\" (" + c.why + ")";
        EXPECT_NE(world.ui.LastText().find(named), std::string::npos) << world.ui.LastText();
    }
}

TEST_F(Lfex, TheIntervalIsOneSecondToOneDay) {
    Load(JotXml());
    const struct {
        const char* text;
        int ms;
        const char* message;
    } cases[] = {
        {"", 0, "Interval Time is empty!"},
        {"0", 0, "Interval Time must be 1 to 86400 seconds!"},
        {"86401", 0, "Interval Time must be 1 to 86400 seconds!"},
        {"5s", 0, "Interval Time must be 1 to 86400 seconds!"},
        {"86400", 86400000, ""},
        {"1", 1000, ""},
    };
    for (const auto& c : cases) {
        world.ui.ClearRecord();
        // Start takes whole seconds from 1 to 86400 and returns the timer period in ms, or 0 on
        // refusal; an empty text has its own message.
        EXPECT_EQ(engine->OnBtnClickedStart(c.text), c.ms) << c.text;
        EXPECT_EQ(world.ui.LastText(), c.message) << c.text;
        EXPECT_EQ(engine->Logging(), c.ms != 0);
        // Stopping after each case lets the next Start begin from a stopped engine.
        engine->OnBtnClickedStop();
    }
}

TEST_F(Lfex, TheLogWritesARowATickAndCommErrWhenTheReadFails) {
    Load(WithLfex({"1:2:u_number:mV", "1:2:s_number:mA", "2:1:Hex:-"}));
    ASSERT_EQ(engine->OnBtnClickedStart("5"), 5000);
    EXPECT_TRUE(sink.logging);
    // The first tick writes a row of values. The second tick fails at its second transaction,
    // writes Comm Err for each item and clears the image.
    engine->OnTimer();
    world.gauge->InjectFault(sim::Fault::FailNth(2));
    engine->OnTimer();
    EXPECT_FALSE(engine->Image().present);
    engine->OnBtnClickedStop();
    engine->OnTimer();  // stopped: nothing more
    EXPECT_FALSE(sink.logging);
    const std::vector<std::string> lines = Lines(ReadText(engine->LogPath()));
    ASSERT_EQ(lines.size(), 8u) << ReadText(engine->LogPath());
    EXPECT_EQ(engine->LogPath(), world.dir.PathOf("LfexLog20240108090503.csv"));
    EXPECT_EQ(lines[0], "* Corvane Electronics Corp. Lifetime Extension data File");
    EXPECT_EQ(lines[2], "* Interval time : 5[sec]");
    EXPECT_EQ(lines[4], ",BLOCK 1,,BLOCK 2,");
    EXPECT_EQ(lines[5], "Time,Item1[mV],Item2[mA],Reserved[-]");
    const std::vector<uint8_t>& ram = world.gauge->Feature<sim::CLifetime>().LfexRam();
    // Item2 is signed, so its word goes through int16_t; the Reserved Hex item is block 2's first
    // byte, at 128.
    EXPECT_EQ(lines[6], "09:05:03," + std::to_string(ram[0] | ram[1] << 8) + "," +
                            std::to_string(int16_t(ram[2] | ram[3] << 8)) + "," + Hex(ram[128]));
    EXPECT_EQ(lines[7], "09:05:03,Comm Err,Comm Err,Comm Err");
}

// Setting > Port while the log runs: the unit now on the port is not the one the file was begun for. The log
// stops with the first unit's lines only, the user is told once, and Start begins a new file.
TEST_F(Lfex, APortChangeStopsTheLogWithTheFirstUnitsLinesOnly) {
    Load(WithLfex({"1:2:u_number:mV", "1:2:s_number:mA"}));
    // The second gauge sits on COM2, while the log was begun on the first port's unit.
    const auto other = std::make_shared<sim::CSimGauge>(JotGauge());
    ASSERT_TRUE(world.board->AddPort("COM2", other));
    const std::string firstPort = Serial.currentPort;
    ASSERT_EQ(engine->OnBtnClickedStart("5"), 5000);
    engine->OnTimer();
    engine->OnTimer();
    const std::string firstFile = engine->LogPath();
    const std::string firstLines = ReadText(firstFile);
    ASSERT_EQ(Lines(firstLines).size(), 8u);

    // Switching the current port between ticks is the change the next tick detects.
    std::snprintf(Serial.currentPort, sizeof Serial.currentPort, "%s", "COM2");
    world.ui.ClearRecord();
    engine->OnTimer();
    EXPECT_FALSE(engine->Logging());
    EXPECT_FALSE(sink.logging);
    EXPECT_EQ(ReadText(firstFile), firstLines);
    // The new unit is never queried, the file keeps only the lines written before the switch, and
    // one message names both ports and the file.
    EXPECT_EQ(other->TransactionCount(), 0u);
    EXPECT_EQ(world.ui.Texts(),
              std::vector<std::string>{unit::LogPortChangeText(firstPort, "COM2", firstFile)});
    // A further tick adds no second message.
    engine->OnTimer();
    EXPECT_EQ(world.ui.Texts().size(), 1u);

    // A later second names the new file.
    CSbdcDoc::SetCalendar([](std::tm& t) {
        FixedCalendar(t);
        t.tm_sec += 20;
        return true;
    });
    ASSERT_EQ(engine->OnBtnClickedStart("5"), 5000);
    engine->OnTimer();
    EXPECT_EQ(engine->LogPath(), world.dir.PathOf("LfexLog20240108090523.csv"));
    EXPECT_EQ(ReadText(firstFile), firstLines);
    const std::vector<std::string> lines = Lines(ReadText(engine->LogPath()));
    // Six header lines plus the one tick's row, this time read from the second gauge.
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_GT(other->TransactionCount(), 0u);
}

TEST_F(Lfex, ALogThatCannotBeCreatedDoesNotStart) {
    Load(JotXml());
    // An app folder that does not exist means the log file cannot be created, so Start returns 0,
    // names the path and leaves logging off.
    theApp.appFolder = world.dir.PathOf("missing/folder");
    EXPECT_EQ(engine->OnBtnClickedStart("5"), 0);
    EXPECT_EQ(world.ui.LastText(),
              platform::FileFailureText("Exporting data file couldn't open.", engine->LogPath()));
    EXPECT_FALSE(engine->Logging());
}

}  // namespace

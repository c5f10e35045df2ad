// CFlash::ReadMotFile: file lists, enciphered files, the dual-bank remap, the sum, the write records, and
// S-record files written by GNU objcopy and srec_cat.
#include <cstdlib>
#include <numeric>
#include <random>

#include "link/tests/LinkFixture.h"
#include "tests/support/TestFolders.h"

namespace {

using ::testing::NiceMock;

// Builds one S-record line with the codec's own formatter, so records made here carry a correct
// checksum unless a test alters the text afterwards.
std::string Line(int type, uint32_t address, std::vector<uint8_t> bytes) {
    return srec::FormatRecord(type, address, bytes.data(), int(bytes.size()));
}

// Each test starts from a link world built on a mocked board, with the key file set before any
// enciphered file is written or read, since WriteEnciphered and ReadMotFile both go through
// XmlFile.
class MotFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        world.Build(board);
        XmlFile.SetKeyFile(std::string(testfolders::SourceDir()) +
                           "/resources/config/configuration/tvkcrypt.key");
        world.ui.ClearRecord();  // no board: the link said so
    }
    std::string Write(const std::string& name, const std::string& text) {
        return world.dir.Write(name, text);
    }
    // The file as the tool's encrypted exports write it: ciphertext in lines of 64 characters.
    std::string WriteEnciphered(const std::string& name, const std::string& plain) {
        std::string cipher;
        // A failed encipherment is reported here at once rather than showing up later as a load
        // failure.
        EXPECT_TRUE(XmlFile.Encript(plain, cipher));
        std::string lines;
        // Example: 150 cipher characters become lines of 64, 64 and 22 characters, each ended by
        // CR LF.
        for (size_t i = 0; i < cipher.size(); i += 64) lines += cipher.substr(i, 64) + "\r\n";
        return Write(name, lines);
    }
    // Adds every byte of both images after a load; ReadMotFile is expected to report this same
    // total through its sum argument.
    long Sum() const {
        long sum = 0;
        for (uint8_t b : Flash.CODEROM) sum += b;
        for (uint8_t b : Flash.DATAFLASH) sum += b;
        return sum;
    }

    NiceMock<MockBoard> board;
    LinkWorld world;
};

TEST_F(MotFileTest, FileListWithTrailingComma) {
    const std::string a = Write("a.mot", Line(1, 0x0000, {1, 2, 3, 4}) + "\nS9030000FC\n");
    const std::string b = Write("b.mot", Line(2, 0xF1400, {5, 6, 7, 8}) + "\nS804000000FB\n");
    long sum = -1;
    // The trailing comma leaves an empty name, which the list split drops, so exactly the two
    // files load in one call.
    ASSERT_TRUE(Flash.ReadMotFile((a + "," + b + ",").c_str(), TARGET_ALL, 0, &sum));
    EXPECT_EQ(Flash.CODEROM[3], 4);
    // Address 0xF1400 lands at offset 0x400 of DATAFLASH, so the data flash is expected to start
    // at 0xF1000.
    EXPECT_EQ(Flash.DATAFLASH[0x400], 5);
    EXPECT_EQ(sum, Sum());
    // Every byte of the two images reads 0xFF except the eight loaded ones: 135168 bytes times
    // 0xFF, less 8 times 0xFF for the replaced bytes, plus their values 1 through 8, which add up
    // to 36.
    EXPECT_EQ(sum, 135168L * 0xFF - (0xFF * 8 - (1 + 2 + 3 + 4 + 5 + 6 + 7 + 8)));
    // Each file's four bytes form one word-aligned run, so the two files give exactly two write
    // records.
    ASSERT_EQ(Flash.recordCount, 2);
    EXPECT_EQ(Flash.writeRecords[1].address, 0xF1400);
    // Only the second of the four flags is set, the one that holds data-flash offset 0x400, the
    // only data-flash place written.
    EXPECT_EQ(std::vector<uint8_t>(Flash.dataFlashBlockUsed, Flash.dataFlashBlockUsed + 4),
              (std::vector<uint8_t>{0, 1, 0, 0}));
    EXPECT_TRUE(world.ui.Texts().empty());
}

// Each failed load shows exactly one message and leaves the caller's sum as it was, which is why
// every sum starts at -1.
TEST_F(MotFileTest, ErrorsShowTheirMessageAndKeepTheSum) {
    struct Case {
        std::string text;
        const char* message;
    } cases[] = {
        {Line(1, 0, {1}), "file read error!"},
        {Line(3, 0, {1}) + "\nS9030000FC\n", "file error ! (format wrong)"},
        {Line(2, 0xF2000, {1}) + "\nS9030000FC\n", "file address error! "},
        {"S1130000000102030405060708090A0B0C0D0E0F75\nS9030000FC\n", "file error ! (sum error)"},
    };
    // The cases in turn: an S1 file without an end record, an S3 record, an S2 record at 0xF2000
    // just past the data flash, and a 16-byte S1 whose checksum is 75 where 74 is right.
    for (const Case& c : cases) {
        // Cleared for each case so the comparison below sees only that case's message.
        world.ui.ClearRecord();
        long sum = -1;
        EXPECT_FALSE(Flash.ReadMotFile(Write("bad.mot", c.text).c_str(), TARGET_ALL, 0, &sum));
        EXPECT_EQ(world.ui.Texts(), std::vector<std::string>{c.message});
        EXPECT_EQ(sum, -1);
    }
    world.ui.ClearRecord();
    long sum = -1;
    // A name that does not exist and an empty name are both open errors, and each shows its own
    // message.
    EXPECT_FALSE(Flash.ReadMotFile(world.dir.PathOf("missing.mot").c_str(), TARGET_ALL, 0, &sum));
    EXPECT_FALSE(Flash.ReadMotFile("", TARGET_ALL, 0, &sum));
    EXPECT_EQ(world.ui.Texts(), (std::vector<std::string>{"file open error!", "file open error!"}));
}

TEST_F(MotFileTest, EncipheredFilesEndWithoutS9AndLoadTogether) {
    const std::string first = Line(1, 0x0100, {0x11, 0x22, 0x33, 0x44}) + "\r\n";
    const std::string second = Line(2, 0xF1000, {0x55, 0x66, 0x77, 0x88}) + "\r\nS804000000FB\r\n";
    const std::string plain = Write("plain.mot", first);
    long sum = 0;
    // A plain .mot file still needs its end record; only the enciphered form may end without S8 or
    // S9.
    EXPECT_FALSE(Flash.ReadMotFile(plain.c_str(), TARGET_ALL, 0, &sum));
    EXPECT_EQ(world.ui.LastText(), "file read error!");
    world.ui.ClearRecord();

    // The .vqf extension selects the decipher path; first has no end record at all and second ends
    // with S8.
    const std::string a = WriteEnciphered("a.vqf", first);
    const std::string b = WriteEnciphered("b.vqf", second);
    // Both files load into the same images in one call, so the first file's bytes stay where the
    // second does not write.
    ASSERT_TRUE(Flash.ReadMotFile((a + "," + b).c_str(), TARGET_ALL, 0, &sum));
    EXPECT_EQ(Flash.CODEROM[0x103], 0x44);
    EXPECT_EQ(Flash.DATAFLASH[3], 0x88);
    EXPECT_TRUE(world.ui.Texts().empty());

    // A damaged enciphered file is a read error, never an empty image taken as success.
    EXPECT_FALSE(Flash.ReadMotFile(Write("broken.vqf", "0011ZZ\r\n").c_str(), TARGET_ALL, 0, &sum));
    EXPECT_EQ(world.ui.LastText(), "file read error!");
}

// Each case pairs the current destination, the target area and the bank with where a record at
// from lands. With destination 1, TARGET_ALL and bank 1 swap 0x0800 and 0x1800 but leave 0x2000;
// TARGET_CODE_ROM moves only 0x1800 down; TARGET_FW_DUAL_BANK swaps with bank 0, not bank 1;
// TARGET_FWUP_FW moves 0x0000 to 0x1000 on bank 1; TARGET_FIXED and destination 2 move nothing.
TEST_F(MotFileTest, DualBankRemap) {
    struct Case {
        int dest;
        TARGET_AREA area;
        int bank;
        uint32_t from, to;
    } cases[] = {
        {1, TARGET_ALL, 1, 0x0800, 0x1800},          {1, TARGET_ALL, 1, 0x1800, 0x0800},
        {1, TARGET_ALL, 1, 0x2000, 0x2000},          {1, TARGET_FW_NO_LIMIT, 1, 0x0800, 0x1800},
        {1, TARGET_ALL, 0, 0x0800, 0x0800},          {1, TARGET_CODE_ROM, 1, 0x1800, 0x0800},
        {1, TARGET_CODE_ROM, 1, 0x0800, 0x0800},     {1, TARGET_FW_DUAL_BANK, 0, 0x0800, 0x1800},
        {1, TARGET_FW_DUAL_BANK, 1, 0x0800, 0x0800}, {1, TARGET_FWUP_FW, 1, 0x0000, 0x1000},
        {1, TARGET_FWUP_FW, 0, 0x0000, 0x0000},      {1, TARGET_FIXED, 1, 0x0800, 0x0800},
        {2, TARGET_ALL, 1, 0x0800, 0x0800},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "dest " << c.dest << " area " << c.area << " bank " << c.bank
                                          << " 0x" << std::hex << c.from);
        // curDest is global state that ReadMotFile reads, so it is set before each load and keeps
        // the last case's value afterwards.
        XmlFile.curDest = c.dest;
        const std::string f = Write("x.mot", Line(1, c.from, {0xA5, 0xA5, 0xA5, 0xA5}) + "\nS9030000FC\n");
        // A null sum pointer is accepted where the caller needs no total.
        ASSERT_TRUE(Flash.ReadMotFile(f.c_str(), c.area, c.bank, nullptr));
        EXPECT_EQ(Flash.CODEROM[c.to], 0xA5);
        ASSERT_EQ(Flash.recordCount, 1);
        // The write record carries the remapped address, not the one written in the file.
        EXPECT_EQ(Flash.writeRecords[0].address, int(c.to));
    }
}

TEST_F(MotFileTest, ImageNeedingTooManyRecordsIsRefused) {
    // Every other 32-bit word set over 48 KB: 6144 records.
    std::string text;
    // Each four set bytes are followed by an erased word, so no two records can merge: 0xC000 / 8
    // = 6144 records.
    for (uint32_t a = 0; a < 0xC000; a += 8) text += Line(1, a, {0, 0, 0, 0}) + "\n";
    text += "S9030000FC\n";
    long sum = -1;
    EXPECT_FALSE(Flash.ReadMotFile(Write("scattered.mot", text).c_str(), TARGET_ALL, 0, &sum));
    // The refusal leaves no partial table behind and shows only the dedicated message.
    EXPECT_EQ(Flash.recordCount, 0);
    EXPECT_EQ(sum, -1);
    EXPECT_EQ(world.ui.Texts(), std::vector<std::string>{Flash.motMessages.tooManyRecords});
}

// ---------------------------------------------------------------------------------------------------------
// Files of other tools

class ForeignFiles : public MotFileTest {
  protected:
    // 100 KB of noise with an erased stretch, at flash address 0.
    void SetUp() override {
        MotFileTest::SetUp();
        // The fixed seed makes the noise, and so every tool's output, the same on each run.
        std::mt19937 rng(7);
        image.resize(100 * 1024);
        for (auto& b : image) b = uint8_t(rng());
        // This 1 KB run of 0xFF inside the data must still come through from the file byte for
        // byte.
        std::fill(image.begin() + 0x3000, image.begin() + 0x3400, 0xFF);
        binary = world.dir.Write("image.bin", std::string(image.begin(), image.end()));
    }
    std::string Run(const std::string& command, const std::string& out) {
        const std::string path = world.dir.PathOf(out);
        // The command names its own output file; this only silences its output, requires exit
        // status 0 and returns the path the command was told to write.
        EXPECT_EQ(std::system((command + " >/dev/null 2>&1").c_str()), 0) << command;
        return path;
    }
    // The file loads to exactly bytes at the start of the image (code flash or data flash); the rest erased.
    void ExpectIdentical(const std::string& file, const std::vector<uint8_t>& bytes, bool dataFlash = false) {
        SCOPED_TRACE(file);
        world.ui.ClearRecord();
        // The bytes are compared from offset 0 of whichever area they land in; everything after
        // them must still read 0xFF.
        ASSERT_TRUE(Flash.ReadMotFile(file.c_str(), TARGET_ALL, 0, nullptr));
        const uint8_t* begin = dataFlash ? Flash.DATAFLASH : Flash.CODEROM;
        const uint8_t* end = begin + (dataFlash ? DATAFLASH_SIZE : CODEROM_SIZE);
        EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), begin));
        EXPECT_TRUE(std::all_of(begin + bytes.size(), end, [](uint8_t b) { return b == 0xFF; }));
    }
    void ExpectFormatError(const std::string& file) {
        world.ui.ClearRecord();
        EXPECT_FALSE(Flash.ReadMotFile(file.c_str(), TARGET_ALL, 0, nullptr));
        EXPECT_EQ(world.ui.Texts(), std::vector<std::string>{"file error ! (format wrong)"}) << file;
    }
    std::vector<uint8_t> image;
    std::string binary;
};

TEST_F(ForeignFiles, GnuObjcopy) {
    // Skipped, not failed, where the tool is not installed.
    if (!HaveTool("objcopy")) GTEST_SKIP() << "objcopy is not installed";
    const std::string in = "objcopy -I binary -O srec " + binary + " ";
    ExpectIdentical(Run(in + world.dir.PathOf("default.srec"), "default.srec"), image);  // S2 for 100 KB
    ExpectIdentical(Run(in + "--srec-len=64 " + world.dir.PathOf("len64.srec"), "len64.srec"), image);
    ExpectIdentical(Run(in + "--srec-len=1 " + world.dir.PathOf("len1.srec"), "len1.srec"), image);
    // Forced S3 records carry 32-bit addresses, a type the reader refuses.
    ExpectFormatError(Run(in + "--srec-forceS3 " + world.dir.PathOf("s3.srec"), "s3.srec"));

    // S1 for a small image; S2 for one in data flash.
    const std::vector<uint8_t> small(image.begin(), image.begin() + 0x800);
    const std::string smallBin = world.dir.Write("small.bin", std::string(small.begin(), small.end()));
    ExpectIdentical(
        Run("objcopy -I binary -O srec " + smallBin + " " + world.dir.PathOf("s1.srec"), "s1.srec"), small);
    // A 2 KB image at address 0 fits 16-bit addresses, so objcopy writes only S1 data records; no
    // line starting S2 proves it.
    EXPECT_EQ(world.dir.Read("s1.srec").find("\nS2"), std::string::npos);
    // Shifting the addresses to 0xF1000 needs 24-bit S2 records and places the image at the start
    // of the data flash.
    ExpectIdentical(Run("objcopy -I binary -O srec --change-addresses 0xF1000 " + smallBin + " " +
                            world.dir.PathOf("df.srec"),
                        "df.srec"),
                    small, true);
}

TEST_F(ForeignFiles, SrecCat) {
    if (!HaveTool("srec_cat")) GTEST_SKIP() << "srec_cat is not installed";
    // The execution start address makes srec_cat write an end record, without which the load
    // fails, as open.srec shows below.
    const std::string in = "srec_cat " + binary + " -binary -execution-start-address=0 -o ";
    // Leaving out the data count keeps srec_cat from writing the S5 record that the reader
    // refuses.
    ExpectIdentical(Run(in + world.dir.PathOf("sc.srec") + " -motorola -disable=data-count", "sc.srec"),
                    image);
    // A line length of 46 characters changes where the records split; the loaded image must stay
    // the same.
    ExpectIdentical(Run(in + world.dir.PathOf("sc46.srec") + " -motorola -line-length=46 -disable=data-count",
                        "sc46.srec"),
                    image);
    // The data-flash image in S2 records with an S8 end record.
    const std::vector<uint8_t> small(image.begin(), image.begin() + 0x800);
    const std::string smallBin = world.dir.Write("small.bin", std::string(small.begin(), small.end()));
    // The offset and a three-byte address length give S2 records at 0xF1000, followed by an S8 end
    // record.
    ExpectIdentical(Run("srec_cat " + smallBin + " -binary -offset 0xF1000 -o " + world.dir.PathOf("df.mot") +
                            " -motorola -address-length=3 -disable=data-count -execution-start-address=0",
                        "df.mot"),
                    small, true);
    EXPECT_NE(world.dir.Read("df.mot").find("\nS804000000FB"), std::string::npos);
    // srec_cat's record count (S5) is not a type the readers take.
    ExpectFormatError(Run(in + world.dir.PathOf("s5.srec") + " -motorola", "s5.srec"));
    // Without an execution start address srec_cat writes no end record.
    world.ui.ClearRecord();
    const std::string open = Run("srec_cat " + binary + " -binary -o " + world.dir.PathOf("open.srec") +
                                     " -motorola -disable=data-count",
                                 "open.srec");
    // A plain file without an end record is reported as a read error.
    EXPECT_FALSE(Flash.ReadMotFile(open.c_str(), TARGET_ALL, 0, nullptr));
    EXPECT_EQ(world.ui.Texts(), std::vector<std::string>{"file read error!"});
    // A four-byte address length makes srec_cat write S3 records, refused as a format error.
    ExpectFormatError(Run(
        in + world.dir.PathOf("s3.srec") + " -motorola -address-length=4 -disable=data-count", "s3.srec"));
}

}  // namespace

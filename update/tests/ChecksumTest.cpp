// The checksum calculator and the file encryption: the three sums, the area kinds, the loader's refusals,
// and the encrypted file's records.
#include <filesystem>

#include "update/Checksum.h"
#include "update/tests/UpdateWorld.h"

namespace {

using updtest::Range;

// The CRCs are checked against their values for the fixed string "123456789". WordSum adds
// little-endian 16-bit words and keeps the low 16 bits, so 0x0201 + 0xFFFF = 0x10200 gives 0x0200.
TEST(Checksum, StandardCheckValues) {
    const std::string check = "123456789";
    const auto* bytes = reinterpret_cast<const uint8_t*>(check.data());
    EXPECT_EQ(update::Crc8(bytes, check.size()), 0xF4);
    EXPECT_EQ(update::Crc16(bytes, check.size()), 0xBB3D);
    const uint8_t image[] = {0x01, 0x02, 0xFF, 0xFF, 0x10};
    // Start 0 and end 3 cover bytes 0 to 3, two words, so the expectations treat the end address
    // as inclusive.
    EXPECT_EQ(update::WordSum(image, sizeof image, 0, 3), (0x0201 + 0xFFFF) & 0xFFFF);
    EXPECT_EQ(update::WordSum(image, sizeof image, 1, 4), (0x0201 + 0xFFFF) & 0xFFFF);  // from the even address
    EXPECT_EQ(update::WordSum(image, sizeof image, 0, 2), 0x0201);  // an odd length drops a byte
}

struct KindCase {
    const char* name;
    bool dualBank;
    bool q7v;
    std::vector<Range> image;
    int kind;  // -1: refused as multiple areas
};

class AreaKinds : public ::testing::TestWithParam<KindCase> {};

// A refused load returns false, leaves areaKind at 0 and shows the multiple-area message. Any
// other load succeeds, even one that classifies nothing.
TEST_P(AreaKinds, LoadTellsTheArea) {
    const KindCase& c = GetParam();
    updtest::UpdateWorld world(updtest::kIni, c.dualBank);
    XmlFile.curInfo.Q7V = c.q7v ? 1 : 0;
    XmlFile.FW_Update.start_1 = 0x1000;  // the update firmware's first range, below the firmware
    // Set here so every case classifies against the same address info.
    XmlFile.Adr_Info = {0xD7FC, 0xDFFC, 0x1E3FC, 0, 2, 0xD7FB, 0xDFFB, 0x1CFFF};
    const std::string path = world.Write("area.mot", c.image);
    update::CChecksumCalc calc;
    const bool loaded = calc.ReadMotFile({path}, update::GeometryFromStore());
    EXPECT_EQ(loaded, c.kind >= 0);
    EXPECT_EQ(calc.areaKind, c.kind >= 0 ? c.kind : 0);
    if (c.kind < 0) {
        EXPECT_EQ(world.ui.LastText(), update::kMultipleAreaMessage);
    }
}

// In the last row, start_1 is 0x1000 and the dual-bank image lies below it, so loading succeeds
// but gives KIND_NONE.
const KindCase kKindCases[] = {
    {.name = "Firmware", .dualBank = false, .q7v = false, .image = {{0, 0x100}}, .kind = update::KIND_FW},
    {.name = "Fixed",
     .dualBank = false,
     .q7v = false,
     .image = {{0xD800, 0x100}},
     .kind = update::KIND_FIXED},
    {.name = "FirmwareAndFixed",
     .dualBank = false,
     .q7v = false,
     .image = {{0, 16}, {0xD800, 16}},
     .kind = -1},
    {.name = "DualBankFixedAndQ7v",
     .dualBank = true,
     .q7v = true,
     .image = {{0xD800, 16}, {0x1E000, 16}},
     .kind = update::KIND_FIXED_Q7V},
    {.name = "DualBankBelowUpdateStartIsNotClassified",
     .dualBank = true,
     .q7v = false,
     .image = {{0, 16}},
     .kind = update::KIND_NONE},
};
INSTANTIATE_TEST_SUITE_P(Table, AreaKinds, ::testing::ValuesIn(kKindCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The expected text is computed independently: 0x800 bytes give 0x400 little-endian words, summed
// into 16 bits and printed as 0x%04X.
TEST(Checksum, FixedFileShowsTheWordSumOfTheFixedArea) {
    updtest::UpdateWorld world;
    const Range fixed{0xD800, 0x800};
    const std::string path = world.Write("fixed.mot", {fixed});
    update::CChecksumCalc calc;
    ASSERT_TRUE(calc.ReadMotFile({path}, update::GeometryFromStore()));
    const std::vector<uint8_t> b = updtest::Bytes(fixed);
    uint16_t sum = 0;
    for (size_t i = 0; i + 1 < b.size(); i += 2) sum = uint16_t(sum + (b[i] | b[i + 1] << 8));
    char text[8];
    std::snprintf(text, sizeof text, "0x%04X", sum);
    EXPECT_EQ(calc.ResultText(), text);
}

// A bad file after a good one still fails the whole load and leaves areaKind at KIND_NONE, so the
// partly read image is not classified.
TEST(Checksum, LoaderRefusalsEndTheLoad) {
    updtest::UpdateWorld world;
    update::CChecksumCalc calc;
    const std::string good = world.Write("good.mot", {{0xD800, 16}});
    const std::string badSum =
        world.dir.Write("bad.mot", "S113D810000102030405060708090A0B0C0D0E0F00\nS9030000FC\n");
    EXPECT_FALSE(calc.ReadMotFile({good, badSum}, update::GeometryFromStore()));
    EXPECT_EQ(world.ui.LastText(), "file error ! (sum error)");
    EXPECT_EQ(calc.areaKind, update::KIND_NONE);
    // An S3 record followed by an end record is refused with the format message.
    const std::string s3 = world.dir.Write("s3.mot", "S30500000000FA\nS9030000FC\n");
    EXPECT_FALSE(calc.ReadMotFile({s3}, update::GeometryFromStore()));
    EXPECT_EQ(world.ui.LastText(), "file error ! (format wrong)");
}

// A list of eleven names is refused. Empty entries from doubled or trailing commas are dropped,
// and each name is joined to the folder with a slash.
TEST(Checksum, ElevenNamesAreRefusedAndEmptyNamesSkipped) {
    std::vector<std::string> paths;
    EXPECT_FALSE(update::ResolveNames("a,b,c,d,e,f,g,h,i,j,k", "/f", paths));
    ASSERT_TRUE(update::ResolveNames("a.mot,,b.mot,", "/f", paths));
    EXPECT_EQ(paths, (std::vector<std::string>{"/f/a.mot", "/f/b.mot"}));
}

// The 40-byte span from 0x0FF0 crosses 0x1000, so it must come out as 16 bytes before that address
// and 24 after. In S2 records the count byte adds 3 address bytes and 1 sum byte, giving 0x14 =
// 20, 0x1C = 28, and 0x0C = 12 for the 8 Own bytes.
TEST(Encryption, RecordsStopAtTheBankEdgeAndDataFlashIsKept) {
    updtest::UpdateWorld world;
    update::CFileEncryptor enc;
    const std::string code = world.Write("code.mot", {{0x0FF0, 40}});
    const std::string own = world.Write("own.mot", {{0xF1800, 8}});
    ASSERT_TRUE(enc.ReadMotFileForEncrypt({code, own}));
    const std::string text = enc.EncryptText();
    EXPECT_NE(text.find("\nS2140"
                        "00FF0"),
              std::string::npos)
        << text;                                                      // 16 bytes at 0x0FF0
    EXPECT_NE(text.find("\nS21C001000"), std::string::npos) << text;  // 24 bytes at 0x1000
    EXPECT_NE(text.find("\nS20C0F1800"), std::string::npos) << text;  // the Own data too
    EXPECT_EQ(enc.MakeEncryptedFile(world.dir.Path()), "Succeeded to make encrypted file.");
    // The file loads back as the same image.
    std::string cipher = platform::ReadWholeFile(world.dir.Path() + "/" + update::kEncryptedName), plain;
    // The deciphered file must equal EncryptText, so the file holds exactly the records checked
    // above.
    ASSERT_EQ(XmlFile.Decript(cipher, EN_DECRYPT_DATA, plain), 1);
    EXPECT_EQ(plain, text);
}

// An enciphered file is no S-record text: the encryption, which reads plain files, says why as it says it of
// any such text.
TEST(Encryption, AnEncipheredFileIsAFormatOrSumError) {
    updtest::UpdateWorld world;
    update::CFileEncryptor enc;
    ASSERT_TRUE(enc.ReadMotFileForEncrypt({world.Write("code.mot", {{0x1000, 64}})}));
    ASSERT_EQ(enc.MakeEncryptedFile(world.dir.Path()), "Succeeded to make encrypted file.");
    const std::string vqf = world.dir.Path() + "/" + update::kEncryptedName;
    // Clears earlier texts so that LastText is the one this read shows.
    world.ui.ClearRecord();
    EXPECT_FALSE(enc.ReadMotFileForEncrypt({vqf}));
    const std::string said = world.ui.LastText();
    // Either message is accepted, since which check fails first depends on the cipher bytes.
    EXPECT_TRUE(said == "file error ! (format wrong)" || said == "file error ! (sum error)") << said;
}

// A file with only its header and end record reads, but making the encrypted file is then refused
// and leaves no file; a hex line that is no S-record is refused at reading.
TEST(Encryption, EmptyImageAndEncryptedInputAreRefused) {
    updtest::UpdateWorld world;
    update::CFileEncryptor enc;
    const std::string empty = world.dir.Write("empty.mot", "S0030000FC\nS9030000FC\n");
    ASSERT_TRUE(enc.ReadMotFileForEncrypt({empty}));
    EXPECT_NE(enc.MakeEncryptedFile(world.dir.Path()), "Succeeded to make encrypted file.");
    EXPECT_FALSE(std::filesystem::exists(world.dir.Path() + "/" + update::kEncryptedName));
    const std::string vqf = world.dir.Write("x.vqf", "0011AABB\n");
    EXPECT_FALSE(enc.ReadMotFileForEncrypt({vqf}));
}

}  // namespace

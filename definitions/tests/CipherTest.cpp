// The file cipher: round trips, agreement with the openssl command, key files, and damaged input.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "TestSupport.h"

namespace {

using deftest::StoreTest;

// Each text must come back byte for byte through Encript and Decript with the data key: empty
// text, a line with its newline, multi-byte UTF-8 characters, and a text longer than 5000 bytes
// with CRLF.
TEST_F(StoreTest, EncriptThenDecriptWithDataVariantGivesTheTextBack) {
    const std::string texts[] = {"", "S00600004844521B\n",
                                 "Temperature 25 \xC2\xB0"
                                 "C, \xE6\xB8\xA9\xE5\xBA\xA6",
                                 std::string(5000, 'x') + "\r\nend"};
    for (const std::string& plain : texts) {
        std::string hex, back;
        ASSERT_EQ(XmlFile.Encript(plain, hex), 1);
        // Ciphertext is whole 8-byte blocks, so 16 hex digits per block. Even the empty text must
        // give at least one block, because Decript rejects an empty ciphertext (see the
        // damaged-text cases).
        EXPECT_EQ(hex.size() % 16, 0u);
        EXPECT_EQ(hex.find_first_not_of("0123456789ABCDEF"), std::string::npos) << "upper-case hex only";
        EXPECT_EQ(XmlFile.Decript(hex, EN_DECRYPT_DATA, back), 1);
        EXPECT_EQ(back, plain);
    }
    // A successful round trip must not show any message box.
    EXPECT_TRUE(ui.Texts().empty());
}

TEST_F(StoreTest, VariantsUseTheirOwnKeysAndAnyOtherTypeMeansDefinitions) {
    const std::string plain = "<SBS/>";
    std::string data, out, error;
    ASSERT_EQ(XmlFile.Encript(plain, data), 1);
    // Encript always uses key variant 1, so its output must equal the helper's variant-1
    // encipherment.
    EXPECT_EQ(data, deftest::Encipher(plain, 1));
    // Deciphering data text with the definition key fails cleanly: no garbage comes back.
    EXPECT_EQ(XmlFile.Decript(data, EN_DECRYPT_XML, out, &error), 0);
    EXPECT_TRUE(out.empty());
    EXPECT_NE(error.find("wrong key"), std::string::npos) << error;
    // Any type other than EN_DECRYPT_DATA, here 7, selects the definition key, so variant-0 text
    // reads back.
    EXPECT_EQ(XmlFile.Decript(deftest::Encipher(plain, 0), static_cast<EN_DECRYPT_TYPE>(7), out), 1);
    EXPECT_EQ(out, plain);
    EXPECT_TRUE(ui.Texts().empty()) << "a damaged text shows no box of the store";
}

TEST_F(StoreTest, ReadersJoinLinesAndAcceptLowerCase) {
    std::string hex = deftest::Encipher("<MEM>line one\nline two</MEM>");
    std::string wrapped;
    // Splits the hex into 10-digit pieces and alternates separators. At i = 0 and 20 (i % 20 == 0)
    // it appends " \n\t", and at i = 10 and 30 it appends "\r\n". Decript must drop every
    // separator, not only line ends.
    for (size_t i = 0; i < hex.size(); i += 10) wrapped += hex.substr(i, 10) + (i % 20 ? "\r\n" : " \n\t");
    std::string lower = hex;
    // Lower-case digits must be accepted even though Encript writes only upper case.
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const std::string& text : {wrapped, lower}) {
        std::string out;
        EXPECT_EQ(XmlFile.Decript(text, EN_DECRYPT_XML, out), 1);
        EXPECT_EQ(out, "<MEM>line one\nline two</MEM>");
    }
}

TEST_F(StoreTest, DamagedTextFailsCleanlyWithItsReason) {
    const std::string good = deftest::Encipher("<SBS><Info num=\"0\"/></SBS>");
    std::string flipped = good;
    // Changing the last hex digit alters only the final cipher block. The length and hex checks
    // still pass, so only deciphering can reject it.
    flipped[flipped.size() - 1] = flipped.back() == '0' ? '1' : '0';
    struct Case {
        std::string text;
        std::string reason;
    } const cases[] = {
        {"", "no enciphered text"},
        {good.substr(0, good.size() - 1), "odd number of hexadecimal digits"},
        {good.substr(0, good.size() - 2), "not a whole number of cipher blocks"},
        {good.substr(0, good.size() - 16), "wrong key or damaged text"},  // truncated at a block edge
        {good.substr(0, 10) + "G" + good.substr(11), "not hexadecimal text"},
        {flipped, "wrong key or damaged text"},
        {deftest::Encipher(std::string("a\0b", 3)), "not UTF-8"},
        {deftest::Encipher("\xC3\x28 bad"), "not UTF-8"},
    };
    for (const Case& c : cases) {
        // `out` starts non-empty to prove that Decript clears it on every failure, not only when
        // it writes nothing.
        std::string out = "stale", error;
        EXPECT_EQ(XmlFile.Decript(c.text, EN_DECRYPT_XML, out, &error), 0) << c.reason;
        EXPECT_TRUE(out.empty()) << c.reason;
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
}

TEST(Utf8, AcceptsWellFormedTextOnly) {
    struct Case {
        std::string text;
        bool ok;
    } const cases[] = {
        {"", true},
        {"plain ASCII text longer than eight bytes", true},
        {"\xC2\xB0", true},
        {"\xE2\x82\xAC", true},
        {"\xF0\x9F\x94\x8B", true},
        {"\xEF\xBB\xBF<SBS/>", true},
        {std::string("abcdefgh\0", 9), false},
        {"\xC0\xAF", false},          // overlong
        {"\xED\xA0\x80", false},      // surrogate
        {"\xF4\x90\x80\x80", false},  // beyond U+10FFFF
        {"\xE2\x82", false},          // cut short
        {"\x80", false},
    };
    // Well-formed text, including a leading byte-order mark, must be accepted. Overlong forms,
    // surrogates, code points above U+10FFFF, cut-short sequences, a lone continuation byte and an
    // embedded NUL must be rejected.
    for (const Case& c : cases) EXPECT_EQ(definitions::IsUtf8Text(c.text), c.ok) << c.text;
}

// Each key-file fault must make Decript return 0 and show exactly one box that names both the
// fault and the key file's path.
TEST_F(StoreTest, KeyFileProblemsAreReportedAndStopTheCipher) {
    struct Case {
        std::string content;  // empty: no key file
        std::string message;
    } const cases[] = {
        {"", "The key file of the cipher cannot be read!"},
        {"[tvkcrypt]\nKey0=" + std::string(deftest::kKey0) + "\nIV=" + deftest::kIv + "\n",
         "The key file of the cipher has no Key1 in section [tvkcrypt]!"},
        {"[other]\nKey0=1\n", "The key file of the cipher has no Key0 in section [tvkcrypt]!"},
        {"[tvkcrypt]\nKey0=" + std::string(deftest::kKey0) + "\nKey1=" + deftest::kKey1 +
             "\nIV=FDF9C9AC3C9A90\n",
         "IV must be 16 hexadecimal digits!"},
        {"[tvkcrypt]\nKey0=" + std::string(deftest::kKey0).replace(5, 1, "Z") + "\nKey1=" + deftest::kKey1 +
             "\nIV=" + deftest::kIv + "\n",
         "Key0 must be 48 hexadecimal digits!"},
    };
    for (const Case& c : cases) {
        std::string keyPath = temp.PathOf("configuration/tvkcrypt.key");
        // Removes the previous case's file, so an empty `content` really means no key file exists.
        std::remove(keyPath.c_str());
        if (!c.content.empty()) Write("configuration/tvkcrypt.key", c.content);
        XmlFile.SetKeyFile("");  // read afresh
        std::string out;
        EXPECT_EQ(XmlFile.Decript(deftest::Encipher("x"), EN_DECRYPT_XML, out), 0);
        ASSERT_EQ(ui.Texts().size(), 1u) << c.message;
        EXPECT_NE(ui.LastText().find(c.message), std::string::npos) << ui.LastText();
        EXPECT_NE(ui.LastText().find(keyPath), std::string::npos) << "the message names the file";
        ui.ClearRecord();
    }
}

// Section and key names match regardless of case, and spaces around a key name and its value are
// ignored. The second file shows this by loading.
TEST_F(StoreTest, AnotherKeyFileReadsDefinitionsEncipheredWithOtherKeys) {
    const std::string other =
        "[TVKCRYPT]\n key0 = 0123456789ABCDEFFEDCBA987654321000112233445566778\n"
        "KEY1=1111111111111111222222222222222233333333333333334\nIV=0011223344556677\n";
    // Malformed on purpose above (49 digits); the fixed file below is valid and differs from the default.
    Write("other.key", other);
    XmlFile.SetKeyFile(temp.PathOf("other.key"));
    std::string out;
    // The first file's Key0 has 49 digits, so Encript fails with the Key0 message. Key1 is also
    // malformed but is not reported in the same call.
    EXPECT_EQ(XmlFile.Encript("x", out), 0);
    EXPECT_TRUE(ui.Shown("Key0 must be 48 hexadecimal digits!"));
    ui.ClearRecord();

    Write("other.key",
          "[TVKCRYPT]\n key0 = 0123456789ABCDEFFEDCBA98765432100011223344556677\n"
          "KEY1=111111111111111122222222222222223333333333333333\nIV=0011223344556677\n");
    // Setting the path again, even to the same file, makes the next cipher call read the rewritten
    // keys.
    XmlFile.SetKeyFile(temp.PathOf("other.key"));
    std::string hex;
    ASSERT_EQ(XmlFile.Encript("own keys", hex), 1);
    // Other keys must give a ciphertext that differs from the default variant-1 result, yet still
    // read back with the same file.
    EXPECT_NE(hex, deftest::Encipher("own keys", 1));
    EXPECT_EQ(XmlFile.Decript(hex, EN_DECRYPT_DATA, out), 1);
    EXPECT_EQ(out, "own keys");
}

// A file enciphered by the openssl command with the configured key and IV reads back.
TEST_F(StoreTest, FileEncipheredByOpensslReadsBack) {
    // The test is skipped when the openssl command cannot be found.
    if (std::system("command -v openssl >/dev/null 2>&1") != 0) GTEST_SKIP() << "openssl is not installed";
    const std::string xml = deftest::SbsXml("num=\"1\"", deftest::CodeXml("09", "Voltage", "Dec"));
    std::string plainPath = Write("plain.xml", xml);
    std::string rawPath = temp.PathOf("raw.bin");
    for (int variant : {0, 1}) {
        std::string command = "openssl enc -des-ede3-cbc -K " +
                              std::string(variant ? deftest::kKey1 : deftest::kKey0) + " -iv " +
                              deftest::kIv + " -in '" + plainPath + "' -out '" + rawPath + "'";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        std::ifstream in(rawPath, std::ios::binary);
        std::string raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::string hex;
        // The raw cipher bytes become the hex text that the store reads.
        definitions::BytesToHex(raw, hex);
        std::string out;
        EXPECT_EQ(XmlFile.Decript(hex, static_cast<EN_DECRYPT_TYPE>(variant), out), 1);
        EXPECT_EQ(out, xml);
        if (variant == 0) {
            // The same bytes as the store's own cipher, and loadable as a definition.
            EXPECT_EQ(hex, deftest::Encipher(xml, 0));
            // The hex is written as the standard SBS definition file, and loading it must yield
            // the single command that the XML defines.
            std::string path = Write("configuration/sbs/SBS_STD.bin", hex);
            EXPECT_EQ(XmlFile.ParseXmlFile_SBS_STD(path), 1);
            EXPECT_EQ(XmlFile.SbsCmdNum, 1);
        }
    }
    EXPECT_TRUE(ui.Texts().empty());
}

}  // namespace

/*
 * Gives definition tests a fixture whose store lives in a temporary application folder holding the
 * key file, plus key and cipher helpers and string builders for small SBS and MEM definitions.
 * SetUp points the application folder at the temporary folder, writes the key file there and only
 * then creates the store; TearDown destroys the store.
 */
#include "TestSupport.h"

#include "platform/AppFolder.h"

namespace deftest {

// These three hex constants are the same text as the Key0, Key1 and IV lines of kKeyFile, so
// TestKeys yields the keys held by the fixture's key file.
const char kKey0[] = "7ABE18139E37F13CD759B3ECF8BD4135DA7E1A54D50DD563";
const char kKey1[] = "39A1B8E20B8A236D871904ADF72CF1E401F2CD87CCF5CB7C";
const char kIv[] = "FDF9C9AC3C9A9026";
const char kKeyFile[] =
    "; Key material of the definition and data-image cipher (Triple-DES CBC).\r\n"
    "[tvkcrypt]\r\n"
    "Key0=7ABE18139E37F13CD759B3ECF8BD4135DA7E1A54D50DD563\r\n"
    "Key1=39A1B8E20B8A236D871904ADF72CF1E401F2CD87CCF5CB7C\r\n"
    "IV=FDF9C9AC3C9A9026\r\n";

// Each hex string is decoded into bytes and copied into its key or IV array; the decode error text
// is not checked.
definitions::CipherKeys TestKeys() {
    definitions::CipherKeys k;
    std::string bytes, err;
    definitions::HexToBytes(kKey0, bytes, err);
    std::copy(bytes.begin(), bytes.end(), k.key[0]);
    definitions::HexToBytes(kKey1, bytes, err);
    std::copy(bytes.begin(), bytes.end(), k.key[1]);
    definitions::HexToBytes(kIv, bytes, err);
    std::copy(bytes.begin(), bytes.end(), k.iv);
    return k;
}

// A failing encipher is recorded as a non-fatal test failure carrying the cipher's error message,
// and the function still returns hex.
std::string Encipher(const std::string& plain, int variant) {
    definitions::Cipher cipher;
    std::string hex, err;
    EXPECT_TRUE(cipher.Encipher(plain, TestKeys(), variant, hex, err)) << err;
    return hex;
}

void StoreTest::SetUp() {
    platform::SetAppFolder(temp.Path());
    temp.Write("configuration/tvkcrypt.key", kKeyFile);
    CreateXmlFileObject();
}

void StoreTest::TearDown() { DestroyXmlFileObject(); }

std::string StoreTest::WriteBin(const std::string& relative, const std::string& xml, int variant) {
    return temp.Write(relative, Encipher(xml, variant));
}

std::vector<std::string> StoreTest::TakeTexts() {
    std::vector<std::string> texts = ui.Texts();
    ui.ClearRecord();
    return texts;
}

std::string SbsXml(const std::string& infoAttributes, const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<SBS>\n  <Info " + infoAttributes + "/>\n" + body +
           "</SBS>\n";
}

std::string CodeXml(const std::string& cmd, const std::string& name, const std::string& base,
                    const std::string& access, const std::string& inner) {
    std::string head = "  <Code cmd=\"" + cmd + "\" Name=\"" + name + "\" Unit=\"mV\" Unit2=\"\" Base=\"" +
                       base + "\" Access=\"" + access + "\"";
    // An empty inner makes a self-closing Code element; otherwise inner goes between the opening
    // and closing tags.
    return inner.empty() ? head + "/>\n" : head + ">" + inner + "</Code>\n";
}

std::string MemXml(const std::string& body, const std::string& infoAttributes) {
    return "<?xml version=\"1.0\"?>\n<MEM>\n  <Info Device=\"GLX7-N\" ver=\"1.05\" " + infoAttributes +
           "/>\n" + body + "</MEM>\n";
}

std::string ParamXml(const std::string& name, int bytes, const std::string& disp, const std::string& more) {
    // Unit="-" is added only when more carries no Unit= of its own, so a caller's unit never
    // produces a duplicate attribute.
    std::string unit = more.find("Unit=") == std::string::npos ? "Unit=\"-\" " : "";
    return "<Param Name=\"" + name + "\" Byte=\"" + std::to_string(bytes) + "\" Disp=\"" + disp + "\" " +
           unit + more + "/>";
}

}  // namespace deftest

// The examples of docs/definition-files.md are definitions the store accepts, and its key file is the one
// the tests use: the document a user writes definitions from stays true.
#include <fstream>
#include <iterator>

#include "TestSupport.h"

namespace {

using deftest::StoreTest;

// Code blocks of the document with the given language tag, in order.
std::vector<std::string> Blocks(const std::string& language) {
    // If the document cannot be opened, the string stays empty, no block is found, and the count
    // assertions below fail instead of reading past the end.
    std::ifstream in(TVK_DEFINITION_DOC);
    std::string doc((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> blocks;
    const std::string open = "```" + language + "\n";
    // Each match skips the opening fence and cuts up to the next triple backtick. A block without
    // a closing fence takes the rest of the text; end is then npos, so the next find returns npos
    // and the loop stops.
    for (size_t pos = doc.find(open); pos != std::string::npos; pos = doc.find(open, pos)) {
        pos += open.size();
        size_t end = doc.find("```", pos);
        blocks.push_back(doc.substr(pos, end - pos));
        pos = end;
    }
    return blocks;
}

TEST_F(StoreTest, DocumentedExamplesAreAccepted) {
    std::vector<std::string> xml = Blocks("xml");
    // Every index used below depends on this order of the blocks in the document.
    ASSERT_EQ(xml.size(), 5u) << "standard SBS, customer SBS, memory, KZF addition, Q7V addition";
    EXPECT_EQ(XmlFile.ParseSbsXmlText(xml[0], false), 1);
    EXPECT_EQ(XmlFile.SbsCmdNum, 4);
    // The customer definition is parsed after the standard one, with the second argument true, and
    // the checks that follow read the state both left.
    EXPECT_EQ(XmlFile.ParseSbsXmlText(xml[1], true), 1);
    EXPECT_EQ(XmlFile.SbsCmd[2].Extension, 1);
    EXPECT_EQ(XmlFile.SbsCmd[3].num, 2);
    EXPECT_EQ(XmlFile.ExtraFuncCmd, 0x70);
    EXPECT_EQ(XmlFile.PfCmd, ABSENT_CMD_CODE);

    std::string mem = xml[2];
    EXPECT_EQ(XmlFile.ParseMemXmlText(mem), 1);
    EXPECT_EQ(XmlFile.MemArea[AREA_FLEXIBLE].genreNum, 4);
    EXPECT_EQ(XmlFile.indexNum, 4);
    EXPECT_EQ(XmlFile.SENTRY3_info.table_num, 1);
    // The two addition blocks are spliced in just before the closing MEM tag, so they are parsed
    // as part of the memory definition rather than alone.
    mem.insert(mem.find("</MEM>"), xml[3] + xml[4]);
    EXPECT_EQ(XmlFile.ParseMemXmlText(mem), 1);
    EXPECT_EQ(XmlFile.MidNum, 2);
    EXPECT_EQ(XmlFile.MemArea[AREA_Q7V].paramNum, 2);

    ST_INFO info{};
    std::string err;
    // Both blocks are read into the same record, so fields given by the later block overwrite the
    // earlier ones; Memory 5 is the value left at the end.
    for (int i : {1, 2}) EXPECT_TRUE(CXmlFile::ParseInfoText(xml[i], info, err)) << err;
    EXPECT_EQ(info.Memory, 5);
    char key[128];
    // The six fields are joined with underscores, the same pattern the memory file names use in
    // the list tests.
    std::snprintf(key, sizeof key, "%s_%s_%s_%s_%s_%s", info.Device, info.Customer, info.Destination,
                  info.Model, info.ver, info.sub_ver);
    EXPECT_STREQ(key, "GLX7-N_KVR_Tamber_MXQ_1.05_1A");

    std::vector<std::string> csv = Blocks("csv");
    ASSERT_EQ(csv.size(), 2u);
    EXPECT_EQ(XmlFile.ParseSbsCsvText(csv[0]), 1);
    EXPECT_EQ(XmlFile.SbsCmdNum, 4);
    EXPECT_EQ(XmlFile.ParseMemCsvText(csv[1]), 1);
    EXPECT_EQ(XmlFile.MemArea[AREA_EXTRA].paramNum, 1);
    ST_CSV_INFO csvInfo{};
    EXPECT_TRUE(CXmlFile::ParseCsvInfoText(csv[1], csvInfo, err));
    EXPECT_STREQ(csvInfo.SubVersion, "1A");
    // None of the parses above may have raised a message box.
    EXPECT_TRUE(ui.Texts().empty()) << ui.LastText();
}

TEST_F(StoreTest, DocumentedKeyFileIsTheShippedOne) {
    std::vector<std::string> ini = Blocks("ini");
    ASSERT_EQ(ini.size(), 1u);
    Write("doc.key", ini[0]);
    // Compares the whole key objects as raw bytes, so every field of two loaded keys must match.
    auto bytes = [](const definitions::CipherKeys& k) {
        return std::string(reinterpret_cast<const char*>(&k), sizeof k);
    };
    definitions::CipherKeys documented, shipped;
    std::string err;
    // The documented block is written to a file and loaded by the same loader as the shipped key
    // file.
    ASSERT_TRUE(definitions::LoadKeyFile(temp.PathOf("doc.key"), documented, err)) << err;
    ASSERT_TRUE(definitions::LoadKeyFile(TVK_SHIPPED_KEY_FILE, shipped, err)) << err;
    EXPECT_EQ(bytes(documented), bytes(shipped));
    EXPECT_EQ(bytes(deftest::TestKeys()), bytes(shipped)) << "the tests encipher as the shipped files are";
}

}  // namespace

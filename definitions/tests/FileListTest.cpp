// The definition file lists and the information scan.
#include <cstring>

#include "TestSupport.h"
#include "platform/AppFolder.h"

namespace {

using deftest::MemXml;
using deftest::SbsXml;
using deftest::StoreTest;

// Builds a root element that holds one Info element with the given attribute text. This is the
// smallest file the information scan reads.
std::string InfoXml(const std::string& root, const std::string& attributes) {
    return "<" + root + "><Info " + attributes + "/></" + root + ">";
}

class ListTest : public StoreTest {
  protected:
    // Copies SbsBinEntries names, which include the standard definition, not SbsBinNum of them.
    std::vector<std::string> SbsNames() {
        std::vector<std::string> names;
        for (int i = 0; i < XmlFile.SbsBinEntries; ++i) names.push_back(XmlFile.SbsBinList[i]);
        return names;
    }
};

TEST_F(ListTest, ListsAreSortedAndTheStandardDefinitionComesLast) {
    // Only .bin names, upper-case BIN included, go into the binary lists, and .csv names go into
    // the CSV lists. notes.txt and readme are in neither.
    for (const char* name : {"sbs/SBS_STD.bin", "sbs/b#SBS.bin", "sbs/A#SBS.bin", "sbs/user.csv",
                             "sbs/notes.txt", "sbs/UPPER.BIN", "memory/m2#MEM.bin", "memory/m1#MEM.bin",
                             "memory/GLX7-N_User_Sample_1.05_1A_mem.csv", "memory/readme"})
        Write(std::string("configuration/") + name, "x");
    EXPECT_EQ(XmlFile.CreateXmlList(), 1);
    // Names sort by byte value, so "A#SBS" and "UPPER" come before "b#SBS". SBS_STD.bin moves to
    // the end whatever its sort position.
    EXPECT_EQ(SbsNames(), (std::vector<std::string>{"A#SBS.bin", "UPPER.BIN", "b#SBS.bin", "SBS_STD.bin"}));
    EXPECT_EQ(XmlFile.SbsBinNum, 3) << "the count leaves out SBS_STD.bin when other files exist";
    EXPECT_EQ(XmlFile.SbsBinEntries, 4);
    EXPECT_EQ(XmlFile.MemBinNum, 2);
    EXPECT_STREQ(XmlFile.MemBinList[0], "m1#MEM.bin");
    EXPECT_EQ(XmlFile.SbsCsvNum, 1);
    EXPECT_STREQ(XmlFile.SbsCsvList[0], "user.csv");
    EXPECT_EQ(XmlFile.MemCsvNum, 1);
    // MemCsvNum is 1, so index 1 lies past the listed entries.
    EXPECT_STREQ(XmlFile.MemCsvList[1], "") << "entries beyond the count are empty";
}

TEST_F(ListTest, CountRuleOfTheSbsList) {
    // Each case gives the bin files of the sbs folder and the expected count and entries. The
    // standard file counts only when it is the sole file, as the first and last cases show.
    struct Case {
        std::vector<std::string> files;
        int count, entries;
    } const cases[] = {
        {{"SBS_STD.bin"}, 1, 1},
        {{}, 0, 0},
        {{"x.bin"}, 1, 1},
        {{"SBS_STD.bin", "x.bin", "y.bin"}, 2, 3},
    };
    for (const Case& c : cases) {
        // Each case gets a fresh folder set as the application folder, so no file of an earlier
        // case is listed.
        platform::TempFolder folder;
        platform::SetAppFolder(folder.Path());
        for (const std::string& f : c.files) folder.Write("configuration/sbs/" + f, "x");
        EXPECT_EQ(XmlFile.CreateXmlList(), 1);
        EXPECT_EQ(XmlFile.SbsBinNum, c.count) << c.files.size();
        EXPECT_EQ(XmlFile.SbsBinEntries, c.entries) << c.files.size();
    }
}

TEST_F(ListTest, MoreFilesThanTheListsHoldAreReported) {
    // 1030 files per folder is six over the 1024 the lists hold. The zero-padded names make sort
    // order equal creation order.
    for (int i = 0; i < 1030; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "f%04d.bin", i);
        Write(std::string("configuration/memory/") + name, "x");
        Write(std::string("configuration/sbs/") + name, "x");
    }
    Write("configuration/sbs/SBS_STD.bin", "x");
    // Overfull lists are still filled to the limit, but CreateXmlList returns 0.
    EXPECT_EQ(XmlFile.CreateXmlList(), 0);
    EXPECT_EQ(XmlFile.MemBinNum, 1024);
    EXPECT_STREQ(XmlFile.MemBinList[1023], "f1023.bin");
    EXPECT_EQ(XmlFile.SbsBinEntries, 1024);
    // The sbs list keeps 1023 other files and puts SBS_STD.bin in the last slot, so entries stay
    // 1024 while the count is 1023.
    EXPECT_EQ(XmlFile.SbsBinNum, 1023);
    EXPECT_STREQ(XmlFile.SbsBinList[1023], "SBS_STD.bin") << "the standard definition keeps its place";
    // One box per overfull folder, sbs before memory, each naming the full folder path.
    EXPECT_EQ(ui.Texts(), (std::vector<std::string>{
                              "Too many definition files in " + temp.PathOf("configuration/sbs") +
                                  " (at most 1024)!\nOnly the first 1024 are listed.",
                              "Too many definition files in " + temp.PathOf("configuration/memory") +
                                  " (at most 1024)!\nOnly the first 1024 are listed."}));
}

TEST_F(ListTest, InformationScanReadsEveryInfoElement) {
    WriteBin("configuration/sbs/SBS_STD.bin",
             SbsXml("num=\"0\" Device=\"\" ver=\"1.00\" Customer=\"STD\"", ""));
    // This file has no Memory, startBlockNo or endBlockNo attribute, so its record takes the
    // defaults checked below: 3, 0 and 0x3F.
    WriteBin(
        "configuration/sbs/N#SBS.bin",
        SbsXml(
            "num=\"0\" Device=\"GLX7-N\" ver=\"1.05\" sub_ver=\"1A\" Customer=\"KVR\" Destination=\"Tamber\" "
            "Model=\"MXQ\" Pass=\"secret\"",
            ""));
    // Block numbers are hex text, so "7F" reads as 0x7F, and KZF="True" is stored as 1.
    WriteBin(
        "configuration/memory/GLX7-N_KVR_Tamber_MXQ_1.05_1A#MEM.bin",
        InfoXml("MEM",
                "Device=\"GLX7-N\" ver=\"1.05\" sub_ver=\"1A\" Customer=\"KVR\" Destination=\"Tamber\" "
                "Model=\"MXQ\" Memory=\"128k\" startBlockNo=\"4\" endBlockNo=\"7F\" Q7V=\"1\" KZF=\"True\" "
                "Lifetime_ext=\"0\""));
    ASSERT_EQ(XmlFile.CreateXmlList(), 1);
    EXPECT_EQ(XmlFile.ParseXmlFile_Information(), 1);
    EXPECT_TRUE(ui.Texts().empty());
    // Records follow list order: N#SBS.bin is index 0, and SBS_STD.bin was moved to index 1.
    const ST_INFO& n = XmlFile.SbsBinInfo[0];
    EXPECT_STREQ(n.Device, "GLX7-N");
    EXPECT_STREQ(n.Pass, "secret");
    EXPECT_EQ(n.Memory, 3) << "no Memory attribute";
    EXPECT_EQ(n.startBlockNo, 0);
    EXPECT_EQ(n.endBlockNo, 0x3F);
    EXPECT_STREQ(XmlFile.SbsBinInfo[1].Customer, "STD") << "the standard definition's record follows";
    const ST_INFO& m = XmlFile.MemBinInfo[0];
    EXPECT_STREQ(m.Destination, "Tamber");
    EXPECT_STREQ(m.Model, "MXQ");
    EXPECT_STREQ(m.sub_ver, "1A");
    EXPECT_EQ(m.Memory, 5);
    EXPECT_EQ(m.startBlockNo, 4);
    EXPECT_EQ(m.endBlockNo, 0x7F);
    EXPECT_EQ(m.Q7V, 1);
    EXPECT_EQ(m.KZF, 1);
    EXPECT_EQ(m.Lifetime_ext, 0);
    // Both counters stand at 3: two sbs bin files and one memory bin file were listed and read.
    EXPECT_EQ(XmlFile.scanListed.load(), 3);
    EXPECT_EQ(XmlFile.scanDone.load(), 3);
}

TEST_F(ListTest, MemorySizeCodes) {
    // Each size text maps to a code. The empty text leaves the Memory attribute out and gets the
    // default 3, the same as the code for 64k.
    const std::pair<const char*, int> table[] = {{"32k", 1}, {"48k", 2},  {"64k", 3},
                                                 {"96k", 4}, {"128k", 5}, {"", 3}};
    int i = 0;
    for (const auto& [text, code] : table) {
        std::string attr = *text ? std::string("Memory=\"") + text + "\"" : "";
        WriteBin("configuration/memory/m" + std::to_string(i++) + "#MEM.bin", InfoXml("MEM", attr));
    }
    // z#MEM.bin sorts after m0 to m5, so its record is index 6.
    WriteBin("configuration/memory/z#MEM.bin", InfoXml("MEM", "Device=\"GLX7-M\" Memory=\"256k\""));
    ASSERT_EQ(XmlFile.CreateXmlList(), 1);
    // One unknown size makes the scan return 0, while the other six records are still filled.
    EXPECT_EQ(XmlFile.ParseXmlFile_Information(), 0);
    for (int k = 0; k < 6; ++k) EXPECT_EQ(XmlFile.MemBinInfo[k].Memory, table[k].second) << table[k].first;
    EXPECT_EQ(ui.Texts(), std::vector<std::string>{"Memory size unknown ! <Memory = 256k>"});
    EXPECT_STREQ(XmlFile.MemBinInfo[6].Device, "") << "a failed file keeps an empty record";
    // The failed record stays zeroed, so Memory is 0, not the default 3 of a file without the
    // attribute.
    EXPECT_EQ(XmlFile.MemBinInfo[6].Memory, 0);
}

TEST_F(ListTest, DamagedFilesNeverStopTheScan) {
    const std::string good = InfoXml("MEM", "Device=\"GLX7-L\"");
    const std::string hex = deftest::Encipher(good);
    // Each case gives a file name, its content and the expected box: cut hex, non-hex text,
    // unbalanced XML, another key, no Info, a 16-character Device (the limit is 15) and an empty
    // file. The last file is good and raises no box.
    struct Case {
        std::string name, content, message;
    } const cases[] = {
        {"a_trunc.bin", hex.substr(0, hex.size() / 2 + 1),
         "The file cannot be deciphered!\n<odd number of hexadecimal digits>\n - memory/a_trunc.bin"},
        {"b_badhex.bin", "ZZ" + hex.substr(2),
         "The file cannot be deciphered!\n<not hexadecimal text>\n - memory/b_badhex.bin"},
        {"c_xml.bin", deftest::Encipher("<MEM><Info Device=\"X\">"),
         "Configuration File Error!\n<XML: Start-end tags mismatch at byte 21>\n - memory/c_xml.bin"},
        {"d_key.bin", deftest::Encipher(good, 1),
         "The file cannot be deciphered!\n<wrong key or damaged text>\n - memory/d_key.bin"},
        {"e_noinfo.bin", deftest::Encipher("<MEM/>"),
         "Configuration File Error!\n<Info element is missing>\n - memory/e_noinfo.bin"},
        {"f_long.bin", deftest::Encipher(InfoXml("MEM", "Device=\"" + std::string(16, 'D') + "\"")),
         "Configuration File Error!\n<Device is longer than 15 characters>\nParameter name is [Info]\n - "
         "memory/f_long.bin"},
        {"g_empty.bin", "", "The file cannot be deciphered!\n<no enciphered text>\n - memory/g_empty.bin"},
        {"h_good.bin", hex, ""},
    };
    for (const Case& c : cases) Write("configuration/memory/" + c.name, c.content);
    ASSERT_EQ(XmlFile.CreateXmlList(), 1);
    // Seven of the eight files fail, so the scan returns 0. h_good.bin, last in list order, is
    // still read.
    EXPECT_EQ(XmlFile.ParseXmlFile_Information(), 0);
    std::vector<std::string> texts = ui.Texts();
    // Only the first five failures get their own box; the other two are summed up in one closing
    // text.
    ASSERT_EQ(texts.size(), 6u) << "five boxes and a count of the rest";
    for (int i = 0; i < 5; ++i) EXPECT_EQ(texts[i], cases[i].message);
    EXPECT_EQ(texts[5], "2 more definition files could not be read.");
    EXPECT_STREQ(XmlFile.MemBinInfo[7].Device, "GLX7-L");
    // Every failed file keeps an empty record.
    for (int i = 0; i < 7; ++i) EXPECT_STREQ(XmlFile.MemBinInfo[i].Device, "") << i;
}

TEST_F(ListTest, ManyFilesScanInListOrderWithConsistentCounters) {
    const int files = 150;
    for (int i = 0; i < files; ++i) {
        char name[64];
        // The zero-padded number sets the list order, and the ver attribute carries the same
        // number, so each record can be checked against its own slot.
        std::snprintf(name, sizeof name, "GLX7-N_KVR_Wisp_None_%03d#MEM.bin", i);
        WriteBin(std::string("configuration/memory/") + name,
                 InfoXml("MEM", "Device=\"GLX7-N\" ver=\"" + std::to_string(i) + "\" Memory=\"96k\""));
    }
    // The csv file counts in scanListed but is read only by ParseCsvFile_Information.
    Write("configuration/sbs/u.csv", "Device,GLX7-N\nVersion,1.05\nSubVersion,\n");
    ASSERT_EQ(XmlFile.CreateXmlList(), 1);
    ASSERT_EQ(XmlFile.MemBinNum, files);
    EXPECT_EQ(XmlFile.ParseXmlFile_Information(), 1);
    for (int i = 0; i < files; ++i) {
        ASSERT_EQ(std::atoi(XmlFile.MemBinInfo[i].ver), i) << XmlFile.MemBinList[i];
        EXPECT_EQ(XmlFile.MemBinInfo[i].Memory, 4);
    }
    // scanListed counts every listed file, bin and csv alike. scanDone grows as each scan reads
    // its files: 150 after the XML scan, then 151 after the CSV scan.
    EXPECT_EQ(XmlFile.scanListed.load(), files + 1);
    EXPECT_EQ(XmlFile.scanDone.load(), files);
    EXPECT_EQ(XmlFile.ParseCsvFile_Information(), 1);
    EXPECT_EQ(XmlFile.scanDone.load(), files + 1);
}

TEST_F(ListTest, CsvInformationScan) {
    // A comment line is accepted, and so are the head lines in any order (SubVersion before
    // Version) and a data line after the head.
    Write("configuration/sbs/s.csv",
          "# comment\nDevice,GLX7-N\nSubVersion,1A\nVersion,1.05\nCode,09,V,mV,,Dec,Read Word\n");
    // CRLF line ends and an empty SubVersion are accepted.
    Write("configuration/memory/GLX7-M_User_Sample_2.00__mem.csv",
          "Device,GLX7-M\r\nVersion,2.00\r\nSubVersion,\r\n");
    Write("configuration/memory/zz_broken.csv", "Device,GLX7-M\nArea,Fixed,0,1\n");
    ASSERT_EQ(XmlFile.CreateXmlList(), 1);
    // One failing file makes the whole scan return 0; the two good ones are still recorded.
    EXPECT_EQ(XmlFile.ParseCsvFile_Information(), 0);
    EXPECT_STREQ(XmlFile.SbsCsvInfo[0].Device, "GLX7-N");
    EXPECT_STREQ(XmlFile.SbsCsvInfo[0].Version, "1.05");
    EXPECT_STREQ(XmlFile.SbsCsvInfo[0].SubVersion, "1A");
    EXPECT_STREQ(XmlFile.MemCsvInfo[0].Device, "GLX7-M");
    EXPECT_STREQ(XmlFile.MemCsvInfo[0].SubVersion, "");
    EXPECT_STREQ(XmlFile.MemCsvInfo[1].Device, "") << "a failed file keeps an empty record";
    EXPECT_EQ(ui.Texts(),
              std::vector<std::string>{
                  "Configuration File Error!\n<line 2: the file must begin with one Device, one Version "
                  "and one SubVersion line>\n - memory/zz_broken.csv"});
    EXPECT_EQ(XmlFile.scanListed.load(), 3);
    EXPECT_EQ(XmlFile.scanDone.load(), 3);
}

TEST_F(ListTest, AMissingKeyFileStopsTheScanWithOneMessage) {
    WriteBin("configuration/memory/a#MEM.bin", InfoXml("MEM", ""));
    // Without the cipher key file, the scan returns 0 and raises a single box about the key.
    std::remove(temp.PathOf("configuration/tvkcrypt.key").c_str());
    ASSERT_EQ(XmlFile.CreateXmlList(), 1);
    EXPECT_EQ(XmlFile.ParseXmlFile_Information(), 0);
    ASSERT_EQ(ui.Texts().size(), 1u);
    EXPECT_NE(ui.LastText().find("The key file of the cipher cannot be read!"), std::string::npos);
    // The listed file is still counted as done.
    EXPECT_EQ(XmlFile.scanDone.load(), 1);
}

}  // namespace

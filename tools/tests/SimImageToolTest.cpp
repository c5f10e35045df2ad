// simimage end to end: the tool writes an image from a memory definition, the simulated gauge starts with
// it, and the memory editor reads every area back from the gauge showing the definition's default texts;
// the SUM words check; bad input is reported and writes nothing.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "definitions/Cipher.h"
#include "memory/tests/MemWorld.h"
#include "sim/SimFlexibleBanks.h"
#include "sim/SimPackHistory.h"
#include "tests/support/TestFolders.h"

namespace {

using memtest::ReadFile;

const std::string kSourceConfig = std::string(testfolders::SourceDir()) + "/resources/config/";
const std::string kTamberXml = kSourceConfig + "configuration/memory/GLX7-N_KVR_Tamber_MXQ_1.05_1A#MEM.xml";
const std::string kKeyFile = kSourceConfig + "configuration/tvkcrypt.key";

// Every display type with a default, a two-bank Flexible area whose records have defaults, an Own area
// with a parameter without default, a short firmware and both SUM words.
constexpr const char* kSampleXml = R"(<?xml version="1.0" encoding="UTF-8"?>
<MEM>
  <Info Device="GLX7-N" ver="1.05" sub_ver="1A" Customer="KVR" Destination="Tamber" Model="MXQ" Pass="" Memory="64k"/>
  <FW start="0" end="7FF"/>
  <Fixed start="D800" end="D837">
    <Param Name="Version" Byte="2" Disp="Hex" Unit="-" Default_v="0105" Genre="Version"/>
    <Param Name="Cells" Byte="1" Disp="u_number" Unit="cell" Default_v="4" Genre="Pack"/>
    <Param Name="Capacity" Byte="2" Disp="u_number" Unit="mAh" Default_v="4400" Genre="Pack"/>
    <Param Name="Charge" Byte="4" Disp="u_number" Unit="mA250ms" Default_v="4400" Genre="Pack"/>
    <Param Name="Offset" Byte="2" Disp="s_number" Unit="mA" Default_v="-300" Genre="Pack"/>
    <Param Name="Low Temperature" Byte="1" Disp="s_number" Unit="degC" Default_v="-20" Genre="Temperature"/>
    <Param Name="Cell Temperature" Byte="1" Disp="temp" Unit="degC" Default_v="-5" Genre="Temperature"/>
    <Param Name="Alarm" Byte="2" Disp="temp" Unit="0.1K" Default_v="3330" Genre="Temperature"/>
    <Param Name="Made" Byte="2" Disp="date" Unit="-" Default_v="2021/07/15" Genre="Info"/>
    <Param Name="Updated" Byte="2" Disp="date+" Unit="-" Default_v="2024/04/01" Genre="Info"/>
    <Param Name="Maker" Byte="8" Disp="string" Unit="-" Default_v="KVR" Genre="Info"/>
    <Param Name="Pack Name" Byte="12" Disp="string+" Unit="-" Default_v="AB CD" Genre="Info"/>
    <Param Name="Flags" Byte="2" Disp="Hex" Unit="-" Default_v="2A81" Genre="Config" Bit0="SLEEP" Bit1="-" Bit2="LED"/>
    <Param Name="Pattern" Byte="4" Disp="Binary" Unit="-" Default_v="0102A0FE" Genre="Config"/>
    <Param Name="No Default" Byte="2" Disp="u_number" Unit="-" Genre="Config"/>
    <Param Name="[Reserved]" Byte="5" Disp="Hex" Unit="-"/>
    <Param Name="Fixed SUM" Byte="4" Disp="Hex" Unit="-" Genre="Version"/>
  </Fixed>
  <Flexible new="1" start="F1000" end="F1013">
    <Param Name="Index" Byte="2" Disp="Hex" Unit="-" Genre="1"/>
    <Param Name="Count" Byte="2" Disp="u_number" Unit="-" Default_v="7" Genre="1"/>
    <Param Name="Level" Byte="1" Disp="u_number" Unit="%" Default_v="90" Genre="1"/>
    <Param Name="[Reserved]" Byte="1" Disp="Hex" Unit="-" Genre="1"/>
    <Param Name="Count" Byte="2" Disp="u_number" Unit="-" Default_v="7" Genre="2"/>
    <Param Name="Level" Byte="1" Disp="u_number" Unit="%" Default_v="90" Genre="2"/>
    <Param Name="[Reserved]" Byte="1" Disp="Hex" Unit="-" Genre="2"/>
    <Param Name="Index" Byte="2" Disp="Hex" Unit="-" Genre="3"/>
    <Param Name="Count" Byte="2" Disp="u_number" Unit="-" Default_v="7" Genre="3"/>
    <Param Name="Level" Byte="1" Disp="u_number" Unit="%" Default_v="90" Genre="3"/>
    <Param Name="[Reserved]" Byte="1" Disp="Hex" Unit="-" Genre="3"/>
    <Param Name="Count" Byte="2" Disp="u_number" Unit="-" Default_v="7" Genre="4"/>
    <Param Name="Level" Byte="1" Disp="u_number" Unit="%" Default_v="90" Genre="4"/>
    <Param Name="[Reserved]" Byte="1" Disp="Hex" Unit="-" Genre="4"/>
  </Flexible>
  <Own start="F1800" end="F1807">
    <Param Name="Gain" Byte="2" Disp="u_number" Unit="-" Default_v="8000" Genre="Calibration"/>
    <Param Name="Offset" Byte="2" Disp="s_number" Unit="mV" Default_v="-12" Genre="Calibration"/>
    <Param Name="Calibration Date" Byte="2" Disp="date+" Unit="-" Genre="Calibration"/>
    <Param Name="Check" Byte="2" Disp="Hex" Unit="-" Default_v="A55A" Genre="Calibration"/>
  </Own>
  <Adr_Info FW_SUM="7FC" Fixed_SUM="D834"/>
</MEM>
)";

std::string Quoted(const std::string& s) {
    std::string out = "'";
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

struct ToolRun {
    int code = -1;
    std::string err;
};

// Runs simimage in folder with args; its stderr comes back.
ToolRun Simimage(const std::string& folder, const std::vector<std::string>& args) {
    std::string command = "cd " + Quoted(folder) + " && " + Quoted(SIMIMAGE_EXE);
    for (const std::string& a : args) command += " " + Quoted(a);
    const std::string errFile = folder + "/simimage.err";
    command += " 2>" + Quoted(errFile);
    const int status = std::system(command.c_str());
    ToolRun r;
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.err = ReadFile(errFile);
    std::remove(errFile.c_str());
    return r;
}

// The text of a file from its second line on (the first, S0, names the definition file).
std::string AfterFirstLine(const std::string& text) { return text.substr(text.find('\n') + 1); }

uint32_t Le32(const std::vector<uint8_t>& bytes, size_t at) {
    return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
           uint32_t(bytes[at + 3]) << 24;
}

// 32-bit sum of the little-endian words of the gauge's flash from first to last (both word addresses).
uint32_t WordSum(const sim::CSimGauge& gauge, uint32_t first, uint32_t last) {
    const std::vector<uint8_t> bytes = gauge.ReadFlash(first, last + 4 - first);
    uint32_t sum = 0;
    for (size_t i = 0; i + 4 <= bytes.size(); i += 4) sum += Le32(bytes, i);
    return sum;
}

// The memory function's world over a gauge that starts with the image simimage wrote for definitionXml,
// the definition loaded as the current configuration.
void StartWith(memtest::MemWorld& world, const std::string& image, const std::string& definitionXml) {
    std::string problem;
    ASSERT_TRUE(world.gauge->LoadImageFile(image, problem)) << problem;
    ASSERT_EQ(XmlFile.ParseMemXmlText(definitionXml), 1) << world.ui.LastText();
}

bool HasDefault(const ST_MEM_PARAM_INFO& p) {
    return p.defaultText[0] != '\0' && std::string(p.defaultText) != "-";
}

// The Flexible records the image holds: the slots the gauge's banks hold after the pack's records.
std::vector<int> HeldRecords(int perBank) {
    std::vector<int> held;
    const auto banks = sim::FlexibleSlotsAfter(sim::PackHistory{}.flexibleRecords, perBank);
    for (int b = 0; b < 2; ++b)
        for (int s = 0; s < perBank; ++s)
            if (banks[size_t(b)][size_t(s)] != 0) held.push_back(b * perBank + s + 1);
    return held;
}

// Reads every area from the gauge in the address view; each parameter with a default shows it, except in
// the Flexible records that hold nothing (the slots the gauge's banks have left erased).
void ExpectDefaultsReadBack(memtest::MemWorld& world) {
    memtest::Editor editor;
    CMemEditor& e = *editor;
    const CMemDoc& doc = *editor.doc;
    e.OnBnClickedButtonAddress();
    int checked = 0;
    for (int area = 0; area < e.AreaCount(); ++area) {
        SCOPED_TRACE(e.Area(area).desc->name);
        e.OnAreaButton(area);
        e.OnBnClickedButtonReadMcu();
        ASSERT_EQ(e.progress.text, "Read Complete !") << world.ui.LastText();
        EXPECT_EQ(e.emptyFlag[size_t(area)], 0);
        const std::vector<int> held = HeldRecords(doc.indexNum / 2);
        for (const ST_MEM_PARAM_INFO& p : e.Area(area).params) {
            if (!HasDefault(p) || IsReservedName(p.name) || e.IsFlexIndex(area, p)) continue;
            const bool heldRecord = area != e.FlexArea() ||
                                    std::find(held.begin(), held.end(), std::atoi(p.category)) != held.end();
            if (!heldRecord) continue;
            const MEM_CELL* cell =
                memtest::GridCell(e, p.addressPos.grid, p.addressPos.row, p.addressPos.col + 1);
            EXPECT_EQ(cell->text, p.defaultText) << p.name << " at 0x" << std::hex << p.address;
            ++checked;
        }
        if (area == e.FlexArea()) {
            // Every record the banks hold has a tab; the bank written last is shown second.
            EXPECT_EQ(e.flexEffective, int(held.size()));
            EXPECT_EQ(e.flexBankOrder, 1);
        }
        // The editor computes the SUM word the image already holds.
        if (e.Area(area).desc->sum == MEM_SUM_FIXED && doc.sumAddress[MEM_SUM_FIXED] >= 0) {
            EXPECT_EQ(uint32_t(e.MakeSum()),
                      Le32(world.gauge->ReadFlash(uint32_t(doc.sumAddress[MEM_SUM_FIXED]), 4), 0));
        }
    }
    EXPECT_GT(checked, 10);
    EXPECT_TRUE(world.ui.Texts().empty()) << world.ui.LastText();
}

void ExpectSumsHold(memtest::MemWorld& world) {
    const ST_ADR_INFO& adr = XmlFile.Adr_Info;
    ASSERT_GE(adr.FW_SUM, 0);
    ASSERT_GE(adr.Fixed_SUM, 0);
    EXPECT_EQ(WordSum(*world.gauge, uint32_t(XmlFile.FW.start), uint32_t(adr.FW_SUM)), 0u);
    EXPECT_EQ(WordSum(*world.gauge, uint32_t(XmlFile.MemArea[AREA_FIXED].start), uint32_t(adr.Fixed_SUM)),
              0u);
    // The firmware holds no erased word: a plausible program, not an empty flash.
    const std::vector<uint8_t> fw =
        world.gauge->ReadFlash(uint32_t(XmlFile.FW.start), uint32_t(XmlFile.FW.end - XmlFile.FW.start + 1));
    for (size_t i = 0; i + 4 <= fw.size(); i += 4) ASSERT_NE(Le32(fw, i), 0xFFFFFFFFu) << i;
}

}  // namespace

TEST(SimImageTool, ASampleDefinitionReadsBackAsItsDefaults) {
    memtest::MemWorld world;
    world.dir.Write("sample.xml", kSampleXml);
    const ToolRun run = Simimage(world.dir.Path(), {"sample.xml", "initial.mot"});
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.err, "");
    StartWith(world, world.dir.PathOf("initial.mot"), kSampleXml);
    ExpectDefaultsReadBack(world);
    ExpectSumsHold(world);
    sim::CSimGauge& g = *world.gauge;
    // The Flexible banks after the pack's five records: bank 2 full with the third and fourth, bank 1 erased
    // when bank 2 filled up and holding the fifth in its first slot.
    EXPECT_EQ(g.ReadFlash(0xF1000, 10),
              (std::vector<uint8_t>{0xA0, 0xFF, 7, 0, 90, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(g.ReadFlash(0xF100A, 10), (std::vector<uint8_t>{0xA0, 0xA0, 7, 0, 90, 0xFF, 7, 0, 90, 0xFF}));
    // A parameter without default is 0, the Fixed reserved bytes take the Fixed fill.
    EXPECT_EQ(g.ReadFlash(0xD82D, 7), (std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(g.ReadFlash(0xF1804, 2), (std::vector<uint8_t>{0, 0}));
    // Nothing outside the firmware and the areas.
    EXPECT_EQ(g.ReadFlash(0x800, 4), std::vector<uint8_t>(4, 0xFF));
    EXPECT_EQ(g.ReadFlash(0xF1014, 4), std::vector<uint8_t>(4, 0xFF));
}

TEST(SimImageTool, TheDefaultGaugeDefinitionReadsBackAsItsDefaults) {
    memtest::MemWorld world;
    const std::string xml = ReadFile(kTamberXml);
    ASSERT_FALSE(xml.empty());
    const ToolRun run = Simimage(world.dir.Path(), {kTamberXml, "initial.mot"});
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.err, "");
    StartWith(world, world.dir.PathOf("initial.mot"), xml);
    ExpectDefaultsReadBack(world);
    ExpectSumsHold(world);
}

TEST(SimImageTool, TheEncipheredDefinitionGivesTheSameImage) {
    platform::TempFolder dir;
    definitions::CipherKeys keys;
    std::string err, cipherText;
    ASSERT_TRUE(definitions::LoadKeyFile(kKeyFile, keys, err)) << err;
    definitions::Cipher cipher;
    ASSERT_TRUE(cipher.Encipher(ReadFile(kTamberXml), keys, 0, cipherText, err)) << err;
    dir.Write("configuration/memory/GLX7-N_KVR_Tamber_MXQ_1.05_1A#MEM.bin", cipherText);
    dir.Write("configuration/tvkcrypt.key", ReadFile(kKeyFile));
    const std::string bin = dir.PathOf("configuration/memory/GLX7-N_KVR_Tamber_MXQ_1.05_1A#MEM.bin");

    ASSERT_EQ(Simimage(dir.Path(), {kTamberXml, "from-xml.mot"}).code, 0);
    const ToolRun withKey = Simimage(dir.Path(), {"--key-file", kKeyFile, bin, "from-bin.mot"});
    ASSERT_EQ(withKey.code, 0) << withKey.err;
    // Without --key-file the configuration's key file of the current folder.
    const ToolRun folderKey = Simimage(dir.Path(), {bin, "folder-key.mot"});
    ASSERT_EQ(folderKey.code, 0) << folderKey.err;
    const std::string fromXml = dir.Read("from-xml.mot");
    ASSERT_FALSE(fromXml.empty());
    EXPECT_EQ(AfterFirstLine(dir.Read("from-bin.mot")), AfterFirstLine(fromXml));
    EXPECT_EQ(dir.Read("folder-key.mot"), dir.Read("from-bin.mot"));
    // S0 naming the definition, data records with 24-bit addresses, the S8 end record.
    EXPECT_EQ(fromXml.rfind("S0", 0), 0u);
    EXPECT_EQ(AfterFirstLine(fromXml).rfind("S2", 0), 0u);
    EXPECT_TRUE(fromXml.ends_with("\nS804000000FB\n"));
}

TEST(SimImageTool, BadInputIsReportedAndWritesNothing) {
    platform::TempFolder dir;
    dir.Write("sample.xml", kSampleXml);
    dir.Write("wrong.key",
              "[tvkcrypt]\nKey0=000000000000000000000000000000000000000000000000\n"
              "Key1=000000000000000000000000000000000000000000000000\nIV=0000000000000000\n");
    definitions::CipherKeys keys;
    std::string err, cipherText;
    ASSERT_TRUE(definitions::LoadKeyFile(kKeyFile, keys, err)) << err;
    definitions::Cipher cipher;
    ASSERT_TRUE(cipher.Encipher(kSampleXml, keys, 0, cipherText, err)) << err;
    dir.Write("sample#MEM.bin", cipherText);
    std::string broken = kSampleXml;
    const std::string cells = "Name=\"Cells\" Byte=\"1\"";
    broken.replace(broken.find(cells), cells.size(), "Name=\"Cells\" Byte=\"2\"");  // sizes no longer add up
    dir.Write("broken.xml", broken);
    struct Case {
        const char* what;
        std::vector<std::string> args;
        int code;
        const char* message;
    };
    const Case cases[] = {
        {"no arguments", {}, 2, "usage: simimage"},
        {"an unknown option", {"--keyfile", "k", "sample.xml", "out.mot"}, 2, "usage: simimage"},
        {"a missing definition", {"missing.xml", "out.mot"}, 1, "cannot read"},
        {"another kind of file",
         {"wrong.key", "out.mot"},
         1,
         "a memory definition is a .bin, .xml or .csv file"},
        {"a definition the store refuses", {"broken.xml", "out.mot"}, 1, "Configuration File Error!"},
        {"the wrong key",
         {"--key-file", "wrong.key", "sample#MEM.bin", "out.mot"},
         1,
         "The file cannot be deciphered!"},
        {"a missing key file", {"--key-file", "none.key", "sample#MEM.bin", "out.mot"}, 1, "none.key"},
        {"an output folder that does not exist", {"sample.xml", "no/such/out.mot"}, 1, "cannot write"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ToolRun run = Simimage(dir.Path(), c.args);
        EXPECT_EQ(run.code, c.code);
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_FALSE(std::filesystem::exists(dir.PathOf("out.mot")));
        EXPECT_FALSE(std::filesystem::exists(dir.PathOf("no/such/out.mot.tmp")));
    }
}

namespace {

// The text of the sample definition with the given replacements made.
std::string SampleWith(const std::vector<std::pair<std::string, std::string>>& replacements) {
    std::string xml = kSampleXml;
    for (const auto& [from, to] : replacements) {
        const size_t at = xml.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        if (at != std::string::npos) xml.replace(at, from.size(), to);
    }
    return xml;
}

}  // namespace

// A gauge must start from what its definition ships: a default its parameter cannot hold stops the image.
TEST(SimImageTool, DefaultsThatDoNotFitAreNamedAndWriteNothing) {
    platform::TempFolder dir;
    dir.Write("odd.xml",
              SampleWith({{"Default_v=\"4\"", "Default_v=\"300\""},                  // Cells: one byte
                          {"Default_v=\"2021/07/15\"", "Default_v=\"2021-07-15\""},  // Made: no date
                          {"Default_v=\"-12\"", "Default_v=\"0.85\""}}));            // Offset: no fraction
    const ToolRun run = Simimage(dir.Path(), {"odd.xml", "out.mot"});
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(run.err,
              "simimage: Fixed data, parameter \"Cells\" at 0xD802: the default \"300\" does not fit\n"
              "simimage: Fixed data, parameter \"Made\" at 0xD80F: the default \"2021-07-15\" does not fit\n"
              "simimage: Calibration data, parameter \"Offset\" at 0xF1802: the default \"0.85\" does not fit\n"
              "simimage: 3 defaults of odd.xml do not fit; no image is written\n");
    EXPECT_FALSE(std::filesystem::exists(dir.PathOf("out.mot")));
    EXPECT_FALSE(std::filesystem::exists(dir.PathOf("out.mot.tmp")));
}

TEST(SimImageTool, ASumAddressOutsideItsAreaIsNamedAndTheImageWritten) {
    platform::TempFolder dir;
    // The SUM word would run past the area.
    dir.Write("odd.xml", SampleWith({{"Fixed_SUM=\"D834\"", "Fixed_SUM=\"D836\""}}));
    const ToolRun run = Simimage(dir.Path(), {"odd.xml", "out.mot"});
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.err,
              "simimage: the SUM address 0xD836 lies outside the Fixed data (0xD800-0xD837); no SUM word is "
              "written\n");
    sim::CSimGauge gauge;
    std::string problem;
    ASSERT_TRUE(gauge.LoadImageFile(dir.PathOf("out.mot"), problem)) << problem;
    EXPECT_EQ(gauge.ReadFlash(0xD802, 3), (std::vector<uint8_t>{4, 0x30, 0x11}));  // the defaults as given
    EXPECT_EQ(gauge.ReadFlash(0xD834, 4), (std::vector<uint8_t>{0, 0, 0, 0}));     // no SUM word
}

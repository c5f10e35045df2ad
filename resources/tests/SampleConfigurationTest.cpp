// The shipped sample configuration as the build lays it out in the application folder: the definition
// store loads SBS_STD.bin, lists and scans every definition, and every listed configuration loads as an
// SBS and memory pair. The simulated gauge of the same folder is recognised by one of them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "definitions/ParamLayout.h"
#include "definitions/XmlFile.h"
#include "platform/AppFolder.h"
#include "platform/ScriptedUi.h"
#include "sim/SimBoard.h"
#include "sim/SimConfig.h"
#include "sim/SimFlexibleBanks.h"
#include "sim/SimGauge.h"
#include "sim/SimPackHistory.h"
#include "tests/support/TestFolders.h"

namespace {

std::string KeyOf(const ST_INFO& info) {
    std::string key = std::string(info.Device) + "_" + info.Customer + "_" + info.Destination + "_" +
                      info.Model + "_" + info.ver;
    if (info.sub_ver[0] != '\0') key += std::string("_") + info.sub_ver;
    return key;
}

// (version, sub-version) for ordering: the version as a decimal number, the sub-version hexadecimal.
std::pair<double, long> VersionOf(const ST_INFO& info) {
    return {std::strtod(info.ver, nullptr), std::strtol(info.sub_ver, nullptr, 16)};
}

class SampleConfiguration : public ::testing::Test {
  protected:
    void SetUp() override {
        platform::SetAppFolder(testfolders::AppDir());
        CreateXmlFileObject();
    }
    void TearDown() override {
        DestroyXmlFileObject();
        EXPECT_TRUE(ui.Texts().empty()) << "unexpected message: " << ui.LastText();
    }

    static std::string SbsPath(const std::string& name) {
        return platform::PathIn("configuration/sbs/" + name);
    }
    static std::string MemPath(const std::string& name) {
        return platform::PathIn("configuration/memory/" + name);
    }

    void Scan() {
        ASSERT_EQ(XmlFile.ParseXmlFile_SBS_STD(SbsPath("SBS_STD.bin")), 1);
        ASSERT_EQ(XmlFile.CreateXmlList(), 1);
        ASSERT_EQ(XmlFile.ParseXmlFile_Information(), 1);
        ASSERT_EQ(XmlFile.ParseCsvFile_Information(), 1);
    }

    // An SBS definition for memory record mem: same Customer, Destination and Model, the same Device
    // (else one for every device), the highest version not above the memory's. Index into the SBS list.
    int SbsFor(const ST_INFO& mem) const {
        for (bool anyDevice : {false, true}) {
            int best = -1;
            for (int i = 0; i < XmlFile.SbsBinEntries; ++i) {
                const ST_INFO& s = XmlFile.SbsBinInfo[i];
                const bool device = anyDevice ? s.Device[0] == '\0'
                                              : s.Device[0] != '\0' && std::strcmp(s.Device, mem.Device) == 0;
                if (!device || std::strcmp(s.Customer, mem.Customer) != 0 ||
                    std::strcmp(s.Destination, mem.Destination) != 0 ||
                    std::strcmp(s.Model, mem.Model) != 0 || VersionOf(s) > VersionOf(mem))
                    continue;
                if (best < 0 || VersionOf(s) > VersionOf(XmlFile.SbsBinInfo[best])) best = i;
            }
            if (best >= 0) return best;
        }
        return -1;
    }

    int MemIndexOf(const std::string& key) const {
        for (int i = 0; i < XmlFile.MemBinNum; ++i)
            if (KeyOf(XmlFile.MemBinInfo[i]) == key) return i;
        return -1;
    }

    // Loads the configuration of memory record m the way a selection does: its SBS partner, then itself.
    void LoadPair(int m) {
        const ST_INFO& mem = XmlFile.MemBinInfo[m];
        const int s = SbsFor(mem);
        ASSERT_GE(s, 0) << "no SBS definition for " << KeyOf(mem);
        EXPECT_EQ(XmlFile.ParseXmlFile_SBS_Customer(SbsPath(XmlFile.SbsBinList[s])), 1)
            << XmlFile.SbsBinList[s];
        EXPECT_EQ(XmlFile.ParseXmlFile_MEM(MemPath(XmlFile.MemBinList[m])), 1) << XmlFile.MemBinList[m];
    }

    const ST_SBS_XML_TBL* Command(int code) const {
        char text[16];
        std::snprintf(text, sizeof text, "%02X", code);
        for (int i = 0; i < XmlFile.SbsCmdNum; ++i)
            if (std::strcmp(XmlFile.SbsCmd[i].Code, text) == 0) return &XmlFile.SbsCmd[i];
        return nullptr;
    }

    int AreaBytes(MEM_AREA area) const {
        const ST_MEM_AREA_INFO& a = XmlFile.MemArea[area];
        int bytes = 0;
        for (int i = 0; i < a.paramNum; ++i) bytes += std::atoi(XmlFile.MemParam[a.firstParam + i].Byte);
        return bytes;
    }

    // Scans the folder and loads every shipped memory definition (.bin and user .csv) in turn, running
    // check on each.
    void ForEachMemoryDefinition(const std::function<void()>& check) {
        Scan();
        std::vector<std::pair<std::string, bool>> files;  // name, CSV
        for (int i = 0; i < XmlFile.MemBinNum; ++i) files.emplace_back(XmlFile.MemBinList[i], false);
        for (int i = 0; i < XmlFile.MemCsvNum; ++i) files.emplace_back(XmlFile.MemCsvList[i], true);
        ASSERT_EQ(files.size(), 13u);
        for (const auto& [file, csv] : files) {
            SCOPED_TRACE(file);
            ASSERT_EQ(csv ? XmlFile.ParseCsvFile_MEM(MemPath(file)) : XmlFile.ParseXmlFile_MEM(MemPath(file)),
                      1);
            check();
        }
    }

    platform::ScriptedUi ui;
};

// The default of a parameter as a number: Hex and unsigned decimal texts, and dates as SBS words counted
// from 1980. Nothing for other kinds.
std::optional<long> DefaultNumber(const ST_MEM_XML_TBL& p) {
    const std::string text = p.Default_v;
    if (text == "-" || text.empty()) return std::nullopt;
    if (p.Disp == DISP_HEX) return std::strtol(text.c_str(), nullptr, 16);
    if (p.Disp == DISP_U_NUMBER) return std::strtol(text.c_str(), nullptr, 10);
    int y = 0, m = 0, d = 0;
    if ((p.Disp == DISP_DATE || p.Disp == DISP_DATE_PLUS) &&
        std::sscanf(text.c_str(), "%d/%d/%d", &y, &m, &d) == 3)
        return (y - 1980) << 9 | m << 5 | d;
    return std::nullopt;
}

TEST_F(SampleConfiguration, StandardDefinitionHoldsTheSmartBatteryCommands) {
    ASSERT_EQ(XmlFile.ParseXmlFile_SBS_STD(SbsPath("SBS_STD.bin")), 1);
    ASSERT_EQ(XmlFile.SbsCmdNum, 0x24);
    for (int i = 0; i < XmlFile.SbsCmdNum; ++i)
        EXPECT_EQ(std::strtol(XmlFile.SbsCmd[i].Code, nullptr, 16), i);

    struct Case {
        int code;
        const char* name;
        int base;
        int access;
        const char* unit;
    };
    const Case cases[] = {
        {0x00, "ManufacturerAccess", BASE_HEX, ACCESS_RW_WORD, "-"},
        {0x03, "BatteryMode", BASE_HEX, ACCESS_RW_WORD, "-"},
        {0x08, "Temperature", BASE_TEMP, ACCESS_READ_WORD, "degC"},
        {0x09, "Voltage", BASE_DEC, ACCESS_READ_WORD, "mV"},
        {0x0A, "Current", BASE_SDEC, ACCESS_READ_WORD, "mA"},
        {0x0F, "RemainingCapacity", BASE_DEC, ACCESS_READ_WORD, "mAh"},
        {0x16, "BatteryStatus", BASE_HEX, ACCESS_READ_WORD, "-"},
        {0x1B, "ManufactureDate", BASE_DATE, ACCESS_READ_WORD, "-"},
        {0x1D, "Reserved", BASE_RESERVED, ACCESS_RESERVED, "-"},
        {0x20, "ManufacturerName", BASE_STRING, ACCESS_READ_BLOCK, "-"},
        {0x22, "DeviceChemistry", BASE_STRING, ACCESS_READ_BLOCK, "-"},
        {0x23, "ManufacturerData", BASE_HEX_BLOCK, ACCESS_READ_BLOCK, "-"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ST_SBS_XML_TBL& cmd = XmlFile.SbsCmd[c.code];
        EXPECT_STREQ(cmd.Name, c.name);
        EXPECT_EQ(cmd.Base, c.base);
        EXPECT_EQ(cmd.Access, c.access);
        EXPECT_STREQ(cmd.Unit, c.unit);
    }
    EXPECT_STREQ(XmlFile.SbsCmd[0x0F].Unit2, "10mWh");

    // The two status registers carry their bit names and fields.
    const ST_SBS_XML_TBL& mode = XmlFile.SbsCmd[0x03];
    EXPECT_EQ(mode.Extension, 1);
    EXPECT_STREQ(mode.do_[0], "ICC");
    EXPECT_STREQ(mode.do_[15], "CapM");
    EXPECT_STREQ(mode.Detail[9].param_name, "CAPACITY_MODE");
    const ST_SBS_XML_TBL& status = XmlFile.SbsCmd[0x16];
    EXPECT_EQ(status.Extension, 1);
    EXPECT_STREQ(status.do_[4], "FD");
    EXPECT_STREQ(status.do_[10], "-");
    EXPECT_STREQ(status.Detail[0].bit, "4");
    EXPECT_STREQ(status.Detail[0].b_[1], "Busy");
}

TEST_F(SampleConfiguration, ScanListsAndReadsEveryDefinition) {
    Scan();
    EXPECT_EQ(XmlFile.SbsBinNum, 12);
    ASSERT_EQ(XmlFile.SbsBinEntries, 13);
    EXPECT_STREQ(XmlFile.SbsBinList[12], "SBS_STD.bin");
    EXPECT_EQ(XmlFile.MemBinNum, 12);
    EXPECT_EQ(XmlFile.SbsCsvNum, 1);
    EXPECT_EQ(XmlFile.MemCsvNum, 1);
    EXPECT_EQ(XmlFile.scanDone.load(), XmlFile.scanListed.load());

    // Selection and recognition find a memory definition by its key in the file name.
    std::set<std::string> keys;
    for (int i = 0; i < XmlFile.MemBinNum; ++i) {
        const std::string key = KeyOf(XmlFile.MemBinInfo[i]);
        EXPECT_EQ(std::string(XmlFile.MemBinList[i]), key + "#MEM.bin");
        keys.insert(key);
    }
    EXPECT_EQ(keys.size(), 12u) << "two memory definitions share a key";

    const ST_CSV_INFO& csv = XmlFile.MemCsvInfo[0];
    EXPECT_EQ(std::string(csv.Device) + "_User_Sample_" + csv.Version + "_" + csv.SubVersion + "_mem.csv",
              XmlFile.MemCsvList[0]);
    EXPECT_STREQ(XmlFile.MemCsvList[0], "GLX7-M_User_Sample_1.02_3_mem.csv");
}

TEST_F(SampleConfiguration, EveryConfigurationLoadsAsAPair) {
    Scan();
    struct Case {
        const char* key;
        const char* destination;
        int q7v, kzf, lifetimeExt;
        const char* sbs;              // the SBS definition the configuration uses
        bool fixedCategories = true;  // without them Initial Calibration opens a step-by-step form
    };
    const Case cases[] = {
        {"GLX7-N_KVR_Tamber_MXQ_1.05_1A", "Tamber", 0, 0, 0, "GLX7-N_KVR_Tamber_MXQ_1.05#SBS.bin"},
        {"GLX7-M_Quorra_Wisp_None_2.10_3", "Wisp", 0, 0, 0, "GLX7-M_Quorra_Wisp_None_2.00#SBS.bin"},
        {"GLX7-L_Tessivar_Pryn_Lumen_3.02", "Pryn", 0, 0, 0, "GLX7-L_Tessivar_Pryn_Lumen_3.02#SBS.bin"},
        {"GLX7-L_Tessivar_Pryn_Lumen_2.07", "Pryn", 0, 0, 0, "GLX7-L_Tessivar_Pryn_Lumen_2.07#SBS.bin"},
        {"GLX7-L_Tessivar_Pryn_Lumen_3.04", "Pryn", 0, 0, 0, "GLX7-L_Tessivar_Pryn_Lumen_3.04#SBS.bin"},
        {"GLX7-A_STD_Sample_None_1.00", "Sample", 0, 0, 0, "STD_Sample_None_1.00#SBS.bin"},
        {"GLX7-V_Brandul_Zephyrine_None_1.10", "Zephyrine", 0, 0, 0,
         "GLX7-V_Brandul_Zephyrine_None_1.10#SBS.bin"},
        {"GLX7-K_Hollicor_Nolt_None_3.00", "Nolt", 1, 0, 0, "GLX7-K_Hollicor_Nolt_None_3.00#SBS.bin"},
        {"GLX7-P_Vantoka_JOT_None_2.00", "JOT", 0, 1, 1, "GLX7-P_Vantoka_JOT_None_2.00#SBS.bin"},
        {"GLX7-P_Vantoka_Tamber_None_3.00", "Tamber", 1, 0, 0, "GLX7-P_Vantoka_Tamber_None_3.00#SBS.bin"},
        {"GLX7-T_UmbraSTD_Kerf_None_1.00", "Kerf", 0, 0, 0, "GLX7-T_UmbraSTD_Kerf_None_1.00#SBS.bin", false},
        {"GLX7-F_FerroSTD_Glenmor_None_1.00", "Glenmor", 0, 0, 0, "GLX7-F_FerroSTD_Glenmor_None_1.00#SBS.bin",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        const int m = MemIndexOf(c.key);
        ASSERT_GE(m, 0);
        const ST_INFO& info = XmlFile.MemBinInfo[m];
        EXPECT_STREQ(info.Destination, c.destination);
        EXPECT_EQ(info.Q7V, c.q7v);
        EXPECT_EQ(info.KZF, c.kzf);
        EXPECT_EQ(info.Lifetime_ext, c.lifetimeExt);
        ASSERT_GE(SbsFor(info), 0);
        EXPECT_STREQ(XmlFile.SbsBinList[SbsFor(info)], c.sbs);

        LoadPair(m);
        EXPECT_GT(XmlFile.SbsCmdNum, 0x24);
        EXPECT_GT(XmlFile.ModeNum, 0);
        EXPECT_GT(XmlFile.FailureNum, 0);
        ASSERT_NE(Command(0x41), nullptr);
        // Every configuration has the Fixed, Flexible (two banks), Own and RMA areas, each filled exactly
        // by its parameters, and categories in the Fixed area but where it is left out on purpose.
        for (MEM_AREA area : {AREA_FIXED, AREA_FLEXIBLE, AREA_OWN, AREA_RMA}) {
            EXPECT_EQ(XmlFile.MemArea[area].present, 1) << area;
            EXPECT_EQ(AreaBytes(area), XmlFile.MemArea[area].size) << area;
        }
        EXPECT_EQ(XmlFile.MemArea[AREA_FIXED].genreNum > 0, c.fixedCategories);
        EXPECT_EQ(XmlFile.FlexibleNew, 1);
        EXPECT_EQ(XmlFile.indexNum, 4);
        EXPECT_EQ(XmlFile.MemArea[AREA_Q7V].present, c.q7v);
        EXPECT_EQ(XmlFile.KZF.mid_start != 0, c.kzf == 1);
        EXPECT_EQ(XmlFile.LfexNum > 0, c.lifetimeExt == 1);
    }
}

TEST_F(SampleConfiguration, HistoryAndFirmwareTablesOfTheirConfigurations) {
    Scan();
    // Tamber: dual-bank firmware update ranges, SUM words, its own PF command.
    LoadPair(MemIndexOf("GLX7-N_KVR_Tamber_MXQ_1.05_1A"));
    EXPECT_EQ(XmlFile.PfCmd, 0x51);
    EXPECT_EQ(XmlFile.FW_Update.start_2, 0xE000);
    EXPECT_EQ(XmlFile.FW_Update.totalBlockNo_1, 4);
    EXPECT_EQ(XmlFile.Adr_Info.FW_SUM, 0xD7FC);
    EXPECT_EQ(XmlFile.Adr_Info.Fixed_SUM, XmlFile.MemArea[AREA_FIXED].end - 3);
    EXPECT_EQ(XmlFile.RmaNew, 1);

    // Wisp: lifetime counters after the RMA parameters.
    LoadPair(MemIndexOf("GLX7-M_Quorra_Wisp_None_2.10_3"));
    EXPECT_EQ(XmlFile.MemArea[AREA_LIFETIME].present, 1);
    EXPECT_EQ(AreaBytes(AREA_LIFETIME), XmlFile.MemArea[AREA_LIFETIME].size);

    // Pryn: black-box items and fault types, analytics tables.
    LoadPair(MemIndexOf("GLX7-L_Tessivar_Pryn_Lumen_3.02"));
    EXPECT_GT(XmlFile.BbNum, 20);
    EXPECT_STREQ(XmlFile.BbPftTbl[0].BB_PFT_Type, "No error");
    EXPECT_EQ(XmlFile.SENTRY3_info.table_num, 3);
    EXPECT_EQ(XmlFile.SENTRY3_info.tableCount, 3);

    // Nolt: K-Tide area with fixed-point parameters, alert bit names.
    LoadPair(MemIndexOf("GLX7-K_Hollicor_Nolt_None_3.00"));
    const ST_MEM_AREA_INFO& q7v = XmlFile.MemArea[AREA_Q7V];
    int fixedPoint = 0;
    for (int i = 0; i < q7v.paramNum; ++i) fixedPoint += XmlFile.MemParam[q7v.firstParam + i].Q23_9;
    EXPECT_EQ(fixedPoint, 14);
    EXPECT_EQ(XmlFile.Adr_Info.Q7V_SUM, q7v.end - 3);
    EXPECT_EQ(XmlFile.Alert, 1);
    EXPECT_STREQ(XmlFile.GaugeBit[0], "ACOH");
    EXPECT_STREQ(XmlFile.SafetyBit[31], "ADP");

    // JOT: BMR rings and lifetime extension items; its own command codes come from the destination.
    LoadPair(MemIndexOf("GLX7-P_Vantoka_JOT_None_2.00"));
    EXPECT_EQ(XmlFile.MidNum, 10);
    EXPECT_EQ(XmlFile.LongNum, 20);
    EXPECT_EQ(XmlFile.KZF.kzf_type, 2);
    EXPECT_EQ(XmlFile.LfexNum, 28);
    EXPECT_EQ(XmlFile.FlashReadFunc, 1);
    EXPECT_EQ(XmlFile.OperationStatusCmd, ABSENT_CMD_CODE);
    ASSERT_NE(Command(0x61), nullptr);
    EXPECT_STREQ(Command(0x61)->Name, "OperationStatus");

    // Zephyrine: the configuration with a password.
    EXPECT_STREQ(XmlFile.MemBinInfo[MemIndexOf("GLX7-V_Brandul_Zephyrine_None_1.10")].Pass, "zephyr");
}

TEST_F(SampleConfiguration, UserCsvPairLoads) {
    Scan();
    const ST_CSV_INFO& mem = XmlFile.MemCsvInfo[0];
    int sbs = -1;
    for (int i = 0; i < XmlFile.SbsCsvNum && sbs < 0; ++i) {
        const ST_CSV_INFO& s = XmlFile.SbsCsvInfo[i];
        if (!std::strcmp(s.Device, mem.Device) && !std::strcmp(s.Version, mem.Version) &&
            !std::strcmp(s.SubVersion, mem.SubVersion))
            sbs = i;
    }
    ASSERT_GE(sbs, 0);
    EXPECT_EQ(XmlFile.ParseCsvFile_SBS(SbsPath(XmlFile.SbsCsvList[sbs])), 1);
    EXPECT_EQ(XmlFile.ParseCsvFile_MEM(MemPath(XmlFile.MemCsvList[0])), 1);
    for (MEM_AREA area : {AREA_FIXED, AREA_OWN, AREA_EXTRA, AREA_EXTRA2}) {
        EXPECT_EQ(XmlFile.MemArea[area].present, 1) << area;
        EXPECT_EQ(AreaBytes(area), XmlFile.MemArea[area].size) << area;
    }
    EXPECT_EQ(XmlFile.MemArea[AREA_FLEXIBLE].present, 0);
    EXPECT_EQ(XmlFile.OperationStatusCmd, 0x41);
}

// The gauge the folder's simulator option file describes, and the simulator's built-in default, are both
// recognised: their version-block key is contained in a memory definition's name and that definition has
// an SBS partner.
TEST_F(SampleConfiguration, SimulatedGaugeIsRecognised) {
    Scan();
    const sim::SimOptions options =
        sim::LoadSimOptions(platform::PathIn(sim::kSimOptionFile), platform::AppFolder());
    EXPECT_TRUE(options.problems.empty());
    for (const std::string& key : {options.gauge.ConfigurationKey(), sim::GaugeConfig().ConfigurationKey()}) {
        SCOPED_TRACE(key);
        int found = -1;
        for (int i = 0; i < XmlFile.MemBinNum && found < 0; ++i)
            if (std::strstr(XmlFile.MemBinList[i], key.c_str())) found = i;
        ASSERT_GE(found, 0);
        LoadPair(found);
        EXPECT_STREQ(XmlFile.MemBinInfo[found].Destination, options.gauge.PcModelName().c_str());
    }
}

// A fresh simulated gauge of the folder starts with the image the build made from its configuration's
// memory definition: a firmware with its SUM word, the Fixed data with its SUM word and the Flexible
// records the gauge's banks hold after the pack's history.
TEST_F(SampleConfiguration, SimulatedGaugeStartsWithItsDefinitionsImage) {
    Scan();
    const sim::SimOptions options =
        sim::LoadSimOptions(platform::PathIn(sim::kSimOptionFile), platform::AppFolder());
    EXPECT_EQ(options.gauge.initialImage, platform::PathIn("TVK_RAZA2_sim_initial.mot"));
    sim::CSimGauge gauge(options.gauge);
    std::string problem;
    ASSERT_TRUE(gauge.LoadImageFile(options.gauge.initialImage, problem)) << problem;
    const int m = MemIndexOf(options.gauge.ConfigurationKey());
    ASSERT_GE(m, 0);
    ASSERT_EQ(XmlFile.ParseXmlFile_MEM(MemPath(XmlFile.MemBinList[m])), 1);

    // The little-endian words from first up to and including the SUM word add up to 0.
    const auto sumUpTo = [&](int first, int sumWord) {
        const std::vector<uint8_t> bytes = gauge.ReadFlash(uint32_t(first), size_t(sumWord + 4 - first));
        uint32_t sum = 0;
        for (size_t i = 0; i + 4 <= bytes.size(); i += 4)
            sum += uint32_t(bytes[i]) | uint32_t(bytes[i + 1]) << 8 | uint32_t(bytes[i + 2]) << 16 |
                   uint32_t(bytes[i + 3]) << 24;
        return sum;
    };
    ASSERT_GE(XmlFile.Adr_Info.FW_SUM, 0);
    ASSERT_GE(XmlFile.Adr_Info.Fixed_SUM, 0);
    EXPECT_EQ(sumUpTo(XmlFile.FW.start, XmlFile.Adr_Info.FW_SUM), 0u);
    EXPECT_EQ(sumUpTo(XmlFile.MemArea[AREA_FIXED].start, XmlFile.Adr_Info.Fixed_SUM), 0u);
    EXPECT_NE(gauge.ReadFlash(uint32_t(XmlFile.FW.start), 4), std::vector<uint8_t>(4, 0xFF));

    const ST_MEM_AREA_INFO& flexible = XmlFile.MemArea[AREA_FLEXIBLE];
    ASSERT_EQ(XmlFile.FlexibleNew, 1);
    const int perBank = XmlFile.indexNum / 2;
    const auto banks = sim::FlexibleSlotsAfter(sim::PackHistory{}.flexibleRecords, perBank);
    for (int b = 0; b < 2; ++b) {
        std::vector<uint8_t> index;
        for (int record : banks[size_t(b)]) index.push_back(record ? sim::kFlexibleWritten : 0xFF);
        const int bank = flexible.start + b * flexible.size / 2;
        EXPECT_EQ(gauge.ReadFlash(uint32_t(bank), size_t(perBank)), index) << "bank " << b + 1;
    }
}

// Every area of every shipped memory definition is laid out as its sizes say: its parameters stand back to
// back from its start, each whole, and fill it; read from its first entry to the table's end (as the memory
// editor takes them) the same parameters fill it. The names the functions look up are found in it.
TEST_F(SampleConfiguration, EveryAreaOfEveryDefinitionIsLaidOutWhole) {
    int areas = 0;
    ForEachMemoryDefinition([&] {
        for (int area = 0; area < MEM_AREA_NUM; ++area) {
            const ST_MEM_AREA_INFO& a = XmlFile.MemArea[area];
            if (!a.present || a.paramNum == 0) continue;
            SCOPED_TRACE(area);
            ++areas;
            const PARAM_LAYOUT layout = ParamLayout(XmlFile, MEM_AREA(area));
            ASSERT_EQ(int(layout.size()), a.paramNum);
            int offset = 0;
            for (size_t i = 0; i < layout.size(); ++i) {
                const PARAM_PLACE& p = layout[i];
                EXPECT_EQ(p.index, a.firstParam + int(i));
                EXPECT_TRUE(p.whole) << p.name;
                EXPECT_EQ(p.offset, offset) << p.name;
                EXPECT_EQ(p.size, std::atoi(p.param->Byte)) << p.name;
                EXPECT_EQ(p.key, NormalisedName(p.name));
                EXPECT_EQ(FindParam(layout, p.name)->key, p.key);
                offset += p.size;
            }
            EXPECT_EQ(offset, a.size);
            EXPECT_EQ(ParamLayoutFrom(XmlFile, a.firstParam, a.size).size(), layout.size());
        }
        const PARAM_LAYOUT fixed = ParamLayout(XmlFile, AREA_FIXED);
        EXPECT_NE(FindParam(fixed, "Series Number of Cell"), nullptr);
    });
    EXPECT_GE(areas, 40);
}

// Writing a default never warns about a reserved bit: no default of any shipped memory definition sets a
// bit its definition names "-".
TEST_F(SampleConfiguration, DefaultsLeaveReservedBitsClear) {
    int checked = 0;
    ForEachMemoryDefinition([&] {
        for (int i = 0; i < XmlFile.MemParamNum; ++i) {
            const ST_MEM_XML_TBL& p = XmlFile.MemParam[i];
            if (p.Extension != 1 || std::strcmp(p.Default_v, "-") == 0 || p.Default_v[0] == '\0') continue;
            const std::optional<long> value = DefaultNumber(p);
            ASSERT_TRUE(value) << p.Name << ": a parameter with bit names and a default that is not a number";
            ++checked;
            const int bits = std::min(8 * std::atoi(p.Byte), MEM_BIT_NAME_MAX);
            for (int b = 0; b < bits; ++b)
                EXPECT_FALSE(std::strcmp(p.Bit[b], "-") == 0 && (*value >> b & 1))
                    << p.Name << " default " << p.Default_v << " sets reserved bit " << b;
        }
    });
    EXPECT_GT(checked, 8);
}

// The pack values the simulated gauge answers from its flash ([FLASH_VALUES]) sit where the default
// gauge's definition keeps them, so a fresh gauge answers the definition's defaults.
TEST_F(SampleConfiguration, SimulatedGaugeAnswersPackValuesFromItsDefinition) {
    Scan();
    const sim::SimOptions options =
        sim::LoadSimOptions(platform::PathIn(sim::kSimOptionFile), platform::AppFolder());
    auto gauge = std::make_shared<sim::CSimGauge>(options.gauge);
    std::string problem;
    ASSERT_TRUE(gauge->LoadImageFile(options.gauge.initialImage, problem)) << problem;
    const int m = MemIndexOf(options.gauge.ConfigurationKey());
    ASSERT_GE(m, 0);
    ASSERT_EQ(XmlFile.ParseXmlFile_MEM(MemPath(XmlFile.MemBinList[m])), 1);
    ASSERT_EQ(XmlFile.MemArea[AREA_FIXED].start, int(options.gauge.fixedStart));
    const std::map<std::string, std::string> names = {
        {"SERIES_CELLS", "Series Number of Cell"}, {"DESIGN_CAPACITY", "Design Capacity"},
        {"DESIGN_VOLTAGE", "Design Voltage"},      {"SPECIFICATION_INFO", "Specification Info"},
        {"MANUFACTURE_DATE", "Manufacture Date"},  {"SERIAL_NUMBER", "Serial Number"},
    };
    sim::CSimBoard board(gauge);
    ASSERT_EQ(board.OpenSerial(sim::CSimBoard::kPort), 1);
    ASSERT_EQ(options.gauge.flashValues.size(), names.size());
    const PARAM_LAYOUT fixed = ParamLayout(XmlFile, AREA_FIXED);
    for (const sim::FlashValue& v : options.gauge.flashValues) {
        SCOPED_TRACE(v.key);
        const PARAM_PLACE* p = FindParam(fixed, names.at(v.key));
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->name, names.at(v.key));
        EXPECT_EQ(v.offset, p->offset);
        EXPECT_EQ(v.bytes, p->size);
        EXPECT_EQ(v.yearBase != 0, p->param->Disp == DISP_DATE_PLUS);
        long word = -1;
        ASSERT_EQ(board.ReadWord(options.gauge.smbusAddress, v.command, &word), LINK_STATUS_OK);
        EXPECT_EQ(word, DefaultNumber(*p->param).value_or(-2));
    }
}

}  // namespace

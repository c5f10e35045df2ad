// Every port of the laid-out application folder's simulated board: the tool objects start on that port,
// its configuration is recognised (or selected, where the version block names no sample destination), and
// the pack behind it answers coherent values and its own names from its definition's defaults. The Window
// menu each configuration offers, and the calibration form its Initial Calibration opens, are the README's
// table.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/TVK_RAZA2App.h"
#include "app/config/TargetConfig.h"
#include "app/shell/FunctionTable.h"
#include "app/shell/ProcessObjects.h"
#include "app/shell/ShellModel.h"
#include "app/shell/ShellState.h"
#include "app/shell/testing/Edition.h"
#include "definitions/ParamLayout.h"
#include "definitions/XmlFile.h"
#include "link/Serial.h"
#include "platform/AppFolder.h"
#include "platform/ScriptedUi.h"
#include "platform/TempFolder.h"
#include "platform/VirtualClock.h"
#include "resources/tests/SampleFolder.h"
#include "resources/tests/SamplePackStart.h"
#include "resources/tests/SamplePacks.h"
#include "sim/SimBmr.h"
#include "sim/SimBoard.h"
#include "sim/SimConfig.h"
#include "sim/SimGauge.h"
#include "tests/support/TestFolders.h"

namespace {

using samplepacks::Choice;
using samplepacks::kPacks;
using samplepacks::KeyOf;
using samplepacks::PackCase;

// The README's words for the form each calibration view is.
struct FormName {
    const char* view;
    const char* words;
};
constexpr FormName kFormNames[] = {
    {"CInitCalib90SampleView2", "with Own-data backup"},
    {"CInitCalib90SampleView", "ten-cell step-by-step"},
    {"CInitCalibSampleView", "five-cell step-by-step"},
};

class SimulatedPacks : public ::testing::TestWithParam<PackCase> {
  protected:
    void SetUp() override { StartInSampleFolderCopy(dir.Path()); }
    void TearDown() override { DestroyProcessObjects(); }

    // The port chosen in Setting > Port, then the configuration as the user reaches it.
    void StartOn(const PackCase& c) { samplepacks::StartOnPack(c, ui); }

    // The default of the Fixed parameter named name, as a number (0 when absent) or as text.
    static const ST_MEM_XML_TBL* FixedParam(const char* name) {
        const ST_MEM_AREA_INFO& a = XmlFile.MemArea[AREA_FIXED];
        for (int i = 0; i < a.paramNum; ++i)
            if (std::strcmp(XmlFile.MemParam[a.firstParam + i].Name, name) == 0)
                return &XmlFile.MemParam[a.firstParam + i];
        return nullptr;
    }
    static long Default(const char* name) {
        const ST_MEM_XML_TBL* p = FixedParam(name);
        return p ? std::strtol(p->Default_v, nullptr, 10) : 0;
    }

    long Word(int command) {
        long value = -1, length = 0, status = 0;
        EXPECT_TRUE(Serial.ReadCom(READ_WORD, theApp.smbusAddress, command, &value, &length, &status))
            << "command 0x" << std::hex << command;
        return value;
    }
    std::string Text(int command) {
        uint8_t bytes[SMBUS_BLOCK_MAX] = {};
        long length = 0, status = 0;
        EXPECT_TRUE(Serial.ReadCom(READ_BLOCK, theApp.smbusAddress, command, bytes, &length, &status));
        return {reinterpret_cast<char*>(bytes), static_cast<size_t>(length)};
    }

    platform::TempFolder dir;
    platform::ScriptedUi ui;
    platform::ScopedVirtualClock clock;
};

TEST(SimulatedBoard, ListsOnePortPerShippedSamplePack) {
    const sim::SimOptions options = sim::LoadSimOptions(
        platform::JoinPath(testfolders::AppDir(), sim::kSimOptionFile), testfolders::AppDir());
    EXPECT_TRUE(options.problems.empty()) << options.problems.front();
    std::vector<std::string> ports, images, states;
    for (const sim::SimPort& p : options.ports) {
        ports.push_back(p.name);
        EXPECT_TRUE(std::filesystem::is_regular_file(p.gauge.initialImage)) << p.gauge.initialImage;
        images.push_back(p.gauge.initialImage);
        states.push_back(p.gauge.stateFile);
    }
    std::vector<std::string> expected;
    for (const PackCase& c : kPacks) expected.push_back(c.port);
    EXPECT_EQ(ports, expected);
    // Each gauge keeps its own session and starts from its own image.
    std::sort(images.begin(), images.end());
    std::sort(states.begin(), states.end());
    EXPECT_EQ(std::unique(images.begin(), images.end()), images.end());
    EXPECT_EQ(std::unique(states.begin(), states.end()), states.end());
}

// The link's board search finds every port, COM1 first: the Port dialog lists them all and the tool starts
// on the default gauge.
TEST_F(SimulatedPacks, TheLinkFindsEveryPortWithTheDefaultGaugeFirst) {
    std::vector<std::string> found;
    for (int i = 0; i < Serial.portCount; ++i) found.push_back(Serial.portList[i]);
    std::vector<std::string> expected;
    for (const PackCase& c : kPacks) expected.push_back(c.port);
    EXPECT_EQ(found, expected);
    EXPECT_STREQ(Serial.currentPort, "COM1");
}

// The pack answers from its definition's defaults, and its measured values fit them.
TEST_P(SimulatedPacks, StartsOnItsPortWithCoherentValues) {
    const PackCase& c = GetParam();
    StartOn(c);
    ASSERT_FALSE(HasFatalFailure());
    const long cells = Default("Series Number of Cell");
    const long design = Default("Design Capacity");
    ASSERT_GE(cells, 1);
    ASSERT_GT(design, 0);
    ASSERT_TRUE(Serial.OpenComPort());
    EXPECT_EQ(Word(0x5C), cells);
    EXPECT_EQ(Word(0x18), design);
    EXPECT_EQ(Word(0x19), Default("Design Voltage"));
    const long full = Word(0x10);
    EXPECT_GE(full, design * 9 / 10);
    EXPECT_LE(full, design);
    const long voltage = Word(0x09);
    EXPECT_GE(voltage, cells * 3000);
    EXPECT_LE(voltage, cells * 4250);
    long cellSum = 0;
    for (int cell = 0; cell < cells && cell < 4; ++cell) {
        const long mv = Word(0x3F - cell);
        EXPECT_GE(mv, 3000) << "cell " << cell + 1;
        EXPECT_LE(mv, 4250) << "cell " << cell + 1;
        cellSum += mv;
    }
    if (cells <= 4) {
        EXPECT_EQ(voltage, cellSum);
    }
    const long temperature = Word(0x08);
    EXPECT_GE(temperature, 2731);  // 0 to 60 degrees C
    EXPECT_LE(temperature, 3331);
    EXPECT_LE(Word(0x0D), 100);
    const ST_MEM_XML_TBL* maker = FixedParam("Manufacturer Name");
    ASSERT_NE(maker, nullptr);
    EXPECT_EQ(Text(0x20), maker->Default_v);
    EXPECT_EQ(Text(0x21), XmlFile.curInfo.Device);
    Serial.CloseComPort();
    EXPECT_TRUE(ui.Texts().empty()) << ui.LastText();

    // The history records hold what a used pack records: cell voltages and temperatures in range.
    sim::CSimGauge& gauge = *SimulatedBoard()->GaugeOn(c.port);
    for (MEM_AREA area : {AREA_RMA, AREA_LIFETIME}) {
        for (const PARAM_PLACE& place : ParamLayout(XmlFile, area)) {
            const ST_MEM_XML_TBL& p = *place.param;
            const int size = place.size;
            const std::vector<uint8_t> b =
                gauge.ReadFlash(uint32_t(XmlFile.MemArea[area].start + place.offset), size_t(size));
            const long v = size == 2 ? b[0] | b[1] << 8 : -1;
            if (std::strcmp(p.Unit, "mV") == 0 && std::strstr(p.Name, "Cell") && size == 2) {
                EXPECT_GE(v, 3000) << p.Name;
                EXPECT_LE(v, 4250) << p.Name;
            }
            if (p.Disp == DISP_TEMP && size == 2) {  // the gauge keeps 0.1 K, whatever unit is shown
                EXPECT_GE(v, 2731) << p.Name;
                EXPECT_LE(v, 3331) << p.Name;
            }
        }
    }
}

// The README's table row of the pack: port, pack, the Window menu's functions of its configuration and the
// form its Initial Calibration opens by the template rule. The evaluation edition's section names the packs
// where that edition offers more than the row and Q7V/K-Tide after it.
TEST_P(SimulatedPacks, ReadmeNamesTheFunctionsItsConfigurationOffers) {
    const PackCase& c = GetParam();
    StartOn(c);
    ASSERT_FALSE(HasFatalFailure());
    const MENU_BAR menu = ComputeMenu(CurrentShellConfig(), CurrentEnabledFlags());
    std::string functions, form = "-";
    for (int id : WindowFunctionItems(menu)) {
        functions += (functions.empty() ? "" : ", ") + menu.Find(id)->text;
        if (id != FunctionInfo(FUNC_INIT_CALIB)->command) continue;
        const char* view = TemplateInfo(ChooseTemplate(FUNC_INIT_CALIB, CurrentShellConfig(), 0)).view;
        for (const FormName& f : kFormNames)
            if (std::strcmp(view, f.view) == 0) form = f.words;
        EXPECT_NE(form, "-") << "no README words for " << view;
    }
    std::ifstream in(std::string(testfolders::SourceDir()) + "/README.md");
    std::stringstream text;
    text << in.rdbuf();
    const std::string readme = text.str();
    if (kEvaluationBuild) {
        const size_t from = readme.find("\n## The evaluation build\n");
        ASSERT_NE(from, std::string::npos);
        const std::string section = readme.substr(from, readme.find("\n## ", from + 1) - from);
        const std::string item = std::string("\n- `") + c.port + "` " + c.pack + ": ";
        if (section.find(item) != std::string::npos) {
            EXPECT_NE(section.find(item + functions + "\n"), std::string::npos)
                << "README.md's evaluation build lacks the line\n" << item.substr(1) << functions;
            return;
        }
        const std::string q7v = ", Q7V/K-Tide";
        ASSERT_TRUE(functions.ends_with(q7v)) << functions;
        functions.resize(functions.size() - q7v.size());
    }
    const std::string row =
        std::string("| `") + c.port + "` | " + c.pack + " | " + functions + " | " + form + " |";
    EXPECT_NE(readme.find(row), std::string::npos) << "README.md lacks the row\n" << row;
}

INSTANTIATE_TEST_SUITE_P(EveryPort, SimulatedPacks, ::testing::ValuesIn(kPacks),
                         [](const auto& info) { return std::string(info.param.port); });

// The BMR rings of the JOT pack hold records of its definition's layout with values a pack shows.
TEST(SimulatedBmr, RecordsHoldPlausibleValues) {
    sim::GaugeConfig config;
    config.pcModelIndex = 17;  // JOT
    config.ApplyDestinationDefaults();
    sim::CSimGauge gauge(config);
    const auto word = [](const std::vector<uint8_t>& r, size_t at) { return int(r[at] | r[at + 1] << 8); };
    for (const std::vector<uint8_t>& r : gauge.Feature<sim::CBmr>().Records(0)) {
        EXPECT_GE(word(r, 6), 5000);  // full charge capacity, mAh
        EXPECT_LE(word(r, 6), 6000);
        EXPECT_LE(r[18], 100);  // state of health, %
    }
    const auto records = gauge.Feature<sim::CBmr>().Records(1);
    ASSERT_FALSE(records.empty());
    for (const std::vector<uint8_t>& r : records) {
        EXPECT_GE(word(r, 8), 80);  // design capacity ratio, %
        EXPECT_LE(word(r, 8), 100);
        for (size_t cell = 0; cell < 4; ++cell) {
            EXPECT_GE(word(r, 10 + 2 * cell), 3000);
            EXPECT_LE(word(r, 10 + 2 * cell), 4250);
        }
        // Temperatures: degrees C offset by 0x80 in the low byte, the highest first.
        EXPECT_GE(word(r, 34), 0x80 + 0);
        EXPECT_LE(word(r, 34), 0x80 + 60);
        EXPECT_GE(word(r, 34), word(r, 36));
    }
}

}  // namespace

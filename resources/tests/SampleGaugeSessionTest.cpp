// The tool's main road through the laid-out sample application folder: recognise the simulated gauge,
// program part of its Fixed area from an S-record file through the boot firmware, leave it, and read SBS
// values from the normal firmware again, all through Serial and Flash as the functions use them; reset the
// Sample pack (port COM7) to its shipped factory default image; calibrate the default gauge with the backup
// form and the ten-cell easy form, and on every pack whose form differs the form its Initial Calibration
// opens: Nolt (COM3) and every other pack the backup form opens on, Kerf (COM11) the ten-cell and Glenmor
// (COM12) the five-cell step-by-step form; Glenmor also with the five-cell easy form.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "app/TVK_RAZA2App.h"
#include "app/config/TargetConfig.h"
#include "app/shell/FunctionTable.h"
#include "app/shell/ProcessObjects.h"
#include "app/shell/ShellState.h"
#include "calibration/EasyEngine.h"
#include "calibration/Sample2Engine.h"
#include "calibration/SampleEngine.h"
#include "definitions/XmlFile.h"
#include "link/Flash.h"
#include "link/SRecord.h"
#include "link/Serial.h"
#include "platform/AppFolder.h"
#include "platform/ScriptedUi.h"
#include "platform/TempFolder.h"
#include "platform/VirtualClock.h"
#include "resources/tests/SampleFolder.h"
#include "resources/tests/SamplePacks.h"
#include "sim/SimBoard.h"
#include "sim/SimCalibration.h"
#include "sim/SimGauge.h"
#include "update/FactoryDefault.h"

namespace {

class SampleGaugeSession : public ::testing::Test {
  protected:
    void SetUp() override {
        StartInSampleFolderCopy(dir.Path());
        std::strncpy(Serial.currentPort, port.c_str(), sizeof Serial.currentPort - 1);  // Setting > Port
    }
    void TearDown() override { DestroyProcessObjects(); }

    // The run command's gauge recognised with the default configuration; its Own data as they are.
    sim::CSimGauge& Recognise(std::vector<uint8_t>* own) {
        EXPECT_EQ(XmlFile.ParseXmlFile_SBS_STD(platform::PathIn("configuration/sbs/SBS_STD.bin")), 1);
        EXPECT_EQ(XmlFile.CreateXmlList(), 1);
        EXPECT_EQ(XmlFile.ParseXmlFile_Information(), 1);
        if (selectStem.empty()) {
            EXPECT_EQ(AutoRecognizeConfig(), 1) << ui.LastText();
        } else {  // a pack whose version block names no configuration is chosen by Configuration > Select
            int row = -1;
            for (int i = 0; i < XmlFile.MemBinNum; ++i)
                if (std::strstr(XmlFile.MemBinList[i], selectStem.c_str())) row = i;
            EXPECT_EQ(ApplyTargetSelection(row, -1, false), 1);
            EXPECT_EQ(ReadXmlFile(1), 1) << ui.LastText();
        }
        sim::CSimGauge& gauge = *SimulatedBoard()->GaugeOn(port);
        gauge.SetSealed(false);
        *own = OwnOf(gauge);
        return gauge;
    }
    // The form Initial Calibration opens for the loaded configuration.
    static std::string CalibrationView() {
        return TemplateInfo(ChooseTemplate(FUNC_INIT_CALIB, CurrentShellConfig(), 0)).view;
    }
    // The step-by-step form the rule opens, after a Ready that found cells series cells and left the gauge
    // in initial calibration with its data flash erased.
    void ReadyStepByStep(CSampleEngine& e, int cells) {
        ASSERT_EQ(CalibrationView(), e.Family().view);
        e.OnInitialUpdate();
        ASSERT_EQ(e.Run(CSampleEngine::Op::Ready), SAMPLE_READY_CALIB) << ui.LastText();
        EXPECT_TRUE(ui.Texts().empty()) << ui.LastText();
        EXPECT_EQ(e.State().series, "Series number : " + std::to_string(cells));
        EXPECT_EQ(e.State().mode, "Calib");
        EXPECT_EQ(SimulatedBoard()->GaugeOn(port)->OperationStatus(), 0x20);
    }
    // A word of the Own area as the gauge holds it.
    static int OwnWord(sim::CSimGauge& gauge, size_t offset) {
        const std::vector<uint8_t> own = OwnOf(gauge);
        return own[offset] | own[offset + 1] << 8;
    }
    static std::vector<uint8_t> OwnOf(sim::CSimGauge& gauge) {
        const ST_MEM_AREA_INFO& own = XmlFile.MemArea[AREA_OWN];
        return gauge.ReadFlash(uint32_t(own.start), size_t(own.size));
    }
    // A word the calibration wrote: the result of target t, or the reference of target t.
    static void SetResult(std::vector<uint8_t>& own, int t) { SetWord(own, 2 * t, 0x4000 + t); }
    static void SetReference(std::vector<uint8_t>& own, int t, int v) {
        SetWord(own, int(sim::CSimCalibration::kReferenceOffset) + 2 * t, v);
    }
    static void SetWord(std::vector<uint8_t>& own, int offset, int v) {
        own[size_t(offset)] = uint8_t(v);
        own[size_t(offset + 1)] = uint8_t(v >> 8);
    }

    std::string port = "COM1";  // set before SetUp
    std::string selectStem;     // set to select the configuration by name instead of recognising it
    platform::TempFolder dir;
    platform::ScriptedUi ui;
    platform::ScopedVirtualClock clock;
};

TEST_F(SampleGaugeSession, RecognisesProgramsAndReadsThroughTheLink) {
    ASSERT_EQ(XmlFile.ParseXmlFile_SBS_STD(platform::PathIn("configuration/sbs/SBS_STD.bin")), 1);
    ASSERT_EQ(XmlFile.CreateXmlList(), 1);
    ASSERT_EQ(XmlFile.ParseXmlFile_Information(), 1);
    ASSERT_EQ(AutoRecognizeConfig(), 1) << ui.LastText();
    EXPECT_STREQ(XmlFile.curInfo.Device, "GLX7-N");
    EXPECT_EQ(XmlFile.curDest, 1);
    ASSERT_NE(SimulatedBoard(), nullptr);
    sim::CSimGauge& gauge = SimulatedBoard()->Gauge();

    // An image of 32 bytes at the start of the Fixed area.
    const uint32_t fixed = static_cast<uint32_t>(XmlFile.MemArea[AREA_FIXED].start);
    std::vector<uint8_t> data(32);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(0x30 + i);
    std::string text;
    srec::AppendDataLines(text, fixed, data.data(), data.size(), srec::LineOptions{});
    text += "S804000000FB\n";
    const std::string image = dir.Write("fixed.mot", text);
    long sum = 0;
    ASSERT_EQ(Flash.ReadMotFile(image.c_str(), TARGET_FIXED, 0, &sum), 1) << ui.LastText();
    ASSERT_EQ(Flash.recordCount, 1);

    {
        CLinkLease lease = Serial.TryLease();
        ASSERT_TRUE(lease);
        ASSERT_TRUE(Serial.OpenComPort());
        Serial.PecControl(1);
        ASSERT_EQ(Flash.SetFlashUpdateMode(), INTO_FU_OK) << ui.LastText();
        EXPECT_EQ(gauge.GetMode(), sim::Mode::Boot);
        ASSERT_TRUE(Flash.EraseBeforeWrite(TARGET_FIXED, 0)) << ui.LastText();
        ASSERT_TRUE(Flash.WritefromFile_Write_Bin_withPEC());
        THREAD_EXIT code = THREAD_EXIT_VERIFY;
        ASSERT_TRUE(Flash.WritefromFile_Verify_Bin_withPEC(&code));
        EXPECT_EQ(code, THREAD_EXIT_SUCCESS);
        ASSERT_TRUE(Flash.EscapeFlashUpdateMode());
        Serial.CloseComPort();
    }
    EXPECT_EQ(gauge.GetMode(), sim::Mode::Normal);
    EXPECT_EQ(gauge.ReadFlash(fixed, data.size()), data);
    // The rest of the erased block is erased, not left over.
    EXPECT_EQ(gauge.ReadFlash(fixed + 32, 4), std::vector<uint8_t>(4, 0xFF));

    CLinkLease lease = Serial.TryLease();
    ASSERT_TRUE(Serial.OpenComPort());
    long voltage = 0, status = 0;
    EXPECT_TRUE(Serial.ReadCom(READ_WORD, theApp.smbusAddress, 0x09, &voltage, nullptr, &status));
    EXPECT_GT(voltage, 0);
    uint8_t name[SMBUS_BLOCK_MAX] = {};
    long length = 0;
    EXPECT_TRUE(Serial.ReadCom(READ_BLOCK, theApp.smbusAddress, 0x21, name, &length, &status));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(name), static_cast<size_t>(length)), "GLX7-N");
    Serial.CloseComPort();
    EXPECT_TRUE(ui.Texts().empty()) << ui.LastText();
}

// The Sample pack, whose destination offers the factory default, selected on its port.
class SampleDefaultSession : public SampleGaugeSession {
  protected:
    SampleDefaultSession() { port = "COM7"; }
};

// The shipped default image passes the factory default's check; the reset programs it with 3 cells.
TEST_F(SampleDefaultSession, ResetsToTheShippedFactoryDefault) {
    ASSERT_EQ(XmlFile.ParseXmlFile_SBS_STD(platform::PathIn("configuration/sbs/SBS_STD.bin")), 1);
    ASSERT_EQ(XmlFile.CreateXmlList(), 1);
    ASSERT_EQ(XmlFile.ParseXmlFile_Information(), 1);
    int row = -1;
    for (int i = 0; i < XmlFile.MemBinNum; ++i)
        if (std::strstr(XmlFile.MemBinList[i], "GLX7-A_STD_Sample_None_1.00")) row = i;
    ASSERT_EQ(ApplyTargetSelection(row, -1, false), 1);
    ASSERT_EQ(ReadXmlFile(1), 1) << ui.LastText();
    sim::CSimGauge& gauge = *SimulatedBoard()->GaugeOn(port);

    CFactoryDefaultEngine engine;
    engine.cellCount = 3;
    engine.OnBnClickedButtonExec();
    engine.RunToEnd();
    ASSERT_EQ(engine.status, "Complete !") << ui.LastText();
    // Own and the firmware equal the image; the Fixed data holds the cell count.
    const ST_MEM_AREA_INFO& own = XmlFile.MemArea[AREA_OWN];
    const size_t ownAt = size_t(own.start) - DATAFLASH_START;
    EXPECT_EQ(gauge.ReadFlash(uint32_t(own.start), size_t(own.size)),
              std::vector<uint8_t>(engine.data.begin() + long(ownAt),
                                   engine.data.begin() + long(ownAt) + own.size));
    EXPECT_EQ(gauge.ReadFlash(0, size_t(XmlFile.FW.end) + 1),
              std::vector<uint8_t>(engine.code.begin(), engine.code.begin() + XmlFile.FW.end + 1));
    EXPECT_EQ(gauge.ReadFlash(uint32_t(XmlFile.MemArea[AREA_FIXED].start) + 8, 1), std::vector<uint8_t>{3});
    EXPECT_EQ(gauge.GetMode(), sim::Mode::Normal);
}

// The shipped definition names the Own results and references where the gauge keeps them: the backup form
// finds every reference it needs, and the Own data end up as before plus what the calibration wrote.
TEST_F(SampleGaugeSession, BackupFormCalibratesTheDefaultConfiguration) {
    std::vector<uint8_t> expected;
    sim::CSimGauge& gauge = Recognise(&expected);
    ASSERT_EQ(XmlFile.MemArea[AREA_OWN].size, 0x400);
    CSample2Engine e;
    e.OnInitialUpdate();
    ASSERT_EQ(e.Run(CSample2Engine::Op::Ready), SAMPLE_EXIT_OK) << ui.LastText();
    EXPECT_TRUE(ui.Texts().empty()) << ui.LastText();  // no naming error
    EXPECT_EQ(gauge.OperationStatus() & 0xFF, 0x20);
    EXPECT_EQ(e.State().slot[SLOT_LOW + 2].text, "2300");
    EXPECT_EQ(e.State().slot[SLOT_HIGH + 9].text, "4200");
    EXPECT_EQ(e.State().slot[SLOT_TOTAL_H].text, "42000");
    EXPECT_EQ(e.State().slot[SLOT_TEMPERATURE].text, "25.0");
    e.State().slot[SLOT_LOW].text = "2400";
    ASSERT_EQ(e.Run(CSample2Engine::Op::CalRef, SLOT_LOW), 0) << e.Status();
    ASSERT_EQ(e.Run(CSample2Engine::Op::CalRef, SLOT_ZERO), 0) << e.Status();
    e.State().slot[SLOT_TEMPERATURE].text = "25.06";
    ASSERT_EQ(e.Run(CSample2Engine::Op::CalRef, SLOT_TEMPERATURE), 0) << e.Status();
    ASSERT_EQ(e.Run(CSample2Engine::Op::Finish), SAMPLE_EXIT_OK) << ui.LastText();
    EXPECT_EQ(e.Status(), "Calibration Complete");

    for (int t : {CALIB90_CELL1_L, CALIB90_ZERO, CALIB90_TEMP}) SetResult(expected, t);
    SetReference(expected, CALIB90_CELL1_L, 2400);
    SetReference(expected, CALIB90_TEMP, 2980);
    EXPECT_EQ(OwnOf(gauge), expected);
    EXPECT_NE(gauge.OperationStatus() & 0xFF, 0x20);
}

// The ten-cell easy form blanks the named calibration parameters only, and its Finish keeps the rest.
TEST_F(SampleGaugeSession, EasyFormCalibratesTheDefaultConfiguration) {
    std::vector<uint8_t> expected;
    sim::CSimGauge& gauge = Recognise(&expected);
    CEasyEngine e(EasyFamily::TenCell);
    e.OnInitialUpdate();
    ASSERT_EQ(e.Run(CEasyEngine::Op::Ready), SAMPLE_EXIT_OK) << ui.LastText();
    EXPECT_EQ(gauge.OperationStatus() & 0xFF, 0x20);
    EXPECT_EQ(e.State().info,
              "Parallel Num\t: 2 cell\nSeries Num\t: 4 cell\nCalib mode\t: 2 point calibration mode");
    EXPECT_EQ(e.State().step[size_t(e.StepIndex("Temp1"))].ref, "25.0");
    e.State().step[size_t(e.StepIndex("VoltH"))].ref = "4100";
    ASSERT_EQ(e.Run(CEasyEngine::Op::Execute, e.StepIndex("VoltH")), 0) << e.Status();
    ASSERT_EQ(e.Run(CEasyEngine::Op::Finish), SAMPLE_EXIT_OK) << ui.LastText();
    EXPECT_EQ(e.Status(), "[Status]\nInitial Calibration was successful !");
    EXPECT_EQ(e.finished, 1);

    for (int t :
         {CALIB90STD_ALL_H, CALIB90STD_PACK_H, CALIB90STD_TOTAL_H, CALIB90STD_MCU_BG, CALIB90STD_CREG2})
        SetResult(expected, t);
    SetReference(expected, CALIB90STD_ALL_H, 4100);
    SetReference(expected, CALIB90STD_PACK_H, 4 * 4100);
    SetReference(expected, CALIB90STD_TOTAL_H, 4 * 4100);
    EXPECT_EQ(OwnOf(gauge), expected);
    EXPECT_NE(gauge.OperationStatus() & 0xFF, 0x20);
}

// A pack on its own port, started from that pack's defaults.
class NoltGaugeSession : public SampleGaugeSession {
  protected:
    NoltGaugeSession() { port = "COM3"; }
};
class KerfGaugeSession : public SampleGaugeSession {
  protected:
    KerfGaugeSession() { port = "COM11"; }
};
class GlenmorGaugeSession : public SampleGaugeSession {
  protected:
    GlenmorGaugeSession() { port = "COM12"; }
};

// Nolt's Fixed data have categories: the backup form opens, finds the references of a five-cell device
// (cells 1 to 5, pack) in the Own area, dumps the AD words and calibrates a cell.
TEST_F(NoltGaugeSession, BackupFormFindsEveryReferenceOfTheFiveCellDevice) {
    std::vector<uint8_t> expected;
    sim::CSimGauge& gauge = Recognise(&expected);
    ASSERT_STREQ(XmlFile.curInfo.Device, "GLX7-K");
    ASSERT_EQ(CalibrationView(), "CInitCalib90SampleView2");
    CSample2Engine e;
    e.OnInitialUpdate();
    ASSERT_EQ(e.Run(CSample2Engine::Op::GetAd), 0) << ui.LastText();
    ASSERT_FALSE(e.State().adLines.empty());
    EXPECT_EQ(e.State().adLines.front().rfind("[Cell 1] 0x", 0), 0u) << e.State().adLines.front();
    for (const std::string& line : e.State().adLines)
        EXPECT_EQ(line.find("Error"), std::string::npos) << line;
    ASSERT_EQ(e.Run(CSample2Engine::Op::Ready), SAMPLE_EXIT_OK) << ui.LastText();
    EXPECT_TRUE(ui.Texts().empty()) << ui.LastText();  // no naming error
    EXPECT_EQ(gauge.OperationStatus() & 0xFF, 0x20);
    for (int cell = 0; cell < 5; ++cell) {
        EXPECT_EQ(e.State().slot[size_t(SLOT_LOW + cell)].text, "2300") << cell;
        EXPECT_EQ(e.State().slot[size_t(SLOT_HIGH + cell)].text, "4200") << cell;
    }
    EXPECT_TRUE(e.State().slot[SLOT_HIGH + 3].enabled);  // the pack has four cells
    EXPECT_FALSE(e.State().slot[SLOT_HIGH + 4].enabled);
    EXPECT_EQ(e.State().slot[SLOT_TOTAL_H].caption, "PackVoltage (H)");
    EXPECT_EQ(e.State().slot[SLOT_TOTAL_L].text, "9200");
    EXPECT_EQ(e.State().slot[SLOT_TOTAL_H].text, "16800");
    EXPECT_EQ(e.State().slot[SLOT_DISCHARGE].text, "3000");
    EXPECT_EQ(e.State().slot[SLOT_TEMPERATURE].text, "25.0");
    e.State().slot[SLOT_HIGH + 1].text = "4150";
    ASSERT_EQ(e.Run(CSample2Engine::Op::CalRef, SLOT_HIGH + 1), 0) << e.Status();
    ASSERT_EQ(e.Run(CSample2Engine::Op::Finish), SAMPLE_EXIT_OK) << ui.LastText();
    EXPECT_EQ(e.Status(), "Calibration Complete");

    SetResult(expected, CALIB90_CELL1_H + 1);
    SetReference(expected, CALIB90_CELL1_H + 1, 4150);
    EXPECT_EQ(OwnOf(gauge), expected);
    EXPECT_NE(gauge.OperationStatus() & 0xFF, 0x20);
}

// Every other pack the backup form opens on names the references of its device's cells in its Own area
// where the gauge writes them: Ready finds them all (no naming error), shows the pack's defaults, and a
// calibrated cell ends up as the only change of the Own data.
struct BACKUP_PACK {
    const char* port;  // the pack list says how its configuration is reached
    int cells;         // the device's cells on the form
    const char* totalCaption;
    const char* totalLow;
    const char* totalHigh;
};
void PrintTo(const BACKUP_PACK& pack, std::ostream* os) { *os << pack.port; }
class BackupFormPacks : public SampleGaugeSession, public ::testing::WithParamInterface<BACKUP_PACK> {
  protected:
    BackupFormPacks() {
        port = GetParam().port;
        selectStem = samplepacks::SelectStem(GetParam().port);
    }
};

TEST_P(BackupFormPacks, ReadyFindsEveryReferenceAndACellCalibrates) {
    const BACKUP_PACK& pack = GetParam();
    std::vector<uint8_t> expected;
    sim::CSimGauge& gauge = Recognise(&expected);
    ASSERT_EQ(CalibrationView(), "CInitCalib90SampleView2");
    CSample2Engine e;
    e.OnInitialUpdate();
    ASSERT_EQ(e.Run(CSample2Engine::Op::Ready), SAMPLE_EXIT_OK) << ui.LastText();
    EXPECT_TRUE(ui.Texts().empty()) << ui.LastText();  // no naming error
    EXPECT_EQ(gauge.OperationStatus() & 0xFF, 0x20);
    for (int cell = 0; cell < pack.cells; ++cell) {
        EXPECT_EQ(e.State().slot[size_t(SLOT_LOW + cell)].text, "2300") << cell;
        EXPECT_EQ(e.State().slot[size_t(SLOT_HIGH + cell)].text, "4200") << cell;
    }
    EXPECT_EQ(e.State().slot[SLOT_TOTAL_H].caption, std::string(pack.totalCaption) + " (H)");
    EXPECT_EQ(e.State().slot[SLOT_TOTAL_L].text, pack.totalLow);
    EXPECT_EQ(e.State().slot[SLOT_TOTAL_H].text, pack.totalHigh);
    EXPECT_EQ(e.State().slot[SLOT_DISCHARGE].text, "3000");
    EXPECT_EQ(e.State().slot[SLOT_TEMPERATURE].text, "25.0");
    e.State().slot[SLOT_HIGH].text = "4150";
    ASSERT_EQ(e.Run(CSample2Engine::Op::CalRef, SLOT_HIGH), 0) << e.Status();
    ASSERT_EQ(e.Run(CSample2Engine::Op::Finish), SAMPLE_EXIT_OK) << ui.LastText();
    EXPECT_EQ(e.Status(), "Calibration Complete");

    SetResult(expected, CALIB90_CELL1_H);
    SetReference(expected, CALIB90_CELL1_H, 4150);
    EXPECT_EQ(OwnOf(gauge), expected);
    EXPECT_NE(gauge.OperationStatus() & 0xFF, 0x20);
}

INSTANTIATE_TEST_SUITE_P(
    EveryPack, BackupFormPacks,
    ::testing::Values(BACKUP_PACK{"COM2", 10, "TotalCellVoltage", "23000", "42000"},  // Wisp, GLX7-M
                      BACKUP_PACK{"COM4", 5, "PackVoltage", "9200", "16800"},         // Pryn 2.07
                      BACKUP_PACK{"COM5", 5, "PackVoltage", "9200", "16800"},         // Pryn 3.02
                      BACKUP_PACK{"COM6", 5, "PackVoltage", "9200", "16800"},         // Pryn 3.04
                      BACKUP_PACK{"COM7", 4, "PackVoltage", "6900", "12600"},         // Sample, GLX7-A
                      BACKUP_PACK{"COM9", 4, "PackVoltage", "9200", "16800"},         // JOT, GLX7-P
                      BACKUP_PACK{"COM13", 4, "PackVoltage", "9200", "16800"}),       // Tamber, GLX7-P
    [](const auto& info) { return std::string(info.param.port); });

// Kerf's Fixed data have no categories and its device is GLX7-T: the ten-cell step-by-step form opens;
// Ready finds seven cells and puts the gauge into initial calibration, and a cell is calibrated.
TEST_F(KerfGaugeSession, TenCellStepByStepFormCalibratesThePack) {
    std::vector<uint8_t> own;
    sim::CSimGauge& gauge = Recognise(&own);
    CSampleEngine e(TenCellFamily());
    ReadyStepByStep(e, 7);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_TRUE(e.Target(CALIB90_CELL1_L + 6).calibEnabled);
    EXPECT_FALSE(e.Target(CALIB90_CELL1_L + 7).calibEnabled);  // cells 8 to 10 are closed
    EXPECT_EQ(e.Target(CALIB90_CELL1_H + 9).calib.text, "-");

    e.Run(CSampleEngine::Op::Calib, CALIB90_CELL1_H + 2);
    EXPECT_EQ(e.Target(CALIB90_CELL1_H + 2).calib.text, "OK");
    EXPECT_FALSE(e.Target(CALIB90_ALL_H).calibEnabled);
    e.SetText(CALIB90_CELL1_H + 2, "4180");
    e.Run(CSampleEngine::Op::Ref, CALIB90_CELL1_H + 2);
    EXPECT_EQ(e.Target(CALIB90_CELL1_H + 2).ref.text, "OK") << ui.LastText();
    e.SetText(CALIB90_TEMP, "25");
    e.Run(CSampleEngine::Op::Ref, CALIB90_TEMP);
    EXPECT_EQ(e.Target(CALIB90_TEMP).ref.text, "OK") << ui.LastText();

    // The erased data flash, now holding what the calibration wrote.
    const size_t references = sim::CSimCalibration::kReferenceOffset;
    EXPECT_EQ(OwnWord(gauge, references + 2 * (CALIB90_CELL1_H + 2)), 4180);
    EXPECT_EQ(OwnWord(gauge, references + 2 * CALIB90_TEMP), 2980);
    EXPECT_NE(OwnWord(gauge, 2 * (CALIB90_CELL1_H + 2)), 0xFFFF);
    EXPECT_EQ(OwnWord(gauge, 2 * CALIB90_CELL1_L), 0xFFFF);
}

// Glenmor's Fixed data have no categories and its device is GLX7-F: the five-cell step-by-step form opens;
// Ready finds three cells, and the VIN12 reference takes the range of three cells.
TEST_F(GlenmorGaugeSession, FiveCellStepByStepFormCalibratesThePack) {
    std::vector<uint8_t> own;
    sim::CSimGauge& gauge = Recognise(&own);
    CSampleEngine e(FiveCellFamily());
    ReadyStepByStep(e, 3);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_TRUE(e.Target(CALIB_CELL1_L + 2).refEnabled);
    EXPECT_FALSE(e.Target(CALIB_CELL1_L + 3).refEnabled);  // cells 4 and 5 are closed
    EXPECT_FALSE(e.Target(CALIB_CELL1_H + 4).calibEnabled);

    e.Run(CSampleEngine::Op::Calib, CALIB_VIN12_L);
    EXPECT_EQ(e.Target(CALIB_VIN12_L).calib.text, "OK");
    const std::optional<SAMPLE_ENTRY> entry = e.BeginEntry(CALIB_VIN12_L);
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->range.max, 3 * 2600);
    EXPECT_EQ(entry->range.min, 3 * 2000);
    e.EndEntry(CALIB_VIN12_L, "6900");
    e.Run(CSampleEngine::Op::Ref, CALIB_VIN12_L);
    EXPECT_EQ(e.Target(CALIB_VIN12_L).ref.text, "OK") << ui.LastText();
    EXPECT_EQ(OwnWord(gauge, sim::CSimCalibration::kReferenceOffset + 2 * CALIB_VIN12_L), 6900);
    EXPECT_NE(OwnWord(gauge, 2 * CALIB_VIN12_L), 0xFFFF);
}

// The five-cell easy form finds every reference it needs in the Glenmor Own area; its Finish keeps the
// pack's own calibration words and serial number and adds only what the calibration wrote.
TEST_F(GlenmorGaugeSession, FiveCellEasyFormCalibratesThePack) {
    std::vector<uint8_t> expected;
    sim::CSimGauge& gauge = Recognise(&expected);
    ASSERT_STREQ(XmlFile.curInfo.Device, "GLX7-F");
    ASSERT_EQ(XmlFile.MemArea[AREA_OWN].size, 0x400);
    CEasyEngine e(EasyFamily::FiveCell);
    e.OnInitialUpdate();
    EXPECT_FALSE(e.State().step[size_t(e.StepIndex("Ldo"))].visible);
    EXPECT_FALSE(e.State().step[size_t(e.StepIndex("Temp3"))].visible);
    ASSERT_EQ(e.Run(CEasyEngine::Op::Ready), SAMPLE_EXIT_OK) << ui.LastText();
    EXPECT_TRUE(ui.Texts().empty()) << ui.LastText();  // no naming error
    EXPECT_EQ(e.Status(), "[Status]\nInitial calibration ready...");
    EXPECT_EQ(gauge.OperationStatus() & 0xFF, 0x20);
    EXPECT_EQ(e.State().info,
              "Parallel Num\t: 2 cell\nSeries Num\t: 3 cell\nCalib mode\t: 2 point calibration mode");
    EXPECT_EQ(e.State().step[size_t(e.StepIndex("Lv1"))].ref, "2300");
    EXPECT_EQ(e.State().step[size_t(e.StepIndex("Hv1"))].ref, "4200");
    EXPECT_EQ(e.State().step[size_t(e.StepIndex("Dsg"))].ref, "3000");
    EXPECT_EQ(e.State().step[size_t(e.StepIndex("Temp2"))].ref, "25.0");
    e.State().step[size_t(e.StepIndex("Hv1"))].ref = "4100";
    ASSERT_EQ(e.Run(CEasyEngine::Op::Execute, e.StepIndex("Hv1")), 0) << e.Status();
    e.State().step[size_t(e.StepIndex("Temp1"))].ref = "26.0";
    ASSERT_EQ(e.Run(CEasyEngine::Op::Execute, e.StepIndex("Temp1")), 0) << e.Status();
    ASSERT_EQ(e.Run(CEasyEngine::Op::Finish), SAMPLE_EXIT_OK) << ui.LastText();
    EXPECT_EQ(e.Status(), "[Status]\nInitial Calibration was successful !");
    EXPECT_EQ(e.finished, 1);

    for (int t : {CALIB_ALL_H, CALIB_VIN12_H, CALIB_TEMP}) SetResult(expected, t);
    SetReference(expected, CALIB_ALL_H, 4100);
    SetReference(expected, CALIB_VIN12_H, 3 * 4100);
    SetReference(expected, CALIB_TEMP, 2990);
    EXPECT_EQ(OwnOf(gauge), expected);
    EXPECT_NE(gauge.OperationStatus() & 0xFF, 0x20);
}

}  // namespace

#pragma once
// Test support of the calibration function: the process-wide objects over the simulated gauge in a fresh
// application folder (virtual time, scripted user), and a ten-cell Own area whose parameters follow the
// simulated gauge's layout (result of target t at 2t, its reference at 0x60 + 2t), a serial number and
// reserved bytes, loaded with a unit's data.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/config/LinkHandOff.h"
#include "app/TVK_RAZA2App.h"
#include "calibration/OwnBackupFile.h"
#include "definitions/XmlFile.h"
#include "link/Flash.h"
#include "link/Serial.h"
#include "platform/AppFolder.h"
#include "platform/ScriptedUi.h"
#include "platform/TempFolder.h"
#include "platform/VirtualClock.h"
#include "sim/SimBoard.h"
#include "sim/SimCalibration.h"

namespace calibtest {

inline constexpr uint32_t kOwnStart = 0xF1800;
inline constexpr int kOwnSize = 0x400;
inline constexpr int kSerialOffset = 0xC0;

inline constexpr const char* kIni =
    "[COMMON]\nAUTO_ESCAPE=0\n[OPTIONS]\nUNCHECK_DEVICE=0\nERASE_WAIT=10\nWAIT_TIME_AFTER_FU=777\nCALIB_ALL="
    "0\n";

// The name of the Own parameter of reference slot t in the ten-cell numbering.
inline std::string RefName(int t) {
    char b[80];
    if (t <= 9)
        std::snprintf(b, sizeof b, "Reference value of cell %d (low)", t + 1);
    else if (t >= 32 && t <= 41)
        std::snprintf(b, sizeof b, "Reference value of cell %d (high)", t - 31);
    else if (t == 44 || t == 45)
        std::snprintf(b, sizeof b, "Reference value of TotalCellVoltage (%s)", t == 44 ? "low" : "high");
    else if (t == 15)
        std::snprintf(b, sizeof b, "Reference value of current");
    else if (t == 16)
        std::snprintf(b, sizeof b, "Reference value of temperature");
    else
        std::snprintf(b, sizeof b, "Reference slot %d", t);
    return b;
}

inline void Param(int index, const std::string& name, int size) {
    ST_MEM_XML_TBL& e = XmlFile.MemParam[index];
    e = ST_MEM_XML_TBL{};
    std::snprintf(e.Name, sizeof e.Name, "%s", name.c_str());
    std::snprintf(e.Byte, sizeof e.Byte, "%d", size);
    std::snprintf(e.Genre, sizeof e.Genre, "Calibration");
}

// The Own area of the ten-cell definition, straight into the store's tables.
inline void DefineOwn() {
    int n = 0;
    for (int t = 0; t < sim::CSimCalibration::kTargets; ++t) {
        char b[64];
        std::snprintf(b, sizeof b, "Initial calibration result %d", t);
        Param(n++, b, 2);
    }
    for (int t = 0; t < sim::CSimCalibration::kTargets; ++t) Param(n++, RefName(t), 2);
    Param(n++, "Serial Number", 2);
    Param(n++, "Reserved", kOwnSize - kSerialOffset - 2);
    XmlFile.MemParamNum = n;
    XmlFile.MemArea[AREA_OWN] =
        ST_MEM_AREA_INFO{1, int(kOwnStart), int(kOwnStart) + kOwnSize - 1, kOwnSize, 2, 2, 0, n, 1};
}

// A unit's Own data: results, references (cell low 2300, high 4200 ...), serial 0x1234, reserved pattern.
inline std::vector<uint8_t> UnitOwn() {
    std::vector<uint8_t> own(kOwnSize);
    for (int i = 0; i < kOwnSize; ++i) own[size_t(i)] = uint8_t((i * 29 + 7) % 0xFD);
    auto word = [&](int offset, int v) {
        own[size_t(offset)] = uint8_t(v);
        own[size_t(offset + 1)] = uint8_t(v >> 8);
    };
    for (int t = 0; t < 10; ++t) word(0x60 + 2 * t, 2300);
    for (int t = 32; t < 42; ++t) word(0x60 + 2 * t, 4200);
    word(0x60 + 2 * 44, 23000);
    word(0x60 + 2 * 45, 42000);
    word(0x60 + 2 * 15, 3000);
    word(0x60 + 2 * 16, 2981);
    word(kSerialOffset, 0x1234);
    return own;
}

// The little-endian word at offset of an Own area.
inline uint16_t OwnWord(const std::vector<uint8_t>& own, int offset) {
    return uint16_t(own[size_t(offset)] | own[size_t(offset + 1)] << 8);
}

inline constexpr const char* kStateFile = "TVK_RAZA2_sim.state";

class CalibWorld {
  public:
    // persistent: the gauge keeps its session in a state file of the folder, so Restart can bring it back.
    explicit CalibWorld(const std::string& ini = kIni, bool persistent = false)
        : previousFolder_(platform::AppFolder()) {
        platform::SetAppFolder(dir.Path());
        dir.Write(kIniFileName, ini);
        sim::GaugeConfig config;
        if (persistent) config.stateFile = dir.Path() + "/" + kStateFile;
        gauge = std::make_shared<sim::CSimGauge>(config);
        board = std::make_unique<sim::CSimBoard>(gauge);
        BuildTool();
        gauge->SetSealed(false);
        gauge->SetWord(0x5C, 10);
        gauge->LoadFlash(kOwnStart, UnitOwn());
    }
    ~CalibWorld() {
        DropTool();
        platform::SetAppFolder(previousFolder_);
    }
    CalibWorld(const CalibWorld&) = delete;
    CalibWorld& operator=(const CalibWorld&) = delete;

    // The tool is killed and started again, and the gauge with it: the process objects go as they are (no
    // Finish, nothing closed by hand), the gauge comes back from the state file it saved, and the tool's
    // objects and the definition are built anew over it.
    void Restart() {
        const sim::GaugeConfig config = gauge->Config();
        DropTool();
        board.reset();
        gauge = std::make_shared<sim::CSimGauge>(config);
        std::string problem;
        if (!gauge->LoadState(config.stateFile, problem)) ADD_FAILURE() << "state file " << problem;
        board = std::make_unique<sim::CSimBoard>(gauge);
        BuildTool();
    }

    std::vector<uint8_t> Own() const { return gauge->ReadFlash(kOwnStart, kOwnSize); }
    sim::CSimCalibration& Calib() { return gauge->Feature<sim::CSimCalibration>(); }

    platform::ScopedVirtualClock clock;
    platform::TempFolder dir;
    platform::ScriptedUi ui;
    std::shared_ptr<sim::CSimGauge> gauge;
    std::unique_ptr<sim::CSimBoard> board;

  private:
    void BuildTool() {
        CreateTheApp();
        theApp.ReadStartOptions();
        CreateSerialObject(board.get(), LinkSettingsOf(theApp));
        CreateFlashObject();
        CreateXmlFileObject();
        std::snprintf(XmlFile.curInfo.Device, sizeof XmlFile.curInfo.Device, "%s",
                      gauge->Config().DeviceName().c_str());
        XmlFile.curDest = 1;
        SetCommonCmd();
        DefineOwn();
    }
    void DropTool() {
        DestroyXmlFileObject();
        DestroyFlashObject();
        DestroySerialObject();
        DestroyTheApp();
        SetStopLoggingGuard({});
    }

    std::string previousFolder_;
};

// The backup file waits to be written back and holds the unit's Own data.
inline bool BackupFileRestores(const CalibWorld& world, const std::vector<uint8_t>& unit) {
    OWN_BACKUP_FILE file;
    return ownfile::Read(world.dir.Path() + "/" + kOwnBackupFile, file) == BackupFileRead::Ok &&
           file.pending && file.data == unit;
}

}  // namespace calibtest

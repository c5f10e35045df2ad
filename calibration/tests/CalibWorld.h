#pragma once
// Test support of the calibration function: the process-wide objects over the simulated gauge in a fresh
// application folder (virtual time, scripted user), and a ten-cell Own area whose parameters follow the
// simulated gauge's layout (result of target t at 2t, its reference at 0x60 + 2t), a serial number, a gain
// and reserved bytes, loaded with a unit's data. On request the board has two more units beside pack A
// (COM1): alike in DeviceName and serial number, each with Own data of its own (AddUnits).
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/TVK_RAZA2App.h"
#include "app/config/LinkHandOff.h"
#include "calibration/OwnBackupFile.h"
#include "calibration/OwnUnit.h"
#include "calibration/tests/AnsweringUi.h"
#include "definitions/XmlFile.h"
#include "link/Flash.h"
#include "link/GaugeProtocol.h"
#include "link/Serial.h"
#include "platform/AppFolder.h"
#include "platform/ScriptedUi.h"
#include "platform/TempFolder.h"
#include "platform/VirtualClock.h"
#include "sim/SimBoard.h"
#include "sim/SimCalibration.h"
#include "tests/support/UnwritableFolder.h"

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
        std::snprintf(b, sizeof b, "Reference value of slot %d", t);
    return b;
}

inline void Param(int index, const std::string& name, int size) {
    ST_MEM_XML_TBL& e = XmlFile.MemParam[index];
    e = ST_MEM_XML_TBL{};
    std::snprintf(e.Name, sizeof e.Name, "%s", name.c_str());
    std::snprintf(e.Byte, sizeof e.Byte, "%d", size);
    std::snprintf(e.Genre, sizeof e.Genre, "Calibration");
}

// The unit's own parameters after the results and references, from kSerialOffset to the area's end.
inline void DefineUnitParams(int& n) {
    Param(n++, "Serial Number", 2);
    Param(n++, "CC Gain", 4);
    Param(n++, "Reserved", kOwnSize - kSerialOffset - 6);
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
    DefineUnitParams(n);
    XmlFile.MemParamNum = n;
    XmlFile.MemArea[AREA_OWN] =
        ST_MEM_AREA_INFO{1, int(kOwnStart), int(kOwnStart) + kOwnSize - 1, kOwnSize, 2, 2, 0, n, 1};
}

// A unit's Own data (unit 0 is pack A's): results, references (A: cell low 2300, high 4200 ...), its Unit
// Serial Number (A: 0x1234), gain and reserved bytes, none of them 0xFF. Each unit's bytes differ from the
// others' nearly everywhere.
inline std::vector<uint8_t> UnitOwn(int unit = 0) {
    std::vector<uint8_t> own(kOwnSize);
    for (int i = 0; i < kOwnSize; ++i)
        own[size_t(i)] = unit == 0 ? uint8_t((i * 29 + 7) % 0xFD) : uint8_t((i * 37 + unit * 53 + 11) % 0xFB);
    auto word = [&](int offset, int v) {
        own[size_t(offset)] = uint8_t(v);
        own[size_t(offset + 1)] = uint8_t(v >> 8);
    };
    const int shift = 10 * unit;
    for (int t = 0; t < 10; ++t) word(0x60 + 2 * t, 2300 + shift);
    for (int t = 32; t < 42; ++t) word(0x60 + 2 * t, 4200 + shift);
    word(0x60 + 2 * 44, 23000 + shift);
    word(0x60 + 2 * 45, 42000 + shift);
    word(0x60 + 2 * 15, 3000 + shift);
    word(0x60 + 2 * 16, 2981 + shift);
    word(kSerialOffset, 0x1234 + 0x1111 * unit);
    return own;
}

// The units on the board beside pack A (COM1), in AddUnits: the same DeviceName and serial number as A,
// other Own data.
struct SIM_UNIT {
    const char* port;
    int own;                       // its Own data: UnitOwn(own)
    std::optional<uint16_t> date;  // another manufacture date, so another SBS identity; none: A's
};
inline constexpr uint16_t kOtherDate = uint16_t((2025 - 1980) << 9 | 6 << 5 | 1);
inline const SIM_UNIT kUnits[] = {
    {.port = "COM2", .own = 1, .date = std::nullopt},  // unit C: alike in its SBS identity
    {.port = "COM3", .own = 2, .date = kOtherDate},    // unit B: another manufacture date
};
inline constexpr const char* kPortA = "COM1";
inline constexpr const char* kPortC = "COM2";
inline constexpr const char* kPortB = "COM3";

// The little-endian word at offset of an Own area.
inline uint16_t OwnWord(const std::vector<uint8_t>& own, int offset) {
    return uint16_t(own[size_t(offset)] | own[size_t(offset + 1)] << 8);
}

inline constexpr const char* kStateFile = "TVK_RAZA2_sim.state";

class CalibWorld {
  public:
    // persistent: the gauge keeps its session in a state file of the folder, so Restart can bring it back.
    explicit CalibWorld(const std::string& ini = kIni, bool persistent = false)
        : previousFolder_(platform::AppFolder()), persistent_(persistent) {
        platform::SetAppFolder(dir.Path());
        dir.Write(kIniFileName, ini);
        gauge = std::make_shared<sim::CSimGauge>(ConfigOf(kPortA));
        board = std::make_unique<sim::CSimBoard>(gauge);
        BuildTool();
        SetUp(*gauge, 0, std::nullopt);
    }
    ~CalibWorld() {
        DropTool();
        platform::SetAppFolder(previousFolder_);
    }
    CalibWorld(const CalibWorld&) = delete;
    CalibWorld& operator=(const CalibWorld&) = delete;

    // Units C (COM2) and B (COM3) on the board beside A, each set up as A is, with its own Own data. The link
    // searches the board again, so the tool stays on COM1.
    void AddUnits() {
        for (const SIM_UNIT& u : kUnits) {
            auto unit = std::make_shared<sim::CSimGauge>(ConfigOf(u.port));
            SetUp(*unit, u.own, u.date);
            board->AddPort(u.port, unit);
        }
        RebuildLink();
    }

    // The tool is killed and started again, and the gauges with it: the process objects go as they are (no
    // Finish, nothing closed by hand), each gauge comes back from the state it saved (its state file, or
    // its session in memory when the world keeps no files), and the tool's objects and the definition are
    // built anew over them. The tool starts on COM1.
    void Restart() {
        struct SAVED {
            std::string port;
            sim::GaugeConfig config;  // its state file stays the one of the port it was set up on
            std::vector<uint8_t> state;
        };
        std::vector<SAVED> saved;
        for (const std::string& port : board->Ports())
            saved.push_back({port, GaugeOn(port)->Config(), GaugeOn(port)->StateBytes()});
        DropTool();
        board.reset();
        for (const auto& [port, config, state] : saved) {
            auto g = std::make_shared<sim::CSimGauge>(config);
            std::string problem;
            const bool loaded = persistent_ ? g->LoadState(g->Config().stateFile, problem)
                                            : g->LoadStateBytes(state, problem);
            if (!loaded) ADD_FAILURE() << port << " state " << problem;
            if (!board) {
                gauge = g;
                board = std::make_unique<sim::CSimBoard>(g);
                if (port != sim::CSimBoard::kPort) board->RenamePort(sim::CSimBoard::kPort, port);
            } else {
                board->AddPort(port, g);
            }
        }
        BuildTool();
    }

    std::shared_ptr<sim::CSimGauge> GaugeOn(const std::string& port) const { return board->GaugeOn(port); }
    std::vector<uint8_t> Own() const { return gauge->ReadFlash(kOwnStart, kOwnSize); }
    std::vector<uint8_t> OwnOn(const std::string& port) const {
        return GaugeOn(port)->ReadFlash(kOwnStart, kOwnSize);
    }
    sim::CSimCalibration& Calib() { return gauge->Feature<sim::CSimCalibration>(); }
    // Setting > Port: the link talks to another port's gauge from the next operation on.
    static void SwitchPort(const std::string& port) {
        std::snprintf(Serial.currentPort, sizeof Serial.currentPort, "%s", port.c_str());
    }
    static std::string Port() { return Serial.currentPort; }
    // The unit on port from comes back under the name to (an adapter re-plugged that enumerates anew); the
    // tool talks to it there when it talked to from.
    void RenamePort(const std::string& from, const std::string& to) {
        const std::string port = Port();
        ASSERT_TRUE(board->RenamePort(from, to));
        RebuildLink();  // the tool searches the board again, as Setting > Port does
        SwitchPort(port == from ? to : port);
    }

    // The units on ports a and b change places (packs moved between two adapters): each name now leads to
    // the other unit, and the tool talks to whatever is on the port it was on.
    void SwapUnits(const std::string& a, const std::string& b) {
        const std::string port = Port();
        ASSERT_TRUE(board->SwapGauges(a, b));
        gauge = board->GaugeOn(board->Ports().front());
        RebuildLink();
        SwitchPort(port);
    }

    platform::ScopedVirtualClock clock;
    platform::TempFolder dir;
    platform::ScriptedUi ui;
    std::shared_ptr<sim::CSimGauge> gauge;
    std::unique_ptr<sim::CSimBoard> board;

  private:
    sim::GaugeConfig ConfigOf(const std::string& port) const {
        sim::GaugeConfig config;
        if (persistent_) config.stateFile = dir.Path() + "/" + sim::StateFileOf(port);
        return config;
    }
    // A unit as the tests start it: unsealed, ten series cells, its Own data and manufacture date.
    static void SetUp(sim::CSimGauge& g, int own, std::optional<uint16_t> date) {
        g.SetSealed(false);
        g.SetWord(0x5C, 10);
        if (date) g.SetWord(0x1B, *date);
        g.LoadFlash(kOwnStart, UnitOwn(own));
    }
    void RebuildLink() {
        DestroyFlashObject();
        DestroySerialObject();
        CreateSerialObject(board.get(), LinkSettingsOf(theApp));
        CreateFlashObject();
        SetCommonCmd();
    }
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
    bool persistent_ = false;
};

// The question a form asks on finding a backup file that waits to be written back.
inline constexpr const char* kFoundQuestion = "no Finish has written back was found";
// The Own area as Finish leaves it between its erase and its write.
inline const std::vector<uint8_t> kErased(kOwnSize, 0xFF);

inline std::string FilePath(const CalibWorld& world) { return world.dir.Path() + "/" + kOwnBackupFile; }

// The files set aside in the folder, by their whole paths, oldest first.
inline std::vector<std::string> AsideFiles(const CalibWorld& world) {
    std::vector<std::string> paths;
    for (const auto& e : std::filesystem::directory_iterator(world.dir.Path()))
        if (e.path().filename().string().rfind("InitCalib_OwnBackup_aside_", 0) == 0)
            paths.push_back(e.path().string());
    std::sort(paths.begin(), paths.end());
    return paths;
}

// The backup file, which the test expects to read.
inline OWN_BACKUP_FILE ReadFile(const CalibWorld& world) {
    OWN_BACKUP_FILE f;
    EXPECT_EQ(ownfile::Read(FilePath(world), f), BackupFileRead::Ok);
    return f;
}

// The backup file waits to be written back and holds the unit's Own data.
inline bool BackupFileRestores(const CalibWorld& world, const std::vector<uint8_t>& unit) {
    OWN_BACKUP_FILE file;
    return ownfile::Read(FilePath(world), file) == BackupFileRead::Ok && file.pending && file.data == unit;
}

// Whether a form opened now asks what to do with a pending backup file: not when the gauge already holds
// its Own data, as they were or with a calibration written back and the gauge out of calibration mode.
inline bool FoundFileAsked(const CalibWorld& world) {
    OWN_BACKUP_FILE file;
    if (ownfile::Read(FilePath(world), file) != BackupFileRead::Ok || !file.pending) return false;
    const OWN_LOOK look = ownunit::Look(world.Own(), file.data, ownunit::Params());
    const bool calibrating = (world.gauge->OperationStatus() & 0xFF) == gauge::kCalibrationMode;
    return !(look.unchanged || (look.Complete() && !calibrating));
}

// The user of a tool that only looks: every question is answered No and kept.
class LookingUi : public AnsweringUi {
  public:
    LookingUi() { answer = platform::Answer::No; }
    platform::Answer MessageBox(const std::string& text, const std::string& caption,
                                platform::Buttons buttons, platform::Icon icon) override {
        if (buttons != platform::Buttons::Ok) asked += text + "\n";
        return AnsweringUi::MessageBox(text, caption, buttons, icon);
    }
    std::optional<size_t> Choose(const platform::Choice& choice) override {
        asked += platform::ChoiceText(choice) + "\n";
        return std::nullopt;
    }

    std::string asked;
};

// Whether a tool that opens its form now on port offers the unit there one of the set-aside files names
// (file names) back: open opens the form, in a forked copy of this process over a copy of the application
// folder, every question answered No, so nothing it does reaches this process, its gauges or the folder.
// The unit is connected (a gauge whose power was cut comes back first). A backup file that waits for a
// unit on a port the board lists is taken away first, as that unit's Finish marks it written back (with
// dropMain, any backup file); one whose port is gone may wait for good, so the unit's own copy must come
// before it.
inline bool OfferedBack(const CalibWorld& world, const std::string& port,
                        const std::vector<std::string>& names, const std::function<void()>& open,
                        bool dropMain = false) {
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        bool offered = false;
        {
            platform::TempFolder copy;
            for (const auto& e : std::filesystem::directory_iterator(world.dir.Path()))
                if (e.is_regular_file())
                    std::filesystem::copy_file(e.path(), copy.PathOf(e.path().filename().string()));
            platform::SetAppFolder(copy.Path());
            const std::vector<std::string> listed = world.board->Ports();
            OWN_BACKUP_FILE waiting;
            const std::string path = copy.PathOf(kOwnBackupFile);
            if (dropMain || ownfile::Read(path, waiting) != BackupFileRead::Ok || !waiting.pending ||
                std::find(listed.begin(), listed.end(), waiting.id.port) != listed.end())
                std::filesystem::remove(path);
            if (sim::CSimGauge& g = *world.GaugeOn(port); g.PoweredOff()) {
                std::string problem;
                g.LoadStateBytes(g.StateBytes(), problem);
            }
            CalibWorld::SwitchPort(port);
            LookingUi user;
            open();
            for (const std::string& name : names)
                offered = offered || user.asked.find(name) != std::string::npos;
        }
        _exit(offered ? 0 : 1);
    }
    int status = 0;
    return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace calibtest

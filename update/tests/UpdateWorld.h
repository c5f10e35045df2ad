#pragma once
// Test support of the update functions: the process-wide objects over the simulated gauge in a fresh
// application folder (virtual time, scripted user, the sample key file), the link tests' definitions, and
// S-record files written from byte ranges.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/TVK_RAZA2App.h"
#include "app/config/LinkHandOff.h"
#include "definitions/XmlFile.h"
#include "link/Flash.h"
#include "link/SRecord.h"
#include "link/Serial.h"
#include "link/tests/LinkFixture.h"
#include "platform/AppFolder.h"
#include "platform/ScriptedUi.h"
#include "platform/TempFolder.h"
#include "platform/VirtualClock.h"
#include "sim/SimBoard.h"
#include "tests/support/TestFolders.h"
#include "update/FlashUpdate.h"

namespace updtest {

inline std::string SamplePath(const std::string& relative) {
    return std::string(testfolders::SourceDir()) + "/resources/config/" + relative;
}

inline constexpr const char* kIni = "[COMMON]\nAUTO_ESCAPE=0\nAUTO_SEAL=0\n[OPTIONS]\nERASE_WAIT=10\n";

struct Range {
    uint32_t start, length;
    uint8_t seed = 1;
};

// Bytes never 0xFF, so every byte is programmed.
inline std::vector<uint8_t> Bytes(const Range& r) {
    std::vector<uint8_t> b(r.length);
    for (uint32_t i = 0; i < r.length; ++i) b[i] = uint8_t(1 + (r.start + i * 7 + r.seed) % 253);
    return b;
}

inline std::string MotText(const std::vector<Range>& ranges, int perLine = 32) {
    std::string text = "S0030000FC\n";
    for (const Range& r : ranges) {
        const std::vector<uint8_t> b = Bytes(r);
        srec::AppendDataLines(text, r.start, b.data(), b.size(), {2, perLine, true, "\n"});
    }
    return text + "S804000000FB\n";
}

// The sample Tamber memory definition as the current one (destination 1): firmware 0x0000-0xD7FF, Fixed
// 0xD800-0xD9FF, Flexible 0xF1000-0xF13FF, Own 0xF1800-0xF1BFF.
inline void UseTamberDefinition() {
    const std::string xml =
        platform::ReadWholeFile(SamplePath("configuration/memory/GLX7-N_KVR_Tamber_MXQ_1.05_1A#MEM.xml"));
    ASSERT_EQ(XmlFile.ParseMemXmlText(xml), 1);
    std::snprintf(XmlFile.curInfo.Destination, sizeof XmlFile.curInfo.Destination, "Tamber");
    XmlFile.curDest = 1;
}

class UpdateWorld {
  public:
    explicit UpdateWorld(const std::string& ini = kIni, bool dualBank = false)
        : previousFolder_(platform::AppFolder()) {
        platform::SetAppFolder(dir.Path());
        dir.Write(kIniFileName, ini);
        dir.Write("configuration/tvkcrypt.key",
                  platform::ReadWholeFile(SamplePath("configuration/tvkcrypt.key")));
        // The update images of these tests are sparse: the gauge leaves the boot firmware whatever its
        // firmware area holds.
        gauge = std::make_shared<sim::CSimGauge>([] {
            sim::GaugeConfig config;
            config.startsOnlyWholeFirmware = false;
            return config;
        }());
        board = std::make_unique<sim::CSimBoard>(gauge);
        CreateTheApp();
        theApp.ReadStartOptions();
        CreateSerialObject(board.get(), LinkSettingsOf(theApp));
        CreateFlashObject();
        CreateXmlFileObject();
        std::snprintf(XmlFile.curInfo.Device, sizeof XmlFile.curInfo.Device, "%s",
                      gauge->Config().DeviceName().c_str());
        if (dualBank)
            DualBankDefinition(0x1E000);
        else
            SingleBankDefinition();
        XmlFile.curInfo.Q7V = 0;
        SetCommonCmd();
        gauge->SetSealed(false);
        gauge->LoadFlash(0, std::vector<uint8_t>(sim::kCodeFlashSize, 0x00));
        gauge->LoadFlash(sim::kDataFlashStart, std::vector<uint8_t>(sim::kDataFlashSize, 0x00));
    }
    ~UpdateWorld() {
        DestroyXmlFileObject();
        DestroyFlashObject();
        DestroySerialObject();
        DestroyTheApp();
        platform::SetAppFolder(previousFolder_);
    }
    UpdateWorld(const UpdateWorld&) = delete;
    UpdateWorld& operator=(const UpdateWorld&) = delete;

    std::string Write(const std::string& name, const std::vector<Range>& ranges, int perLine = 32) {
        return dir.Write(name, MotText(ranges, perLine));
    }
    // The gauge's flash equals the ranges' bytes there.
    bool Holds(const std::vector<Range>& ranges) const {
        for (const Range& r : ranges)
            if (gauge->ReadFlash(r.start, r.length) != Bytes(r)) return false;
        return true;
    }

    platform::ScopedVirtualClock clock;
    platform::TempFolder dir;
    platform::ScriptedUi ui;
    std::shared_ptr<sim::CSimGauge> gauge;
    std::unique_ptr<sim::CSimBoard> board;

  private:
    std::string previousFolder_;
};

// The gauge's code flash followed by its data flash.
inline std::vector<uint8_t> WholeFlash(const sim::CSimGauge& gauge) {
    std::vector<uint8_t> all = gauge.CodeFlash();
    const std::vector<uint8_t> data = gauge.DataFlash();
    all.insert(all.end(), data.begin(), data.end());
    return all;
}

// One Write of the update by area for names (bare names in the world's folder); the result line.
inline std::string WriteArea(UpdateWorld& w, TARGET_AREA area, const std::string& names) {
    CFlashUpdateDoc doc;
    CFlashUpdateEngine engine(doc);
    engine.checkedArea = area;
    engine.fileText = names;
    engine.folder = w.dir.Path();
    engine.OnBnClickedButtonWrite();
    engine.RunToEnd();
    EXPECT_FALSE(Serial.Leased());
    EXPECT_EQ(Serial.portOpen, 0);
    return engine.result;
}

}  // namespace updtest

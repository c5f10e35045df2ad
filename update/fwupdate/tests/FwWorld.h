#pragma once
// Test support of the FW Update function: the process objects over the simulated gauge in a fresh
// application folder with the sample Tamber definition loaded (pack maker KVR), S-record files written
// from byte patterns, and a document.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "app/TVK_RAZA2App.h"
#include "app/config/LinkHandOff.h"
#include "definitions/XmlFile.h"
#include "link/Flash.h"
#include "link/SRecord.h"
#include "link/Serial.h"
#include "platform/AppFolder.h"
#include "platform/ScriptedUi.h"
#include "platform/TempFolder.h"
#include "platform/VirtualClock.h"
#include "sim/SimBoard.h"
#include "sim/SimFwUpdate.h"
#include "tests/support/TestFolders.h"
#include "update/fwupdate/FwUpdateDoc.h"

namespace fwtest {

inline std::string SamplePath(const std::string& relative) {
    return std::string(testfolders::SourceDir()) + "/resources/config/" + relative;
}

// A byte pattern that is never 0xFF.
inline std::vector<uint8_t> Pattern(size_t n, uint8_t seed) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = uint8_t((i * 37 + seed) % 0xFE);
    return v;
}

inline bool FlashHolds(sim::CSimGauge& gauge, const std::vector<uint8_t>& image, uint32_t start,
                       uint32_t end) {
    const std::vector<uint8_t> flash = gauge.ReadFlash(start, end - start + 1);
    return std::equal(flash.begin(), flash.end(), image.begin() + start);
}

// A small package: two firmware blocks and a Fixed area of 64 bytes.
inline fwpkg::FW_LAYOUT SmallLayout() {
    return fwpkg::FW_LAYOUT{.fwStart = 0,
                            .fwEnd = 0x17FF,
                            .fwStartBlock = 4,
                            .fwBlockNum = 2,
                            .fixedStart = 0x1800,
                            .fixedEnd = 0x183F,
                            .fwSum = 0x17FC,
                            .fixedSum = 0x183C,
                            .lastBlock = 6,
                            .kvr = true};
}

// A package of that layout with its records made: 40 firmware bytes at 0x1000, 20 Fixed bytes.
inline std::unique_ptr<fwpkg::CFwPackage> SmallPackage() {
    auto package = std::make_unique<fwpkg::CFwPackage>(SmallLayout());
    const std::vector<uint8_t> fw = Pattern(40, 1), fixed = Pattern(20, 2);
    std::copy(fw.begin(), fw.end(), package->code.begin() + 0x1000);
    std::copy(fixed.begin(), fixed.end(), package->code.begin() + 0x1800);
    package->loaded.firmware = package->loaded.fixed = true;
    package->key = 2;
    EXPECT_TRUE(package->MakeRecord());
    return package;
}

// An S-record file: one run of bytes at address, 16 bytes a line, with an S9 end.
inline std::string MotText(uint32_t address, const std::vector<uint8_t>& bytes, int type = 2) {
    std::string text = "S0030000FC\n";
    srec::AppendDataLines(text, address, bytes.data(), bytes.size(), {.type = type, .bytesPerLine = 16});
    return text + "S9030000FC\n";
}

class FwWorld {
  public:
    explicit FwWorld(const std::string& tamberIni = "", sim::GaugeConfig config = {})
        : previousFolder_(platform::AppFolder()) {
        platform::SetAppFolder(dir.Path());
        dir.Write("TVK_RAZA2.ini", "[COMMON]\nAUTO_ESCAPE=0\n");
        if (!tamberIni.empty()) dir.Write(fwpkg::kFwIniName, tamberIni);
        dir.Write("configuration/tvkcrypt.key",
                  platform::ReadWholeFile(SamplePath("configuration/tvkcrypt.key")));
        gauge = std::make_shared<sim::CSimGauge>(std::move(config));
        board = std::make_unique<sim::CSimBoard>(gauge);
        CreateTheApp();
        theApp.ReadStartOptions();
        CreateSerialObject(board.get(), LinkSettingsOf(theApp));
        CreateFlashObject();
        CreateXmlFileObject();
        const std::string xml =
            platform::ReadWholeFile(SamplePath("configuration/memory/GLX7-N_KVR_Tamber_MXQ_1.05_1A#MEM.xml"));
        EXPECT_EQ(XmlFile.ParseMemXmlText(xml), 1) << ui.LastText();
        std::snprintf(XmlFile.curInfo.Customer, sizeof XmlFile.curInfo.Customer, "KVR");
        XmlFile.curInfo.Memory = 3;
        XmlFile.curDest = 1;
        SetCommonCmd();
    }
    ~FwWorld() {
        DestroyXmlFileObject();
        DestroyFlashObject();
        DestroySerialObject();
        DestroyTheApp();
        platform::SetAppFolder(previousFolder_);
    }
    FwWorld(const FwWorld&) = delete;
    FwWorld& operator=(const FwWorld&) = delete;

    // A firmware file (bytes from 0x1000 up to below the SUM word) and a Fixed file (the Fixed area but
    // its SUM word); both never 0xFF.
    void WriteSampleFiles() {
        dir.Write("fw.mot", MotText(0x1000, Pattern(0xD7FC - 0x1000, 3)));
        dir.Write("fixed.mot", MotText(0xD800, Pattern(0x1FC, 9)));
    }
    sim::CFwUpdateSession& Session() { return gauge->Feature<sim::CFwUpdateSession>(); }

    platform::ScopedVirtualClock clock;
    platform::TempFolder dir;
    platform::ScriptedUi ui;
    std::shared_ptr<sim::CSimGauge> gauge;
    std::unique_ptr<sim::CSimBoard> board;

  private:
    std::string previousFolder_;
};

}  // namespace fwtest

#pragma once
// Test support of the RMA function: the Tamber configuration with its RMA category replaced, RMA bytes in
// the simulated gauge's flash, and a sink that records what the views would show.
#include <string>

#include "history/rma/RmaEngine.h"
#include "monitor/tests/MonitorWorld.h"
#include "sim/SimRma.h"
#include "tests/support/TestFolders.h"

namespace rmatest {

using namespace monitortest;

inline std::string TamberMemXml() {
    return ReadText(std::string(testfolders::SourceDir()) +
                    "/resources/config/configuration/memory/GLX7-N_KVR_Tamber_MXQ_1.05_1A#MEM.xml");
}

// The Tamber memory definition with its RMA element replaced ("" keeps the sample's).
inline std::string WithRma(const std::string& element) {
    std::string xml = TamberMemXml();
    if (element.empty()) return xml;
    const size_t from = xml.find("<RMA"), to = xml.find("</RMA>");
    return xml.replace(from, to + 6 - from, element);
}

// An RMA element from "name:size:disp" parameters.
inline std::string RmaElement(bool second, const char* start, const char* end,
                              std::initializer_list<const char*> params) {
    std::string xml = std::string("<RMA new=\"") + (second ? "True" : "False") + "\" start=\"" + start +
                      "\" end=\"" + end + "\">\n";
    for (const char* p : params) {
        const std::string s = p;
        const size_t a = s.find(':'), b = s.find(':', a + 1);
        xml += "<Param Name=\"" + s.substr(0, a) + "\" Byte=\"" + s.substr(a + 1, b - a - 1) + "\" Disp=\"" +
               s.substr(b + 1) + "\" Unit=\"u\" Genre=\"RMA\"/>\n";
    }
    return xml + "</RMA>";
}

struct Sink : IRmaSink {
    void ShowStatus(const std::string& text) override { status = text; }
    void ShowValues(const RMA_VALUES& v) override {
        values = v;
        ++shown;
    }
    void ClearValues() override { ++cleared; }
    std::string status;
    RMA_VALUES values;
    int shown = 0, cleared = 0;
};

inline constexpr const char* kRmaIni =
    "[COMMON]\nAUTO_UNSEAL=1\n[UNSEAL]\nCMD1=0414\nCMD2=3672\n[OPTIONS]\nRMA_NORMAL=0\nFLASH_NORMAL=0\n";

class RmaWorld {
  public:
    explicit RmaWorld(const std::string& rma = "", const std::string& ini = kRmaIni) : world(ini) {
        world.LoadSample();
        EXPECT_EQ(XmlFile.ParseMemXmlText(WithRma(rma)), 1) << world.ui.LastText();
        // The boot-firmware entry compares the gauge's DeviceName with the configuration's.
        std::snprintf(XmlFile.curInfo.Device, sizeof XmlFile.curInfo.Device, "%s",
                      world.gauge->Config().DeviceName().c_str());
    }
    // Distinct bytes over the whole category.
    std::vector<uint8_t> Fill() {
        std::vector<uint8_t> bytes(size_t(XmlFile.MemArea[AREA_RMA].size));
        for (size_t k = 0; k < bytes.size(); ++k) bytes[k] = uint8_t(0x11 + 7 * k);
        world.gauge->LoadFlash(uint32_t(XmlFile.MemArea[AREA_RMA].start), bytes);
        return bytes;
    }
    MonitorWorld world;
};

}  // namespace rmatest

#pragma once
// Test support of the lifetime extension: the JOT configuration over its simulated gauge, definitions with
// LFEX items of one's choosing, and an engine whose sink counts what it was told.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "history/lifetime/LifetimeExEngine.h"
#include "monitor/tests/MonitorWorld.h"
#include "tests/support/TestFolders.h"

namespace lfextest {

using monitortest::MonitorWorld;
using monitortest::ReadText;

inline constexpr const char* kJot =
    "/resources/config/configuration/memory/GLX7-P_Vantoka_JOT_None_2.00#MEM.xml";
inline constexpr const char* kLfexIni = "[COMMON]\nAUTO_UNSEAL=1\n[UNSEAL]\nCMD1=0414\nCMD2=3672\n";

inline std::string JotXml() { return ReadText(std::string(testfolders::SourceDir()) + kJot); }

// The JOT definition with its LFEX items replaced by n items of block b each, as "block:size:radix:unit".
inline std::string WithLfex(const std::vector<const char*>& items) {
    std::string xml = JotXml();
    const size_t from = xml.find("<LFEX "), to = xml.find("/>", xml.rfind("<LFEX ")) + 2;
    std::string lines;
    int n = 0;
    for (const char* i : items) {
        const std::string s = i;
        const size_t a = s.find(':'), b = s.find(':', a + 1), c = s.find(':', b + 1);
        lines +=
            "<LFEX LFEX_Name=\"" +
            (s.substr(b + 1, c - b - 1) == "Hex" && s.substr(c + 1) == "-" ? std::string("Reserved")
                                                                           : "Item" + std::to_string(++n)) +
            "\" LFEX_Block=\"" + s.substr(0, a) + "\" LFEX_Size=\"" + s.substr(a + 1, b - a - 1) +
            "\" LFEX_Radix=\"" + s.substr(b + 1, c - b - 1) + "\" LFEX_Unit=\"" + s.substr(c + 1) + "\"/>\n";
    }
    return xml.replace(from, to - from, lines);
}

inline sim::GaugeConfig JotGauge() {
    sim::GaugeConfig g;
    g.pcModelIndex = 17;  // JOT
    g.ApplyDestinationDefaults();
    return g;
}

struct Sink : ILfexSink {
    void ShowData() override { ++shown; }
    void ShowLogging(bool on) override { logging = on; }
    int shown = 0;
    bool logging = false;
};

class Lfex : public testing::Test {
  protected:
    void Load(const std::string& xml) {
        world.LoadSbs(ReadText(std::string(testfolders::SourceDir()) +
                               "/resources/config/configuration/sbs/GLX7-P_Vantoka_JOT_None_2.00#SBS.xml"),
                      "JOT", 14);
        ASSERT_EQ(XmlFile.ParseMemXmlText(xml), 1) << world.ui.LastText();
        engine = std::make_unique<CLifetimeExEngine>(BuildLfexList(XmlFile), sink);
    }
    const LFEX_LIST& List() const { return engine->List(); }
    MonitorWorld world{kLfexIni, JotGauge()};
    Sink sink;
    std::unique_ptr<CLifetimeExEngine> engine;
};

}  // namespace lfextest

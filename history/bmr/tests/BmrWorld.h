#pragma once
// The BMR tests' world: the process-wide objects over a simulated gauge with the JOT memory definition,
// and the BMR engine over it.
#include <memory>
#include <string>
#include <vector>

#include "history/bmr/BmrEngine.h"
#include "monitor/tests/MonitorWorld.h"
#include "sim/SimBmr.h"
#include "tests/support/TestFolders.h"

namespace monitortest {

inline constexpr const char* kJot =
    "/resources/config/configuration/memory/GLX7-P_Vantoka_JOT_None_2.00#MEM.xml";

// A world with the JOT definition; command set 0 takes kzf_type 0 on a gauge of another destination.
struct BmrWorld {
    explicit BmrWorld(int set) : world(kDefaultIni, Gauge(set)) {
        std::string xml = ReadText(std::string(testfolders::SourceDir()) + kJot);
        if (set == 0) xml.replace(xml.find("kzf_type=\"2\""), 12, "kzf_type=\"0\"");
        EXPECT_EQ(XmlFile.ParseMemXmlText(xml), 1) << world.ui.LastText();
        std::snprintf(XmlFile.curInfo.Device, sizeof XmlFile.curInfo.Device, "%s",
                      world.gauge->Config().DeviceName().c_str());
        bmr = &world.gauge->Feature<sim::CBmr>();
        engine = std::make_unique<CBmrEngine>(BuildBmrDef(XmlFile));
    }
    static sim::GaugeConfig Gauge(int set) {
        sim::GaugeConfig g;
        g.pcModelIndex = set == 1 ? 17 : 1;  // JOT or Tamber
        g.ApplyDestinationDefaults();
        return g;
    }
    int Read(EN_BMR_PROTOCOL protocol) {
        const int code = engine->Read(protocol);
        engine->Complete(code);
        return code;
    }
    // The records the engine holds for a ring, as bytes.
    std::vector<std::vector<uint8_t>> Records(int item) const {
        std::vector<std::vector<uint8_t>> records;
        const BMR_RING_DEF& def = engine->Def().ring[item];
        const std::vector<uint8_t>& buffer = engine->Ring(item).buffer;
        for (int r = 1; r <= engine->Ring(item).count; ++r) {
            const int at = BmrRecordOffset(def, r);
            records.emplace_back(buffer.begin() + at, buffer.begin() + at + def.recordSize);
        }
        return records;
    }
    MonitorWorld world;
    sim::CBmr* bmr = nullptr;
    std::unique_ptr<CBmrEngine> engine;
};

}  // namespace monitortest

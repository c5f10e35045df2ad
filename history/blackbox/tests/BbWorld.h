/*
 * Builds the test world for the black-box tests. BbWorld turns a version text and an optional list
 * of definition items into a simulated gauge configuration. It then writes the version and the
 * items into the global XmlFile, which the black-box document reads its layout from. Construct a
 * BbWorld before any CBlackBoxDoc or view, because they pick up XmlFile and the gauge the world
 * set up. Codes and ExpectSameScreen are the shared helpers: the gauge's default codes, and a
 * screen comparison that ignores the check state.
 */
#pragma once
// Test support of the black box: the monitor's world (process-wide objects over the simulated gauge on
// virtual time, scripted user) with the configuration version and black-box items set in the store.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "history/blackbox/BlackBoxDoc.h"
#include "monitor/tests/MonitorWorld.h"
#include "sim/SimBlackBox.h"

namespace bbtest {

// The sample Pryn definition's black-box items, by packet.
inline std::vector<bb::DefItem> PrynItems() {
    std::vector<bb::DefItem> items;
    for (const char* n : {"Cell 1 max voltage", "Cell 2 max voltage", "Cell 1 min voltage"})
        items.push_back({.packetNum = 1, .name = n, .size = 2, .disp = 1, .unit = "mV"});
    items.push_back({.packetNum = 1, .name = "Max FET temperature", .size = 2, .disp = 3, .unit = "degC"});
    items.push_back({.packetNum = 2, .name = "Number of COV event", .size = 2, .disp = 1, .unit = "events"});
    items.push_back({.packetNum = 2, .name = "Reserved", .size = 2, .disp = 0, .unit = "-"});
    items.push_back({.packetNum = 2, .name = "Total life time", .size = 4, .disp = 1, .unit = "hour"});
    items.push_back(
        {.packetNum = 3, .name = "Experience of max dsg current", .size = 2, .disp = 2, .unit = "mA"});
    items.push_back({.packetNum = 3, .name = "Min T", .size = 1, .disp = 3, .unit = "degC"});
    items.push_back({.packetNum = 3, .name = "Reserved", .size = 3, .disp = 0, .unit = "-"});
    return items;
}
// The byte totals of PrynItems per packet: 2+2+2+2 = 8, 2+2+4 = 8, and 2+1+3 = 6.
inline std::vector<int> PrynGroups() { return {8, 8, 6}; }

struct BbWorld {
    // version: the configuration's version text; items: the definition's black-box items (may be empty).
    explicit BbWorld(const std::string& version, const std::vector<bb::DefItem>& items = {},
                     bool sealed = false)
        : world(monitortest::kDefaultIni, Config(version, items, sealed)) {
        world.LoadSample();
        std::snprintf(XmlFile.curInfo.ver, sizeof XmlFile.curInfo.ver, "%s", version.c_str());
        // The whole table is cleared first, so no item from the sample or an earlier world
        // outlives a shorter list.
        for (int i = 0; i < BB_ITEM_MAX; ++i) XmlFile.BbTbl[i] = ST_BB_TBL{};
        for (size_t i = 0; i < items.size(); ++i) {
            ST_BB_TBL& t = XmlFile.BbTbl[int(i)];
            t.BB_PacketNum = items[i].packetNum;
            std::snprintf(t.BB_Name, sizeof t.BB_Name, "%s", items[i].name.c_str());
            // The byte size is stored as decimal text; snprintf cuts every text to its field's
            // size.
            std::snprintf(t.BB_Byte, sizeof t.BB_Byte, "%d", items[i].size);
            t.BB_Disp = items[i].disp;
            std::snprintf(t.BB_Unit, sizeof t.BB_Unit, "%s", items[i].unit.c_str());
        }
    }

    static sim::GaugeConfig Config(const std::string& version, const std::vector<bb::DefItem>& items,
                                   bool sealed) {
        sim::GaugeConfig c;
        const size_t dot = version.find('.');
        // Both parts are read as hexadecimal: "3.02" gives major 3 and minor 2, while "1.10" would
        // give minor 16.
        c.versionMajor = uint8_t(std::stoi(version.substr(0, dot), nullptr, 16));
        c.versionMinor = uint8_t(std::stoi(version.substr(dot + 1), nullptr, 16));
        c.sealed = sealed;
        // Only a definition changes the packet groups; with no items the gauge keeps its default
        // groups.
        if (!items.empty()) c.blackBoxGroups = PrynGroups();
        return c;
    }
    sim::CSimBlackBox& Box() { return world.gauge->Feature<sim::CSimBlackBox>(); }
    platform::ScriptedUi& Ui() { return world.ui; }
    std::string Path(const std::string& name) const { return world.dir.PathOf(name); }

    monitortest::MonitorWorld world;
};

// The defaults, 05 and A0 enabled, are the codes the simulated gauge's data reads correctly with;
// other pairs give an invalid check.
inline BbCodes Codes(const char* c1 = "05", const char* c2 = "A0", bool enabled = true) {
    return {.enabled = enabled, .code1 = c1, .code2 = c2};
}

// What the screen shows apart from the check state.
inline void ExpectSameScreen(const BbScreen& a, const BbScreen& b) {
    EXPECT_EQ(a.ppid, b.ppid);
    EXPECT_EQ(a.manufacturerData, b.manufacturerData);
    EXPECT_EQ(a.currentPacket, b.currentPacket);
    EXPECT_EQ(a.interval, b.interval);
    EXPECT_EQ(a.events, b.events);
    EXPECT_EQ(a.lifetimeValues, b.lifetimeValues);
}

}  // namespace bbtest

#pragma once
// Test support of the Sentry analytics: the monitor's world with the configuration version and the
// definition's Sentry tables set in the store.
#include <cstdio>
#include <string>

#include "history/sentry/SentryDoc.h"
#include "monitor/tests/MonitorWorld.h"
#include "sim/SimSentry.h"

namespace sentrytest {

struct TableDef {
    std::string title;
    int rows, cols;
    std::vector<std::string> rowNames;
    std::vector<int> sizes;
    std::vector<int> disps;
    int size = -1;     // -1: the sum of the sizes
    int dataNum = -1;  // -1: the number of sizes
};

inline void SetTable(ST_SENTRY3_TABLE& t, const TableDef& s) {
    t = ST_SENTRY3_TABLE{};
    std::snprintf(t.Title, sizeof t.Title, "%s", s.title.c_str());
    t.RowNum = s.rows;
    t.ColNum = s.cols;
    t.DataNum = s.dataNum < 0 ? int(s.sizes.size()) : s.dataNum;
    t.DataSizeNum = t.DispRadixNum = t.DataNum;
    int sum = 0;
    for (size_t i = 0; i < s.sizes.size() && i < size_t(SENTRY3_DATA_MAX); ++i) {
        t.DataSize[i] = s.sizes[i];
        t.DispRadix[i] = s.disps[i];
        sum += s.sizes[i];
    }
    t.Size = s.size < 0 ? sum : s.size;
    for (size_t r = 0; r < s.rowNames.size(); ++r)
        std::snprintf(t.RowName[r], sizeof t.RowName[r], "%s", s.rowNames[r].c_str());
}

// Two tables like the Pryn sample's: counters, then extremes with a temperature, a date and a text.
inline std::vector<TableDef> PrynTables() {
    return {{.title = "Time at temperature [hour]",
             .rows = 3,
             .cols = 3,
             .rowNames = {"V \\ T,<10C,>10C", "<3.6V", ">3.6V"},
             .sizes = {4, 4, 4, 0},
             .disps = {1, 1, 1, 1}},
            {.title = "Extremes",
             .rows = 5,
             .cols = 2,
             .rowNames = {"Item,Value", "Max temperature", "Made", "Lot", "Mode"},
             .sizes = {2, 2, 4, 1},
             .disps = {3, 4, 7, 0}}};
}

inline void SetTables(const std::vector<TableDef>& tables, int blocks) {
    ST_SENTRY3_INFO& info = XmlFile.SENTRY3_info;
    info.table_num = info.tableCount = int(tables.size());
    info.block_num = blocks;
    for (size_t i = 0; i < tables.size(); ++i) SetTable(info.Table[int(i)], tables[i]);
}

inline sim::GaugeConfig Config(const std::string& version) {
    sim::GaugeConfig c;
    const size_t dot = version.find('.');
    c.versionMajor = uint8_t(std::stoi(version.substr(0, dot), nullptr, 16));
    c.versionMinor = uint8_t(std::stoi(version.substr(dot + 1), nullptr, 16));
    c.sealed = false;
    return c;
}

struct SentryWorld {
    // version: the configuration's version text; gaugeVersion: the simulated firmware's (default the same).
    explicit SentryWorld(const std::string& version, std::string gaugeVersion = "")
        : world(monitortest::kDefaultIni, Config(gaugeVersion.empty() ? version : gaugeVersion)) {
        world.LoadSample();
        std::snprintf(XmlFile.curInfo.ver, sizeof XmlFile.curInfo.ver, "%s", version.c_str());
        SetTables(PrynTables(), 2);
    }
    sim::CSimSentry& Sentry() { return world.gauge->Feature<sim::CSimSentry>(); }
    platform::ScriptedUi& Ui() { return world.ui; }
    std::string Path(const std::string& name) const { return world.dir.PathOf(name); }
    monitortest::MonitorWorld world;
};

}  // namespace sentrytest

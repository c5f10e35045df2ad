#pragma once
// Test support of the step-by-step calibration forms: a form's engine over the simulated gauge with a
// series count, the word writes of the transaction log, and a run that calibrates every open target with
// a reference inside its range.
#include <string>
#include <utility>
#include <vector>

#include "calibration/SampleEngine.h"
#include "calibration/tests/CalibWorld.h"

namespace calibtest {

// (command, word) of every word write since the log was cleared.
inline std::vector<std::pair<int, int>> WordWrites(const sim::CSimGauge& gauge) {
    std::vector<std::pair<int, int>> writes;
    for (const sim::LogEntry& e : gauge.Log())
        if (e.kind == smbus::Kind::WriteWord) writes.emplace_back(e.command, e.Word());
    return writes;
}

// A reference text inside the row's range, and the word the gauge stores for it.
inline std::pair<std::string, int> GoodReference(RefRow row, int series) {
    switch (row) {
        case RefRow::CellLow:
            return {"2300", 2300};
        case RefRow::CellHigh:
            return {"4200", 4200};
        case RefRow::Discharge:
            return {"3000", 3000};
        case RefRow::Temperature:
            return {"25", 2980};
        case RefRow::SeriesLow:
            return {std::to_string(series * 2300), series * 2300};
        case RefRow::SeriesHigh:
            return {std::to_string(series * 4200), series * 4200};
    }
    return {"", 0};
}

// Calib and Ref of every target still open; false when one of them failed.
inline bool CalibrateAll(CSampleEngine& engine) {
    using Op = CSampleEngine::Op;
    bool ok = true;
    for (const SAMPLE_CONTROL& c : engine.Family().controls) {
        if (engine.Target(c.target).calibEnabled) ok = engine.Run(Op::Calib, c.target) == 1 && ok;
        if (!engine.Target(c.target).refEnabled) continue;
        engine.EndEntry(c.target, GoodReference(c.row, engine.Series()).first);
        ok = engine.Run(Op::Ref, c.target) == 1 && ok;
    }
    return ok;
}

struct SampleWorld {
    SampleWorld(const SAMPLE_FAMILY& family, int series, const std::string& ini = kIni)
        : world(ini), engine(family) {
        world.gauge->SetWord(0x5C, uint16_t(series));
        engine.OnInitialUpdate();
        world.gauge->ClearLog();
    }

    bool CalibrateAll() { return calibtest::CalibrateAll(engine); }

    CalibWorld world;
    CSampleEngine engine;
};

}  // namespace calibtest

#pragma once
// The readers of a shipped pack as the plausibility sweep uses them: the tool started on the pack's port
// (PackPlausibility), each reader through its document or engine giving the values it shows with their
// names and units (Shown), the logger over the pack's own SBS definition, and the physical range of a
// value by its unit.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "app/TVK_RAZA2App.h"
#include "app/config/TargetConfig.h"
#include "app/shell/FunctionTable.h"
#include "app/shell/ProcessObjects.h"
#include "app/shell/ShellIds.h"
#include "app/shell/ShellModel.h"
#include "app/shell/ShellState.h"
#include "definitions/XmlFile.h"
#include "history/blackbox/BbData.h"
#include "history/blackbox/BlackBoxDoc.h"
#include "history/bmr/BmrEngine.h"
#include "history/lifetime/LifeTimeDoc.h"
#include "history/lifetime/LifetimeExEngine.h"
#include "history/pflog/PfLogDoc.h"
#include "history/rma/RmaEngine.h"
#include "history/sentry/SentryDoc.h"
#include "link/Serial.h"
#include "memory/MemEditor.h"
#include "monitor/OperationStatusDoc.h"
#include "monitor/SbdcDoc.h"
#include "monitor/SbdcEngine.h"
#include "platform/AppFolder.h"
#include "platform/ScriptedUi.h"
#include "platform/TempFolder.h"
#include "platform/VirtualClock.h"
#include "resources/tests/SampleFolder.h"
#include "resources/tests/SamplePackStart.h"
#include "resources/tests/SamplePacks.h"
#include "sim/SimBoard.h"
#include "sim/SimGauge.h"

namespace packtest {

using samplepacks::Choice;
using samplepacks::kPacks;
using samplepacks::PackCase;

// What the pack behind a port is: its cells and design capacity from its definition, its age as the
// simulated board's pack history gives it (docs/simulator.md).
struct PackModel {
    long cells = 4;
    long designCapacity = 0;  // mAh
    long ageHours = 1600;
};

// The physical range of a value by its unit; a value of another unit is not checked.
struct UnitRange {
    const char* unit;
    double low, high;
};
inline std::optional<UnitRange> RangeOf(const std::string& unit, const std::string& name,
                                        const PackModel& pack) {
    const bool cell = name.find("Cell") != std::string::npos || name.find("cell") != std::string::npos;
    const bool delta = name.find("delta") != std::string::npos || name.find("Delta") != std::string::npos;
    if (unit == "mV" && delta) return UnitRange{"mV", 0, 4400 - 2500};
    if (unit == "mV" && cell) return UnitRange{"mV", 2500, 4400};
    if (unit == "mV") return UnitRange{"mV", 0, 4400.0 * double(pack.cells)};
    if (unit == "mA" || unit == "10mW") return UnitRange{"mA", -10000, 10000};
    if (unit == "degC" || unit == "C") return UnitRange{"C", -20, 75};
    if (unit == "0.1K") return UnitRange{"0.1K", 2530, 3480};
    if (unit == "0.1degC") return UnitRange{"0.1degC", -200, 750};
    if (unit == "%") return UnitRange{"%", 0, 100};
    if (unit == "mAh" || unit == "10mWh") return UnitRange{"mAh", 0, 1.5 * double(pack.designCapacity)};
    if (unit == "min") return UnitRange{"min", 0, std::min(65535.0, 60.0 * double(pack.ageHours))};
    // An event count: at most one a minute of the pack's life.
    if (unit == "times") return UnitRange{"times", 0, 60.0 * double(pack.ageHours)};
    if (unit == "cycle") return UnitRange{"cycle", 0, 5000};
    if (unit == "hour" || unit == "Hour" || unit == "h") return UnitRange{"hour", 0, double(pack.ageHours)};
    return std::nullopt;
}

// A decimal text as a number; nothing for hexadecimal or other texts.
inline std::optional<double> Number(const std::string& text) {
    if (text.empty()) return std::nullopt;
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    if (end == text.c_str() || *end != '\0') return std::nullopt;
    return v;
}

// A value a reader shows, with its name and unit.
struct Shown {
    std::string name, unit, text;
};

class PackPlausibility : public ::testing::TestWithParam<PackCase> {
  protected:
    void SetUp() override { StartInSampleFolderCopy(dir.Path()); }
    void TearDown() override { DestroyProcessObjects(); }

    void StartOn(const PackCase& c) {
        samplepacks::StartOnPack(c, ui);
        ASSERT_FALSE(::testing::Test::HasFatalFailure());
        pack.cells = FixedDefault("Series Number of Cell");
        pack.designCapacity = FixedDefault("Design Capacity");
        ASSERT_GE(pack.cells, 1);
        ASSERT_GT(pack.designCapacity, 0);
    }
    static long FixedDefault(const char* name) {
        const ST_MEM_AREA_INFO& a = XmlFile.MemArea[AREA_FIXED];
        for (int i = 0; i < a.paramNum; ++i)
            if (std::strcmp(XmlFile.MemParam[a.firstParam + i].Name, name) == 0)
                return std::strtol(XmlFile.MemParam[a.firstParam + i].Default_v, nullptr, 10);
        return 0;
    }

    // The Window menu of the pack's configuration offers the function.
    static bool Offers(int function) {
        const MENU_BAR menu = ComputeMenu(CurrentShellConfig(), CurrentEnabledFlags());
        for (int id : WindowFunctionItems(menu))
            if (id == FunctionInfo(function)->command) return true;
        return false;
    }

    platform::TempFolder dir;
    platform::ScriptedUi ui;
    platform::ScopedVirtualClock clock;
    PackModel pack;
};

// ---- the history readers, each through its document or engine ------------------------------------------

struct LifeTimeValues : ILifeTimeSink {
    void ShowLifeTime(const std::vector<std::string>& v) override { values = v; }
    std::vector<std::string> values;
};
inline std::vector<Shown> ReadLifeTime(READ_AREA area) {
    CLifeTimeDoc doc;
    LifeTimeValues sink;
    EXPECT_EQ(doc.GetLifeTimeData(area, sink), 1);
    std::vector<Shown> shown;
    for (size_t i = 0; i < sink.values.size(); ++i)
        shown.push_back({doc.List().items[i].name, doc.List().items[i].unit, sink.values[i]});
    return shown;
}

struct LfexQuiet : ILfexSink {
    void ShowData() override {}
    void ShowLogging(bool) override {}
};
inline std::vector<Shown> ReadLfex(bool ram) {
    LfexQuiet sink;
    CLifetimeExEngine engine(BuildLfexList(XmlFile), sink);
    EXPECT_EQ(ram ? engine.OnBtnClickedRAM() : engine.OnBtnClickedDF(), 1);
    std::vector<Shown> shown;
    for (size_t i = 0; i < engine.List().items.size(); ++i) {
        const ST_LFEX_ITEM& item = engine.List().items[i];
        if (item.name != "Reserved") shown.push_back({item.name, item.unit, engine.Shown(int(i))});
    }
    return shown;
}

struct PfLogGrids : IPfLogSink {
    void ShowPfLog(const PFLOG_GRIDS& g) override { grids = g; }
    PFLOG_GRIDS grids;
};
inline std::vector<Shown> ReadPfLog() {
    static const char* const kNames[kPfLogFields] = {"Time Stamp", "Cell 4",  "Cell 3",    "Cell 2",
                                                     "Cell 1",     "Current", "Cell Temp", "FET Temp"};
    static const char* const kUnits[kPfLogFields] = {"Hour", "mV", "mV", "mV", "mV", "mA", "degC", "degC"};
    CPfLogDoc doc;
    PfLogGrids sink;
    EXPECT_EQ(doc.ReadPfLog(sink), 1);
    std::vector<Shown> shown;
    for (const auto& record : sink.grids.decoded)
        for (int f = 0; f < kPfLogFields; ++f) shown.push_back({kNames[f], kUnits[f], record[size_t(f)]});
    return shown;
}

inline std::vector<Shown> ReadBlackBox(DUMP_DATA source) {
    CBlackBoxDoc doc;
    EXPECT_EQ(doc.Read(source, BbCodes{.code1 = "05", .code2 = "A0"}), 1);
    const BbScreen screen = doc.Screen(false);
    EXPECT_EQ(screen.check, kBbCheckOk);
    std::vector<Shown> shown;
    size_t row = 0;
    for (const bb::LtItem& item : doc.Layout().items)
        if (!item.reserved && row < screen.lifetimeValues.size())
            shown.push_back({item.name, item.unit, screen.lifetimeValues[row++]});
    return shown;
}

// The fault events of the black box, each row with its name and unit (the fault code and MacData left out).
inline std::vector<Shown> ReadBlackBoxEvents(DUMP_DATA source) {
    CBlackBoxDoc doc;
    EXPECT_EQ(doc.Read(source, BbCodes{.code1 = "05", .code2 = "A0"}), 1);
    const BbScreen screen = doc.Screen(false);
    const std::vector<std::string> names = bb::EventRowNames(doc.Layout().event400);
    const std::vector<std::string> units = bb::EventRowUnits(doc.Layout().event400);
    std::vector<Shown> shown;
    for (const std::vector<std::string>& rows : screen.events)
        for (size_t r = 0; r < rows.size() && r < names.size(); ++r)
            if (names[r] != "PackFaultType" && names[r] != "MacData")
                shown.push_back({names[r], units[r], rows[r]});
    return shown;
}

// ---- Sentry analytics, RMA, BMR, operation status and Memory Access -----------------------------------

inline bool Has(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

// The unit of a Sentry cell from its table's title and its heads; "" for a value of no checked unit. A
// duration is a unit the title gives the whole table (minutes or hours spent in each band).
inline std::string SentryUnit(const sentry::Table& t, const std::string& row, const std::string& column,
                              const sentry::Cell& cell, bool& duration) {
    duration = false;
    if (cell.disp == sentry::DISP_TEMP) return "C";
    if (Has(column, "[0.1degC]")) return "0.1degC";
    if (Has(row, "[mV]") || Has(column, "Pack Voltage") || (column.size() == 2 && column[0] == 'V'))
        return "mV";
    if (Has(column, "Hours")) return "hour";
    if (Has(column, "FCC[mAh]")) return "mAh";
    if (Has(column, "Cycle") || Has(column, "cycle")) return "cycle";
    if (Has(column, "Charge Voltage")) return "";
    duration = true;
    if (Has(t.title, "[hour]")) return "hour";
    // The second generation's current-by-temperature tables count minutes as the first generation's do.
    if (Has(t.title, "[min]") || Has(t.title, "Discharge current") || Has(t.title, "AC present"))
        return "min";
    duration = false;
    return "times";
}

struct SentryRead {
    std::vector<Shown> shown;
    std::vector<std::pair<std::string, double>> durations;  // per table: minutes or hours, summed
};

inline SentryRead ReadSentry(SentryGeneration generation) {
    CSentryDoc doc(generation);
    SentryRead read;
    EXPECT_TRUE(doc.TablesUsable()) << doc.Problem();
    EXPECT_EQ(doc.Read(), 1);
    if (!doc.HasData()) return read;
    for (size_t t = 0; t < doc.Tables().size(); ++t) {
        const sentry::Table& table = doc.Tables()[t];
        const auto texts = doc.Texts(int(t));
        std::string title = table.title.empty() && t > 0 ? doc.Tables()[t - 1].title : table.title;
        double total = 0;
        std::string totalUnit;
        int head = 0;  // the header row the cells of this row stand under
        for (int r = 0; r < table.Rows(); ++r) {
            if (table.HeaderRow(r)) {
                head = r;
                continue;
            }
            for (int c = 1; c < table.Columns(); ++c) {
                const sentry::Cell& cell = table.cells[size_t(r)][size_t(c)];
                if (cell.kind != sentry::CellKind::Data) continue;
                const std::string& row = table.cells[size_t(r)][0].text;
                const std::string& column = table.cells[size_t(head)][size_t(c)].text;
                bool duration = false;
                const std::string unit = SentryUnit(table, row, column, cell, duration);
                const std::string text = texts[size_t(r)][size_t(c)];
                // The voltage columns of single cells are cell voltages.
                const std::string name = title.substr(0, title.find(". ")) + ": " + row + " / " + column +
                                         (column.size() == 2 && column[0] == 'V' ? " (cell)" : "");
                read.shown.push_back({name, unit, text});
                if (duration && Number(text)) {
                    total += *Number(text);
                    totalUnit = unit;
                }
            }
        }
        if (!totalUnit.empty()) read.durations.push_back({title + " [" + totalUnit + "]", total});
    }
    return read;
}

inline SentryGeneration GenerationOf(int templateNo) {
    return templateNo == TPL_SENTRY3     ? SentryGeneration::First
           : templateNo == TPL_SENTRY3_2 ? SentryGeneration::Second
                                         : SentryGeneration::Definition;
}

struct RmaValuesSink : IRmaSink {
    void ShowStatus(const std::string&) override {}
    void ShowValues(const RMA_VALUES& v) override { values = v; }
    void ClearValues() override {}
    RMA_VALUES values;
};
inline std::vector<Shown> ReadRma() {
    RmaValuesSink sink;
    CRmaEngine engine(BuildCurrentRmaList(), sink);
    EXPECT_EQ(engine.ReadRma(), 1);
    std::vector<Shown> shown;
    const RMA_LIST& list = engine.List();
    const std::vector<int> bma = list.BmaRows(), snap = list.SnapRows();
    static const char* const kGroups[] = {"Before", "Moment", "After"};
    for (size_t i = 0; i < bma.size() && i < sink.values.bma.size(); ++i)
        for (size_t g = 0; g < 3; ++g) {
            const ST_RMA_PARAM_INFO& e = list.entries[size_t(bma[i])];
            shown.push_back({std::string(kGroups[g]) + " " + e.name, e.unit, sink.values.bma[i][g]});
        }
    for (size_t i = 0; i < snap.size() && i < sink.values.snapshot.size(); ++i) {
        const ST_RMA_PARAM_INFO& e = list.entries[size_t(snap[i])];
        shown.push_back({e.name, e.unit, sink.values.snapshot[i]});
    }
    return shown;
}

// The records of both rings (Item1, Item2), each ring oldest first; each record's values by their field's
// name and unit.
using BmrRecord = std::vector<Shown>;
inline std::array<std::vector<BmrRecord>, 2> ReadBmrRings() {
    CBmrEngine engine(BuildBmrDef(XmlFile));
    const int code = engine.Read(BMR_PROTOCOL_RW);
    engine.Complete(code);
    EXPECT_EQ(code, BMR_EXIT_COMPLETE) << BmrExitText(code);
    std::array<std::vector<BmrRecord>, 2> rings;
    for (int item = 0; item < 2; ++item) {
        const BMR_RING_DEF& def = engine.Def().ring[item];
        EXPECT_GT(engine.Ring(item).count, 0) << "Item" << item + 1;
        for (int r = 1; r <= engine.Ring(item).count; ++r) {
            const std::vector<std::string> texts = BmrRecordTexts(def, engine.Ring(item).buffer, r);
            BmrRecord record;
            size_t k = 0;
            for (const ST_BMR_FIELD& f : def.fields)
                if (!f.Reserved() && k < texts.size()) record.push_back({f.name, f.unit, texts[k++]});
            rings[size_t(item)].push_back(record);
        }
    }
    return rings;
}

inline const MEM_VARIANT& MemoryVariantOf(int templateNo) {
    return templateNo == TPL_MEM_Q7V   ? MemVariantQ7V()
           : templateNo == TPL_MEM_EXT ? MemVariantExt()
                                       : MemVariant3();
}

// Memory Access's Flexible tabs as the category view shows them after a read from the gauge: each tab's
// name and the values its record shows, oldest record first; none when the definition has no Flexible area.
struct FlexTab {
    std::string name;
    std::vector<Shown> values;
    std::string Value(const std::string& param) const {
        for (const Shown& s : values)
            if (s.name == param) return s.text;
        return "";
    }
};
inline std::vector<FlexTab> ReadFlexibleTabs(const MEM_VARIANT& variant) {
    CMemDoc doc(variant);
    EXPECT_EQ(doc.OnNewDocument(), 1);
    CMemEditor e(doc);
    e.OnInitialUpdate();
    const int area = e.FlexArea();
    if (area < 0 || e.Area(area).size <= 0) return {};
    e.OnAreaButton(area);
    e.OnBnClickedButtonReadMcu();
    EXPECT_EQ(e.progress.text, "Read Complete !");
    std::vector<FlexTab> tabs;
    for (int t = 0; t < int(e.tabNames.size()); ++t) {
        if (t != e.curTab && e.OnSelChangingTab()) e.OnSelChangeTab(t);
        FlexTab tab{.name = e.tabNames[size_t(t)], .values = {}};
        const auto& categories = e.genreNames[size_t(area)];
        const int g = e.GenreOfTab(area, t);
        for (const ST_MEM_PARAM_INFO& p : e.Area(area).params) {
            if (g < 0 || g >= int(categories.size()) || categories[size_t(g)] != p.category) continue;
            if (IsReservedName(p.name) || e.IsFlexIndex(area, p) || p.genrePos.grid < 0) continue;
            const MEM_CELL* cell = e.grid[p.genrePos.grid].Cell(p.genrePos.row, p.genrePos.col + 1);
            if (cell != nullptr) tab.values.push_back({p.name, p.unit, cell->text});
        }
        tabs.push_back(tab);
    }
    return tabs;
}

// The logger over the pack's own SBS definition with every command ticked.
class Logger {
  public:
    explicit Logger(PackModel& pack) : pack(pack) {
        EXPECT_EQ(doc.OnNewDocument(), 1);
        EXPECT_EQ(engine.OnInitialUpdate(), 1);
        engine.OnBnClickedButtonAllChk();
    }
    // Every shown value and field of the last tick: no error cell, each in its unit's range.
    void ExpectPlausible(const std::string& when) const {
        EXPECT_FALSE(grid.progressRed) << when;
        for (int i = 0; i < doc.cmdCount; ++i) {
            const ST_SBDC_CMD_INFO& c = doc.cmd[i];
            const SBDC_ROW_PLACE& p = doc.Layout().place[size_t(i)];
            if (p.grid < 0) continue;
            const std::string value = grid.Text(p.grid, p.row, kValueColumn);
            EXPECT_NE(value, "!! Error !!") << when << ": " << c.name;
            ExpectInRange(when, c.name, grid.Text(p.grid, p.row, kUnitColumn), value);
            for (int k = 0; k < p.fieldRows && k < c.nFields; ++k) {
                const std::string field = grid.Text(p.grid, p.row + 1 + k, kValueColumn);
                EXPECT_NE(field, "Error") << when << ": " << c.name << " / " << c.field[k].name;
                ExpectInRange(when, c.field[k].name, c.field[k].unit, field);
            }
        }
    }
    void ExpectInRange(const std::string& when, const std::string& name, const std::string& unit,
                       const std::string& text) const {
        const auto range = RangeOf(unit, name, pack);
        const auto v = Number(text);
        if (!range || !v) return;
        // A cell the pack does not have reads 0.
        if (std::strcmp(range->unit, "mV") == 0 && range->low > 0 && *v == 0) return;
        EXPECT_GE(*v, range->low) << when << ": " << name << " " << text << " " << unit;
        EXPECT_LE(*v, range->high) << when << ": " << name << " " << text << " " << unit;
    }
    // Logs for the given time at the logger's interval; every tick must read without an error.
    void Run(int64_t ms, int64_t intervalMs, platform::VirtualClock& clock) {
        engine.Controls().interval = std::to_string(intervalMs);
        engine.OnBnClickedButtonStart();
        ASSERT_TRUE(engine.Acquiring());
        const long age = pack.ageHours;
        bool extremesHeld = true;
        for (int64_t t = 0; t < ms; t += intervalMs) {
            clock.Advance(intervalMs * 1000);
            pack.ageHours = age + long(clock.NowUs() / 3600000000LL);  // the pack ages as it runs
            engine.OnTimer(CSbdcEngine::TIMER_TICK);
            if (grid.progressRed || !engine.Acquiring()) {
                ExpectPlausible("tick at " + std::to_string(t / 1000) + " s");
                break;
            }
            FoldMeasured();
            if (extremesHeld)
                extremesHeld = ExpectWithinLifetime("tick at " + std::to_string(t / 1000) + " s");
        }
        ExpectPlausible("after " + std::to_string(ms / 60000) + " min");
        engine.OnBnClickedButtonStop();
    }

    // The text the last tick showed for a command (by name), or for one of its fields; "" when not shown.
    std::string Text(const std::string& command, const std::string& field = "") const {
        for (int i = 0; i < doc.cmdCount; ++i) {
            const ST_SBDC_CMD_INFO& c = doc.cmd[i];
            const SBDC_ROW_PLACE& p = doc.Layout().place[size_t(i)];
            if (p.grid < 0 || command != c.name) continue;
            if (field.empty()) return grid.Text(p.grid, p.row, kValueColumn);
            for (int k = 0; k < p.fieldRows && k < c.nFields; ++k)
                if (field == c.field[k].name) return grid.Text(p.grid, p.row + 1 + k, kValueColumn);
        }
        return "";
    }

    // What the pack measured in the ticks so far: the lowest and highest cell voltage, current and
    // temperature shown anywhere (the SBS words and the DAStatus fields), cells the pack does not have left
    // out.
    struct Span {
        double low = 1e9, high = -1e9;
        void Add(double v) { low = std::min(low, v), high = std::max(high, v); }
    };
    Span cellMv, currentMa, temperatureC;
    void FoldMeasured() {
        const auto add = [&](const std::string& name, const std::string& unit, const std::string& text) {
            const auto v = Number(text);
            if (!v) return;
            const bool extreme =
                name.find("Max") != std::string::npos || name.find("Min") != std::string::npos;
            if (unit == "mV" && !extreme && name.find("Cell") != std::string::npos && *v > 0) cellMv.Add(*v);
            if (unit == "mA" && (name == "Current" || name == "AverageCurrent" || name == "Cell Current"))
                currentMa.Add(*v);
            if (unit == "degC" && name == "Temperature") temperatureC.Add(*v);
        };
        for (int i = 0; i < doc.cmdCount; ++i) {
            const ST_SBDC_CMD_INFO& c = doc.cmd[i];
            const SBDC_ROW_PLACE& p = doc.Layout().place[size_t(i)];
            if (p.grid < 0) continue;
            add(c.name, grid.Text(p.grid, p.row, kUnitColumn), grid.Text(p.grid, p.row, kValueColumn));
            for (int k = 0; k < p.fieldRows && k < c.nFields; ++k)
                add(c.field[k].name, c.field[k].unit, grid.Text(p.grid, p.row + 1 + k, kValueColumn));
        }
    }
    // Every value measured so far lies within the lifetime extremes LifetimeData (0x70) shows now: a gauge's
    // lifetime maximum is never below a value it has measured. false (and a failure) when one does not.
    bool ExpectWithinLifetime(const std::string& when) const {
        const auto field = [&](const char* name) { return Number(Text("LifetimeData", name)); };
        if (Text("LifetimeData", "Max Cell Voltage").empty())
            return true;  // the definition shows no extremes
        struct Bound {
            const char* name;
            double seen;
            bool upper;
        };
        const Bound bounds[] = {
            {"Max Cell Voltage", cellMv.high, true},      {"Min Cell Voltage", cellMv.low, false},
            {"Max Charge Current", currentMa.high, true}, {"Max Discharge Current", currentMa.low, false},
            {"Max Temperature", temperatureC.high, true}, {"Min Temperature", temperatureC.low, false},
        };
        bool held = true;
        for (const Bound& b : bounds) {
            const auto extreme = field(b.name);
            const bool ok = extreme && (b.upper ? b.seen <= *extreme : b.seen >= *extreme);
            EXPECT_TRUE(ok) << when << ": LifetimeData \"" << b.name << "\" "
                            << (extreme ? std::to_string(*extreme) : "not shown") << " against the measured "
                            << b.seen;
            held = held && ok;
        }
        return held;
    }

    PackModel& pack;
    CSbdcDoc doc;
    CSbdcGridModel grid;
    CSbdcEngine engine{doc, &grid};
};

}  // namespace packtest

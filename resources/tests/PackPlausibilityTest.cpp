// Every shipped pack as a newcomer meets it: the readers show values a Li-ion pack can have and no error
// cell. Each value is checked against the pack (its cells and design capacity from its definition) and
// against the physical range of its unit; every pair of extremes holds max >= min.
#include <gtest/gtest.h>

#include <algorithm>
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

namespace {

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
std::optional<UnitRange> RangeOf(const std::string& unit, const std::string& name, const PackModel& pack) {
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
std::optional<double> Number(const std::string& text) {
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

// Each value within its unit's range, and each maximum at least its minimum (the item whose name has
// "min" where the maximum's has "max").
void ExpectPlausible(const std::string& reader, const std::vector<Shown>& shown, const PackModel& pack) {
    ASSERT_FALSE(shown.empty()) << reader;
    const auto numberOf = [&](const std::string& name) -> std::optional<double> {
        for (const Shown& s : shown)
            if (s.name == name) return Number(s.text);
        return std::nullopt;
    };
    for (const Shown& s : shown) {
        const auto v = Number(s.text);
        const auto range = RangeOf(s.unit, s.name, pack);
        if (v && range) {
            EXPECT_GE(*v, range->low) << reader << ": " << s.name << " " << s.text << " " << s.unit;
            EXPECT_LE(*v, range->high) << reader << ": " << s.name << " " << s.text << " " << s.unit;
        }
        for (const auto& [max, min] : {std::pair{"max", "min"}, std::pair{"Max", "Min"}}) {
            const size_t at = s.name.find(max);
            if (at == std::string::npos || !v) continue;
            const auto low = numberOf(std::string(s.name).replace(at, 3, min));
            if (low) {
                EXPECT_GE(*v, *low) << reader << ": " << s.name << " against its minimum";
            }
        }
    }
}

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
std::vector<Shown> ReadLifeTime(READ_AREA area) {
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
std::vector<Shown> ReadLfex(bool ram) {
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
std::vector<Shown> ReadPfLog() {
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

std::vector<Shown> ReadBlackBox(DUMP_DATA source) {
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

// ---- Sentry analytics, RMA, BMR, operation status and Memory Access -----------------------------------

bool Has(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

// The unit of a Sentry cell from its table's title and its heads; "" for a value of no checked unit. A
// duration is a unit the title gives the whole table (minutes or hours spent in each band).
std::string SentryUnit(const sentry::Table& t, const std::string& row, const std::string& column,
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

SentryRead ReadSentry(SentryGeneration generation) {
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

SentryGeneration GenerationOf(int templateNo) {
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
std::vector<Shown> ReadRma() {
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

// Every record of both rings, oldest first; each record's values by their field's name and unit.
std::vector<std::vector<Shown>> ReadBmr() {
    CBmrEngine engine(BuildBmrDef(XmlFile));
    const int code = engine.Read(BMR_PROTOCOL_RW);
    engine.Complete(code);
    EXPECT_EQ(code, BMR_EXIT_COMPLETE) << BmrExitText(code);
    std::vector<std::vector<Shown>> records;
    for (int item = 0; item < 2; ++item) {
        const BMR_RING_DEF& def = engine.Def().ring[item];
        EXPECT_GT(engine.Ring(item).count, 0) << "Item" << item + 1;
        for (int r = 1; r <= engine.Ring(item).count; ++r) {
            const std::vector<std::string> texts = BmrRecordTexts(def, engine.Ring(item).buffer, r);
            std::vector<Shown> record;
            size_t k = 0;
            for (const ST_BMR_FIELD& f : def.fields)
                if (!f.Reserved() && k < texts.size()) record.push_back({f.name, f.unit, texts[k++]});
            records.push_back(record);
        }
    }
    return records;
}

const MEM_VARIANT& MemoryVariantOf(int templateNo) {
    return templateNo == TPL_MEM_Q7V   ? MemVariantQ7V()
           : templateNo == TPL_MEM_EXT ? MemVariantExt()
                                       : MemVariant3();
}

// Reads an area into the Memory Access editor; the values the address view shows. A record area shows what
// the pack lived through: the Flexible records the gauge wrote (the first of each bank) and the K-Tide
// data; the other areas hold settings.
struct AreaRead {
    std::vector<Shown> records, settings;
};
AreaRead ReadMemoryArea(CMemEditor& e, int area) {
    e.OnAreaButton(area);
    e.OnBnClickedButtonReadMcu();
    EXPECT_EQ(e.progress.text, "Read Complete !");
    EXPECT_EQ(e.emptyFlag[size_t(area)], 0) << "erased only";
    const MEM_AREA store = e.Area(area).desc->storeArea;
    const int perBank = std::max(1, e.doc.indexNum / 2);
    AreaRead read;
    for (const ST_MEM_PARAM_INFO& p : e.Area(area).params) {
        if (IsReservedName(p.name) || p.addressPos.grid < 0 || e.IsFlexIndex(area, p)) continue;
        const MEM_CELL* cell = e.grid[p.addressPos.grid].Cell(p.addressPos.row, p.addressPos.col + 1);
        if (cell == nullptr) continue;
        if (area == e.FlexArea()) {
            if ((std::atoi(p.category) - 1) % perBank == 0)
                read.records.push_back({p.name, p.unit, cell->text});
        } else {
            (store == AREA_Q7V ? read.records : read.settings).push_back({p.name, p.unit, cell->text});
        }
    }
    return read;
}

// A setting (a threshold, a reference, an offset) within what its unit can be set to on the gauge: voltages
// up to the highest of its ten cells (calibration references are the device's), signed 16-bit currents,
// temperatures up to 100 C.
void ExpectSettingsPlausible(const std::string& reader, const std::vector<Shown>& shown,
                             const PackModel& pack) {
    const auto range = [&](const std::string& unit) -> std::optional<UnitRange> {
        if (unit == "mV") return UnitRange{"mV", 0, 4400.0 * 10};
        if (unit == "mA") return UnitRange{"mA", -32768, 32767};
        if (unit == "0.1K") return UnitRange{"0.1K", 0, 3731};
        if (unit == "degC" || unit == "C") return UnitRange{"C", -40, 100};
        if (unit == "%" || unit == "mAh" || unit == "cycle") return RangeOf(unit, "", pack);
        return std::nullopt;
    };
    for (const Shown& s : shown) {
        const auto v = Number(s.text);
        const auto r = range(s.unit);
        if (!v || !r) continue;
        EXPECT_GE(*v, r->low) << reader << ": " << s.name << " " << s.text << " " << s.unit;
        EXPECT_LE(*v, r->high) << reader << ": " << s.name << " " << s.text << " " << s.unit;
    }
}

TEST_P(PackPlausibility, AnalyticsRmaBmrAndStatusShowWhatAUsedPackRecorded) {
    StartOn(GetParam());
    ASSERT_FALSE(HasFatalFailure());
    const SHELL_CONFIG config = CurrentShellConfig();
    int readers = 0;
    if (Offers(FUNC_SENTRY3)) {
        const SentryRead read = ReadSentry(GenerationOf(ChooseTemplate(FUNC_SENTRY3, config, 0)));
        ExpectPlausible("Sentry3", read.shown, pack);
        ASSERT_FALSE(read.durations.empty());
        for (const auto& [table, total] : read.durations) {
            const double age = Has(table, "[min]") ? 60.0 * double(pack.ageHours) : double(pack.ageHours);
            EXPECT_GT(total, 0) << "Sentry3: " << table;
            EXPECT_LE(total, age) << "Sentry3: " << table << " longer than the pack's life";
        }
        ++readers;
    }
    if (Offers(FUNC_RMA)) {
        ExpectPlausible("RMA", ReadRma(), pack);
        ++readers;
    }
    if (Offers(FUNC_BMR)) {
        const auto records = ReadBmr();
        for (size_t r = 0; r < records.size(); ++r)
            ExpectPlausible("BMR record " + std::to_string(r + 1), records[r], pack);
        ++readers;
    }
    if (Offers(FUNC_OPERATION_STATUS)) {
        char mode[256] = {}, reason[256] = {};
        COperationStatusDoc doc;
        EXPECT_EQ(doc.GetOperationStatus(mode, reason, int(sizeof mode)), 1);
        bool known = false;
        for (int n = 0; n < 256; ++n)
            known = known || (ModeTextOf(n) != nullptr && std::strcmp(ModeTextOf(n), mode) == 0);
        EXPECT_TRUE(known) << "OperationStatus mode \"" << mode << "\" is none of the definition's";
        EXPECT_STREQ(reason, kNormalOperation) << "a used pack that works";
        ++readers;
    }
    RecordProperty("readers", readers);
    EXPECT_TRUE(ui.Texts().empty()) << ui.LastText();
}

// Memory Access, and the Q7V/K-Tide window where the definition has that area, read every area.
TEST_P(PackPlausibility, MemoryAccessReadsEveryAreaWithData) {
    StartOn(GetParam());
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(Offers(FUNC_MEMORY));
    std::vector<std::pair<const char*, const MEM_VARIANT*>> editors = {
        {"Memory Access", &MemoryVariantOf(ChooseTemplate(FUNC_MEMORY, CurrentShellConfig(), 0))}};
    if (XmlFile.MemArea[AREA_Q7V].present) editors.push_back({"Q7V/K-Tide", &MemVariantQ7VOnly()});
    for (const auto& [title, variant] : editors) {
        CMemDoc doc(*variant);
        ASSERT_EQ(doc.OnNewDocument(), 1);
        CMemEditor editor(doc);
        editor.OnInitialUpdate();
        editor.OnBnClickedButtonAddress();
        for (int area = 0; area < editor.AreaCount(); ++area) {
            if (editor.Area(area).size <= 0) continue;  // the definition has no such area
            const std::string name = std::string(title) + " " + editor.Area(area).desc->name;
            SCOPED_TRACE(name);
            const AreaRead read = ReadMemoryArea(editor, area);
            if (!read.records.empty()) ExpectPlausible(name, read.records, pack);
            ExpectSettingsPlausible(name, read.settings, pack);
        }
    }
    EXPECT_TRUE(ui.Texts().empty()) << ui.LastText();
}

TEST_P(PackPlausibility, HistoryReadersShowWhatAUsedPackRecorded) {
    StartOn(GetParam());
    ASSERT_FALSE(HasFatalFailure());
    int readers = 0;
    if (Offers(FUNC_LIFETIME)) {
        for (READ_AREA area : {READ_AREA_RAM, READ_AREA_FLASH})
            ExpectPlausible(area == READ_AREA_RAM ? "LifeTime RAM" : "LifeTime data flash",
                            ReadLifeTime(area), pack);
        ++readers;
    }
    if (Offers(FUNC_LIFETIME_EXTENSION)) {
        const auto ram = ReadLfex(true), flash = ReadLfex(false);
        ExpectPlausible("Lifetime extension RAM", ram, pack);
        ExpectPlausible("Lifetime extension data flash", flash, pack);
        ASSERT_EQ(ram.size(), flash.size());
        for (size_t i = 0; i < ram.size(); ++i) EXPECT_EQ(ram[i].text, flash[i].text) << ram[i].name;
        ++readers;
    }
    if (Offers(FUNC_PF_LOG)) {
        ExpectPlausible("PF log", ReadPfLog(), pack);
        ++readers;
    }
    if (Offers(FUNC_BLACK_BOX) && !ReadBlackBox(DUMP_RAM).empty()) {
        ExpectPlausible("BlackBox RAM", ReadBlackBox(DUMP_RAM), pack);
        ExpectPlausible("BlackBox data flash", ReadBlackBox(DUMP_DATA_FLASH), pack);
        ++readers;
    }
    RecordProperty("history readers", readers);
    EXPECT_TRUE(ui.Texts().empty()) << ui.LastText();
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
        for (int64_t t = 0; t < ms; t += intervalMs) {
            clock.Advance(intervalMs * 1000);
            pack.ageHours = age + long(clock.NowUs() / 3600000000LL);  // the pack ages as it runs
            engine.OnTimer(CSbdcEngine::TIMER_TICK);
            if (grid.progressRed || !engine.Acquiring()) {
                ExpectPlausible("tick at " + std::to_string(t / 1000) + " s");
                break;
            }
        }
        ExpectPlausible("after " + std::to_string(ms / 60000) + " min");
        engine.OnBnClickedButtonStop();
    }

    PackModel& pack;
    CSbdcDoc doc;
    CSbdcGridModel grid;
    CSbdcEngine engine{doc, &grid};
};

TEST_P(PackPlausibility, LoggerShowsPlausibleValuesOnceAndForTenMinutes) {
    StartOn(GetParam());
    ASSERT_FALSE(HasFatalFailure());
    Logger logger(pack);
    logger.engine.OnBnClickedButtonGetData();
    logger.ExpectPlausible("Get Data 1 Time");
    logger.Run(10 * 60 * 1000, 500, clock);
    EXPECT_TRUE(ui.Texts().empty()) << ui.LastText();
}

TEST_P(PackPlausibility, LoggerRunsAnHourWithoutAnErrorCell) {
    StartOn(GetParam());
    ASSERT_FALSE(HasFatalFailure());
    Logger logger(pack);
    logger.Run(60 * 60 * 1000, 4000, clock);
    EXPECT_EQ(logger.engine.TicksRun(), 900);
    EXPECT_TRUE(ui.Texts().empty()) << ui.LastText();
}

// The areas a reader or Memory Access reads hold what the pack keeps there, never erased bytes.
TEST_P(PackPlausibility, RecordAreasHoldData) {
    StartOn(GetParam());
    ASSERT_FALSE(HasFatalFailure());
    sim::CSimGauge& gauge = *SimulatedBoard()->GaugeOn(GetParam().port);
    for (MEM_AREA area : {AREA_RMA, AREA_LIFETIME, AREA_Q7V}) {
        const ST_MEM_AREA_INFO& a = XmlFile.MemArea[area];
        if (!a.present || a.size <= 0) continue;
        const std::vector<uint8_t> bytes = gauge.ReadFlash(uint32_t(a.start), size_t(a.size));
        EXPECT_FALSE(std::all_of(bytes.begin(), bytes.end(), [](uint8_t b) { return b == 0xFF; }))
            << "area " << area << " erased";
        // The defaults are there, not only zeros and the reserved bytes' fill.
        EXPECT_TRUE(std::any_of(bytes.begin(), bytes.end(), [](uint8_t b) { return b != 0x00 && b != 0xFF; }))
            << "area " << area << " holds no value";
    }
}

INSTANTIATE_TEST_SUITE_P(EveryPort, PackPlausibility, ::testing::ValuesIn(kPacks),
                         [](const auto& info) { return std::string(info.param.port); });

}  // namespace

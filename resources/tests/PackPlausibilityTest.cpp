// Every shipped pack as a newcomer meets it: the readers show values a Li-ion pack can have and no error
// cell. Each value is checked against the pack (its cells and design capacity from its definition) and
// against the physical range of its unit; every pair of extremes holds max >= min.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "definitions/ParamLayout.h"
#include "resources/tests/PackReaders.h"

namespace packtest {
namespace {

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

// Reads an area into the Memory Access editor; the values the address view shows. A record area shows what
// the pack lived through: the Flexible records the gauge wrote (those its index marks written) and the
// K-Tide data; the other areas hold settings.
struct AreaRead {
    std::vector<Shown> records, settings;
};
AreaRead ReadMemoryArea(CMemEditor& e, int area) {
    e.OnAreaButton(area);
    e.OnBnClickedButtonReadMcu();
    EXPECT_EQ(e.progress.text, "Read Complete !");
    EXPECT_EQ(e.emptyFlag[size_t(area)], 0) << "erased only";
    const MEM_AREA store = e.Area(area).desc->storeArea;
    AreaRead read;
    for (const ST_MEM_PARAM_INFO& p : e.Area(area).params) {
        if (IsReservedName(p.name) || p.addressPos.grid < 0 || e.IsFlexIndex(area, p)) continue;
        const MEM_CELL* cell = e.grid[p.addressPos.grid].Cell(p.addressPos.row, p.addressPos.col + 1);
        if (cell == nullptr) continue;
        if (area == e.FlexArea()) {
            const size_t record = size_t(std::max(1, std::atoi(p.category)) - 1);
            if (record < e.blockEmpty.size() && e.blockEmpty[record] == 0)
                read.records.push_back({p.name, p.unit, cell->text});
        } else {
            (store == AREA_Q7V ? read.records : read.settings).push_back({p.name, p.unit, cell->text});
        }
    }
    return read;
}

// A fresh gauge starts from its definition's defaults: every parameter outside the Flexible records (which
// hold what the pack lived through) shows the default its definition gives it, the K-Tide data's included.
void ExpectDefaultsShown(const std::string& reader, CMemEditor& e, int area) {
    if (area == e.FlexArea()) return;
    for (const ST_MEM_PARAM_INFO& p : e.Area(area).params) {
        if (IsReservedName(p.name) || p.addressPos.grid < 0) continue;
        const char* text = DefaultAt(XmlFile, e.Area(area).desc->storeArea, p.address);
        const MEM_CELL* cell = e.grid[p.addressPos.grid].Cell(p.addressPos.row, p.addressPos.col + 1);
        if (text == nullptr || cell == nullptr) continue;
        EXPECT_EQ(cell->text, text) << reader << ": " << p.name << " at 0x" << std::hex << p.address;
    }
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
        for (const std::vector<BmrRecord>& ring : ReadBmrRings())
            for (size_t r = 0; r < ring.size(); ++r)
                ExpectPlausible("BMR record " + std::to_string(r + 1), ring[r], pack);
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
            // The stand-alone K-Tide editor shows "Hex" bytes in image order, not as definitions write them.
            if (variant != &MemVariantQ7VOnly()) ExpectDefaultsShown(name, editor, area);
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

// The pack's whole four-hour cycle, its discharge and charge peaks: the lifetime extremes the logger shows
// hold every value it measured (Logger::Run checks them at every tick).
TEST_P(PackPlausibility, LoggerKeepsTheLifetimeExtremesOverAWholeCycle) {
    StartOn(GetParam());
    ASSERT_FALSE(HasFatalFailure());
    Logger logger(pack);
    logger.Run(4 * 60 * 60 * 1000, 16000, clock);
    EXPECT_EQ(logger.engine.TicksRun(), 900);
    EXPECT_LT(logger.currentMa.low, 0);
    EXPECT_GT(logger.currentMa.high, 0);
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
}  // namespace packtest

// One story per pack: the readers of a shipped pack tell one history. A value two readers show is the same
// value (the operating hours and lifetime extremes of LifetimeData, of the lifetime and lifetime extension
// data and of the black box; today's cycle count on the latest Flexible record; the failure the RMA record
// and the PF log keep), and whatever a reader shows of the pack's past lies within what the gauge reports
// of its life: cycle counts up to CycleCount, hours up to its operating hours, cells, currents and
// temperatures within its lifetime extremes; the BMR throughput fits the cycle counts and the design
// capacity; OperationStatus names the mode the current shows. The live values are the pack's of today:
// FullChargeCapacity is what the latest Flexible record holds, StateOfHealth and the states of charge follow
// from it, and what a reader shows of the past holds at least as much; the demonstration screen measures
// the cells the gauge reports; the copies the gauge keeps in RAM run on with its operating hours.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "monitor/Demo90.h"
#include "platform/Text.h"
#include "resources/tests/PackReaders.h"

namespace packtest {
namespace {

// What the logger shows of the pack's life now: LifetimeData (0x70), CycleCount and the capacity words; NaN
// for what the definition does not show (the user CSV definition shows LifetimeData as bytes).
struct Life {
    double hours = NAN, cycles = NAN;
    double cellMaxMv = NAN, cellMinMv = NAN, chargeMaxMa = NAN, dischargeMaxMa = NAN, tempMaxC = NAN,
           tempMinC = NAN;
    // Today's capacity: what the cells hold when full, the design capacity, the state of health.
    double fullChargeMah = NAN, designMah = NAN, healthPercent = NAN;
    bool Shown() const { return !std::isnan(hours) && !std::isnan(cycles); }
};

Life LifeOf(const Logger& logger) {
    const auto field = [&](const char* name) {
        return Number(logger.Text("LifetimeData", name)).value_or(NAN);
    };
    const auto word = [&](const char* name) { return Number(logger.Text(name)).value_or(NAN); };
    return Life{.hours = field("Total Operating Time"),
                .cycles = word("CycleCount"),
                .cellMaxMv = field("Max Cell Voltage"),
                .cellMinMv = field("Min Cell Voltage"),
                .chargeMaxMa = field("Max Charge Current"),
                .dischargeMaxMa = field("Max Discharge Current"),
                .tempMaxC = field("Max Temperature"),
                .tempMinC = field("Min Temperature"),
                .fullChargeMah = word("FullChargeCapacity"),
                .designMah = word("DesignCapacity"),
                .healthPercent = word("StateOfHealth")};
}

bool Has(const std::string& lowerName, const char* part) { return lowerName.find(part) != std::string::npos; }

// A temperature in degrees C by its unit; nothing for another unit.
std::optional<double> Celsius(const Shown& s, double v) {
    if (s.unit == "degC" || s.unit == "C") return v;
    if (s.unit == "0.1K") return (v - 2730) / 10;
    if (s.unit == "0.1degC") return v / 10;
    return std::nullopt;
}

// Whatever a reader shows of the pack's past lies within the pack's life now.
void ExpectWithinLife(const std::string& reader, const std::vector<Shown>& shown, const Life& life) {
    for (const Shown& s : shown) {
        const auto v = Number(s.text);
        if (!v) continue;
        const std::string name = platform::LowerText(s.name), what = reader + ": " + s.name + " " + s.text;
        if (s.unit == "cycle") {
            EXPECT_LE(*v, life.cycles) << what << " beyond CycleCount";
        }
        if (s.unit == "hour" || s.unit == "Hour" || s.unit == "h") {
            EXPECT_LE(*v, life.hours) << what << " beyond the operating hours";
        }
        if (s.unit == "mV" && Has(name, "cell") && !Has(name, "delta") && *v > 0) {
            EXPECT_GE(*v, life.cellMinMv) << what << " below the lifetime minimum";
            EXPECT_LE(*v, life.cellMaxMv) << what << " above the lifetime maximum";
        }
        if (s.unit == "mA" && !Has(name, "charging")) {
            EXPECT_GE(*v, life.dischargeMaxMa) << what << " beyond the lifetime discharge maximum";
            EXPECT_LE(*v, life.chargeMaxMa) << what << " beyond the lifetime charge maximum";
        }
        const auto celsius = Celsius(s, *v);
        if (celsius && !Has(name, "fet")) {
            EXPECT_GE(*celsius, life.tempMinC) << what << " below the lifetime minimum";
            EXPECT_LE(*celsius, life.tempMaxC) << what << " above the lifetime maximum";
        }
        // A capacity the pack had in the past: no more than its design, no less than what it holds today.
        if (s.unit == "mAh" && (Has(name, "full charge capacity") || Has(name, "fcc"))) {
            EXPECT_GE(*v, life.fullChargeMah) << what << " below today's FullChargeCapacity";
            EXPECT_LE(*v, life.designMah) << what << " above the DesignCapacity";
        }
        if (s.unit == "%" && (Has(name, "health") || Has(name, "design capacity ratio"))) {
            EXPECT_GE(*v, life.healthPercent) << what << " below today's StateOfHealth";
            EXPECT_LE(*v, 100) << what;
        }
    }
}

// The capacity words of one logger row tell one capacity: StateOfHealth is the share of the design capacity
// FullChargeCapacity holds, the states of charge are RemainingCapacity's share of either, and a pack that
// has run cycles holds less than its design.
void ExpectOneCapacity(const Logger& logger, const Life& life) {
    const auto remaining = Number(logger.Text("RemainingCapacity"));
    const auto relative = Number(logger.Text("RelativeStateOfCharge"));
    const auto absolute = Number(logger.Text("AbsoluteStateOfCharge"));
    ASSERT_TRUE(remaining && relative && absolute && !std::isnan(life.fullChargeMah) && life.designMah > 0);
    if (!std::isnan(life.healthPercent)) {
        EXPECT_NEAR(life.healthPercent, 100 * life.fullChargeMah / life.designMah, 1.0) << "StateOfHealth";
    }
    EXPECT_NEAR(*relative, 100 * *remaining / life.fullChargeMah, 1.0) << "RelativeStateOfCharge";
    EXPECT_NEAR(*absolute, 100 * *remaining / life.designMah, 1.0) << "AbsoluteStateOfCharge";
    EXPECT_LE(*remaining, life.fullChargeMah) << "RemainingCapacity";
    if (life.cycles > 0) {
        EXPECT_LT(life.fullChargeMah, life.designMah)
            << "FullChargeCapacity after " << life.cycles << " cycles";
    }
}

// The demonstration screen, opened on the pack, measures the pack the gauge reports: SeriesCellCount cells
// that add up to the voltage it reads in the same pass, each within the lifetime extremes; a cell the pack
// does not have reads 0 and never bleeds, nor does its lowest cell.
void ExpectTheDemonstrationShowsThePack(const Life& life, long cells) {
    CDemo90Engine demo;
    demo.OnInitialUpdate();
    demo.OnBtnGetDataOneTime();
    EXPECT_EQ(demo.CellCount(), cells) << "the demonstration's cells";
    const auto& read = demo.Commands();
    ASSERT_EQ(read[DEMO_VOLTAGE].ok, 1);
    ASSERT_EQ(read[DEMO_BALANCING].ok, 1);
    double sum = 0, lowest = 1e9;
    for (int c = 0; c < kDemoCellMax; ++c) {
        const DEMO_COMMAND& cell = read[size_t(DEMO_CELL1 + c)];
        const std::string what =
            "demonstration cell " + std::to_string(c + 1) + " " + std::to_string(cell.value);
        const bool bleeds = (read[DEMO_BALANCING].value >> c) & 1;
        if (c >= cells) {
            EXPECT_FALSE(bleeds) << what << ": a cell the pack does not have bleeds";
            if (cell.ok) {
                EXPECT_EQ(cell.value, 0) << what << ": a cell the pack does not have";
            }
            continue;
        }
        ASSERT_EQ(cell.ok, 1) << what;
        if (life.Shown()) {
            EXPECT_GE(cell.value, life.cellMinMv) << what << " below the lifetime minimum";
            EXPECT_LE(cell.value, life.cellMaxMv) << what << " above the lifetime maximum";
        }
        sum += cell.value;
        lowest = std::min(lowest, double(cell.value));
    }
    EXPECT_NEAR(sum, read[DEMO_VOLTAGE].value, double(cells))
        << "the demonstration's cells against its voltage";
    for (int c = 0; c < cells; ++c)
        if ((read[DEMO_BALANCING].value >> c) & 1) {
            EXPECT_GT(read[size_t(DEMO_CELL1 + c)].value, lowest) << "the lowest cell " << c + 1 << " bleeds";
        }
}

// The lifetime readers' own extremes and hours (by their item names) are LifetimeData's; the copy the
// gauge keeps in RAM counts the same hours, a data-flash copy may be older. The black box names each
// cell's extremes: the highest and lowest of them are the pack's.
void ExpectSameLife(const std::string& reader, const std::vector<Shown>& shown, const Life& life, bool ram) {
    std::map<std::string, double> facts;
    const auto fold = [&](const std::string& fact, double v, bool highest) {
        const auto it = facts.find(fact);
        facts[fact] = it == facts.end() ? v : highest ? std::max(it->second, v) : std::min(it->second, v);
    };
    for (const Shown& s : shown) {
        const auto v = Number(s.text);
        const std::string n = platform::LowerText(s.name);
        if (!v || Has(n, "fet")) continue;
        const bool max = Has(n, "max"), min = Has(n, "min");
        if (s.unit == "mV" && Has(n, "cell") && Has(n, "voltage") && (max || min))
            fold(max ? "cell max" : "cell min", *v, max);
        if (s.unit == "mA" && max)
            fold(Has(n, "discharge") || Has(n, "dsg") ? "discharge max" : "charge max", *v,
                 !(Has(n, "discharge") || Has(n, "dsg")));
        if (const auto c = Celsius(s, *v); c && (max || min) && (Has(n, "temperature") || n.ends_with(" t")))
            fold(max ? "temperature max" : "temperature min", *c, max);
        if (Has(n, "total operating time") || Has(n, "total life time")) fold("hours", *v, true);
    }
    const std::pair<const char*, double> expected[] = {
        {"cell max", life.cellMaxMv},       {"cell min", life.cellMinMv},
        {"charge max", life.chargeMaxMa},   {"discharge max", life.dischargeMaxMa},
        {"temperature max", life.tempMaxC}, {"temperature min", life.tempMinC},
    };
    for (const auto& [fact, value] : expected) {
        if (facts.count(fact)) {
            EXPECT_EQ(facts[fact], value) << reader << ": " << fact << " against LifetimeData";
        }
    }
    if (facts.count("hours")) {
        EXPECT_LE(facts["hours"], life.hours) << reader << ": operating hours";
        if (ram) {
            EXPECT_EQ(facts["hours"], life.hours) << reader << ": operating hours in RAM";
        }
    }
    ::testing::Test::RecordProperty(reader, int(facts.size()));
}

std::string ValueOf(const std::vector<Shown>& shown, const std::string& name, size_t nth = 0) {
    for (const Shown& s : shown)
        if (s.name == name && nth-- == 0) return s.text;
    return "<" + name + " not shown>";
}

// The BMR records: cycle counts that only grow, and what the pack charged and discharged by each record: a
// cycle counted for each design capacity discharged, a little more charged than discharged.
void ExpectBmrFitsTheCycles(const std::array<std::vector<BmrRecord>, 2>& rings, const PackModel& pack) {
    constexpr double kMa250msPerMah = 14400;
    for (size_t item = 0; item < rings.size(); ++item) {
        double lastCycles = 0;
        for (size_t r = 0; r < rings[item].size(); ++r) {
            const BmrRecord& record = rings[item][r];
            const std::string where =
                "BMR Item" + std::to_string(item + 1) + " record " + std::to_string(r + 1);
            const auto cycles = Number(ValueOf(record, "Cycle Count"));
            ASSERT_TRUE(cycles) << where;
            EXPECT_GE(*cycles, lastCycles) << where << ": the cycle count only grows";
            lastCycles = *cycles;
            const auto charged = Number(ValueOf(record, "Charge Throughput"));
            const auto discharged = Number(ValueOf(record, "Discharge Throughput"));
            if (!charged || !discharged) continue;
            const double design = double(pack.designCapacity) * kMa250msPerMah;
            EXPECT_NEAR(*discharged / design, *cycles, 1.0) << where << ": discharged design capacities";
            EXPECT_GE(*charged, *discharged) << where;
            EXPECT_LE(*charged, *discharged * 1.05 + design) << where;
        }
    }
}

// The RMA record keeps the failure the PF log keeps: its snapshot the hour of the detection, its Moment
// group the pack at the detection and its After group the pack after it.
void ExpectRmaKeepsThePfLogsFailure(const std::vector<Shown>& rma, const std::vector<Shown>& pfLog) {
    const auto pf = [&](const std::string& name, size_t record) { return ValueOf(pfLog, name, record); };
    EXPECT_EQ(ValueOf(rma, "Total Operating Time"), pf("Time Stamp", 0));
    for (const auto& [group, record] : {std::pair{"Moment ", size_t{0}}, std::pair{"After ", size_t{1}}}) {
        for (int c = 1; c <= 4; ++c)
            EXPECT_EQ(ValueOf(rma, group + std::string("Cell Voltage ") + std::to_string(c)),
                      pf("Cell " + std::to_string(c), record))
                << group << c;
        EXPECT_EQ(ValueOf(rma, group + std::string("Current")), pf("Current", record)) << group;
        EXPECT_EQ(ValueOf(rma, group + std::string("Temperature")), pf("Cell Temp", record)) << group;
    }
}

// The mode OperationStatus names, through its own window and in the logger's row, and the current then.
void ExpectTheModeTheCurrentShows(Logger& logger, platform::VirtualClock& clock, int64_t minute,
                                  const char* mode, bool statusWindow) {
    clock.Advance(minute * 60 * 1000000 - clock.NowUs());
    logger.engine.OnBnClickedButtonGetData();
    const auto current = Number(logger.Text("Current"));
    ASSERT_TRUE(current);
    EXPECT_EQ(*current > 0, std::string(mode) == "Charging") << *current << " mA";
    EXPECT_EQ(logger.grid.mode, mode) << "the logger's mode at " << *current << " mA";
    if (!statusWindow) return;
    char shown[256] = {}, reason[256] = {};
    COperationStatusDoc doc;
    ASSERT_EQ(doc.GetOperationStatus(shown, reason, int(sizeof shown)), 1);
    EXPECT_STREQ(shown, mode) << "at " << *current << " mA";
}

// The readers that keep the pack's lifetime, each in a RAM and a data-flash copy.
struct LifetimeReader {
    int function;
    const char* name;
    std::function<std::vector<Shown>(bool ram)> read;
};
const LifetimeReader kLifetimeReaders[] = {
    {FUNC_LIFETIME, "LifeTime", [](bool ram) { return ReadLifeTime(ram ? READ_AREA_RAM : READ_AREA_FLASH); }},
    {FUNC_LIFETIME_EXTENSION, "Lifetime extension", ReadLfex},
    {FUNC_BLACK_BOX, "BlackBox", [](bool ram) { return ReadBlackBox(ram ? DUMP_RAM : DUMP_DATA_FLASH); }},
};

// What the history readers show against the pack's life now, each through the reader its configuration
// offers.
void ExpectTheHistoryWithinLife(const Life& now, const PackModel& pack,
                                const std::function<bool(int)>& offers) {
    for (const LifetimeReader& r : kLifetimeReaders) {
        if (!offers(r.function)) continue;
        for (bool ram : {true, false}) {
            const std::string reader = r.name + std::string(ram ? " RAM" : " data flash");
            const std::vector<Shown> shown = r.read(ram);
            ExpectWithinLife(reader, shown, now);
            ExpectSameLife(reader, shown, now, ram);
        }
    }
    if (offers(FUNC_BLACK_BOX))
        for (DUMP_DATA source : {DUMP_RAM, DUMP_DATA_FLASH})
            ExpectWithinLife("BlackBox events", ReadBlackBoxEvents(source), now);
    if (offers(FUNC_SENTRY3)) {
        const SentryRead read =
            ReadSentry(GenerationOf(ChooseTemplate(FUNC_SENTRY3, CurrentShellConfig(), 0)));
        ExpectWithinLife("Sentry3", read.shown, now);
        ExpectSameLife("Sentry3", read.shown, now, true);
    }
    std::vector<Shown> rma, pfLog;
    if (offers(FUNC_RMA)) ExpectWithinLife("RMA", rma = ReadRma(), now);
    if (offers(FUNC_PF_LOG)) ExpectWithinLife("PF log", pfLog = ReadPfLog(), now);
    if (!pfLog.empty() && !ValueOf(rma, "Total Operating Time").starts_with("<"))
        ExpectRmaKeepsThePfLogsFailure(rma, pfLog);
    if (offers(FUNC_BMR)) {
        const auto rings = ReadBmrRings();
        for (const std::vector<BmrRecord>& ring : rings)
            for (const BmrRecord& record : ring) ExpectWithinLife("BMR", record, now);
        ExpectBmrFitsTheCycles(rings, pack);
    }
}

TEST_P(PackPlausibility, CrossReaderRelationsTellOneHistory) {
    StartOn(GetParam());
    ASSERT_FALSE(HasFatalFailure());
    const auto offers = [](int function) { return Offers(function); };
    Logger logger(pack);
    ExpectTheModeTheCurrentShows(logger, clock, 20, "Discharging", Offers(FUNC_OPERATION_STATUS));
    const Life now = LifeOf(logger);
    ExpectOneCapacity(logger, now);
    ExpectTheDemonstrationShowsThePack(now, pack.cells);
    // The user CSV definition shows LifetimeData as bytes: its history has nothing to be held against.
    RecordProperty("life", now.Shown() ? "shown" : "not shown");
    if (now.Shown()) ExpectTheHistoryWithinLife(now, pack, offers);
    // Two hours on, every copy the gauge keeps in RAM has run on with it, whenever it was first read.
    ExpectTheModeTheCurrentShows(logger, clock, 140, "Charging", Offers(FUNC_OPERATION_STATUS));
    const Life later = LifeOf(logger);
    ExpectOneCapacity(logger, later);
    ExpectTheDemonstrationShowsThePack(later, pack.cells);
    if (now.Shown()) {
        EXPECT_EQ(later.hours, now.hours + 2) << "LifetimeData's operating hours";
        for (const LifetimeReader& r : kLifetimeReaders)
            if (Offers(r.function))
                ExpectSameLife(r.name + std::string(" RAM two hours on"), r.read(true), later, true);
    }
    // Memory Access last: it leaves the gauge in its boot firmware.
    const std::vector<FlexTab> flexible =
        ReadFlexibleTabs(MemoryVariantOf(ChooseTemplate(FUNC_MEMORY, CurrentShellConfig(), 0)));
    if (now.Shown())
        for (const FlexTab& tab : flexible) ExpectWithinLife("Flexible " + tab.name, tab.values, later);
    if (!flexible.empty()) {
        EXPECT_EQ(Number(flexible.back().Value("Cycle Count")), later.cycles) << "the latest Flexible record";
        EXPECT_EQ(Number(flexible.back().Value("Full Charge Capacity")), later.fullChargeMah)
            << "the latest Flexible record against FullChargeCapacity";
    }
    EXPECT_TRUE(ui.Texts().empty()) << ui.LastText();
}

}  // namespace
}  // namespace packtest

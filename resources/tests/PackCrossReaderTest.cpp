// One story per pack: the readers of a shipped pack tell one history. A value two readers show is the same
// value (the operating hours and lifetime extremes of LifetimeData, of the lifetime and lifetime extension
// data and of the black box; today's cycle count on the latest Flexible record; the failure the RMA record
// and the PF log keep), and whatever a reader shows of the pack's past lies within what the gauge reports
// of its life: cycle counts up to CycleCount, hours up to its operating hours, cells, currents and
// temperatures within its lifetime extremes; the BMR throughput fits the cycle counts and the design
// capacity; OperationStatus names the mode the current shows.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/Text.h"
#include "resources/tests/PackReaders.h"

namespace packtest {
namespace {

// What the logger shows of the pack's life now: LifetimeData (0x70) and CycleCount.
struct Life {
    double hours = 0, cycles = 0;
    double cellMaxMv = 0, cellMinMv = 0, chargeMaxMa = 0, dischargeMaxMa = 0, tempMaxC = 0, tempMinC = 0;
};

std::optional<Life> LifeOf(const Logger& logger) {
    const auto field = [&](const char* name) { return Number(logger.Text("LifetimeData", name)); };
    const auto hours = field("Total Operating Time"), cycles = Number(logger.Text("CycleCount"));
    if (!hours || !cycles) return std::nullopt;  // the definition shows neither
    return Life{.hours = *hours,
                .cycles = *cycles,
                .cellMaxMv = field("Max Cell Voltage").value_or(NAN),
                .cellMinMv = field("Min Cell Voltage").value_or(NAN),
                .chargeMaxMa = field("Max Charge Current").value_or(NAN),
                .dischargeMaxMa = field("Max Discharge Current").value_or(NAN),
                .tempMaxC = field("Max Temperature").value_or(NAN),
                .tempMinC = field("Min Temperature").value_or(NAN)};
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

TEST_P(PackPlausibility, CrossReaderRelationsTellOneHistory) {
    StartOn(GetParam());
    ASSERT_FALSE(HasFatalFailure());
    Logger logger(pack);
    ExpectTheModeTheCurrentShows(logger, clock, 20, "Discharging", Offers(FUNC_OPERATION_STATUS));
    const std::optional<Life> life = LifeOf(logger);
    if (!life) {
        RecordProperty("life", "not shown");  // the user CSV definition shows LifetimeData as bytes
        return;
    }
    const SHELL_CONFIG config = CurrentShellConfig();
    // The readers that keep the pack's lifetime, each in a RAM and a data-flash copy.
    struct LifetimeReader {
        int function;
        const char* name;
        std::function<std::vector<Shown>(bool ram)> read;
    };
    const LifetimeReader lifetimeReaders[] = {
        {FUNC_LIFETIME, "LifeTime",
         [](bool ram) { return ReadLifeTime(ram ? READ_AREA_RAM : READ_AREA_FLASH); }},
        {FUNC_LIFETIME_EXTENSION, "Lifetime extension", ReadLfex},
        {FUNC_BLACK_BOX, "BlackBox", [](bool ram) { return ReadBlackBox(ram ? DUMP_RAM : DUMP_DATA_FLASH); }},
    };
    for (const LifetimeReader& r : lifetimeReaders) {
        if (!Offers(r.function)) continue;
        for (bool ram : {true, false}) {
            const std::string reader = r.name + std::string(ram ? " RAM" : " data flash");
            const std::vector<Shown> shown = r.read(ram);
            ExpectWithinLife(reader, shown, *life);
            ExpectSameLife(reader, shown, *life, ram);
        }
    }
    if (Offers(FUNC_BLACK_BOX))
        for (DUMP_DATA source : {DUMP_RAM, DUMP_DATA_FLASH})
            ExpectWithinLife("BlackBox events", ReadBlackBoxEvents(source), *life);
    if (Offers(FUNC_SENTRY3)) {
        const SentryRead read = ReadSentry(GenerationOf(ChooseTemplate(FUNC_SENTRY3, config, 0)));
        ExpectWithinLife("Sentry3", read.shown, *life);
        ExpectSameLife("Sentry3", read.shown, *life, true);
    }
    std::vector<Shown> rma, pfLog;
    if (Offers(FUNC_RMA)) ExpectWithinLife("RMA", rma = ReadRma(), *life);
    if (Offers(FUNC_PF_LOG)) ExpectWithinLife("PF log", pfLog = ReadPfLog(), *life);
    if (!pfLog.empty() && !ValueOf(rma, "Total Operating Time").starts_with("<"))
        ExpectRmaKeepsThePfLogsFailure(rma, pfLog);
    if (Offers(FUNC_BMR)) {
        const auto rings = ReadBmrRings();
        for (const std::vector<BmrRecord>& ring : rings)
            for (const BmrRecord& record : ring) ExpectWithinLife("BMR", record, *life);
        ExpectBmrFitsTheCycles(rings, pack);
    }
    ExpectTheModeTheCurrentShows(logger, clock, 140, "Charging", Offers(FUNC_OPERATION_STATUS));
    // Memory Access last: it leaves the gauge in its boot firmware.
    const std::vector<FlexTab> flexible =
        ReadFlexibleTabs(MemoryVariantOf(ChooseTemplate(FUNC_MEMORY, config, 0)));
    for (const FlexTab& tab : flexible) ExpectWithinLife("Flexible " + tab.name, tab.values, *life);
    if (!flexible.empty()) {
        EXPECT_EQ(Number(flexible.back().Value("Cycle Count")), life->cycles) << "the latest Flexible record";
    }
    EXPECT_TRUE(ui.Texts().empty()) << ui.LastText();
}

}  // namespace
}  // namespace packtest

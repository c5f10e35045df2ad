// The normal firmware as the logger and the monitor tools see it: every command of the sample SBS
// definitions, the capacity and current units, the current-unit query, the AC control, the calibration exit,
// the status registers and the destination's command codes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "SimTestSupport.h"
#include "sim/VersionTables.h"
#include "tests/support/TestFolders.h"

using namespace simtest;
using sim::Fault;

namespace {

const uint32_t kOk = LINK_STATUS_OK;
const uint32_t kNack = LinkFailure(LINK_ERR_NACK);

// One command of an SBS definition.
struct Command {
    int code;
    std::string access;
    int fieldBytes;  // sum of its divided fields' sizes
};
struct Definition {
    std::string file;
    std::string destination;
    std::vector<Command> commands;
};

std::string ReadText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The sample SBS definitions of the source tree (XML and the user CSV).
std::vector<Definition> SampleDefinitions() {
    std::vector<Definition> out;
    const std::filesystem::path folder =
        std::filesystem::path(testfolders::SourceDir()) / "resources/config/configuration/sbs";
    const std::regex code(R"re(<Code cmd="([0-9A-F]{2})"[^>]*Access="([^"]*)"(/?)>)re");
    const std::regex field(R"re(Divide_Size="(\d+)")re");
    const std::regex destination(R"re(Destination="([^"]*)")re");
    const std::regex csvCode(R"re((?:^|\n)Code,([0-9A-F]{2}),[^,]*,[^,]*,[^,]*,[^,]*,([^,\r\n]*))re");
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string text = ReadText(entry.path());
        Definition d{entry.path().filename().string(), "", {}};
        std::smatch m;
        if (std::regex_search(text, m, destination)) d.destination = m[1];
        for (std::sregex_iterator it(text.begin(), text.end(), code), end; it != end; ++it) {
            Command c{std::stoi((*it)[1], nullptr, 16), (*it)[2], 0};
            if ((*it)[3].length() == 0) {  // fields up to the end of the element
                const size_t from = static_cast<size_t>(it->position() + it->length());
                const std::string body = text.substr(from, text.find("</Code>", from) - from);
                for (std::sregex_iterator f(body.begin(), body.end(), field); f != end; ++f)
                    c.fieldBytes += std::stoi((*f)[1]);
            }
            d.commands.push_back(c);
        }
        for (std::sregex_iterator it(text.begin(), text.end(), csvCode), end; it != end; ++it)
            d.commands.push_back({std::stoi((*it)[1], nullptr, 16), (*it)[2], 0});
        out.push_back(d);
    }
    return out;
}

// The gauge of a definition's destination (the PC model of that name when the version tables have one).
sim::GaugeConfig GaugeFor(const std::string& destination) {
    sim::GaugeConfig config;
    const int model = sim::IndexOf(sim::PcModelNames(), destination);
    config.pcModelIndex = model >= 0 ? model : 0;  // else a gauge of no particular destination
    config.ApplyDestinationDefaults();
    config.sealed = false;
    return config;
}

// Moves the clock on to the next moment `minute` minutes into the pack's four-hour cycle: discharging in
// the first two hours, charging in the last two.
void AtCycleMinute(platform::VirtualClock& clock, int64_t minute) {
    const int64_t period = 4LL * 3600 * 1000000, target = minute * 60 * 1000000;
    clock.Advance((target - clock.NowUs() % period + period) % period);
}

class SimNormalFirmwareTest : public SimFixture {};

template <class Config>
class SimConfiguredTest : public SimFixture {
  protected:
    SimConfiguredTest() : SimFixture(Config::Make()) {}
};

}  // namespace

TEST_F(SimNormalFirmwareTest, EveryCommandOfTheSampleDefinitionsAnswers) {
    const auto definitions = SampleDefinitions();
    ASSERT_GE(definitions.size(), 9u);
    for (const auto& d : definitions) {
        SCOPED_TRACE(d.file);
        ASSERT_GT(d.commands.size(), 30u);
        SimRig rig(GaugeFor(d.destination));
        for (const Command& c : d.commands) {
            SCOPED_TRACE(testing::Message() << "command 0x" << std::hex << c.code << " " << c.access);
            const auto cmd = static_cast<uint8_t>(c.code);
            const bool words = c.access.find("Word") != std::string::npos;
            uint32_t st = kNack;
            // A sealed gauge answers every read; the memory stream's 0x53 with its access word, no data.
            rig.gauge->SetSealed(true);
            if (c.access.find("Read") == 0) {
                if (words)
                    rig.Word(cmd, &st);
                else
                    rig.Block(cmd, &st);
                EXPECT_EQ(st, kOk) << "sealed";
            }
            rig.gauge->SetSealed(false);
            if (c.access == "Read Word" || c.access == "Read / Write Word") {
                rig.Word(cmd, &st);
                EXPECT_EQ(st, kOk);
                EXPECT_EQ(rig.WriteWord(cmd, 0), c.access == "Read Word" ? kNack : kOk);
            } else if (c.access == "Write Word") {
                EXPECT_EQ(rig.WriteWord(cmd, 0), kOk);
            } else if (c.access == "Read Block") {
                const auto block = rig.Block(cmd, &st);
                EXPECT_EQ(st, kOk);
                EXPECT_GT(block.size(), 0u);
                EXPECT_GE(static_cast<int>(block.size()), c.fieldBytes);  // every divided field has its bytes
            } else {
                EXPECT_EQ(c.access, "Reserved");
            }
        }
    }
}

TEST_F(SimNormalFirmwareTest, CapacityModeReportsTenMilliwattHours) {
    struct Case {
        uint8_t cmd;
        long mah;  // value in mAh; 10 mWh at 14.4 V is mAh * 1.44
    };
    // The full charge capacity: the design capacity less 0.1 % for each of the pack's 12 cycles.
    const Case cases[] = {{0x01, 440}, {0x18, 4400}, {0x10, 4348}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "command " << int(c.cmd));
        ASSERT_EQ(WriteWord(0x03, 0x6001), kOk);
        EXPECT_EQ(Word(c.cmd), c.mah);
        ASSERT_EQ(WriteWord(0x03, 0xE001), kOk);  // CAPACITY_MODE
        EXPECT_EQ(Word(c.cmd), c.mah * 144 / 100);
    }
    const long remaining = Word(0x0F);
    ASSERT_EQ(WriteWord(0x03, 0x6001), kOk);
    EXPECT_EQ(remaining, Word(0x0F) * 144 / 100);
    ASSERT_EQ(WriteWord(0x01, 300), kOk);  // a written alarm is kept as written in either mode
    ASSERT_EQ(WriteWord(0x03, 0xE001), kOk);
    EXPECT_EQ(Word(0x01), 300);
}

TEST_F(SimNormalFirmwareTest, CurrentsInTenMilliampUnits) {
    sim::GaugeConfig config;
    config.current10mA = true;
    SimRig tens(config);
    AtCycleMinute(clock, 20);  // discharging at about 1.2 A
    for (uint8_t cmd : {0x0A, 0x0B}) {
        SCOPED_TRACE(int(cmd));
        const auto ma = static_cast<int16_t>(Word(cmd));
        const auto units = static_cast<int16_t>(tens.Word(cmd));
        EXPECT_LT(ma, -500);
        EXPECT_NEAR(units, ma / 10.0, 0.6);
    }
    EXPECT_EQ(tens.Word(0x09), Word(0x09));  // other values keep their units
    EXPECT_EQ(tens.Word(0x14), 2000);
}

TEST_F(SimNormalFirmwareTest, CurrentUnitQuery) {
    const long q1 = sim::kUnitQueryWord1, q2 = sim::kUnitQueryWord2;
    struct Case {
        const char* what;
        std::vector<long> writes;
        long answer10mA;  // the answer of a 10 mA gauge; a mA gauge answers 0 every time
    };
    const Case cases[] = {
        {"no query", {}, 0},
        {"the query", {q1, q1, q2}, 1},
        {"first word once", {q1, q2}, 0},
        {"first word three times", {q1, q1, q1, q2}, 1},
        {"another word between", {q1, q1, 0x1234, q2}, 0},
        {"a word after the query", {q1, q1, q2, q1}, 0},
        {"the query twice", {q1, q1, q2, q1, q1, q2}, 1},
    };
    for (bool tenMa : {false, true}) {
        sim::GaugeConfig config;
        config.current10mA = tenMa;
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << c.what << (tenMa ? ", 10 mA gauge" : ", mA gauge"));
            SimRig rig(config);
            for (long w : c.writes) EXPECT_EQ(rig.WriteWord(0x40, w), kOk);
            uint32_t st;
            EXPECT_EQ(rig.Word(0x40, &st), tenMa ? c.answer10mA : 0);
            EXPECT_EQ(st, kOk);
        }
    }
    // A failed transaction of the query leaves no answer.
    sim::GaugeConfig config;
    config.current10mA = true;
    SimRig rig(config);
    rig.gauge->InjectFault(Fault::FailNth(2));
    for (long w : {q1, q1, q2}) rig.WriteWord(0x40, w);
    EXPECT_EQ(rig.Word(0x40), 0);
}

TEST_F(SimNormalFirmwareTest, AcControlAndCalibrationExit) {
    // The AC control bit of ManufacturerAccess toggles as the logger writes it.
    EXPECT_EQ(Word(0x00), 0x0000);
    for (long expected : {0x0008, 0x0000, 0x0008}) {
        const long now = Word(0x00);
        ASSERT_EQ(WriteWord(0x00, now & 0x0008 ? 0x0000 : 0x0008), kOk);
        EXPECT_EQ(Word(0x00), expected);
    }

    struct Case {
        uint16_t status;
        int64_t atMin;  // the measured current at that time decides the mode after calibration
        uint16_t after;
    };
    const Case cases[] = {
        {0x0020, 20, 0x0003},   // discharging
        {0x0520, 140, 0x0502},  // charging; the failure reason stays
        {0x0003, 20, 0x0003},   // not in calibration mode: nothing changes
        {0x2000, 20, 0x2000},   // reason 0x20 is not the mode
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.status);
        AtCycleMinute(clock, c.atMin);
        gauge->SetOperationStatus(c.status);
        EXPECT_EQ(Word(0x1F), (c.status & 0xFF) == 0x20 ? 1 : 0);  // CalibModeStatus
        ASSERT_EQ(WriteWord(0x00, sim::kCalibrationExitWord), kOk);
        EXPECT_EQ(Word(0x41), c.after);
        EXPECT_EQ(gauge->OperationStatus(), c.after);
        EXPECT_EQ(Word(0x1F), 0);
        EXPECT_EQ(Word(0x00), 0x0008);  // the exit word is a command, not a value of the register
    }
}

// A gauge running its pack answers the mode of the moment, whatever running mode it started in; a word a
// test sets, and every other mode, stays as it is.
TEST(SimOperationStatus, TheRunningModeFollowsThePacksCurrent) {
    struct Case {
        const char* what;
        uint16_t start;  // OPERATION_STATUS
        bool held;       // set by the test
        int64_t atMin;
        uint16_t answer;
    };
    const Case cases[] = {
        {"discharging, started discharging", 0x0003, false, 20, 0x0003},
        {"charging, started discharging", 0x0003, false, 140, 0x0002},
        {"discharging, started charging; the reason stays", 0x0402, false, 60, 0x0403},
        {"a word a test set", 0x0003, true, 140, 0x0003},
        {"initial", 0x0000, false, 20, 0x0000},
        {"permanent failure", 0x0130, false, 140, 0x0130},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        platform::ScopedVirtualClock clock;
        sim::GaugeConfig config;
        config.operationStatus = c.start;
        SimRig rig(config);
        if (c.held) rig.gauge->SetOperationStatus(c.start);
        AtCycleMinute(clock, c.atMin);
        EXPECT_EQ(rig.Word(0x41), c.answer);
        EXPECT_EQ(static_cast<int16_t>(rig.Word(0x0A)) > 0, c.atMin >= 120) << "the pack's current";
        EXPECT_EQ(rig.gauge->OperationStatus(), c.start) << "the word the gauge keeps";
    }
}

TEST_F(SimNormalFirmwareTest, BatteryStatusFollowsThePackAndTheAlarms) {
    struct Case {
        const char* what;
        int64_t atMin;
        std::vector<std::pair<uint8_t, long>> writes;
        uint16_t set, clear;
    };
    const Case cases[] = {
        {"discharging", 20, {}, 0x0080 | 0x0040, 0x0200 | 0x0100 | 0x0020},
        {"charging", 140, {}, 0x0080, 0x0040 | 0x0200 | 0x0100},
        {"remaining capacity below its alarm", 20, {{0x01, 4000}}, 0x0200, 0},
        {"run time below its alarm while discharging", 20, {{0x02, 60000}}, 0x0100, 0},
        {"the time alarm does not sound while charging", 140, {{0x02, 60000}}, 0, 0x0100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SimRig rig;
        AtCycleMinute(clock, c.atMin);
        for (const auto& [cmd, v] : c.writes) ASSERT_EQ(rig.WriteWord(cmd, v), kOk);
        const long status = rig.Word(0x16);
        EXPECT_EQ(status & c.set, c.set) << std::hex << status;
        EXPECT_EQ(status & c.clear, 0) << std::hex << status;
        EXPECT_EQ((rig.Word(0x48) & 0x0100) != 0, (status & 0x0040) == 0);  // ChargingStatus agrees
    }
}

TEST_F(SimNormalFirmwareTest, BlocksMoveWithThePack) {
    const auto da = Block(0x71);
    ASSERT_EQ(da.size(), 16u);
    auto field = [&](int k) { return static_cast<int16_t>(da[2 * k] | da[2 * k + 1] << 8); };
    for (int cell = 0; cell < 4; ++cell) EXPECT_EQ(field(cell), Word(static_cast<uint8_t>(0x3F - cell)));
    EXPECT_EQ(field(4), Word(0x09));
    EXPECT_EQ(field(6), static_cast<int16_t>(Word(0x0A)));
    const auto raw = Block(0x76);
    ASSERT_EQ(raw.size(), 4u);
    const auto counts = static_cast<int32_t>(raw[0] | raw[1] << 8 | raw[2] << 16 | uint32_t(raw[3]) << 24);
    EXPECT_EQ(counts, 8 * static_cast<int16_t>(Word(0x0A)));

    auto hours = [&] {
        const auto b = Block(0x70);
        return b.size() == 16 ? b[12] | b[13] << 8 | b[14] << 16 | b[15] << 24 : -1;
    };
    const int before = hours();
    clock.Advance(3LL * 3600 * 1000000);
    EXPECT_EQ(hours(), before + 3);
    EXPECT_EQ(Text(0x37), "1.05-1A");  // FirmwareBuild of a Tamber gauge
    EXPECT_EQ(Text(0x2F), "GLX7-N 1.05");
}

namespace {
struct NoltGauge {
    static sim::GaugeConfig Make() {
        sim::GaugeConfig c;
        c.deviceIndex = 11;  // GLX7-K
        c.pcModelIndex = 3;  // Nolt
        c.versionMajor = 3;
        c.versionMinor = 0;
        c.ApplyDestinationDefaults();
        c.gaugeAlert = 0x00800001;
        c.safetyStatus = 0x80000002;
        c.pfStatus = 0x00400010;
        return c;
    }
};
struct JotGauge {
    static sim::GaugeConfig Make() {
        sim::GaugeConfig c;
        c.pcModelIndex = 17;  // JOT
        c.ApplyDestinationDefaults();
        c.operationStatus = 0x0109;  // over discharge, reason 1
        return c;
    }
};
using SimNoltTest = SimConfiguredTest<NoltGauge>;
using SimJotTest = SimConfiguredTest<JotGauge>;
}  // namespace

TEST_F(SimNoltTest, AlertRegistersAreFourByteBlocks) {
    struct Case {
        uint8_t cmd;
        std::vector<uint8_t> block;
        long word;  // word read of the same command, -1: not answered
    };
    const Case cases[] = {
        {0x37, {0x01, 0x00, 0x80, 0x00}, -1},      // GaugeAlert
        {0x51, {0x02, 0x00, 0x00, 0x80}, 0x0002},  // SafetyStatus
        {0x53, {0x10, 0x00, 0x40, 0x00}, -2},      // PFStatus; its word is the memory stream
        {0x52, {}, 0x0010},                        // PfCmd: PFStatus word
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.cmd));
        uint32_t st;
        const auto block = Block(c.cmd, &st);
        EXPECT_EQ(block, c.block);
        EXPECT_EQ(st, c.block.empty() ? kNack : kOk);
        const long word = Word(c.cmd, &st);
        if (c.word >= 0) {
            EXPECT_EQ(word, c.word);
        } else if (c.word == -1) {
            EXPECT_EQ(st, kNack);
        }
    }
    gauge->SetBlock(0x37, {0xFF, 0xFF, 0xFF, 0xFF});  // a test can raise every alert
    EXPECT_EQ(Block(0x37), (std::vector<uint8_t>(4, 0xFF)));
    EXPECT_EQ(gauge->Config().fixedStart, 0x1E000u);
}

TEST_F(SimJotTest, CommandCodesOfTheDestination) {
    EXPECT_EQ(Word(0x61), 0x0109);  // OperationStatus
    EXPECT_EQ(Word(0x41), 0x0000);  // PackStatus
    uint32_t st;
    Word(0x40, &st);
    EXPECT_EQ(st, kNack);  // no ExtraFunction at 0x40
    for (long w : {sim::kUnitQueryWord1, sim::kUnitQueryWord1, sim::kUnitQueryWord2})
        EXPECT_EQ(WriteWord(0x60, w), kOk);
    EXPECT_EQ(Word(0x60), 0);
    EXPECT_EQ(WriteWord(0x52, 0x0004), kOk);  // PFStatus at 0x52 keeps a written word
    EXPECT_EQ(Word(0x52), 0x0004);
}

TEST_F(SimNormalFirmwareTest, ValuesSetByATestAndHandlersReplacingThem) {
    gauge->SetWord(0x41, 0x0B30);  // any command, also a maker one
    EXPECT_EQ(Word(0x41), 0x0B30);
    EXPECT_EQ(WriteWord(0x41, 1), kNack);  // it stays read only
    gauge->SetWord(0x6E, 7);               // a command the firmware does not have: a register
    EXPECT_EQ(WriteWord(0x6E, 9), kOk);
    EXPECT_EQ(Word(0x6E), 9);
    gauge->SetHandler(sim::Mode::Normal, 0x41, sim::Serve({.read = [] { return uint16_t{0x4242}; }}));
    EXPECT_EQ(Word(0x41), 0x4242);  // the handler answers alone
    EXPECT_EQ(gauge->OperationStatus(), 0x0000);
}

// Values a real gauge keeps in its flash come from the simulated flash: erased flash leaves the built-in
// value; a value written where the parameter lives shows once the normal firmware runs again.
TEST_F(SimNormalFirmwareTest, PackValuesComeFromTheFlash) {
    struct Case {
        const char* what;
        uint8_t command;
        uint32_t offset;  // in the Fixed area
        std::vector<uint8_t> bytes;
        long builtIn;
        long shown;
    };
    const Case cases[] = {
        {.what = "SeriesCellCount", .command = 0x5C, .offset = 0x08, .bytes = {3}, .builtIn = 4, .shown = 3},
        {.what = "DesignCapacity",
         .command = 0x18,
         .offset = 0x0A,
         .bytes = {0x70, 0x17},
         .builtIn = 4400,
         .shown = 6000},
        {.what = "DesignVoltage",
         .command = 0x19,
         .offset = 0x0C,
         .bytes = {0xD0, 0x2A},
         .builtIn = 14400,
         .shown = 10960},
        {.what = "SpecificationInfo",
         .command = 0x1A,
         .offset = 0x2D,
         .bytes = {0x21, 0x00},
         .builtIn = 0x31,
         .shown = 0x21},
        // Stored from 2000 as the definition's "date+" parameter, answered from 1980: 2025/06/30.
        {.what = "ManufactureDate",
         .command = 0x1B,
         .offset = 0x2F,
         .bytes = {0xDE, 0x32},
         .builtIn = 44 << 9 | 3 << 5 | 15,
         .shown = 45 << 9 | 6 << 5 | 30},
        {.what = "SerialNumber",
         .command = 0x1C,
         .offset = 0x31,
         .bytes = {0x34, 0x12},
         .builtIn = 0x0123,
         .shown = 0x1234},
    };
    const uint32_t fixed = gauge->Config().fixedStart;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Word(c.command), c.builtIn);
        ASSERT_TRUE(gauge->LoadFlash(fixed + c.offset, c.bytes));
        EXPECT_EQ(Word(c.command), c.shown);
    }
    // The capacity mode scales the flash's capacity with the flash's voltage.
    ASSERT_EQ(WriteWord(0x03, 0xE001), kOk);
    EXPECT_EQ(Word(0x18), 6000 * 10960 / 10000);
    ASSERT_EQ(WriteWord(0x03, 0x6001), kOk);

    // A memory write through the boot firmware: the normal firmware answers the new value afterwards.
    const std::vector<uint8_t> fixedBlock = gauge->ReadFlash(fixed, sim::kFlashBlock);
    ASSERT_EQ(EnterBoot(), kOk);
    const auto block = static_cast<uint8_t>(fixed / sim::kFlashBlock);
    ASSERT_EQ(WriteBlock(boot::kCmdEraseCode, {block, block}), kOk);
    while (gauge->Erasing()) clock.Advance(1000);
    std::vector<uint8_t> page(fixedBlock.begin(), fixedBlock.begin() + 32);
    page[0x0A] = 0x88;  // 5000 mAh
    page[0x0B] = 0x13;
    ASSERT_EQ(PageWrite(fixed, page), kOk);
    ASSERT_EQ(WriteBlock(boot::kCmdLeave, {boot::kLeaveByte}), kOk);
    EXPECT_EQ(Word(0x18), 5000);
    EXPECT_EQ(Word(0x19), 10960);
}

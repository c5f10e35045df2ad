// libKtxGpibCtrl.so against simulated SCPI meters on 127.0.0.1: the instrument list, the functions and
// readings of one- and two-channel meters, and a meter that stops answering.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>

#include "optional/KtxCtrl.h"
#include "optional/testing/FakeServers.h"
#include "optional/tests/DriverFolder.h"

namespace {

using ktxtest::FakeScpiMeter;

constexpr int kTimeoutMs = 300;

struct Gpib {
    explicit Gpib(const std::string& instruments)
        : folder(GPIB_LIBRARY, "libKtxGpibCtrl.so", "KtxGpibCtrl.ini",
                 "[OPTIONS]\nTIMEOUT_MS=" + std::to_string(kTimeoutMs) + "\n[INSTRUMENTS]\n" + instruments) {}
    ~Gpib() {
        if (auto finalize = folder.Entry<KTX_GPIB_Finalize_t>("KTX_GPIB_Finalize")) finalize();
    }
    int Initialize() {
        count = -1;
        return folder.Entry<KTX_GPIB_Initialize_t>("KTX_GPIB_Initialize")(list, &count);
    }
    std::string Name(int handle) {
        char name[KTX_GPIB_NAME_SIZE] = "?";
        folder.Entry<KTX_GPIB_GetInstrName_t>("KTX_GPIB_GetInstrName")(handle, name);
        return name;
    }
    int Call(const char* name, int handle) { return folder.Entry<KTX_GPIB_Handle_t>(name)(handle); }
    int SetFunc(const char* name, int handle, int func) {
        return folder.Entry<KTX_GPIB_SetFunc_t>(name)(handle, func);
    }
    int Read(int handle, int resolution, int& value) {
        return folder.Entry<KTX_GPIB_Read_t>("KTX_GPIB_ReadMeasurementValue")(handle, resolution, &value);
    }
    int Read2(int handle, int resolution, int& a, int& b) {
        return folder.Entry<KTX_GPIB_Read2_t>("KTX_GPIB_ReadMeasurementValue2")(handle, resolution, &a, &b);
    }

    ktxtest::DriverFolder folder;
    KTX_GPIB_INFO list[KTX_GPIB_MAX_INSTRUMENTS] = {};
    int count = 0;
};

std::string Lan(int port) { return "lan:127.0.0.1:" + std::to_string(port); }

TEST(GpibDriver, ListsTheInstrumentsThatAnswer) {
    FakeScpiMeter single("34461A", 1), dual("7352A", 2), supply("E3631A", 1);
    Gpib g("INSTR_1=" + Lan(single.Port()) + "\nINSTR_2=" + Lan(ktxtest::ClosedPort()) +
           "\nINSTR_3=" + Lan(dual.Port()) + "\nINSTR_4=" + Lan(supply.Port()) + "\nTYPE_4=1\n");
    int major = 0, minor = -1;
    ASSERT_EQ(g.folder.Entry<KTX_GPIB_GetDriverVersion_t>("KTX_GPIB_GetDriverVersion")(&major, &minor), 0);
    EXPECT_EQ(major, 4);
    EXPECT_EQ(minor, 0);

    ASSERT_EQ(g.Initialize(), KTX_GPIB_SUCCESS);
    ASSERT_EQ(g.count, 3);  // the unreachable one is left out
    struct Expected {
        const char* name;
        int model, type;
    };
    const Expected expected[] = {
        {.name = "34461A", .model = KTX_GPIB_MODEL_SINGLE, .type = KTX_GPIB_TYPE_DMM},
        {.name = "7352A", .model = KTX_GPIB_MODEL_TWO_CHANNEL, .type = KTX_GPIB_TYPE_DMM},
        {.name = "E3631A", .model = KTX_GPIB_MODEL_SINGLE, .type = 1}};
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(g.Name(g.list[k].handle), expected[k].name);
        EXPECT_EQ(g.list[k].model, expected[k].model);
        EXPECT_EQ(g.list[k].type, expected[k].type);
    }
    // A second listing asks for the update, which lists again.
    EXPECT_EQ(g.Initialize(), KTX_GPIB_UPDATE_NEEDED);
    EXPECT_EQ(g.folder.Entry<KTX_GPIB_Initialize_t>("KTX_GPIB_UpdateInstrInfo")(g.list, &g.count), 0);
    EXPECT_EQ(g.count, 3);
    EXPECT_EQ(g.Name(99), "");
}

TEST(GpibDriver, ReadsInTheUnitsOfTheResolution) {
    FakeScpiMeter meter("34461A", 1);
    Gpib g("INSTR_1=" + Lan(meter.Port()) + "\n");
    ASSERT_EQ(g.Initialize(), 0);
    const int h = g.list[0].handle;
    ASSERT_EQ(g.Call("KTX_GPIB_Open", h), 0);
    struct Case {
        int func;
        const char* scpi;
        double reading;
        int resolution;
        int value;
    };
    const Case cases[] = {
        {.func = KTX_GPIB_DCV,
         .scpi = "VOLT:DC",
         .reading = 1.2345,
         .resolution = KTX_GPIB_MICRO,
         .value = 1234500},
        {.func = KTX_GPIB_ACV,
         .scpi = "VOLT:AC",
         .reading = 1.2345,
         .resolution = KTX_GPIB_MILLI,
         .value = 1235},
        {.func = KTX_GPIB_DCC,
         .scpi = "CURR:DC",
         .reading = -0.0123,
         .resolution = KTX_GPIB_MILLI,
         .value = -12},
        {.func = KTX_GPIB_ACC, .scpi = "CURR:AC", .reading = 3.6, .resolution = KTX_GPIB_STD, .value = 4},
        {.func = KTX_GPIB_DCV,
         .scpi = "VOLT:DC",
         .reading = 5e6,
         .resolution = KTX_GPIB_MICRO,
         .value = INT32_MAX},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(g.SetFunc("KTX_GPIB_SetMeasurementFunc", h, c.func), 0);
        meter.SetReading(0, c.reading);
        int value = 0;
        EXPECT_EQ(g.Read(h, c.resolution, value), 0);
        EXPECT_EQ(value, c.value) << c.scpi;
        EXPECT_EQ(meter.Function(0), c.scpi);
    }
    // A single-channel meter has no channel B; out-of-range arguments send nothing.
    EXPECT_EQ(g.SetFunc("KTX_GPIB_SetMeasurementFunc_2ch", h, KTX_GPIB_DCV), KTX_GPIB_NOT_SUPPORTED);
    EXPECT_NE(g.SetFunc("KTX_GPIB_SetMeasurementFunc", h, 4), 0);
    int value = 7;
    EXPECT_NE(g.Read(h, 3, value), 0);
    EXPECT_EQ(g.Read(99, KTX_GPIB_MILLI, value), KTX_GPIB_INVALID_HANDLE);
    EXPECT_EQ(value, 7);
    EXPECT_NE(g.folder.Entry<int (*)(int, const char*)>("KTX_GPIB_Send")(h, "*RST\n*IDN?"), 0);
}

TEST(GpibDriver, TwoChannelMeterReadsBoth) {
    FakeScpiMeter meter("7352A", 2);
    Gpib g("INSTR_1=" + Lan(meter.Port()) + "\n");
    ASSERT_EQ(g.Initialize(), 0);
    const int h = g.list[0].handle;
    ASSERT_EQ(g.Call("KTX_GPIB_Open", h), 0);
    ASSERT_EQ(g.SetFunc("KTX_GPIB_SetMeasurementFunc", h, KTX_GPIB_DCV), 0);
    ASSERT_EQ(g.SetFunc("KTX_GPIB_SetMeasurementFunc_2ch", h, KTX_GPIB_DCC), 0);
    meter.SetReading(0, 3.7);
    meter.SetReading(1, -1.5);
    int a = 0, b = 0;
    EXPECT_EQ(g.Read2(h, KTX_GPIB_MILLI, a, b), 0);
    EXPECT_EQ(a, 3700);
    EXPECT_EQ(b, -1500);
    // Answered after the functions, so the meter has taken them.
    EXPECT_EQ(meter.Function(0), "VOLT:DC");
    EXPECT_EQ(meter.Function(1), "CURR:DC");
}

TEST(GpibDriver, SilentMeterTimesOutAndRecovers) {
    FakeScpiMeter meter("34461A", 1);
    Gpib g("INSTR_1=" + Lan(meter.Port()) + "\n");
    ASSERT_EQ(g.Initialize(), 0);
    const int h = g.list[0].handle;
    ASSERT_EQ(g.Call("KTX_GPIB_Open", h), 0);
    ASSERT_EQ(g.SetFunc("KTX_GPIB_SetMeasurementFunc", h, KTX_GPIB_DCC), 0);
    meter.SetReading(0, 0.5);
    int value = 0;
    ASSERT_EQ(g.Read(h, KTX_GPIB_MILLI, value), 0);
    ASSERT_EQ(value, 500);

    meter.SetSilent(true);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(g.Read(h, KTX_GPIB_MILLI, value), KTX_GPIB_TIMEOUT);
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, std::chrono::milliseconds(kTimeoutMs - 50));
    EXPECT_LT(waited, std::chrono::milliseconds(kTimeoutMs * 5));
    EXPECT_EQ(value, 500);  // the last reading stays

    // Answering again: the connection is made anew with its function, and no late answer is mixed in.
    meter.SetSilent(false);
    meter.SetReading(0, 0.25);
    EXPECT_EQ(g.Read(h, KTX_GPIB_MILLI, value), 0);
    EXPECT_EQ(value, 250);
    const auto commands = meter.Commands();
    EXPECT_EQ(std::count(commands.begin(), commands.end(), "SENS1:FUNC \"CURR:DC\""), 2);
    EXPECT_EQ(g.Call("KTX_GPIB_Close", h), 0);
}

}  // namespace

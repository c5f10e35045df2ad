// libKtxGpibCtrl.so against simulated SCPI-99 meters on 127.0.0.1: the instrument list, the functions and
// readings of one- and two-channel meters with the shipped and the default profiles, functions and ranges
// the meter refuses, a meter that stops answering, and the simulated meter's own SCPI.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <fstream>
#include <sstream>
#include <string>

#include "optional/KtxCtrl.h"
#include "optional/gpib/ScpiLink.h"
#include "optional/testing/FakeServers.h"
#include "optional/tests/DriverFolder.h"

namespace {

using ktxtest::FakeScpiMeter;

// Written into the driver's options as TIMEOUT_MS; the timing checks below are multiples of it.
constexpr int kTimeoutMs = 300;

struct Gpib {
    // Options text: "[OPTIONS]\nTIMEOUT_MS=300\n[INSTRUMENTS]\n" followed by the test's instrument
    // lines and any sections it adds.
    explicit Gpib(const std::string& instruments)
        : folder(GPIB_LIBRARY, "libKtxGpibCtrl.so", "KtxGpibCtrl.ini",
                 "[OPTIONS]\nTIMEOUT_MS=" + std::to_string(kTimeoutMs) + "\n[INSTRUMENTS]\n" + instruments) {}
    ~Gpib() {
        // Finalize runs only if the entry is found; folder, which holds the loaded library, is
        // destroyed after this body.
        if (auto finalize = folder.Entry<KTX_GPIB_Finalize_t>("KTX_GPIB_Finalize")) finalize();
    }
    int Initialize() {
        // Set to -1 first, so a call that never writes the count is distinguishable from one that
        // reports zero.
        count = -1;
        return folder.Entry<KTX_GPIB_Initialize_t>("KTX_GPIB_Initialize")(list, &count);
    }
    std::string Name(int handle) {
        // Prefilled with "?", so a call that writes nothing shows "?"; the unknown handle 99 is
        // expected to come back as "".
        char name[KTX_GPIB_NAME_SIZE] = "?";
        folder.Entry<KTX_GPIB_GetInstrName_t>("KTX_GPIB_GetInstrName")(handle, name);
        return name;
    }
    // Every entry is looked up by name on each call, and DriverFolder::Entry records a failure for
    // a missing name.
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
    // One raw line out and, when one is expected, its answer.
    std::string Ask(int handle, const std::string& line, bool answered = true) {
        // The Send entry is expected to return 0 for every line given here.
        EXPECT_EQ(folder.Entry<int (*)(int, const char*)>("KTX_GPIB_Send")(handle, line.c_str()), 0) << line;
        if (!answered) return {};
        // The zeroed 256-byte buffer keeps the reply NUL-terminated as long as Receive stays
        // within the size it is given.
        char reply[256] = {};
        EXPECT_EQ(folder.Entry<int (*)(int, char*, int)>("KTX_GPIB_Receive")(handle, reply, sizeof reply), 0)
            << line;
        return reply;
    }
    // The first instrument listed, opened.
    int OpenFirst() {
        // These use EXPECT, not ASSERT, so a failed step is reported and the test still runs on
        // with list[0].
        EXPECT_EQ(Initialize(), 0);
        EXPECT_GE(count, 1);
        EXPECT_EQ(Call("KTX_GPIB_Open", list[0].handle), 0);
        return list[0].handle;
    }

    ktxtest::DriverFolder folder;
    KTX_GPIB_INFO list[KTX_GPIB_MAX_INSTRUMENTS] = {};
    int count = 0;
};

// Builds the driver's "lan:<host>:<port>" address form.
std::string Lan(int port) { return "lan:127.0.0.1:" + std::to_string(port); }

TEST(GpibDriver, ListsTheInstrumentsThatAnswer) {
    FakeScpiMeter single("34461A", 1), dual("7352A", 2), supply("E3631A", 1);
    // INSTR_2 points at a port with no listener; TYPE_4=1 gives the fourth instrument type 1.
    Gpib g("INSTR_1=" + Lan(single.Port()) + "\nINSTR_2=" + Lan(ktxtest::ClosedPort()) +
           "\nINSTR_3=" + Lan(dual.Port()) + "\nINSTR_4=" + Lan(supply.Port()) + "\nTYPE_4=1\n");
    int major = 0, minor = -1;
    ASSERT_EQ(g.folder.Entry<KTX_GPIB_GetDriverVersion_t>("KTX_GPIB_GetDriverVersion")(&major, &minor), 0);
    EXPECT_EQ(major, 4);
    EXPECT_EQ(minor, 0);

    ASSERT_EQ(g.Initialize(), KTX_GPIB_SUCCESS);
    // The three that answer keep the order of the file: 34461A, then 7352A, then E3631A, with
    // INSTR_2 left out.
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

// Each configured instrument the listing leaves out is named with the reason, in the file's order; the VISA
// socket resource of a LAN meter is taken.
TEST(GpibDriver, TellsWhyEachMissingInstrumentIsMissing) {
    FakeScpiMeter single("34461A", 1), visa("34465A", 1), silent("34470A", 1);
    silent.SetSilent(true);
    const std::string absent = "/nonexistent-tvk/usbtmc0";
    const std::string visaAddress = "TCPIP0::127.0.0.1::" + std::to_string(visa.Port()) + "::SOCKET";
    Gpib g("INSTR_1=" + Lan(single.Port()) + "\nINSTR_6=" + visaAddress + "\nINSTR_7=usbtmc:" + absent +
           "\nINSTR_8=GPIB0::22::INSTR\nINSTR_9=" + Lan(silent.Port()) + "\nINSTR_10=" +
           Lan(ktxtest::ClosedPort()) + "\n");
    // Only INSTR_1 and INSTR_6 answer; the missing ones are a device path that does not exist, a
    // GPIB resource form the driver does not parse, a silent meter and a closed port.
    ASSERT_EQ(g.Initialize(), KTX_GPIB_SUCCESS);
    ASSERT_EQ(g.count, 2);
    EXPECT_EQ(g.Name(g.list[1].handle), "34465A");
    // The handle equals the number in the INSTR_ key, here 6.
    EXPECT_EQ(g.list[1].handle, 6);
    std::vector<std::string> missing;
    char text[KTX_GPIB_NAME_SIZE];
    auto get = g.folder.Entry<KTX_GPIB_GetMissingInstr_t>("KTX_GPIB_GetMissingInstr");
    ASSERT_NE(get, nullptr);
    // Indexes are read from 0 up until the first call that does not return success, so the list
    // must have no gaps.
    for (int k = 0; get(k, text) == KTX_GPIB_SUCCESS; ++k) missing.emplace_back(text);
    const std::vector<std::string> expected = {
        "INSTR_7 (usbtmc:" + absent + "): cannot open " + absent + ": No such file or directory",
        "INSTR_8 (GPIB0::22::INSTR): address not understood",
        "INSTR_9 (" + Lan(silent.Port()) + "): no answer to *IDN?",
    };
    ASSERT_EQ(missing.size(), 4u);
    for (size_t k = 0; k < 3; ++k) EXPECT_EQ(missing[k], expected[k]);
    // The closed port's message ends in text that varies from run to run, so only its start and
    // its middle part are checked.
    EXPECT_EQ(missing[3].rfind("INSTR_10 (lan:127.0.0.1:", 0), 0u) << missing[3];
    EXPECT_NE(missing[3].find("): cannot connect to 127.0.0.1:"), std::string::npos) << missing[3];
    // A negative index is refused with KTX_GPIB_FAILURE.
    EXPECT_EQ(get(-1, text), KTX_GPIB_FAILURE);
}

// The address forms a meter may be given, and what is no address.
TEST(ScpiAddress, FormsOfALanMeterAndAUsbtmcDevice) {
    struct Case {
        const char* text;
        bool ok;
        const char* host;
        const char* port;
    };
    // Without a port the address takes 5025; a bracketed IPv6 host loses its brackets; the VISA
    // "TCPIP<n>::host::port::SOCKET" form is taken in any case and with a board number. INSTR
    // resources, a missing SOCKET, an empty host, port 0 or 65536, a non-numeric board, USB and
    // GPIB resources, an empty "lan:", a service name as port and an empty "usbtmc:" are refused.
    // A bare "fe80::1" is read as one host.
    const Case cases[] = {
        {.text = "lan:10.0.0.5:5025", .ok = true, .host = "10.0.0.5", .port = "5025"},
        {.text = "lan:meter", .ok = true, .host = "meter", .port = "5025"},
        {.text = "10.0.0.5", .ok = true, .host = "10.0.0.5", .port = "5025"},
        {.text = "lan:[fe80::1]:5025", .ok = true, .host = "fe80::1", .port = "5025"},
        {.text = "TCPIP0::10.0.0.5::5025::SOCKET", .ok = true, .host = "10.0.0.5", .port = "5025"},
        {.text = "TCPIP::meter.lab::17221::SOCKET", .ok = true, .host = "meter.lab", .port = "17221"},
        {.text = "tcpip12::meter::5025::socket", .ok = true, .host = "meter", .port = "5025"},
        {.text = "TCPIP0::10.0.0.5::inst0::INSTR", .ok = false, .host = "", .port = ""},
        {.text = "TCPIP0::10.0.0.5::5025", .ok = false, .host = "", .port = ""},
        {.text = "TCPIP0::::5025::SOCKET", .ok = false, .host = "", .port = ""},
        {.text = "TCPIP0::h::0::SOCKET", .ok = false, .host = "", .port = ""},
        {.text = "TCPIP0::h::65536::SOCKET", .ok = false, .host = "", .port = ""},
        {.text = "TCPIPx::h::5025::SOCKET", .ok = false, .host = "", .port = ""},
        {.text = "fe80::1", .ok = true, .host = "fe80::1", .port = "5025"},
        {.text = "USB0::0x2A8D::0x1301::MY5::INSTR", .ok = false, .host = "", .port = ""},
        {.text = "GPIB0::22::INSTR", .ok = false, .host = "", .port = ""},
        {.text = "lan:", .ok = false, .host = "", .port = ""},
        {.text = "lan:host:http", .ok = false, .host = "", .port = ""},
        {.text = "usbtmc:", .ok = false, .host = "", .port = ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ktx::SCPI_ADDRESS a;
        ASSERT_EQ(ktx::ParseScpiAddress(c.text, a), c.ok);
        // Refused addresses leave nothing to compare, and the LAN cases must not set usbtmc.
        if (!c.ok) continue;
        EXPECT_FALSE(a.usbtmc);
        EXPECT_EQ(a.host, c.host);
        EXPECT_EQ(a.port, c.port);
    }
    ktx::SCPI_ADDRESS a;
    ASSERT_TRUE(ktx::ParseScpiAddress("usbtmc:/dev/usbtmc0", a));
    EXPECT_TRUE(a.usbtmc);
    EXPECT_EQ(a.device, "/dev/usbtmc0");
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
    // The reading is scaled to the resolution and rounded: 1.2345 V is 1234500 in MICRO and 1235
    // in MILLI, -0.0123 A is -12 in MILLI, and 3.6 A is 4 in STD. 5e6 V in MICRO would be 5e12,
    // beyond int, so INT32_MAX is expected.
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
        // Set after SetFunc; each read then checks both the value and the function the meter was
        // left in.
        meter.SetReading(0, c.reading);
        int value = 0;
        EXPECT_EQ(g.Read(h, c.resolution, value), 0);
        EXPECT_EQ(value, c.value) << c.scpi;
        EXPECT_EQ(meter.Function(0), c.scpi);
    }
    // A single-channel meter has no channel B; out-of-range arguments send nothing.
    EXPECT_EQ(g.SetFunc("KTX_GPIB_SetMeasurementFunc_2ch", h, KTX_GPIB_DCV), KTX_GPIB_NOT_SUPPORTED);
    // Function 4, resolution 3 and handle 99 are refused, and value keeps its 7 through every
    // refused read.
    EXPECT_NE(g.SetFunc("KTX_GPIB_SetMeasurementFunc", h, 4), 0);
    int value = 7;
    EXPECT_NE(g.Read(h, 3, value), 0);
    EXPECT_EQ(g.Read(99, KTX_GPIB_MILLI, value), KTX_GPIB_INVALID_HANDLE);
    EXPECT_EQ(value, 7);
    // A line holding a newline would be two commands, and Send refuses it.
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
    // Channel A reads 3.7 V and channel B -1.5 A, both in MILLI: 3700 and -1500.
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
    // The read must wait out at least the time-out, less 50 ms of slack for timer granularity, and
    // return before five time-outs.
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
    // CONF:CURR:DC appears twice: once from SetFunc and once more when the connection is made anew
    // after the silence.
    EXPECT_EQ(std::count(commands.begin(), commands.end(), "CONF:CURR:DC"), 2);
    EXPECT_EQ(g.Call("KTX_GPIB_Close", h), 0);
}

TEST(GpibDriver, ACallNeverTakesLongerThanTheTimeOut) {
    {
        // Silent meters are asked at once: the listing takes one time-out, not one per meter.
        FakeScpiMeter silent[3] = {{"34461A", 1}, {"34461A", 1}, {"7352A", 2}};
        std::string instruments;
        for (int k = 0; k < 3; ++k) {
            silent[k].SetSilent(true);
            instruments += "INSTR_" + std::to_string(k + 1) + "=" + Lan(silent[k].Port()) + "\n";
        }
        Gpib g(instruments);
        const auto start = std::chrono::steady_clock::now();
        // The listing must finish within two time-outs, which three meters queried one after
        // another, each taking a full time-out, could not do.
        EXPECT_EQ(g.Initialize(), 0);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(kTimeoutMs * 2));
        EXPECT_EQ(g.count, 0);
    }
    // A dropped connection is made again, told its function and read within one call's time-out.
    FakeScpiMeter meter("7352A", 2);
    Gpib g("INSTR_1=" + Lan(meter.Port()) + "\n");
    const int h = g.OpenFirst();
    ASSERT_EQ(g.SetFunc("KTX_GPIB_SetMeasurementFunc", h, KTX_GPIB_DCV), 0);
    ASSERT_EQ(g.SetFunc("KTX_GPIB_SetMeasurementFunc_2ch", h, KTX_GPIB_DCC), 0);
    meter.SetSilent(true);
    // Every round must time out within two time-outs and leave a and b untouched.
    for (int round = 0; round < 3; ++round) {
        int a = 1, b = 2;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(g.Read2(h, KTX_GPIB_MILLI, a, b), KTX_GPIB_TIMEOUT);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(kTimeoutMs * 2));
        EXPECT_EQ(a, 1);
        EXPECT_EQ(b, 2);
    }
}

// The shipped options file with its meters moved to the test's ports.
std::string ShippedOptions(int onePort, int twoPort) {
    std::ifstream in(SHIPPED_GPIB_INI);
    std::stringstream text;
    text << in.rdbuf();
    std::string s = text.str();
    // Only the first occurrence of each address is moved. The shipped file must contain both: if
    // find returns npos, replace throws std::out_of_range.
    for (auto [from, to] : {std::pair{std::string("127.0.0.1:5025"), onePort},
                            std::pair{std::string("127.0.0.1:5026"), twoPort}})
        s.replace(s.find(from), from.size(), "127.0.0.1:" + std::to_string(to));
    return s;
}

TEST(GpibDriver, ShippedProfilesSpeakStandardScpi) {
    FakeScpiMeter one("34461A", 1), two("7352A", 2);
    Gpib g("");
    // The options file is rewritten before Initialize, and the library is expected to take the
    // shipped content from it.
    g.folder.dir.Write("KtxGpibCtrl.ini", ShippedOptions(one.Port(), two.Port()));
    ASSERT_EQ(g.Initialize(), 0);
    ASSERT_EQ(g.count, 2);
    EXPECT_EQ(g.list[0].model, KTX_GPIB_MODEL_SINGLE);
    EXPECT_EQ(g.list[1].model, KTX_GPIB_MODEL_TWO_CHANNEL);

    const int h1 = g.list[0].handle, h2 = g.list[1].handle;
    for (int h : {h1, h2}) ASSERT_EQ(g.Call("KTX_GPIB_Open", h), 0);
    ASSERT_EQ(g.SetFunc("KTX_GPIB_SetMeasurementFunc", h1, KTX_GPIB_DCC), 0);
    ASSERT_EQ(g.SetFunc("KTX_GPIB_SetMeasurementFunc", h2, KTX_GPIB_DCV), 0);
    ASSERT_EQ(g.SetFunc("KTX_GPIB_SetMeasurementFunc_2ch", h2, KTX_GPIB_ACC), 0);
    one.SetSignal(0, 4.023, 0.5);
    two.SetSignal(0, 3.7, 9.0);
    two.SetSignal(1, 8.0, -1.5);
    int value = 0, a = 0, b = 0;
    EXPECT_EQ(g.Read(h1, KTX_GPIB_MILLI, value), 0);
    EXPECT_EQ(value, 500);  // amperes, not the volts of a meter that missed its function
    EXPECT_EQ(g.Read2(h2, KTX_GPIB_MILLI, a, b), 0);
    EXPECT_EQ(a, 3700);
    EXPECT_EQ(b, -1500);
    EXPECT_EQ(one.Function(0), "CURR:DC");
    EXPECT_EQ(two.Function(1), "CURR:AC");
    EXPECT_TRUE(one.ErrorCodes().empty());
    EXPECT_TRUE(two.ErrorCodes().empty());
    const std::vector<std::string> sent = two.Commands();
    // After *IDN? and the open sequence, each function is set as *CLS, CONF with the channel list,
    // auto range on that channel, then one SYST:ERR?; reading sends one READ? per channel.
    const std::vector<std::string> expected = {"*IDN?",
                                               "*RST;*CLS",
                                               "*CLS",
                                               "CONF:VOLT:DC (@1)",
                                               "VOLT:DC:RANG:AUTO ON,(@1)",
                                               "SYST:ERR?",
                                               "*CLS",
                                               "CONF:CURR:AC (@2)",
                                               "CURR:AC:RANG:AUTO ON,(@2)",
                                               "SYST:ERR?",
                                               "READ? (@1)",
                                               "READ? (@2)"};
    EXPECT_EQ(sent, expected);
}

TEST(GpibDriver, RefusedFunctionOrRangeIsReportedAndNeverRead) {
    struct Case {
        const char* what;
        const char* profile;  // lines of section [P]
        const char* lacks;    // a function the meter does not have
        int func;
        // The driver is expected to query SYST:ERR? until the queue reports empty, so it sends
        // queued + 1 queries and the queue is empty afterwards.
        int queued;  // errors the meter reported (all taken from its queue)
    };
    const Case cases[] = {
        {.what = "a suffixed header (SENS1), which the meter ignores",
         .profile = "FUNCTION=SENS1:FUNC \"{func}\"\nRANGE=\n",
         .lacks = "",
         .func = KTX_GPIB_DCC,
         .queued = 1},
        {.what = "a function the meter lacks",
         .profile = "",
         .lacks = "CURR:AC",
         .func = KTX_GPIB_ACC,
         .queued = 2},
        {.what = "a range beyond the meter's",
         .profile = "RANGE={func}:RANG 5000\n",
         .lacks = "",
         .func = KTX_GPIB_DCV,
         .queued = 1},
        {.what = "a channel list on a one-channel meter",
         .profile = "FUNCTION=CONF:{func} (@1)\n",
         .lacks = "",
         .func = KTX_GPIB_DCV,
         .queued = 1},
    };
    for (const Case& c : cases) {
        FakeScpiMeter meter("34461A", 1);
        meter.Lacks(c.lacks);
        meter.SetSignal(0, 4.023, 0.25);
        Gpib g("INSTR_1=" + Lan(meter.Port()) + "\nPROFILE_1=P\n[P]\n" + c.profile);
        const int h = g.OpenFirst();
        EXPECT_EQ(g.SetFunc("KTX_GPIB_SetMeasurementFunc", h, c.func), KTX_GPIB_FAILURE) << c.what;
        EXPECT_TRUE(meter.ErrorCodes().empty()) << c.what;
        const auto sent = meter.Commands();
        EXPECT_EQ(std::count(sent.begin(), sent.end(), "SYST:ERR?"), c.queued + 1) << c.what;
        int value = 7;
        // After a refused function the read fails without sending READ?, so the last command stays
        // SYST:ERR? and value keeps its 7.
        EXPECT_EQ(g.Read(h, KTX_GPIB_MILLI, value), KTX_GPIB_FAILURE) << c.what;
        EXPECT_EQ(value, 7) << c.what;
        EXPECT_EQ(meter.Commands().back(), "SYST:ERR?") << c.what;  // no READ? for an unknown unit
    }
}

TEST(GpibDriver, ProfileKeysReplaceTheDefaults) {
    FakeScpiMeter meter("M2", 2);
    // OPEN= and CLEAR= are empty and send nothing; {func} becomes the SCPI function and {ch} the
    // channel list, as the expected "SENS:FUNC \"VOLT:DC\",(@2)" shows.
    Gpib g("INSTR_1=" + Lan(meter.Port()) +
           "\nPROFILE_1=MEAS\n[MEAS]\nCHANNELS=2\nOPEN=\nCLEAR=\nFUNCTION=SENS:FUNC \"{func}\",{ch}\nRANGE=\n"
           "READ=MEAS:{func}? DEF,DEF,{ch}\n");
    ASSERT_EQ(g.Initialize(), 0);
    EXPECT_EQ(g.list[0].model, KTX_GPIB_MODEL_TWO_CHANNEL);
    const int h = g.list[0].handle;
    ASSERT_EQ(g.Call("KTX_GPIB_Open", h), 0);
    ASSERT_EQ(g.SetFunc("KTX_GPIB_SetMeasurementFunc_2ch", h, KTX_GPIB_DCV), 0);
    meter.SetSignal(1, 1.25, 0);
    int a = 5, b = 0;
    // Channel B still reads 1.25 V as 1250000 in MICRO even though the call as a whole fails.
    EXPECT_EQ(g.Read2(h, KTX_GPIB_MICRO, a, b), KTX_GPIB_FAILURE);  // channel A was never configured
    EXPECT_EQ(a, 5);
    EXPECT_EQ(b, 1250000);
    const auto sent = meter.Commands();
    EXPECT_EQ(
        std::vector<std::string>(sent.begin() + 1, sent.end()),
        (std::vector<std::string>{"SENS:FUNC \"VOLT:DC\",(@2)", "SYST:ERR?", "MEAS:VOLT:DC? DEF,DEF,(@2)"}));
}

// The simulated meter answers as the standard says, whatever the library would send.
TEST(ScpiMeter, FollowsScpi99) {
    struct Case {
        const char* line;
        const char* answer;  // "" for a command
        std::vector<int> errors;
    };
    // "SENS1" gives -114; a header without a leading ':' after "CONF:CURR:DC" continues under
    // CONF:CURR, so "VOLT:DC:RANG:AUTO" becomes an undefined header (-113). "read? (@1:2)" answers
    // both channels, comma-separated: channel 1 in VOLT:AC reads its 2.0 V, channel 2, left in
    // CURR:DC by an earlier line, reads its 0.3 A.
    const Case cases[] = {
        {.line = "*IDN?", .answer = "FAKE INSTRUMENTS,7352A,0001,1.0", .errors = {}},
        {.line = "syst:err?", .answer = "+0,\"No error\"", .errors = {}},
        {.line = "SENS1:FUNC \"CURR:DC\"", .answer = "", .errors = {-114}},
        {.line = "FOO:BAR", .answer = "", .errors = {-113}},
        {.line = "READ? (@3)", .answer = "", .errors = {-222}},
        {.line = "CONF:VOLT:DC 5000", .answer = "", .errors = {-222}},
        {.line = "SENS:FUNC CURR", .answer = "", .errors = {-224}},
        {.line = "CONFigure:CURRent:DC (@2);:SENSe:FUNCtion? (@2)", .answer = "\"CURR:DC\"", .errors = {}},
        {.line = "conf:volt:ac (@1);*cls;:read? (@1:2)",
         .answer = "+2.000000000E+00,+3.000000000E-01",
         .errors = {}},
        {.line = "CONF:CURR:DC (@2);VOLT:DC:RANG:AUTO ON", .answer = "", .errors = {-113}},
        {.line = "MEAS:VOLT? (@2)", .answer = "+3.000000000E+00", .errors = {}},
        {.line = "SYSTem:ERRor:NEXT?", .answer = "+0,\"No error\"", .errors = {}},
    };
    FakeScpiMeter meter("7352A", 2);
    meter.SetSignal(0, 2.0, 0.1);
    meter.SetSignal(1, 3.0, 0.3);
    Gpib g("INSTR_1=" + Lan(meter.Port()) + "\nPROFILE_1=RAW\n[RAW]\nOPEN=\n");
    const int h = g.OpenFirst();
    for (const Case& c : cases) {
        // Commands whose expected answer is "" are sent without waiting for a reply.
        EXPECT_EQ(g.Ask(h, c.line, *c.answer != '\0'), c.answer) << c.line;
        EXPECT_EQ(g.Ask(h, "*OPC?"), "1");  // the meter has carried the line out
        EXPECT_EQ(meter.ErrorCodes(), c.errors) << c.line;
        // *CLS empties the queue, so each case sees only its own errors.
        g.Ask(h, "*CLS", false);
    }
    // The queue gives its entries oldest first, with their texts, and *RST keeps them.
    g.Ask(h, "BAD1", false);
    g.Ask(h, "BAD", false);
    g.Ask(h, "*RST", false);
    EXPECT_EQ(g.Ask(h, "SYST:ERR?"), "-114,\"Header suffix out of range\"");
    EXPECT_EQ(g.Ask(h, "SYST:ERR?"), "-113,\"Undefined header\"");
    EXPECT_EQ(g.Ask(h, "SYST:ERR?"), "+0,\"No error\"");
    // The *RST has set channel 1 back to VOLT:DC.
    EXPECT_EQ(meter.Function(0), "VOLT:DC");
}

}  // namespace

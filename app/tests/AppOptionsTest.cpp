/*
 * Checks how the application object reads its start options and its optional driver libraries,
 * with each test in a fresh temporary application folder. Start creates the object and then reads
 * the options; every option case relies on that order. Option cases write TVK_RAZA2.ini and/or
 * zelt2.ini, read one field back as text and compare it with the expected string. Library cases
 * copy built libraries in under the names the application loads, then check the presence flags,
 * the handles and whether each library is still resident after destruction.
 */
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>

#include "app/TVK_RAZA2App.h"
#include "platform/AppFolder.h"
#include "platform/TempFolder.h"

namespace {

// Every test builds the application object from nothing in its own application folder.
class AppTest : public ::testing::Test {
  protected:
    // Runs before each test, so every path the application derives (ini files, libraries) lands in
    // this test's own folder.
    void SetUp() override { platform::SetAppFolder(folder_.Path()); }
    void TearDown() override { DestroyTheApp(); }

    // Creating and reading are separate steps; StartOptionsClearTheHandOverState calls them
    // separately so it can set fields in between.
    CTVK_RAZA2App& Start() {
        CTVK_RAZA2App& app = CreateTheApp();
        app.ReadStartOptions();
        return app;
    }
    // Copies a built library into the application folder under the file name the application
    // loads, e.g. kMailLibraryFile.
    void Install(const char* builtLibrary, const char* name) {
        std::filesystem::copy_file(builtLibrary, folder_.PathOf(name));
    }

    platform::TempFolder folder_;
};

// Upper-case hex without padding, so 0x16 prints "0x16" and 11 prints "0xB", matching the expected
// strings below.
std::string Hex(long v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "0x%lX", v);
    return buf;
}
// %g drops trailing zeros, so 1.0 prints "1" and 1.25 prints "1.25".
std::string Num(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", v);
    return buf;
}

// name becomes the suffix of the test's name; read turns the field under test into the text
// compared with expected.
struct OptionCase {
    const char* name;
    const char* ini;     // TVK_RAZA2.ini, nullptr: none
    const char* legacy;  // zelt2.ini, nullptr: none
    std::function<std::string(const CTVK_RAZA2App&)> read;
    const char* expected;
};

class AppOptions : public AppTest, public ::testing::WithParamInterface<OptionCase> {};

// A null ini or legacy leaves that file unwritten, so the case exercises the default for a missing
// file.
TEST_P(AppOptions, ReadAsTheOptionSays) {
    const OptionCase& c = GetParam();
    if (c.ini) folder_.Write(kIniFileName, c.ini);
    if (c.legacy) folder_.Write(kLegacyIniFileName, c.legacy);
    EXPECT_EQ(c.read(Start()), c.expected);
}

auto SlaveAddress = [](const CTVK_RAZA2App& a) { return Hex(a.smbusAddress); };
auto Wait = [](const CTVK_RAZA2App& a) { return std::to_string(a.waitAfterEscape); };
auto FontName = [](const CTVK_RAZA2App& a) { return a.fontName; };
auto FontRatio = [](const CTVK_RAZA2App& a) { return Num(a.fontRatio); };
// Names go through ColorNameToColorRef, so only exact upper-case names count: gray and an empty
// value give 0x0, while BLUE gives 0xFF0000.
auto Colors = [](const CTVK_RAZA2App& a) {
    return Hex(a.bitColorOn) + " " + Hex(a.bitColorOff) + " " + Hex(a.bitColorError) + " " +
           Hex(a.bitColorReserved);
};
// The cases expect AARDVARK to be read only from zelt2.ini, and only a first character of 1 turns
// it on: 10 gives 1, 01 gives 0.
auto Aardvark = [](const CTVK_RAZA2App& a) { return std::to_string(a.aardvark); };
// The four numbers are joined with no separator, so each expected text is compared as one whole
// string.
auto Flags = [](const CTVK_RAZA2App& a) {
    return std::to_string(a.checkProjectInfo) + std::to_string(a.customExportFormat) +
           std::to_string(a.autoEscape) + std::to_string(a.easyCalib);
};
// Printing the count and the vector size together shows that the record list is sized to the count
// that was read.
auto Records = [](const CTVK_RAZA2App& a) {
    return std::to_string(a.consoleRecordCount) + "/" + std::to_string(a.consoleRecords.size());
};

// Section and key names match in any case, and CRLF lines read like LF ones; an address that is
// empty, not hex or above 0xFF keeps 0x16; the wait, record count and font ratio read only their
// first four, three and five characters (12345 gives 1234, 1000 gives 100); a negative wait gives
// 0, a count below 1 gives 1, a ratio of 0 or an unreadable ratio keeps 1; font names are cut to
// 14 characters.
INSTANTIATE_TEST_SUITE_P(
    Cases, AppOptions,
    ::testing::Values(
        OptionCase{"addressDefault", nullptr, nullptr, SlaveAddress, "0x16"},
        OptionCase{"addressAbsent", "[COMMON]\nFONT_RATIO=1.0\n", nullptr, SlaveAddress, "0x16"},
        OptionCase{"addressEmpty", "[COMMON]\nSLAVE_ADDRESS=\n", nullptr, SlaveAddress, "0x16"},
        OptionCase{"address0B", "[common]\r\nslave_address=0B\r\n", nullptr, SlaveAddress, "0xB"},
        OptionCase{"addressNotHex", "[COMMON]\nSLAVE_ADDRESS=zz\n", nullptr, SlaveAddress, "0x16"},
        OptionCase{"addressBeyondAByte", "[COMMON]\nSLAVE_ADDRESS=1FF\n", nullptr, SlaveAddress, "0x16"},
        OptionCase{"waitDefault", nullptr, nullptr, Wait, "777"},
        OptionCase{"waitFourChars", "[OPTIONS]\nWAIT_TIME_AFTER_FU=12345\n", nullptr, Wait, "1234"},
        OptionCase{"waitNegative", "[OPTIONS]\nWAIT_TIME_AFTER_FU=-50\n", nullptr, Wait, "0"},
        OptionCase{"fontDefault", nullptr, nullptr, FontName, "MS Shell Dlg"},
        OptionCase{"fontCut", "[COMMON]\nFONT_NAME=DejaVu Sans Mono Book\n", nullptr, FontName,
                   "DejaVu Sans Mo"},
        OptionCase{"ratioDefault", nullptr, nullptr, FontRatio, "1"},
        OptionCase{"ratioRead", "[COMMON]\nFONT_RATIO=1.25\n", nullptr, FontRatio, "1.25"},
        OptionCase{"ratioFiveChars", "[COMMON]\nFONT_RATIO=1.2345\n", nullptr, FontRatio, "1.234"},
        OptionCase{"ratioUnreadable", "[COMMON]\nFONT_RATIO=big\n", nullptr, FontRatio, "1"},
        OptionCase{"ratioZero", "[COMMON]\nFONT_RATIO=0\n", nullptr, FontRatio, "1"},
        OptionCase{"colorsDefault", nullptr, nullptr, Colors, "0xFF 0xFF00 0xFFFFFF 0xFFFFFF"},
        OptionCase{"colorsRead",
                   "[BIT_COLOR]\nCOLOR_ON=BLUE\nCOLOR_OFF=gray\nCOLOR_ERROR=YELLOW\nCOLOR_RESERVED=\n",
                   nullptr, Colors, "0xFF0000 0x0 0xFFFF 0x0"},
        OptionCase{"aardvarkDefault", nullptr, nullptr, Aardvark, "0"},
        OptionCase{"aardvarkOn", nullptr, "[SERIAL]\nAARDVARK=10\n", Aardvark, "1"},
        OptionCase{"aardvarkFirstCharOnly", nullptr, "[serial]\nAARDVARK=01\n", Aardvark, "0"},
        OptionCase{"aardvarkOnlyInLegacyFile", "[serial]\nAARDVARK=1\n", nullptr, Aardvark, "0"},
        OptionCase{"flagsDefault", nullptr, nullptr, Flags, "1000"},
        OptionCase{
            "flagsRead",
            "[OPTIONS]\nCHECK_PRJ_INFO=0\nCUSTOM_EXPORT_FORMAT=A\nEASY_CALIB=x\n[COMMON]\nAUTO_ESCAPE=1\n",
            nullptr, Flags, "01011"},
        OptionCase{"flagsZeroAndEmpty",
                   "[OPTIONS]\nCUSTOM_EXPORT_FORMAT=12\nEASY_CALIB=\n[COMMON]\nAUTO_ESCAPE=0\n", nullptr,
                   Flags, "1101"},
        OptionCase{"recordsDefault", nullptr, nullptr, Records, "15/15"},
        OptionCase{"recordsThreeChars", "[OPTIONS]\nEXEC_CONTINUOUS_COMM_NUM=1000\n", nullptr, Records,
                   "100/100"},
        OptionCase{"recordsNegative", "[OPTIONS]\nEXEC_CONTINUOUS_COMM_NUM=-5\n", nullptr, Records, "1/1"},
        OptionCase{"recordsZero", "[OPTIONS]\nEXEC_CONTINUOUS_COMM_NUM=0\n", nullptr, Records, "1/1"}),
    [](const ::testing::TestParamInfo<OptionCase>& info) { return info.param.name; });

// With no ini file present, the object is the global theApp, and the boot address 0x16 and scales
// of 1.0 are still set.
TEST_F(AppTest, ConstructorSetsTheFixedState) {
    CTVK_RAZA2App& app = Start();
    EXPECT_EQ(&app, &theApp);
    EXPECT_EQ(app.appFolder, folder_.Path());
    EXPECT_EQ(app.iniPath, folder_.Path() + "/TVK_RAZA2.ini");
    EXPECT_EQ(app.legacyIniPath, folder_.Path() + "/zelt2.ini");
    EXPECT_EQ(app.bootAddress, 0x16);
    EXPECT_EQ(app.extendedDisplay, 1);
    EXPECT_EQ(app.widthScale, 1.0f);
    EXPECT_EQ(app.heightScale, 1.0f);
}

// Fields set between CreateTheApp and ReadStartOptions must come back cleared, and the console
// records must be reset to 15 empty ones.
TEST_F(AppTest, StartOptionsClearTheHandOverState) {
    CTVK_RAZA2App& app = CreateTheApp();
    int dummy = 0;
    app.loggerView = &dummy;
    app.pauseRequest = 2;
    app.passwordAccepted[17] = 1;
    app.ReadStartOptions();
    EXPECT_EQ(app.loggerView, nullptr);
    EXPECT_EQ(app.pauseRequest.load(), 0);
    EXPECT_EQ(app.passwordAccepted[17], 0);
    ASSERT_EQ(app.consoleRecords.size(), 15u);
    EXPECT_TRUE(app.consoleRecords[14].data.empty());
}

// 0 marks a name with no colour, so only the non-zero cases check the reverse mapping; an unknown
// colour maps back to an empty name.
TEST(ColorNames, ExactUpperCaseNamesOnly) {
    struct {
        const char* name;
        uint32_t color;
    } const cases[] = {{"RED", 0x0000FF},  {"GREEN", 0x00FF00}, {"WHITE", 0xFFFFFF},
                       {"GRAY", 0xDCDCDC}, {"BLUE", 0xFF0000},  {"YELLOW", 0x00FFFF},
                       {"Red", 0},         {"RED ", 0},         {"", 0},
                       {"BLACK", 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(CTVK_RAZA2App::ColorNameToColorRef(c.name), c.color) << c.name;
        if (c.color) {
            EXPECT_EQ(CTVK_RAZA2App::ColorRefToColorName(c.color), c.name);
        }
    }
    EXPECT_EQ(CTVK_RAZA2App::ColorRefToColorName(0x123456), "");
}

struct LibraryCase {
    const char* name;
    const char* gpib;  // built library copied in as the GPIB driver, nullptr: none
    const char* mail;
    int gpibPresent, mailPresent;
};

class AppLibraries : public AppTest, public ::testing::WithParamInterface<LibraryCase> {};

// Whether the library at path is loaded in this process.
bool Resident(const std::string& path) {
    void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (h) dlclose(h);
    return h != nullptr;
}

// A library missing one function stays loaded with its other entries resolved, yet its presence
// flag stays 0; gpibWithoutReceive, for example, has GetDriverVersion but no Receive.
TEST_P(AppLibraries, PresentOnlyWithEveryFunctionAndLoadedWhenIncomplete) {
    const LibraryCase& c = GetParam();
    if (c.gpib) Install(c.gpib, kGpibLibraryFile);
    if (c.mail) Install(c.mail, kMailLibraryFile);
    CTVK_RAZA2App& app = Start();
    EXPECT_EQ(app.gpibPresent, c.gpibPresent);
    EXPECT_EQ(app.mailPresent, c.mailPresent);
    EXPECT_EQ(app.gpibLibrary.Loaded(), c.gpib != nullptr);
    EXPECT_EQ(app.mailLibrary.Loaded(), c.mail != nullptr);
    EXPECT_EQ(Resident(folder_.PathOf(kGpibLibraryFile)), c.gpib != nullptr);
    EXPECT_EQ(Resident(folder_.PathOf(kMailLibraryFile)), c.mail != nullptr);
    if (c.gpib) {
        EXPECT_NE(app.gpibFunctions[GPIB_KTX_GPIB_GetDriverVersion], nullptr);
        EXPECT_EQ(app.gpibFunctions[GPIB_KTX_GPIB_Receive] != nullptr, c.gpibPresent == 1);
    }
    if (c.mailPresent) {
        EXPECT_EQ(app.MailEntry<int (*)()>(MAIL_KTX_MAIL_GetDriverVersion)(), 0);
    }

    // Both libraries must stop being resident here, so destroying the application object is what
    // closes them.
    DestroyTheApp();  // the handles go with the application object
    EXPECT_FALSE(Resident(folder_.PathOf(kGpibLibraryFile)));
    EXPECT_FALSE(Resident(folder_.PathOf(kMailLibraryFile)));
}

INSTANTIATE_TEST_SUITE_P(Cases, AppLibraries,
                         ::testing::Values(LibraryCase{"none", nullptr, nullptr, 0, 0},
                                           LibraryCase{"complete", FAKE_GPIB_FULL, FAKE_MAIL_FULL, 1, 1},
                                           LibraryCase{"gpibWithoutReceive", FAKE_GPIB_NO_RECEIVE, nullptr, 0,
                                                       0},
                                           LibraryCase{"mailWithoutSend", nullptr, FAKE_MAIL_NO_SEND, 0, 0}),
                         [](const ::testing::TestParamInfo<LibraryCase>& info) { return info.param.name; });

// The folder is taken from the current directory when InitAppFolder runs; switching back before
// Start shows it is kept, so other's 0B and its mail library win over folder_'s 14.
TEST_F(AppTest, AnotherCurrentDirectoryIsTheApplicationFolder) {
    platform::TempFolder other;
    other.Write(kIniFileName, "[COMMON]\nSLAVE_ADDRESS=0B\n");
    std::filesystem::copy_file(FAKE_MAIL_FULL, other.PathOf(kMailLibraryFile));
    folder_.Write(kIniFileName, "[COMMON]\nSLAVE_ADDRESS=14\n");

    auto before = std::filesystem::current_path();
    std::filesystem::current_path(other.Path());
    platform::InitAppFolder();
    std::filesystem::current_path(before);

    CTVK_RAZA2App& app = Start();
    std::string expected = std::filesystem::canonical(other.Path()).string();
    EXPECT_EQ(app.appFolder, expected);
    EXPECT_EQ(app.iniPath, expected + "/TVK_RAZA2.ini");
    EXPECT_EQ(app.smbusAddress, 0x0B);
    EXPECT_EQ(app.mailPresent, 1);
    DestroyTheApp();
}

}  // namespace

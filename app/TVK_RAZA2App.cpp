#include "app/TVK_RAZA2App.h"

#include <algorithm>
#include <cmath>

#include "platform/AppFolder.h"
#include "platform/Numbers.h"
#include "platform/ProcessObject.h"
#include "platform/Profile.h"

namespace {

platform::ProcessObject<CTVK_RAZA2App> g_app;

struct NamedColor {
    std::string_view name;
    uint32_t color;
};
constexpr NamedColor kColors[] = {{"RED", 0x0000FF},  {"GREEN", 0x00FF00}, {"WHITE", 0xFFFFFF},
                                  {"GRAY", 0xDCDCDC}, {"BLUE", 0xFF0000},  {"YELLOW", 0x00FFFF}};

// On unless the first character is '0' (an empty value is therefore on).
int OnUnlessZero(const std::string& value) { return value.empty() || value[0] != '0' ? 1 : 0; }

// SLAVE_ADDRESS: hexadecimal; an empty value, one without hex digits or one that is no byte address
// gives the gauge's usual 0x16 rather than an address nothing answers at.
int SlaveAddress(const std::string& value) {
    if (!platform::HasNumber(value, 16)) return 0x16;
    int address = platform::ParseInt(value, 16);
    return address > 0 && address <= 0xFF ? address : 0x16;
}

// FONT_RATIO: the grid dialog never goes below 0.1; anything smaller or unreadable would make grid rows
// vanish, so it counts as the default 1.0.
float FontRatio(const std::string& value) {
    double ratio = platform::ParseDouble(value);
    return std::isfinite(ratio) && ratio >= 0.1 ? static_cast<float>(ratio) : 1.0f;
}

}  // namespace

CTVK_RAZA2App& theApp = g_app.Get();

CTVK_RAZA2App& CreateTheApp() { return g_app.Construct(); }
void DestroyTheApp() { g_app.Destroy(); }
bool TheAppAlive() { return g_app.Alive(); }

CTVK_RAZA2App::CTVK_RAZA2App() {
    appFolder = platform::AppFolder();
    iniPath = platform::JoinPath(appFolder, kIniFileName);
    legacyIniPath = platform::JoinPath(appFolder, kLegacyIniFileName);
    ReadOptions();
    LoadOptionalLibraries();
}

void CTVK_RAZA2App::ReadOptions() {
    using platform::GetProfileInt;
    using platform::GetProfileString;
    aardvark = GetProfileString(legacyIniPath, "serial", "AARDVARK", "0", 5).starts_with('1') ? 1 : 0;
    checkProjectInfo = GetProfileInt(iniPath, "OPTIONS", "CHECK_PRJ_INFO", "1", 1, 16);
    customExportFormat = GetProfileInt(iniPath, "OPTIONS", "CUSTOM_EXPORT_FORMAT", "0", 1, 16);
    waitAfterEscape = std::max(0, GetProfileInt(iniPath, "OPTIONS", "WAIT_TIME_AFTER_FU", "777", 4, 10));
    smbusAddress = SlaveAddress(GetProfileString(iniPath, "COMMON", "SLAVE_ADDRESS", "16", 5));
    bootAddress = 0x16;
    widthScale = 1.0f;
    heightScale = 1.0f;
    fontRatio = FontRatio(GetProfileString(iniPath, "COMMON", "FONT_RATIO", "1.0", 5));
    bitColorOn = ColorNameToColorRef(GetProfileString(iniPath, "BIT_COLOR", "COLOR_ON", "RED", 15));
    bitColorOff = ColorNameToColorRef(GetProfileString(iniPath, "BIT_COLOR", "COLOR_OFF", "GREEN", 15));
    bitColorError = ColorNameToColorRef(GetProfileString(iniPath, "BIT_COLOR", "COLOR_ERROR", "WHITE", 15));
    bitColorReserved =
        ColorNameToColorRef(GetProfileString(iniPath, "BIT_COLOR", "COLOR_RESERVED", "WHITE", 15));
    bitColorsChanged = 0;
    extendedDisplay = 1;
}

namespace {

// Loads file from the application folder and looks up every name; 1 only when all were found. A library
// lacking a function stays loaded (its handle is released with the application object).
template <size_t N>
int LoadOptionalLibrary(platform::Library& library, const std::string& path,
                        const std::array<std::string_view, N>& names, std::array<void*, N>& entries) {
    entries.fill(nullptr);
    if (!library.Load(path)) return 0;
    int all = 1;
    for (size_t i = 0; i < N; ++i) {
        entries[i] = library.Symbol(std::string(names[i]));
        if (!entries[i]) all = 0;
    }
    return all;
}

}  // namespace

void CTVK_RAZA2App::LoadOptionalLibraries() {
    gpibPresent = LoadOptionalLibrary(gpibLibrary, platform::JoinPath(appFolder, kGpibLibraryFile),
                                      kGpibFunctionNames, gpibFunctions);
    mailPresent = LoadOptionalLibrary(mailLibrary, platform::JoinPath(appFolder, kMailLibraryFile),
                                      kMailFunctionNames, mailFunctions);
}

void CTVK_RAZA2App::ReadStartOptions() {
    using platform::GetProfileInt;
    using platform::GetProfileString;
    loggerDocument = nullptr;
    loggerView = nullptr;
    acquiringFlag = nullptr;
    pauseRequest = 0;
    detailThreadId = 0;

    autoEscape = OnUnlessZero(GetProfileString(iniPath, "COMMON", "AUTO_ESCAPE", "0", 1));
    easyCalib = OnUnlessZero(GetProfileString(iniPath, "OPTIONS", "EASY_CALIB", "0", 1));
    fontName = GetProfileString(iniPath, "COMMON", "FONT_NAME", "MS Shell Dlg", 14);
    // The console's table needs at least one row: a smaller count counts as 1.
    consoleRecordCount =
        std::max(1, GetProfileInt(iniPath, "OPTIONS", "EXEC_CONTINUOUS_COMM_NUM", "15", 3, 10));
    consoleRecords.assign(static_cast<size_t>(consoleRecordCount), ST_SBDC_LOG_INFO{});
    consoleRecordsReady = 0;
    consoleRecordsFilled = 0;
    passwordAccepted.fill(0);
}

uint32_t CTVK_RAZA2App::ColorNameToColorRef(std::string_view name) {
    for (const NamedColor& c : kColors)
        if (c.name == name) return c.color;
    return 0;
}

std::string_view CTVK_RAZA2App::ColorRefToColorName(uint32_t color) {
    for (const NamedColor& c : kColors)
        if (c.color == color) return c.name;
    return {};
}

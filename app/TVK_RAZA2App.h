#pragma once
// The application object: options read at start, the optional driver libraries and the state that views
// of different functions share. The GUI shell (templates, frames, menus) is built around it elsewhere.
#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/OptionalLibraries.h"
#include "app/SbdcLogInfo.h"
#include "platform/Library.h"

inline constexpr const char* kIniFileName = "TVK_RAZA2.ini";
inline constexpr const char* kLegacyIniFileName = "zelt2.ini";
inline constexpr int kDestinationCount = 18;

// The functions of the tool in the order of the function table (also the order of the create handlers).
enum AppFunction : int {
    FUNC_SBDC = 0,            // Smart Battery Data Communication (the logger)
    FUNC_SBDC_DETAIL,         // SBDC Detail
    FUNC_MEMORY,              // Memory Access
    FUNC_INIT_CALIB,          // Initial Calibration
    FUNC_FLASH_UPDATE,        // Flash Update
    FUNC_SMBUS_COMMAND,       // SMBus Command (the console)
    FUNC_RMA,                 // RMA
    FUNC_SEAL,                // Sealing
    FUNC_OPERATION_STATUS,    // OperationStatus
    FUNC_BLACK_BOX,           // BlackBox
    FUNC_SENTRY3,             // Sentry3
    FUNC_PF_LOG,              // PF log
    FUNC_FW_UPDATE,           // FW Update
    FUNC_BMR,                 // BMR
    FUNC_LIFETIME,            // LifeTime
    FUNC_LIFETIME_EXTENSION,  // Lifetime extension data
    FUNC_DEMONSTRATION,       // Demonstration
    FUNC_ASSISTANT,           // Parameter configuration assistant
    FUNC_FACTORY_DEFAULT,     // Factory Default
    FUNC_READ_VERSION,        // Read from FGIC (menu Configuration)
    FUNC_COUNT
};

// Per function what the application keeps: its command id, the enabled flag and the allowed flag. The
// shell fills it from its function table as soon as the application object exists.
struct FunctionEntry {
    int commandId = 0;
    int enabled = 0;
    int allowed = 0;
};

class CTVK_RAZA2App {
  public:
    // Takes the application folder, reads the start options and loads the optional libraries from the
    // application folder.
    CTVK_RAZA2App();
    CTVK_RAZA2App(const CTVK_RAZA2App&) = delete;
    CTVK_RAZA2App& operator=(const CTVK_RAZA2App&) = delete;

    // What the shell's start-up does before it registers the functions: clears the logger and console
    // hand-over state, reads AUTO_ESCAPE, EASY_CALIB, FONT_NAME and EXEC_CONTINUOUS_COMM_NUM, makes
    // consoleRecordCount empty console records and clears every passwordAccepted flag.
    void ReadStartOptions();

    // "RED", "GREEN", "WHITE", "GRAY", "BLUE", "YELLOW" (exact, upper case) to COLORREF; anything else 0.
    static uint32_t ColorNameToColorRef(std::string_view name);
    // The name of one of those six colours, or "" for any other colour.
    static std::string_view ColorRefToColorName(uint32_t color);

    // Entry point of the loaded optional library (null when missing), as the caller's function type.
    template <class F>
    F GpibEntry(GpibFunction index) const {
        return reinterpret_cast<F>(gpibFunctions[index]);
    }
    template <class F>
    F MailEntry(MailFunction index) const {
        return reinterpret_cast<F>(mailFunctions[index]);
    }

    // Addresses.
    int smbusAddress = 0x16;     // SLAVE_ADDRESS: the gauge in normal firmware
    int bootAddress = 0x16;      // the boot firmware, fixed
    int fwUpdateAddress = 0x16;  // the firmware-update package commands (set by the FW Update function)
    int waitAfterEscape = 777;   // WAIT_TIME_AFTER_FU: ms to wait after leaving boot mode

    // Files.
    std::string appFolder;                    // the process's current directory at start
    std::string iniPath;                      // TVK_RAZA2.ini in appFolder
    std::string legacyIniPath;                // zelt2.ini in appFolder
    std::string scratch;                      // work text of the interface thread's option reads
    std::string sbsPath, memoryPath;          // full paths of the loaded definitions
    std::string sbsFileName, memoryFileName;  // their file names, shown in the status bar

    int autoEscape = 0;  // AUTO_ESCAPE: memory functions leave boot mode after an operation

    // The live logger and the console hand-over.
    void* loggerDocument = nullptr;
    void* loggerView = nullptr;
    std::atomic<int>* acquiringFlag = nullptr;  // the logger's acquiring flag, read by worker threads
    std::atomic<int> pauseRequest{0};  // 0 none, 1 asked by the console, 2 acknowledged by the logger
    std::vector<ST_SBDC_LOG_INFO> consoleRecords;
    int consoleRecordCount = 0;                // EXEC_CONTINUOUS_COMM_NUM
    std::atomic<int> consoleRecordsReady{0};   // 1 when the console filled records for the logger's next line
    std::atomic<int> consoleRecordsFilled{0};  // number of records filled

    int easyCalib = 0;        // EASY_CALIB
    int easyFlashUpdate = 0;  // EASY_FU as read at the last Flash Update command
    std::array<int, kDestinationCount> passwordAccepted{};  // per destination
    int aardvark = 0;                                       // AARDVARK of zelt2.ini
    int extendedDisplay = 1;                                // history readers show their extended items
    int customExportFormat = 0;                             // CUSTOM_EXPORT_FORMAT
    int detailThreadId = 0;                                 // the logger detail view's refresh thread

    // Display.
    float widthScale = 1.0f, heightScale = 1.0f;
    float fontRatio = 1.0f;  // FONT_RATIO: grid row-height ratio
    uint32_t bitColorOn = 0x0000FF, bitColorOff = 0x00FF00, bitColorError = 0xFFFFFF,
             bitColorReserved = 0xFFFFFF;
    int bitColorsChanged = 0;
    std::string fontName = "MS Shell Dlg";  // FONT_NAME (at most 14 characters)

    int checkProjectInfo = 1;  // CHECK_PRJ_INFO

    // Optional libraries: present only when every function was found; a library lacking one stays loaded.
    int gpibPresent = 0, mailPresent = 0;
    platform::Library gpibLibrary, mailLibrary;
    std::array<void*, GPIB_FUNCTION_COUNT> gpibFunctions{};
    std::array<void*, MAIL_FUNCTION_COUNT> mailFunctions{};
    void* mailSettingsDialog = nullptr;

    std::array<FunctionEntry, FUNC_COUNT> functionTable{};

  private:
    void ReadOptions();
    void LoadOptionalLibraries();
};

// The process-wide application object. Valid between CreateTheApp() and DestroyTheApp().
extern CTVK_RAZA2App& theApp;
CTVK_RAZA2App& CreateTheApp();  // builds it from a clean state (a previous one is destroyed first)
void DestroyTheApp();
bool TheAppAlive();
